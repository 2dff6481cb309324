#include "common/names.h"

#include <array>
#include <utility>

namespace korvel::common {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 5> kAccessLevels{{
    {0, "None"}, {1, "Read"}, {3, "Read/Create"}, {7, "Read/Create/Edit"}, {15, "Read/Create/Edit/Delete"},
}};

}  // namespace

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
