// SPDX-License-Identifier: Apache-2.0
#include "platform/base/error_text.h"

#include <cerrno>
#include <cstring>

namespace korvel::platform::base {

std::string GetSystemErrorText() { return GetSystemErrorText(errno); }

std::string GetSystemErrorText(int errorNumber) {
  char buffer[257] = {};
  // GNU strerror_r returns the text, which may or may not be the buffer.
  const char* text = ::strerror_r(errorNumber, buffer, sizeof buffer);
  std::string result = text != nullptr ? text : "";
  if (result.size() > 256) result.resize(256);
  return result;
}

}  // namespace korvel::platform::base
