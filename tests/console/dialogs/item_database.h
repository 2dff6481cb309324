// SPDX-License-Identifier: Apache-2.0
#pragma once
// A database full of items for the compaction tests, built in one transaction, and a digest of
// everything in it: the row count of every table and an MD5 over every item's id, folder, size
// and bytes in id order.
#include <cstdint>
#include <map>
#include <string>

#include "platform/database/connection.h"

namespace korvel::console::testing {

struct DatabaseDigest {
  std::map<std::string, std::int64_t> rows;  // table -> row count
  std::string items;                         // MD5 over the Items rows
  bool operator==(const DatabaseDigest&) const = default;
};

// Adds a folder and items to it, then deletes every third one so that the file has free pages
// to give back; keep is how many items remain.
void FillWithItems(platform::db::Connection& connection, int keep);

DatabaseDigest DigestOf(platform::db::Connection& connection);
// Opens the SQLite file, digests it and closes it again.
DatabaseDigest DigestOfFile(const std::string& path);

}  // namespace korvel::console::testing
