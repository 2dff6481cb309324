// SPDX-License-Identifier: Apache-2.0
#pragma once
// The access levels the folder access dialog names, in order: -1 "NotDefine" (no right of its
// own), 0 "None", 1 "Read", 3 "Read/Create", 7 "Read/Create/Edit", 15 "Read/Create/Edit/Delete".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::addin::ui {

inline constexpr std::int32_t kNoRightOfItsOwn = -1;

// The text of a level; empty for a level not in the table.
std::string AccessLevelText(std::int32_t level);
// The level of a text, compared without regard to case; nothing for another text.
std::optional<std::int32_t> AccessLevelOf(std::string_view text);
// Whether the level grants anything (not -1, not 0).
inline bool Grants(std::int32_t level) { return level != kNoRightOfItsOwn && level != 0; }

}  // namespace korvel::addin::ui
