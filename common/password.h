// SPDX-License-Identifier: Apache-2.0
#pragma once
// The password digest stored in Users.strPassword and recomputed by the server at login.
#include <string>
#include <string_view>

namespace korvel::common {

// Stored password value of an account whose password the operating system checks.
inline constexpr std::string_view kOsAccountPassword = "-1";
// Longest password, in bytes of its one-byte-per-character form, that the digest covers.
inline constexpr std::size_t kMaxDigestBytes = 1023;

// MD5 of the password converted one byte per character (U+0000..U+00FF), stopping before the
// first character above U+00FF, at most 1023 bytes; 32 lower-case hexadecimal digits.
std::string HashPassword(std::string_view utf8Password);

// True when HashPassword covers every character of the password (no character above U+00FF,
// no NUL, at most 1023 characters).
bool DigestCoversPassword(std::string_view utf8Password);

}  // namespace korvel::common
