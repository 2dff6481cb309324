// SPDX-License-Identifier: Apache-2.0
// The share merge and the folder commit of CFolderTree: the user's own shares in line with the
// server before the folder phase, the local names and parents of all shares sent after it.
#include <algorithm>
#include <set>

#include "addin/deal_message.h"
#include "addin/sync/folder_tree.h"
#include "addin/sync/sync_log.h"
#include "common/protocol/status_code.h"

namespace korvel::addin {
namespace {

constexpr int kMaxParentChain = 256;

const ServerFolderRecord* FindRecord(const std::vector<ServerFolderRecord>& list, std::int32_t id) {
  for (const ServerFolderRecord& record : list)
    if (record.ID == id) return &record;
  return nullptr;
}

bool IsSomeParent(const std::vector<ServerFolderRecord>& list, std::int32_t id) {
  return std::any_of(list.begin(), list.end(), [&](const ServerFolderRecord& r) { return r.ParentID == id; });
}

// The name the server gave a folder whose local name was changed only to keep it apart from
// another folder: "name (n)". A name the user chose himself is his.
bool IsNumberedFrom(const std::string& local, const std::string& server) {
  if (local.size() <= server.size() + 3 || local.compare(0, server.size(), server) != 0) return false;
  std::string rest = local.substr(server.size());
  if (rest.compare(0, 2, " (") != 0 || rest.back() != ')') return false;
  std::string number = rest.substr(2, rest.size() - 3);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace

int CFolderTree::MergeServerFolders(CServerConnection& connection, const std::vector<ServerFolderRecord>& serverFolders) {
  if (!root_) return 1;
  untickedThisMerge_.clear();
  createdThisMerge_.clear();
  mergeChangedServer_ = false;
  for (TreeNode* node : Nodes()) UpdateServerShare(connection, node);
  DeleteRemovedShares(connection);
  RemoveDeletedShares(connection, serverFolders);
  SaveLocalShareList();
  return 0;
}

void CFolderTree::UpdateServerShare(CServerConnection& connection, TreeNode* node) {
  CFolder& f = *node->Folder();
  FolderInfoRecord& info = f.Info();
  const bool own = IsOwnFolderNode(node);
  if (own && info.shareKind == kOwnShare && (info.serverFolderId == 0 || !settings_.configured)) {
    if (!settings_.configured) info.serverFolderId = 0;  // created again: NewFolder answers an existing one
    NewServerFolder(connection, node);
  } else if (own && info.shareKind == kNotShared && f.OnServer()) {
    // The user unticked it. A failed deletion keeps the id, so the next run tries again. The
    // folder phase of this run must not bind the server's folder to a local one again.
    untickedThisMerge_.insert(f.ServerId());
    lists_.skipFolderIds.insert(f.ServerId());
    const int status = connection.DeleteFolder(f.ServerId());
    if (status == 0 || status == common::kStatusNotFound) {
      mergeChangedServer_ = true;
      info.serverFolderId = 0;
    } else {
      SyncLogError("DeleteFolder failed, return " + std::to_string(status));
    }
  } else if (own && info.shareKind == kOwnShare && f.OnServer() &&
             info.parentFolderId != node->Parent()->Folder()->ServerId()) {
    // Moved locally: the parent must be on the server; the commit tells the server.
    NewServerFolder(connection, node->Parent());
    if (node->Parent()->Folder()->ServerId() != 0) info.parentFolderId = node->Parent()->Folder()->ServerId();
  } else {
    RefreshOwnerFolderName(node);
  }
  f.Save(*store_, &lists_);
}

int CFolderTree::NewServerFolder(CServerConnection& connection, TreeNode* node, int depth) {
  if (!node || node == root_.get()) return 0;
  CFolder& f = *node->Folder();
  if (f.Info().serverFolderId != 0) return 0;
  if (depth > kMaxParentChain || !IsOwnFolderNode(node)) return 1;
  TreeNode* parent = node->Parent();
  if (parent != root_.get() && parent->Folder()->Info().serverFolderId == 0) {
    if (const int status = NewServerFolder(connection, parent, depth + 1); status != 0) return status;
  }
  NewFolderRequest request;
  request.FolderName = f.Name();
  request.ParentID = parent->Folder()->ServerId();  // the store root gives -1
  request.Owner = settings_.myUserId;
  request.FolderType = f.FolderType();
  request.SystemFolder = f.IsDefaultFolder() ? 1 : 0;
  std::int32_t id = 0;
  OleDate stamp = 0;
  if (const int status = connection.NewFolder(id, stamp, request); status != 0 || id <= 0) {
    SyncLog(SyncLogLevel::Warning, "NewFolder: " + f.Name() + " failed! Return: " + std::to_string(status));
    return status != 0 ? status : 1;
  }
  SyncLogInfo("NewFolder :" + f.Name() + " OK! id : " + std::to_string(id) + ", time = " + std::to_string(stamp));
  FolderInfoRecord& info = f.Info();
  if (info.shareKind != kOwnShare) {
    SyncLogInfo("Not a local share");
    info.shareKind = kOwnShare;
    info.impliedShare = 1;
  }
  createdThisMerge_.insert(id);
  mergeChangedServer_ = true;
  info.timeStamp = stamp;
  info.serverFolderId = static_cast<std::uint32_t>(id);
  info.parentFolderId = request.ParentID;
  f.Save(*store_, &lists_);
  return 0;
}

void CFolderTree::DeleteRemovedShares(CServerConnection& connection) {
  const std::vector<LocalShareRecord> inTree = OwnShares();
  std::vector<LocalShareRecord> failed;
  for (const LocalShareRecord& stored : LoadLocalShareList()) {
    if (stored.serverFolderId <= 0 || untickedThisMerge_.count(stored.serverFolderId)) continue;
    const bool present = std::any_of(inTree.begin(), inTree.end(), [&](const LocalShareRecord& r) {
      return r.serverFolderId == stored.serverFolderId;
    });
    if (present) continue;
    // A share whose folder left the tree (or that the user unticked on another page) is
    // deleted on the server; a failure keeps it in the list for the next run. Either way no
    // local folder is made for it again in this run.
    lists_.skipFolderIds.insert(stored.serverFolderId);
    const int status = connection.DeleteFolder(stored.serverFolderId);
    if (status != 0 && status != common::kStatusNotFound) {
      SyncLogError("DeleteFolder failed, return " + std::to_string(status));
      failed.push_back(stored);
    } else {
      mergeChangedServer_ = true;
    }
  }
  retryDeletes_ = std::move(failed);
}

void CFolderTree::RemoveDeletedShares(CServerConnection& connection, const std::vector<ServerFolderRecord>& serverFolders) {
  const std::vector<LocalShareRecord> shares = AllShares();
  for (const LocalShareRecord& share : shares) {
    const ServerFolderRecord* server = FindRecord(serverFolders, share.serverFolderId);
    TreeNode* node = FindTreeNode(share.serverFolderId);
    if (!node) continue;
    CFolder& f = *node->Folder();
    if (!server) {
      if (createdThisMerge_.count(share.serverFolderId)) continue;  // made after the list was read
      SyncLogInfo("Server delete local share: " + f.Name());
      if (f.Info().shareKind == kOwnShare && IsOwnFolderNode(node)) {
        // The user's own share is gone from the server (the administrator deleted it): the
        // folder keeps its items and is no longer shared, as the folder page then shows; a
        // tick shares it again. A share below it gets a new parent on the server.
        SyncLog(SyncLogLevel::Warning, "The server no longer holds the shared folder " + f.Name() +
                                           "; it is no longer shared.");
        f.Info().shareKind = kNotShared;
        f.Info().impliedShare = 0;
        f.Info().serverFolderId = 0;
        f.Save(*store_, &lists_);
      }
      if (!IsSomeParent(serverFolders, share.serverFolderId))
        RetireImpliedParents(f.Info().parentFolderId, shares, serverFolders, connection);
      continue;
    }
    OleDate serverStamp = 0;
    ParseTimeStamp(server->TimeStamp, serverStamp);
    // Another stamp than the one last agreed means the server changed the folder since; an
    // older one too (its clock may have stepped back).
    if (f.Info().timeStamp == serverStamp || !f.OnServer() || f.Info().ownerId != server->UserID) continue;
    if (f.Name() != server->FolderName && !IsNumberedFrom(f.Name(), server->FolderName)) {
      f.Info().timeStamp = serverStamp;
      lists_.folderRenames[server->ID] = server->FolderName;
      lists_.parentOverrides[server->ID] = kNoParentOverride;
      f.Save(*store_, &lists_);
    }
    if (f.Info().parentFolderId != server->ParentID) {
      lists_.pendingMoves.push_back(*server);
      lists_.parentOverrides[server->ID] = server->ParentID;
    }
  }
}

bool CFolderTree::HasShareBelow(const TreeNode* node, const std::vector<ServerFolderRecord>& serverFolders) const {
  for (TreeNode* other : Nodes()) {
    if (other == node || !node->Contains(other)) continue;
    const CFolder& f = *other->Folder();
    if (f.Info().shareKind == kOwnShare && f.Info().impliedShare == 0 &&
        (FindRecord(serverFolders, f.ServerId()) || createdThisMerge_.count(f.ServerId())))
      return true;
  }
  return false;
}

void CFolderTree::RetireImpliedParents(std::int32_t startId, const std::vector<LocalShareRecord>& shares,
                                       const std::vector<ServerFolderRecord>& serverFolders,
                                       CServerConnection& connection) {
  std::set<std::int32_t> visited;
  for (std::int32_t id = startId; id > 0 && visited.insert(id).second;) {
    auto share = std::find_if(shares.begin(), shares.end(), [&](const LocalShareRecord& r) { return r.serverFolderId == id; });
    TreeNode* node = FindTreeNode(id);
    if (share == shares.end() || !node || !IsOwnFolderNode(node)) return;
    CFolder& f = *node->Folder();
    if (f.Info().shareKind != kOwnShare || f.Info().impliedShare == 0) return;
    // An implied parent that still holds a share below it is still needed.
    if (HasShareBelow(node, serverFolders)) return;
    lists_.skipFolderIds.insert(id);
    if (connection.DeleteFolder(id) == 0) {
      mergeChangedServer_ = true;
      f.Info().serverFolderId = 0;
      f.Info().shareKind = kNotShared;
      f.Info().impliedShare = 0;
      f.Save(*store_, &lists_);
    }
    id = share->parentFolderId;
  }
}

void CFolderTree::RetireLeafImpliedShares(CServerConnection& connection, const std::vector<ServerFolderRecord>& serverFolders) {
  const std::vector<LocalShareRecord> shares = AllShares();
  for (const ServerFolderRecord& record : serverFolders)
    if (!IsSomeParent(serverFolders, record.ID)) RetireImpliedParents(record.ID, shares, serverFolders, connection);
}

std::vector<CommitEntry> CFolderTree::BuildCommitList(const std::vector<ServerFolderRecord>& serverFolders) {
  std::vector<CommitEntry> entries;
  for (TreeNode* node : Nodes()) {
    CFolder& f = *node->Folder();
    if ((f.Info().shareKind != kOwnShare && f.Info().shareKind != kMirroredShare) || !f.OnServer()) continue;
    CommitEntry entry;
    entry.ID = f.ServerId();
    const ServerFolderRecord* server = FindRecord(serverFolders, entry.ID);
    const TreeNode* parent = node->Parent();
    // A parent that is not on the server (its creation failed) is no place to move the folder
    // to: it stays where the server has it.
    if (parent && parent->Folder()->ServerId() == 0) entry.ParentID = server ? server->ParentID : f.Info().parentFolderId;
    else entry.ParentID = parent ? parent->Folder()->ServerId() : -1;
    if (auto override = lists_.parentOverrides.find(entry.ID); override != lists_.parentOverrides.end()) {
      if (override->second != kNoParentOverride) entry.ParentID = override->second;
      lists_.parentOverrides.erase(override);
    }
    // A folder at the top of its part of the tree is where the server has it when the server's
    // parent is none, whatever number the server uses for that.
    if (entry.ParentID == -1 && server && server->ParentID <= 0) entry.ParentID = server->ParentID;
    entry.FolderName = f.Name();
    // A name given only to keep the folder apart from another is not the server's business.
    if (f.Info().localFlags & kFolderFlagNameKeptApart) {
      if (server && IsNumberedFrom(f.Name(), server->FolderName)) entry.FolderName = server->FolderName;
      else f.Info().localFlags &= ~kFolderFlagNameKeptApart;
    }
    entry.TimeStamp = f.Info().timeStamp;
    entries.push_back(entry);
  }
  return entries;
}

void CFolderTree::ApplyCommitResults(const std::vector<CommitEntry>& entries,
                                     const std::vector<ServerFolderRecord>& serverFolders) {
  for (const CommitEntry& entry : entries) {
    TreeNode* node = FindTreeNode(entry.ID);
    if (!node || entry.ID <= 0) continue;
    if (entry.Result == 1) {
      node->Folder()->Info().timeStamp = entry.TimeStamp;
      node->Folder()->Save(*store_, &lists_);
      continue;
    }
    // The server kept its own parent: the local folder follows it, with everything in it.
    const ServerFolderRecord* server = FindRecord(serverFolders, entry.ID);
    if (server && server->ParentID != entry.ParentID) MoveToServerParent(*server);
  }
}

}  // namespace korvel::addin
