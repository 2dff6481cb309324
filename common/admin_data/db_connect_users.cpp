// SPDX-License-Identifier: Apache-2.0
// Users, groups and memberships.
#include <array>
#include <mutex>
#include <string_view>

#include "common/admin_data/db_connect.h"
#include "common/admin_data/db_dates.h"
#include "common/database_lock.h"
#include "common/sql_text.h"
#include "common/time_text.h"
#include "platform/base/name_compare.h"
#include "platform/database/identifiers.h"

namespace korvel::common {

namespace db = platform::db;

namespace {

// The name columns that must stay unique, and their tables.
struct NameColumn {
  std::string_view table;
  std::string_view column;
};
// FindName accepts a table and column only as one of these pairs, so "Users" with "GroupName" is
// rejected although both names are known. The statement text is built from these constants and not
// from the caller's strings.
constexpr std::array<NameColumn, 3> kNameColumns{{
    {"Users", "UserName"},
    {"Groups", "GroupName"},
    {"Folders", "FolderName"},
}};

// Tables and columns GetNameFromID may read.
constexpr std::array<std::string_view, 3> kNameTables{"Users", "Groups", "Folders"};
// FullName can be read by ID but is missing from kNameColumns, so FindName refuses it.
// GetNameFromID tests table and column each against its own list; it does not test that the two
// belong together.
constexpr std::array<std::string_view, 4> kNameReadColumns{"UserName", "GroupName", "FolderName", "FullName"};

// Empty text is bound as NULL, other text unchanged. NewUser and UpdateUser use it for the
// password, which therefore does not go through EscapedSqlText as their other text values do.
db::Value OptionalText(const std::string& text) {
  if (text.empty()) return db::kNull;
  return db::Value(text);
}

}  // namespace

// Turns the three states of FindName into result codes for the create and update methods, so that
// their callers can tell a name in use (kDbNameUsed) from a check that could not be made
// (kDbFailure).
int CDBConnect::NameCheckResult(NameState state) {
  switch (state) {
    case NameState::kFree: return kDbSuccess;
    case NameState::kTaken: return kDbNameUsed;
    case NameState::kFailed: break;
  }
  // Reached for kFailed and for a value outside the enumeration, so neither can pass as a free
  // name.
  return kDbFailure;
}

// Looks for another row whose folded name equals the folded value. excludeId keeps a row from
// clashing with itself: when user 7 is saved under a name that folds to his present one, the only
// match is row 7, "ID<>7" drops it and the name counts as free. NewUser and NewGroup pass 0
// because they have no row yet.
CDBConnect::NameState CDBConnect::FindName(std::string_view table, std::string_view column, std::string_view value,
                                           std::int32_t excludeId) {
  const NameColumn* known = nullptr;
  for (const auto& candidate : kNameColumns) {
    // Each name is tested against a list of one entry, so both tests succeed only for this very
    // pair.
    if (db::PickIdentifier(table, {candidate.table}) && db::PickIdentifier(column, {candidate.column})) {
      known = &candidate;
    }
  }
  // Table and column names cannot be bound as parameters, so an unknown pair must stop here,
  // before it could reach the SQL text. It counts as a failed check, not as a free name.
  if (known == nullptr) {
    FailText("CDBConnect::CheckName", "unknown name column " + std::string(table) + "." + std::string(column),
             std::source_location::current());
    return NameState::kFailed;
  }
  // Names compare by the shared rule, inside the engine (korvel_fold, the folded value bound).
  const std::string sql = "select ID from " + std::string(known->table) + " where korvel_fold(" +
                          std::string(known->column) + ")=? and ID<>?";
  db::Result result;
  // The value passes through EscapedSqlText first because NewUser, UpdateUser, NewGroup and
  // UpdateGroup store names in that form; folding the raw text instead could miss an equal name.
  if (!Query("CDBConnect::CheckName", sql, {platform::base::FoldName(EscapedSqlText(value)), excludeId}, result)) {
    return NameState::kFailed;
  }
  if (!result.empty()) return NameState::kTaken;
  return NameState::kFree;
}

// Reduces FindName to two results: kDbSuccess means the name is free, while a taken name and a
// failed query both give kDbFailure. Code that must tell those two apart goes through
// NameCheckResult instead.
int CDBConnect::CheckName(std::string_view table, std::string_view column, std::string_view value,
                          std::int32_t excludeId) {
  return FindName(table, column, value, excludeId) == NameState::kFree ? kDbSuccess : kDbFailure;
}

// Adds to the caller's map without clearing it. An ID already present keeps its old name, because
// try_emplace does not overwrite. With kDbNoRows or kDbFailure the map is left as it was.
int CDBConnect::GetUsers(IdNameMap& users) {
  db::Result result;
  if (!Query("CDBConnect::GetUsers", "select ID,UserName from Users", {}, result)) return kDbFailure;
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    users.try_emplace(VariantToLong(result.at(row, "ID")), VariantToText(result.at(row, "UserName")));
  }
  return kDbSuccess;
}

// Appends one record per row to the vector, which is not cleared first, so a second call with the
// same vector doubles its entries. Only the four selected columns are filled; GetUserFromID also
// reads Modified, FullName and Email.
int CDBConnect::GetUsers(std::vector<UserRecord>& users) {
  db::Result result;
  if (!Query("CDBConnect::GetUsers", "select ID,UserName,strPassword,LastLogon from Users", {}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    UserRecord user;
    user.ID = VariantToLong(result.at(row, "ID"));
    user.UserName = VariantToText(result.at(row, "UserName"));
    user.strPassword = VariantToText(result.at(row, "strPassword"));
    user.LastLogon = VariantToText(result.at(row, "LastLogon"));
    users.push_back(std::move(user));
  }
  return kDbSuccess;
}

// Merges into the map under the same rules as the map form of GetUsers: nothing is cleared and
// known IDs keep their names.
int CDBConnect::GetGroups(IdNameMap& groups) {
  db::Result result;
  if (!Query("CDBConnect::GetGroups", "select ID,GroupName from Groups", {}, result)) return kDbFailure;
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    groups.try_emplace(VariantToLong(result.at(row, "ID")), VariantToText(result.at(row, "GroupName")));
  }
  return kDbSuccess;
}

// Reads one name column of the row with this ID. The identifiers become part of the statement text
// and must therefore be on the lists above, while the ID is bound. The output is assigned only on
// kDbSuccess, which GetUserFromGroup relies on when it decides whether to use a name.
int CDBConnect::GetNameFromID(std::int32_t id, std::string_view table, std::string_view column, std::string& name) {
  const auto knownTable = db::PickIdentifier(table, kNameTables);
  const auto knownColumn = db::PickIdentifier(column, kNameReadColumns);
  if (!knownTable || !knownColumn) {
    return FailText("CDBConnect::GetNameFromID",
                    "unknown column " + std::string(table) + "." + std::string(column),
                    std::source_location::current());
  }
  const std::string sql = "select " + std::string(*knownColumn) + " from " + std::string(*knownTable) + " where ID=?";
  db::Result result;
  if (!Query("CDBConnect::GetNameFromID", sql, {id}, result)) return kDbFailure;
  if (result.empty()) return kDbNoRows;
  // The empty check above keeps rowCount() - 1 from wrapping around below zero; with a single row
  // the index is 0. Column 0 is the one selected column, so its name is not needed.
  name = VariantToText(result.at(result.rowCount() - 1, 0));
  return kDbSuccess;
}

// Assigns the caller's record only after a row was found, so kDbFailure and kDbNoRows leave it
// unchanged.
int CDBConnect::GetUserFromID(std::int32_t id, UserRecord& user) {
  db::Result result;
  if (!Query("CDBConnect::GetUserFromID",
             "select ID,UserName,strPassword,Modified,FullName,Email,LastLogon from Users where ID=?", {id}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  const std::size_t row = result.rowCount() - 1;
  user.ID = VariantToLong(result.at(row, "ID"));
  user.UserName = VariantToText(result.at(row, "UserName"));
  user.strPassword = VariantToText(result.at(row, "strPassword"));
  user.Modified = VariantToText(result.at(row, "Modified"));
  user.FullName = VariantToText(result.at(row, "FullName"));
  user.Email = VariantToText(result.at(row, "Email"));
  user.LastLogon = VariantToText(result.at(row, "LastLogon"));
  return kDbSuccess;
}

// Both outputs keep their old values unless the result is kDbSuccess.
int CDBConnect::GetGroupFromID(std::int32_t id, std::string& name, std::string& description) {
  db::Result result;
  if (!Query("CDBConnect::GetGroupFromID", "select GroupName,Description from Groups where ID=?", {id}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  const std::size_t row = result.rowCount() - 1;
  name = VariantToText(result.at(row, "GroupName"));
  description = VariantToText(result.at(row, "Description"));
  return kDbSuccess;
}

// Appends the IDs of the folders that carry this user in UserID; folders below them that belong to
// others are not included. A user without folders gives kDbNoRows, which DeleteUser must be able
// to tell from kDbFailure.
int CDBConnect::GetFolderIDFromUserID(std::int32_t userId, IdList& folderIds) {
  db::Result result;
  if (!Query("CDBConnect::GetFolderIDFromUserID", "select ID from Folders where UserID=?", {userId}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) folderIds.push_back(VariantToLong(result.at(row, 0)));
  return kDbSuccess;
}

// Works in two steps: one query for the member IDs, then one GetNameFromID query for each of them.
int CDBConnect::GetUserFromGroup(std::int32_t groupId, IdNameMap& members) {
  db::Result result;
  if (!Query("CDBConnect::GetUserFromGroup", "select UserID from GroupUserMapping where GroupID=?", {groupId},
             result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    const std::int32_t userId = VariantToLong(result.at(row, "UserID"));
    std::string name;
    // A membership whose user row is missing or cannot be read is left out without failing the
    // call, so kDbSuccess can come with fewer members than mapping rows, or with none added. A
    // user mapped twice appears once.
    if (GetNameFromID(userId, "Users", "UserName", name) == kDbSuccess) members.try_emplace(userId, name);
  }
  return kDbSuccess;
}

// Checks the name before anything is written and passes kDbNameUsed or kDbFailure straight back.
// newId is set only when the insert succeeded.
int CDBConnect::NewUser(std::int32_t& newId, const std::string& fullName, const std::string& email,
                        const std::string& userName, const std::string& password) {
  if (const int check = NameCheckResult(FindName("Users", "UserName", userName, 0)); check != kDbSuccess) {
    return check;
  }
  // One value serves both Created and Modified, so a new row starts with the two equal even if the
  // UTC day changes during the call.
  const std::string today = UtcDateColumnText();
  std::lock_guard lock(DatabaseLock());
  std::int64_t id = 0;
  if (!InsertReturningId("CDBConnect::NewUser",
                         "insert into Users(FullName,UserName,Email,strPassword,Created,Modified,LastSync) "
                         "values(?,?,?,?,?,?,?)",
                         {EscapedSqlText(fullName), EscapedSqlText(userName), EscapedSqlText(email),
                          OptionalText(password), today, today, MakeTimeStamp()},
                         id)) {
    return kDbFailure;
  }
  newId = static_cast<std::int32_t>(id);
  return kDbSuccess;
}

// NameChanged decides only whether the uniqueness check runs; UserName, FullName and Email are
// written in either case. The caller must therefore fill in the present values of fields that did
// not change. Without PasswordChanged the password column is not part of the statement and keeps
// its value.
int CDBConnect::UpdateUser(std::int32_t userId, const UserChange& change) {
  if (change.NameChanged) {
    if (const int check = NameCheckResult(FindName("Users", "UserName", change.UserName, userId));
        check != kDbSuccess) {
      return check;
    }
  }
  const std::string stamp = MakeTimeStamp();
  const std::string today = UtcDateColumnText();
  const std::string email = EscapedSqlText(change.Email);
  const std::string fullName = EscapedSqlText(change.FullName);
  const std::string userName = EscapedSqlText(change.UserName);
  // With the password flag the stored password is replaced (NULL for an empty one).
  const std::string_view sql =
      change.PasswordChanged
          ? "update Users set Email=?,FullName=?,UserName=?,strPassword=?,LastSync=?,Modified=? where ID=?"
          : "update Users set Email=?,FullName=?,UserName=?,LastSync=?,Modified=? where ID=?";
  // The values follow the question marks of the statement chosen above: seven with the password,
  // six without. Both choices must test the same flag, and a column added to one statement needs
  // its value at the same place here.
  const db::Params params =
      change.PasswordChanged
          ? db::Params{email, fullName, userName, OptionalText(change.Password), stamp, today, userId}
          : db::Params{email, fullName, userName, stamp, today, userId};
  std::lock_guard lock(DatabaseLock());
  return UpdateRecord("CDBConnect::UpdateUser", "user", sql, params);
}

// Removes a user, the folders that go with him and the rows that refer to him in one transaction,
// and the item files afterwards. The IDs of his folders go to CollectOwnedSubtree, which sorts the
// tree into folders to delete and folders to move. The file names are then read, the rows changed
// and the transaction committed; a failure on the way returns before the commit.
int CDBConnect::DeleteUser(std::int32_t userId) {
  static constexpr std::string_view kMethod = "CDBConnect::DeleteUser";
  // Held until the files are gone too. The lock is re-entrant, so a helper that takes it again on
  // this thread does not deadlock.
  std::lock_guard lock(DatabaseLock());
  if (!connection_) return Fail(kMethod, ConnectionError(), std::source_location::current());
  // Everything to remove is read inside the write transaction, so that no folder or item
  // added meanwhile is left behind without its owner or parent.
  db::Transaction transaction(*connection_);
  if (!transaction.started()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  IdList owned;
  // Only kDbFailure stops the deletion. kDbNoRows means that the user owns no folder, and his
  // items, rights and memberships still have to go.
  if (GetFolderIDFromUserID(userId, owned) == kDbFailure) return kDbFailure;
  // Folders of other owners below the user's folders move to their owners' top level, whole.
  FolderRemoval removal;
  if (!CollectOwnedSubtree(kMethod, owned, userId, removal)) return kDbFailure;
  const IdList& folders = removal.deleted;
  // The user's item files in folders that stay (items he put into others' folders).
  std::vector<std::pair<std::int32_t, std::string>> itemFiles;
  // With store kind 0 the Data column names a file in the item folder of FolderID. The names must
  // be collected now, because the Items rows that hold them are deleted below.
  if (itemStoreKind_ == 0) {
    db::Result result;
    if (!Query(kMethod, "select FolderID,Data from Items where UserID=?", {userId}, result)) return kDbFailure;
    for (std::size_t row = 0; row < result.rowCount(); ++row) {
      itemFiles.emplace_back(VariantToLong(result.at(row, "FolderID")), result.at(row, "Data").asText());
    }
  }
  // Folders that stay are moved out before the rows of their former parents are deleted.
  if (!MoveFoldersToTopLevel(kMethod, removal.moved) || !DeleteFolderRows(kMethod, folders)) return kDbFailure;
  // Each statement takes the user ID as its one parameter, so a single loop serves them all.
  // Routing needs the type columns because IDs of different tables can be equal: ScrType 0 is a
  // user and 1 a group, TargetType 0 a folder, 1 a user and 2 a group. Without them, deleting user
  // 5 would also remove the rights of group 5.
  for (const std::string_view sql : {
           "delete from Folders where UserID=?",
           "delete from Items where UserID=?",
           "delete from Routing where ScrID=? and ScrType=0",  // his rights and the shares he gave
           "delete from GroupUserMapping where UserID=?",
           "delete from ExceptionList where UserID=?",
           "delete from Users where ID=?",
           "delete from Routing where TargetID=? and TargetType=1",  // others' shares with him
       }) {
    if (!Exec(kMethod, sql, {userId})) return kDbFailure;
  }
  if (!transaction.commit()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  // Files are removed only after the commit, since a rollback could not bring them back and the
  // rows would name files that no longer exist. Nothing from this step changes the result: the
  // user is gone from the database by now.
  if (itemStoreKind_ == 0) RemoveItemFiles(kMethod, folders, itemFiles);
  return kDbSuccess;
}

// Adds a right on a folder for a user (sourceKind 0) or a group (sourceKind 1); the target type is
// fixed to folder. The values are bound in column order, with sourceKind before folderId, unlike
// the arguments of the method. All three are integers, so the compiler would not notice a swap.
int CDBConnect::NewAccessMap(std::int32_t sourceId, std::int32_t folderId, std::int32_t sourceKind) {
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::NewAccessMap",
              "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,?,?,0,15)",
              {sourceId, sourceKind, folderId})
             ? kDbSuccess
             : kDbFailure;
}

int CDBConnect::NewGroup(std::int32_t& newId, const std::string& name, const std::string& description) {
  if (const int check = NameCheckResult(FindName("Groups", "GroupName", name, 0)); check != kDbSuccess) {
    return check;
  }
  std::lock_guard lock(DatabaseLock());
  std::int64_t id = 0;
  if (!InsertReturningId("CDBConnect::NewGroup", "insert into Groups(GroupName,Description) values(?,?)",
                         {EscapedSqlText(name), EscapedSqlText(description)}, id)) {
    return kDbFailure;
  }
  newId = static_cast<std::int32_t>(id);
  return kDbSuccess;
}

// As in UpdateUser, the name is written even when nameChanged is false, so it must then hold the
// present name.
int CDBConnect::UpdateGroup(std::int32_t groupId, const std::string& name, const std::string& description,
                            bool nameChanged) {
  if (nameChanged) {
    if (const int check = NameCheckResult(FindName("Groups", "GroupName", name, groupId)); check != kDbSuccess) {
      return check;
    }
  }
  std::lock_guard lock(DatabaseLock());
  return UpdateRecord("CDBConnect::UpdateGroup", "group", "update Groups set GroupName=?,Description=? where ID=?",
                      {EscapedSqlText(name), EscapedSqlText(description), groupId});
}

// Deletes the group's own rights, its memberships, its row and the shares that others gave to it,
// in one transaction. The member users themselves stay, and no files are touched because folders
// and items belong to users.
int CDBConnect::DeleteGroup(std::int32_t groupId) {
  static constexpr std::string_view kMethod = "CDBConnect::DeleteGroup";
  std::lock_guard lock(DatabaseLock());
  if (!connection_) return Fail(kMethod, ConnectionError(), std::source_location::current());
  db::Transaction transaction(*connection_);
  if (!transaction.started()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  for (const std::string_view sql : {
           "delete from Routing where ScrID=? and ScrType=1",
           "delete from GroupUserMapping where GroupID=?",
           "delete from Groups where ID=?",
           "delete from Routing where TargetID=? and TargetType=2",
       }) {
    if (!Exec(kMethod, sql, {groupId})) return kDbFailure;
  }
  if (!transaction.commit()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  return kDbSuccess;
}

int CDBConnect::NewUserMapGroup(std::int32_t groupId, std::int32_t userId) {
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::NewUserMapGroup", "insert into GroupUserMapping(GroupID,UserID) values(?,?)",
              {groupId, userId})
             ? kDbSuccess
             : kDbFailure;
}

// Matches on both IDs, so the user's other groups and the group's other members stay.
int CDBConnect::DeleteUserMapGroup(std::int32_t groupId, std::int32_t userId) {
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::DeleteUserMapGroup", "delete from GroupUserMapping where GroupID=? and UserID=?",
              {groupId, userId})
             ? kDbSuccess
             : kDbFailure;
}

}  // namespace korvel::common
