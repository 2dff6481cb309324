// SPDX-License-Identifier: Apache-2.0
#include "common/tokens.h"

#include <limits>

namespace korvel::common {

// Cuts text into tokens at a separator and reads decimal numbers from the start of a text.
// Adjacent separators enclose an empty token: in "a,,b" token 1 is empty and token 2 is "b". A
// missing token or negative index gives empty text, which parses as 0. The 32-bit readers go
// through the 64-bit parser and then clamp, so both widths accept the same input.
std::string GetToken(std::string_view text, int index, char separator) {
  if (index < 0) return {};
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t next = text.find(separator, start);
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  const std::size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
}

std::int64_t ParseLeadingNumber64(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  // Accumulate as a negative number so that the most negative value is representable.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool overflow = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    const int digit = text[pos] - '0';
    // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a digit
    // 8 still fits and gives the minimum exactly; a digit 9 does not.
    if (value < (kMin + digit) / 10) {
      overflow = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (overflow) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  if (negative) return value;
  // The minimum has no positive counterpart, so an unsigned 9223372036854775808 becomes the
  // maximum instead of being negated.
  return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int32_t ParseLeadingNumber(std::string_view text) {
  const std::int64_t value = ParseLeadingNumber64(text);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t GetTokenNumber(std::string_view text, int index, char separator) {
  return ParseLeadingNumber(GetToken(text, index, separator));
}

}  // namespace korvel::common
