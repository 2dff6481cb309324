// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/access_levels.h"

#include <array>

#include "platform/base/name_compare.h"

namespace korvel::addin::ui {
namespace {

// Translates between stored level numbers and their display texts through one small table that
// both directions scan from the top, so a number and its text come from the same row.
struct LevelName {
  std::int32_t level;
  std::string_view text;
};

// From 1 on, each level keeps the bits of the one before and adds the next, as 3 + 4 = 7; a value
// such as 5 has no row.
constexpr std::array<LevelName, 6> kLevels{{
    {kNoRightOfItsOwn, "NotDefine"},
    {0, "None"},
    {1, "Read"},
    {3, "Read/Create"},
    {7, "Read/Create/Edit"},
    {15, "Read/Create/Edit/Delete"},
}};

}  // namespace

std::string AccessLevelText(std::int32_t level) {
  for (const LevelName& entry : kLevels)
    if (entry.level == level) return std::string(entry.text);
  return {};
}

std::optional<std::int32_t> AccessLevelOf(std::string_view text) {
  for (const LevelName& entry : kLevels)
    if (platform::base::NamesEqual(entry.text, text)) return entry.level;
  return std::nullopt;
}

}  // namespace korvel::addin::ui
