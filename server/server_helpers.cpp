// SPDX-License-Identifier: Apache-2.0
#include "server/server_helpers.h"

#include <cstdarg>
#include <cstdio>

#include "platform/system/event_log.h"

namespace korvel::server {

// Formats into a fixed 257-byte stack buffer, so vsnprintf cuts longer text and still ends it with
// a null.
void WriteEventLog(const char* format, ...) {
  char text[257];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::sys::ReportEvent(text);
}

}  // namespace korvel::server
