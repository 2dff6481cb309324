// SPDX-License-Identifier: Apache-2.0
#pragma once
// The stored form of free text: trimmed, with ' " , - [ ] replaced by the code points 1 to 6.
// The console and the server both store and read text through these two functions only.
#include <string>
#include <string_view>

namespace korvel::common {

// True for the fixed set of white-space code points that trimming removes (the Unicode
// White_Space property); independent of the process locale.
bool IsWhiteSpaceCodePoint(char32_t cp);

// Removes white space (as above) at both ends of UTF-8 text.
std::string TrimWhiteSpace(std::string_view utf8);

// Trims, then replaces each character of the table by its code point, in table order.
void EscapeSqlText(std::string& text);
// Replaces each code point 1 to 6 by its character; no trimming.
void UnescapeSqlText(std::string& text);

// Value-returning forms for expressions.
std::string EscapedSqlText(std::string_view text);
std::string UnescapedSqlText(std::string_view text);

}  // namespace korvel::common
