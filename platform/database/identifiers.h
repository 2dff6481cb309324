// SPDX-License-Identifier: Apache-2.0
#pragma once
// Names that vary in SQL text (a table to export, a database to create) are never taken from
// input as they stand: they are looked up in a fixed list, or quoted as an identifier.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel::platform::db {

// The list's own spelling of name (compared without regard to ASCII case), or nothing when the
// list does not have it. Only the returned spelling goes into SQL.
std::optional<std::string_view> PickIdentifier(std::string_view name, std::span<const std::string_view> allowed);
std::optional<std::string_view> PickIdentifier(std::string_view name, std::initializer_list<std::string_view> allowed);

// A PostgreSQL identifier in double quotes with every double quote doubled (for database names
// in CREATE/DROP DATABASE, which take no parameters). Empty when the name is empty or holds a
// NUL character, which no identifier can.
std::string QuotePostgresIdentifier(std::string_view name);

}  // namespace korvel::platform::db
