// SPDX-License-Identifier: Apache-2.0
#pragma once
// Every failure of the personal store raises a StoreError: an HRESULT-like code and a text.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvel::platform::store {

inline constexpr std::uint32_t kErrNotFound = 0x8004010F;      // object no longer exists
inline constexpr std::uint32_t kErrInvalidArgument = 0x80070057;
inline constexpr std::uint32_t kErrCollision = 0x80040604;     // a sibling has that name
inline constexpr std::uint32_t kErrConflict = 0x80040109;      // the stored item changed since it was read
inline constexpr std::uint32_t kErrCorruptData = 0x8004011B;   // unreadable message file
inline constexpr std::uint32_t kErrFail = 0x80004005;          // file or database failure

class StoreError : public std::runtime_error {
 public:
  StoreError(std::uint32_t code, const std::string& text) : std::runtime_error(text), code_(code) {}
  std::uint32_t code() const noexcept { return code_; }

 private:
  std::uint32_t code_;
};

[[noreturn]] inline void ThrowStoreError(std::uint32_t code, const std::string& text) {
  throw StoreError(code, text);
}

}  // namespace korvel::platform::store
