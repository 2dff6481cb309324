// SPDX-License-Identifier: Apache-2.0
#pragma once
// A listening TCP socket. accept() waits for the next connection; close() (or stop() from any
// thread) ends a waiting accept.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/socket_error.h"
#include "platform/net/stream.h"

namespace korvel::platform::net {

class Listener {
 public:
  // Listens on ip (empty: every address) and port (0: a free one). Null with error on failure.
  static std::unique_ptr<Listener> Listen(const std::string& ip, std::uint16_t port, int backlog, SocketError& error);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The next connection as a plain stream (a TLS listener's caller runs startServerTls on its
  // own thread). Null when stopped, on time-out (timeout >= 0) or on error (error tells).
  std::unique_ptr<Stream> accept(SocketError& error, std::chrono::milliseconds timeout = kNoTimeout);
  // From any thread: wakes a waiting accept and makes every later one fail.
  void stop();
  bool stopped() const { return stopped_.load(); }

  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }

 private:
  Listener(int fd, int wakeFd, std::uint16_t port) : fd_(fd), wakeFd_(wakeFd), port_(port) {}
  int fd_;
  int wakeFd_;  // eventfd written by stop()
  std::uint16_t port_;
  std::atomic<bool> stopped_{false};
};

// Connects to host:port (a name or an address) within the time-out; TLS when tls is given.
// Null with error on failure.
std::unique_ptr<Stream> Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                                const TlsClientSettings* tls, SocketError& error);

}  // namespace korvel::platform::net
