// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a command session needs of the server around it: the version texts, the table of
// logged-in users, the log, and the limits on what a peer may send.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/protocol/frame_packet.h"
#include "common/protocol/protocol_words.h"
#include "server/session/login_throttle.h"
#include "server/session/user_connection_table.h"

namespace korvel::server {

struct SessionLimits {
  std::uint32_t maxFrameBytes = common::kDefaultMaxFrameBytes;  // largest upload frame total
  std::size_t maxBodyLines = 10000;          // lines of a NewFolder or CommitFolders body
  std::size_t maxBodyBytes = 4 * 1024 * 1024;  // bytes of such a body
  // Wait for the next command line; a connection idle for longer is closed.
  std::chrono::milliseconds idleTimeout = std::chrono::minutes(30);
  // That wait goes in steps of Settings.TimeOut: after each the thread looks at the stop flag
  // and waits on for the same line.
  std::chrono::milliseconds readStep = std::chrono::milliseconds(1000);
  // Wait for each part of a body or a frame once its command has arrived.
  std::chrono::milliseconds transferTimeout = std::chrono::seconds(60);
};

struct SessionEnvironment {
  std::string schemaVersion;                      // Settings.Version, for the version reply
  std::string serverVersion{common::protocol::kServerVersionText};
  UserConnectionTable* users = nullptr;           // required
  LoginThrottle* loginThrottle = nullptr;         // failed logins across connections; may be null
  // True when the connection (one that holds a user) has been closed by its peer and is being
  // ended; may be empty. A login of that user then takes the user over.
  std::function<bool(ConnectionNumber)> connectionGone;
  std::function<void(const std::string&)> writeLog;  // one server log line; may be empty
  SessionLimits limits;
};

}  // namespace korvel::server
