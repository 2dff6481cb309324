// SPDX-License-Identifier: Apache-2.0
#include "tools/korvel-bench/bench_client.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "common/protocol/command_forms.h"
#include "common/protocol/frame_packet.h"
#include "common/protocol/line_codec.h"
#include "platform/net/listener.h"

namespace korvel::bench {

using common::protocol::FormatCommand;

// Speaks the line protocol over one stream, on which text replies and binary item frames follow
// each other. A request is sent and its answer read before the next one, so the methods share the
// stream without any matching of replies to requests. A new client is not logged in; Login is a
// separate step. TLS is used only when the endpoint has a pinned digest.
std::unique_ptr<BenchClient> BenchClient::Connect(const Endpoint& endpoint, std::string* error) {
  platform::net::SocketError socketError;
  platform::net::TlsClientSettings tls;
  tls.pinnedSha256 = endpoint.pinnedSha256;
  auto stream = platform::net::Connect("127.0.0.1", endpoint.port, std::chrono::milliseconds(10000),
                                       endpoint.pinnedSha256.empty() ? nullptr : &tls, socketError);
  if (!stream) {
    if (error != nullptr) *error = socketError.text;
    return nullptr;
  }
  // Set before the client is handed out, so a silent server makes a read or write fail instead of
  // blocking for good.
  stream->setReadTimeout(kReplyTimeout);
  stream->setWriteTimeout(kReplyTimeout);
  auto client = std::unique_ptr<BenchClient>(new BenchClient());
  client->stream_ = std::move(stream);
  return client;
}

std::optional<std::string> BenchClient::Receive() {
  std::string line;
  if (common::ReceiveLine(*stream_, line) != common::ReceiveStatus::kLine) return std::nullopt;
  return line;
}

std::string BenchClient::Command(const std::string& text) {
  // Cleared first, so that after a failed send or receive lastReply() does not show the answer to
  // an earlier command.
  lastReply_.clear();
  if (!common::SendLine(*stream_, text)) return {};
  lastReply_ = Receive().value_or(std::string());
  return lastReply_;
}

bool BenchClient::ListCommand(const std::string& text, std::vector<std::string>& lines) {
  lines.clear();
  const std::string first = Command(text);
  // An empty list is a success without lines, and no closing line is read after it.
  if (first == "NO\x02") return true;
  if (first != "OK\x01") return false;
  // A list is bounded by what the server holds; the cap only stops a runaway peer.
  for (std::size_t n = 0; n < 10'000'000; ++n) {
    auto line = Receive();
    // Lines received before the failure stay in the output, so a caller must look at the result
    // before using them.
    if (!line) return false;
    if (*line == "OK\x02") return true;
    lines.push_back(std::move(*line));
  }
  return false;
}

std::int32_t BenchClient::Login(const std::string& user, const std::string& password) {
  const std::string reply = Command(common::protocol::FormatLoginCommand(user, password));
  // The reply must begin with "OK "; the number starts at offset 3, so "OK 42" gives 42.
  if (reply.rfind("OK ", 0) != 0) return -1;
  return static_cast<std::int32_t>(std::strtol(reply.c_str() + 3, nullptr, 10));
}

bool BenchClient::GetItem(std::int32_t itemId, std::vector<std::uint8_t>& data) {
  data.clear();
  // Sent without Command, because the answer is a binary frame and not a line. lastReply_
  // therefore keeps its former value.
  if (!common::SendLine(*stream_, FormatCommand("GetItem", {itemId}))) return false;
  // FF FF FF FF (4 bytes) answers an item that cannot be read; a frame head has 5.
  std::uint8_t head[common::kFrameHeadSize] = {};
  // Reads 4 bytes before the fifth: the refusal has no fifth byte, and asking for 5 at once would
  // wait until the time-out.
  if (stream_->readExact(head, 4) != 4) return false;
  if (head[0] == 0xFF && head[1] == 0xFF && head[2] == 0xFF && head[3] == 0xFF) return false;
  if (stream_->readExact(head + 4, 1) != 1) return false;
  const int marker = common::FindFrameMarker(head);
  if (marker < 0) return false;
  std::uint8_t extra[common::kFrameHeadSize] = {};
  // The marker's offset tells how many bytes came before it, and as many more are read to complete
  // the head. With the marker at 2, two further bytes follow, 7 in all; at 0 the head is already
  // complete.
  if (marker > 0 && stream_->readExact(extra, static_cast<std::size_t>(marker)) != static_cast<std::size_t>(marker)) {
    return false;
  }
  const std::uint32_t total = common::AssembleFrameTotal(head, marker, extra);
  // Must come before the subtraction below: a total smaller than the head would wrap round to a
  // huge buffer size.
  if (!common::IsAcceptableFrameTotal(total, 0xFFFFFFFFu)) return false;
  std::vector<std::uint8_t> rest(total - common::kFrameHeadSize);
  if (stream_->readExact(rest.data(), rest.size()) != rest.size()) return false;
  common::CFramePacket frame;
  if (!frame.Parse(total, rest.data(), rest.size(), common::FrameHeaderKind::kDownload)) return false;
  data = frame.TakeReceivedData();
  return true;
}

std::int32_t BenchClient::Upload(std::int32_t itemId, std::int32_t userId, std::int32_t folderId,
                                 const std::vector<std::uint8_t>& data, std::size_t bytesPerWrite,
                                 std::chrono::milliseconds pauseBetween) {
  const std::string command = itemId < 0 ? std::string("NewItem") : FormatCommand("UpdateItem", {itemId});
  // The frame may follow only after this go-ahead; with any other answer nothing more is sent.
  if (Command(command) != "OK\x04") return -1;
  common::CFramePacket frame;
  frame.SetHeaderText(common::CFramePacket::FormatUploadHeader(userId, folderId, static_cast<std::int32_t>(data.size())));
  frame.TextToBytes();
  frame.SetData(data.data(), data.size());
  // A reference into frame, which must stay alive and unchanged until the last write.
  const std::vector<std::uint8_t>& bytes = frame.Serialize();
  if (bytesPerWrite == 0) {
    if (!stream_->writeAll(bytes.data(), bytes.size())) return -1;
  } else {
    // The last piece may be shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2. The pause also
    // follows the last piece, so it adds to the time before the reply is read.
    for (std::size_t at = 0; at < bytes.size(); at += bytesPerWrite) {
      if (!stream_->writeAll(bytes.data() + at, std::min(bytesPerWrite, bytes.size() - at))) return -1;
      std::this_thread::sleep_for(pauseBetween);
    }
  }
  // The second reply of the exchange replaces the go-ahead in lastReply_, and the item ID is taken
  // from it.
  lastReply_ = Receive().value_or(std::string());
  if (lastReply_.rfind("OK ", 0) != 0) return -1;
  return static_cast<std::int32_t>(std::strtol(lastReply_.c_str() + 3, nullptr, 10));
}

std::vector<std::int32_t> ItemIdsOfList(const std::vector<std::string>& lines) {
  std::vector<std::int32_t> ids;
  // strtol stops at the space, so the stamp is ignored. A line without a leading number gives 0
  // and is not dropped, which keeps one ID per line.
  for (const std::string& line : lines) ids.push_back(static_cast<std::int32_t>(std::strtol(line.c_str(), nullptr, 10)));
  return ids;
}

std::vector<std::int32_t> FolderIdsOfList(const std::vector<std::string>& lines) {
  std::vector<std::int32_t> ids;
  for (const std::string& line : lines) {
    // Skips the three characters of the prefix, so "ID\x01" followed by 23 gives 23. The other
    // lines of a folder block are passed over.
    if (line.rfind("ID\x01", 0) == 0) ids.push_back(static_cast<std::int32_t>(std::strtol(line.c_str() + 3, nullptr, 10)));
  }
  return ids;
}

}  // namespace korvel::bench
