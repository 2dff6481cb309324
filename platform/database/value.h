// SPDX-License-Identifier: Apache-2.0
#pragma once
// One column value or one bound parameter: null, integer, real, text or bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvel::platform::db {

using Blob = std::vector<std::uint8_t>;

struct SqlNull {};
inline constexpr SqlNull kNull{};

enum class ValueKind { Null, Integer, Real, Text, Bytes };

class Value {
 public:
  Value() = default;
  Value(SqlNull) {}
  Value(std::nullptr_t) {}
  Value(int v) : data_(std::int64_t{v}) {}
  Value(long v) : data_(std::int64_t{v}) {}
  Value(long long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(unsigned v) : data_(std::int64_t{v}) {}
  Value(unsigned long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(unsigned long long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(double v) : data_(v) {}
  Value(std::string v) : data_(std::move(v)) {}
  Value(std::string_view v) : data_(std::string(v)) {}
  Value(const char* v) : data_(std::string(v)) {}
  Value(Blob v) : data_(std::move(v)) {}

  ValueKind kind() const { return static_cast<ValueKind>(data_.index()); }
  bool isNull() const { return kind() == ValueKind::Null; }

  // Conversions as the data layers read columns: null gives 0 or an empty text; a text holding
  // a number gives that number (0 when it holds none); bytes read as text give their bytes.
  std::int64_t asInt64() const;
  int asInt() const;
  double asReal() const;
  std::string asText() const;
  Blob asBlob() const;
  // The bytes of a bytes value without a copy; no bytes for any other kind.
  const Blob& bytes() const {
    static const Blob kNone;
    const Blob* held = std::get_if<Blob>(&data_);
    return held != nullptr ? *held : kNone;
  }

  bool operator==(const Value& other) const = default;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, Blob> data_;
};

using Params = std::vector<Value>;

}  // namespace korvel::platform::db
