#pragma once
// Checks on names and the texts of access levels.
#include <string>
#include <string_view>

namespace korvel::common {

// False when the text holds any of < > &.
bool IsValidName(std::string_view text);

// direction 0: text for level 0, 1, 3, 7 or 15 (other levels leave the text unchanged);
// direction 1: level of the first table text equal (case-sensitive) to text, else unchanged.
void AccessLevelText(int direction, int& level, std::string& text);

}  // namespace korvel::common
