// SPDX-License-Identifier: Apache-2.0
#pragma once
// The access levels of the level combo boxes (common::kAccessLevels, in that order) as the
// dialogs show them.
#include <QString>

#include <cstdint>

namespace korvel::console {

// The level a new row gets unless the person picks another: "Read".
inline constexpr int kDefaultAccessChoice = 1;

// The combo index of a level; -1 for a level the console does not offer.
int AccessChoiceIndex(std::int32_t level);
// The level at a combo index (kDefaultAccessChoice's level outside the list).
std::int32_t AccessChoiceLevel(int index);

// The text shown for a level; a level the console does not offer shows its number, so that a
// right set elsewhere is shown as it is and kept as it is.
QString AccessLevelDisplayText(std::int32_t level);

}  // namespace korvel::console
