// SPDX-License-Identifier: Apache-2.0
// Protection of stored secrets with a key file per scope.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system/data_protection.h"
#include "tests/support/temp_folder.h"

namespace korvel::platform::sys {
namespace {

// Both scopes' key files in fresh folders.
class DataProtection : public ::testing::TestWithParam<ProtectionScope> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadConfig_ = old != nullptr;
    if (old) oldConfig_ = old;
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  korvel::testing::CommonAppDataScope common_;
  korvel::testing::TempFolder config_;
  std::string oldConfig_;
  bool hadConfig_ = false;
};

// The machine key is read by the group the server and the console share; a person's key is
// theirs alone.
TEST_P(DataProtection, RoundTripMakesAKeyOnFirstUse) {
  const std::string path = DataProtectionKeyPath(GetParam());
  struct stat st;
  ASSERT_NE(::stat(path.c_str(), &st), 0);
  for (const std::string& plain : {std::string("s3cret pässword"), std::string(), std::string(700, 'x')}) {
    std::string sealed;
    std::string error;
    ASSERT_TRUE(ProtectData(plain, GetParam(), sealed, &error)) << error;
    EXPECT_EQ(sealed.find(plain.empty() ? std::string("\x01\x02\x03") : plain), std::string::npos);
    std::string opened;
    ASSERT_TRUE(UnprotectData(sealed, GetParam(), opened, &error)) << error;
    EXPECT_EQ(opened, plain);
  }
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, GetParam() == ProtectionScope::Machine ? 0640u : 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST_P(DataProtection, ChangedBytesOrAnotherKeyAreRefused) {
  std::string sealed;
  ASSERT_TRUE(ProtectData("password", GetParam(), sealed));
  std::string opened;
  std::string tampered = sealed;
  tampered[tampered.size() / 2] ^= 0x01;
  EXPECT_FALSE(UnprotectData(tampered, GetParam(), opened));
  EXPECT_FALSE(UnprotectData(sealed.substr(0, 10), GetParam(), opened));
  const ProtectionScope other = GetParam() == ProtectionScope::Machine ? ProtectionScope::User : ProtectionScope::Machine;
  std::string unused;
  ASSERT_TRUE(ProtectData("x", other, unused));  // gives the other scope a key of its own
  EXPECT_FALSE(UnprotectData(sealed, other, opened));
  // A new key (the old one lost) cannot open what the old one sealed.
  ASSERT_EQ(::unlink(DataProtectionKeyPath(GetParam()).c_str()), 0);
  std::string error;
  EXPECT_FALSE(UnprotectData(sealed, GetParam(), opened, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(ProtectData("y", GetParam(), unused));
  EXPECT_FALSE(UnprotectData(sealed, GetParam(), opened));
}

std::string ScopeName(const ::testing::TestParamInfo<ProtectionScope>& scope) {
  return scope.param == ProtectionScope::Machine ? "Machine" : "User";
}

INSTANTIATE_TEST_SUITE_P(Scopes, DataProtection, ::testing::Values(ProtectionScope::Machine, ProtectionScope::User),
                         ScopeName);

}  // namespace
}  // namespace korvel::platform::sys
