// SPDX-License-Identifier: Apache-2.0
#pragma once
// Which user holds which connection: the server's UserSocketMap and SocketUserMap as one
// table with its own small lock, keyed by connection numbers (never by reused descriptors).
// A user holds at most one connection; the check and the record are one step, so two
// simultaneous logins of one user admit exactly one.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace korvel::server {

using ConnectionNumber = std::uint64_t;

class UserConnectionTable {
 public:
  // Records the user for the connection unless the user already holds one (false) or the
  // connection already has a user (false). holderGone (called without the table's lock) may
  // say that the connection holding the user is gone (its peer closed it and its session has
  // not ended yet): the user then moves to the new connection, and the old one loses it.
  bool ClaimUser(std::int32_t userId, ConnectionNumber connection,
                 const std::function<bool(ConnectionNumber holder)>& holderGone = {});
  // Removes the entries of this connection only. Returns the user it held, if any.
  std::optional<std::int32_t> ReleaseConnection(ConnectionNumber connection);
  std::optional<ConnectionNumber> ConnectionOfUser(std::int32_t userId) const;
  std::optional<std::int32_t> UserOfConnection(ConnectionNumber connection) const;
  std::size_t Size() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::int32_t, ConnectionNumber> userToConnection_;  // UserSocketMap
  std::map<ConnectionNumber, std::int32_t> connectionToUser_;  // SocketUserMap
};

}  // namespace korvel::server
