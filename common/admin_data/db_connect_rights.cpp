// SPDX-License-Identifier: Apache-2.0
// Access rights: rights on folders (with those inherited from parents), group members, and the
// sharing of all of a user's folders with users and groups.
#include <mutex>
#include <set>

#include "common/admin_data/db_connect.h"
#include "common/database_lock.h"

namespace korvel::common {

namespace db = platform::db;

namespace {

// Reads and writes the Routing table, where a holder (ScrID, with ScrType 0 for a user and
// otherwise a group) has an AccessLevel on a target: a folder for TargetType 0, a user for 1, a
// group for 2. The folder reads collect rights into one map, starting at the folder asked for and
// climbing through parents while inheritance is on. AddRightRows fills the map, ResolveEntries
// adds names and triggers the next climb through WalkFolderRights, and one visited set is handed
// through the whole recursion. The share methods use the same table for access to all of a user's
// folders.
constexpr std::string_view kRightsOfFolder =
    "select a.ID,a.ScrID,a.ScrType,a.AccessLevel,b.Parent,b.InheritParentAccess from Routing as a,Folders as b "
    "where a.TargetID=? and a.TargetID=b.ID and a.TargetType=0";

// Adds the rows of a rights query to the map; a holder already present keeps his entry.
void AddRightRows(const db::Result& result, std::uint8_t ownRow, FolderAccessMap& rights) {
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    FolderAccessEntry entry;
    entry.RoutingID = VariantToLong(result.at(row, "ID"));
    entry.ScrID = VariantToLong(result.at(row, "ScrID"));
    entry.ScrType = VariantToLong(result.at(row, "ScrType"));
    entry.AccessLevel = VariantToLong(result.at(row, "AccessLevel"));
    entry.Parent = VariantToLong(result.at(row, "Parent"));
    entry.InheritParentAccess = VariantToLong(result.at(row, "InheritParentAccess"));
    // 1 marks a right set on the folder asked for, 0 one that came from a parent.
    entry.OwnRow = ownRow;
    // Folders are read from the bottom up, so the nearest right wins: a group with level 3 on the
    // folder and 15 on its parent stays at 3. ScrType is part of the key because user 4 and group
    // 4 are different holders.
    rights.try_emplace({entry.ScrID, entry.ScrType}, entry);
  }
}

}  // namespace

// The result tells whether the folder has rights of its own, not whether the map is filled: a
// folder that only inherits gives kDbNoRows although its parents' rights have been added. Callers
// must look at the map as well.
int CDBConnect::GetFolderMapFromFolderID(std::int32_t folderId, FolderAccessMap& rights) {
  db::Result result;
  if (!Query("CDBConnect::GetFolderMapFromFolderID", kRightsOfFolder, {folderId}, result)) return kDbFailure;
  // Every folder read in this call; a Parent chain that loops ends at the first folder seen again.
  std::set<std::int32_t> visited{folderId};
  AddRightRows(result, 1, rights);
  if (!result.empty()) {
    ResolveEntries(rights, false, visited);
    return kDbSuccess;
  }
  // The rights query carries Parent and InheritParentAccess only on rows of existing rights, so
  // for a folder without any they are read separately.
  std::int32_t inherit = 0;
  std::int32_t parent = 0;
  if (GetFolderInheritParentAccess(folderId, inherit) == kDbSuccess && inherit != 0 &&
      GetFolderParentID(folderId, parent) == kDbSuccess && parent > 0) {
    WalkFolderRights(parent, rights, visited);
  }
  return kDbNoRows;
}

// Starts at the parent itself, so every entry it adds has OwnRow 0.
int CDBConnect::GetFolderMapFromParent(std::int32_t parentId, FolderAccessMap& rights) {
  std::set<std::int32_t> visited;
  return WalkFolderRights(parentId, rights, visited);
}

// Adds one folder's rights and goes on upwards. If folder 7 has none but inherits from folder 3,
// the walk passes through 7 and adds the rights of 3.
int CDBConnect::WalkFolderRights(std::int32_t folderId, FolderAccessMap& rights, std::set<std::int32_t>& visited) {
  // Besides ending loops, this makes repeated climbs cheap: all holders on a folder name the same
  // parent, and only the first of them reads it.
  if (!visited.insert(folderId).second) return kDbNoRows;
  db::Result result;
  if (!Query("CDBConnect::GetFolderMapFromParent", kRightsOfFolder, {folderId}, result)) return kDbFailure;
  AddRightRows(result, 0, rights);
  if (!result.empty()) {
    ResolveEntries(rights, true, visited);
    return kDbSuccess;
  }
  std::int32_t inherit = 0;
  std::int32_t parent = 0;
  if (GetFolderInheritParentAccess(folderId, inherit) == kDbSuccess && inherit != 0 &&
      GetFolderParentID(folderId, parent) == kDbSuccess && parent > 0) {
    return WalkFolderRights(parent, rights, visited);
  }
  return kDbNoRows;
}

// Looks up each holder's name and climbs from the entry's folder to its parent. It calls itself
// through WalkFolderRights on the same map, so the container must stay one whose iterators survive
// insertion.
void CDBConnect::ResolveEntries(FolderAccessMap& rights, bool onlyUnresolved, std::set<std::int32_t>& visited) {
  // Walks up add entries to the map while it is iterated; std::map keeps iterators valid.
  for (auto& [key, entry] : rights) {
    // The nested passes skip finished entries; the outermost pass starts with false and takes
    // every entry.
    if (onlyUnresolved && entry.Resolved != 0) continue;
    // Set before the climb below, so that the nested pass does not take this entry up again.
    entry.Resolved = 1;
    std::string name;
    const int found = entry.ScrType != 0 ? GetNameFromID(entry.ScrID, "Groups", "GroupName", name)
                                         : GetNameFromID(entry.ScrID, "Users", "UserName", name);
    // A holder whose name cannot be read stays in the map with his right, only without the name.
    if (found == kDbSuccess) entry.HolderName = name;
    if (entry.Parent > 0 && entry.InheritParentAccess != 0) WalkFolderRights(entry.Parent, rights, visited);
  }
}

// Holder IDs of 0 or below stand for no single user, so nothing is stored and the call succeeds;
// NewFolder relies on this for public folders.
int CDBConnect::NewFolderIDMapSrcID(std::int32_t holderId, std::int32_t holderKind, std::int32_t level,
                                    std::int32_t folderId) {
  if (holderId <= 0) return kDbSuccess;
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::NewFolderIDMapSrcID",
              "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,?,?,0,?)",
              {holderId, holderKind, folderId, level})
             ? kDbSuccess
             : kDbFailure;
}

// Works on the Routing row's own ID, as found in FolderAccessEntry::RoutingID. For an entry with
// OwnRow 0 that row belongs to a parent folder, so the change applies there and to whatever
// inherits from it.
int CDBConnect::UpdateFolderIDMapSrcID(std::int32_t routingId, std::int32_t level) {
  std::lock_guard lock(DatabaseLock());
  return UpdateRecord("CDBConnect::UpdateFolderIDMapSrcID", "right on this folder",
                      "update Routing set AccessLevel=? where ID=?", {level, routingId});
}

// As with the update, the ID of an inherited entry removes the right from the parent folder that
// holds it.
int CDBConnect::DeleteFolderIDMapSrcID(std::int32_t routingId) {
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::DeleteFolderIDMapSrcID", "delete from Routing where ID=?", {routingId}) ? kDbSuccess
                                                                                                   : kDbFailure;
}

// Gives every member of the group the level passed in. Members already in the map keep their
// level, so with several groups the first one read decides. An empty group is kDbSuccess, not
// kDbNoRows.
int CDBConnect::GetFolderMapFromGroupID(std::int32_t groupId, std::int32_t level, MemberLevelMap& members) {
  db::Result result;
  if (!Query("CDBConnect::GetFolderMapFromGroupID", "select UserID from GroupUserMapping where GroupID=?", {groupId},
             result)) {
    return kDbFailure;
  }
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    members.try_emplace(VariantToLong(result.at(row, "UserID")), level);
  }
  return kDbSuccess;
}

int CDBConnect::GetUserMapFromGroupID(std::int32_t groupId, std::int32_t level, MemberLevelMap& members) {
  return GetFolderMapFromGroupID(groupId, level, members);
}

// Reads only rows with TargetType 1 or 2; the user's rights on single folders have type 0 and are
// left out. The key holds both ID and type, since a user and a group can have the same number.
int CDBConnect::GetUserAccessFromUserID(std::int32_t userId, UserShareMap& shares) {
  db::Result result;
  if (!Query("CDBConnect::GetUserAccessFromUserID",
             "select TargetID,AccessLevel,TargetType from Routing where ScrID=? and ScrType=0 and "
             "(TargetType=1 or TargetType=2)",
             {userId}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    UserShareEntry entry;
    entry.TargetID = VariantToLong(result.at(row, "TargetID"));
    entry.AccessLevel = VariantToLong(result.at(row, "AccessLevel"));
    entry.TargetType = VariantToLong(result.at(row, "TargetType"));
    shares.try_emplace({entry.TargetID, entry.TargetType}, entry);
  }
  return kDbSuccess;
}

int CDBConnect::NewUserAccessFromUserID(const UserShareEntry& entry, std::int32_t userId) {
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::NewUserAccessFromUserID",
              "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,?,?)",
              {userId, entry.TargetID, entry.TargetType, entry.AccessLevel})
             ? kDbSuccess
             : kDbFailure;
}

// Finds the row by user, target and type, so only the level can change; a different target needs a
// deletion and a new entry.
int CDBConnect::UpdateUserAccessFromUserID(const UserShareEntry& entry, std::int32_t userId) {
  std::lock_guard lock(DatabaseLock());
  return UpdateRecord("CDBConnect::UpdateUserAccessFromUserID", "share",
                      "update Routing set AccessLevel=? where ScrID=? and TargetID=? and ScrType=0 and TargetType=?",
                      {entry.AccessLevel, userId, entry.TargetID, entry.TargetType});
}

int CDBConnect::DeleteUserAccessFromUserID(const UserShareEntry& entry, std::int32_t userId) {
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::DeleteUserAccessFromUserID",
              "delete from Routing where ScrID=? and ScrType=0 and TargetID=? and TargetType=?",
              {userId, entry.TargetID, entry.TargetType})
             ? kDbSuccess
             : kDbFailure;
}

// Turns the shares into a flat list of users, with groups replaced by their members. A user who
// shares nothing gives kDbSuccess and adds no one.
int CDBConnect::GetUserMapFromUserID(std::int32_t userId, SharedUserMap& users) {
  UserShareMap shares;
  if (GetUserAccessFromUserID(userId, shares) != kDbSuccess) return kDbSuccess;
  // Members are held back until all direct shares are in, so that a direct share wins: user 8 with
  // level 3 directly and 15 through a group is listed with 3.
  MemberLevelMap throughGroups;
  for (const auto& [key, share] : shares) {
    if (share.TargetType == 2) {
      GetUserMapFromGroupID(share.TargetID, share.AccessLevel, throughGroups);
      continue;
    }
    std::string name;
    if (GetNameFromID(share.TargetID, "Users", "UserName", name) == kDbSuccess) {
      users.try_emplace(share.TargetID, SharedUserEntry{share.TargetID, name, share.AccessLevel});
    }
  }
  for (const auto& [memberId, level] : throughGroups) {
    std::string name;
    // Members whose name cannot be read are left out of the list.
    if (GetNameFromID(memberId, "Users", "UserName", name) == kDbSuccess) {
      users.try_emplace(memberId, SharedUserEntry{memberId, name, level});
    }
  }
  return kDbSuccess;
}

}  // namespace korvel::common
