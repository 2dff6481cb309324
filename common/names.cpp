// SPDX-License-Identifier: Apache-2.0
#include "common/names.h"

namespace korvel::common {

// Checks names for markup characters and translates access levels to texts or back by scanning
// kAccessLevels, leaving the output untouched when nothing matches.
bool IsValidName(std::string_view text) { return text.find_first_of("<>&") == std::string_view::npos; }

void AccessLevelText(int direction, int& level, std::string& text) {
  for (const auto& [value, name] : kAccessLevels) {
    if (direction == 0 && value == level) {
      text = name;
      return;
    }
    if (direction == 1 && name == text) {
      level = value;
      return;
    }
  }
}

}  // namespace korvel::common
