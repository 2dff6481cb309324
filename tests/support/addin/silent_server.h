// SPDX-License-Identifier: Apache-2.0
#pragma once
// A server on 127.0.0.1 that accepts connections and never writes a byte: a client that
// reaches it waits for its reply until it gives up or is interrupted. Header-only; link
// korvel_platform_net.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/net/listener.h"

namespace korvel::testing {

class SilentServer {
 public:
  SilentServer() {
    platform::net::SocketError error;
    listener_ = platform::net::Listener::Listen("127.0.0.1", 0, 8, error);
    thread_ = std::thread([this] {
      for (;;) {
        platform::net::SocketError ignored;
        auto stream = listener_->accept(ignored);
        if (!stream) return;
        streams_.push_back(std::move(stream));
        ++accepted;
      }
    });
  }
  ~SilentServer() {
    listener_->stop();
    thread_.join();
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::uint16_t port() const { return listener_->port(); }
  std::atomic<int> accepted{0};

 private:
  std::unique_ptr<platform::net::Listener> listener_;
  std::vector<std::unique_ptr<platform::net::Stream>> streams_;  // the accept thread's only
  std::thread thread_;
};

}  // namespace korvel::testing
