// SPDX-License-Identifier: Apache-2.0
#pragma once
// The data operations a command session runs: one per protocol command that touches stored
// data. The server's data access implements it over the database; tests use a fake.
//
// Every method returns a StatusCode (common/protocol/status_code.h): 0 success, 100 database
// error (its text kept for LogLastError), 101 not found, 102 exists, 104 no permission,
// 105 not logged in (a negative session user ID), 106 wrong password, 107 no such user.
//
// Locking. ServerLock keeps the writes of all sessions apart (one writer at a time, and an item
// file is never renamed or deleted while another session changes the row that names it). Each
// session's data access has its own database connection, which sees committed data only, so:
// - Reads: GetServerGUID, GetClientOptions, GetServerOptions, GetListUsers, GetListFolders,
//   ResolveFolderAccess and GetListItems only read the database through the session's own
//   connection and are called WITHOUT ServerLock. An implementation that reads more than one
//   statement reads them in one snapshot; shared in-process state it touches has its own lock.
// - Called WITHOUT ServerLock, taking it itself around the steps that need it: Login (only
//   for its LastLogon stamp: the look-up reads on the session's own connection and an
//   operating-system password check never runs under the lock), GetItem (the row and the opening
//   of an item file under it, the reading of the bytes outside) and ApplyItemUpload (an item
//   file written and synced before the lock, the rename and the row under it).
// - Writes: SetFolderAccessFromClient, DeleteFolder, NewFolder, CommitFolders and DeleteItem
//   are called with ServerLock held.
// - LogLastError touches only this object and the log, which has its own lock: either way.
// The lock column of the command table (command_table.cpp) applies these rules per command.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "common/protocol/frame_packet.h"
#include "server/session/item_data.h"
#include "server/session/session_records.h"

namespace korvel::server {

// The fields of an upload frame's header ("user\x01folder\x01dataSize"; missing ones 0).
struct UploadFields {
  std::int32_t userId = 0;
  std::int32_t folderId = 0;
  std::int32_t dataSize = 0;
  static UploadFields FromHeader(const std::string& headerText);
};

class ISessionDataOps {
 public:
  virtual ~ISessionDataOps() = default;

  // userId (out): the matched user's ID.
  virtual int Login(const std::string& userName, const std::string& password, std::int32_t& userId) = 0;
  // True once this connection may not try to log in again (too many failed logins); the
  // session then closes the connection.
  virtual bool LoginLockedOut() const { return false; }
  virtual int GetServerGUID(std::string& guid) = 0;
  // values[0] ClientEditSyncFrequency, values[1] SyncFrequency (set to 0 by the caller).
  virtual int GetClientOptions(std::int32_t userId, std::array<std::int32_t, 2>& values) = 0;
  // values[0] other attachments flag (1/0), values[1] e-mail attachments flag (2/0),
  // values[2] SyncAppointments (set to 0 by the caller).
  virtual int GetServerOptions(std::int32_t userId, std::array<std::int32_t, 3>& values) = 0;
  virtual int GetListUsers(std::vector<UserListRow>& list) = 0;
  virtual int GetListFolders(std::int32_t userId, ServerFolderMap& list) = 0;
  // The effective level of userId on folderId (-1 for none), if sessionUserId may see it.
  virtual int ResolveFolderAccess(std::int32_t sessionUserId, std::int32_t folderId, std::int32_t userId,
                                  std::int32_t& level) = 0;
  virtual int SetFolderAccessFromClient(std::int32_t sessionUserId, std::int32_t folderId, std::int32_t userId,
                                        std::int32_t level) = 0;
  virtual int DeleteFolder(std::int32_t userId, std::int32_t folderId) = 0;
  // Fills request.ID and request.TimeStamp.
  virtual int NewFolder(std::int32_t userId, FolderRequest& request) = 0;
  // Fills entry.TimeStamp when applied (0); 101 when not applied.
  virtual int CommitFolders(std::int32_t userId, CommitFolderEntry& entry) = 0;
  virtual int GetListItems(std::int32_t userId, std::int32_t folderId, std::vector<ItemListRow>& list) = 0;
  // Fills the frame's item fields (itemId, userId, folderId, timeStamp, dataSize) and data.
  virtual int GetItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame) = 0;
  virtual int DeleteItem(std::int32_t userId, std::int32_t itemId) = 0;
  // bytes: the received frame after its 5-byte head (length = total - 5). kind kUploadNew
  // (itemId out: the new ID) or kUploadUpdate (itemId in). timeStamp (out): the new stamp.
  virtual int ApplyItemUpload(std::int32_t& itemId, std::string& timeStamp, std::int32_t userId,
                              const std::uint8_t* bytes, std::size_t length, int kind) = 0;
  // The streaming forms of GetItem and ApplyItemUpload, which the session calls; the defaults
  // go through the whole-frame forms above.
  //
  // OpenItem: GetItem's checks and item fields, without the data in the frame; data (out) gives
  // the item's bytes in pieces (any status but 0: none). Called without ServerLock; the
  // source is read after the call, also without it.
  virtual int OpenItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame,
                       std::unique_ptr<ItemDataSource>& data);
  // StoreItemUpload: an upload whose header has been read; its data part is read from data.
  // The data access reads all of it or (when it refuses the upload before) none; whatever is
  // left unread the session skips. When the source fails, nothing is stored. Called without
  // ServerLock, like ApplyItemUpload.
  virtual int StoreItemUpload(std::int32_t& itemId, std::string& timeStamp, std::int32_t userId,
                              const UploadFields& fields, ItemDataSource& data, int kind);
  // Writes the pending database error text to the server log, once.
  virtual void LogLastError() = 0;
  // Called before each command that touches stored data, WITHOUT ServerLock: the database
  // connection is opened when it is not open yet (a connection that never needs it holds
  // none), or again when it could not be opened or a failure left it unusable (see
  // platform::db::Connection::needsReconnect), so that one failure never fails the rest of the
  // session.
  virtual void RecoverConnection() {}
  // The connection has been idle a while: memory kept only for speed may go. Without ServerLock.
  virtual void ReleaseIdleMemory() {}
};

}  // namespace korvel::server
