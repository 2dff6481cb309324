/*
 * Draws random ports from 20000 to 32000 until one can be listened on, and throws after 200
 * failures. The trial listener is a temporary, gone before the port is returned.
 */
#include "tests/console/dialogs/quiet_port.h"

#include <random>
#include <stdexcept>

#include "platform/net/listener.h"

namespace korvel::console::testing {

std::uint16_t QuietPort() {
  constexpr int kFirst = 20000;
  constexpr int kLast = 32000;
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> pick(kFirst, kLast);
  for (int tries = 0; tries < 200; ++tries) {
    const auto port = static_cast<std::uint16_t>(pick(random));
    platform::net::SocketError error;
    if (platform::net::Listener::Listen("127.0.0.1", port, 1, error)) return port;
  }
  throw std::runtime_error("no free port below the ephemeral range");
}

}  // namespace korvel::console::testing
