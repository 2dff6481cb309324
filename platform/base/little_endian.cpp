// SPDX-License-Identifier: Apache-2.0
#include "platform/base/little_endian.h"

namespace korvel::platform::base {

// Turns integers into bytes and back by shifting, lowest byte first, so the result does not depend
// on the host's byte order: the bytes 01 02 00 00 read as 513. The typed methods of the writer and
// the reader come down to Put and Get, with widths of at most 8. The reader's position moves only
// when a read fits.
std::uint32_t ReadUInt32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void WriteUInt32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void LittleEndianWriter::Put(std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void LittleEndianWriter::Raw(const void* data, std::size_t size) {
  // An empty block may come with a null pointer, which is then never used.
  if (size == 0) return;
  const auto* begin = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), begin, begin + size);
}

std::uint64_t LittleEndianReader::Get(int width) {
  const auto count = static_cast<std::size_t>(width);
  if (!Has(count)) {
    ok_ = false;
    return 0;
  }
  std::uint64_t value = 0;
  // Widened before the shift, because a byte moved by up to 56 bits does not fit an int.
  for (std::size_t i = 0; i < count; ++i) value |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
  pos_ += count;
  return value;
}

const std::uint8_t* LittleEndianReader::Raw(std::size_t size) {
  if (!Has(size)) {
    ok_ = false;
    return nullptr;
  }
  const std::uint8_t* at = data_ + pos_;
  pos_ += size;
  return at;
}

}  // namespace korvel::platform::base
