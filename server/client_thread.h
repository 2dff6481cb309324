// SPDX-License-Identifier: Apache-2.0
#pragma once
// The accept path and the client threads: every accepted connection gets its own thread that
// runs one command session until the client leaves, the connection fails, it stays idle past
// the limit or the server stops.
#include <chrono>
#include <cstddef>
#include <memory>

#include "server/client_tables.h"

namespace korvel::platform::net {
class Stream;
class TlsServerContext;
}  // namespace korvel::platform::net

namespace korvel::server {

struct SessionEnvironment;
class ISessionDataOps;

// What the client threads need of the process, set by RunServer before the listeners open.
struct ClientThreadSettings {
  SessionEnvironment* environment = nullptr;  // shared by every session; required
  // Makes the data operations of one session (called on the client thread, without any lock).
  std::unique_ptr<ISessionDataOps> (*makeDataOps)() = nullptr;
  AdmissionLimits admission;                    // 0: no cap
  std::chrono::milliseconds loginGrace{0};      // 0: none
  std::chrono::milliseconds tlsHandshakeTimeout{30000};
  int keepAliveIdleSeconds = 60;
};
void SetClientThreadSettings(const ClientThreadSettings& settings);

// The accept path: records the client, starts its thread and logs. A client above a cap, or
// one whose thread cannot start, is closed with a log line and leaves no entry; a stranger
// that had to make room for it is shut down.
void AcceptClient(std::unique_ptr<platform::net::Stream> stream, bool tls,
                  std::shared_ptr<platform::net::TlsServerContext> credentials);

// The thread of one client.
int ClientThreadProc(std::shared_ptr<ClientRecord> client, std::unique_ptr<platform::net::Stream> stream,
                     std::shared_ptr<platform::net::TlsServerContext> credentials);

// Joins the threads of clients that have ended.
void ReapFinishedClients();

// Shuts down (with a log line) the clients that have not logged in within the login grace
// time. The server runs it about once a second.
void CloseClientsPastLoginGrace();

// The stop: shuts down every client's stream and waits for all client threads until the
// deadline, never killing one. True when every thread ended.
bool StopAllClients(std::chrono::steady_clock::time_point deadline);

// Client threads that have not ended yet (0 after a complete stop).
std::size_t RunningClientThreads();

}  // namespace korvel::server
