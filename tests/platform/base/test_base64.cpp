// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/base64.h"

namespace korvel::platform::base {
namespace {

// Sets the strict decoder, which answers malformed text with nullopt, beside the lenient one,
// which returns the bytes it could read. Both must undo Base64Encode, for empty input and for
// bytes such as 0x00 and 0xFF too.
TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64Encode(bytes), text);
    EXPECT_EQ(Base64Decode(text), bytes);
  }
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
  // In turn: a missing pad, a character outside the alphabet, too much padding, data after the
  // padding, and padding in front.
  for (const char* bad : {"Zm9", "Zm9v!A==", "Z===", "Zg==Zg==", "=Zg="}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(Base64, TheLenientDecoderKeepsWhatItCanReadOfDamagedText) {
  EXPECT_EQ(Base64DecodeLenient("SGVsbG8sIFfDtnJsZA=="), "Hello, W\xC3\xB6rld");
  // The line break is skipped and reading ends at the =, so the letters of "ignored" add nothing.
  EXPECT_EQ(Base64DecodeLenient("SGVs\r\nbG8=ignored"), "Hello");
  EXPECT_EQ(Base64DecodeLenient("!!!"), "");
  for (const std::string& bytes : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xFF\x10", 3)}) {
    EXPECT_EQ(Base64DecodeLenient(Base64Encode(bytes)), bytes);
  }
}

}  // namespace
}  // namespace korvel::platform::base
