// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <string>

namespace korvel::platform::base {
// The system's message for errno (or the given error number), at most 256 characters.
std::string GetSystemErrorText();
std::string GetSystemErrorText(int errorNumber);
}  // namespace korvel::platform::base
