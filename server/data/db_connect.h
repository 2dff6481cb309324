// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server's access to the shared database: one object per client session (and short-lived
// ones for the start-up steps), never shared between threads. Every method returns a status
// code (common/protocol/status_code.h); a database failure gives 100 and keeps a text for the
// log. Locking follows session_data_ops.h: the readers run without ServerLock on this object's
// own connection (a reader of several statements reads one snapshot); Login, GetItem, NewItem,
// UpdateItem and ApplyItemUpload take ServerLock themselves around the steps that need it (it
// is re-entrant, so a caller may hold it already); the other writers expect their caller to
// hold it.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/protocol/frame_packet.h"
#include "platform/database/connection.h"
#include "server/data/data_records.h"
#include "server/session/server_globals.h"
#include "server/session/session_data_ops.h"

namespace korvel::server {

class CItemFileStore;

class CDBConnect final : public ISessionDataOps {
 public:
  using LogWriter = std::function<void(const std::string&)>;

  // Opens the database named by the settings (a PostgreSQL connect is bounded by its time-out).
  // A failed open is not an error here: the first query then returns 100. Must not be called
  // while ServerLock is held. kOnFirstUse leaves the connection closed until RecoverConnection
  // (a session's data access: a connection that never runs a data command holds none).
  enum class Open { kNow, kOnFirstUse };
  explicit CDBConnect(const platform::db::ConnectionSettings& settings, Open open = Open::kNow);
  // Uses a connection that is already open (tests and tools).
  explicit CDBConnect(std::unique_ptr<platform::db::Connection> connection);
  ~CDBConnect() override;
  CDBConnect(const CDBConnect&) = delete;
  CDBConnect& operator=(const CDBConnect&) = delete;

  // 1 when the connection is open, 0 otherwise (an unknown database type, or a PostgreSQL login
  // mode other than 0 and 1, opens nothing).
  int Connect();
  bool IsConnected() const;
  platform::db::Connection* connection() { return connection_.get(); }

  // Where LogLastError and cut cycles write (default: the server log file).
  void SetLogWriter(LogWriter writer) { logWriter_ = std::move(writer); }
  // The item store mode and root this object uses (default: ServerGlobals() at creation).
  void SetStoreSettings(const ServerGlobalData& data);
  const ServerGlobalData& StoreSettings() const { return store_; }
  bool ItemsInDatabase() const { return store_.itemTypeForStore != 0; }

  // Settings readers.
  int GetServerListen(ListenSettings& listen);
  int GetServerGUID(std::string& guid) override;
  int GetClientOptions(std::int32_t user, std::array<std::int32_t, 2>& values) override;
  int GetServerOptions(std::int32_t user, std::array<std::int32_t, 3>& values) override;
  // Reads Version, ItemTypeForStore and ItemPath into ServerGlobals() (and this object).
  int GetServerGlobalData();
  int GetListUsers(std::vector<UserListRow>& list) override;

  // Writes a pending error text as one log line and clears it.
  void LogLastError() override;
  // Opens the connection when it is not open yet, or again when a failure broke it (logged);
  // must not be called under ServerLock.
  void RecoverConnection() override;
  void ReleaseIdleMemory() override;
  bool HasPendingError() const { return errorFlag_; }
  const std::string& LastErrorText() const { return lastErrorText_; }

  // Login (login.cpp). userId receives Users.ID of the matched row. Called without
  // ServerLock: the database steps take it, the operating-system check runs outside it.
  int Login(const std::string& name, const std::string& password, std::int32_t& userId) override;
  int SetUserLastSync(std::int32_t userId);
  // How many users the operating system checks (stored password "-1"); 0 or 100.
  int CountOsAccounts(std::int64_t& count);
  // Consecutive failed logins of this object (reset by a success). Each failure is answered
  // after a growing pause; after kMaxFailedLogins every further login of this object fails.
  int FailedLogins() const { return failedLogins_; }
  bool LoginLockedOut() const override { return failedLogins_ >= kMaxFailedLogins; }
  static constexpr int kMaxFailedLogins = 5;
  // The pause before the answer to the n-th consecutive failure.
  static std::chrono::milliseconds FailedLoginDelay(int failures);
  // Replaces the pause (tests: no pause).
  void SetLoginDelay(std::function<void(std::chrono::milliseconds)> sleeper) { sleeper_ = std::move(sleeper); }
  // The operating-system check of an account's password (default: PAM). Tests replace it.
  using OsLogon = std::function<bool(const std::string& user, const std::string& password)>;
  void SetOsLogon(OsLogon logon) { osLogon_ = std::move(logon); }

  // Effective access (access.cpp).
  int GetEffectiveAccess(std::int32_t folderId, std::int32_t userId, std::int32_t& level);
  int GetFolderAccessFromParentUser(std::int32_t folderId, std::int32_t userId, std::int32_t& level);
  int GetFolderAccessFromParentGroup(std::int32_t folderId, std::int32_t userId, std::int32_t& level);
  int GetUserAccess(std::int32_t& flag);
  bool CheckUserInException(std::int32_t userId);
  // The rule for administering access rights: 0 granted, 104, 105, 101, 100.
  int CheckAdministerAccess(std::int32_t sessionUserId);
  int ResolveFolderAccess(std::int32_t sessionUserId, std::int32_t folderId, std::int32_t userId,
                          std::int32_t& level) override;

  // Folder lists (folder_list.cpp).
  int GetListFolders(std::int32_t userId, ServerFolderMap& list) override;
  int AddFoldersOfSource(std::int32_t sourceUserId, std::int32_t level, bool useRowLevel, ServerFolderMap& list);
  int GetMapListFoldersFromUser(std::int32_t sourceUserId, std::int32_t level, bool useRowLevel, ServerFolderMap& temp);
  int GetMapListFoldersFromGroup(std::int32_t sourceUserId, std::int32_t level, bool useRowLevel, ServerFolderMap& temp);
  int GetChildFolder(std::int32_t folderId, std::int32_t level, ServerFolderMap& list, const ServerFolderMap& temp);
  int GetParentFolder(std::int32_t folderId, ServerFolderMap& list, const ServerFolderMap& temp);

  // Folder commands (folder_commands.cpp).
  int NewFolder(std::int32_t userId, FolderRequest& request) override;
  int CheckFolderName(FolderRequest& request);
  int DeleteFolder(std::int32_t userId, std::int32_t folderId) override;
  int GetFolderUserID(std::int32_t folderId, std::int32_t& owner);
  int CommitFolders(std::int32_t userId, CommitFolderEntry& entry) override;
  int SetFolderAccessFromClient(std::int32_t sessionUserId, std::int32_t folderId, std::int32_t userId,
                                std::int32_t level) override;
  int CheckFolderForUser(std::int32_t folderId, std::int32_t& owner);

  // Item commands (item_commands.cpp).
  int GetListItems(std::int32_t userId, std::int32_t folderId, std::vector<ItemListRow>& list) override;
  // The item with its data in the frame (reset first); OpenItem gives the data in pieces.
  int GetItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame) override;
  int OpenItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame,
               std::unique_ptr<ItemDataSource>& data) override;
  int DeleteItem(std::int32_t userId, std::int32_t itemId) override;
  // A received upload frame (the bytes after its 5-byte head): parsed, checked, then stored
  // as a new item (kind kUploadNew) or over item itemId (kind kUploadUpdate). 100 for a frame
  // that cannot be read.
  int ApplyItemUpload(std::int32_t& itemId, std::string& timeStamp, std::int32_t userId, const std::uint8_t* bytes,
                      std::size_t length, int kind) override;
  // The same with the header's fields read and the data in pieces. The row records the
  // logged-in user (userId), whatever the header names.
  int StoreItemUpload(std::int32_t& itemId, std::string& timeStamp, std::int32_t userId, const UploadFields& fields,
                      ItemDataSource& data, int kind) override;
  int GetItemParent(std::int32_t itemId, std::int32_t& folderId);
  // An upload's fields checked before they are stored: 0, or 100 for a negative DataSize or
  // a DataSize above 0 without data.
  static int CheckUpload(std::int32_t dataSize, std::size_t dataBytes);
  CItemFileStore& ItemStore();
  // At start-up, before any session: removes from the item folders (items in files) the
  // temporary files of uploads and the item files that no row names, which only a kill
  // leaves there, each with a log line. Folders of folder IDs the database does not hold are
  // left alone. 0, or 100 when the rows cannot be read or a file cannot be removed.
  int RemoveLeftoverItemFiles();

  // Column conversions of this layer.
  static std::int32_t VariantToLong(const platform::db::Value& value);
  // NULL gives "NULL\x01"; any other value is unescaped.
  static std::string VariantToText(const platform::db::Value& value);
  static bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

  // Used by the walks when they meet a folder again: logs the cut once per walk.
  void ReportCycle(const char* walk, std::int32_t folderId);

  // Makes the reads of one command see one committed state: a read-only transaction on this
  // object's connection while it lives (none when one is already open or it cannot start).
  class ReadSnapshot {
   public:
    explicit ReadSnapshot(CDBConnect& owner);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
   private:
    platform::db::Connection* connection_ = nullptr;
  };

 private:
  // The query and statement helpers: on failure they store the error text for the method
  // and return false.
  bool Query(const char* method, std::string_view sql, const platform::db::Params& params,
             platform::db::Result& out, std::source_location where = std::source_location::current());
  bool Exec(const char* method, std::string_view sql, const platform::db::Params& params,
            std::source_location where = std::source_location::current());
  bool InsertReturningId(const char* method, std::string_view sql, const platform::db::Params& params,
                         std::int32_t& id, std::source_location where = std::source_location::current());
  bool Begin(const char* method, std::source_location where = std::source_location::current());
  bool Commit(const char* method, std::source_location where = std::source_location::current());
  void Rollback();
  void CaptureError(const char* method, const std::string& reason, std::source_location where,
                    bool setFlag = true);
  bool OsLogonOutsideLock(const std::string& user, const std::string& password);
  int FindLoginUser(const std::string& name, const std::string& password, std::int32_t& userId,
                    std::string& osUser);
  int WalkParentAccess(const char* method, std::string_view grantSql, std::int32_t folderId, std::int32_t userId,
                       std::int32_t& level);
  int AddFolderRows(const char* method, const platform::db::Result& rows, std::int32_t level, bool useRowLevel,
                    ServerFolderMap& temp);
  int ChildWalk(std::int32_t folderId, std::int32_t level, ServerFolderMap& list, const ServerFolderMap& temp,
                std::unordered_set<std::int32_t>& visited);
  int ParentWalk(std::int32_t folderId, ServerFolderMap& list, const ServerFolderMap& temp,
                 std::unordered_set<std::int32_t>& visited);
  int CheckRight(std::int32_t folderId, std::int32_t userId, std::int32_t right);
  // The level from the rows of the access statement (access.cpp), walking the parents when the
  // folder inherits.
  int LevelFromSources(const platform::db::Result& rows, std::int32_t folderId, std::int32_t userId,
                       std::int32_t& level);
  // An item's row (rows[itemRow]: UserID, FolderID, LastItemUpdate, DataSize and, items in
  // files, Data, else DataLength) and the user's level on its folder, in one statement.
  // kStatusNotFound when there is no such item.
  int GetItemRowAndAccess(std::int32_t itemId, std::int32_t userId, bool files, platform::db::Result& rows,
                          std::size_t& itemRow, std::int32_t& level);
  // The checks before an item is stored: the rights on the item's folder (and, for an update
  // of itemId, on its current folder, returned in oldFolder).
  int CheckItemWrite(std::int32_t userId, std::int32_t itemId, std::int32_t folderId, std::int32_t& oldFolder);
  // An item's row into the frame's fields (and, items in files, its file name; in the database,
  // the length of its data), after the read right on its folder is checked.
  int GetItemRow(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame, std::string& fileName,
                 std::int64_t& dataLength);
  // The two stores of an upload whose rights were checked (target -1: a new item).
  int StoreInDatabase(const char* method, std::int32_t target, std::int32_t owner, const UploadFields& fields,
                      ItemDataSource& data, std::int32_t& itemId, std::string& timeStamp);
  int StoreInFile(const char* method, std::int32_t target, std::int32_t owner, const UploadFields& fields,
                  ItemDataSource& data, std::int32_t& itemId, std::string& timeStamp);
  class DatabaseItemData;

  platform::db::ConnectionSettings settings_;
  bool haveSettings_ = false;
  bool opened_ = false;  // Connect has been tried since the connection was last put away
  std::unique_ptr<platform::db::Connection> connection_;
  std::string lastErrorText_;
  bool errorFlag_ = false;
  ServerGlobalData store_;
  std::unique_ptr<CItemFileStore> itemStore_;
  LogWriter logWriter_;
  OsLogon osLogon_;
  std::function<void(std::chrono::milliseconds)> sleeper_;
  int failedLogins_ = 0;
};

// From folderId upwards through rows: appends each row whose level is 0 or below to output,
// stopping at a row that is missing or has a level above 0. A parent chain that comes back to
// a row already taken ends the walk (true is returned then).
bool CollectParentsWithoutAccess(std::int32_t folderId, const ServerFolderMap& rows, ServerFolderMap& output);

}  // namespace korvel::server
