// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <string>

namespace korvel::platform::base {
// The first IPv4 address of an interface that is up and not loopback; else the host name's
// first IPv4 address; else "127.0.0.1".
std::string GetLocalAddress();
// The peer address of a connected socket as text (IPv4 dotted or IPv6), empty on failure.
std::string GetPeerAddressText(int socketFd);
}  // namespace korvel::platform::base
