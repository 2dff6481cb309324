// SPDX-License-Identifier: Apache-2.0
#pragma once
// Standard Base64 (RFC 4648, with padding) for stored secrets in settings files.
#include <optional>
#include <string>
#include <string_view>

namespace korvel::common {

std::string Base64Encode(std::string_view bytes);
// The bytes, or nothing when the text is not Base64 (wrong letters, length or padding).
// Line breaks and blanks between the letters are skipped.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace korvel::common
