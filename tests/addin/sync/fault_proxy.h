// SPDX-License-Identifier: Apache-2.0
#pragma once
// A TCP proxy on 127.0.0.1 between the add-in and the real KorvelServer that records every
// command line the add-in sends and, by rule, answers a command itself or cuts a reply short
// (the connection then closes), to test what the add-in does when a command fails or a reply
// never arrives whole. Item frames pass through unchanged.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/listener.h"

namespace korvel::addin::testing {

class FaultProxy {
 public:
  explicit FaultProxy(std::uint16_t serverPort);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  std::uint16_t port() const { return listener_->port(); }

  // The next `times` commands whose line begins with prefix are answered with replyLine by the
  // proxy; the server never sees them.
  void Refuse(const std::string& prefix, const std::string& replyLine, int times = 1);
  // For the next `times` commands beginning with prefix, only the first `bytes` bytes of what
  // the server sends back reach the add-in; the connection closes when the server sends more.
  void CutReply(const std::string& prefix, std::size_t bytes, int times = 1);
  // Before the next `times` commands beginning with prefix reach the server, runs action (on
  // the proxy's thread; the add-in waits meanwhile): what another user or the administrator
  // does in the middle of a run.
  void Before(const std::string& prefix, std::function<void()> action, int times = 1);
  // The next `times` commands beginning with prefix reach the server only after the delay (a
  // slow server, so that a test can act while a run is in the middle of a folder).
  void Delay(const std::string& prefix, std::chrono::milliseconds delay, int times = 1);

  // Closes the server side of every connection whose client has closed its side, at once (the
  // proxy's threads do it too, but later): the server then sees the client gone, as it would
  // without the proxy, before the client's next login. Called before each new connection and
  // after each run.
  void CloseLinksOfGoneClients();

  // Every command line that arrived, in order (also those the proxy answered itself).
  std::vector<std::string> Commands() const;
  // The commands whose first word is word.
  int Count(const std::string& word) const;
  void ClearCommands();

 private:
  struct Rule {
    std::string prefix;
    bool refuse = false;
    std::string reply;
    std::size_t cutAfter = 0;
    std::function<void()> before;
    std::chrono::milliseconds delay{0};
    int times = 0;
  };
  struct Link;
  void AcceptLoop();
  void ClientToServer(std::shared_ptr<Link> link);
  void ServerToClient(std::shared_ptr<Link> link);
  bool TakeRule(const std::string& line, Rule& rule);

  std::uint16_t serverPort_;
  std::unique_ptr<platform::net::Listener> listener_;
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<std::string> commands_;
  std::vector<std::shared_ptr<Link>> links_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopping_{false};
};

}  // namespace korvel::addin::testing
