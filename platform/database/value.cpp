// SPDX-License-Identifier: Apache-2.0
#include "platform/database/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace korvel::platform::db {
namespace {

// A real number cut towards zero; out of range it stays at the nearest end (a plain cast of it
// would be undefined), and what is no number gives 0.
std::int64_t RealToInteger(double d) {
  // Infinities leave here with 0 as NaN does, so the two clamps below see finite values only.
  if (!std::isfinite(d)) return 0;
  // The largest int64 has no exact double and rounds up to 2^63, so the test must be >=: a d of
  // exactly 2^63 would pass a > test and overflow the cast.
  if (d >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
  if (d <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// Whole numbers take the exact path through from_chars; a double would lose digits above 2^53.
// Text that overflows, such as "9223372036854775808", fails there, goes through strtod and ends
// clamped at the int64 maximum. Trailing text is ignored, so "12abc" gives 12.
std::int64_t ParseInteger(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  text.remove_prefix(start);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc()) {
    if (ptr == text.data() + text.size() || (*ptr != '.' && *ptr != 'e' && *ptr != 'E')) return v;
  }
  // "12.5", "1e3": read as a real number and cut towards zero.
  const std::string copy(text);
  char* end = nullptr;
  const double d = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return 0;
  return RealToInteger(d);
}

}  // namespace

std::int64_t Value::asInt64() const {
  // kind() is the variant's index, so the order of ValueKind must match the alternatives of data_,
  // or std::get would throw.
  switch (kind()) {
    case ValueKind::Null: return 0;
    case ValueKind::Integer: return std::get<std::int64_t>(data_);
    case ValueKind::Real: return RealToInteger(std::get<double>(data_));
    case ValueKind::Text: return ParseInteger(std::get<std::string>(data_));
    case ValueKind::Bytes: {
      const Blob& b = std::get<Blob>(data_);
      return ParseInteger(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
  }
  return 0;
}

// Keeps the low 32 bits and does not clamp: 4294967297 gives 1.
int Value::asInt() const { return static_cast<int>(static_cast<std::int32_t>(asInt64())); }

double Value::asReal() const {
  switch (kind()) {
    case ValueKind::Null: return 0;
    case ValueKind::Integer: return static_cast<double>(std::get<std::int64_t>(data_));
    case ValueKind::Real: return std::get<double>(data_);
    // Text and bytes both go through asText, which also supplies the terminating null strtod
    // needs.
    default: {
      const std::string text = asText();
      char* end = nullptr;
      const double d = std::strtod(text.c_str(), &end);
      return end == text.c_str() ? 0 : d;
    }
  }
}

std::string Value::asText() const {
  switch (kind()) {
    case ValueKind::Null: return {};
    case ValueKind::Integer: return std::to_string(std::get<std::int64_t>(data_));
    case ValueKind::Real: {
      char buffer[64];
      // 17 significant digits are enough to read the same double back; 0.1 becomes
      // "0.10000000000000001".
      std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(data_));
      return buffer;
    }
    case ValueKind::Text: return std::get<std::string>(data_);
    case ValueKind::Bytes: {
      const Blob& b = std::get<Blob>(data_);
      return std::string(b.begin(), b.end());
    }
  }
  return {};
}

Blob Value::asBlob() const {
  switch (kind()) {
    case ValueKind::Null: return {};
    case ValueKind::Bytes: return std::get<Blob>(data_);
    // Numbers become the characters of their text, not their binary form: 42 gives the two bytes
    // '4' and '2'.
    default: {
      const std::string text = asText();
      return Blob(text.begin(), text.end());
    }
  }
}

}  // namespace korvel::platform::db
