// SPDX-License-Identifier: Apache-2.0
// Folder commands of a client: create, delete, move or rename, and set a user's right.
#include <unordered_set>

#include "common/sql_text.h"
#include "common/time_text.h"
#include "platform/base/name_compare.h"
#include "server/data/data_log.h"
#include "server/data/db_connect.h"
#include "server/data/item_file_store.h"

namespace korvel::server {
namespace {

constexpr std::string_view kOwnerSql = "select UserID from Folders where ID=? order by ID";

// The name check's error text has its own form: capital "The", and a bare line feed before the reason.
void UseFolderNameErrorForm(std::string& text) {
  auto replace = [&](std::string_view from, std::string_view to) {
    if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("\r\nthe Class:", "\r\nThe Class:");
  replace("\r\nthe Line:", "\r\nThe Line:");
  replace("\r\nthe Reason:", "\nThe Reason:");
}

bool IsValidAccessLevel(std::int32_t level) { return level == kAccessNone || (level >= 0 && level <= kAccessFull); }

}  // namespace

int CDBConnect::GetFolderUserID(std::int32_t folderId, std::int32_t& owner) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetFolderUserID", kOwnerSql, {folderId}, rows)) return kStatusOperationFailed;
  if (rows.empty()) return kStatusNotFound;
  owner = VariantToLong(rows.at(rows.rowCount() - 1, "UserID"));
  return kStatusSuccess;
}

int CDBConnect::CheckFolderForUser(std::int32_t folderId, std::int32_t& owner) {
  platform::db::Result rows;
  if (!Query("CDBConnect::CheckFolderForUser", kOwnerSql, {folderId}, rows)) return kStatusOperationFailed;
  if (rows.empty()) return kStatusNotFound;
  owner = VariantToLong(rows.at(rows.rowCount() - 1, "UserID"));
  return kStatusSuccess;
}

int CDBConnect::CheckFolderName(FolderRequest& request) {
  platform::db::Result rows;
  // Folder names compare without regard to case, as user and group names do, by the shared
  // rule inside the engine.
  if (!Query("CDBConnect::CheckFolderName",
             "select ID,LastItemUpdate from Folders where Parent=? and UserID=? and korvel_fold(FolderName)=? "
             "order by ID",
             {request.ParentID, request.Owner, platform::base::FoldName(common::EscapedSqlText(request.FolderName))},
             rows)) {
    UseFolderNameErrorForm(lastErrorText_);
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusNotFound;
  request.ID = VariantToLong(rows.at(0, "ID"));
  request.TimeStamp = VariantToText(rows.at(0, "LastItemUpdate"));
  return kStatusAlreadyExists;
}

int CDBConnect::NewFolder(std::int32_t userId, FolderRequest& request) {
  constexpr const char* kMethod = "CDBConnect::NewFolder";
  if (userId < 0) return kStatusNotLoggedIn;
  if (request.Owner != userId) return kStatusNoPermission;  // a client creates folders only for itself
  if (request.ParentID > 0) {
    // Under another user's folder only with the Create right there; a missing parent never.
    std::int32_t parentOwner = 0;
    const int found = GetFolderUserID(request.ParentID, parentOwner);
    if (found == kStatusOperationFailed) return kStatusOperationFailed;
    if (found == kStatusNotFound) return kStatusNoPermission;
    if (parentOwner != userId) {
      if (const int right = CheckRight(request.ParentID, userId, kRightCreate); right != kStatusSuccess) return right;
    }
  }
  if (!Begin(kMethod)) return kStatusOperationFailed;
  const int exists = CheckFolderName(request);
  if (exists == kStatusAlreadyExists) {
    Rollback();
    return kStatusSuccess;  // the existing folder is reported as if it had been made now
  }
  if (exists == kStatusOperationFailed) {
    Rollback();
    return kStatusOperationFailed;
  }
  const std::string stamp = common::MakeTimeStamp();
  std::int32_t newId = 0;
  if (!InsertReturningId(kMethod,
                         "insert into Folders(FolderName,FolderType,FolderTypeEx,Parent,UserID,SystemFolder,"
                         "LastItemUpdate) values(?,?,?,?,?,?,?)",
                         {common::EscapedSqlText(request.FolderName), request.FolderType, request.FolderTypeEx,
                          request.ParentID, request.Owner, request.SystemFolder, stamp},
                         newId) ||
      !Exec(kMethod, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,15)",
            {request.Owner, newId}) ||
      !Commit(kMethod)) {
    Rollback();
    return kStatusOperationFailed;
  }
  request.ID = newId;
  request.TimeStamp = stamp;
  return kStatusSuccess;
}

int CDBConnect::DeleteFolder(std::int32_t userId, std::int32_t folderId) {
  constexpr const char* kMethod = "CDBConnect::DeleteFolder";
  if (userId < 0) return kStatusNotLoggedIn;
  std::int32_t owner = 0;
  if (const int found = GetFolderUserID(folderId, owner); found != kStatusSuccess) return found;
  if (owner != userId) {
    if (const int right = CheckRight(folderId, userId, kRightDelete); right != kStatusSuccess) return right;
  }
  // Rights on the folder go with it; shares between users (other target kinds) stay.
  if (!Begin(kMethod) || !Exec(kMethod, "delete from Routing where TargetID=? and TargetType=0", {folderId}) ||
      !Exec(kMethod, "delete from Folders where ID=?", {folderId}) ||
      !Exec(kMethod, "delete from Items where FolderID=?", {folderId}) || !Commit(kMethod)) {
    Rollback();
    return kStatusOperationFailed;
  }
  // The files go only after the rows are gone for good.
  if (!ItemsInDatabase()) {
    CItemFileStore& store = ItemStore();
    store.DeleteItemFile(folderId, std::string());
    if (!store.LastRemovalText().empty()) WriteDataLog(logWriter_, "CDBConnect::DeleteFolder: " + store.LastRemovalText());
  }
  return kStatusSuccess;
}

int CDBConnect::CommitFolders(std::int32_t userId, CommitFolderEntry& entry) {
  constexpr const char* kMethod = "CDBConnect::CommitFolders";
  if (userId < 0) return kStatusNotLoggedIn;
  const std::string name = common::EscapedSqlText(entry.Name);

  if (!Begin(kMethod)) return kStatusOperationFailed;
  platform::db::Result current;
  if (!Query(kMethod, "select Parent,FolderName from Folders where ID=? order by ID", {entry.FolderID}, current)) {
    Rollback();
    return kStatusOperationFailed;
  }
  if (current.empty()) {
    Rollback();
    return kStatusNotFound;
  }
  const bool moves = VariantToLong(current.at(0, "Parent")) != entry.ParentID;
  const auto& storedName = current.at(0, "FolderName");
  const bool renames = storedName.isNull() || storedName.asText() != name;
  // A move takes the folder away from where its owner put it: it needs the Delete right on the
  // folder and the Create right on the new parent. A rename needs the Edit right.
  const auto refused = [&](std::int32_t folderId, std::int32_t right) {
    std::int32_t level = kAccessNone;
    if (GetEffectiveAccess(folderId, userId, level) != kStatusSuccess) return kStatusNotFound;
    return HasRight(level, right) ? kStatusSuccess : kStatusNoPermission;
  };
  int check = kStatusSuccess;
  if (renames) check = refused(entry.FolderID, kRightEdit);
  if (moves && check == kStatusSuccess) check = refused(entry.FolderID, kRightDelete);
  if (check != kStatusSuccess) {
    Rollback();
    return check;
  }
  if (moves && entry.ParentID > 0) {
    // Refuse a parent that does not exist, the folder itself, or one of its descendants: each
    // would leave the folder without a way up to a root.
    std::unordered_set<std::int32_t> visited;
    for (std::int32_t at = entry.ParentID; at > 0;) {
      if (at == entry.FolderID) {
        Rollback();
        return kStatusNotFound;
      }
      if (!visited.insert(at).second) {
        ReportCycle(kMethod, at);
        break;
      }
      platform::db::Result rows;
      if (!Query(kMethod, "select Parent from Folders where ID=? order by ID", {at}, rows)) {
        Rollback();
        return kStatusOperationFailed;
      }
      if (rows.empty()) {
        if (at == entry.ParentID) {
          Rollback();
          return kStatusNotFound;
        }
        break;
      }
      at = VariantToLong(rows.at(0, "Parent"));
    }
    if (const int parent = refused(entry.ParentID, kRightCreate); parent != kStatusSuccess) {
      Rollback();
      return parent;
    }
  }
  const std::string stamp = common::MakeTimeStamp();
  // Changes only when parent or name differ, and when the new parent belongs to the user or the
  // folder itself is public. At the top of the tree there is no parent to belong to anyone: there
  // the folder itself must be the user's (or public), so that he can rename or lift his own.
  const bool changeApplied =
      entry.ParentID > 0
          ? Exec(kMethod,
                 "update Folders set LastItemUpdate=?,Parent=?,FolderName=? where ID=? and (Parent<>? or FolderName<>?) "
                 "and ((SELECT UserID FROM Folders Where ID=?)=? or UserID=-1)",
                 {stamp, entry.ParentID, name, entry.FolderID, entry.ParentID, name, entry.ParentID, userId})
          : Exec(kMethod,
                 "update Folders set LastItemUpdate=?,Parent=?,FolderName=? where ID=? and (Parent<>? or FolderName<>?) "
                 "and (UserID=? or UserID=-1)",
                 {stamp, entry.ParentID, name, entry.FolderID, entry.ParentID, name, userId});
  if (!changeApplied) {
    Rollback();
    return kStatusOperationFailed;
  }
  const bool changed = connection_->changes() > 0;
  if (!Commit(kMethod)) return kStatusOperationFailed;
  if (!changed) return kStatusNotFound;
  entry.TimeStamp = stamp;
  return kStatusSuccess;
}

int CDBConnect::SetFolderAccessFromClient(std::int32_t sessionUserId, std::int32_t folderId, std::int32_t userId,
                                          std::int32_t level) {
  constexpr const char* kMethod = "CDBConnect::SetFolderAccessFromClient";
  if (const int allowed = CheckAdministerAccess(sessionUserId); allowed != kStatusSuccess) return allowed;
  if (!IsValidAccessLevel(level)) {
    CaptureError(kMethod, "access level " + std::to_string(level) + " is not -1 or 0 to 15",
                 std::source_location::current());
    return kStatusOperationFailed;
  }
  std::int32_t owner = 0;
  if (const int found = CheckFolderForUser(folderId, owner); found != kStatusSuccess) return found;
  if (owner != sessionUserId) return kStatusNoPermission;

  if (!Begin(kMethod)) return kStatusOperationFailed;
  const bool removed = level == kAccessNone;
  const bool ok =
      removed ? Exec(kMethod, "delete from Routing where ScrType=0 and ScrID=? and TargetID=? and TargetType=0",
                     {userId, folderId})
              : Exec(kMethod,
                     "update Routing set AccessLevel=? where ScrType=0 and ScrID=? and TargetID=? and TargetType=0",
                     {level, userId, folderId});
  if (!ok) {
    Rollback();
    return kStatusOperationFailed;
  }
  if (connection_->changes() == 0) {
    // No row of the user yet: an explicit one (level 0 for -1, which hides every other source).
    if (!Exec(kMethod, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,?)",
              {userId, folderId, removed ? 0 : level})) {
      Rollback();
      return kStatusOperationFailed;
    }
    if (connection_->changes() == 0) {
      Rollback();
      return kStatusNotFound;
    }
  }
  return Commit(kMethod) ? kStatusSuccess : kStatusOperationFailed;
}

}  // namespace korvel::server
