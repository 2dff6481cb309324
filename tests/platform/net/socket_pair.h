// SPDX-License-Identifier: Apache-2.0
#pragma once
// Two connected streams over a Unix socket pair, for tests of everything above the socket.
#include <sys/socket.h>

#include <memory>
#include <stdexcept>

#include "platform/net/stream.h"

namespace korvel::testing {

struct StreamPair {
  std::unique_ptr<platform::net::Stream> a;
  std::unique_ptr<platform::net::Stream> b;
};

inline StreamPair MakeStreamPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
  StreamPair pair;
  pair.a = std::make_unique<platform::net::Stream>(fds[0]);
  pair.b = std::make_unique<platform::net::Stream>(fds[1]);
  // A stuck test fails instead of hanging.
  pair.a->setReadTimeout(std::chrono::seconds(20));
  pair.b->setReadTimeout(std::chrono::seconds(20));
  return pair;
}

}  // namespace korvel::testing
