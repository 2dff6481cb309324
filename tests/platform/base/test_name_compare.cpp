#include <gtest/gtest.h>

#include "platform/base/name_compare.h"

namespace korvel::platform::base {
namespace {

TEST(NameCompare, IgnoresLetterCaseAcrossScripts) {
  EXPECT_TRUE(NamesEqual("Ann", "aNN"));
  EXPECT_TRUE(NamesEqual("J\xC3\x9CRGEN", "j\xC3\xBCrgen"));        // Ü / ü
  EXPECT_TRUE(NamesEqual("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD"));  // Иван / иван
  EXPECT_TRUE(NamesEqual("\xC5\x81" "ukasz", "\xC5\x82" "ukasz"));   // Ł / ł
  EXPECT_FALSE(NamesEqual("Ann", "Anna"));
  EXPECT_FALSE(NamesEqual("a", "\xC3\xA0"));                          // a / à
}

}  // namespace
}  // namespace korvel::platform::base
