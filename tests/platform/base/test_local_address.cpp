// SPDX-License-Identifier: Apache-2.0
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/base/local_address.h"

namespace korvel::platform::base {
namespace {

// Checks that the local address parses as dotted IPv4 text, then connects to itself over loopback
// and asks for the peer of the accepted socket. One thread is enough, because the kernel completes
// a connection to a listening socket before accept is called.
TEST(LocalAddress, IsADottedIpv4Address) {
  const std::string address = GetLocalAddress();
  in_addr parsed{};
  EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
}

TEST(LocalAddress, PeerAddressOfALoopbackConnection) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed struct leaves the port at 0, so the kernel picks a free one; getsockname then puts
  // it into addr for connect.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const int accepted = ::accept(listener, nullptr, nullptr);
  EXPECT_EQ(GetPeerAddressText(accepted), "127.0.0.1");
  // An invalid descriptor gives empty text.
  EXPECT_EQ(GetPeerAddressText(-1), "");
  ::close(accepted), ::close(client), ::close(listener);
}

}  // namespace
}  // namespace korvel::platform::base
