// SPDX-License-Identifier: Apache-2.0
// The folder list of a user: every folder he may see, with his level on it.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/data/db_connect.h"

namespace korvel::server {
namespace {

// The second stage of the list stores its errors under the list's own name.
constexpr const char* kListMethod = "CDBConnect::GetListFolders";

// Ends in a space because ChildWalk and ParentWalk append their own where clause. AccessLevel is
// not among the columns, so both walks must hand the level to FolderRowAt; InheritParentAccess is
// read by ChildWalk alone.
constexpr std::string_view kFolderColumns =
    "select ID,Parent,UserID,FolderName,LastItemUpdate,FolderType,InheritParentAccess from Folders ";

// The level is a parameter, not a column read, because it may come from a Routing row, from a
// share grant, or be a plain 0 for an ancestor.
ServerFolderRow FolderRowAt(const platform::db::Result& rows, std::size_t i, std::int32_t level) {
  ServerFolderRow row;
  row.ID = CDBConnect::VariantToLong(rows.at(i, "ID"));
  row.FolderName = CDBConnect::VariantToText(rows.at(i, "FolderName"));
  row.Parent = CDBConnect::VariantToLong(rows.at(i, "Parent"));
  row.UserID = CDBConnect::VariantToLong(rows.at(i, "UserID"));
  row.FolderType = CDBConnect::VariantToLong(rows.at(i, "FolderType"));
  row.LastItemUpdate = CDBConnect::VariantToText(rows.at(i, "LastItemUpdate"));
  row.AccessLevel = level;
  return row;
}

}  // namespace

// Climbs from folderId through Parent and copies each row without access into output. It stops
// with false at the first folder that is not in rows or has a level above 0, and returns true only
// for a cycle. With 7 under 5 under 2 and levels 0, 0 and 15, a call for 7 adds 7 and 5 and stops
// at 2.
bool CollectParentsWithoutAccess(std::int32_t folderId, const ServerFolderMap& rows, ServerFolderMap& output) {
  std::unordered_set<std::int32_t> visited;
  std::int32_t current = folderId;
  for (;;) {
    auto found = rows.find(current);
    if (found == rows.end() || found->second.AccessLevel > 0) return false;
    if (!visited.insert(current).second) return true;  // the chain came back: a cycle
    output.emplace(found->first, found->second);
    current = found->second.Parent;
  }
}

// Gathers the share grants first, then fills the list from the user's own rights, then from each
// sharing user, and prunes it last. A failed grant query returns before the list is touched. The
// order of sources matters: entries are added with emplace, so an earlier source keeps its row and
// a later one can only replace a level of 0.
int CDBConnect::GetListFolders(std::int32_t userId, ServerFolderMap& list) {
  if (userId < 0) return kStatusNotLoggedIn;
  ReadSnapshot snapshot(*this);
  std::vector<ShareGrant> grants;
  platform::db::Result rows;
  if (!Query(kListMethod,
             "select ScrID,AccessLevel from Routing where TargetID=? and ScrType=0 and TargetType=1 order by ID",
             {userId}, rows)) {
    return kStatusOperationFailed;
  }
  for (std::size_t i = 0; i < rows.rowCount(); ++i) {
    grants.push_back({VariantToLong(rows.at(i, "ScrID")), VariantToLong(rows.at(i, "AccessLevel"))});
  }
  platform::db::Result groups;
  if (!Query(kListMethod, "select GroupID from GroupUserMapping where UserID=? order by ID", {userId}, groups)) {
    return kStatusOperationFailed;
  }
  // Grants to the user's groups go behind the direct ones, and one sharing user may appear several
  // times. The first nonzero level wins, not the highest: grants of 1 and then 15 from the same
  // user leave his folder at 1.
  for (std::size_t g = 0; g < groups.rowCount(); ++g) {
    if (!Query(kListMethod, "select ScrID,AccessLevel from Routing where TargetID=? and TargetType=2 order by ID",
               {VariantToLong(groups.at(g, "GroupID"))}, rows)) {
      return kStatusOperationFailed;
    }
    for (std::size_t i = 0; i < rows.rowCount(); ++i) {
      grants.push_back({VariantToLong(rows.at(i, "ScrID")), VariantToLong(rows.at(i, "AccessLevel"))});
    }
  }

  // Errors inside the second stage are kept for the log; the rows gathered so far are sent.
  AddFoldersOfSource(userId, 0, true, list);
  // The user's own folders were already added with the levels of their Routing rows, so a grant
  // that names himself is skipped.
  for (const ShareGrant& grant : grants) {
    if (grant.sharingUserId != userId) AddFoldersOfSource(grant.sharingUserId, grant.accessLevel, false, list);
  }

  if (list.empty()) return kStatusSuccess;
  // Folders without access that lead nowhere go: a leaf of level 0 or below, and the ancestors
  // above it that have no access either.
  const ServerFolderMap copy = list;
  // Maps a parent to its listed children. A folder that is its own parent is left out, or it would
  // count as its own child.
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> children;
  for (const auto& [id, row] : copy) {
    if (row.Parent != id) children[row.Parent].push_back(id);
  }
  auto childrenOf = [&](std::int32_t id) -> const std::vector<std::int32_t>* {
    auto found = children.find(id);
    return found == children.end() ? nullptr : &found->second;
  };
  ServerFolderMap marked;
  // Candidates are collected in a separate map, since both this loop and the climb read the full,
  // unchanged set of rows.
  for (const auto& [id, row] : list) {
    if (row.AccessLevel > 0 || childrenOf(id) != nullptr || row.Parent == id) continue;
    marked.emplace(id, row);
    if (CollectParentsWithoutAccess(row.Parent, copy, marked)) ReportCycle(kListMethod, row.Parent);
  }
  // An ancestor stays while any of its listed children stays, so that no kept folder loses
  // the folder above it.
  for (bool changed = true; changed;) {
    // Repeats until nothing changes, because unmarking a folder can save the one above it. Take 2
    // over 5 over the leaves 7 and 8, with access only on 8: 7, 5 and 2 are marked, 8 saves 5, 5
    // then saves 2, and only 7 is removed. The loop ends because marked only shrinks.
    changed = false;
    for (auto it = marked.begin(); it != marked.end();) {
      const auto* kids = childrenOf(it->first);
      const bool keptChild = kids != nullptr && std::any_of(kids->begin(), kids->end(), [&](std::int32_t child) {
                               return marked.count(child) == 0;
                             });
      if (keptChild) {
        it = marked.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
  }
  for (const auto& entry : marked) list.erase(entry.first);
  return kStatusSuccess;
}

// Collects the source's folders in temp before touching list, as both walks need the whole set to
// leave those folders to this loop. With useRowLevel the levels come from the Routing rows,
// otherwise each folder gets the given level.
int CDBConnect::AddFoldersOfSource(std::int32_t sourceUserId, std::int32_t level, bool useRowLevel,
                                   ServerFolderMap& list) {
  ServerFolderMap temp;
  if (GetMapListFoldersFromUser(sourceUserId, level, useRowLevel, temp) == kStatusOperationFailed) return kStatusOperationFailed;
  if (GetMapListFoldersFromGroup(sourceUserId, level, useRowLevel, temp) == kStatusOperationFailed) return kStatusOperationFailed;
  if (temp.empty()) return kStatusNotFound;
  for (const auto& [id, entry] : temp) {
    // A folder listed at level 0 by an earlier source, perhaps only as an ancestor, takes this
    // source's level here; the emplace at the end of the loop leaves an existing entry alone.
    auto present = list.find(id);
    if (present != list.end() && present->second.AccessLevel == 0 && present->second.Parent > 0) {
      present->second.AccessLevel = level;
    }
    // A folder below another brings in its ancestors so that it can be reached from the top; a
    // folder at the top passes its level down to inheriting children.
    if (entry.Parent > 0) {
      GetParentFolder(entry.Parent, list, temp);
    } else {
      GetChildFolder(id, entry.AccessLevel, list, temp);
    }
    list.emplace(id, entry);
  }
  return kStatusSuccess;
}

// An empty result gives kStatusNotFound, which AddFoldersOfSource does not treat as a failure, so
// the group query still runs after an empty user query.
int CDBConnect::AddFolderRows(const char*, const platform::db::Result& rows, std::int32_t level, bool useRowLevel,
                              ServerFolderMap& temp) {
  if (rows.empty()) return kStatusNotFound;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) {
    const std::int32_t rowLevel = useRowLevel ? VariantToLong(rows.at(i, "AccessLevel")) : level;
    ServerFolderRow row = FolderRowAt(rows, i, rowLevel);
    temp.emplace(row.ID, std::move(row));  // the first row of a folder wins
  }
  return kStatusSuccess;
}

// Must run before the group query: temp keeps the first row of a folder, so a direct right, even
// level 0, hides whatever a group would give.
int CDBConnect::GetMapListFoldersFromUser(std::int32_t sourceUserId, std::int32_t level, bool useRowLevel,
                                          ServerFolderMap& temp) {
  platform::db::Result rows;
  if (!Query(kListMethod,
             "select b.ID,b.Parent,b.UserID,b.FolderName,b.LastItemUpdate,b.FolderType,a.AccessLevel from "
             "Routing as a,Folders as b where a.ScrID=? and a.ScrType=0 and a.TargetID=b.ID and a.TargetType=0 "
             "order by a.ID",
             {sourceUserId}, rows)) {
    return kStatusOperationFailed;
  }
  return AddFolderRows(kListMethod, rows, level, useRowLevel, temp);
}

// Negative group levels are filtered out in the SQL, so they never take the place of another
// group's row for the same folder.
int CDBConnect::GetMapListFoldersFromGroup(std::int32_t sourceUserId, std::int32_t level, bool useRowLevel,
                                           ServerFolderMap& temp) {
  platform::db::Result rows;
  if (!Query(kListMethod,
             "select b.ID,b.Parent,b.UserID,b.FolderName,b.LastItemUpdate,b.FolderType,a.AccessLevel from "
             "Routing as a,Folders as b,GroupUserMapping as c where a.ScrID=c.GroupID and c.UserID=? and "
             "a.ScrType=1 and a.AccessLevel>=0 and a.TargetID=b.ID and a.TargetType=0 order by a.ID",
             {sourceUserId}, rows)) {
    return kStatusOperationFailed;
  }
  return AddFolderRows(kListMethod, rows, level, useRowLevel, temp);
}

// The start folder counts as visited, so a chain that leads back to it is reported and not listed
// again.
int CDBConnect::GetChildFolder(std::int32_t folderId, std::int32_t level, ServerFolderMap& list,
                               const ServerFolderMap& temp) {
  std::unordered_set<std::int32_t> visited{folderId};
  return ChildWalk(folderId, level, list, temp, visited);
}

int CDBConnect::ChildWalk(std::int32_t folderId, std::int32_t level, ServerFolderMap& list,
                          const ServerFolderMap& temp, std::unordered_set<std::int32_t>& visited) {
  // All inheriting children of a folder go in before the walk goes on below the first of them.
  std::vector<std::int32_t> pending{folderId};
  bool foundAny = false;
  while (!pending.empty()) {
    const std::int32_t parent = pending.front();
    pending.erase(pending.begin());
    platform::db::Result rows;
    if (!Query(kListMethod, std::string(kFolderColumns) + "where Parent=? order by ID", {parent}, rows)) {
      return kStatusOperationFailed;
    }
    if (rows.empty()) continue;
    foundAny = true;
    std::vector<std::int32_t> children;
    for (std::size_t i = 0; i < rows.rowCount(); ++i) {
      const std::int32_t childId = VariantToLong(rows.at(i, "ID"));
      // A child in temp gets its own level from the caller, and one that does not inherit ends the
      // walk there; in both cases nothing below it is visited from here.
      if (temp.count(childId) != 0 || VariantToLong(rows.at(i, "InheritParentAccess")) == 0) continue;
      if (!visited.insert(childId).second) {
        ReportCycle(kListMethod, childId);
        continue;
      }
      // An entry already in the list keeps its level, but the walk still goes on below it.
      list.emplace(childId, FolderRowAt(rows, i, level));
      children.push_back(childId);
    }
    // Putting the children in front makes the walk depth first: if 1 has children 2 and 3, and 2
    // has child 4, the folders are expanded as 1, 2, 4, 3.
    pending.insert(pending.begin(), children.begin(), children.end());
  }
  return foundAny ? kStatusSuccess : kStatusNotFound;
}

int CDBConnect::GetParentFolder(std::int32_t folderId, ServerFolderMap& list, const ServerFolderMap& temp) {
  std::unordered_set<std::int32_t> visited;
  return ParentWalk(folderId, list, temp, visited);
}

// Adds the ancestors from folderId upward until a Parent below 1, a missing row, a cycle or a
// folder in temp. Rows added before a failed query stay in the list.
int CDBConnect::ParentWalk(std::int32_t folderId, ServerFolderMap& list, const ServerFolderMap& temp,
                           std::unordered_set<std::int32_t>& visited) {
  std::int32_t current = folderId;
  bool first = true;
  for (;;) {
    if (current < 1) return kStatusSuccess;
    if (!visited.insert(current).second) {
      ReportCycle(kListMethod, current);
      return kStatusSuccess;
    }
    platform::db::Result rows;
    if (!Query(kListMethod, std::string(kFolderColumns) + "where ID=? order by ID", {current}, rows)) {
      return kStatusOperationFailed;
    }
    // Only a missing start folder is reported as not found; a gap higher up just ends the chain.
    if (rows.empty()) return first ? kStatusNotFound : kStatusSuccess;
    first = false;
    // A folder of the source's own set is put in by the caller with its own level.
    if (temp.count(current) != 0) return kStatusSuccess;
    // Ancestors come in as structure only, with level 0.
    ServerFolderRow row = FolderRowAt(rows, 0, 0);
    current = row.Parent;
    // An ancestor already listed with access keeps its level, since emplace does not overwrite it
    // with 0.
    list.emplace(row.ID, std::move(row));
  }
}

}  // namespace korvel::server
