// SPDX-License-Identifier: Apache-2.0
#pragma once
// Tokens of command lines and frame headers.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::common {

// Token number index (from 0) of text split at every separator; a missing token is empty.
std::string GetToken(std::string_view text, int index, char separator);
// That token read as a signed decimal number: its leading digits (after an optional sign),
// none gives 0; clamped to the 32-bit range on overflow.
std::int32_t GetTokenNumber(std::string_view text, int index, char separator);
// Leading signed decimal of a text as above, clamped to 32 bits.
std::int32_t ParseLeadingNumber(std::string_view text);
// Leading signed decimal clamped to 64 bits.
std::int64_t ParseLeadingNumber64(std::string_view text);

}  // namespace korvel::common
