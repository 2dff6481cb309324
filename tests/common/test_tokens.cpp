// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "common/tokens.h"

namespace korvel::common {
namespace {

// Tokens are picked by a zero-based index, and numbers are read from the start of a token.
// Neighbouring separators enclose an empty token, so "a  b" holds "a", "" and "b". An index past
// the end or below zero also gives "", so a caller cannot tell it from an empty token.
TEST(Tokens, SplitsAtEverySeparator) {
  const std::string login = "Login\x01" "ann\x01";
  EXPECT_EQ(GetToken(login, 0, '\x01'), "Login");
  EXPECT_EQ(GetToken(login, 1, '\x01'), "ann");
  EXPECT_EQ(GetToken(login, 2, '\x01'), "");
  EXPECT_EQ(GetToken(login, 3, '\x01'), "");
  EXPECT_EQ(GetToken("a  b", 1, ' '), "");
  EXPECT_EQ(GetToken("a  b", 2, ' '), "b");
  EXPECT_EQ(GetToken("", 0, ' '), "");
  EXPECT_EQ(GetToken("abc", -1, ' '), "");
}

TEST(Tokens, NumbersAreLeadingDigitsClampedTo32Bits) {
  struct Case {
    const char* text;
    int index;
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit in a 32-bit
    // int.
    std::int32_t expected;
  } cases[] = {
      {"GetItem 42", 1, 42},
      {"GetItem 42", 2, 0},
      {"x -17abc", 1, -17},
      {"x abc", 1, 0},
      {"x +5", 1, 5},
      {"x 2147483647", 1, 2147483647},
      {"x 2147483648", 1, 2147483647},
      {"x 99999999999999999999999", 1, 2147483647},
      {"x -2147483648", 1, -2147483647 - 1},
      {"x -99999999999999999999999", 1, -2147483647 - 1},
  };
  // A missing token and one without digits both give 0.
  for (const auto& c : cases) EXPECT_EQ(GetTokenNumber(c.text, c.index, ' '), c.expected) << c.text;
}

TEST(Tokens, SixtyFourBitParseClampsToo) {
  EXPECT_EQ(ParseLeadingNumber64("9223372036854775807"), INT64_MAX);
  // One past the limit gives the limit itself, so the result does not reveal that it was clamped.
  EXPECT_EQ(ParseLeadingNumber64("9223372036854775808"), INT64_MAX);
  EXPECT_EQ(ParseLeadingNumber64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseLeadingNumber64("-9223372036854775809"), INT64_MIN);
}

}  // namespace
}  // namespace korvel::common
