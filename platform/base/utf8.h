// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small UTF-8 helpers: decoding code points with a replacement for malformed bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::platform::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at text[pos] and advances pos past it. Malformed or truncated
// sequences give U+FFFD and advance by one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace korvel::platform::base
