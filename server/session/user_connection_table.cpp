// SPDX-License-Identifier: Apache-2.0
#include "server/session/user_connection_table.h"

namespace korvel::server {

// Keeps users and connections in two maps that mirror each other, both guarded by one mutex and
// changed in the same hold of it. A claim on a free user checks and records in one hold. A claim
// on a held user gives the lock up to ask holderGone about the holder, then takes it again and
// repeats the checks, since either map may have changed meanwhile. ReleaseConnection undoes a
// claim from the connection's side.
bool UserConnectionTable::ClaimUser(std::int32_t userId, ConnectionNumber connection,
                                    const std::function<bool(ConnectionNumber)>& holderGone) {
  ConnectionNumber holder = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (connectionToUser_.count(connection) != 0) return false;
    const auto held = userToConnection_.find(userId);
    if (held == userToConnection_.end()) {
      userToConnection_.emplace(userId, connection);
      connectionToUser_.emplace(connection, userId);
      return true;
    }
    holder = held->second;
  }
  // Asked outside the lock: it looks at the holder's socket.
  if (!holderGone || !holderGone(holder)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  // The first check no longer counts: this connection may have been given a user while the lock
  // was free.
  if (connectionToUser_.count(connection) != 0) return false;
  const auto held = userToConnection_.find(userId);
  if (held == userToConnection_.end()) {
    // The old session ended meanwhile.
    userToConnection_.emplace(userId, connection);
  } else {
    // Only from the holder that was found gone: two claims never both take the user over.
    if (held->second != holder) return false;
    // Dropping the old entry makes the old session's later release harmless. If user 7 moves from
    // connection 3 to 5, ReleaseConnection(3) finds nothing and 7 stays with 5.
    connectionToUser_.erase(holder);
    held->second = connection;
  }
  connectionToUser_.emplace(connection, userId);
  return true;
}

std::optional<std::int32_t> UserConnectionTable::ReleaseConnection(ConnectionNumber connection) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto found = connectionToUser_.find(connection);
  if (found == connectionToUser_.end()) return std::nullopt;
  const std::int32_t userId = found->second;
  connectionToUser_.erase(found);
  const auto user = userToConnection_.find(userId);
  // The user's entry goes only while it names this connection, so a release cannot remove another
  // connection's claim.
  if (user != userToConnection_.end() && user->second == connection) userToConnection_.erase(user);
  return userId;
}

std::optional<ConnectionNumber> UserConnectionTable::ConnectionOfUser(std::int32_t userId) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto found = userToConnection_.find(userId);
  if (found == userToConnection_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::int32_t> UserConnectionTable::UserOfConnection(ConnectionNumber connection) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto found = connectionToUser_.find(connection);
  if (found == connectionToUser_.end()) return std::nullopt;
  return found->second;
}

std::size_t UserConnectionTable::Size() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return userToConnection_.size();
}

void UserConnectionTable::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  userToConnection_.clear();
  connectionToUser_.clear();
}

}  // namespace korvel::server
