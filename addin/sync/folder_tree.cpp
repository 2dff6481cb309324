// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/folder_tree.h"

#include <algorithm>
#include <set>
#include <utility>

#include "addin/deal_message.h"
#include "addin/folder_helpers.h"
#include "addin/sync/local_folders.h"
#include "addin/sync/mirror_io.h"
#include "addin/sync/owner_folder.h"
#include "addin/sync/sync_log.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Deeper than any real folder tree; a deeper one is taken for a damaged store.
constexpr int kMaxTreeDepth = 256;

// Entry ids are compared as text with ASCII letters folded by hand, so the result does not depend
// on the locale: "00ab" equals "00AB". The size test comes first because std::equal with three
// iterators would otherwise read past the end of a shorter b.
bool SameEntryId(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return upper(x) == upper(y);
         });
}

// Puts a node first among its siblings (as nodes made during a run are; a reload restores the
// store's order).
void InsertFirst(std::vector<std::unique_ptr<TreeNode>>& siblings, std::unique_ptr<TreeNode> node) {
  // Appending and then rotating by one keeps the order of the others: [A, B] with C added becomes
  // [A, B, C], then [C, A, B].
  siblings.push_back(std::move(node));
  std::rotate(siblings.begin(), siblings.end() - 1, siblings.end());
}

// The store root, the public root and the owner containers all carry kLocalRootId in place of a
// real server id. Code that wants one of them in particular must also look at shareState or at the
// position in the tree.
bool IsLocalRoot(const CFolder& folder) { return folder.Info().serverFolderId == kLocalRootId; }

// The name a container of the owner gets; an owner the user list does not know gets a name
// of its id, so that the container can be made at all.
std::string ContainerName(const AddinSettings& settings, std::int32_t ownerId) {
  // An unknown owner 17 becomes "User 17".
  std::string name = settings.GetOwnerDisplayName(ownerId);
  return name.empty() ? "User " + std::to_string(ownerId) : name;
}

}  // namespace

// Climbs from node towards the root instead of searching downwards, so the cost is the depth and
// not the size of the sub-tree. A node counts as containing itself, and null is contained in
// nothing. The bound is inclusive because a node loaded at depth 256 has the root as the 257th
// node of its chain.
bool TreeNode::Contains(const TreeNode* node) const {
  for (int depth = 0; node && depth <= kMaxTreeDepth; node = node->parent_, ++depth)
    if (node == this) return true;
  return false;
}

CFolderTree::CFolderTree(AddinSettings& settings, SyncSettingsWriteBack writeBack)
    : settings_(settings), writeBack_(std::move(writeBack)) {}

// Destroys every node, so TreeNode and CFolder pointers handed out earlier are dead afterwards.
// The run lists, the settings and the store handle are left as they are.
void CFolderTree::Clear() { root_.reset(); }

int CFolderTree::Init(const store::Store& store) {
  Clear();
  SyncLogInfo("CFolderTree::Init");
  // The handle is kept before anything is read, so LoadLocalShareList can use it even when the
  // load below fails.
  store_ = store;
  std::optional<store::Folder> rootFolder;
  try {
    rootFolder = store.RootFolder();
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("GetRootFolder failed ") + e.what());
    return 1;
  }
  // Any folder that cannot be read fails the whole load: a tree with a folder missing would
  // take that folder's share for one the user removed.
  try {
    root_.reset(LoadFolder(*rootFolder, nullptr, 0));
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("LoadFolder failed ") + e.what());
    root_.reset();
  }
  if (!root_) {
    SyncLogError("LoadFolder failed");
    return 1;
  }
  return 0;
}

// Builds the node and, by recursion, its sub-tree. The caller takes ownership of the returned
// pointer. A node is linked to its parent before it is added to the parent's children, which lets
// IsMovedShare climb while the level is still being loaded.
TreeNode* CFolderTree::LoadFolder(const store::Folder& folder, TreeNode* parent, int depth) {
  if (depth > kMaxTreeDepth) throw store::StoreError(store::kErrCorruptData, "The folder tree is too deep.");
  auto node = std::make_unique<TreeNode>(parent, std::make_unique<CFolder>(folder, settings_));
  CFolder& f = *node->Folder();
  if (!parent) {
    // Set before the children are loaded, because their IsMovedShare check climbs until it meets a
    // container or a local root.
    f.Info().serverFolderId = kLocalRootId;
    f.SetRoot();
  }
  SyncLogInfo("Load folder: \"" + f.Name() + "\"id = " + std::to_string(f.ServerId()));
  // The user may have dragged a shared folder to a place where its binding no longer holds; it
  // then becomes a plain folder. This happens before its children are loaded, so they are judged
  // against the cleared parent: a moved container now has owner 0, and a mirror of owner 7 inside
  // it no longer matches and is cleared too. The change is made in memory and not saved here.
  if (parent && IsMovedShare(node.get())) {
    SyncLogInfo("Clear share flag for movement: " + f.Name());
    f.Info().shareKind = kNotShared;
    f.Info().serverFolderId = 0;
    f.Info().ownerId = 0;
  }
  store::FolderCollection children = folder.Folders();
  for (auto child = children.GetFirst(); child; child = children.GetNext()) {
    // Excluded names count directly below the store root; the same name deeper down is loaded. A
    // skipped folder gets no node, and neither does anything below it.
    if (!parent && IsExcludedName(child->Name())) continue;
    node->children_.emplace_back(LoadFolder(*child, node.get(), depth + 1));
  }
  return node.release();
}

bool CFolderTree::IsExcludedName(const std::string& name) const { return settings_.IsExcludedName(name); }

// Decides from position alone whether a folder still lies where its binding belongs. It relies on
// the parents' records being settled already, which the top-down order of LoadFolder provides.
bool CFolderTree::IsMovedShare(const TreeNode* node) const {
  const FolderInfoRecord& info = node->Folder()->Info();
  if (info.shareKind == kOwnShare || info.shareKind == kMirroredShare) {
    // The nearest container, public root or store root above decides whose area this is. A mirror
    // of owner 7 found below the container of owner 9 gives 9 != 7, so it was moved; a mirror of
    // owner 0 directly below the public root matches, since GetPublicRoot gives that root owner 0.
    for (const TreeNode* up = node; up; up = up->Parent()) {
      const CFolder& f = *up->Folder();
      if (f.Info().shareState == kOwnerContainerState || IsLocalRoot(f) || f.IsRoot())
        return f.Info().ownerId != info.ownerId;
    }
  }
  // An owner container belongs directly below the public root, and the public root directly below
  // the store root; anywhere else they count as moved.
  if (info.shareState == kOwnerContainerState && node->Parent() &&
      node->Parent()->Folder()->Info().shareState != kPublicRootState)
    return true;
  if (info.shareState == kPublicRootState && node->Parent() && !node->Parent()->Folder()->IsRoot()) return true;
  return false;
}

// Walks with its own stack and pushes children in reverse, so that the first child is popped
// first: for A (with child A1) and B the result is A, A1, B. The result is a snapshot of raw
// pointers, so a caller that deletes nodes while going through it must not touch the deleted ones
// or their sub-trees again.
std::vector<TreeNode*> CFolderTree::Nodes() const {
  std::vector<TreeNode*> nodes;
  if (!root_) return nodes;
  std::vector<TreeNode*> stack;
  for (auto it = root_->children_.rbegin(); it != root_->children_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TreeNode* node = stack.back();
    stack.pop_back();
    nodes.push_back(node);
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) stack.push_back(it->get());
  }
  return nodes;
}

// Unbound folders have server id 0, so a search for 0 would find the first of those; the callers
// in this file rule out ids of 0 and below beforehand. A search for kLocalRootId gives the store
// root, which is tested before the containers.
TreeNode* CFolderTree::FindTreeNode(std::int32_t serverId) const {
  if (!root_) return nullptr;
  if (root_->Folder()->ServerId() == serverId) return root_.get();
  for (TreeNode* node : Nodes())
    if (node->Folder()->ServerId() == serverId) return node;
  return nullptr;
}

TreeNode* CFolderTree::FindTreeNode(const std::string& entryId) const {
  if (!root_) return nullptr;
  if (SameEntryId(root_->Folder()->EntryId(), entryId)) return root_.get();
  for (TreeNode* node : Nodes())
    if (SameEntryId(node->Folder()->EntryId(), entryId)) return node;
  return nullptr;
}

TreeNode* CFolderTree::PublicRootNode() const {
  if (!root_) return nullptr;
  // The marks in the folder's own record come first; the entry id from the settings serves when no
  // child carries them. Nothing is created or changed here, which is why the const look-ups use
  // this and not GetPublicRoot.
  for (const auto& child : root_->children_)
    if (child->Folder()->Info().shareState == kPublicRootState && IsLocalRoot(*child->Folder())) return child.get();
  if (!settings_.publicRootEntryId.empty())
    for (const auto& child : root_->children_)
      if (SameEntryId(child->Folder()->EntryId(), settings_.publicRootEntryId)) return child.get();
  return nullptr;
}

bool CFolderTree::IsOwnFolderNode(const TreeNode* node) const {
  // The containers drop out through their local root id, the mirrors below them through the public
  // root's sub-tree. Without a public root, every other folder counts as the user's own.
  if (!node || node == root_.get() || IsLocalRoot(*node->Folder())) return false;
  const TreeNode* publicRoot = PublicRootNode();
  return !(publicRoot && publicRoot->Contains(node));
}

TreeNode* CFolderTree::InsertNode(TreeNode* parent, const store::Folder& folder, bool first) {
  auto node = std::make_unique<TreeNode>(parent, std::make_unique<CFolder>(folder, settings_));
  // Taken before the move; the node itself stays at the same address when its unique_ptr changes
  // hands, so the pointer remains valid.
  TreeNode* raw = node.get();
  if (first) InsertFirst(parent->children_, std::move(node));
  else parent->children_.push_back(std::move(node));
  return raw;
}

void CFolderTree::RecordPublicRoot(const std::string& entryId) {
  // An unchanged id returns early, so the write-back is called for real changes and not on every
  // GetPublicRoot call. The callbacks are optional, hence the test before the call.
  if (settings_.publicRootEntryId == entryId) return;
  settings_.publicRootEntryId = entryId;
  if (writeBack_.setPublicRootEntryId) writeBack_.setPublicRootEntryId(entryId);
}

// There is one setting for all owners, so it holds the container made last, not one id per owner.
void CFolderTree::RecordOwnerContainer(const std::string& entryId) {
  if (settings_.ownerContainerEntryId == entryId) return;
  settings_.ownerContainerEntryId = entryId;
  if (writeBack_.setOwnerContainerEntryId) writeBack_.setOwnerContainerEntryId(entryId);
}

TreeNode* CFolderTree::GetPublicRoot() {
  if (!root_) return nullptr;
  // Run for a found folder as well as a new one, so a public root whose record lost its marks gets
  // them back. Saving comes before the entry id is recorded in the settings.
  auto mark = [this](TreeNode* node) {
    FolderInfoRecord& info = node->Folder()->Info();
    info.shareKind = kNotShared;
    info.serverFolderId = kLocalRootId;
    info.ownerId = 0;
    info.shareState = kPublicRootState;
    node->Folder()->Save(*store_);
    RecordPublicRoot(node->Folder()->EntryId());
    return node;
  };
  try {
    if (!settings_.publicRootEntryId.empty()) {
      // The recorded folder, as long as it still lies directly below the store root.
      for (const auto& child : root_->children_)
        if (SameEntryId(child->Folder()->EntryId(), settings_.publicRootEntryId)) return mark(child.get());
    }
    store::Folder rootFolder = store_->RootFolder();
    if (auto existing = rootFolder.Folders().Find(kPublicRootName)) {
      TreeNode* node = FindTreeNode(existing->EntryID());
      // A folder that merely has the right name is adopted if it is in the tree, directly below
      // the root and not shared. Otherwise, as with a folder the user shares under that name, a
      // new one is made under a distinct name.
      if (node && node->Parent() == root_.get() && node->Folder()->Info().shareKind == kNotShared) return mark(node);
    }
    store::Folder made = rootFolder.Folders().Add(DistinctSubFolderName(rootFolder, kPublicRootName), kContainerFolderClass);
    SetHelpHomePage(made);
    return mark(InsertNode(root_.get(), made, true));
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("GetPublicRoot failed: ") + e.what());
    return nullptr;
  }
}

TreeNode* CFolderTree::GetOwnerContainer(std::int32_t ownerId) {
  TreeNode* publicRoot = GetPublicRoot();
  if (!publicRoot) return nullptr;
  try {
    store::Folder parent = store_->GetFolderFromID(publicRoot->Folder()->EntryId());
    bool created = false;
    store::Folder container = GetOrCreateOwnerFolder(parent, ownerId, ContainerName(settings_, ownerId),
                                                     kContainerFolderClass, created, true, {});
    TreeNode* node = FindTreeNode(container.EntryID());
    // A container made just now has no node yet, because the tree was loaded before it existed.
    if (!node || node->Parent() != publicRoot) node = InsertNode(publicRoot, container, true);
    node->Folder()->RefreshName(*store_);
    // A container that was already there keeps the record it has; only a new one needs its marks.
    // They have to be saved, since the next load recognises the container by shareState and
    // ownerId.
    if (created) {
      FolderInfoRecord& info = node->Folder()->Info();
      info.shareKind = kNotShared;
      info.ownerId = ownerId;
      info.serverFolderId = kLocalRootId;
      info.shareState = kOwnerContainerState;
      node->Folder()->Save(*store_);
      RecordOwnerContainer(container.EntryID());
    }
    return node;
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("GetOwnerContainer failed: ") + e.what());
    return nullptr;
  }
}

// The returned node is not yet bound to anything: the caller fills in its record and saves it, as
// CreateFolder does.
TreeNode* CFolderTree::CreateSubFolderNode(TreeNode* parent, const std::string& name, const std::string& folderClass) {
  try {
    store::Folder parentFolder = store_->GetFolderFromID(parent->Folder()->EntryId());
    if (auto existing = parentFolder.Folders().Find(name)) {
      // Only a folder left empty and bound to nothing (one this add-in made before it could
      // record it) is taken over; anything else of the user's stays as it is.
      TreeNode* node = FindTreeNode(existing->EntryID());
      // The folder must have a node at exactly this place, since its record is what shows that it
      // is unbound. An excluded folder has no node and so is not taken over.
      if (node && node->Parent() == parent) {
        const FolderInfoRecord& info = node->Folder()->Info();
        if (info.shareKind == kNotShared && info.serverFolderId == 0 && info.shareState == kOrdinaryFolder &&
            FolderIsEmpty(*existing))
          return node;
      }
    }
    // The folder may end up with another name than the one asked for; CreateFolder compares the
    // two afterwards.
    store::Folder made = parentFolder.Folders().Add(DistinctSubFolderName(parentFolder, name), folderClass);
    SetHelpHomePage(made);
    return InsertNode(parent, made, true);
  } catch (const store::StoreError& e) {
    SyncLogError("CreateSubFolder " + name + " failed: " + e.what());
    return nullptr;
  }
}

TreeNode* CFolderTree::BaseNode(std::int32_t ownerId) {
  // Not a plain look-up: for other owners it can create the public root and the container in the
  // store, and it gives null when that fails. The user's own id is tested first.
  if (ownerId == settings_.myUserId) return root_.get();
  if (ownerId != 0) return GetOwnerContainer(ownerId);
  return GetPublicRoot();
}

TreeNode* CFolderTree::ServerParentNode(const ServerFolderRecord& record, TreeNode* base) const {
  if (!base) return nullptr;
  if (record.ParentID <= 0) return base;
  // Null here means that the parent is unknown or lies in another area, for example parent 12 in
  // the container of owner 9 when the base is that of owner 7. CreateFolder and MoveToServerParent
  // each decide what to do then.
  TreeNode* parent = FindTreeNode(record.ParentID);
  if (!parent || !base->Contains(parent)) return nullptr;
  // The user's own folders never go below the public root, whatever the server's parent.
  if (base == root_.get()) {
    // The Contains test above cannot catch this case, because with the store root as base it holds
    // for the whole tree, the public root included.
    const TreeNode* publicRoot = PublicRootNode();
    if (publicRoot && publicRoot->Contains(parent)) return nullptr;
  }
  return parent;
}

// Finds the place first, then makes the folder, then binds it. The record is saved once, with all
// fields set; if the run stops before that, the folder is still empty and unbound, and
// CreateSubFolderNode can take it over the next time.
CFolder* CFolderTree::CreateFolder(const ServerFolderRecord& record, bool unreachableParent) {
  SyncLogInfo("CreateFolder " + record.FolderName);
  if (!root_) return nullptr;
  TreeNode* base = BaseNode(record.UserID);
  TreeNode* parent = ServerParentNode(record, base);
  // The fallback is opt-in: without the flag, a missing parent makes the call fail instead of
  // putting the folder in the wrong place. A null base stays null and ends below.
  if (!parent && unreachableParent) parent = base;
  if (!parent) {
    SyncLogError("Open parent folder failed");
    return nullptr;
  }
  TreeNode* node = CreateSubFolderNode(parent, record.FolderName, std::string(FolderClassOf(record.FolderType)));
  if (!node) {
    SyncLogError("CreateSubFolder " + record.FolderName + "failed");
    return nullptr;
  }
  CFolder& f = *node->Folder();
  FolderInfoRecord& info = f.Info();
  info.accessLevel = record.Access;
  info.serverFolderId = static_cast<std::uint32_t>(record.ID);
  info.parentFolderId = record.ParentID;
  ParseTimeStamp(record.TimeStamp, info.timeStamp);
  info.ownerId = record.UserID;
  info.shareKind = record.UserID == settings_.myUserId ? kOwnShare : kMirroredShare;
  info.shareState = kOrdinaryFolder;
  // The flag notes that the local name differs because the server's name was already taken here.
  // It is cleared in the other case so that a record that is reused does not keep an old flag.
  if (f.Name() != record.FolderName) info.localFlags |= kFolderFlagNameKeptApart;
  else info.localFlags &= ~kFolderFlagNameKeptApart;
  f.Save(*store_);
  return &f;
}

int CFolderTree::ApplyServerMoves(const std::function<bool()>& abortCheck) {
  // Works on a copy, so the loop does not depend on the queue staying unchanged. On a stop the
  // queue is kept whole; moves already done are repeated harmlessly, since MoveNode leaves a
  // folder alone that is already below its target. The stop code is negative as an int.
  const std::vector<ServerFolderRecord> moves = lists_.pendingMoves;
  for (const ServerFolderRecord& record : moves) {
    if (abortCheck && abortCheck()) return static_cast<int>(0x80004004);
    MoveToServerParent(record);
  }
  lists_.pendingMoves.clear();
  return 0;
}

void CFolderTree::MoveToServerParent(const ServerFolderRecord& record) {
  if (record.ID <= 0) return;
  TreeNode* node = FindTreeNode(record.ID);
  if (!node || node == root_.get()) return;
  CFolder& f = *node->Folder();
  TreeNode* target = ServerParentNode(record, BaseNode(record.UserID));
  // The server's time stamp and parent id are recorded and saved whether or not the folder can be
  // moved; a null target leaves it where it is.
  ParseTimeStamp(record.TimeStamp, f.Info().timeStamp);
  f.Info().parentFolderId = record.ParentID;
  if (target) MoveNode(node, target);
  f.Save(*store_);
}

bool CFolderTree::MoveNode(TreeNode* node, TreeNode* target) {
  // Contains is also true for the node itself. Hanging a node below its own sub-tree would cut
  // that part off from the root and make a cycle of parents.
  if (target == node->Parent() || node->Contains(target)) return false;
  // The store goes first: when it refuses, the tree has not been touched and the two still agree.
  if (node->Folder()->MoveTo(*store_, target->Folder()->EntryId()) != 0) return false;
  // The node goes along, as the last loaded child would after a reload.
  auto& siblings = node->parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& child) { return child.get() == node; });
  // Ownership is taken out before the erase, which would otherwise destroy the node with its whole
  // sub-tree.
  std::unique_ptr<TreeNode> moved = std::move(*it);
  siblings.erase(it);
  moved->parent_ = target;
  InsertFirst(target->children_, std::move(moved));
  return true;
}

// Unlisted folders are walked through and the walk stops at a listed mirror. With X (unlisted)
// holding A (listed), which holds B (listed), only A is found. No result lies below another, so
// each can be moved on its own.
std::vector<TreeNode*> CFolderTree::ListedMirrorsBelow(const TreeNode* node, const std::set<std::int32_t>& listed) const {
  std::vector<TreeNode*> found;
  std::vector<TreeNode*> stack;
  for (const auto& child : node->children_) stack.push_back(child.get());
  while (!stack.empty()) {
    TreeNode* below = stack.back();
    stack.pop_back();
    const CFolder& f = *below->Folder();
    if (f.Info().shareKind == kMirroredShare && f.OnServer() && listed.count(f.ServerId())) {
      found.push_back(below);  // its own sub-folders go with it
      continue;
    }
    for (const auto& child : below->children_) stack.push_back(child.get());
  }
  return found;
}

bool CFolderTree::DeleteTreeNode(TreeNode* node) {
  // The root has no parent and is refused.
  if (!node || !node->Parent()) return false;
  CFolder& f = *node->Folder();
  SyncLogInfo("DeleteTreeNode " + f.Name());
  try {
    store::Folder folder = store_->GetFolderFromID(f.EntryId());
    folder.Delete(store::kDeleteMoveToDeletedItems);
  } catch (const store::StoreError& e) {
    SyncLogError("DeleteTreeNode " + f.Name() + " failed: " + e.what());
    return false;
  }
  auto& siblings = node->parent_->children_;
  // Destroys the node and everything below it, so f, node and pointers into the sub-tree are dead
  // from here on. It runs after the store deletion has succeeded.
  siblings.erase(std::find_if(siblings.begin(), siblings.end(), [&](const auto& child) { return child.get() == node; }));
  return true;
}

int CFolderTree::TidyDeletedItems(const std::vector<ServerFolderRecord>& serverFolders) {
  TreeNode* publicRoot = PublicRootNode();
  if (!publicRoot) return 0;
  // Absence from this set is what marks a mirror as vanished, so a list cut short would remove
  // folders that still exist on the server.
  std::set<std::int32_t> listed;
  for (const ServerFolderRecord& record : serverFolders) listed.insert(record.ID);
  // Mirrors of other owners' folders that the server no longer lists. Nothing else below the
  // public root is ever removed here.
  std::vector<TreeNode*> stack;
  for (auto it = publicRoot->children_.rbegin(); it != publicRoot->children_.rend(); ++it) stack.push_back(it->get());
  std::vector<TreeNode*> vanished;
  while (!stack.empty()) {
    TreeNode* node = stack.back();
    stack.pop_back();
    const CFolder& f = *node->Folder();
    if (f.Info().shareKind == kMirroredShare && f.OnServer() && f.Info().ownerId != settings_.myUserId &&
        listed.count(f.ServerId()) == 0) {
      // Just the topmost vanished mirror is noted. Noting those below it as well would leave
      // dangling pointers in the list once the upper one is deleted.
      vanished.push_back(node);  // its sub-tree goes with it
      continue;
    }
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) stack.push_back(it->get());
  }
  for (TreeNode* node : vanished) {
    // A folder below it that the server still lists (its parent was deleted, not the folder)
    // stays a mirror: it moves to its owner's container first.
    for (TreeNode* below : ListedMirrorsBelow(node, listed)) {
      TreeNode* base = BaseNode(below->Folder()->Info().ownerId);
      // A base inside the doomed sub-tree would be deleted along with it, so nothing is moved
      // there.
      if (base && !node->Contains(base)) MoveNode(below, base);
    }
    DeleteTreeNode(node);
  }
  // Owner containers that hold nothing any more.
  std::vector<TreeNode*> empty;
  // Done after the removals, so a container that lost its last mirror above is caught in the same
  // run. The nodes are collected first because DeleteTreeNode erases from the very children_ this
  // loop goes through.
  for (const auto& child : publicRoot->children_) {
    if (child->Folder()->Info().shareState != kOwnerContainerState || !child->children_.empty()) continue;
    try {
      // Having no child nodes is not enough: the store is asked as well, and a container that
      // cannot be read stays.
      if (FolderIsEmpty(store_->GetFolderFromID(child->Folder()->EntryId()))) empty.push_back(child.get());
    } catch (const store::StoreError& e) {
      SyncLogError(std::string("TidyDeletedItems: ") + e.what());
    }
  }
  for (TreeNode* node : empty) {
    SyncLogInfo("DeleteServerDeletedPublicShare delete " + node->Folder()->Name());
    DeleteTreeNode(node);
  }
  return 0;
}

void CFolderTree::ClearAllShares() {
  for (TreeNode* node : Nodes()) {
    CFolder& f = *node->Folder();
    if (IsLocalRoot(f)) continue;  // the public root and the owner containers stay what they are
    // The owner id, time stamp and share state are left as they are.
    f.Info().shareKind = kNotShared;
    f.Info().impliedShare = 0;
    f.Info().serverFolderId = 0;
    f.Save(*store_);
  }
}

// Only the user's own folders take part, so mirrors and containers keep their state. With A over B
// over C and only C ticked, C becomes a real share and A and B implied ones; when C is unticked
// too, all three become unshared. Server ids are not touched here.
void CFolderTree::ApplyCheckStates(const std::function<bool(const TreeNode&)>& ticked) {
  std::vector<TreeNode*> own;
  for (TreeNode* node : Nodes())
    if (IsOwnFolderNode(node)) own.push_back(node);
  for (TreeNode* node : own) {
    FolderInfoRecord& info = node->Folder()->Info();
    const bool tickedBelow = std::any_of(own.begin(), own.end(), [&](const TreeNode* other) {
      return other != node && node->Contains(other) && ticked(*other);
    });
    if (ticked(*node)) {
      info.shareKind = kOwnShare;
      info.impliedShare = 0;
    } else if (tickedBelow) {
      info.shareKind = kOwnShare;
      info.impliedShare = 1;
    } else {
      info.shareKind = kNotShared;
      info.impliedShare = 0;
    }
  }
  // Saved in a second pass, once the state of every own folder has been worked out.
  for (TreeNode* node : own) node->Folder()->Save(*store_);
}

bool CFolderTree::SetShareTick(TreeNode* node, bool shared) {
  if (!IsOwnFolderNode(node)) return false;
  ApplyCheckStates([&](const TreeNode& other) {
    // The node is recognised by address. For the others a tick means an own share that is not
    // implied; counting implied parents as ticked would keep them shared after the last ticked
    // folder below them is gone.
    if (&other == node) return shared;
    const FolderInfoRecord& info = other.Folder()->Info();
    return info.shareKind == kOwnShare && info.impliedShare == 0;
  });
  return true;
}

void CFolderTree::RefreshOwnerFolderName(TreeNode* node) {
  CFolder& f = *node->Folder();
  if (f.Info().ownerId == settings_.myUserId || !IsLocalRoot(f) || f.Info().shareState != kOwnerContainerState) return;
  const std::string wanted = settings_.GetOwnerDisplayName(f.Info().ownerId);
  // An owner the user list does not know gives an empty name, and the container then keeps its
  // present one, such as "User 17".
  if (!wanted.empty() && wanted != f.Name()) f.Rename(*store_, wanted);
}

std::vector<LocalShareRecord> CFolderTree::OwnShares() const {
  std::vector<LocalShareRecord> shares;
  for (TreeNode* node : Nodes()) {
    const CFolder& f = *node->Folder();
    // Implied parents are included, since they have kind kOwnShare too.
    if (f.Info().shareKind == kOwnShare && f.OnServer()) shares.push_back(MakeLocalShareRecord(f.Info()));
  }
  return shares;
}

std::vector<LocalShareRecord> CFolderTree::AllShares() const {
  std::vector<LocalShareRecord> shares;
  for (TreeNode* node : Nodes()) {
    const CFolder& f = *node->Folder();
    if ((f.Info().shareKind == kOwnShare || f.Info().shareKind == kMirroredShare) && f.OnServer())
      shares.push_back(MakeLocalShareRecord(f.Info()));
  }
  return shares;
}

void CFolderTree::SaveLocalShareList() {
  if (!root_) return;
  std::vector<LocalShareRecord> shares = OwnShares();
  // A share waiting for another deletion attempt is added unless the tree already lists its server
  // id, so no id is written twice: own shares 5 and 8 with retries 8 and 9 give 5, 8, 9.
  for (const LocalShareRecord& retry : retryDeletes_)
    if (std::none_of(shares.begin(), shares.end(),
                     [&](const LocalShareRecord& s) { return s.serverFolderId == retry.serverFolderId; }))
      shares.push_back(retry);
  try {
    store::Folder rootFolder = store_->RootFolder();
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    addin::SaveLocalShareList(rootFolder, shares);
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("SaveLocalShareList failed: ") + e.what());
  }
}

std::vector<LocalShareRecord> CFolderTree::LoadLocalShareList() const {
  std::vector<LocalShareRecord> shares;
  // Needs the store handle from Init, not a loaded tree; before the first Init the list is empty.
  if (!store_) return shares;
  try {
    addin::LoadLocalShareList(store_->RootFolder(), shares);
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("LoadLocalShareList failed: ") + e.what());
  }
  return shares;
}

}  // namespace korvel::addin
