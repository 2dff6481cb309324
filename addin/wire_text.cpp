// SPDX-License-Identifier: Apache-2.0
#include "addin/wire_text.h"

#include "platform/base/utf8.h"

namespace korvel::addin {
namespace {

// Filters text by code point and not by byte, so that the controls U+0080 to U+009F are caught
// while UTF-8 continuation bytes of the same values are left alone. Both methods share this test.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string CleanWireName(std::string_view text, std::size_t maxBytes) {
  std::string out;
  std::string character;
  for (std::size_t pos = 0; pos < text.size();) {
    // DecodeUtf8 moves pos forward, which is why the loop has no step of its own.
    const char32_t cp = platform::base::DecodeUtf8(text, pos);
    if (IsControl(cp)) continue;
    character.clear();
    platform::base::AppendUtf8(character, cp);
    // With maxBytes 4, "abc" and a two-byte character give "abc", as 3 + 2 exceeds 4.
    if (out.size() + character.size() > maxBytes) break;
    out += character;
  }
  return out;
}

bool HasControlCharacter(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (IsControl(platform::base::DecodeUtf8(text, pos))) return true;
  }
  return false;
}

}  // namespace korvel::addin
