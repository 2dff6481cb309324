// SPDX-License-Identifier: Apache-2.0
// The folders of other users that one user reaches, with his level on each, for the console's
// user page. Sources in order of precedence: the user's own rights, the direct shares with him
// in the order read, then the shares with his groups; an earlier source's row stays.
#include <set>
#include <vector>

#include "common/admin_data/db_connect.h"

namespace korvel::common {

namespace db = platform::db;

namespace {

constexpr std::string_view kUserRightFolders =
    "select b.ID,b.Parent,b.UserID,b.FolderName,b.LastItemUpdate,b.FolderType,a.AccessLevel from "
    "Routing as a,Folders as b where a.ScrID=? and a.ScrType=0 and a.TargetID=b.ID and a.TargetType=0";
// A folder comes once for each of the user's groups with a right on it; ReadFolderListRows keeps
// the first row. Negative levels are left out here, whereas kUserRightFolders lets them through.
constexpr std::string_view kGroupRightFolders =
    "select b.ID,b.Parent,b.UserID,b.FolderName,b.LastItemUpdate,b.FolderType,a.AccessLevel from "
    "Routing as a,Folders as b,GroupUserMapping as c where a.ScrID=c.GroupID and c.UserID=? and a.ScrType=1 "
    "and a.AccessLevel>=0 and a.TargetID=b.ID and a.TargetType=0";
constexpr std::string_view kChildren =
    "select ID,Parent,UserID,FolderName,LastItemUpdate,FolderType,InheritParentAccess from Folders where Parent=?";
constexpr std::string_view kOneFolder =
    "select ID,Parent,UserID,FolderName,LastItemUpdate,FolderType,InheritParentAccess from Folders where ID=?";

// The level is a parameter because kChildren and kOneFolder select no AccessLevel. Columns are
// read by name, so the four statements can share this function as long as each selects the six
// columns used here.
FolderListRow ReadListRow(const db::Result& result, std::size_t row, std::int32_t level) {
  FolderListRow folder;
  folder.ID = VariantToLong(result.at(row, "ID"));
  folder.FolderName = VariantToText(result.at(row, "FolderName"));
  folder.Parent = VariantToLong(result.at(row, "Parent"));
  folder.UserID = VariantToLong(result.at(row, "UserID"));
  folder.FolderType = VariantToLong(result.at(row, "FolderType"));
  folder.LastItemUpdate = VariantToText(result.at(row, "LastItemUpdate"));
  folder.AccessLevel = level;
  return folder;
}

// One share received: the user whose folders are reached, and the level that applies to them in
// place of the levels in that user's own rows.
struct ShareGrant {
  std::int32_t sharingUser;
  std::int32_t level;
};

}  // namespace

// Collects the shares first and walks the folders afterwards, the user's own rights before the
// shares. That order sets the precedence, because rows enter the list through try_emplace, which
// keeps an existing entry.
int CDBConnect::GetOtherFolderFromUserID(std::int32_t userId, FolderListMap& list) {
  static constexpr std::string_view kMethod = "CDBConnect::GetOtherFolderFromUserID";
  std::vector<ShareGrant> grants;
  db::Result result;
  // With TargetType 1 the target is a user and with 2 a group, so the given user is the receiver
  // here and ScrID is the one who shares.
  if (!Query(kMethod, "select ScrID,AccessLevel from Routing where TargetID=? and ScrType=0 and TargetType=1",
             {userId}, result)) {
    return kDbFailure;
  }
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    grants.push_back({VariantToLong(result.at(row, "ScrID")), VariantToLong(result.at(row, "AccessLevel"))});
  }
  db::Result groups;
  if (!Query(kMethod, "select GroupID from GroupUserMapping where UserID=?", {userId}, groups)) return kDbFailure;
  for (std::size_t group = 0; group < groups.rowCount(); ++group) {
    if (!Query(kMethod, "select ScrID,AccessLevel from Routing where TargetID=? and TargetType=2",
               {VariantToLong(groups.at(group, "GroupID"))}, result)) {
      return kDbFailure;
    }
    for (std::size_t row = 0; row < result.rowCount(); ++row) {
      grants.push_back({VariantToLong(result.at(row, "ScrID")), VariantToLong(result.at(row, "AccessLevel"))});
    }
  }
  // Only tells whether the user has a direct right on an existing folder; GetListFolders reads the
  // folders itself.
  if (!Query(kMethod,
             "select b.ScrID,b.AccessLevel from Folders as a, Routing as b where b.ScrID=? and b.TargetID=a.ID and "
             "b.ScrType=0 and b.TargetType=0",
             {userId}, result)) {
    return kDbFailure;
  }
  // The results of the sources are not checked: a failing source is logged and the next goes on.
  if (!result.empty()) GetListFolders(userId, 0, list, true);
  for (const ShareGrant& grant : grants) GetListFolders(grant.sharingUser, grant.level, list, false);
  return kDbSuccess;
}

// Gathers all folders of the source in found before any walk starts, because both walks treat a
// folder in found as one with an entry of its own. A source without rows is no failure; only
// kDbFailure ends the call early.
int CDBConnect::GetListFolders(std::int32_t sourceId, std::int32_t level, FolderListMap& list, bool useRowLevel) {
  FolderListMap found;
  if (GetMapListFoldersFromUser(sourceId, level, found, useRowLevel) == kDbFailure) return kDbFailure;
  if (GetMapListFoldersFromGroup(sourceId, level, found, useRowLevel) == kDbFailure) return kDbFailure;
  if (found.empty()) return kDbNoRows;
  // Folders each walk has entered in this call; a Parent chain that loops ends.
  std::set<std::int32_t> parentsSeen;
  // Kept apart from parentsSeen, so that a folder passed on the way up can still be entered on the
  // way down. Both sets last for the whole loop, so no folder is entered twice in the same
  // direction.
  std::set<std::int32_t> childrenSeen;
  for (const auto& [id, entry] : found) {
    // Level 0 is what WalkParents gives a folder listed only as an ancestor. If an earlier source
    // listed folder 5 that way and this one grants it with level 2, the entry rises to 2 and its
    // other fields stay. The pass over the user's own rights has level 0 and changes nothing.
    if (auto listed = list.find(id); listed != list.end() && listed->second.AccessLevel == 0) {
      listed->second.AccessLevel = level;
    }
    // A folder below another brings in its ancestors; one at the top level, with a Parent of 0 or
    // less, brings in its inheriting sub-folders.
    if (entry.Parent > 0) {
      WalkParents(entry.Parent, list, found, parentsSeen);
    } else {
      WalkChildren(id, entry.AccessLevel, list, found, childrenSeen);
    }
    // Both walks leave out the folders in found, so this is where they enter the list during this
    // call.
    list.try_emplace(id, entry);
  }
  return kDbSuccess;
}

int CDBConnect::ReadFolderListRows(std::string_view method, std::string_view sql, std::int32_t sourceId,
                                   std::int32_t level, FolderListMap& found, bool useRowLevel) {
  db::Result result;
  // Both callers log this same line number; the method name tells them apart.
  if (!Query(method, sql, {sourceId}, result, std::source_location::current(), LogCase::kLower)) return kDbFailure;
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    const std::int32_t rowLevel = VariantToLong(result.at(row, "AccessLevel"));
    FolderListRow folder = ReadListRow(result, row, useRowLevel ? rowLevel : level);
    // The first row of a folder stays. GetListFolders reads the user's rows before the group rows,
    // so a direct right wins over one that comes through a group.
    found.try_emplace(folder.ID, std::move(folder));
  }
  return kDbSuccess;
}

int CDBConnect::GetMapListFoldersFromUser(std::int32_t sourceId, std::int32_t level, FolderListMap& found,
                                          bool useRowLevel) {
  return ReadFolderListRows("CDBConnect::GetMapListFoldersFromUser", kUserRightFolders, sourceId, level, found,
                            useRowLevel);
}

int CDBConnect::GetMapListFoldersFromGroup(std::int32_t sourceId, std::int32_t level, FolderListMap& found,
                                           bool useRowLevel) {
  return ReadFolderListRows("CDBConnect::GetMapListFoldersFromGroup", kGroupRightFolders, sourceId, level, found,
                            useRowLevel);
}

int CDBConnect::GetChildFolder(std::int32_t folderId, std::int32_t level, FolderListMap& list,
                               const FolderListMap& found) {
  std::set<std::int32_t> visited;
  return WalkChildren(folderId, level, list, found, visited);
}

int CDBConnect::WalkChildren(std::int32_t folderId, std::int32_t level, FolderListMap& list,
                             const FolderListMap& found, std::set<std::int32_t>& visited) {
  // Marks the folder as entered and ends a Parent loop in one step.
  if (!visited.insert(folderId).second) return kDbNoRows;
  db::Result result;
  if (!Query("CDBConnect::GetChildFolder", kChildren, {folderId}, result, std::source_location::current(),
             LogCase::kLower)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  std::set<std::int32_t> inheriting;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    FolderListRow child = ReadListRow(result, row, level);
    // A folder in found has a right of its own, so the level passed down must not replace it.
    if (found.contains(child.ID) || visited.contains(child.ID)) continue;
    // Skipping the child also cuts off everything below it, since only folders in inheriting are
    // walked further. A NULL flag reads as 0 and cuts the branch as well.
    if (VariantToLong(result.at(row, "InheritParentAccess")) == 0) continue;
    inheriting.insert(child.ID);
    // The child is walked even when the list already has it: its existing row stays, but its
    // sub-folders may still be missing.
    list.try_emplace(child.ID, std::move(child));
  }
  // The results are ignored, so a branch that cannot be read is logged, its siblings are still
  // listed and this call reports success.
  for (const std::int32_t child : inheriting) WalkChildren(child, level, list, found, visited);
  return kDbSuccess;
}

int CDBConnect::GetParentFolder(std::int32_t folderId, FolderListMap& list, const FolderListMap& found) {
  std::set<std::int32_t> visited;
  return WalkParents(folderId, list, found, visited);
}

int CDBConnect::WalkParents(std::int32_t folderId, FolderListMap& list, const FolderListMap& found,
                            std::set<std::int32_t>& visited) {
  // Iterative: one statement per folder up the chain, ending at a root, a folder of the source
  // (its own entry continues the walk) or a folder already entered.
  std::int32_t current = folderId;
  int outcome = kDbSuccess;
  bool first = true;
  while (visited.insert(current).second) {
    db::Result result;
    if (!Query("CDBConnect::GetParentFolder", kOneFolder, {current}, result, std::source_location::current(),
               LogCase::kLower)) {
      return kDbFailure;
    }
    if (result.empty()) {
      // Only a missing starting folder is reported. Further up it is the normal end: from folder 3
      // with Parent -1, the walk lists 3, finds no row for -1 and returns kDbSuccess.
      if (first) outcome = kDbNoRows;
      break;
    }
    first = false;
    if (found.contains(current)) break;
    // Level 0 marks a folder listed only because it lies on the way to a granted one;
    // GetListFolders may raise it for a later source.
    FolderListRow folder = ReadListRow(result, 0, 0);
    // Read before folder is moved into the list, since the walk goes on from it.
    const std::int32_t parent = folder.Parent;
    list.try_emplace(current, std::move(folder));
    current = parent;
  }
  return outcome;
}

}  // namespace korvel::common
