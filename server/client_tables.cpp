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
  std::lock_guard lock(mutex_);
  if (maxClients != 0 && clients_.size() >= maxClients) return false;
  return clients_.emplace(client->number(), client).second;
}

void ClientTable::RemoveClient(ConnectionNumber number) {
  std::lock_guard lock(mutex_);
  clients_.erase(number);
}

bool ClientTable::Contains(ConnectionNumber number) const {
  std::lock_guard lock(mutex_);
  return clients_.find(number) != clients_.end();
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

void RemoveClientEntries(ConnectionNumber number) {
  ServerUserTable().ReleaseConnection(number);
  ServerClientTable().RemoveClient(number);
}

void ClearClientTables() {
  ServerUserTable().Clear();
  ServerClientTable().Clear();
}

}  // namespace korvel::server
