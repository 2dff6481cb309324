// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command session of one client connection: Dispatch takes one received line, finds its
// command word in the command table (command_table.h), runs the data operation behind it as
// the table's rules say (writes under ServerLock, reads without it; see session_data_ops.h),
// prepares the reply and returns an operation code that CClientConnection::Execute carries out
// on the socket.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/protocol/frame_packet.h"
#include "server/session/command_table.h"
#include "server/session/session_data_ops.h"
#include "server/session/session_environment.h"
#include "server/session/session_records.h"

namespace korvel::server {

// Operation codes returned by Dispatch.
enum OperationCode : std::int32_t {
  kOpReplyOnly = 2,       // no command word, empty list, status 101, 102, 103 or another
  kOpFailed = 3,          // status 100
  kOpNoPermission = 4,    // status 104
  kOpNotLoggedIn = 5,     // status 105 or 107
  kOpWrongPassword = 6,   // status 106
  kOpGetServerGUID = 7,
  kOpGetServerTime = 8,
  kOpLogin = 9,
  kOpGetServerOptions = 10,
  kOpGetClientOptions = 11,
  kOpGetListUsers = 12,
  kOpGetListFolders = 13,
  kOpNewFolder = 14,
  kOpGetFolderAccess = 15,
  kOpSetFolderAccess = 16,
  kOpSetCurrentFolder = 17,
  kOpDeleteFolder = 18,
  kOpVersion = 19,
  kOpCommitFolders = 20,
  kOpGetListItems = 21,
  kOpGetItemFound = 22,
  kOpGetItemFailed = 23,
  kOpUpdateItem = 24,
  kOpNewItem = 25,
  kOpDeleteItem = 26,
};

class CCommandSession {
 public:
  CCommandSession(ISessionDataOps& data, SessionEnvironment& environment, ConnectionNumber connection);
  CCommandSession(const CCommandSession&) = delete;
  CCommandSession& operator=(const CCommandSession&) = delete;

  // The row of a command word, or of the operation code a command returns on success; null
  // for none (a word of no command; the status codes and kOpGetItemFailed).
  static const CommandRule* FindCommand(std::string_view word);
  static const CommandRule* CommandOfCode(std::int32_t operationCode);

  // One line without its line end -> operation code.
  std::int32_t Dispatch(std::string_view line);

  std::string GetReply() const { return reply_; }
  // The CommitFolders reply: the gathered result lines between "OK\x01" and "OK\x02", or
  // "OK\x03" when none was applied. Empties the gathered lines.
  std::string GetCommitReply();

  // Body lines: 1 while more are expected, 0 once the line beginning "End\x01" arrived.
  int NewFolderLine(std::string_view line);
  int CommitFolderLine(std::string_view line);
  // Abandons a body that was cut off (too long or the connection failed).
  void AbandonBody();

  // Builds the GetItem reply frame's head (its data comes from ItemData()); returns its total
  // length.
  std::uint32_t PrepareItemFrame();
  common::CFramePacket& Frame() { return frame_; }
  // The data of the item GetItem found, read while the frame is sent; ReleaseItem ends it.
  ItemDataSource* ItemData() { return itemData_.get(); }
  void ReleaseItem();
  // Hands a received upload (bytes after the 5-byte head) to the data access -> status.
  int ApplyUpload(std::int32_t itemId, std::size_t length, const std::uint8_t* bytes, int kind);
  // The same for an upload whose header has been read and whose data part comes from data.
  int StoreUpload(std::int32_t itemId, const UploadFields& fields, ItemDataSource& data, int kind);
  // An upload the session itself refuses (its frame is no item): the status's reply and log.
  void RefuseUpload(int status, const std::string& reason);

  // Texts of the log line.
  std::string GetCommandName(std::int32_t operationCode) const;
  std::string GetResultText() const;
  std::string GetErrorText(std::int32_t status) const;
  // Reply token and operation code of a failed status.
  std::int32_t SetStatusReply(std::int32_t status);

  std::int32_t UserID() const { return userId_; }
  const std::string& UserName() const { return userName_; }
  bool LoggedIn() const { return userId_ >= 0; }
  bool LoginLockedOut() const { return !LoggedIn() && data_.LoginLockedOut(); }
  std::int32_t CurrentFolder() const { return currentFolder_; }
  std::int32_t ItemID() const { return itemId_; }
  std::int32_t Status() const { return status_; }
  std::int32_t OperationCodeOfLine() const { return operationCode_; }
  const std::string& LogArgument() const { return logArgument_; }
  // Sets the status and log texts of a step the executor failed (e.g. an unreadable frame).
  void SetStatus(std::int32_t status) { status_ = status; }
  // The socket error text used for status 103 in log lines.
  void SetSocketErrorText(std::string text) { socketErrorText_ = std::move(text); }
  // The client's address, for the login throttle.
  void SetPeerAddress(std::string address) { peerAddress_ = std::move(address); }

 private:
  // The rows of the command table (command_table.cpp).
  static const CommandRule kCommands[];

  std::int32_t Run(const CommandRule& command, std::string_view line);
  std::int32_t FailureTail(std::int32_t status);
  // The steps after an upload's data access call (store(id, stamp) -> status): reply, log.
  template <typename Store>
  int FinishUpload(std::int32_t itemId, int kind, Store&& store);
  std::int32_t ListStatusReply(std::int32_t status);

  // The handlers of the command table, one per command word.
  std::int32_t RunVersion(const CommandRule& command, std::string_view line);
  std::int32_t RunGetServerGUID(const CommandRule& command, std::string_view line);
  std::int32_t RunLogin(const CommandRule& command, std::string_view line);
  std::int32_t RunGetServerTime(const CommandRule& command, std::string_view line);
  std::int32_t RunGetClientOptions(const CommandRule& command, std::string_view line);
  std::int32_t RunGetServerOptions(const CommandRule& command, std::string_view line);
  std::int32_t RunGetListUsers(const CommandRule& command, std::string_view line);
  std::int32_t RunGetListFolders(const CommandRule& command, std::string_view line);
  std::int32_t RunSetCurrentFolder(const CommandRule& command, std::string_view line);
  std::int32_t RunGetListItems(const CommandRule& command, std::string_view line);
  std::int32_t RunGetItem(const CommandRule& command, std::string_view line);
  std::int32_t RunNewItem(const CommandRule& command, std::string_view line);
  std::int32_t RunUpdateItem(const CommandRule& command, std::string_view line);
  std::int32_t RunDeleteItem(const CommandRule& command, std::string_view line);
  std::int32_t RunNewFolder(const CommandRule& command, std::string_view line);
  std::int32_t RunDeleteFolder(const CommandRule& command, std::string_view line);
  std::int32_t RunGetFolderAccess(const CommandRule& command, std::string_view line);
  std::int32_t RunSetFolderAccess(const CommandRule& command, std::string_view line);
  std::int32_t RunCommitFolders(const CommandRule& command, std::string_view line);

  ISessionDataOps& data_;
  SessionEnvironment& environment_;
  ConnectionNumber connection_;

  std::string reply_;
  FolderRequest folderRequest_;
  CommitFolderEntry commitEntry_;
  std::string commitResult_;
  std::map<std::string, std::string> folderFields_;
  std::size_t bodyLines_ = 0;
  std::int32_t operationCode_ = -1;
  common::CFramePacket frame_;
  std::unique_ptr<ItemDataSource> itemData_;
  std::int32_t userId_ = -1;
  std::int32_t currentFolder_ = -1;
  std::int32_t itemId_ = -1;
  std::string userName_;
  std::string logArgument_;
  std::int32_t status_ = 0;
  std::string socketErrorText_;
  std::string peerAddress_;
};

}  // namespace korvel::server
