// SPDX-License-Identifier: Apache-2.0
#pragma once
// The file work of compacting an SQLite database. A compacted copy is written beside the
// database as "temp.db" (the WAL moved into the file first, then VACUUM INTO), checked, given the
// database's mode and group, synced, and renamed over the database in one step, so that the
// database's name always holds a whole database: the old one until the copy is complete, the
// copy afterwards. A failed copy removes what it wrote and leaves the database as it was. A
// "temp.db" found beside the database (left by an earlier run that was stopped) is moved aside
// under a name of its own, never deleted: it may be the only copy of someone's data.
//
// Thread rule: any one thread; the work opens its own connections and holds DatabaseLock for the
// copy. The caller stops the server and closes every other connection to the database first.
#include <cstdint>
#include <string>

namespace korvel::console {

struct CompactionResult {
  bool ok = false;
  std::string errorText;         // why it failed; empty after success
  std::string movedAside;        // where a stale temporary file was moved, if one was there
  std::uint64_t sizeBefore = 0;  // bytes of the database file before and after
  std::uint64_t sizeAfter = 0;
};

// The temporary file of a compaction: "temp.db" in the database file's folder (in the current
// folder for a path without one). A database path that is a symbolic link stands for the file
// it points to, which the compaction replaces; the link stays as it is.
std::string CompactionTempPath(const std::string& databasePath);

// Compacts the database file as described above.
CompactionResult CompactSqliteFile(const std::string& databasePath);

// The size of the file in bytes; 0 when there is none.
std::uint64_t FileSizeOf(const std::string& path);

// The decimal text with "," between groups of three digits: 1234567 gives "1,234,567".
std::string FormatWithThousands(std::uint64_t value);

}  // namespace korvel::console
