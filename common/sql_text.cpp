// SPDX-License-Identifier: Apache-2.0
#include "common/sql_text.h"

#include <array>
#include <utility>

#include "platform/base/utf8.h"

namespace korvel::common {
namespace {

// Characters that could end a quoted literal or change a statement, and the code points that
// stand in their place in the stored form. The order matters for the reverse mapping of text
// that already held a code point.
constexpr std::array<std::pair<char, char>, 6> kSubstitutions{{
    {'\'', '\x01'}, {'"', '\x02'}, {',', '\x03'}, {'-', '\x04'}, {'[', '\x05'}, {']', '\x06'},
}};

}  // namespace

bool IsWhiteSpaceCodePoint(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string TrimWhiteSpace(std::string_view utf8) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last non-space code point
  bool seenText = false;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    const char32_t cp = platform::base::DecodeUtf8(utf8, pos);
    if (IsWhiteSpaceCodePoint(cp)) continue;
    if (!seenText) {
      begin = start;
      seenText = true;
    }
    end = pos;
  }
  return seenText ? std::string(utf8.substr(begin, end - begin)) : std::string();
}

void EscapeSqlText(std::string& text) {
  text = TrimWhiteSpace(text);
  // Every character of the table is ASCII, so a byte-wise pass over UTF-8 is exact.
  for (const auto& [character, codePoint] : kSubstitutions) {
    for (char& c : text) {
      if (c == character) c = codePoint;
    }
  }
}

void UnescapeSqlText(std::string& text) {
  for (const auto& [character, codePoint] : kSubstitutions) {
    for (char& c : text) {
      if (c == codePoint) c = character;
    }
  }
}

std::string EscapedSqlText(std::string_view text) {
  std::string copy(text);
  EscapeSqlText(copy);
  return copy;
}

std::string UnescapedSqlText(std::string_view text) {
  std::string copy(text);
  UnescapeSqlText(copy);
  return copy;
}

}  // namespace korvel::common
