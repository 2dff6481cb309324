// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <string>

namespace korvel::platform::base {
// A new random GUID: 36 lower-case hexadecimal characters in groups 8-4-4-4-12, no braces.
std::string NewGuidString();
}  // namespace korvel::platform::base
