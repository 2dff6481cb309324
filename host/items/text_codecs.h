// SPDX-License-Identifier: Apache-2.0
#pragma once
// The text encodings of the files a person imports: quoted-printable, encoded words in
// mail headers, and character sets turned into UTF-8. Every decoder takes any bytes: what is
// not valid is skipped or replaced, never read past.
#include <string>
#include <string_view>

namespace korvel::host::items {

// (Base64 is platform/base/base64.h: Base64DecodeLenient for what is imported.)
// Quoted-printable: "=XX" escapes and "=" soft line breaks; a malformed escape stays as it is.
std::string DecodeQuotedPrintable(std::string_view text);

// The bytes in the named character set as UTF-8. An unknown character set, or none, counts as
// UTF-8 when the bytes are valid UTF-8 and as Windows-1252 otherwise; characters that cannot
// be converted become U+FFFD.
std::string ToUtf8(std::string_view bytes, std::string_view charset);

// A header value with its encoded words ("=?UTF-8?B?...?=", "=?iso-8859-1?Q?...?=") decoded;
// blanks between two encoded words dropped, as the mail format says.
std::string DecodeHeaderWords(std::string_view value);
// The text as one encoded word (UTF-8, Base64) unless it is printable ASCII already.
std::string EncodeHeaderWord(std::string_view text);

}  // namespace korvel::host::items
