// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/event_log.h"
#include "platform/system/named_object.h"
#include "platform/system/special_folders.h"
#include "tests/support/temp_folder.h"

namespace korvel::platform::sys {
namespace {

// Checks how event entries reach a replaceable sink, where the common data folder lies, how nested
// folders are made and how a named object is held and released. The sink and the common data
// folder are settings of the whole process, so each test puts back what it changed. The named
// object's lock file lies below the common data folder, which is why its test redirects that
// folder first.
TEST(EventLog, EntriesReachTheInstalledSink) {
  std::vector<std::string> entries;
  SetEventSinkForTesting([&](const std::string& text) { entries.push_back(text); });
  ReportEvent("Korvel Server started");
  // The sink refers to the local vector, so it must be removed before the test returns.
  SetEventSinkForTesting(nullptr);
  EXPECT_EQ(entries, std::vector<std::string>{"Korvel Server started"});
}

TEST(SpecialFolders, CommonDataFolderComesFromTheEnvironmentOrVarLib) {
  {
    korvel::testing::CommonAppDataScope appData;
    EXPECT_EQ(CommonAppDataFolder(), appData.path());
    EXPECT_EQ(NamedObjectPath(kServerLogObject), appData.path() + "/Korvel/run/KORVEL_SERVER_LOG.lock");
  }
  const char* old = std::getenv("KORVEL_COMMON_APPDATA");
  // The default can be seen only when the test run itself was started without the variable.
  if (old == nullptr) {
    EXPECT_EQ(CommonAppDataFolder(), "/var/lib");
  }
}

TEST(SpecialFolders, MakeFoldersCreatesEveryLevel) {
  korvel::testing::TempFolder folder;
  EXPECT_TRUE(MakeFolders(folder.path() + "/a/b/c"));
  // Folders that already exist count as success.
  EXPECT_TRUE(MakeFolders(folder.path() + "/a/b/c"));
  korvel::testing::WriteWholeFile(folder.file("file"), "x");
  EXPECT_FALSE(MakeFolders(folder.file("file")));
}

TEST(NamedObjects, ReleaseFreesTheObjectForTheNextHolder) {
  korvel::testing::CommonAppDataScope appData;
  auto first = NamedObject::Create(kServerLogObject);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(NamedObject::Probe(kServerLogObject), NamedObjectState::Held);
  // The move hands over the hold without a gap: the object still probes as Held, and releasing the
  // new owner is enough to free it.
  NamedObject moved = std::move(*first);
  EXPECT_EQ(NamedObject::Probe(kServerLogObject), NamedObjectState::Held);
  moved.Release();
  EXPECT_EQ(NamedObject::Probe(kServerLogObject), NamedObjectState::Absent);
  EXPECT_TRUE(NamedObject::Create(kServerLogObject).has_value());
}

}  // namespace
}  // namespace korvel::platform::sys
