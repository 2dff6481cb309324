// SPDX-License-Identifier: Apache-2.0
#include "console/external_calls.h"

#include <charconv>
#include <limits>

namespace korvel::console {

namespace {

// Writes and reads the links by which a page calls a console method. ExternalLink builds the text,
// ParseExternalLink matches it against kExternalMethods, and DispatchExternalLink runs the method
// found on the target. Building and parsing share the same prefixes, so they stay in step.
constexpr std::string_view kObjectPrefix = "window.external.";

}  // namespace

// The argument is not checked here: a value outside 32 bits gives a link that ParseExternalLink
// refuses.
std::string ExternalLink(std::string_view method, std::int64_t argument) {
  std::string link(kExternalScheme);
  link += kObjectPrefix;
  link += method;
  link += '(';
  link += std::to_string(argument);
  link += ')';
  return link;
}

std::optional<ExternalCall> ParseExternalLink(std::string_view link) {
  if (!link.starts_with(kExternalScheme)) return std::nullopt;
  link.remove_prefix(kExternalScheme.size());
  if (!link.starts_with(kObjectPrefix)) return std::nullopt;
  link.remove_prefix(kObjectPrefix.size());
  const std::size_t open = link.find('(');
  if (open == std::string_view::npos || !link.ends_with(')')) return std::nullopt;
  const std::string_view name = link.substr(0, open);
  // For "SelectUser(12)" open is 10 and the size 14, which leaves 2 characters, "12". The closing
  // bracket checked above keeps the length from going below 0.
  const std::string_view number = link.substr(open + 1, link.size() - open - 2);
  const ExternalMethod* method = nullptr;
  for (const ExternalMethod& candidate : kExternalMethods) {
    if (candidate.name == name) method = &candidate;
  }
  if (method == nullptr || number.empty()) return std::nullopt;
  // One optional minus and decimal digits, nothing else; from_chars takes no plus or blanks.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars stops at the first character it cannot use, so "12,3" is refused because end is not
  // at the end of the text.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return ExternalCall{method, static_cast<std::int32_t>(value)};
}

bool DispatchExternalLink(std::string_view link, ExternalTarget& target) {
  const auto call = ParseExternalLink(link);
  if (!call) return false;
  (target.*(call->method->call))(call->argument);
  return true;
}

}  // namespace korvel::console
