// SPDX-License-Identifier: Apache-2.0
// KorvelServer: with -i -u -q -r a service manager step, otherwise the service itself.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/event_log.h"
#include "server/run_server.h"
#include "server/service_host.h"

namespace {

// $KORVEL_EVENT_LOG_FILE sends the event log's entries to that file instead of syslog (for
// tests, and for containers without a syslog daemon).
void RedirectEventsWhenAsked() {
  const char* path = std::getenv("KORVEL_EVENT_LOG_FILE");
  if (path == nullptr || *path == '\0') return;
  korvel::platform::sys::SetEventSinkForTesting([file = std::string(path)](const std::string& text) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string line = text + "\n";
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
  });
}

}  // namespace

int main(int argc, char** argv) {
  RedirectEventsWhenAsked();
  int status = korvel::server::ServerMain(argc, argv);
  std::fflush(nullptr);
  // A client thread that outlived the stop's bound must not meet the process's clean-up.
  if (!korvel::server::AllClientThreadsEnded()) std::_Exit(status);
  return status;
}
