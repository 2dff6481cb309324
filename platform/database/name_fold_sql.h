// SPDX-License-Identifier: Apache-2.0
#pragma once
// The name rule inside the engines: the SQL function korvel_fold(text) folds a name as
// platform/base/name_compare.h does, so that a look-up "where korvel_fold(UserName)=?" with the
// folded name bound finds what NamesEqual would, and can use an index on the same expression.
// SQLite: every connection of this layer registers it (a program that opens the file without
// this layer cannot write a table with such an index). PostgreSQL: an immutable SQL function
// of the database, made with the schema (common/schema).
#include <string>
#include <string_view>

namespace korvel::platform::db {

inline constexpr std::string_view kNameFoldFunction = "korvel_fold";

// CREATE OR REPLACE FUNCTION korvel_fold(text): translate() over every pair of the folding
// table, written with Unicode escapes (the database must be UTF-8, as the wire is).
std::string PostgresNameFoldFunctionStatement();

}  // namespace korvel::platform::db
