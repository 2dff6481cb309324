// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in's client of the command protocol: one connection to the server, checked by the
// server's version reply, with one method per command. Each method sends its command, reads
// the reply, lets the reply parser turn it into values and returns a status code (0 success,
// 100 to 110 as the protocol's status codes say). No method throws.
//
// A reply that does not fit the command that was sent (another reply form, an overlong line,
// a frame of another item), and every failed send or receive, closes the connection and the
// call gives 103: a later reply is never read as the answer to the wrong command.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addin/deal_message.h"
#include "addin/frame_packet.h"
#include "addin/ole_date.h"
#include "addin/server_records.h"
#include "common/protocol/frame_packet.h"
#include "platform/net/socket_error.h"
#include "platform/net/stream.h"
#include "platform/net/tls.h"

namespace korvel::addin {

// Lines of one list reply at most: a million items, or 125,000 folder records.
inline constexpr std::size_t kDefaultMaxListLines = 1000000;
// Bytes of one list reply at most (lines and their ends): a million item lines of some 40
// bytes, with room to spare, whatever the line count.
inline constexpr std::size_t kDefaultMaxListBytes = 64 * 1024 * 1024;

struct ServerConnectionOptions {
  // Connect with TLS (the caller picks the secure port then). The server is verified against
  // the CA file or the pinned SHA-256 fingerprint of tls; with neither, against the system's
  // CAs and the server's name.
  bool useTls = false;
  platform::net::TlsClientSettings tls;
  // Longest wait for each reply line or frame part, and for each write.
  std::chrono::milliseconds replyTimeout{30000};
  // Largest item frame read, and largest item (DataSize) expanded from a download.
  std::uint32_t maxFrameBytes = common::kDefaultMaxFrameBytes;
  std::uint32_t maxItemBytes = kDefaultMaxItemBytes;
  // Most lines read for one list reply (GetListUsers, GetListFolders, GetListItems and the
  // results of CommitFolders), its end line included; a longer list is a protocol error.
  std::size_t maxListLines = kDefaultMaxListLines;
  // Most bytes read for one list reply, each line counted with its CR LF.
  std::size_t maxListBytes = kDefaultMaxListBytes;
  // Replace a server address of "localhost" or "127.0.0.1" by this machine's own address.
  bool replaceLoopbackAddress = true;
};

class CServerConnection {
 public:
  explicit CServerConnection(ServerConnectionOptions options = {});
  ~CServerConnection();
  CServerConnection(const CServerConnection&) = delete;
  CServerConnection& operator=(const CServerConnection&) = delete;

  // Whether the next Connect uses TLS, and how it verifies the server (the secure-connection
  // switch of the settings may change between connects).
  void SetSecurity(bool useTls, platform::net::TlsClientSettings tls) {
    options_.useTls = useTls;
    options_.tls = std::move(tls);
  }
  // Connects and checks the version reply: 1 connected, 0 not (GetLastErrorText tells why).
  // A call while connected closes the connection and gives 0.
  int Connect(const std::string& serverAddress, int port, std::chrono::milliseconds timeout);
  void Disconnect();
  // From any thread: ends a wait for the server at once and refuses every later exchange and
  // connect of this object (each gives 103). The owner still closes the connection.
  void Interrupt();
  bool Interrupted() const { return interrupted_; }
  bool IsConnected() const { return connected_ && stream_ != nullptr; }
  // The two words of the version reply: schema version and server version.
  void GetServerVersion(std::string& schemaVersion, std::string& serverVersion) const;
  // The user ID and the second value of the last accepted login (-1 and 0 before).
  std::int32_t GetUserID() const { return userId_; }
  std::int32_t GetLoginValue() const { return loginValue_; }
  // The result of the last call.
  int GetLastResult() const { return lastResult_; }

  int GetServerGUID(std::string& guid);
  // An empty password is sent as "NULL". A password holding a control character is not sent (100).
  int Login(const std::string& userName, const std::string& password);
  int GetServerTime(std::string& stamp, int offsetMs = 0);
  // values[0] ClientEditSyncFrequency, values[1] SyncFrequency.
  int GetClientOptions(std::array<std::int32_t, 2>& values);
  // values[0] other attachments flag, values[1] e-mail attachments flag, values[2] SyncAppointments.
  int GetServerOptions(std::array<std::int32_t, 3>& values);
  // Lists: an empty list ("NO\x02") is success. On failure the list is left empty.
  int GetListUsers(std::vector<UserListEntry>& users);
  int GetListFolders(std::vector<ServerFolderRecord>& folders);
  int GetListItems(std::vector<RemoteItemRecord>& items);
  int GetFolderAccess(std::int32_t folderId, std::int32_t userId, std::int32_t& level);
  int SetFolderAccess(std::int32_t folderId, std::int32_t userId, std::int32_t level);
  int DeleteFolder(std::int32_t folderId);
  int DeleteItem(std::int32_t itemId);
  int SetCurrentFolder(std::int32_t folderId);
  int NewFolder(std::int32_t& id, OleDate& stamp, const NewFolderRequest& request);
  // Sends nothing for no entries. Entries the server answered get Result 1 and its stamp.
  int CommitFolders(std::vector<CommitEntry>& entries);
  // Fills the frame with the item (expanded); 110 when the server sent no frame.
  int GetItem(std::int32_t itemId, CFramePacket* frame);
  // Upload a frame built by CFramePacket::SetRequest; a frame that is not ready gives 101
  // and nothing is sent.
  int NewItem(CFramePacket* frame, std::int32_t& id, OleDate& stamp);
  int UpdateItem(std::int32_t itemId, CFramePacket* frame, OleDate& stamp);

  // Text of the last connection error; for TLS failures "Failed to connect to SSL Korvel server".
  std::string GetLastErrorText() const;

  // The address to connect to: "localhost" and "127.0.0.1" (the whole text) become this
  // machine's own address; any other text stays as it is.
  static std::string ResolveServerAddress(const std::string& serverAddress);

 private:
  int Finish(int status);
  bool SendRequest(std::string_view text);
  bool ReadReplyLine(std::string& line);
  // Sends a request and reads its first reply line. kReplyToParse when the line has one of
  // the expected forms; otherwise the call's status (a refusal's status, or 103).
  int Exchange(std::string_view request, std::initializer_list<ReplyForm> expected, bool needsValue,
               std::string& line);
  int RefusalStatus(std::string_view line, bool needsValue);
  int ProtocolError(std::string_view what);
  void CloseStream();

  int ReadListLines(const std::function<int(const std::string&)>& take);
  int ReadUserList(std::vector<UserListEntry>& users);
  int ReadFolderList(std::vector<ServerFolderRecord>& folders);
  int ReadItemList(std::vector<RemoteItemRecord>& items);
  int ReadCommitResults(std::vector<CommitEntry>& entries);
  template <typename Record>
  int GetList(std::string_view word, std::vector<Record>& list, int (CServerConnection::*read)(std::vector<Record>&));
  int ReadStatusReply(std::string_view request);
  int ReadItemFrame(std::int32_t itemId, CFramePacket& frame);
  int Upload(std::string_view request, CFramePacket* frame, std::int32_t* id, OleDate& stamp);

  static constexpr int kReplyToParse = -1;

  ServerConnectionOptions options_;
  CDealMessage parser_;
  int lastResult_ = 0;
  std::unique_ptr<platform::net::Stream> stream_;
  // Guards stream_ against Interrupt from another thread; the owner's reads of stream_ need
  // no lock, since only the owner changes it.
  std::mutex streamMutex_;
  std::atomic<bool> interrupted_{false};
  bool connected_ = false;
  std::int32_t userId_ = -1;
  std::int32_t loginValue_ = 0;
  platform::net::SocketError lastError_;
};

}  // namespace korvel::addin
