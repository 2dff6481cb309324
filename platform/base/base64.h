// SPDX-License-Identifier: Apache-2.0
#pragma once
// Standard Base64 (RFC 4648, with padding): stored secrets in settings files, and the parts of
// the files a person imports and exports.
#include <optional>
#include <string>
#include <string_view>

namespace korvel::platform::base {

std::string Base64Encode(std::string_view bytes);
// The bytes, or nothing when the text is not Base64 (wrong letters, length or padding).
// Line breaks and blanks between the letters are skipped.
std::optional<std::string> Base64Decode(std::string_view text);
// For text from outside that may be damaged: letters outside the alphabet (line breaks too)
// are skipped and the first '=' ends the data, so what can be read is kept.
std::string Base64DecodeLenient(std::string_view text);

}  // namespace korvel::platform::base
