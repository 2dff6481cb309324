#pragma once
// The statements that open and close one nesting level of a transaction, shared by both
// back ends: the outermost level is a transaction, inner levels are savepoints.
#include <string>

namespace korvel::platform::db {

inline std::string SavepointName(int depth) { return "korvel_level_" + std::to_string(depth); }

}  // namespace korvel::platform::db
