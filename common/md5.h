// SPDX-License-Identifier: Apache-2.0
#pragma once
// The message digest of RFC 1321.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::common {

class MD5 {
 public:
  MD5();
  void update(const void* bytes, std::size_t count);
  void finalize();
  // 32 lower-case hexadecimal digits; empty (with a note on standard error) before finalize.
  std::string hex_digest() const;

 private:
  void transform(const std::uint8_t block[64]);

  std::array<std::uint32_t, 4> state_;
  std::array<std::uint32_t, 2> count_{};  // bits fed, low word first
  std::array<std::uint8_t, 64> block_{};
  std::array<std::uint8_t, 16> digest_{};
  bool finalized_ = false;
};

}  // namespace korvel::common
