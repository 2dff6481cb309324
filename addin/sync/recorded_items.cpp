// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/recorded_items.h"

#include <algorithm>

#include "addin/sync/folder_tree.h"

namespace korvel::addin {
namespace {

// Answers look-ups about synchronised items from two indexes, one by entry id and one by server
// item id, filled in a single walk over the folder tree. Both Find calls build the indexes on
// first use and again after Forget; the folder look-ups and the two static checks read the tree or
// the records directly. A folder counts as synchronised when it is on the server, its share is not
// an implied one, and it is an own or a mirrored share.
bool Synchronised(const CFolder& folder) {
  const FolderInfoRecord& info = folder.Info();
  return folder.OnServer() && info.impliedShare == 0 &&
         (info.shareKind == kOwnShare || info.shareKind == kMirroredShare);
}

}  // namespace

void RecordedItems::Build() {
  if (built_) return;
  byEntryId_.clear();
  byServerItem_.clear();
  for (const TreeNode* node : tree_.Nodes()) {
    const CFolder& folder = *node->Folder();
    if (!Synchronised(folder)) continue;
    for (const ItemInfoRecord& record : folder.Items()) {
      // A record with server item id 0 names no server item, so neither look-up could use it.
      if (record.serverItemId == 0) continue;
      // The record is copied, so later changes show only after Forget; the folder pointer holds
      // only while the tree keeps that folder.
      byEntryId_[record.EntryIdText()].push_back({&folder, record});
      byServerItem_[record.serverItemId].push_back({&folder, record});
    }
  }
  built_ = true;
}

// One key may have records in several folders; the first in tree order outside `except` wins. With
// records in A and B and `except` A the answer is B's, with A alone it is empty.
std::optional<RecordedItem> RecordedItems::FirstOther(const std::vector<RecordedItem>* found, const CFolder* except) {
  if (!found) return std::nullopt;
  for (const RecordedItem& item : *found)
    if (item.folder != except) return item;
  return std::nullopt;
}

std::optional<RecordedItem> RecordedItems::Find(const std::string& itemEntryId, const CFolder* except) {
  Build();
  auto found = byEntryId_.find(itemEntryId);
  return FirstOther(found == byEntryId_.end() ? nullptr : &found->second, except);
}

std::optional<RecordedItem> RecordedItems::FindServerItem(std::int32_t itemId, const CFolder* except) {
  Build();
  auto found = byServerItem_.find(itemId);
  return FirstOther(found == byServerItem_.end() ? nullptr : &found->second, except);
}

const CFolder* RecordedItems::SynchronisedFolder(const std::string& folderEntryId) const {
  const TreeNode* node = tree_.FindTreeNode(folderEntryId);
  if (!node || !node->Parent() || !Synchronised(*node->Folder())) return nullptr;
  return node->Folder();
}

const CFolder* RecordedItems::SynchronisedFolder(std::int32_t serverFolderId) const {
  // A folder not on the server has id 0 and the store root gives -1, so neither is looked up.
  const TreeNode* node = serverFolderId > 0 ? tree_.FindTreeNode(serverFolderId) : nullptr;
  if (!node || !node->Parent() || !Synchronised(*node->Folder())) return nullptr;
  return node->Folder();
}

// Reads the live records, so a record added since the last Build counts without a Forget.
bool RecordedItems::TookOver(const CFolder& folder, const std::string& itemEntryId) {
  return std::any_of(folder.Items().begin(), folder.Items().end(), [&](const ItemInfoRecord& record) {
    return record.serverItemId != 0 && record.EntryIdText() == itemEntryId;
  });
}

bool RecordedItems::RecordsServerItem(const CFolder& folder, std::int32_t itemId) {
  return std::any_of(folder.Items().begin(), folder.Items().end(),
                     [&](const ItemInfoRecord& record) { return record.serverItemId == itemId; });
}

}  // namespace korvel::addin
