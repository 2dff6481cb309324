// SPDX-License-Identifier: Apache-2.0
#pragma once
// What saving the folder dialog writes for the rights it lists. Each row is a user's or a
// group's right as the dialog shows it: an own right, or one the folder takes from its parent
// (possibly with a level the person changed). The folder must end up with an own right for
// every own row and for every taken row whose level differs from what the parent gives, and
// with no other own right: the plan updates, adds and deletes the folder's own rights to get
// there. Rights the dialog did not list (the owner's own) are not in loaded and are left alone.
#include <cstdint>
#include <vector>

#include "common/admin_data/admin_records.h"

namespace korvel::console {

struct ShownRight {
  std::int32_t holderId = 0;
  std::int32_t holderKind = 0;  // ScrType: 0 user, 1 group
  std::int32_t level = 0;
  bool inherited = false;  // shown as taken from the parent
};

struct RightWrite {
  enum class Kind { New, Update, Delete };
  Kind kind = Kind::New;
  std::int32_t routingId = 0;  // Update, Delete
  std::int32_t holderId = 0;   // New
  std::int32_t holderKind = 0; // New
  std::int32_t level = 0;      // New, Update
  bool operator==(const RightWrite&) const = default;
};

// loaded: the folder's rights as read when the dialog opened (own rows have OwnRow 1; entries
// taken from parents are ignored here); inherited: the rights the parent gives the folder now
// (empty when the folder does not inherit).
std::vector<RightWrite> PlanRightWrites(const std::vector<ShownRight>& shown, const common::FolderAccessMap& loaded,
                                        const common::FolderAccessMap& inherited);

}  // namespace korvel::console
