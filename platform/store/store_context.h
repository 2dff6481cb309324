#pragma once
// What every object of one store handle shares: the open database file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/store/sqlite_db.h"

namespace korvel::platform::store {

inline constexpr int kStoreFormatVersion = 1;

struct StoreContext {
  StoreContext(std::string filePath, bool create) : path(std::move(filePath)), db(path, create) {}
  std::string path;
  SqliteDb db;
};

// Creates the tables and the default folders when the file is new; checks the format
// version of an existing file.
void PrepareStore(SqliteDb& db);

// The tag of a DASL name, or kErrInvalidArgument.
std::uint32_t RequireTag(std::string_view daslName);

// A new entry id: 32 upper-case hexadecimal digits.
std::string NewEntryId();
// The entry id as stored (upper case), or empty when it cannot be one.
std::string NormalEntryId(std::string_view entryId);

// The folder row's entry id, or kErrNotFound.
std::string FolderEntryId(SqliteDb& db, std::int64_t id);
// kErrNotFound unless the folder row exists.
void RequireFolder(SqliteDb& db, std::int64_t id);
// The row id of a default folder, or 0.
std::int64_t DefaultFolderRow(SqliteDb& db, int number);

}  // namespace korvel::platform::store
