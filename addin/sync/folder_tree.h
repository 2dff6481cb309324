// SPDX-License-Identifier: Apache-2.0
#pragma once
// CFolderTree: the folders of the user's personal store in memory, one TreeNode with one
// CFolder per store folder, and the local layout of other users' shares:
//
//   store root
//     own folders (shared ones bound to their server folder)
//     "Korvel Public Folder"          the public root (shareState 2)
//       "<owner's display name>"      one owner container per owner (shareState 3)
//         mirrored folders            bound to the owner's server folders, at any depth
//
// The tree finds folders by server id or entry id, makes local folders for server folders,
// moves them to follow the server, removes mirrors of shares that vanished (to Deleted Items,
// never for good), merges the user's own shares with the server and builds the commit list
// (share_merge.cpp).
//
// Threads: one thread at a time (the sync worker during a run, else the user-interface thread
// for the folder page); the store handle given to Init belongs to that thread.
// Errors: store failures in look-ups and creations are logged and give nothing; the caller
// goes on with the next folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "addin/server_connection.h"
#include "addin/server_records.h"
#include "addin/sync/folder.h"
#include "addin/sync/run_lists.h"
#include "addin/addin_settings.h"
#include "addin/sync/sync_settings.h"
#include "platform/store/store.h"

namespace korvel::addin {

class TreeNode {
 public:
  TreeNode(TreeNode* parent, std::unique_ptr<CFolder> folder) : parent_(parent), folder_(std::move(folder)) {}
  TreeNode* Parent() const { return parent_; }
  CFolder* Folder() const { return folder_.get(); }
  const std::vector<std::unique_ptr<TreeNode>>& Children() const { return children_; }
  // True when node is this node or lies below it.
  bool Contains(const TreeNode* node) const;

 private:
  friend class CFolderTree;
  TreeNode* parent_;
  std::unique_ptr<CFolder> folder_;
  std::vector<std::unique_ptr<TreeNode>> children_;  // in the store's order
};

class CFolderTree {
 public:
  // The settings are the run's copy; the tree keeps the public-root and owner-container entry
  // ids in it up to date and hands each change to writeBack.
  CFolderTree(AddinSettings& settings, SyncSettingsWriteBack writeBack = {});

  // Clears the tree and loads it from the store's root folder. 0, or 1 when the store or its
  // root cannot be read (the tree is then empty and must not be used for a run).
  int Init(const platform::store::Store& store);
  void Clear();
  bool Loaded() const { return root_ != nullptr; }
  TreeNode* Root() const { return root_.get(); }
  const platform::store::Store& Store() const { return *store_; }
  AddinSettings& Settings() { return settings_; }
  RunLists& Lists() { return lists_; }

  // Every node below the root in pre-order (a node before its children, children in order).
  std::vector<TreeNode*> Nodes() const;
  // First node in pre-order from the root whose folder has the server id.
  TreeNode* FindTreeNode(std::int32_t serverId) const;
  // First node whose folder has the entry id (letters compared without case).
  TreeNode* FindTreeNode(const std::string& entryId) const;
  // The node of the public root, or null when there is none yet.
  TreeNode* PublicRootNode() const;

  // The local folder for a server folder: below the user's root for his own folders, below the
  // owner's container for others', following the server's parent. A folder whose parent is out
  // of reach (unreachableParent: no longer on the server, or in a cycle) goes below that base
  // when the parent is no place for it. Null when it cannot be made.
  CFolder* CreateFolder(const ServerFolderRecord& record, bool unreachableParent = false);
  // The public root, made below the store root when missing; marked and recorded either way.
  TreeNode* GetPublicRoot();
  // The owner's container below the public root, made when missing.
  TreeNode* GetOwnerContainer(std::int32_t ownerId);
  // The sub-folder of that name below parent when it is an empty folder bound to nothing, else
  // a new sub-folder (with a free name when the name is taken). Null on a store failure.
  TreeNode* CreateSubFolderNode(TreeNode* parent, const std::string& name, const std::string& folderClass);

  // Moves the folders queued by the merge; 0x80004004 when abortCheck says stop.
  int ApplyServerMoves(const std::function<bool()>& abortCheck = {});
  // Moves one local folder below the parent the server names, within its owner's part of the
  // tree; stays where it is when that parent is not there.
  void MoveToServerParent(const ServerFolderRecord& record);
  // Removes the local mirrors of other owners' shares that the server list (read in full) no
  // longer holds, and owner containers left empty. Everything goes to Deleted Items. 0.
  int TidyDeletedItems(const std::vector<ServerFolderRecord>& serverFolders);
  // Removes the node with its sub-tree and moves its folder to Deleted Items. False when the
  // store refused (the node stays).
  bool DeleteTreeNode(TreeNode* node);
  // Every folder below the root: not shared, no server id; saved.
  void ClearAllShares();
  // The folder page's ticks: a ticked own folder is shared; an unticked one stays on the server
  // only as an implied parent while a folder below it is ticked. Each folder is saved.
  void ApplyCheckStates(const std::function<bool(const TreeNode&)>& ticked);
  // Ticks or unticks one own folder, the other folders keeping their ticks, as the folder page
  // does. False for a folder that is not the user's own.
  bool SetShareTick(TreeNode* node, bool shared);
  // Renames an owner container to its owner's display name when that differs.
  void RefreshOwnerFolderName(TreeNode* node);

  // The root's LocalShareList: the own shares of the tree, plus the shares whose deletion on
  // the server failed and is tried again.
  void SaveLocalShareList();
  std::vector<LocalShareRecord> LoadLocalShareList() const;

  // --- Share merge and folder commit (share_merge.cpp) ---
  int MergeServerFolders(CServerConnection& connection, const std::vector<ServerFolderRecord>& serverFolders);
  // The last merge made or deleted a folder on the server: a folder list read before it is
  // out of date.
  bool MergeChangedServer() const { return mergeChangedServer_; }
  std::vector<CommitEntry> BuildCommitList(const std::vector<ServerFolderRecord>& serverFolders);
  void ApplyCommitResults(const std::vector<CommitEntry>& entries, const std::vector<ServerFolderRecord>& serverFolders);
  void RetireLeafImpliedShares(CServerConnection& connection, const std::vector<ServerFolderRecord>& serverFolders);

  // True when the node is a folder the user owns (not under the public root, not a local root).
  bool IsOwnFolderNode(const TreeNode* node) const;

 private:
  TreeNode* LoadFolder(const platform::store::Folder& folder, TreeNode* parent, int depth);
  bool IsMovedShare(const TreeNode* node) const;
  bool IsExcludedName(const std::string& name) const;
  // Where a server folder's local copy belongs when its parent is not a folder: the root for
  // the user's own folders, else the owner's container (the public root for owner 0).
  TreeNode* BaseNode(std::int32_t ownerId);
  // Moves the node's folder below the target's, with the node; false when it stays (the target
  // is its parent already or lies below it, or the store refused).
  bool MoveNode(TreeNode* node, TreeNode* target);
  // The topmost mirrors below the node (not the node) that the server list holds.
  std::vector<TreeNode*> ListedMirrorsBelow(const TreeNode* node, const std::set<std::int32_t>& listed) const;
  // The parent's node when it is a place for the record's folder (within the record's base).
  TreeNode* ServerParentNode(const ServerFolderRecord& record, TreeNode* base) const;
  TreeNode* InsertNode(TreeNode* parent, const platform::store::Folder& folder, bool first);
  void RecordPublicRoot(const std::string& entryId);
  void RecordOwnerContainer(const std::string& entryId);
  std::vector<LocalShareRecord> OwnShares() const;

  // share_merge.cpp
  void UpdateServerShare(CServerConnection& connection, TreeNode* node);
  int NewServerFolder(CServerConnection& connection, TreeNode* node, int depth = 0);
  void DeleteRemovedShares(CServerConnection& connection);
  void RemoveDeletedShares(CServerConnection& connection, const std::vector<ServerFolderRecord>& serverFolders);
  void RetireImpliedParents(std::int32_t startId, const std::vector<LocalShareRecord>& shares,
                            const std::vector<ServerFolderRecord>& serverFolders, CServerConnection& connection);
  // True when a ticked share below the node is on the server.
  bool HasShareBelow(const TreeNode* node, const std::vector<ServerFolderRecord>& serverFolders) const;
  std::vector<LocalShareRecord> AllShares() const;

  AddinSettings& settings_;
  SyncSettingsWriteBack writeBack_;
  std::optional<platform::store::Store> store_;
  std::unique_ptr<TreeNode> root_;
  RunLists lists_;
  // Shares whose deletion on the server failed: kept in the LocalShareList and tried again.
  std::vector<LocalShareRecord> retryDeletes_;
  // Server folders the merge deleted (or tried to) because the user unticked them, and those it
  // made: the server's list was read before the merge and knows neither.
  std::set<std::int32_t> untickedThisMerge_;
  std::set<std::int32_t> createdThisMerge_;
  bool mergeChangedServer_ = false;
};

}  // namespace korvel::addin
