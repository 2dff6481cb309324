// SPDX-License-Identifier: Apache-2.0
// The effective access level of a user on a folder, and the rule for administering rights.
#include <optional>
#include <string>
#include <unordered_set>

#include "server/data/db_connect.h"

namespace korvel::server {
namespace {

constexpr std::string_view kUserGrantSql =
    "select AccessLevel from Routing where ScrType=0 and ScrID=? and TargetID=? and TargetType=0 order by ID";
constexpr std::string_view kParentGroupGrantSql =
    "select a.AccessLevel from Routing as a,GroupUserMapping as b where a.ScrType=1 and b.UserID=? "
    "and a.ScrID=b.GroupID and a.TargetID=? and a.TargetType=0 order by a.ID";
// The sources of a level that need no walk up the parents, and the folder's own row, in one
// statement (one round trip for most checks): Src 1 the user's own rows on the folder, 3 his
// groups' rows on it, 5 a share of the folder's owner with him, 6 with one of his groups; Src 0
// the folder itself (Ord = Parent, Val = InheritParentAccess). Rows of a source in ID order.
// `folder` names the folder: a placeholder for its id, or a sub-query of one parameter; `tail`
// adds columns to every row. Parameters: user and folder four times, then the folder (the
// folder's as `folder` takes them).
std::string DirectSourcesSql(std::string_view folder, std::string_view tail) {
  const std::string f(folder);
  const std::string t(tail);
  return "select 1 as Src,ID as Ord,AccessLevel as Val" + t +
         " from Routing where ScrType=0 and ScrID=? and TargetID=" + f + " and TargetType=0 "
         "union all select 3,a.ID,a.AccessLevel" + t +
         " from Routing as a,GroupUserMapping as b "
         "where a.ScrType=1 and a.ScrID=b.GroupID and b.UserID=? and a.TargetID=" + f + " and a.TargetType=0 "
         "union all select 5,a.ID,a.AccessLevel" + t +
         " from Routing as a,Folders as b "
         "where a.ScrType=0 and a.ScrID=b.UserID and a.TargetID=? and a.TargetType=1 and b.ID=" + f + " "
         "union all select 6,a.ID,a.AccessLevel" + t +
         " from Routing as a,GroupUserMapping as b,Folders as c "
         "where a.ScrType=0 and b.UserID=? and a.ScrID=c.UserID and a.TargetID=b.GroupID and a.TargetType=2 "
         "and c.ID=" + f + " "
         "union all select 0,Parent,InheritParentAccess" + t + " from Folders where ID=" + f;
}

platform::db::Params DirectSourcesParams(std::int32_t userId, std::int32_t folder) {
  return {userId, folder, userId, folder, userId, folder, userId, folder, folder};
}

// An item's row (Src 7) before the sources of its folder's level, in one statement: reading an
// item is one round trip. Items in files give the file name (Data), in the database the data's
// length (DataLength).
const std::string& ItemWithSourcesSql(bool files) {
  static const std::string kSources =
      DirectSourcesSql("(select FolderID from Items where ID=?)", ",null,null,null,null,null") + " order by 1,2";
  static const std::string kFiles =
      "select 7 as Src,0 as Ord,0 as Val,UserID,FolderID,LastItemUpdate,DataSize,Data from Items where ID=? "
      "union all " + kSources;
  static const std::string kDatabase =
      "select 7 as Src,0 as Ord,0 as Val,UserID,FolderID,LastItemUpdate,DataSize,length(Data) as DataLength "
      "from Items where ID=? union all " + kSources;
  return files ? kFiles : kDatabase;
}

constexpr std::int32_t kItemRowSource = 7;

// The first and the last level a source gave, in ID order.
struct SourceRows {
  std::optional<std::int32_t> first;
  std::optional<std::int32_t> last;
};

}  // namespace

// Up the Parent chain while each folder inherits its parent's rights; the first parent on
// which grantSql finds a row gives the level. A folder met twice ends the walk (a cycle).
int CDBConnect::WalkParentAccess(const char* method, std::string_view grantSql, std::int32_t folderId,
                                 std::int32_t userId, std::int32_t& level) {
  std::unordered_set<std::int32_t> visited{folderId};
  std::int32_t current = folderId;
  for (;;) {
    platform::db::Result folder;
    if (!Query(method, "select UserID,Parent,InheritParentAccess from Folders where ID=? order by ID", {current},
               folder)) {
      return kStatusOperationFailed;
    }
    if (folder.empty()) return kStatusNotFound;
    const std::int32_t parent = VariantToLong(folder.at(0, "Parent"));
    if (parent <= 0 || VariantToLong(folder.at(0, "InheritParentAccess")) == 0) return kStatusNotFound;
    if (!visited.insert(parent).second) {
      ReportCycle(method, parent);
      return kStatusNotFound;
    }
    platform::db::Result grant;
    if (!Query(method, grantSql, {userId, parent}, grant)) return kStatusOperationFailed;
    if (!grant.empty()) {
      level = VariantToLong(grant.at(0, "AccessLevel"));
      return kStatusSuccess;
    }
    current = parent;
  }
}

int CDBConnect::GetFolderAccessFromParentUser(std::int32_t folderId, std::int32_t userId, std::int32_t& level) {
  return WalkParentAccess("CDBConnect::GetFolderAccessFromParentUser", kUserGrantSql, folderId, userId, level);
}

int CDBConnect::GetFolderAccessFromParentGroup(std::int32_t folderId, std::int32_t userId, std::int32_t& level) {
  return WalkParentAccess("CDBConnect::GetFolderAccessFromParentGroup", kParentGroupGrantSql, folderId, userId,
                          level);
}

int CDBConnect::GetEffectiveAccess(std::int32_t folderId, std::int32_t userId, std::int32_t& level) {
  static const std::string kSql = DirectSourcesSql("?", "") + " order by 1,2";
  platform::db::Result rows;
  if (!Query("CDBConnect::GetFolderAccessFromUser", kSql, DirectSourcesParams(userId, folderId), rows)) {
    return kStatusOperationFailed;
  }
  return LevelFromSources(rows, folderId, userId, level);
}

int CDBConnect::GetItemRowAndAccess(std::int32_t itemId, std::int32_t userId, bool files, platform::db::Result& rows,
                                    std::size_t& itemRow, std::int32_t& level) {
  platform::db::Params params{itemId};
  for (const platform::db::Value& value : DirectSourcesParams(userId, itemId)) params.push_back(value);
  if (!Query("CDBConnect::GetItem", ItemWithSourcesSql(files), params, rows)) return kStatusOperationFailed;
  for (itemRow = 0; itemRow < rows.rowCount(); ++itemRow) {
    if (VariantToLong(rows.at(itemRow, "Src")) == kItemRowSource) break;
  }
  if (itemRow == rows.rowCount()) return kStatusNotFound;
  return LevelFromSources(rows, VariantToLong(rows.at(itemRow, "FolderID")), userId, level);
}

int CDBConnect::LevelFromSources(const platform::db::Result& rows, std::int32_t folderId, std::int32_t userId,
                                 std::int32_t& level) {
  SourceRows sources[7];
  bool inherits = false;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) {
    const std::int32_t source = VariantToLong(rows.at(i, "Src"));
    const std::int32_t value = VariantToLong(rows.at(i, "Val"));
    if (source == 0) {
      inherits = VariantToLong(rows.at(i, "Ord")) > 0 && value != 0;
      continue;
    }
    if (source < 1 || source > 6) continue;
    if (!sources[source].first) sources[source].first = value;
    sources[source].last = value;
  }
  const auto found = [&](std::int32_t value) {
    level = value;
    return kStatusSuccess;
  };
  // In this order, the first source that has a row decides; so a user's own row decides even
  // when a group, an inherited row or a share would give more. The user's and the groups' rows:
  // the last; inherited ones: the first row on the nearest parent that has one; shares: the first.
  if (sources[1].last) return found(*sources[1].last);
  if (inherits) {
    const int result = GetFolderAccessFromParentUser(folderId, userId, level);
    if (result != kStatusNotFound) return result;
  }
  if (sources[3].last) return found(*sources[3].last);
  if (inherits) {
    const int result = GetFolderAccessFromParentGroup(folderId, userId, level);
    if (result != kStatusNotFound) return result;
  }
  if (sources[5].first) return found(*sources[5].first);
  if (sources[6].first) return found(*sources[6].first);
  level = kAccessNone;
  return kStatusSuccess;
}

int CDBConnect::GetUserAccess(std::int32_t& flag) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetUserAccess", "select UserCanAdminFolderAcces from Settings order by ID", {}, rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusNotFound;
  flag = VariantToLong(rows.at(0, "UserCanAdminFolderAcces"));
  return kStatusSuccess;
}

bool CDBConnect::CheckUserInException(std::int32_t userId) {
  platform::db::Result rows;
  if (!Query("CDBConnect::CheckUserInException", "select ID from ExceptionList where UserID=?", {userId}, rows)) {
    return false;
  }
  return !rows.empty();
}

int CDBConnect::CheckAdministerAccess(std::int32_t sessionUserId) {
  if (sessionUserId < 0) return kStatusNotLoggedIn;
  std::int32_t flag = 0;
  if (const int result = GetUserAccess(flag); result != kStatusSuccess) return result;
  // The exception list reverses the default for the users on it.
  const bool granted = (flag != 0) != CheckUserInException(sessionUserId);
  return granted ? kStatusSuccess : kStatusNoPermission;
}

int CDBConnect::ResolveFolderAccess(std::int32_t sessionUserId, std::int32_t folderId, std::int32_t userId,
                                    std::int32_t& level) {
  ReadSnapshot snapshot(*this);
  if (const int result = CheckAdministerAccess(sessionUserId); result != kStatusSuccess) return result;
  return GetEffectiveAccess(folderId, userId, level);
}

int CDBConnect::CheckRight(std::int32_t folderId, std::int32_t userId, std::int32_t right) {
  std::int32_t level = kAccessNone;
  if (GetEffectiveAccess(folderId, userId, level) != kStatusSuccess) return kStatusOperationFailed;
  return HasRight(level, right) ? kStatusSuccess : kStatusNoPermission;
}

}  // namespace korvel::server
