// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/access_levels.h"

#include "common/names.h"

namespace korvel::console {

// Converts between access level numbers, combo box positions and display texts by looking them up
// in common::kAccessLevels, whose order sets the indexes.
int AccessChoiceIndex(std::int32_t level) {
  for (std::size_t index = 0; index < common::kAccessLevels.size(); ++index) {
    if (common::kAccessLevels[index].first == level) return static_cast<int>(index);
  }
  return -1;
}

std::int32_t AccessChoiceLevel(int index) {
  // The -1 that AccessChoiceIndex gives for an unlisted level becomes the default level here, so a
  // caller that must keep such a level has to test for -1 first.
  if (index < 0 || index >= static_cast<int>(common::kAccessLevels.size())) index = kDefaultAccessChoice;
  return common::kAccessLevels[static_cast<std::size_t>(index)].first;
}

QString AccessLevelDisplayText(std::int32_t level) {
  const int index = AccessChoiceIndex(level);
  if (index < 0) return QString::number(level);
  const std::string_view text = common::kAccessLevels[static_cast<std::size_t>(index)].second;
  // The size is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace korvel::console
