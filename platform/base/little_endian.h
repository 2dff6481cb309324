// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one little-endian encoding of this system's binary forms: the item frame, the add-in's
// mirror records, the personal store's values and message files, and MD5's words. Signed values
// are written as their two's complement, doubles as their IEEE 754 bits.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvel::platform::base {

using ByteVector = std::vector<std::uint8_t>;

// The 32-bit value of bytes[0..3], and its inverse. The caller has made sure the 4 bytes are
// there.
std::uint32_t ReadUInt32(const std::uint8_t* bytes);
void WriteUInt32(std::uint8_t* bytes, std::uint32_t value);

// Appends values to the bytes it owns.
class LittleEndianWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) { Put(value, 2); }
  void U32(std::uint32_t value) { Put(value, 4); }
  void I32(std::int32_t value) { Put(static_cast<std::uint32_t>(value), 4); }
  void I64(std::int64_t value) { Put(static_cast<std::uint64_t>(value), 8); }
  void F64(double value) { Put(std::bit_cast<std::uint64_t>(value), 8); }
  void Raw(const void* data, std::size_t size);
  void Raw(std::string_view data) { Raw(data.data(), data.size()); }

  const ByteVector& bytes() const { return bytes_; }
  ByteVector take() { return std::move(bytes_); }

 private:
  void Put(std::uint64_t value, int width);
  ByteVector bytes_;
};

// Reads values in order from bytes it does not own, which must outlive it. It never reads past
// their end: a read that does not fit gives 0 (Raw: nothing), reads nothing and leaves the
// reader failed (ok() false) from then on. Check Has() first to tell a short input apart.
class LittleEndianReader {
 public:
  LittleEndianReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t U8() { return static_cast<std::uint8_t>(Get(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Get(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Get(4)); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::int64_t I64() { return static_cast<std::int64_t>(Get(8)); }
  double F64() { return std::bit_cast<double>(Get(8)); }
  // The next size bytes (a pointer into the input), or null when fewer are left.
  const std::uint8_t* Raw(std::size_t size);

  bool Has(std::size_t count) const { return ok_ && count <= size_ - pos_; }
  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }

 private:
  std::uint64_t Get(int width);
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace korvel::platform::base
