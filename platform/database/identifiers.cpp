// SPDX-License-Identifier: Apache-2.0
#include "platform/database/identifiers.h"

#include "platform/database/ascii_case.h"

namespace korvel::platform::db {

// Turns names into text fit for SQL in two ways: by returning the first list entry that matches,
// as a view of the list's own characters, or by wrapping the name in double quotes.
std::optional<std::string_view> PickIdentifier(std::string_view name, std::span<const std::string_view> allowed) {
  for (std::string_view candidate : allowed) {
    if (AsciiEqualNoCase(candidate, name)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string_view> PickIdentifier(std::string_view name, std::initializer_list<std::string_view> allowed) {
  return PickIdentifier(name, std::span<const std::string_view>(allowed.begin(), allowed.size()));
}

std::string QuotePostgresIdentifier(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  std::string out = "\"";
  for (char c : name) {
    // A name such as a"b comes out as "a""b", so a quote inside the name cannot end the identifier
    // early.
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace korvel::platform::db
