// SPDX-License-Identifier: Apache-2.0
#pragma once
// The log line of the data layer: to the given writer, else to the server log file.
#include <functional>
#include <string>

namespace korvel::server {
void WriteDataLog(const std::function<void(const std::string&)>& writer, const std::string& text);
}  // namespace korvel::server
