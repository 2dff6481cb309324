// SPDX-License-Identifier: Apache-2.0
#pragma once
// One protocol client of the benchmark, over the project's line and frame codecs: commands
// with one-line or list replies, item downloads and uploads. Every wait is bounded.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/stream.h"

namespace korvel::bench {

inline constexpr std::chrono::milliseconds kReplyTimeout{60000};

struct Endpoint {
  std::uint16_t port = 0;
  std::string pinnedSha256;  // empty: plain TCP
};

class BenchClient {
 public:
  // Null when the connect (or the TLS handshake) fails; error tells why.
  static std::unique_ptr<BenchClient> Connect(const Endpoint& endpoint, std::string* error = nullptr);

  // Sends a command and returns its one-line reply (empty when none came).
  std::string Command(const std::string& text);
  // Sends a list command ("GetListFolders", "GetListItems", "GetListUsers") and returns the
  // lines between "OK\x01" and "OK\x02"; false for no reply or a reply other than a list or
  // "NO\x02" (an empty list).
  bool ListCommand(const std::string& text, std::vector<std::string>& lines);
  // Logs in; the user ID, or -1.
  std::int32_t Login(const std::string& user, const std::string& password);

  // GetItem: the data part of the frame; false for FF FF FF FF or a broken frame.
  bool GetItem(std::int32_t itemId, std::vector<std::uint8_t>& data);
  // NewItem (itemId < 0) or UpdateItem: the item ID of the reply, or -1. bytesPerWrite above
  // 0 sends the frame in pieces of that size with pauseBetween between them.
  std::int32_t Upload(std::int32_t itemId, std::int32_t userId, std::int32_t folderId,
                      const std::vector<std::uint8_t>& data, std::size_t bytesPerWrite = 0,
                      std::chrono::milliseconds pauseBetween = std::chrono::milliseconds(0));

  platform::net::Stream& stream() { return *stream_; }
  const std::string& lastReply() const { return lastReply_; }

 private:
  std::optional<std::string> Receive();

  std::unique_ptr<platform::net::Stream> stream_;
  std::string lastReply_;
};

// The item IDs of GetListItems lines ("<id> <stamp>").
std::vector<std::int32_t> ItemIdsOfList(const std::vector<std::string>& lines);
// The folder IDs of GetListFolders blocks ("ID\x01<id>" lines).
std::vector<std::int32_t> FolderIdsOfList(const std::vector<std::string>& lines);

}  // namespace korvel::bench
