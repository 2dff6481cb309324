// SPDX-License-Identifier: Apache-2.0
#pragma once
// A scripted command server on 127.0.0.1 for the add-in's client tests. It accepts one
// connection and walks a table of steps: read exactly the expected request bytes (or one
// item frame), then write the reply bytes. Everything it received is kept for the test to
// compare, including bytes the client sent beyond the script.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/protocol/frame_reader.h"
#include "platform/net/listener.h"
#include "platform/net/tls.h"

namespace korvel::addin::testing {

struct ScriptStep {
  std::string expect;         // request bytes to read (ignored for a frame step)
  std::string reply;          // bytes written after the request arrived
  bool expectFrame = false;   // read one item frame instead of expect
  bool closeAfter = false;    // close the connection after the reply
};

// The bytes a request or reply line takes on the wire.
std::string Wire(const std::string& text);
// The version exchange every connection starts with.
ScriptStep VersionStep();

class ScriptedServer {
 public:
  // With tls set, the server speaks TLS with that certificate and key.
  explicit ScriptedServer(std::vector<ScriptStep> steps, const platform::net::TlsServerSettings* tls = nullptr);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return listener_->port(); }
  // Waits until the client closed (or the script's time ran out) and returns what arrived.
  const std::string& Finish();
  // The item frames read by frame steps.
  const std::vector<common::ReceivedFrame>& Frames() const { return frames_; }
  // The concatenated expected request bytes of the script.
  std::string ExpectedBytes() const;

 private:
  void Run();

  std::vector<ScriptStep> steps_;
  std::shared_ptr<platform::net::TlsServerContext> tls_;
  std::unique_ptr<platform::net::Listener> listener_;
  std::string received_;
  std::vector<common::ReceivedFrame> frames_;
  std::thread thread_;
  bool finished_ = false;
};

}  // namespace korvel::addin::testing
