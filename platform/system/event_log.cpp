// SPDX-License-Identifier: Apache-2.0
#include "platform/system/event_log.h"

#include <syslog.h>

#include <mutex>

namespace korvel::platform::sys {
namespace {

// Sends an entry to the installed sink or, when none is set, to syslog; one mutex covers both
// replacing and calling the sink.
std::mutex g_sinkMutex;
EventSink g_sink;

}  // namespace

void ReportEvent(std::string_view text) {
  const std::string entry(text);
  {
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
      // The sink runs with the mutex held, so it must not call back into ReportEvent.
      g_sink(entry);
      return;
    }
  }
  ::openlog(kServiceName.data(), LOG_PID, LOG_DAEMON);
  ::syslog(LOG_INFO, "%s", entry.c_str());
  ::closelog();
}

void SetEventSinkForTesting(EventSink sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

}  // namespace korvel::platform::sys
