// SPDX-License-Identifier: Apache-2.0
#pragma once
// A listening server of the process: the plain one on Port or the TLS one on SSLPort. Each
// listener runs one accept thread that hands every accepted connection to the accept path
// (client_thread.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/data/data_records.h"

namespace korvel::platform::net {
class Listener;
class TlsServerContext;
}  // namespace korvel::platform::net

namespace korvel::server {

struct ServerLimits;

class CServerListener {
 public:
  explicit CServerListener(bool tls);
  // Runs Stop.
  ~CServerListener();
  CServerListener(const CServerListener&) = delete;
  CServerListener& operator=(const CServerListener&) = delete;

  // Opens the port and starts accepting: 0 started (or already started), -1 failed (the
  // reason is in the server log, the port message in the event log).
  int Start(const ListenSettings& settings, const ServerLimits& limits);
  // Ends accepting: wakes the accept thread and waits for it. Clients keep their connections.
  void StopListening();
  // Frees the credentials, stops listening and writes "The server disconnected".
  void Stop();

  bool tls() const { return tls_; }
  bool listening() const { return listening_.load(); }
  // The port listened on (0 while not listening).
  std::uint16_t port() const;

 private:
  void AcceptLoop();

  const bool tls_;
  std::shared_ptr<platform::net::TlsServerContext> credentials_;
  std::unique_ptr<platform::net::Listener> listener_;
  std::thread acceptThread_;
  std::atomic<bool> listening_{false};
  mutable std::mutex mutex_;
  bool stopped_ = false;
};

}  // namespace korvel::server
