// SPDX-License-Identifier: Apache-2.0
#include "common/admin_data/csv_text.h"

namespace korvel::common {

// Shapes column names and values for an export. "MAX(ID)" gives "ID", "CONCAT(a,b)" gives "a", and
// "f(x" with no end gives "x".
std::string TextInParentheses(std::string_view text) {
  const auto open = text.find('(');
  if (open == std::string_view::npos) return std::string(text);
  const std::string_view inner = text.substr(open + 1);
  const auto comma = inner.find(',');
  if (comma != std::string_view::npos) return std::string(inner.substr(0, comma));
  const auto close = inner.find(')');
  if (close != std::string_view::npos) return std::string(inner.substr(0, close));
  return std::string(inner);
}

std::string QuoteCsvField(std::string_view value) {
  // Plain values leave here unquoted; the loop below only sees text that needs the outer quotes.
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted += '"';
  for (const char c : value) {
    // The extra quote goes in front of the original: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace korvel::common
