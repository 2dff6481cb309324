// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "platform/base/guid.h"

namespace korvel::platform::base {
namespace {

// Draws two identifiers, which must differ, and checks the first by position: hyphens at indexes
// 8, 13, 18 and 23 and lower-case hex digits elsewhere, hence groups of 8, 4, 4, 4 and 12.
TEST(Guid, HasTheLowerCaseHyphenatedForm) {
  const std::string a = NewGuidString();
  const std::string b = NewGuidString();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-');
    } else {
      EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'a' && a[i] <= 'f')) << a;
    }
  }
}

}  // namespace
}  // namespace korvel::platform::base
