#pragma once
// The server's table of connected clients. Every entry is keyed by the
// connection number that the accept path hands out (never reused within a process), so a
// socket descriptor that the system reuses can never reach another client's entry.
#include <atomic>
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
  // Any thread: ends the client's blocked and later reads and writes (nothing once released).
  void ShutdownStream();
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
  std::mutex streamMutex_;
  std::mutex threadMutex_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

// ClientTable: the connected clients by connection number, with its own lock. An addition
// never replaces an entry of the same key.
class ClientTable {
 public:
  ConnectionNumber NextConnectionNumber() { return nextNumber_.fetch_add(1) + 1; }

  // Adds the client unless the table holds maxClients entries already (0: no cap).
  bool AddClient(const std::shared_ptr<ClientRecord>& client, std::size_t maxClients);
  void RemoveClient(ConnectionNumber number);
  bool Contains(ConnectionNumber number) const;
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

// The disconnect of one connection: removes its own entries from all three tables.
void RemoveClientEntries(ConnectionNumber number);
// The stop: empties all three tables.
void ClearClientTables();

}  // namespace korvel::server
