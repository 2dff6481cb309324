// SPDX-License-Identifier: Apache-2.0
#include "platform/base/base64.h"

namespace korvel::platform::base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives 0 to 63, the inverse of kAlphabet: 'a' is 26, '0' is 52. Everything else is -1, '='
// included, so the decoders handle padding themselves.
int LetterValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 letters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep a byte above 127 from being sign-extended over the other bytes' bits where
    // char is signed.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left gives two letters and "==", two give three letters and "=". "M" (0x4D) becomes
  // 0x4D0000, whose top six-bit values are 19 and 16: "TQ==".
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// The strict decoder: blanks, tabs and line breaks are skipped, any other flaw gives nullopt.
// Empty text is valid and gives an empty string.
std::optional<std::string> Base64Decode(std::string_view text) {
  std::string letters;
  letters.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    letters.push_back(c);
  }
  // Padding counts here, so "TQ" without its "==" is refused.
  if (letters.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(letters.size() / 4 * 3);
  for (std::size_t i = 0; i < letters.size(); i += 4) {
    const bool last = i + 4 == letters.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = letters[i + static_cast<std::size_t>(k)];
      // Padding may stand only in the last two places of the last group; an '=' elsewhere falls
      // through and is refused below.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // a letter after padding
      v[k] = LetterValue(c);
      if (v[k] < 0) return std::nullopt;
    }
    const unsigned bits = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                          (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    // Each '=' takes one byte off the group's three: "TQ==" gives only "M".
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

// Never fails: it skips foreign characters, stops at the first '=' and needs no padding. "TQ"
// yields 12 bits, so "M" comes out and the four left over are dropped.
std::string Base64DecodeLenient(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const int value = LetterValue(c);
    if (value < 0) continue;
    // Old bits are never cleared; they shift out at the top, and the mask below picks the current
    // byte. At most 6 bits wait here, so a letter completes no more than one byte.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace korvel::platform::base
