// SPDX-License-Identifier: Apache-2.0
#include "common/md5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/little_endian.h"

namespace korvel::common {
namespace {

// Computes an MD5 digest piece by piece: update gathers input in a 64-byte block and hands each
// full block to transform, which mixes it into the four state words. finalize pads the message by
// way of update, then writes the state out as the 16 bytes that hex_digest turns into text. After
// finalize the object takes no more input and no method resets it, so each message needs a fresh
// object.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must lie between 1 and 31, since shifting by 32 is undefined; kShift stays within 4 to 23.
constexpr std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

MD5::MD5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void MD5::transform(const std::uint8_t block[64]) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = platform::base::ReadUInt32(block + i * 4);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d), g = i;
    } else if (i < 32) {
      // From here on the block's words are taken out of order: i = 16 gives 81 % 16 = 1, i = 17
      // gives 86 % 16 = 6.
      f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d, g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d), g = (7 * i) % 16;
    }
    const std::uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
    a = d, d = c, c = b, b = next;
  }
  state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
}

void MD5::update(const void* bytes, std::size_t count) {
  if (finalized_) {
    std::fputs("MD5::update:  Can't update a finalized digest!\n", stderr);
    return;
  }
  const auto* input = static_cast<const std::uint8_t*>(bytes);
  // Bytes waiting in block_, derived from the old bit count, so this must come before count_
  // changes: after 70 bytes, 560 >> 3 is 70 and the low six bits give 6.
  std::size_t used = (count_[0] >> 3) & 0x3F;
  const std::uint64_t bits = (static_cast<std::uint64_t>(count_[1]) << 32 | count_[0]) +
                             (static_cast<std::uint64_t>(count) << 3);
  count_[0] = static_cast<std::uint32_t>(bits);
  count_[1] = static_cast<std::uint32_t>(bits >> 32);
  while (count > 0) {
    // With 60 bytes waiting and 10 given, 4 complete the block and the other 6 start the next one.
    const std::size_t take = std::min<std::size_t>(64 - used, count);
    std::memcpy(block_.data() + used, input, take);
    used += take, input += take, count -= take;
    if (used == 64) {
      transform(block_.data());
      used = 0;
    }
  }
}

void MD5::finalize() {
  if (finalized_) {
    std::fputs("MD5::finalize:  Already finalized this digest!\n", stderr);
    return;
  }
  // Saved before padding, because update adds the padding to count_ as well.
  std::uint8_t length[8];
  platform::base::WriteUInt32(length, count_[0]);
  platform::base::WriteUInt32(length + 4, count_[1]);
  const std::size_t used = (count_[0] >> 3) & 0x3F;
  // Leaves exactly 8 bytes of a block for the length: 3 used bytes take 53, 60 take 60, and 56
  // take the full 64.
  const std::size_t padding = used < 56 ? 56 - used : 120 - used;
  static constexpr std::uint8_t kPadding[64] = {0x80};
  update(kPadding, padding);
  update(length, 8);
  for (int i = 0; i < 4; ++i) platform::base::WriteUInt32(digest_.data() + i * 4, state_[i]);
  block_.fill(0);
  // Set last, since update refuses input once this is true.
  finalized_ = true;
}

std::string MD5::hex_digest() const {
  if (!finalized_) {
    std::fputs("MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
    return {};
  }
  // Each snprintf adds a NUL that the next pair overwrites; the last one needs the 33rd byte.
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + i * 2, 3, "%02x", digest_[i]);
  return std::string(text, 32);
}

}  // namespace korvel::common
