// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/folder_rights.h"

#include <set>

namespace korvel::console {

// Works in two passes over the rights. The first adds or updates own rights for the shown rows and
// collects their keys in kept; the second deletes each loaded own right whose key is not there.
// That covers both a row removed from the list and a taken row that matches the parent's level.
std::vector<RightWrite> PlanRightWrites(const std::vector<ShownRight>& shown, const common::FolderAccessMap& loaded,
                                        const common::FolderAccessMap& inherited) {
  std::vector<RightWrite> writes;
  std::set<common::FolderAccessKey> kept;
  for (const ShownRight& row : shown) {
    const common::FolderAccessKey key{row.holderId, row.holderKind};
    const auto given = inherited.find(key);
    // If the parent gives level 2, a taken row at 2 needs no own right, one changed to 3 does.
    const bool needOwn = !row.inherited || given == inherited.end() || given->second.AccessLevel != row.level;
    const auto own = loaded.find(key);
    const bool hasOwn = own != loaded.end() && own->second.OwnRow != 0;
    if (needOwn) {
      kept.insert(key);
      if (!hasOwn) {
        writes.push_back({RightWrite::Kind::New, 0, row.holderId, row.holderKind, row.level});
      } else if (own->second.AccessLevel != row.level) {
        writes.push_back({RightWrite::Kind::Update, own->second.RoutingID, 0, 0, row.level});
      }
    }
  }
  for (const auto& [key, entry] : loaded) {
    if (entry.OwnRow != 0 && !kept.contains(key)) {
      writes.push_back({RightWrite::Kind::Delete, entry.RoutingID, 0, 0, 0});
    }
  }
  return writes;
}

}  // namespace korvel::console
