// SPDX-License-Identifier: Apache-2.0
#include "tests/console/dialogs/item_database.h"

#include <gtest/gtest.h>

#include "common/md5.h"

namespace korvel::console::testing {

namespace db = platform::db;

// Fills a database with generated items and boils a database down to a value that can be compared.
// The items depend only on their number, so every run builds the same content. A digest taken
// before an operation equals the one after it only if the row counts and the hashed item columns
// came through unchanged. A failed ASSERT in the filling returns from that function alone, so a
// caller goes on with whatever was built.
void FillWithItems(db::Connection& connection, int keep) {
  db::Transaction transaction(connection);
  ASSERT_TRUE(transaction.started()) << connection.lastError().text;
  std::int64_t folder = 0;
  ASSERT_TRUE(connection.insertReturningId(
      "INSERT INTO Folders (FolderName, FolderType, Parent, UserID, LastItemUpdate) VALUES (?, 0, -1, 1, ?)",
      {std::string("Items"), std::string("20260101000000000")}, folder))
      << connection.lastError().text;
  // Every third item is deleted again, so keep items remain of keep * 3 / 2.
  const int made = keep + keep / 2;
  // The count works for odd numbers too: keep 5 makes 7 items, ids 3 and 6 are deleted, and 5
  // remain. This relies on ids that run from 1 without gaps.
  for (int i = 1; i <= made; ++i) {
    // Sizes run from 96 to 159 bytes, and the bytes vary with item and position, so swapped or
    // shifted data changes the digest.
    db::Blob data(96 + i % 64);
    for (std::size_t b = 0; b < data.size(); ++b) data[b] = static_cast<std::uint8_t>((i * 31 + b * 7) & 0xff);
    // Taken before data is moved into the parameter list, after which its size could no longer be
    // relied on.
    const auto size = static_cast<long long>(data.size());
    ASSERT_TRUE(connection.exec(
        "INSERT INTO Items (UserID, FolderID, LastItemUpdate, Data, DataSize) VALUES (1, ?, ?, ?, ?)",
        {folder, std::to_string(20260101000000000LL + i), std::move(data), size}))
        << connection.lastError().text;
  }
  ASSERT_TRUE(connection.exec("DELETE FROM Items WHERE ID % 3 = 0")) << connection.lastError().text;
  ASSERT_TRUE(transaction.commit()) << connection.lastError().text;
}

DatabaseDigest DigestOf(db::Connection& connection) {
  DatabaseDigest digest;
  for (const char* table :
       {"Folders", "Groups", "GroupUserMapping", "Items", "Routing", "Settings", "Users", "ExceptionList"}) {
    db::Result count;
    EXPECT_TRUE(connection.query(std::string("SELECT count(*) FROM ") + table, count)) << connection.lastError().text;
    // A failed count is stored as -1, which no real table can have.
    digest.rows[table] = count.empty() ? -1 : count.at(0, 0).asInt64();
  }
  db::Result items;
  EXPECT_TRUE(connection.query("SELECT ID, FolderID, DataSize, Data FROM Items ORDER BY ID", items))
      << connection.lastError().text;
  common::MD5 md5;
  for (std::size_t row = 0; row < items.rowCount(); ++row) {
    // The colons keep neighbouring numbers apart: ids 1 and 23 would otherwise hash like 12 and 3.
    const std::string head = std::to_string(items.at(row, 0).asInt64()) + ":" +
                             std::to_string(items.at(row, 1).asInt64()) + ":" +
                             std::to_string(items.at(row, 2).asInt64()) + ":";
    const db::Blob data = items.at(row, 3).asBlob();
    md5.update(head.data(), head.size());
    md5.update(data.data(), data.size());
  }
  md5.finalize();
  digest.items = md5.hex_digest();
  return digest;
}

DatabaseDigest DigestOfFile(const std::string& path) {
  db::Error error;
  auto connection = db::OpenSqlite(db::SqliteSettings{path}, &error);
  EXPECT_TRUE(connection) << error.text;
  if (!connection) return {};
  DatabaseDigest digest = DigestOf(*connection);
  connection->close();
  return digest;
}

}  // namespace korvel::console::testing
