// SPDX-License-Identifier: Apache-2.0
#pragma once
// A FolderShares double: the folders the page shows, and a record of every apply with its
// ticks. An apply proves that it was given a connection that is logged in by listing the
// server's folders on it.
#include <string>
#include <vector>

#include "addin/ui/folder_shares.h"

namespace korvel::testing {

class FakeFolderShares final : public addin::ui::FolderShares {
 public:
  std::vector<addin::ui::ShareFolderRow> rows;
  bool loads = true;
  std::vector<addin::ui::ShareTicks> applied;
  std::vector<int> listStatus;  // the GetListFolders status each apply saw
  int clears = 0;

  bool Load(std::vector<addin::ui::ShareFolderRow>& out) override {
    out = loads ? rows : std::vector<addin::ui::ShareFolderRow>{};
    return loads;
  }
  int ApplyAndMerge(const addin::ui::ShareTicks& ticks, addin::CServerConnection& connection) override {
    applied.push_back(ticks);
    std::vector<addin::ServerFolderRecord> folders;
    const int status = connection.GetListFolders(folders);
    listStatus.push_back(status);
    return status == 0 || status == 101 ? 0 : status;
  }
  void ClearAllShares() override { ++clears; }
};

}  // namespace korvel::testing
