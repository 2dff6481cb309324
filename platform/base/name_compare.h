#pragma once
// User, group and folder names compare without regard to letter case, as they always have in
// this system's databases. One rule for the console, the server and the login look-up.
#include <string>
#include <string_view>

namespace korvel::platform::base {

// The case-folded form of a UTF-8 name (simple one-to-one folding of Latin, Greek and Cyrillic
// letters); two names are the same name when their folded forms are equal.
std::string FoldName(std::string_view utf8);
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace korvel::platform::base
