// SPDX-License-Identifier: Apache-2.0
#pragma once
// The store's binary forms over the one little-endian encoding (platform/base/little_endian.h):
// a writer with length-prefixed parts, and a reader that refuses to read past the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/little_endian.h"
#include "platform/store/value.h"

namespace korvel::platform::store {

class ByteWriter : public base::LittleEndianWriter {
 public:
  // u32 length, then the bytes.
  void Sized(std::string_view bytes);
  void Sized(const Bytes& bytes);
};

// Reads past the end raise StoreError kErrCorruptData with the given description of the input.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size, std::string what)
      : in_(data, size), what_(std::move(what)) {}
  std::uint8_t U8() { Need(1); return in_.U8(); }
  std::uint16_t U16() { Need(2); return in_.U16(); }
  std::uint32_t U32() { Need(4); return in_.U32(); }
  std::int64_t I64() { Need(8); return in_.I64(); }
  double F64() { Need(8); return in_.F64(); }
  std::string SizedText();
  Bytes SizedBytes();
  void Need(std::size_t count) const;
  std::size_t position() const { return in_.position(); }
  std::size_t remaining() const { return in_.remaining(); }
  [[noreturn]] void Fail(const std::string& why) const;

 private:
  base::LittleEndianReader in_;
  std::string what_;
};

// One property value: u8 kind, u32 length, payload. Absent values have no encoding.
void WriteValue(ByteWriter& out, const Value& value);
Value ReadValue(ByteReader& in);

// Times travel as whole milliseconds since 1970-01-01 00:00 UTC.
std::int64_t ToUnixMs(base::SystemTime t);
base::SystemTime FromUnixMs(std::int64_t ms);
// A value as it is kept: times rounded down to the millisecond.
Value Normalized(Value value);

}  // namespace korvel::platform::store
