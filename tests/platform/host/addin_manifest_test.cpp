// SPDX-License-Identifier: Apache-2.0
// Add-in manifests: the text round trip, refusals of damaged files, and the user's and the
// machine's folders with the user's hiding the machine's.
#include "platform/host/addin_manifest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/temp_folder.h"

namespace korvel::platform::host {
namespace {

using korvel::testing::ReadWholeFile;
using korvel::testing::TempFolder;
using korvel::testing::WriteWholeFile;

// Takes a filled manifest through its text form and back, feeds damaged texts to the parser, then
// writes, removes and finds manifests in temporary user and machine folders. The fixture has to
// point both environment variables at those folders before a test touches a scope, since the
// machine scope otherwise falls back to a system folder. FindManifests lists refused files beside
// good ones, with an error in place of the manifest, so the tests check the order of the list as
// well as its contents.
AddinManifest Sample() {
  AddinManifest m;
  m.progId = "Sample.Addin";
  m.friendlyName = "Sample add-in";
  m.description = "A sample";
  m.loadBehavior = 3;
  m.classId = "{11111111-2222-3333-4444-555555555555}";
  m.className = "Sample Class";
  m.versionedProgId = "Sample.Addin.1";
  m.programmable = true;
  m.modulePath = "/opt/sample/libSample.so";
  m.threadingModel = "Apartment";
  m.typeLibId = "{66666666-7777-8888-9999-000000000000}";
  m.appId = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  m.appName = "Sample";
  m.moduleName = "libSample.so";
  m.typeLibName = "SampleLib";
  m.typeLibVersion = "1.0";
  m.typeLibHelp = "Sample 1.0 TypeLib";
  return m;
}

// Both folders in a temporary place for the test's length.
class ManifestFolders : public ::testing::Test {
 protected:
  // Setting the variables per test works because the folder is looked up at the time of the call:
  // ManifestFolder's answer changes as soon as the registration test unsets one of them.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    ::setenv("KORVEL_HOST_MACHINE_ADDINS", (machine_.path() + "/addins").c_str(), 1);
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit the paths
  // of this test's folders.
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("KORVEL_HOST_MACHINE_ADDINS");
  }
  // gtest builds a new fixture object for each test, so each gets its own pair of folders.
  TempFolder data_;
  TempFolder machine_;
};

TEST(AddinManifest, TheTextReadsBackAsWritten) {
  const AddinManifest sample = Sample();
  const std::string text = FormatManifest(sample);
  EXPECT_NE(text.find("[AddIn]\nProgID=Sample.Addin\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LoadBehavior=3\n"), std::string::npos);
  EXPECT_NE(text.find("InprocServer32=/opt/sample/libSample.so\n"), std::string::npos);
  std::string error;
  const auto back = ParseManifest(text, error);
  ASSERT_TRUE(back) << error;
  // Compares the whole struct. A new field is covered here when Sample() gives it a value other
  // than its default.
  EXPECT_EQ(*back, sample);

  // Keys and sections in any letter case, blanks, comments and CR LF line ends.
  const auto loose = ParseManifest(
      "; comment\r\n[addin]\r\n progid = X.Y \r\nloadbehavior=3\r\n[CLASS]\r\nclsid={1}\r\ninprocserver32=/m.so\r\n",
      error);
  // The blanks around key and value are dropped, so " progid = X.Y " yields X.Y.
  ASSERT_TRUE(loose) << error;
  EXPECT_EQ(loose->progId, "X.Y");
  EXPECT_EQ(loose->loadBehavior, 3);
}

TEST(AddinManifest, DamagedTextsAreRefusedWithTheLine) {
  // A complete [Class] section, appended to bad [AddIn] texts so that the defect under test is
  // reported and not a missing CLSID. On its own it is the last case, which lacks a ProgID.
  const std::string good = "[Class]\nCLSID={1}\nInprocServer32=/m.so\n";
  const std::pair<std::string, const char*> cases[] = {
      {"[AddIn]\nProgID=A\nLoadBehavior=three\n" + good, "line 3: \"three\" is not a valid value of LoadBehavior"},
      {"[AddIn]\nProgID=A\nLoadBehavior=99999999999\n" + good, "not a valid value"},
      {"[AddIn]\nProgID=A\n[Class]\nProgrammable=2\nCLSID={1}\nInprocServer32=/m\n", "Programmable"},
      {"[AddIn]\nProgID=A\nColour=red\n" + good, "unknown key \"Colour\" in [AddIn]"},
      {"ProgID=A\n", "outside a section"},
      {"[Registry]\n", "unknown section [Registry]"},
      {"[AddIn\n", "must end with ']'"},
      {"[AddIn]\nProgID\n", "expected Key=Value"},
      {"[AddIn]\nProgID=A\nProgID=B\n" + good, "given twice"},
      {"[AddIn]\nProgID=A\n[Class]\nCLSID={1}\n", "no InprocServer32"},
      {good, "no ProgID"},
  };
  for (const auto& [text, reason] : cases) {
    std::string error;
    EXPECT_FALSE(ParseManifest(text, error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << "\n -> " << error;
  }
}

TEST_F(ManifestFolders, RegistrationWritesAndRemovesTheFileOfItsScope) {
  EXPECT_EQ(ManifestFolder(RegistrationScope::kUser), data_.path() + "/KorvelHost/addins");
  EXPECT_EQ(ManifestFolder(RegistrationScope::kMachine), machine_.path() + "/addins");
  ::unsetenv("KORVEL_HOST_MACHINE_ADDINS");
  // This path is computed but not written to; the variable is set again before the first manifest
  // is written.
  EXPECT_EQ(ManifestFolder(RegistrationScope::kMachine), "/usr/share/KorvelHost/addins");
  ::setenv("KORVEL_HOST_MACHINE_ADDINS", (machine_.path() + "/addins").c_str(), 1);

  std::string error;
  ASSERT_EQ(WriteManifest(RegistrationScope::kUser, Sample(), error), kOk) << error;
  const std::string userFile = data_.path() + "/KorvelHost/addins/Sample.Addin.addin";
  EXPECT_EQ(ReadWholeFile(userFile), FormatManifest(Sample()));
  ASSERT_EQ(WriteManifest(RegistrationScope::kMachine, Sample(), error), kOk) << error;

  EXPECT_EQ(RemoveManifest(RegistrationScope::kUser, "Sample.Addin", error), kOk);
  EXPECT_EQ(ReadWholeFile(userFile), "");
  EXPECT_EQ(RemoveManifest(RegistrationScope::kUser, "Sample.Addin", error), kOk);  // none: fine
  // Removal keeps to its scope: the machine's file of the same ProgID is still there.
  EXPECT_FALSE(ReadWholeFile(machine_.path() + "/addins/Sample.Addin.addin").empty());

  // Values that would break the file, and ProgIDs that cannot name one.
  AddinManifest broken = Sample();
  // The format has one Key=Value per line, so "lines" would be read back as a line of its own
  // without an equals sign.
  broken.description = "two\nlines";
  EXPECT_EQ(WriteManifest(RegistrationScope::kUser, broken, error), kErrCannotRegister);
  EXPECT_NE(error.find("Description"), std::string::npos);
  // The ProgID becomes the file name, so ../x would lead out of the folder and a/b into a
  // subfolder. Removal has to refuse the same names as writing.
  for (const char* progId : {"", "../x", ".hidden", "a/b", "a b"}) {
    broken = Sample();
    broken.progId = progId;
    EXPECT_EQ(WriteManifest(RegistrationScope::kUser, broken, error), kErrCannotRegister) << progId;
    EXPECT_EQ(RemoveManifest(RegistrationScope::kUser, progId, error), kErrCannotRegister) << progId;
  }
}

TEST_F(ManifestFolders, TheUsersManifestHidesTheMachinesOfTheSameProgId) {
  std::string error;
  AddinManifest machineOnly = Sample();
  machineOnly.progId = "Machine.Only";
  AddinManifest user = Sample();
  // Differs from the 3 in Sample(), which tells the user's copy from the machine's in the result.
  user.loadBehavior = 2;
  ASSERT_EQ(WriteManifest(RegistrationScope::kMachine, Sample(), error), kOk);
  ASSERT_EQ(WriteManifest(RegistrationScope::kMachine, machineOnly, error), kOk);
  ASSERT_EQ(WriteManifest(RegistrationScope::kUser, user, error), kOk);
  WriteWholeFile(data_.path() + "/KorvelHost/addins/Broken.addin", "[AddIn]\nProgID=Broken\n");
  // A valid text under the wrong name. It must be refused, not counted as a second Sample.Addin.
  WriteWholeFile(data_.path() + "/KorvelHost/addins/Other.addin", FormatManifest(Sample()));
  WriteWholeFile(data_.path() + "/KorvelHost/addins/readme.txt", "not a manifest");

  const auto found = FindManifests();
  // Four of six files: readme.txt lacks the .addin ending, and the machine's Sample.Addin is
  // hidden. The user's folder comes first, ordered by file name (Broken, Other, Sample.Addin),
  // then the machine's.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].path, data_.path() + "/KorvelHost/addins/Broken.addin");
  EXPECT_FALSE(found[0].manifest);
  // The text stops after its ProgID, and the missing CLSID is reported ahead of the missing
  // InprocServer32.
  EXPECT_NE(found[0].error.find("no CLSID"), std::string::npos) << found[0].error;
  EXPECT_FALSE(found[1].manifest);  // Other.addin holds Sample.Addin
  EXPECT_NE(found[1].error.find("not the file's name"), std::string::npos);
  ASSERT_TRUE(found[2].manifest);
  EXPECT_EQ(found[2].scope, RegistrationScope::kUser);
  EXPECT_EQ(found[2].manifest->loadBehavior, 2);
  ASSERT_TRUE(found[3].manifest);
  EXPECT_EQ(found[3].scope, RegistrationScope::kMachine);
  EXPECT_EQ(found[3].manifest->progId, "Machine.Only");
}

TEST_F(ManifestFolders, NamesThatAreNotFilesAreRefusedWithoutWaitingOnThem) {
  const std::string folder = data_.path() + "/KorvelHost/addins";
  std::string error;
  ASSERT_EQ(WriteManifest(RegistrationScope::kUser, Sample(), error), kOk) << error;
  ASSERT_EQ(::mkdir((folder + "/Folder.addin").c_str(), 0755), 0);
  // A plain open of a FIFO for reading blocks until a writer comes, so a scan that did so would
  // hang this test.
  ASSERT_EQ(::mkfifo((folder + "/Pipe.addin").c_str(), 0644), 0);  // nobody ever writes to it

  const auto found = FindManifests();
  ASSERT_EQ(found.size(), 3u);
  // Folder and Pipe come before Sample.Addin by name, so the refused entries are 0 and 1.
  for (std::size_t i : {0u, 1u}) {
    SCOPED_TRACE(found[i].path);
    EXPECT_FALSE(found[i].manifest);
    EXPECT_EQ(found[i].error, "it is not a file");
  }
  EXPECT_EQ(found[1].path, folder + "/Pipe.addin");
  ASSERT_TRUE(found[2].manifest) << found[2].error;
  // The reason of a refused manifest leaves the path to the path.
  WriteWholeFile(folder + "/Broken.addin", "[AddIn]\nProgID=Broken\n");
  // The folder is read anew: Broken.addin now takes index 0, ahead of Folder.addin.
  const auto again = FindManifests();
  ASSERT_EQ(again[0].path, folder + "/Broken.addin");
  EXPECT_EQ(again[0].error.find(folder), std::string::npos) << again[0].error;
}

}  // namespace
}  // namespace korvel::platform::host
