// SPDX-License-Identifier: Apache-2.0
#include "common/password.h"

#include <string>

#include "common/md5.h"
#include "platform/base/utf8.h"

namespace korvel::common {
namespace {

// The one-byte-per-character form the digest covers, and whether it covers the whole password.
std::string DigestBytes(std::string_view utf8Password, bool* complete) {
  std::string bytes;
  std::size_t pos = 0;
  bool whole = true;
  while (pos < utf8Password.size()) {
    const char32_t cp = platform::base::DecodeUtf8(utf8Password, pos);
    // The digest stops at the first character above U+00FF, at a NUL (which ended the
    // fixed-size buffer it was fed from) and after 1023 bytes.
    if (cp > 0xFF || cp == 0 || bytes.size() == kMaxDigestBytes) {
      whole = false;
      break;
    }
    bytes.push_back(static_cast<char>(cp));
  }
  if (complete != nullptr) *complete = whole;
  return bytes;
}

}  // namespace

std::string HashPassword(std::string_view utf8Password) {
  const std::string bytes = DigestBytes(utf8Password, nullptr);
  MD5 digest;
  digest.update(bytes.data(), bytes.size());
  digest.finalize();
  return digest.hex_digest();
}

bool DigestCoversPassword(std::string_view utf8Password) {
  bool complete = false;
  DigestBytes(utf8Password, &complete);
  return complete;
}

}  // namespace korvel::common
