// SPDX-License-Identifier: Apache-2.0
#include "server/client_tables.h"

#include "platform/net/stream.h"

namespace korvel::server {

ClientRecord::ClientRecord(ConnectionNumber number, platform::net::Stream* stream, std::string peer, bool tls)
    : number_(number), stream_(stream), peer_(std::move(peer)), tls_(tls) {}

ClientRecord::~ClientRecord() {
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable()) {
    // Only reached when the owner gave up waiting at process end; never kill the thread.
    thread_.detach();
  }
}

void ClientRecord::ShutdownStream() {
  std::lock_guard lock(streamMutex_);
  if (stream_ != nullptr) stream_->shutdown();
}

bool ClientRecord::PeerClosed() {
  std::lock_guard lock(streamMutex_);
  return stream_ == nullptr || stream_->peerClosed();
}

void ClientRecord::ReleaseStream() {
  std::lock_guard lock(streamMutex_);
  stream_ = nullptr;
}

void ClientRecord::SetThread(std::thread thread) {
  std::lock_guard lock(threadMutex_);
  thread_ = std::move(thread);
}

void ClientRecord::MarkFinished() { finished_.store(true); }

bool ClientRecord::JoinIfFinished() {
  std::lock_guard lock(threadMutex_);
  if (!thread_.joinable()) return true;
  if (!finished_.load()) return false;
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  thread_.join();
  return true;
}

bool ClientTable::AddClient(const std::shared_ptr<ClientRecord>& client, std::size_t maxClients) {
  const UserConnectionTable nobody;
  std::shared_ptr<ClientRecord> evicted;
  return Admit(client, AdmissionLimits{maxClients, 0, 0}, nobody, evicted) == Admission::kAdmitted;
}

Admission ClientTable::Admit(const std::shared_ptr<ClientRecord>& client, const AdmissionLimits& limits,
                             const UserConnectionTable& users, std::shared_ptr<ClientRecord>& evicted) {
  evicted.reset();
  std::lock_guard lock(mutex_);
  std::size_t served = 0;
  std::size_t notLoggedIn = 0;
  std::size_t fromAddress = 0;
  std::shared_ptr<ClientRecord> oldestStranger;  // numbers grow: the first one found waited longest
  for (const auto& [number, other] : clients_) {
    if (other->closing()) continue;
    ++served;
    if (users.UserOfConnection(number).has_value()) continue;
    ++notLoggedIn;
    if (!oldestStranger) oldestStranger = other;
    if (other->peer() == client->peer()) ++fromAddress;
  }
  if (limits.maxNotLoggedInPerAddress != 0 && fromAddress >= limits.maxNotLoggedInPerAddress) {
    return Admission::kTooManyFromAddress;
  }
  const bool strangersFull = limits.maxNotLoggedIn != 0 && notLoggedIn >= limits.maxNotLoggedIn;
  const bool clientsFull = limits.maxClients != 0 && served >= limits.maxClients;
  if (strangersFull) {
    // The stranger who waited longest makes room, when that brings the clients below the cap.
    const bool makesRoom = limits.maxClients == 0 || served - 1 < limits.maxClients;
    if (!makesRoom || !oldestStranger->MarkClosing()) return Admission::kTooManyClients;
    evicted = oldestStranger;
  } else if (clientsFull) {
    return Admission::kTooManyClients;
  }
  if (!clients_.emplace(client->number(), client).second) return Admission::kTooManyClients;
  return Admission::kAdmitted;
}

std::vector<std::shared_ptr<ClientRecord>> ClientTable::TakeLateLogins(std::chrono::steady_clock::time_point acceptedBefore,
                                                                       const UserConnectionTable& users) {
  std::vector<std::shared_ptr<ClientRecord>> late;
  std::lock_guard lock(mutex_);
  for (const auto& [number, client] : clients_) {
    if (client->acceptedAt() >= acceptedBefore || users.UserOfConnection(number).has_value()) continue;
    if (client->MarkClosing()) late.push_back(client);
  }
  return late;
}

void ClientTable::RemoveClient(ConnectionNumber number) {
  std::lock_guard lock(mutex_);
  clients_.erase(number);
}

bool ClientTable::Contains(ConnectionNumber number) const {
  std::lock_guard lock(mutex_);
  return clients_.find(number) != clients_.end();
}

std::shared_ptr<ClientRecord> ClientTable::Find(ConnectionNumber number) const {
  std::lock_guard lock(mutex_);
  const auto found = clients_.find(number);
  return found == clients_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<ClientRecord>> ClientTable::Snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<ClientRecord>> out;
  out.reserve(clients_.size());
  for (const auto& entry : clients_) out.push_back(entry.second);
  return out;
}

std::size_t ClientTable::ClientCount() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

void ClientTable::Clear() {
  std::lock_guard lock(mutex_);
  clients_.clear();
}

ClientTable& ServerClientTable() {
  static ClientTable table;
  return table;
}

UserConnectionTable& ServerUserTable() {
  static UserConnectionTable table;
  return table;
}

bool ConnectionGone(ConnectionNumber number) {
  const std::shared_ptr<ClientRecord> client = ServerClientTable().Find(number);
  if (!client) return true;
  if (!client->PeerClosed()) return false;
  client->MarkClosing();
  client->ShutdownStream();
  return true;
}

void RemoveClientEntries(ConnectionNumber number) {
  ServerUserTable().ReleaseConnection(number);
  ServerClientTable().RemoveClient(number);
}

void ClearClientTables() {
  ServerUserTable().Clear();
  ServerClientTable().Clear();
}

}  // namespace korvel::server
