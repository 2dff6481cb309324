// SPDX-License-Identifier: Apache-2.0
#include "platform/store/value.h"

#include <cctype>
#include <cstdio>

#include "platform/store/store_context.h"
#include "platform/store/store_error.h"

namespace korvel::platform::store {

// Converts property tags to DASL names and back, and RequireTag turns a failed parse into a
// StoreError for callers that cannot go on without a tag.
std::string DaslName(std::uint32_t tag) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", tag);
  return std::string(kPropTagNamespace) + hex;
}

std::optional<std::uint32_t> ParseDaslName(std::string_view name) {
  // The 10 is "0x" plus eight digits. Settling the length first keeps the indexing below in range.
  if (name.size() != kPropTagNamespace.size() + 10) return std::nullopt;
  // Just the name's side is lowered, so kPropTagNamespace itself must stay in lower case.
  for (std::size_t i = 0; i < kPropTagNamespace.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != kPropTagNamespace[i]) return std::nullopt;
  std::string_view tag = name.substr(kPropTagNamespace.size());
  if (tag[0] != '0' || (tag[1] != 'x' && tag[1] != 'X')) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : tag.substr(2)) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // Eight digits of four bits fill the 32 bits exactly, so nothing is shifted out.
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::uint32_t RequireTag(std::string_view daslName) {
  auto tag = ParseDaslName(daslName);
  if (!tag) ThrowStoreError(kErrInvalidArgument, "\"" + std::string(daslName) + "\" is not a property name.");
  return *tag;
}

}  // namespace korvel::platform::store
