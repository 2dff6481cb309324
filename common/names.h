// SPDX-License-Identifier: Apache-2.0
#pragma once
// Checks on names and the texts of access levels.
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace korvel::common {

// The access levels the console offers for a right or a share, in the order the console lists
// them, with their texts.
inline constexpr std::array<std::pair<int, std::string_view>, 5> kAccessLevels{{
    {0, "None"}, {1, "Read"}, {3, "Read/Create"}, {7, "Read/Create/Edit"}, {15, "Read/Create/Edit/Delete"},
}};

// False when the text holds any of < > &.
bool IsValidName(std::string_view text);

// direction 0: text for level 0, 1, 3, 7 or 15 (other levels leave the text unchanged);
// direction 1: level of the first table text equal (case-sensitive) to text, else unchanged.
void AccessLevelText(int direction, int& level, std::string& text);

}  // namespace korvel::common
