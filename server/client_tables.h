// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server's table of connected clients. Every entry is keyed by the
// connection number that the accept path hands out (never reused within a process), so a
// socket descriptor that the system reuses can never reach another client's entry.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/session/user_connection_table.h"

namespace korvel::platform::net {
class Stream;
}

namespace korvel::server {

// One accepted client: its stream, its thread and whether the thread has finished. Only the
// client thread closes the stream; any other thread may shut it down (which ends the client's
// blocked read) while it is open.
class ClientRecord {
 public:
  // stream: the client's stream, owned by the client thread; the record only shuts it down.
  ClientRecord(ConnectionNumber number, platform::net::Stream* stream, std::string peer, bool tls);
  ~ClientRecord();
  ClientRecord(const ClientRecord&) = delete;
  ClientRecord& operator=(const ClientRecord&) = delete;

  ConnectionNumber number() const { return number_; }
  const std::string& peer() const { return peer_; }
  bool tls() const { return tls_; }
  std::chrono::steady_clock::time_point acceptedAt() const { return acceptedAt_; }
  // Marks the client as one the server closes (it no longer counts against the caps); true
  // the first time.
  bool MarkClosing() { return !closing_.exchange(true); }
  bool closing() const { return closing_.load(); }
  // Any thread: ends the client's blocked and later reads and writes (nothing once released).
  void ShutdownStream();
  // Any thread: true when the peer has closed the connection or the client thread is letting
  // go of its stream.
  bool PeerClosed();
  // Client thread only, before it closes and frees the stream: later shutdowns do nothing.
  void ReleaseStream();
  // For a hand-over of the stream: holds off shutdowns while the lock lives.
  std::unique_lock<std::mutex> LockStream() { return std::unique_lock(streamMutex_); }
  void ReleaseStreamLocked() { stream_ = nullptr; }

  // The thread that serves this client, set by the accept path before it runs.
  void SetThread(std::thread thread);
  // Client thread, as its last step: the thread is about to return.
  void MarkFinished();
  bool finished() const { return finished_.load(); }
  // Joins the thread when it has finished (or was never started); false when it still runs.
  bool JoinIfFinished();

 private:
  const ConnectionNumber number_;
  platform::net::Stream* stream_;
  const std::string peer_;
  const bool tls_;
  const std::chrono::steady_clock::time_point acceptedAt_ = std::chrono::steady_clock::now();
  std::atomic<bool> closing_{false};
  std::mutex streamMutex_;
  std::mutex threadMutex_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

// What strangers may hold: the caps on clients (0: no cap). A client counts as not logged in
// from its accept until its Login is accepted.
struct AdmissionLimits {
  std::size_t maxClients = 0;
  std::size_t maxNotLoggedIn = 0;
  std::size_t maxNotLoggedInPerAddress = 0;
};

enum class Admission {
  kAdmitted,
  kTooManyClients,      // maxClients are served
  kTooManyFromAddress,  // the peer's address holds maxNotLoggedInPerAddress clients that have not logged in
};

// ClientTable: the connected clients by connection number, with its own lock. An addition
// never replaces an entry of the same key.
class ClientTable {
 public:
  ConnectionNumber NextConnectionNumber() { return nextNumber_.fetch_add(1) + 1; }

  // Adds the client unless the table holds maxClients entries already (0: no cap).
  bool AddClient(const std::shared_ptr<ClientRecord>& client, std::size_t maxClients);
  // Adds the client within the limits; users tells who has logged in. When maxNotLoggedIn
  // clients have not logged in, the one that has waited longest is marked closing and handed
  // back in evicted, for the caller to shut down: a stranger never keeps a newcomer out.
  // Clients marked closing count against no cap.
  Admission Admit(const std::shared_ptr<ClientRecord>& client, const AdmissionLimits& limits,
                  const UserConnectionTable& users, std::shared_ptr<ClientRecord>& evicted);
  // Marks closing and returns the clients accepted before the time that have not logged in.
  std::vector<std::shared_ptr<ClientRecord>> TakeLateLogins(std::chrono::steady_clock::time_point acceptedBefore,
                                                            const UserConnectionTable& users);
  void RemoveClient(ConnectionNumber number);
  bool Contains(ConnectionNumber number) const;
  std::shared_ptr<ClientRecord> Find(ConnectionNumber number) const;
  std::vector<std::shared_ptr<ClientRecord>> Snapshot() const;
  std::size_t ClientCount() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<ConnectionNumber, std::shared_ptr<ClientRecord>> clients_;
  std::atomic<ConnectionNumber> nextNumber_{0};
};

// The process's tables: the clients, and the users' connections (UserSocketMap and
// SocketUserMap, recorded by an accepted Login).
ClientTable& ServerClientTable();
UserConnectionTable& ServerUserTable();

// For a login of a user another connection holds: true (and that connection is shut down)
// when its peer has closed it and it is ending, or it has already left the table.
bool ConnectionGone(ConnectionNumber number);

// The disconnect of one connection: removes its own entries from all three tables.
void RemoveClientEntries(ConnectionNumber number);
// The stop: empties all three tables.
void ClearClientTables();

}  // namespace korvel::server
