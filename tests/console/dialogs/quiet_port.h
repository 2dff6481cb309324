#pragma once
// A port for a test server that is free now and lies below the range the kernel hands out for
// outgoing connections, so that no other program's connection takes it between the choice and
// the server's start (a port from bind(0) comes from that range and sometimes does).
#include <cstdint>

namespace korvel::console::testing {

std::uint16_t QuietPort();

}  // namespace korvel::console::testing
