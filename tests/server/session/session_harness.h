// SPDX-License-Identifier: Apache-2.0
#pragma once
// One command session served on its own thread over a socket pair (or TLS on loopback), with a
// client stream to talk to it and the log lines it wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/listener.h"
#include "server/session/client_connection.h"
#include "tests/platform/net/socket_pair.h"
#include "tests/server/session/fake_data_ops.h"
#include "tests/support/tls_test_certs.h"

namespace korvel::server::testing {

// Runs a CClientConnection against the fake data access and lets a test talk to it as a client.
// SharedServer holds what the sessions have in common; a SessionHarness connects two streams,
// gives one to a thread that builds and runs the connection, and keeps the other for the test.
// Since the length of an answer varies, Exchange() sends a Version command last and takes this
// reply as the end. A SharedServer must outlive its harnesses, whose threads use its database,
// environment and log.
inline constexpr const char* kVersionReply = "Version 1.1 V1.0\r\n";

struct SharedServer {
  FakeDatabase db;
  UserConnectionTable users;
  std::mutex logMutex;
  std::vector<std::string> log;
  SessionEnvironment environment;
  std::atomic<ConnectionNumber> nextConnection{1};

  explicit SharedServer(SessionLimits limits = {}) {
    environment.schemaVersion = "1.1";
    environment.users = &users;
    environment.limits = limits;
    // Called on the session threads while the test may be reading, hence the mutex. The lambda
    // keeps a pointer to this object, so it must stay where it was built.
    environment.writeLog = [this](const std::string& line) {
      std::lock_guard<std::mutex> guard(logMutex);
      log.push_back(line);
    };
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> guard(logMutex);
    return log;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> guard(logMutex);
    log.clear();
  }
};

class SessionHarness {
 public:
  explicit SessionHarness(SharedServer& server, bool tls = false) : server_(server) {
    std::unique_ptr<platform::net::Stream> serverSide;
    if (tls) {
      ConnectTls(serverSide);
    } else {
      auto pair = korvel::testing::MakeStreamPair();
      client_ = std::move(pair.a);
      serverSide = std::move(pair.b);
    }
    // Bounds the wait for a session that does not answer: the test then fails instead of hanging.
    client_->setReadTimeout(std::chrono::seconds(20));
    // The stream is moved into the lambda and on into the connection, which needs mutable. The
    // connection is built and destroyed on this thread.
    thread_ = std::thread([this, stream = std::move(serverSide)]() mutable {
      CClientConnection connection(std::move(stream), std::make_unique<FakeDataOps>(server_.db), server_.environment,
                                   server_.nextConnection++);
      connectionNumber_ = connection.Number();
      end_ = connection.Run(&stop_);
    });
  }
  ~SessionHarness() {
    // Closing first lets Run() see that its peer is gone and return; joining first could wait on a
    // session that is still reading.
    if (client_) client_->close();
    // WaitEnd() may have joined the thread already.
    if (thread_.joinable()) thread_.join();
  }

  platform::net::Stream& client() { return *client_; }

  void Send(const std::string& wire) { ASSERT_TRUE(client_->writeAll(wire.data(), wire.size())); }
  // Sends bytes that the server may refuse part-way: it can answer and close before they are
  // all written, so a failed write is no failure here.
  void SendMayBeCut(const std::string& wire) { client_->writeAll(wire.data(), wire.size()); }

  // Sends the bytes, then "Version"; returns what the server wrote before the version reply.
  std::string Exchange(const std::string& wire) {
    // The bytes must end where a new command line can start. For "SetCurrentFolder 12" the session
    // writes "OK\x03\r\n" and then the version reply, and the caller gets the first part.
    Send(wire + "Version\r\n");
    std::string received;
    char chunk[4096];
    while (received.size() < 64 * 1024 * 1024) {
      const std::size_t got = client_->read(chunk, sizeof chunk);
      if (got == 0) break;
      received.append(chunk, got);
      // Compares the end of all bytes so far, not of the last chunk, because the reply can be
      // split over two reads.
      if (received.size() >= std::strlen(kVersionReply) &&
          received.compare(received.size() - std::strlen(kVersionReply), std::string::npos, kVersionReply) == 0) {
        return received.substr(0, received.size() - std::strlen(kVersionReply));
      }
    }
    return "<no version reply after: " + received + ">";
  }

  // Sends the bytes and returns the next line the server writes, with its line end.
  std::string Request(const std::string& wire) {
    Send(wire);
    std::string line;
    char c = 0;
    // Reads byte by byte so that nothing after the line end is taken from the stream; it stays
    // there for the next call.
    while (line.size() < 64 * 1024 && client_->read(&c, 1) == 1) {
      line += c;
      if (c == '\n') break;
    }
    return line;
  }

  // Reads until the server closes the connection; returns everything it wrote.
  std::string ReadUntilClosed() {
    std::string received;
    char chunk[4096];
    while (received.size() < 64 * 1024 * 1024) {
      const std::size_t got = client_->read(chunk, sizeof chunk);
      if (got == 0) break;
      received.append(chunk, got);
    }
    // A read of 0 bytes ends the loop for other reasons too, such as the time-out, so the error
    // kind has to show that the connection really closed.
    EXPECT_EQ(client_->lastError().kind, platform::net::NetErrorKind::kConnectionGone);
    return received;
  }

  // The join makes end_ safe to read without a lock. Call it once, and after something that ends
  // the session, or it blocks.
  SessionEnd WaitEnd() {
    thread_.join();
    return end_;
  }

  void Login(const std::string& name = "ann", const std::string& password = "secret") {
    ASSERT_EQ(Exchange("Login\x01" + name + "\x01" + password + "\r\n").substr(0, 3), "OK ");
  }

 private:
  void ConnectTls(std::unique_ptr<platform::net::Stream>& serverSide) {
    const auto& certs = korvel::testing::GetTlsTestCertificates();
    platform::net::SocketError error;
    auto context = platform::net::TlsServerContext::Create({certs.certificateFile, certs.keyFile}, error);
    auto listener = platform::net::Listener::Listen("127.0.0.1", 0, 5, error);
    ASSERT_TRUE(context && listener) << error.text;
    // Both ends must take part in the TLS handshake at the same time, so the server side accepts
    // on a second thread while this one connects.
    std::thread acceptor([&] {
      serverSide = listener->accept(error, std::chrono::seconds(20));
      if (serverSide) {
        serverSide->setReadTimeout(std::chrono::seconds(20));
        serverSide->startServerTls(*context);
      }
    });
    platform::net::TlsClientSettings tls;
    tls.caFile = certs.caFile;
    platform::net::SocketError clientError;
    client_ = platform::net::Connect("127.0.0.1", listener->port(), std::chrono::seconds(20), &tls, clientError);
    acceptor.join();
    ASSERT_TRUE(client_ && serverSide && serverSide->isTls()) << clientError.text;
  }

  SharedServer& server_;
  std::unique_ptr<platform::net::Stream> client_;
  std::thread thread_;
  // Handed to Run() and not set here, so a session ends through its client or a protocol error.
  std::atomic<bool> stop_{false};
  ConnectionNumber connectionNumber_ = 0;
  SessionEnd end_ = SessionEnd::kPeerClosed;
};

// An upload frame as the add-in builds it.
inline std::string UploadFrameBytes(std::int32_t user, std::int32_t folder, const std::string& data,
                                    std::int32_t dataSize = 1000) {
  common::CFramePacket frame;
  frame.SetHeaderText(common::CFramePacket::FormatUploadHeader(user, folder, dataSize));
  frame.TextToBytes();
  if (!data.empty()) frame.SetData(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  const auto& bytes = frame.Serialize();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace korvel::server::testing
