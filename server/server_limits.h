// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server's limits on what peers may do and the TLS listener's certificate, kept in two
// sections of KorvelServer.ini that the console never rewrites:
//
//   [ServerLimits]
//   IdleLimitMinutes=30        close a connection that sent no command for this long
//   IdleLimitSeconds=          the same in seconds; when given it takes precedence
//   MaxClients=256             clients served at once; a further one is refused
//   MaxClientsNotLoggedIn=64   clients that have not logged in yet; a newcomer beyond it makes
//                              the one that waited longest go (below MaxClients, the rest stays
//                              free for clients that log in)
//   MaxClientsNotLoggedInPerAddress=16   the same from one address; a further one is refused
//   LoginGraceSeconds=60       a client that has not logged in by then is closed
//   FailedLoginWaitSeconds=8   the longest wait before a login of an account or from an
//                              address with many recent failures is checked
//   MaxItemMemoryMB=512        item bytes all sessions may hold in memory at once; a transfer
//                              beyond it waits up to TransferTimeoutSeconds, then is refused
//   MaxFrameBytes=268435456    largest item frame a client may upload
//   MaxBodyLines=10000         lines of a NewFolder or CommitFolders body
//   MaxBodyBytes=4194304       bytes of such a body
//   TransferTimeoutSeconds=60  wait for each part of a body or frame
//   TlsHandshakeSeconds=30     wait for a TLS client's handshake
//
//   [ServerTLS]
//   CertificateFile=<Korvel folder>/tls/KorvelServer.crt   PEM certificate (chain)
//   KeyFile=<Korvel folder>/tls/KorvelServer.key           PEM private key
//
//   [ServerLogon]
//   PamService=korvel          PAM service that checks operating-system passwords
//
// A missing, zero or negative value takes the default.
#include <chrono>
#include <cstddef>
#include <string>

#include "common/settings/server_tls_files.h"
#include "server/session/item_data.h"
#include "server/session/session_environment.h"

namespace korvel::common {
class ProfileFile;
}

namespace korvel::server {

inline constexpr const char* kServerLimitsSection = "ServerLimits";
inline constexpr const char* kServerTlsSection = common::kServerTlsSection;
inline constexpr const char* kServerLogonSection = "ServerLogon";

struct ServerLimits {
  SessionLimits session;
  std::size_t maxClients = 256;
  std::size_t maxNotLoggedIn = 64;
  std::size_t maxNotLoggedInPerAddress = 16;
  std::chrono::milliseconds loginGrace{std::chrono::seconds(60)};
  std::chrono::milliseconds longestLoginWait{std::chrono::seconds(8)};
  std::size_t maxItemMemoryBytes = kDefaultItemMemoryBytes;
  std::chrono::milliseconds tlsHandshakeTimeout{std::chrono::seconds(30)};
  std::string certificateFile;
  std::string keyFile;
  std::string pamService;  // empty: the default service
};

// Reads both sections of the given file (missing file: all defaults).
ServerLimits ReadServerLimits(const common::ProfileFile& file);
// Reads them from the server's KorvelServer.ini.
ServerLimits ReadServerLimits();

}  // namespace korvel::server
