// SPDX-License-Identifier: Apache-2.0
#include "tests/addin/scripted_server.h"

#include <gtest/gtest.h>

#include "common/protocol/line_codec.h"

namespace korvel::addin::testing {
namespace {

namespace net = platform::net;
// Limits the accept and each read and write, so a client that stalls makes a test fail instead of
// hanging it.
constexpr std::chrono::seconds kStepTimeout{10};

}  // namespace

std::string Wire(const std::string& text) { return common::EncodeLines(text); }

ScriptStep VersionStep() { return {Wire("Version"), Wire("Version 1.1 V1.0")}; }

// Port 0 lets the system pick a free port, which port() reports. The thread starts last because
// Run uses the listener and the TLS context, and a failed listen throws while there is no thread
// to join yet.
ScriptedServer::ScriptedServer(std::vector<ScriptStep> steps, const net::TlsServerSettings* tls)
    : steps_(std::move(steps)) {
  net::SocketError error;
  if (tls != nullptr) {
    tls_ = net::TlsServerContext::Create(*tls, error);
    EXPECT_NE(tls_, nullptr) << error.text;
  }
  listener_ = net::Listener::Listen("127.0.0.1", 0, 4, error);
  if (listener_ == nullptr) throw std::runtime_error("listen failed: " + error.text);
  thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() { Finish(); }

void ScriptedServer::Run() {
  net::SocketError error;
  std::unique_ptr<net::Stream> stream = listener_->accept(error, kStepTimeout);
  if (stream == nullptr) return;
  stream->setReadTimeout(kStepTimeout);
  stream->setWriteTimeout(kStepTimeout);
  if (tls_ != nullptr && !stream->startServerTls(*tls_)) return;
  for (const ScriptStep& step : steps_) {
    if (step.expectFrame) {
      common::ReceivedFrame frame;
      if (common::ReadFrame(*stream, frame) != common::FrameReadStatus::kOk) return;
      frames_.push_back(std::move(frame));
    } else {
      std::string bytes(step.expect.size(), '\0');
      const std::size_t got = stream->readExact(bytes.data(), bytes.size());
      // Stored before the comparison, so a short or wrong request still shows up in what Finish
      // returns.
      received_.append(bytes, 0, got);
      if (got < bytes.size() || bytes != step.expect) return;
    }
    if (!step.reply.empty() && !stream->writeAll(step.reply.data(), step.reply.size())) return;
    if (step.closeAfter) {
      stream->close();
      return;
    }
  }
  // Whatever else the client sends, until it closes, is kept for the comparison.
  char buffer[4096];
  while (true) {
    const std::size_t got = stream->read(buffer, sizeof buffer);
    if (got == 0) break;
    received_.append(buffer, got);
  }
}

// The join comes before received_ is handed out because Run appends to it without a lock.
// Disconnect the client first, or the thread keeps reading until its time-out. A second call, such
// as the destructor's, just returns the bytes.
const std::string& ScriptedServer::Finish() {
  if (!finished_) {
    finished_ = true;
    listener_->stop();  // ends an accept still waiting for a client that never came
    if (thread_.joinable()) thread_.join();
  }
  return received_;
}

// Frame steps add their expect text too, although Run ignores it, so leave it empty there.
std::string ScriptedServer::ExpectedBytes() const {
  std::string all;
  for (const ScriptStep& step : steps_) all += step.expect;
  return all;
}

}  // namespace korvel::addin::testing
