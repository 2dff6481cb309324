// SPDX-License-Identifier: Apache-2.0
#pragma once
// The eight tables of the shared database and their columns, in table and column order; the
// one list from which both engines' CREATE TABLE statements are made, and the fixed list of
// table names that may appear in SQL text.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace korvel::common {

enum class ColumnType { Text255, Int, Bit, DateTime, Image };

struct ColumnSpec {
  std::string_view name;
  ColumnType type;
  bool notNull = false;
};

struct TableSpec {
  std::string_view name;
  std::span<const ColumnSpec> columns;  // after ID
};

// Folders, Groups, GroupUserMapping, Items, Routing, Settings, Users, ExceptionList.
std::span<const TableSpec> SchemaTables();
// The eight names, for PickIdentifier.
std::span<const std::string_view> SchemaTableNames();

enum class SchemaEngine { Sqlite, Postgres };

// The engine's type for a column (Items.Data is an image only with items in the database,
// else text(255)).
std::string_view ColumnTypeName(ColumnType type, SchemaEngine engine);
// "CREATE TABLE <name> (ID ... , <columns>)" for one table.
std::string CreateTableStatement(const TableSpec& table, SchemaEngine engine, bool itemsInDatabase);

// An index on columns the server looks rows up by (a folder's items, a user's folders, the
// grants of a source or a target, a user's or a group's memberships). Names are fixed, so that
// an upgrade can tell which ones a database already has.
struct IndexSpec {
  std::string_view name;
  std::string_view table;
  std::string_view columns;  // "A", "A,B" or an expression such as "korvel_fold(A)"
};

// IX_Items_FolderID, IX_Folders_Parent, IX_Folders_UserID, IX_Routing_ScrID_ScrType,
// IX_Routing_TargetID_TargetType, IX_GroupUserMapping_UserID, IX_GroupUserMapping_GroupID,
// IX_Users_FoldedName (on korvel_fold(UserName), platform/database/name_fold_sql.h).
std::span<const IndexSpec> SchemaIndexes();
// "CREATE INDEX IF NOT EXISTS <name> ON <table> (<columns>)": the same text on both engines,
// harmless when the index is there already.
std::string CreateIndexStatement(const IndexSpec& index);

inline constexpr std::string_view kSchemaVersion = "1.1";
inline constexpr std::string_view kOldSchemaVersion = "1.0";

}  // namespace korvel::common
