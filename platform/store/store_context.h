// SPDX-License-Identifier: Apache-2.0
#pragma once
// What every object of one store handle shares: the open database file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/message_file.h"
#include "platform/store/sqlite_db.h"

namespace korvel::platform::store {

inline constexpr int kStoreFormatVersion = 2;

struct StoreContext {
  StoreContext(std::string filePath, bool create) : path(std::move(filePath)), db(path, create) {}
  std::string path;
  SqliteDb db;
  // The change counter: other connections' commits seen through SQLite's data_version.
  std::int64_t lastDataVersion = 0;
  std::uint64_t changesSeen = 0;
};

// Makes a new (empty) file a store, upgrades a store of an older format, and checks the
// format of an existing store. Any other file is refused (kErrFail) and left as it was.
void PrepareStore(SqliteDb& db, const std::string& path);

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
// True when the folder is Deleted Items or below it.
bool InDeletedItems(SqliteDb& db, std::int64_t folderId);
// The name itself when no other sub-folder of the parent has it (in any letter case), else the
// first free one of "name (2)", "name (3)", ...
std::string FreeFolderName(SqliteDb& db, std::int64_t parentId, const std::string& name, std::int64_t exceptId);

// The columns of an item's row that Item keeps, in this order ("SELECT <these> FROM items").
inline constexpr const char* kItemRowColumns =
    "id, entry_id, folder_id, item_type, subject, modified, revision, size, start_time, end_time";
inline constexpr int kItemRowColumnCount = 10;

// What the items table keeps beside an item's content, worked out from the content.
struct ItemColumns {
  std::string subject;
  std::string subjectKey;                  // case-folded, for sorting
  std::optional<std::int64_t> start, end;  // the Start and End properties (ms)
  // What Restrict compares: a missing End counts as the Start and a missing Start as the End;
  // a recurring item ends with its series (never, when the series has no end). An item with
  // neither key is in every window.
  std::optional<std::int64_t> startKey, endKey;
};
ItemColumns ColumnsOf(const MessageContent& content);
// A flag property: a boolean, or a 16- or 32-bit integer other than 0; false when absent.
bool BoolProperty(const MessageContent& content, std::uint32_t tag);

}  // namespace korvel::platform::store
