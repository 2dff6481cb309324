// SPDX-License-Identifier: Apache-2.0
#include "server/session/log_text.h"

namespace korvel::server {

// Copies the text byte by byte: a line feed becomes \x0A, and a backslash is doubled so that a
// typed "\x0A" stays distinguishable from it. Bytes from 0x80 up pass unchanged.
std::string EscapeLogText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      if (c == '\\') {
        out += "\\\\";
        continue;
      }
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace korvel::server
