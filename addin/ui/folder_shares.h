// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the folder page (folder_page.h) needs from the folder tree of the user's store: the
// folders it offers for sharing with their first ticks, the ticks applied and merged with the
// server, and the reset of every share. The add-in implements it over its folder tree; tests
// over a small double.
//
// Thread rule: UI thread only (the settings sheet is never open during a run, so the store is
// used by one thread at a time). Store failures are logged and reported by the results.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "addin/server_connection.h"

namespace korvel::addin::ui {

// One folder of the page's tree, in pre-order (a folder before its sub-folders).
struct ShareFolderRow {
  std::string entryId;
  std::string name;
  int depth = 0;                     // 0: directly below the store's root
  std::int32_t folderType = 0;       // the item type the folder holds (0 mail ... 7)
  std::int32_t serverFolderId = 0;   // the server folder it is shared as; 0 when none
  bool ticked = false;               // the tick the page shows first
};

// Ticks by entry id.
using ShareTicks = std::map<std::string, bool>;

class FolderShares {
 public:
  virtual ~FolderShares() = default;

  // The folders of the store the user may share: every folder below the root except the
  // public root and what lies below it. Ticked: before the first configuration, the folders
  // preselected for sharing; afterwards the folders the user shares himself. False when the
  // store cannot be read (rows empty).
  virtual bool Load(std::vector<ShareFolderRow>& rows) = 0;
  // Applies the ticks to the folders' share marks (a folder the ticks do not name keeps its
  // mark; no ticks change nothing) and merges them with the server on a
  // connection that is logged in (the server's folder list, new and removed shares). 0, or
  // the failing status; the ticks stay applied then, and the next run merges them.
  virtual int ApplyAndMerge(const ShareTicks& ticks, CServerConnection& connection) = 0;
  // Every folder not shared any more (a reset of the configuration).
  virtual void ClearAllShares() = 0;
};

}  // namespace korvel::addin::ui
