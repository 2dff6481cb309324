// SPDX-License-Identifier: Apache-2.0
#include "platform/net/listener.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <thread>

namespace korvel::platform::net {
namespace {

// Runs real listeners on loopback, asking for port 0 so that the system picks a free one, which
// port() then tells. A connection is followed from Connect through accept to a line read on the
// accepted stream. The other tests cover attempts that yield null: an accept ended by stop or by
// its time limit, a port already taken and a port nobody listens on. For the last three the kind
// in SocketError tells the reason.
TEST(Listener, AcceptsOnAFreeLoopbackPort) {
  SocketError error;
  auto listener = Listener::Listen("127.0.0.1", 0, 5, error);
  ASSERT_NE(listener, nullptr) << error.text;
  ASSERT_NE(listener->port(), 0);
  auto client = Connect("127.0.0.1", listener->port(), std::chrono::seconds(20), nullptr, error);
  ASSERT_NE(client, nullptr) << error.text;
  auto accepted = listener->accept(error, std::chrono::seconds(20));
  ASSERT_NE(accepted, nullptr) << error.text;
  EXPECT_EQ(accepted->peerAddress(), "127.0.0.1");
  EXPECT_TRUE(accepted->setKeepAlive(true, 30, 5, 3));
  // Both ends send small writes at once (no waiting for the peer's delayed acknowledgement).
  for (const Stream* stream : {client.get(), accepted.get()}) {
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(::getsockopt(stream->fd(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
  }
  ASSERT_TRUE(client->writeLine("GetServerGUID"));
  accepted->setReadTimeout(std::chrono::seconds(20));
  std::string line;
  ASSERT_EQ(accepted->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "GetServerGUID");
}

TEST(Listener, StopWakesAWaitingAccept) {
  SocketError error;
  auto listener = Listener::Listen("127.0.0.1", 0, 5, error);
  ASSERT_NE(listener, nullptr);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listener->stop();
  });
  // No time limit is passed, so it is the stop from the other thread that has to end this wait.
  EXPECT_EQ(listener->accept(error), nullptr);
  stopper.join();
  EXPECT_TRUE(listener->stopped());
}

TEST(Listener, AcceptTimesOut) {
  SocketError error;
  auto listener = Listener::Listen("127.0.0.1", 0, 5, error);
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(listener->accept(error, std::chrono::milliseconds(20)), nullptr);
  EXPECT_EQ(error.kind, NetErrorKind::kTimeOut);
}

TEST(Listener, BusyPortIsRefusedWithAText) {
  SocketError error;
  auto first = Listener::Listen("127.0.0.1", 0, 5, error);
  ASSERT_NE(first, nullptr);
  // The first listener is still alive and holds the port, so this bind must fail.
  auto second = Listener::Listen("127.0.0.1", first->port(), 5, error);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(error.kind, NetErrorKind::kAddress);
  EXPECT_NE(error.text.find(std::to_string(first->port())), std::string::npos);
  // The text obtained without an argument must match the error just returned, so no other socket
  // call may come in between.
  EXPECT_EQ(GetSocketErrorText(), GetSocketErrorDescription(error));
}

TEST(Connect, RefusedIsConnectionGone) {
  SocketError error;
  std::uint16_t closedPort = 0;
  {
    // The inner scope destroys the listener before Connect runs, which leaves a port number that
    // was free a moment ago and has no listener now.
    auto listener = Listener::Listen("127.0.0.1", 0, 5, error);
    ASSERT_NE(listener, nullptr);
    closedPort = listener->port();
  }
  EXPECT_EQ(Connect("127.0.0.1", closedPort, std::chrono::seconds(5), nullptr, error), nullptr);
  EXPECT_EQ(error.kind, NetErrorKind::kConnectionGone);
}

}  // namespace
}  // namespace korvel::platform::net
