// SPDX-License-Identifier: Apache-2.0
#include "server/server_listener.h"

#include <cstdio>
#include <string>

#include "platform/base/local_address.h"
#include "platform/net/listener.h"
#include "platform/net/stream.h"
#include "platform/net/tls.h"
#include "server/client_thread.h"
#include "server/config/server_log_file.h"
#include "server/server_helpers.h"
#include "server/server_limits.h"

namespace korvel::server {

namespace {
// How often a waiting accept looks at the stop flag, besides being woken by StopListening.
constexpr std::chrono::milliseconds kAcceptPollStep{1000};
}  // namespace

CServerListener::CServerListener(bool tls) : tls_(tls) {}

// The accept thread runs on this object's members, and destroying a std::thread that is still
// joinable would terminate the process, so the thread has to be joined first.
CServerListener::~CServerListener() { Stop(); }

// Holds the mutex throughout, so a concurrent Start or stop waits for it. The certificate is
// loaded before the port is opened: a TLS listener without usable credentials never accepts a
// connection. After a failure listener_ is still null, so Start can be called again.
int CServerListener::Start(const ListenSettings& settings, const ServerLimits& limits) {
  std::lock_guard lock(mutex_);
  if (listener_) return 0;
  if (tls_) {
    platform::net::SocketError error;
    credentials_ = platform::net::TlsServerContext::Create(
        platform::net::TlsServerSettings{limits.certificateFile, limits.keyFile}, error);
    if (!credentials_) {
      ServerLogFile::Instance().Write(platform::net::GetSocketErrorDescription(error));
      listening_.store(false);
      return -1;
    }
  }
  // The cast below keeps only the low 16 bits, so the port must already be at most 65535, as
  // NormaliseListenSettings leaves it.
  const std::uint32_t port = tls_ ? settings.SSLPort : settings.Port;
  platform::net::SocketError error;
  listener_ = platform::net::Listener::Listen(settings.IP, static_cast<std::uint16_t>(port),
                                              static_cast<int>(settings.ListenBacklog), error);
  if (!listener_) {
    // The socket's own reason is logged first, since the port message that follows has the same
    // wording for every listen failure.
    ServerLogFile::Instance().Write(platform::net::GetSocketErrorDescription(error));
    listening_.store(false);
    // In place of the message box: the event log, the server log and the terminal of a
    // foreground server.
    WriteEventLog("Port %u has to take up other programs, please select the other port, and restart the service",
                  static_cast<unsigned>(port));
    ServerLogFile::Instance().Write("Port " + std::to_string(port) +
                                    " has to take up other programs, please select the other port, and restart the "
                                    "service");
    std::fprintf(stderr,
                 "KorvelServer: Port %u has to take up other programs, please select the other port, and restart "
                 "the service (%s)\n",
                 static_cast<unsigned>(port), error.text.c_str());
    return -1;
  }
  ServerLogFile::Instance().Write("The server(" + platform::base::GetLocalAddress() +
                                  ") accepting connections on port " + std::to_string(listener_->port()));
  listening_.store(true);
  // Lets the next Stop write its log line again after a restart.
  stopped_ = false;
  // Started last, because the loop reads listener_ and credentials_ without the mutex and both
  // must be set by then.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return 0;
}

// Must not take mutex_: StopListening holds it while joining this thread, so locking here would
// deadlock.
void CServerListener::AcceptLoop() {
  for (;;) {
    platform::net::SocketError error;
    std::unique_ptr<platform::net::Stream> stream = listener_->accept(error, kAcceptPollStep);
    // Checked before the stream, so a connection that arrives together with the stop is dropped
    // instead of being served.
    if (listener_->stopped()) return;
    if (stream) {
      AcceptClient(std::move(stream), tls_, credentials_);
      continue;
    }
    if (error.kind == platform::net::NetErrorKind::kTimeOut || error.ok()) {
      // A wait without a connection is used for housekeeping, so finished clients are cleared
      // about once a second while no one connects.
      ReapFinishedClients();
      continue;
    }
    // Out of descriptors and the like: say so and give the system a moment.
    ServerLogFile::Instance().Write("Accept failed on port " + std::to_string(listener_->port()) + ": " +
                                    platform::net::GetSocketErrorDescription(error));
    // A lasting error can make accept return at once; the pause keeps the loop from spinning and
    // holds the log to about five lines a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void CServerListener::StopListening() {
  std::lock_guard lock(mutex_);
  // The order matters: stop wakes the accept thread, join waits until it has left the loop, and
  // only then may the listener it was using be freed.
  if (listener_) listener_->stop();
  if (acceptThread_.joinable()) acceptThread_.join();
  listener_.reset();
  listening_.store(false);
}

void CServerListener::Stop() {
  // StopListening locks the same non-recursive mutex, so it has to run before the lock is taken
  // here.
  StopListening();
  std::lock_guard lock(mutex_);
  // The accept thread, which reads the credentials, has ended by now.
  credentials_.reset();
  // A second call, such as the destructor's after an explicit Stop, writes no second line.
  if (stopped_) return;
  stopped_ = true;
  ServerLogFile::Instance().Write("The server disconnected");
}

std::uint16_t CServerListener::port() const {
  std::lock_guard lock(mutex_);
  return listener_ ? listener_->port() : 0;
}

}  // namespace korvel::server
