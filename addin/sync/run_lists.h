// SPDX-License-Identifier: Apache-2.0
#pragma once
// Lists that one run of the folder tree fills during the share merge and empties later in the
// same run: they carry what the merge learnt from the server to the steps after the folder
// phase. They belong to the folder tree, not to the settings, so that no other thread sees them.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "addin/server_records.h"

namespace korvel::addin {

inline constexpr std::int32_t kNoParentOverride = -2;

struct RunLists {
  // Server folder id -> the name the server gave it; taken by the folder's next save.
  std::map<std::int32_t, std::string> folderRenames;
  // Server folder id -> parent id for the commit list (kNoParentOverride: send the local one).
  std::map<std::int32_t, std::int32_t> parentOverrides;
  // Folders the server moved; the local folders follow after the folder phase.
  std::vector<ServerFolderRecord> pendingMoves;
  // Server folder ids the folder phase of this run passes over.
  std::set<std::int32_t> skipFolderIds;

  void Clear() {
    folderRenames.clear();
    parentOverrides.clear();
    pendingMoves.clear();
    skipFolderIds.clear();
  }
};

}  // namespace korvel::addin
