// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/tree_folder_shares.h"

#include <glog/logging.h>

#include <algorithm>

#include "platform/base/name_compare.h"

namespace korvel::addin::ui {
namespace {

// The folder's tick as the page shows it first: before the first configuration the folders
// preselected for sharing, afterwards the folders the user shares himself (not those shared
// only because a folder below is).
bool FirstTick(const CFolder& folder, const AddinSettings& settings) {
  if (settings.configured == 0) {
    return std::any_of(settings.preselectedIds.begin(), settings.preselectedIds.end(),
                       [&](const std::string& id) { return platform::base::NamesEqual(id, folder.EntryId()); });
  }
  return folder.Info().shareKind == kOwnShare && folder.Info().impliedShare == 0;
}

int Depth(const TreeNode* node, const TreeNode* root) {
  int depth = -1;
  for (const TreeNode* at = node; at != nullptr && at != root; at = at->Parent()) ++depth;
  return depth;
}

}  // namespace

TreeFolderShares::TreeFolderShares(CAddinConfig& config, AddinUiPort& port, CGIT& git)
    : config_(config), environment_(config, port, git) {}

bool TreeFolderShares::EnsureLoaded() {
  settings_ = config_.Snapshot();
  if (!tree_) tree_ = std::make_unique<CFolderTree>(settings_, environment_.WriteBack());
  store_ = environment_.OpenStore();
  return store_ && tree_->Init(*store_) == 0;
}

bool TreeFolderShares::Load(std::vector<ShareFolderRow>& rows) {
  rows.clear();
  if (!EnsureLoaded()) return false;
  for (const TreeNode* node : tree_->Nodes()) {
    if (!tree_->IsOwnFolderNode(node)) continue;
    const CFolder& folder = *node->Folder();
    rows.push_back({folder.EntryId(), folder.Name(), Depth(node, tree_->Root()), folder.FolderType(),
                    folder.OnServer() ? folder.ServerId() : 0, FirstTick(folder, settings_)});
  }
  return true;
}

int TreeFolderShares::ApplyAndMerge(const ShareTicks& ticks, CServerConnection& connection) {
  if (!tree_ || !tree_->Loaded()) {
    if (!EnsureLoaded()) return 1;
  } else {
    // The login before this may have brought a new user id or server options.
    const std::string publicRoot = settings_.publicRootEntryId;
    settings_ = config_.Snapshot();
    if (settings_.publicRootEntryId.empty()) settings_.publicRootEntryId = publicRoot;
  }
  if (!ticks.empty()) {
    tree_->ApplyCheckStates([&](const TreeNode& node) {
      const auto tick = ticks.find(node.Folder()->EntryId());
      if (tick != ticks.end()) return tick->second;
      const FolderInfoRecord& info = node.Folder()->Info();
      return info.shareKind == kOwnShare && info.impliedShare == 0;  // not on the page: as it was
    });
  }
  std::vector<ServerFolderRecord> folders;
  if (const int status = connection.GetListFolders(folders); status != 0) {
    LOG(WARNING) << "GetListFolders failed, return " << status << "; the shares are merged by the next run";
    return status;
  }
  tree_->MergeServerFolders(connection, folders);
  tree_->Lists().skipFolderIds.clear();
  return 0;
}

void TreeFolderShares::ClearAllShares() {
  if ((!tree_ || !tree_->Loaded()) && !EnsureLoaded()) return;
  tree_->ClearAllShares();
}

}  // namespace korvel::addin::ui
