// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's data access: one object that holds the connection to the shared database and
// answers every query and update of the console. Methods return DbResult codes; a caught
// database failure returns kDbFailure, writes a log entry and keeps a user text that
// GetErrorMessage hands out once. Every write holds DatabaseLock; multi-statement writes run in
// one transaction. An update of a record that no longer exists (UpdateUser, UpdateGroup,
// UpdateFolder, UpdateFolderIDMapSrcID, UpdateUserAccessFromUserID, UpdateSetting) writes
// nothing and returns kDbNoRows with a user text saying so. Used on one thread (the console's
// user-interface thread).
#include <cstdint>
#include <memory>
#include <set>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "common/admin_data/admin_records.h"
#include "common/admin_data/db_result.h"
#include "platform/database/connection.h"

namespace korvel::common {

// A column value as a 32-bit integer; NULL gives 0.
std::int32_t VariantToLong(const platform::db::Value& value);
// A column value as text, unescaped; NULL gives an empty text.
std::string VariantToText(const platform::db::Value& value);

class CDBConnect {
 public:
  CDBConnect();
  ~CDBConnect();
  CDBConnect(const CDBConnect&) = delete;
  CDBConnect& operator=(const CDBConnect&) = delete;

  // --- Connection and the Settings values read at once ---------------------------------------
  // databaseType 0 PostgreSQL, 1 SQLite file; loginMode 0 the operating-system user without a
  // password, any other value user and password. 0 connected; kDbUnknownType; kDbNoSettings
  // (the connection is closed again); or the engine's negative error code.
  int Connect(int databaseType, const std::string& database, int loginMode, const std::string& server,
              const std::string& user, const std::string& password);
  int DisConnect();
  bool IsConnected() const;
  int GetServerItem(std::int32_t& itemStoreKind, std::string& itemPath);
  int GetServerVersion(std::string& version);
  int GetSettingTime(std::string& created);
  // The user text of the last failure, emptied by taking it.
  std::string GetErrorMessage();
  // The text of the last log entry composed.
  const std::string& LastLogText() const { return logText_; }
  std::int32_t ItemStoreKind() const { return itemStoreKind_; }
  const std::string& ItemPath() const { return itemPath_; }

  // --- Users and groups -----------------------------------------------------------------------
  // 1 when a row of table has value (escaped, compared by the shared name rule) in column, 0
  // when none; 1 after a caught failure. A row whose ID is excludeId does not count, so that an
  // edited row never finds itself. Only the users', groups' and folders' name columns are known.
  int CheckName(std::string_view table, std::string_view column, std::string_view value,
                std::int32_t excludeId = 0);
  int GetUsers(IdNameMap& users);
  int GetUsers(std::vector<UserRecord>& users);
  int GetGroups(IdNameMap& groups);
  int GetNameFromID(std::int32_t id, std::string_view table, std::string_view column, std::string& name);
  int GetUserFromID(std::int32_t id, UserRecord& user);
  int GetGroupFromID(std::int32_t id, std::string& name, std::string& description);
  int GetFolderIDFromUserID(std::int32_t userId, IdList& folderIds);
  int GetUserFromGroup(std::int32_t groupId, IdNameMap& members);

  int NewUser(std::int32_t& newId, const std::string& fullName, const std::string& email,
              const std::string& userName, const std::string& password);
  // kDbNameUsed when change.NameChanged and another user has the name.
  int UpdateUser(std::int32_t userId, const UserChange& change);
  int DeleteUser(std::int32_t userId);
  int NewAccessMap(std::int32_t sourceId, std::int32_t folderId, std::int32_t sourceKind);
  int NewGroup(std::int32_t& newId, const std::string& name, const std::string& description);
  int UpdateGroup(std::int32_t groupId, const std::string& name, const std::string& description, bool nameChanged);
  int DeleteGroup(std::int32_t groupId);
  int NewUserMapGroup(std::int32_t groupId, std::int32_t userId);
  int DeleteUserMapGroup(std::int32_t groupId, std::int32_t userId);

  // --- Folders --------------------------------------------------------------------------------
  int NewFolder(std::int32_t& newId, const std::string& name, std::int32_t folderType, std::int32_t parentId,
                std::int32_t ownerId, std::int32_t inherit);
  int CheckFolder(std::int32_t folderId);
  // 1 the name is taken under the parent for that owner (or the check failed), 0 free.
  int CheckFolderName(std::int32_t ownerId, std::int32_t parentId, std::string_view name,
                      std::int32_t excludeId = 0);
  int UpdateFolder(std::int32_t folderId, std::int32_t ownerId, const std::string& name, std::int32_t parentId,
                   std::int32_t inherit, std::int32_t checkName);
  // Deletes the folder with the sub-folders of its owner, their rights and items; a folder of
  // another owner below it moves to that owner's top level, whole.
  int DeleteFolder(std::int32_t folderId);
  // The folders DeleteFolder(folderId) would delete now: the owner's folders of the sub-tree,
  // each listed after its own sub-folders, the folder itself last. kDbNoRows (list unchanged)
  // when the folder does not exist.
  int GetFolderRemoval(std::int32_t folderId, IdList& deleted);
  int GetFolderFromID(int mode, std::int32_t id, std::vector<FolderRow>& rows);
  int GetFolderFromFolderID(std::string& name, std::int32_t& folderType, std::int32_t& inherit,
                            std::int32_t folderId);
  int GetUserIDFromFolderID(std::int32_t& ownerId, std::int32_t folderId);
  int GetFolderUserID(std::int32_t folderId, std::int32_t& ownerId);
  int GetFolderParentID(std::int32_t folderId, std::int32_t& parentId);
  int GetFolderInheritParentAccess(std::int32_t folderId, std::int32_t& inherit);
  int CheckSystemFolder(std::int32_t folderId, std::int32_t& systemFolder);

  // --- Access rights --------------------------------------------------------------------------
  int GetFolderMapFromFolderID(std::int32_t folderId, FolderAccessMap& rights);
  int GetFolderMapFromParent(std::int32_t parentId, FolderAccessMap& rights);
  int NewFolderIDMapSrcID(std::int32_t holderId, std::int32_t holderKind, std::int32_t level, std::int32_t folderId);
  int UpdateFolderIDMapSrcID(std::int32_t routingId, std::int32_t level);
  int DeleteFolderIDMapSrcID(std::int32_t routingId);
  int GetFolderMapFromGroupID(std::int32_t groupId, std::int32_t level, MemberLevelMap& members);
  int GetUserMapFromGroupID(std::int32_t groupId, std::int32_t level, MemberLevelMap& members);
  int GetUserAccessFromUserID(std::int32_t userId, UserShareMap& shares);
  int NewUserAccessFromUserID(const UserShareEntry& entry, std::int32_t userId);
  int UpdateUserAccessFromUserID(const UserShareEntry& entry, std::int32_t userId);
  int DeleteUserAccessFromUserID(const UserShareEntry& entry, std::int32_t userId);
  int GetUserMapFromUserID(std::int32_t userId, SharedUserMap& users);

  // --- Folder lists for a user ----------------------------------------------------------------
  int GetOtherFolderFromUserID(std::int32_t userId, FolderListMap& list);
  int GetListFolders(std::int32_t sourceId, std::int32_t level, FolderListMap& list, bool useRowLevel);
  int GetMapListFoldersFromUser(std::int32_t sourceId, std::int32_t level, FolderListMap& found, bool useRowLevel);
  int GetMapListFoldersFromGroup(std::int32_t sourceId, std::int32_t level, FolderListMap& found, bool useRowLevel);
  int GetChildFolder(std::int32_t folderId, std::int32_t level, FolderListMap& list, const FolderListMap& found);
  int GetParentFolder(std::int32_t folderId, FolderListMap& list, const FolderListMap& found);

  // --- Settings row, exception list, compaction -----------------------------------------------
  int GetSetting(SettingsRecord& settings);
  // page 0 to 5 writes that page's columns of the row settings.ID; another page: kDbNoRows.
  int UpdateSetting(int page, SettingsRecord settings);
  int GetExceptionList(IdNameMap& users);
  int NewExceptionList(std::int32_t userId);
  int DeleteExceptionList(std::int32_t userId);
  // Removes the rows of the removed users and adds a row (Type 1) for each added user, all in
  // one transaction: after a failure nothing has changed.
  int UpdateExceptionList(const IdList& removed, const IdList& added);
  // Writes a compacted copy of the SQLite file source to target, which must not exist. The
  // source is never changed or removed; a failed copy leaves no target behind.
  int CompactDatabase(const std::string& sourcePath, const std::string& targetPath);

  // --- Table export ---------------------------------------------------------------------------
  // tableName: one of the eight tables, or exactly "Access" for the users' rights on folders.
  int GetTableInfo(std::string_view tableName, std::string& header, std::vector<std::string>& lines);

 private:
  enum class LogCase { kUpper, kLower };
  // What a name check found: a write goes on only when the name is free, refuses a taken name
  // with kDbNameUsed, and reports a failed check as the failure it is (kDbFailure).
  enum class NameState { kFree, kTaken, kFailed };
  static int NameCheckResult(NameState state);
  NameState FindName(std::string_view table, std::string_view column, std::string_view value,
                     std::int32_t excludeId);
  NameState FindFolderName(std::int32_t ownerId, std::int32_t parentId, std::string_view name,
                           std::int32_t excludeId);

  // Records a caught failure: the log text (written to the console log) and the user text.
  int Fail(std::string_view method, const platform::db::Error& error, std::source_location where,
           LogCase logCase = LogCase::kUpper);
  int FailText(std::string_view method, std::string_view reason, std::source_location where,
               LogCase logCase = LogCase::kUpper);
  // Writes a log entry of the same form without a user text (for what does not fail a method).
  void LogReason(std::string_view method, std::string_view reason, std::source_location where,
                 LogCase logCase = LogCase::kUpper);
  // Query and exec that record their failure under method; false after a failure.
  bool Query(std::string_view method, std::string_view sql, const platform::db::Params& params,
             platform::db::Result& out, std::source_location where = std::source_location::current(),
             LogCase logCase = LogCase::kUpper);
  bool Exec(std::string_view method, std::string_view sql, const platform::db::Params& params,
            std::source_location where = std::source_location::current());
  // Runs an update of one record named by its key: kDbNoRows, with a user text that names the
  // record, when no row has that key any more (another console deleted it meanwhile), so that
  // no dialog reports a save that wrote nothing.
  int UpdateRecord(std::string_view method, std::string_view record, std::string_view sql,
                   const platform::db::Params& params, std::source_location where = std::source_location::current());
  bool InsertReturningId(std::string_view method, std::string_view sql, const platform::db::Params& params,
                         std::int64_t& id, std::source_location where = std::source_location::current());
  // The error of the connection, or a usage error when there is none.
  platform::db::Error ConnectionError() const;
  void WriteLog();

  // Reads a single integer column of the rows of a query; the last row wins.
  int ReadLong(std::string_view method, std::string_view sql, std::int32_t id, std::string_view column,
               std::int32_t& out, std::source_location where = std::source_location::current());
  // What removing an owner's folders does: the folders to delete, each listed after its
  // sub-folders, and the folders of other owners directly below them, which move to their own
  // owner's top level with everything below them.
  struct FolderRemoval {
    IdList deleted;
    IdList moved;
  };
  // Reads the folder's owner and what removing it takes; kDbNoRows when it does not exist.
  int ReadFolderRemoval(std::string_view method, std::int32_t folderId, FolderRemoval& removal);
  // Walks down from the roots through the folders of owner (all public owners count as one).
  bool CollectOwnedSubtree(std::string_view method, const IdList& roots, std::int32_t owner, FolderRemoval& removal);
  // Parent -1 and a new stamp for each folder; inside the caller's transaction.
  bool MoveFoldersToTopLevel(std::string_view method, const IdList& folders);
  // Deletes the rows of the folders (ordered bottom-up); inside the caller's transaction.
  bool DeleteFolderRows(std::string_view method, const IdList& folders);
  // Removes the item folders of deleted folders and the files of deleted items; logged only.
  void RemoveItemFiles(std::string_view method, const IdList& folders,
                       const std::vector<std::pair<std::int32_t, std::string>>& files);
  // False after a failed read; otherwise cycle tells whether the new parent is the folder itself
  // or lies below it.
  bool WouldMakeCycle(std::int32_t folderId, std::int32_t newParentId, bool& cycle);

  // The walks keep the folders entered in one call in visited, so that a Parent loop ends.
  int WalkFolderRights(std::int32_t folderId, FolderAccessMap& rights, std::set<std::int32_t>& visited);
  void ResolveEntries(FolderAccessMap& rights, bool onlyUnresolved, std::set<std::int32_t>& visited);
  int ReadFolderListRows(std::string_view method, std::string_view sql, std::int32_t sourceId,
                         std::int32_t level, FolderListMap& found, bool useRowLevel);
  int WalkChildren(std::int32_t folderId, std::int32_t level, FolderListMap& list, const FolderListMap& found,
                   std::set<std::int32_t>& visited);
  int WalkParents(std::int32_t folderId, FolderListMap& list, const FolderListMap& found,
                  std::set<std::int32_t>& visited);

  std::unique_ptr<platform::db::Connection> connection_;
  std::string logText_;
  std::int32_t itemStoreKind_ = 1;
  std::string itemPath_;
  std::string userErrorText_;
};

}  // namespace korvel::common
