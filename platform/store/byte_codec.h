#pragma once
// Little-endian byte writer and bounds-checked reader for the store's binary forms.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/value.h"

namespace korvel::platform::store {

class ByteWriter {
 public:
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) { Little(v, 2); }
  void U32(std::uint32_t v) { Little(v, 4); }
  void I64(std::int64_t v) { Little(static_cast<std::uint64_t>(v), 8); }
  void F64(double v);
  void Raw(const void* data, std::size_t size);
  // u32 length, then the bytes.
  void Sized(std::string_view bytes);
  void Sized(const Bytes& bytes);
  const Bytes& bytes() const { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  void Little(std::uint64_t v, int width);
  Bytes out_;
};

// Reads past the end raise StoreError kErrCorruptData with the given description of the input.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size, std::string what)
      : data_(data), size_(size), what_(std::move(what)) {}
  std::uint8_t U8() { return static_cast<std::uint8_t>(Little(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Little(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::int64_t I64() { return static_cast<std::int64_t>(Little(8)); }
  double F64();
  std::string SizedText();
  Bytes SizedBytes();
  void Need(std::size_t count) const;
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  [[noreturn]] void Fail(const std::string& why) const;

 private:
  std::uint64_t Little(int width);
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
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
