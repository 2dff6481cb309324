// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small helpers of the server process.
#include <string>

namespace korvel::server {

// Formats at most 256 characters (printf rules) and reports them as one information entry of
// the service's event log.
void WriteEventLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace korvel::server
