// SPDX-License-Identifier: Apache-2.0
// Table export: the header and row lines of one table, or of the users' rights on folders.
#include <array>
#include <vector>

#include "common/admin_data/csv_text.h"
#include "common/admin_data/db_connect.h"
#include "common/schema/schema_tables.h"
#include "common/sql_text.h"
#include "platform/database/identifiers.h"

namespace korvel::common {

namespace db = platform::db;

namespace {

// The access-rights view: one row per right of a user (not a group) on a folder.
constexpr std::string_view kAccessView = "Access";
// Must name the columns in the order of the select list of kAccessQuery: the header is built from
// this array, but the values are read by position.
constexpr std::array<std::string_view, 7> kAccessColumns{"UserID",  "UserName", "FolderID",   "FolderName",
                                                          "OwnerID", "ParentID", "AccessValue"};
// The joins drop a right whose user or folder row is gone. The two type tests are needed because
// ScrID and TargetID hold IDs of different tables depending on ScrType and TargetType.
constexpr std::string_view kAccessQuery =
    "select a.ID as UserID,a.UserName as UserName,c.ID as FolderID,c.FolderName as FolderName,"
    "c.UserID as OwnerID,c.Parent as ParentID,b.AccessLevel as AccessValue "
    "from Users as a,Routing as b,Folders as c "
    "where b.ScrID=a.ID and b.ScrType=0 and b.TargetType=0 and b.TargetID=c.ID";

// Password digests never leave the database; the column keeps its place and header.
constexpr std::string_view kPasswordTable = "Users";
constexpr std::string_view kPasswordColumn = "strPassword";
// The one content of the password column that is exported as it stands.
constexpr std::string_view kOsAccountMark = "-1";

// The caller's name is only used for the lookup. The statement is built from the names in the
// schema tables, so the given text never becomes part of the SQL; an unknown name gives null.
const TableSpec* FindTable(std::string_view name) {
  const auto picked = db::PickIdentifier(name, SchemaTableNames());
  if (!picked) return nullptr;
  for (const TableSpec& table : SchemaTables()) {
    if (table.name == *picked) return &table;
  }
  return nullptr;
}

}  // namespace

// Appends to header and lines without clearing them, so the caller passes both empty.
int CDBConnect::GetTableInfo(std::string_view tableName, std::string& header, std::vector<std::string>& lines) {
  static constexpr std::string_view kMethod = "CDBConnect::GetTableInfo";
  // An empty name leaves the header untouched, while a table without rows returns the same code
  // with the header complete.
  if (tableName.empty()) return kDbNoRows;
  std::vector<std::string_view> columns;
  std::string sql;
  std::size_t passwordColumn = static_cast<std::size_t>(-1);
  if (tableName == kAccessView) {
    columns.assign(kAccessColumns.begin(), kAccessColumns.end());
    sql = kAccessQuery;
  } else {
    const TableSpec* table = FindTable(tableName);
    if (table == nullptr) {
      return FailText(kMethod, "There is no table named " + std::string(tableName) + ".",
                      std::source_location::current());
    }
    // Columns by name in table order, so that every engine gives the same header.
    columns.push_back("ID");
    for (const ColumnSpec& column : table->columns) {
      // Taken before the push_back, so size() is the position this column is about to get. With ID
      // already at 0, the first schema column gets 1.
      if (table->name == kPasswordTable && column.name == kPasswordColumn) passwordColumn = columns.size();
      columns.push_back(column.name);
    }
    sql = "select ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i != 0) sql += ',';
      sql += columns[i];
    }
    sql += " from ";
    sql += table->name;
  }
  db::Result result;
  if (!Query(kMethod, sql, {}, result)) return kDbFailure;
  // Built only after the query has succeeded, so a failed query adds nothing to the header.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) header += ',';
    header += TextInParentheses(columns[i]);
  }
  header += '\n';
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    std::string line;
    for (std::size_t column = 0; column < columns.size(); ++column) {
      if (column != 0) line += ',';
      const db::Value& value = result.at(row, column);
      if (value.kind() == db::ValueKind::Bytes) {
        // The rows before this one are already in lines, so after kDbFailure the caller must not
        // use what was collected.
        return FailText(kMethod,
                        "The column " + std::string(columns[column]) + " holds binary data that cannot be exported.",
                        std::source_location::current());
      }
      std::string text = value.asText();
      // For tables other than Users passwordColumn keeps the largest size_t value, which no column
      // index reaches. The field is emptied, not skipped, so that the later values stay under
      // their headers.
      if (column == passwordColumn && text != kOsAccountMark) text.clear();
      // Unescaping comes before quoting, because the quoting has to work on the characters that
      // are really written.
      UnescapeSqlText(text);
      line += QuoteCsvField(text);
    }
    line += '\n';
    lines.push_back(std::move(line));
  }
  return kDbSuccess;
}

}  // namespace korvel::common
