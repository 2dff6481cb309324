// SPDX-License-Identifier: Apache-2.0
// Folders: creation with the owner's right, changes, deletion of whole sub-trees, readers.
#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>

#include "common/admin_data/db_connect.h"
#include "common/admin_data/db_dates.h"
#include "common/database_lock.h"
#include "common/item_folder.h"
#include "common/sql_text.h"
#include "common/time_text.h"
#include "platform/base/name_compare.h"

namespace korvel::common {

namespace db = platform::db;

namespace {

// Keeps the tree of Folders rows, which are linked by Parent, and gives each method's outcome as a
// status code, with the data in reference parameters. Creation and deletion each touch several
// tables, so each runs in one transaction under DatabaseLock. Deletion goes in stages:
// ReadFolderRemoval sorts the sub-tree into folders to delete and folders to move, the row changes
// are committed, and only then are item files removed. DatabaseLock must let a thread that holds
// it take it again, because NewFolder and DeleteFolder call methods that lock it themselves.
constexpr std::int32_t kFullAccess = 15;

}  // namespace

// Folds a taken name and a failed query into the same kDbFailure. NewFolder and UpdateFolder call
// FindFolderName directly, so that they can still tell the two apart.
int CDBConnect::CheckFolderName(std::int32_t ownerId, std::int32_t parentId, std::string_view name,
                                std::int32_t excludeId) {
  return FindFolderName(ownerId, parentId, name, excludeId) == NameState::kFree ? kDbSuccess : kDbFailure;
}

// Looks for another folder with this name under the same parent and owner. excludeId takes the
// folder being changed out of the search, so that it does not collide with its own row; NewFolder
// passes 0 because its folder has no ID yet.
CDBConnect::NameState CDBConnect::FindFolderName(std::int32_t ownerId, std::int32_t parentId, std::string_view name,
                                                 std::int32_t excludeId) {
  // Names are stored as EscapedSqlText leaves them, so the wanted name is escaped first and folded
  // second; comparing the raw text would miss stored names that escaping had changed.
  const std::string wanted = platform::base::FoldName(EscapedSqlText(name));
  db::Result result;
  // Every owner below 0 is public; folders of one owner (or all public ones) share names, which
  // compare by the shared rule inside the engine.
  const bool found =
      ownerId < 0 ? Query("CDBConnect::CheckFolderName",
                          "select ID from Folders where Parent=? and UserID<0 and korvel_fold(FolderName)=? and ID<>?",
                          {parentId, wanted, excludeId}, result)
                  : Query("CDBConnect::CheckFolderName",
                          "select ID from Folders where Parent=? and UserID=? and korvel_fold(FolderName)=? and ID<>?",
                          {parentId, ownerId, wanted, excludeId}, result);
  if (!found) return NameState::kFailed;
  if (!result.empty()) return NameState::kTaken;
  return NameState::kFree;
}

// Inserts the folder and then its owner's right, and commits only when both have succeeded, so
// that no owned folder is stored without the right. newId is written after the commit, so on any
// failure the caller's value stays as it was.
int CDBConnect::NewFolder(std::int32_t& newId, const std::string& name, std::int32_t folderType,
                          std::int32_t parentId, std::int32_t ownerId, std::int32_t inherit) {
  static constexpr std::string_view kMethod = "CDBConnect::NewFolder";
  if (const int check = NameCheckResult(FindFolderName(ownerId, parentId, name, 0)); check != kDbSuccess) {
    return check;
  }
  std::lock_guard lock(DatabaseLock());
  if (!connection_) return Fail(kMethod, ConnectionError(), std::source_location::current());
  db::Transaction transaction(*connection_);
  if (!transaction.started()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  std::int64_t id = 0;
  if (!InsertReturningId(kMethod,
                         "insert into Folders(FolderName,Created,FolderType,Parent,UserID,InheritParentAccess,"
                         "LastItemUpdate) values(?,?,?,?,?,?,?)",
                         {EscapedSqlText(name), UtcDateColumnText(), folderType, parentId, ownerId, inherit,
                          MakeTimeStamp()},
                         id)) {
    return kDbFailure;
  }
  const auto folderId = static_cast<std::int32_t>(id);
  // For an owner of 0 or below this adds no row and still succeeds, so a public folder starts
  // without a right of its own.
  if (NewFolderIDMapSrcID(ownerId, 0, kFullAccess, folderId) != kDbSuccess) return kDbFailure;
  if (!transaction.commit()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  newId = folderId;
  return kDbSuccess;
}

// Tells a missing folder (kDbNoRows) from a query that failed (kDbFailure).
int CDBConnect::CheckFolder(std::int32_t folderId) {
  db::Result result;
  if (!Query("CDBConnect::CheckFolder", "select ID from Folders where ID=?", {folderId}, result)) return kDbFailure;
  return result.empty() ? kDbNoRows : kDbSuccess;
}

// Climbs from the new parent towards the top and reports a cycle when it meets the folder itself.
// With folder 7 below folder 3, moving 3 under 7 reads 7, then its parent 3, and sets cycle. The
// return value says only whether the rows could be read; the answer is in cycle.
bool CDBConnect::WouldMakeCycle(std::int32_t folderId, std::int32_t newParentId, bool& cycle) {
  cycle = false;
  std::set<std::int32_t> visited;
  std::int32_t current = newParentId;
  // A parent of 0 or below means top level, so moving a folder there ends the loop at once. The
  // visited set ends it when the stored rows already form a loop that does not contain folderId.
  while (current > 0 && visited.insert(current).second) {
    if (current == folderId) {
      cycle = true;
      return true;
    }
    std::int32_t parent = 0;
    const int read = ReadLong("CDBConnect::UpdateFolder", "select Parent from Folders where ID=?", current, "Parent",
                              parent);
    if (read == kDbFailure) return false;
    // A parent whose row is gone ends the chain like a top-level folder, without an error.
    if (read == kDbNoRows) break;
    current = parent;
  }
  return true;
}

// Rewrites name, parent and inheritance together, so the caller must pass the current value of
// whatever is to stay the same. ownerId serves only the name check; the owner stored in the row is
// not changed.
int CDBConnect::UpdateFolder(std::int32_t folderId, std::int32_t ownerId, const std::string& name,
                             std::int32_t parentId, std::int32_t inherit, std::int32_t checkName) {
  static constexpr std::string_view kMethod = "CDBConnect::UpdateFolder";
  if (checkName != 0) {
    if (const int check = NameCheckResult(FindFolderName(ownerId, parentId, name, folderId)); check != kDbSuccess) {
      return check;
    }
  }
  bool cycle = false;
  // Checked even when checkName is 0, because a loop in Parent would cut the folders in it off
  // from the top level.
  if (!WouldMakeCycle(folderId, parentId, cycle)) return kDbFailure;
  if (cycle) {
    return FailText(kMethod, "A folder cannot be moved into itself or into one of its sub-folders.",
                    std::source_location::current());
  }
  std::lock_guard lock(DatabaseLock());
  return UpdateRecord(
      kMethod, "folder",
      "update Folders set FolderName=?,Parent=?,InheritParentAccess=?,LastItemUpdate=?,Modified=? where ID=?",
      {EscapedSqlText(name), parentId, inherit, MakeTimeStamp(), UtcDateColumnText(), folderId});
}

namespace {

// Public folders (every owner below 0) have one owner between them.
bool SameOwner(std::int32_t a, std::int32_t b) { return a == b || (a < 0 && b < 0); }

}  // namespace

// Fills removal.deleted with the owner's folders at and below the roots, and removal.moved with
// other owners' folders found directly under them. Take root 5 with children 6, 7 and 8, where 7
// has another owner and 6 has a child 10: deleted becomes 10, 6, 8, 5 and moved becomes 7. The
// lists are appended to, so removal should come in empty.
bool CDBConnect::CollectOwnedSubtree(std::string_view method, const IdList& roots, std::int32_t owner,
                                     FolderRemoval& removal) {
  if (roots.empty()) return true;
  db::Result result;
  if (!Query(method, "select ID,Parent,UserID from Folders order by ID", {}, result)) return false;
  struct Child {
    std::int32_t id;
    std::int32_t owner;
  };
  // Keyed by Parent. A multimap keeps entries with equal keys in the order of insertion, so the
  // query's order by ID is what puts sisters in ID order here.
  std::multimap<std::int32_t, Child> children;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    children.emplace(VariantToLong(result.at(row, "Parent")),
                     Child{VariantToLong(result.at(row, "ID")), VariantToLong(result.at(row, "UserID"))});
  }
  // Depth-first through the owner's folders, each listed once after its sub-folders, sisters in
  // the order of their IDs (the order the console's tree deletes them in, one by one); another
  // owner's folder ends the walk there and moves, whole. A loop in Parent ends at the first
  // folder seen again.
  std::set<std::int32_t> visited;
  struct Frame {
    std::int32_t id;
    bool expanded;
  };
  std::vector<Frame> stack;
  // Pushed in reverse, so that the first root is on top of the stack and is walked first.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, false});
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    if (frame.expanded) {
      removal.deleted.push_back(frame.id);
      continue;
    }
    // A folder can be on the stack twice, for instance as a root and as the child of another root;
    // the second time is dropped here.
    if (!visited.insert(frame.id).second) continue;
    // The folder goes back under its children, marked as expanded, and so comes off the stack for
    // the deleted list after all of them.
    stack.push_back({frame.id, true});
    const auto range = children.equal_range(frame.id);
    // Marks where this folder's children begin, so that the reversal below leaves its own frame
    // and those of folders still waiting in place.
    const std::size_t firstOwned = stack.size();
    for (auto child = range.first; child != range.second; ++child) {
      if (visited.contains(child->second.id)) continue;
      if (SameOwner(child->second.owner, owner)) {
        stack.push_back({child->second.id, false});
      } else {
        visited.insert(child->second.id);
        removal.moved.push_back(child->second.id);
      }
    }
    // The lowest ID on top, so that it is walked first.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(firstOwned), stack.end());
  }
  // A folder both below the owner's and one of the roots (DeleteUser) is deleted, not moved.
  const std::set<std::int32_t> deleted(removal.deleted.begin(), removal.deleted.end());
  std::erase_if(removal.moved, [&](std::int32_t id) { return deleted.contains(id); });
  return true;
}

// Only the listed folders get a new Parent; their sub-folders still point to them and so come
// along. Every top-level test here accepts -1: the climbs stop at 0 or below, and GetFolderFromID
// looks for Parent<1.
bool CDBConnect::MoveFoldersToTopLevel(std::string_view method, const IdList& folders) {
  for (const std::int32_t folder : folders) {
    if (!Exec(method, "update Folders set Parent=-1,LastItemUpdate=?,Modified=? where ID=?",
              {MakeTimeStamp(), UtcDateColumnText(), folder})) {
      return false;
    }
  }
  return true;
}

// Removes what refers to a folder before the folder itself. The TargetType=0 condition matters
// because TargetID is a user or group ID for other types: deleting folder 5 must not remove a
// share with user 5. It stops at the first failure and relies on the caller's transaction to keep
// the rows together.
bool CDBConnect::DeleteFolderRows(std::string_view method, const IdList& folders) {
  for (const std::int32_t folder : folders) {
    for (const std::string_view sql : {
             "delete from Routing where TargetID=? and TargetType=0",
             "delete from Items where FolderID=?",
             "delete from Folders where ID=?",
         }) {
      if (!Exec(method, sql, {folder})) return false;
    }
  }
  return true;
}

// Works on a best-effort basis: problems go to the log and not to the caller, since the rows are
// already gone when DeleteFolder calls this.
void CDBConnect::RemoveItemFiles(std::string_view method, const IdList& folders,
                                 const std::vector<std::pair<std::int32_t, std::string>>& files) {
  std::lock_guard lock(DatabaseLock());
  const std::set<std::int32_t> removedFolders(folders.begin(), folders.end());
  auto report = [&](const ItemFolderOutcome& outcome) {
    if (outcome.result == ItemFolderRemoval::kFailed || outcome.result == ItemFolderRemoval::kRefused) {
      LogReason(method, "item files kept: " + outcome.text, std::source_location::current());
    }
  };
  // Without a usable root nothing is removed, and the log gets an entry only when there was
  // something to remove.
  if (!IsUsableItemRoot(itemPath_)) {
    if (!folders.empty() || !files.empty()) {
      LogReason(method, "item files kept: the item path \"" + itemPath_ + "\" is not an absolute path",
                std::source_location::current());
    }
    return;
  }
  for (const std::int32_t folder : folders) report(RemoveItemFolder(itemPath_, folder));
  for (const auto& [folder, name] : files) {
    // A file in a folder removed above went with it, and an item without a file name has nothing
    // on disk to look for.
    if (!removedFolders.contains(folder) && !name.empty()) report(RemoveItemFile(itemPath_, folder, name));
  }
}

// Takes the owner from the folder itself, so the walk follows the folder's owner and not the user
// who asked. kDbNoRows for a missing folder is passed on, and the callers treat it differently.
int CDBConnect::ReadFolderRemoval(std::string_view method, std::int32_t folderId, FolderRemoval& removal) {
  std::int32_t owner = 0;
  const int found = ReadLong(method, "select UserID from Folders where ID=?", folderId, "UserID", owner);
  if (found != kDbSuccess) return found;
  return CollectOwnedSubtree(method, {folderId}, owner, removal) ? kDbSuccess : kDbFailure;
}

// Tells which folders DeleteFolder would delete, without changing anything. The folders that would
// move are not reported, and deleted is replaced only on success.
int CDBConnect::GetFolderRemoval(std::int32_t folderId, IdList& deleted) {
  FolderRemoval removal;
  const int found = ReadFolderRemoval("CDBConnect::GetFolderRemoval", folderId, removal);
  if (found == kDbSuccess) deleted = std::move(removal.deleted);
  return found;
}

int CDBConnect::DeleteFolder(std::int32_t folderId) {
  static constexpr std::string_view kMethod = "CDBConnect::DeleteFolder";
  std::lock_guard lock(DatabaseLock());
  if (!connection_) return Fail(kMethod, ConnectionError(), std::source_location::current());
  // The sub-tree is read inside the write transaction, so that no folder added meanwhile is
  // left without its parent.
  db::Transaction transaction(*connection_);
  if (!transaction.started()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  FolderRemoval removal;
  const int found = ReadFolderRemoval(kMethod, folderId, removal);
  if (found == kDbFailure) return kDbFailure;
  // A folder that no longer exists counts as deleted, so repeating a deletion succeeds.
  if (found == kDbNoRows) return kDbSuccess;
  if (!MoveFoldersToTopLevel(kMethod, removal.moved) || !DeleteFolderRows(kMethod, removal.deleted)) {
    return kDbFailure;
  }
  if (!transaction.commit()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  // Runs after the commit, because files cannot be rolled back: had the commit failed, the rows
  // would still be there with their files gone.
  if (itemStoreKind_ == 0) RemoveItemFiles(kMethod, removal.deleted, {});
  return kDbSuccess;
}

// Mode is the index into the statements: 0 by owner, 1 by parent, 2 by ID, 3 the owner's top
// level, 4 the public top level. Rows are appended, so the caller clears the vector if it is used
// again.
int CDBConnect::GetFolderFromID(int mode, std::int32_t id, std::vector<FolderRow>& rows) {
  static constexpr std::string_view kStatements[] = {
      "select ID,FolderName,FolderType from Folders where UserID=?",
      "select ID,FolderName,FolderType from Folders where Parent=?",
      "select ID,FolderName,FolderType from Folders where ID=?",
      "select ID,FolderName,FolderType from Folders where UserID=? and Parent<1",
      "select ID,FolderName,FolderType from Folders where UserID<0 and Parent<1",
  };
  // The upper bound has to follow the array when a statement is added; an unknown mode reads as no
  // rows.
  if (mode < 0 || mode > 4) return kDbNoRows;
  db::Params params;
  // Statement 4 has no placeholder, so no value may be bound for it.
  if (mode != 4) params.push_back(id);
  db::Result result;
  if (!Query("CDBConnect::GetFolderFromID", kStatements[mode], params, result)) return kDbFailure;
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    rows.push_back({VariantToLong(result.at(row, "ID")), VariantToText(result.at(row, "FolderName")),
                    VariantToLong(result.at(row, "FolderType"))});
  }
  return kDbSuccess;
}

// The output values are written only when the folder was found.
int CDBConnect::GetFolderFromFolderID(std::string& name, std::int32_t& folderType, std::int32_t& inherit,
                                      std::int32_t folderId) {
  db::Result result;
  if (!Query("CDBConnect::GetFolderFromFolderID",
             "select FolderName,FolderType,InheritParentAccess from Folders where ID=?", {folderId}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  const std::size_t row = result.rowCount() - 1;
  name = VariantToText(result.at(row, "FolderName"));
  folderType = VariantToLong(result.at(row, "FolderType"));
  inherit = VariantToLong(result.at(row, "InheritParentAccess"));
  return kDbSuccess;
}

// Runs the same query as GetFolderUserID with the parameters the other way round. Both are 32-bit
// integers, so the compiler accepts swapped variables without a word.
int CDBConnect::GetUserIDFromFolderID(std::int32_t& ownerId, std::int32_t folderId) {
  return ReadLong("CDBConnect::GetUserIDFromFolderID", "select UserID from Folders where ID=?", folderId, "UserID",
                  ownerId);
}

int CDBConnect::GetFolderUserID(std::int32_t folderId, std::int32_t& ownerId) {
  return ReadLong("CDBConnect::GetFolderUserID", "select UserID from Folders where ID=?", folderId, "UserID",
                  ownerId);
}

int CDBConnect::GetFolderParentID(std::int32_t folderId, std::int32_t& parentId) {
  return ReadLong("CDBConnect::GetFolderParentID", "select Parent from Folders where ID=?", folderId, "Parent",
                  parentId);
}

int CDBConnect::GetFolderInheritParentAccess(std::int32_t folderId, std::int32_t& inherit) {
  return ReadLong("CDBConnect::GetFolderInheritParentAccess", "select InheritParentAccess from Folders where ID=?",
                  folderId, "InheritParentAccess", inherit);
}

// kDbSuccess means only that the row was read; whether the folder is marked as a system folder is
// in systemFolder.
int CDBConnect::CheckSystemFolder(std::int32_t folderId, std::int32_t& systemFolder) {
  return ReadLong("CDBConnect::CheckSystemFolder", "select SystemFolder from Folders where ID=?", folderId,
                  "SystemFolder", systemFolder);
}

}  // namespace korvel::common
