// SPDX-License-Identifier: Apache-2.0
#pragma once
// Field rules of the table export.
#include <string>
#include <string_view>

namespace korvel::common {

// The header form of a column name: the text after its first "(" up to the first "," or ")"
// after it; a name without "(" as it stands.
std::string TextInParentheses(std::string_view text);

// A value holding a comma, a double quote, a CR or a LF: between double quotes with every
// double quote doubled; any other value unchanged.
std::string QuoteCsvField(std::string_view value);

}  // namespace korvel::common
