// The effective access level of a user on a folder, and the rule for administering rights.
#include <unordered_set>

#include "server/data/db_connect.h"

namespace korvel::server {
namespace {

constexpr std::string_view kUserGrantSql =
    "select AccessLevel from Routing where ScrType=0 and ScrID=? and TargetID=? and TargetType=0 order by ID";
constexpr std::string_view kGroupGrantSql =
    "select a.AccessLevel from Routing as a,GroupUserMapping as b where a.ScrType=1 and a.ScrID=b.GroupID "
    "and b.UserID=? and a.TargetID=? and a.TargetType=0 order by a.ID";
constexpr std::string_view kParentGroupGrantSql =
    "select a.AccessLevel from Routing as a,GroupUserMapping as b where a.ScrType=1 and b.UserID=? "
    "and a.ScrID=b.GroupID and a.TargetID=? and a.TargetType=0 order by a.ID";
constexpr std::string_view kOtherUserSql =
    "select a.AccessLevel from Routing as a,Folders as b where a.ScrType=0 and a.ScrID=b.UserID "
    "and a.TargetID=? and a.TargetType=1 and b.ID=? order by a.ID";
constexpr std::string_view kOtherGroupSql =
    "select a.AccessLevel from Routing as a,GroupUserMapping as b,Folders as c where a.ScrType=0 "
    "and b.UserID=? and a.ScrID=c.UserID and a.TargetID=b.GroupID and a.TargetType=2 and c.ID=? order by a.ID";

}  // namespace

int CDBConnect::GetFolderAccessFromUser(std::int32_t folderId, std::int32_t userId, std::int32_t& level) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetFolderAccessFromUser", kUserGrantSql, {userId, folderId}, rows)) return kStatusOperationFailed;
  if (rows.empty()) return kStatusNotFound;
  level = VariantToLong(rows.at(rows.rowCount() - 1, "AccessLevel"));
  return kStatusSuccess;
}

int CDBConnect::GetFolderAccessFromGroup(std::int32_t folderId, std::int32_t userId, std::int32_t& level) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetFolderAccessFromGroup", kGroupGrantSql, {userId, folderId}, rows)) return kStatusOperationFailed;
  if (rows.empty()) return kStatusNotFound;
  // The last row decides; several groups are not combined.
  level = VariantToLong(rows.at(rows.rowCount() - 1, "AccessLevel"));
  return kStatusSuccess;
}

int CDBConnect::GetFolderAccessFromOtherUser(std::int32_t folderId, std::int32_t userId, std::int32_t& level) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetFolderAccessFromOtherUser", kOtherUserSql, {userId, folderId}, rows)) return kStatusOperationFailed;
  if (rows.empty()) return kStatusNotFound;
  level = VariantToLong(rows.at(0, "AccessLevel"));
  return kStatusSuccess;
}

int CDBConnect::GetFolderAccessFromOtherGroup(std::int32_t folderId, std::int32_t userId, std::int32_t& level) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetFolderAccessFromOtherGroup", kOtherGroupSql, {userId, folderId}, rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusNotFound;
  level = VariantToLong(rows.at(0, "AccessLevel"));
  return kStatusSuccess;
}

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
  using Source = int (CDBConnect::*)(std::int32_t, std::int32_t, std::int32_t&);
  // A user's own row decides even when a group, an inherited row or a share would give more.
  static constexpr Source kSources[] = {
      &CDBConnect::GetFolderAccessFromUser,      &CDBConnect::GetFolderAccessFromParentUser,
      &CDBConnect::GetFolderAccessFromGroup,     &CDBConnect::GetFolderAccessFromParentGroup,
      &CDBConnect::GetFolderAccessFromOtherUser, &CDBConnect::GetFolderAccessFromOtherGroup,
  };
  for (Source source : kSources) {
    std::int32_t found = kAccessNone;
    const int result = (this->*source)(folderId, userId, found);
    if (result == kStatusSuccess) {
      level = found;
      return kStatusSuccess;
    }
    if (result != kStatusNotFound) return result;
  }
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
