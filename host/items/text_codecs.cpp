// SPDX-License-Identifier: Apache-2.0
#include "host/items/text_codecs.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "platform/base/base64.h"
#include "platform/base/utf8.h"

namespace korvel::host::items {
namespace {

// Turns the encodings met in imported files into UTF-8 and makes text fit for a mail header. The
// functions build on each other: DecodeHeaderWords undoes the base64 or quoted-printable of an
// encoded word and hands the bytes to ToUtf8, which keeps them, converts them with ICU or reads
// them as Windows-1252. Malformed input is not reported as a failure; it stays as it is or is
// replaced. No state is kept between calls.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The lambda takes unsigned char because tolower is undefined for negative char values other
  // than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// The bytes through ICU from the character set to UTF-8; nothing when ICU does not know it.
bool ConvertWithIcu(std::string_view bytes, const std::string& charset, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> from(ucnv_open(charset.c_str(), &status), ucnv_close);
  if (U_FAILURE(status) || !from) return false;
  std::unique_ptr<UConverter, void (*)(UConverter*)> to(ucnv_open("UTF-8", &status), ucnv_close);
  if (U_FAILURE(status) || !to) return false;
  // Four output bytes for each input byte and 16 to spare: 10 bytes get room for 56. Should a
  // character set need more, ICU reports an overflow, which counts as a failed conversion below.
  out.assign(bytes.size() * 4 + 16, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  // The null pivot pointers make ICU use a buffer of its own, which it allows only when flush is
  // true, so the whole input must go through in this one call.
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                 nullptr, nullptr, nullptr, nullptr, true, true, &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(target - out.data()));
  return true;
}

// Windows-1252 as UTF-8 (the usual label of mail that says nothing or is not UTF-8).
std::string FromWindows1252(std::string_view bytes) {
  // Indexed by the byte minus 0x80. From 0xA0 on, byte and code point are equal, so the table
  // stops at 0x9F.
  static const char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                     0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if (c < 0xA0) platform::base::AppendUtf8(out, kHigh[c - 0x80]);
    else platform::base::AppendUtf8(out, c);
  }
  return out;
}

// Makes any bytes valid UTF-8: malformed sequences become U+FFFD.
std::string RepairUtf8(std::string_view text) {
  if (platform::base::IsValidUtf8(text)) return std::string(text);
  std::string out;
  // The loop has no step of its own: it relies on DecodeUtf8 to move pos forward.
  for (std::size_t pos = 0; pos < text.size();) platform::base::AppendUtf8(out, platform::base::DecodeUtf8(text, pos));
  return out;
}

}  // namespace

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {  // soft line break
      // This leaves i on the last character of the break, and the loop's own step then passes it:
      // "a=\r\nb" gives "ab".
      i += (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n') ? 2 : 1;
      continue;
    }
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    // Only the '=' is put out here, and what follows is read again as ordinary text: "=ZZ" stays
    // "=ZZ", and "==41" gives "=A". An escape cut off by the end of the text lands here too.
    if (high < 0 || low < 0) {
      out.push_back('=');
      continue;
    }
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::string ToUtf8(std::string_view bytes, std::string_view charset) {
  const std::string name = Lower(charset);
  // The ASCII labels share this path because ASCII bytes are valid UTF-8 as they stand; bytes
  // above 0x7F under such a label still get a reading.
  if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") {
    return platform::base::IsValidUtf8(bytes) ? std::string(bytes) : FromWindows1252(bytes);
  }
  std::string out;
  if (ConvertWithIcu(bytes, name, out)) return RepairUtf8(out);
  return platform::base::IsValidUtf8(bytes) ? std::string(bytes) : FromWindows1252(bytes);
}

std::string DecodeHeaderWords(std::string_view value) {
  std::string out;
  std::string raw;  // text outside encoded words, converted when it ends
  // Blanks wait here until it is known what follows them. Before plain text they are kept, between
  // two encoded words dropped: "=?UTF-8?Q?a?= =?UTF-8?Q?b?=" gives "ab", while "x =?UTF-8?Q?b?="
  // gives "x b".
  std::string pendingBlanks;
  bool lastWasEncoded = false;
  auto flushRaw = [&] {
    out += ToUtf8(raw, {});
    raw.clear();
  };
  std::size_t i = 0;
  while (i < value.size()) {
    // "=?charset?B|Q?text?="
    if (value.compare(i, 2, "=?") == 0) {
      // A missing mark is passed on as npos, so an unfinished word fails the test below and its
      // characters go out as plain text.
      const auto q1 = value.find('?', i + 2);
      const auto q2 = q1 == std::string_view::npos ? q1 : value.find('?', q1 + 1);
      const auto end = q2 == std::string_view::npos ? q2 : value.find("?=", q2 + 1);
      // The encoding must be exactly one character. When q1 is npos, q1 + 2 wraps round to 1 and
      // cannot equal q2, so value is not read out of range.
      const char encoding =
          q2 == q1 + 2 ? static_cast<char>(std::toupper(static_cast<unsigned char>(value[q1 + 1]))) : '\0';
      if (end != std::string_view::npos && (encoding == 'B' || encoding == 'Q')) {
        std::string charset(value.substr(i + 2, q1 - i - 2));
        if (auto star = charset.find('*'); star != std::string::npos) charset.resize(star);  // language
        const std::string_view text = value.substr(q2 + 1, end - q2 - 1);
        std::string bytes;
        if (encoding == 'B') {
          bytes = platform::base::Base64DecodeLenient(text);
        } else {
          std::string spaced(text);
          // In the Q form '_' stands for a space. This must come before the decoding, or an
          // escaped underscore ("=5F") would turn into a space as well.
          std::replace(spaced.begin(), spaced.end(), '_', ' ');
          bytes = DecodeQuotedPrintable(spaced);
        }
        if (!lastWasEncoded) raw += pendingBlanks;
        pendingBlanks.clear();
        // The plain text collected so far goes out first, to keep the order of the value.
        flushRaw();
        out += ToUtf8(bytes, charset);
        lastWasEncoded = true;
        i = end + 2;
        continue;
      }
    }
    if (value[i] == ' ' || value[i] == '\t') {
      pendingBlanks.push_back(value[i]);
      ++i;
      continue;
    }
    raw += pendingBlanks;
    pendingBlanks.clear();
    lastWasEncoded = false;
    raw.push_back(value[i]);
    ++i;
  }
  raw += pendingBlanks;
  flushRaw();
  return out;
}

std::string EncodeHeaderWord(std::string_view text) {
  // Control characters fail this test, so a line break in the text is encoded and cannot end the
  // header line. Text holding "=?" is encoded too, since a reader could take it for an encoded
  // word.
  const bool plain = std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
  if (plain && text.find("=?") == std::string_view::npos) return std::string(text);
  return "=?UTF-8?B?" + platform::base::Base64Encode(text) + "?=";
}

}  // namespace korvel::host::items
