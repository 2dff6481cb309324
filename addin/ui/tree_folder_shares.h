// SPDX-License-Identifier: Apache-2.0
#pragma once
// FolderShares over the add-in's folder tree (addin/sync/folder_tree.h): the folder page of the
// wizard and of the settings sheet loads the tree of the user's store on the UI thread, shows
// the user's own folders, and applies its ticks and merges them with the server as a run's
// merge does.
//
// Thread rule: UI thread only (the thread whose handle on the store the interface table gives).
#include <memory>

#include "addin/addin_config.h"
#include "addin/addin_settings.h"
#include "addin/interface_table.h"
#include "addin/sync/folder_tree.h"
#include "addin/sync/sync_run.h"
#include "addin/ui/folder_shares.h"

namespace korvel::addin::ui {

class TreeFolderShares final : public FolderShares {
 public:
  // port answers what the tree's environment would ask (nothing today; kept for its contract).
  TreeFolderShares(CAddinConfig& config, AddinUiPort& port, CGIT& git);

  bool Load(std::vector<ShareFolderRow>& rows) override;
  int ApplyAndMerge(const ShareTicks& ticks, CServerConnection& connection) override;
  void ClearAllShares() override;

 private:
  bool EnsureLoaded();

  CAddinConfig& config_;
  AddinSyncEnvironment environment_;
  AddinSettings settings_;
  std::optional<platform::store::Store> store_;
  std::unique_ptr<CFolderTree> tree_;
};

}  // namespace korvel::addin::ui
