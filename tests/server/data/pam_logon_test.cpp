// SPDX-License-Identifier: Apache-2.0
// The operating-system logon through PAM, run under pam_wrapper with the pam_matrix module so
// that no account of this machine is touched. The program re-runs itself with the wrapper
// preloaded and a private service folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/password.h"
#include "platform/system/pam_logon.h"
#include "tests/server/data/data_fixture.h"
#include "tests/support/temp_folder.h"

namespace korvel::testing {
namespace {

// Runs as two passes of one program. The first writes a PAM service file and a password list into
// a temporary folder, starts itself again with the wrapper preloaded and returns that child's exit
// status; the child sees kWrappedFlag and runs the tests against the listed accounts. If the
// wrapper or the module is not installed, the first pass runs the tests itself and the fixtures
// skip them. The PAM service name is shared by the process, so the fixtures set it before a test
// and reset it afterwards.
constexpr const char* kService = "korvel-test";
// Tells the second pass from the first; without it the child would start yet another child.
constexpr const char* kWrappedFlag = "KORVEL_PAM_WRAPPED";

bool Wrapped() {
  const char* flag = std::getenv(kWrappedFlag);
  return flag != nullptr && std::string(flag) == "1";
}

class PamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Wrapped()) GTEST_SKIP() << "pam_wrapper or pam_matrix is not installed";
    platform::sys::SetPamServiceName(kService);
  }
  // An empty name brings back the default service, "korvel".
  void TearDown() override { platform::sys::SetPamServiceName({}); }
};

TEST_F(PamTest, ChecksNameAndPasswordExactly) {
  std::string error;
  EXPECT_TRUE(platform::sys::PamLogon("alice", "secret", &error)) << error;
  EXPECT_FALSE(platform::sys::PamLogon("alice", "wrong"));
  EXPECT_FALSE(platform::sys::PamLogon("ALICE", "secret"));  // account names keep their case
  EXPECT_FALSE(platform::sys::PamLogon("nobody-here", "secret", &error));
  EXPECT_FALSE(error.empty());
  // The error text must not repeat the password that was tried.
  EXPECT_EQ(error.find("secret"), std::string::npos);
  EXPECT_FALSE(platform::sys::PamLogon("alice", ""));
  EXPECT_FALSE(platform::sys::PamLogon("", "secret"));
  // Length 7 keeps the zero byte and the x in the string. PAM takes C strings and would see just
  // "alice", whose password is right, so the name has to be refused before it gets there.
  EXPECT_FALSE(platform::sys::PamLogon(std::string("alice\0x", 7), "secret"));
}

TEST_F(PamTest, TheServiceNameIsASetting) {
  EXPECT_EQ(platform::sys::PamServiceName(), kService);
  platform::sys::SetPamServiceName("korvel-no-such-service");
  // The same name and password pass under kService, so the failure shows that the service name is
  // really used.
  EXPECT_FALSE(platform::sys::PamLogon("alice", "secret"));
  platform::sys::SetPamServiceName({});
  EXPECT_EQ(platform::sys::PamServiceName(), "korvel");
}

class PamLoginTest : public DataTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so a skipped test never reaches the database set-up below.
    if (!Wrapped()) GTEST_SKIP() << "pam_wrapper or pam_matrix is not installed";
    DataTest::SetUp();
    platform::sys::SetPamServiceName(kService);
  }
  // GoogleTest calls TearDown after a skipped SetUp as well, so these steps must also work when
  // DataTest::SetUp has not run.
  void TearDown() override {
    platform::sys::SetPamServiceName({});
    DataTest::TearDown();
  }
};

TEST_P(PamLoginTest, TheOperatingSystemChecksTheRowsOwnName) {
  CreateDatabase();
  const std::string os(common::kOsAccountPassword);
  const int alice = AddUser("alice", os);
  AddUser("Bob", os);  // the account is "bob": the row's spelling is what PAM gets
  // The password list has a "carol" too, with another password; her row holds a digest, so PAM has
  // no say in her login.
  AddUser("carol", common::HashPassword("db-pass"));
  struct Case {
    const char* what;
    const char* name;
    const char* password;
    int status;
  };
  // For "bob" the received name and password fit the account exactly, yet the login fails because
  // PAM is given the row's "Bob".
  const Case cases[] = {
      {"the row's name", "alice", "secret", server::kStatusSuccess},
      {"received in another case, checked as stored", "ALICE", "secret", server::kStatusSuccess},
      {"wrong OS password", "alice", "wrong", server::kStatusWrongPassword},
      {"row spelled unlike the account", "bob", "bobpw", server::kStatusWrongPassword},
      {"an OS password is no database password", "carol", "carolpw", server::kStatusWrongPassword},
      {"unknown", "dave", "secret", server::kStatusNoSuchUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto session = NewSession();
    std::int32_t id = -1;
    EXPECT_EQ(session->Login(c.name, c.password, id), c.status);
    if (c.status == server::kStatusSuccess) {
      EXPECT_EQ(id, alice);
    }
  }
}

KORVEL_INSTANTIATE_ENGINES(PamLoginTest);

// Writes the service file and password database, then runs this program again with the
// wrapper preloaded; returns its exit status.
int RunWrapped(char** argv) {
  // Here -1 means that the tests cannot be wrapped and the caller should carry on itself; a failed
  // fork returns 1 and counts as a failed run.
  if (!std::filesystem::exists(KORVEL_PAM_WRAPPER_LIBRARY) || !std::filesystem::exists(KORVEL_PAM_MATRIX_MODULE)) {
    return -1;
  }
  // Has to live until waitpid returns, because the child reads the service file and password list
  // from it.
  TempFolder folder;
  const std::string passdb = folder.file("passdb");
  // One account per line as name, password and service; the service must equal kService for the
  // entry to apply.
  WriteWholeFile(passdb, std::string("alice:secret:") + kService + "\nbob:bobpw:" + kService + "\ncarol:carolpw:" +
                             kService + "\n");
  std::filesystem::create_directory(folder.file("services"));
  std::string line = std::string(KORVEL_PAM_MATRIX_MODULE) + " passdb=" + passdb + "\n";
  WriteWholeFile(folder.file("services/") + kService, "auth required " + line + "account required " + line);
  const pid_t child = fork();
  if (child < 0) return 1;
  // The variables are set in the child alone. LD_PRELOAD is read by the dynamic loader at program
  // start, which is why a new exec is needed.
  if (child == 0) {
    setenv("PAM_WRAPPER", "1", 1);
    setenv("PAM_WRAPPER_SERVICE_DIR", folder.file("services").c_str(), 1);
    setenv("LD_PRELOAD", KORVEL_PAM_WRAPPER_LIBRARY, 1);
    setenv(kWrappedFlag, "1", 1);
    execv("/proc/self/exe", argv);
    // Reached only if execv fails; 127 makes the parent report a failure.
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  // A child ended by a signal has no exit status and is reported as 1, so a crash does not pass
  // for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace
}  // namespace korvel::testing

int main(int argc, char** argv) {
  if (!korvel::testing::Wrapped()) {
    // Comes before InitGoogleTest, which removes its own flags from argv; the child must still
    // receive them, a test filter for example.
    const int status = korvel::testing::RunWrapped(argv);
    if (status >= 0) return status;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
