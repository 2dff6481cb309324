// SPDX-License-Identifier: Apache-2.0
#pragma once
// User, group and folder names compare without regard to letter case, as they always have in
// this system's databases. One rule for the console, the server, the login look-up and the SQL
// the engines run (the function korvel_fold, platform/database/name_fold_sql.h): Unicode simple
// case folding (one code point to one code point, CaseFolding.txt statuses C and S), from ICU.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::platform::base {

// The case-folded form of a UTF-8 name; two names are the same name when their folded forms
// are equal. Thread-safe.
std::string FoldName(std::string_view utf8);
bool NamesEqual(std::string_view a, std::string_view b);
char32_t FoldCodePoint(char32_t codePoint);

// Every code point that folding changes, with what it becomes, in ascending order.
const std::vector<std::pair<char32_t, char32_t>>& CaseFoldingPairs();

}  // namespace korvel::platform::base
