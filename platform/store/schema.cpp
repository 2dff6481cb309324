// SPDX-License-Identifier: Apache-2.0
#include <cctype>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/name_compare.h"
#include "platform/store/store.h"
#include "platform/store/store_context.h"

namespace korvel::platform::store {
namespace {

// Recognises, creates and upgrades the SQLite file behind a store, and answers small questions
// about entry ids, folder rows and container classes. PrepareStore drives the first part: it
// classifies the file, refuses foreign data and unknown formats, and then builds the tables with
// their default folders or runs the upgrade inside one write transaction, so a failure leaves the
// old format in place. The format row in store_info decides which path is taken. The folder
// helpers expect a prepared database and rely on its folded name keys and default folder numbers.
constexpr const char* kTables = R"sql(
CREATE TABLE store_info(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE folders(
  id INTEGER PRIMARY KEY,
  entry_id TEXT NOT NULL UNIQUE,
  parent_id INTEGER REFERENCES folders(id),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  container_class TEXT NOT NULL,
  default_number INTEGER UNIQUE,
  home_page TEXT NOT NULL DEFAULT '',
  show_home_page INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX folders_sibling_names ON folders(parent_id, name_key);
CREATE TABLE folder_props(
  folder_id INTEGER NOT NULL REFERENCES folders(id),
  tag INTEGER NOT NULL,
  value BLOB NOT NULL,
  PRIMARY KEY(folder_id, tag)) WITHOUT ROWID;
CREATE TABLE items(
  id INTEGER PRIMARY KEY,
  entry_id TEXT NOT NULL UNIQUE,
  folder_id INTEGER NOT NULL REFERENCES folders(id),
  item_type INTEGER NOT NULL,
  subject TEXT NOT NULL,
  modified INTEGER NOT NULL,
  start_key INTEGER,
  end_key INTEGER,
  subject_key TEXT NOT NULL,
  revision INTEGER NOT NULL,
  size INTEGER NOT NULL,
  start_time INTEGER,
  end_time INTEGER);
CREATE TABLE item_content(
  item_id INTEGER PRIMARY KEY REFERENCES items(id) ON DELETE CASCADE,
  content BLOB NOT NULL);
)sql";

// Also what the upgrade from format 1 adds.
constexpr const char* kItemIndexes = R"sql(
CREATE INDEX IF NOT EXISTS items_by_folder ON items(folder_id, id);
CREATE INDEX IF NOT EXISTS items_by_start ON items(folder_id, start_key);
CREATE INDEX IF NOT EXISTS items_by_end ON items(folder_id, end_key);
CREATE INDEX IF NOT EXISTS items_by_modified ON items(folder_id, modified, id);
CREATE INDEX IF NOT EXISTS items_by_subject ON items(folder_id, subject_key, id);
)sql";

// Format 1 kept the content in the items row and left an item without an End out of every
// window. Format 2 moves the content to a table of its own, so that lists and walks read small
// rows, and adds the columns of sorting, listing and the conflict check.
constexpr const char* kUpgradeFrom1 = R"sql(
CREATE TABLE item_content(
  item_id INTEGER PRIMARY KEY REFERENCES items(id) ON DELETE CASCADE,
  content BLOB NOT NULL);
INSERT INTO item_content(item_id, content) SELECT id, content FROM items;
ALTER TABLE items DROP COLUMN content;
ALTER TABLE items ADD COLUMN subject_key TEXT NOT NULL DEFAULT '';
ALTER TABLE items ADD COLUMN revision INTEGER NOT NULL DEFAULT 1;
ALTER TABLE items ADD COLUMN size INTEGER NOT NULL DEFAULT 0;
ALTER TABLE items ADD COLUMN start_time INTEGER;
ALTER TABLE items ADD COLUMN end_time INTEGER;
)sql";

// The number goes into folders.default_number, and look-ups of default folders go by it. The name
// is just the initial display name, so nothing may depend on it to find the folder.
struct DefaultFolderSpec {
  int number;
  const char* name;
  const char* containerClass;
};

// In the order they appear below the root folder.
constexpr DefaultFolderSpec kDefaultFolders[] = {
    {kFolderDeletedItems, "Deleted Items", "IPF.Note"}, {kFolderInbox, "Inbox", "IPF.Note"},
    {kFolderOutbox, "Outbox", "IPF.Note"},              {kFolderSentMail, "Sent Items", "IPF.Note"},
    {kFolderCalendar, "Calendar", "IPF.Appointment"},   {kFolderContacts, "Contacts", "IPF.Contact"},
    {kFolderJournal, "Journal", "IPF.Journal"},         {kFolderNotes, "Notes", "IPF.StickyNote"},
    {kFolderTasks, "Tasks", "IPF.Task"},                {kFolderDrafts, "Drafts", "IPF.Note"},
};

constexpr const char* kRootName = "Personal Folders";

// Returns the new row id, which CreateStore needs as the parent of the default folders. A missing
// parent or number is stored as NULL. SQLite treats NULLs as distinct in a unique index, so any
// number of folders can go without a default number.
std::int64_t InsertFolder(SqliteDb& db, std::optional<std::int64_t> parent, const char* name,
                          const char* containerClass, std::optional<int> number) {
  Statement insert(db,
                   "INSERT INTO folders(entry_id, parent_id, name, name_key, container_class, default_number) "
                   "VALUES(?,?,?,?,?,?)");
  // The folded name goes into name_key, which the unique index covers together with the parent.
  // Two siblings whose names fold alike therefore fail here as a constraint error.
  insert.Bind(1, NewEntryId()).Bind(2, parent).Bind(3, name).Bind(4, base::FoldName(name)).Bind(5, containerClass);
  insert.Bind(6, number ? std::optional<std::int64_t>(*number) : std::nullopt).Run();
  return sqlite3_last_insert_rowid(db.handle());
}

// Needs an empty database and the caller's open transaction. The root goes in before the default
// folders because parent_id is a foreign key to it.
void CreateStore(SqliteDb& db) {
  db.Exec(kTables);
  db.Exec(kItemIndexes);
  Statement(db, "INSERT INTO store_info(key, value) VALUES('format', ?)")
      .Bind(1, std::to_string(kStoreFormatVersion))
      .Run();
  std::int64_t root = InsertFolder(db, std::nullopt, kRootName, "", std::nullopt);
  for (const auto& folder : kDefaultFolders) InsertFolder(db, root, folder.name, folder.containerClass, folder.number);
}

// Runs inside PrepareStore's transaction. The script first moves the content and adds the columns
// with placeholder defaults; the loop then computes the real values from each item's content.
void UpgradeFrom1(SqliteDb& db) {
  db.Exec(kUpgradeFrom1);
  std::vector<std::int64_t> ids;
  // The ids are collected first so that no SELECT is walking items while the loop updates it. Only
  // ids are held for the whole table; contents are read one at a time.
  for (Statement all(db, "SELECT id FROM items"); all.Step();) ids.push_back(all.Int(0));
  for (std::int64_t id : ids) {
    Statement row(db, "SELECT i.subject, i.start_key, i.end_key, c.content FROM items i "
                      "JOIN item_content c ON c.item_id=i.id WHERE i.id=?");
    // The result of Step needs no test: the id was read in this same transaction, and the script
    // gave each item a content row.
    row.Bind(1, id).Step();
    const Bytes content = row.Blob(3);
    Statement update(db,
                     "UPDATE items SET subject_key=?, size=?, start_time=?, end_time=?, start_key=?, end_key=? "
                     "WHERE id=?");
    // Size and id are bound before the try because both outcomes need them. The other five
    // parameters are bound in full by either branch.
    update.Bind(2, static_cast<std::int64_t>(content.size())).Bind(7, id);
    try {
      ItemColumns columns = ColumnsOf(DecodeMessageFile(content.data(), content.size()));
      update.Bind(1, columns.subjectKey).Bind(3, columns.start).Bind(4, columns.end);
      update.Bind(5, columns.startKey).Bind(6, columns.endKey);
    } catch (const StoreError&) {
      // An unreadable item keeps its row and content as they were.
      update.Bind(1, base::FoldName(row.Text(0))).BindNull(3).BindNull(4);
      // The old window keys are carried over, while start_time and end_time stay null because they
      // could come only from the content.
      update.Bind(5, row.OptionalInt(1)).Bind(6, row.OptionalInt(2));
    }
    update.Run();
  }
  // The indexes come last since items_by_subject needs the added subject_key column, and building
  // them after the loop spares updating them for each item.
  db.Exec(kItemIndexes);
  Statement(db, "UPDATE store_info SET value=? WHERE key='format'").Bind(1, std::to_string(kStoreFormatVersion)).Run();
}

// kEmpty means that the database has no schema objects at all. kOther has some, but no store_info
// table with a format row.
enum class FileKind { kEmpty, kStore, kOther };

struct Classified {
  FileKind kind;
  std::string format;  // of a store
};

// What the file holds, read without writing to it.
Classified Classify(SqliteDb& db, const std::string& path) {
  try {
    // CASE gives NULL for other names and count skips NULLs, so one query yields both numbers: an
    // empty file gives 0 and 0, a foreign database with five objects gives 5 and 0.
    Statement tables(db, "SELECT count(*), count(CASE WHEN name='store_info' THEN 1 END) FROM sqlite_master");
    tables.Step();
    if (tables.Int(0) == 0) return {FileKind::kEmpty, {}};
    if (tables.Int(1) == 0) return {FileKind::kOther, {}};
    Statement version(db, "SELECT value FROM store_info WHERE key='format'");
    // A store_info table without a format row is taken as someone else's data and refused, not
    // filled in.
    if (!version.Step()) return {FileKind::kOther, {}};
    return {FileKind::kStore, version.Text(0)};
  } catch (const StoreError& e) {
    // A file that is no database at all fails at the first query above. The error is raised again
    // with the path in its text and kErrFail as its code.
    ThrowStoreError(kErrFail, path + " cannot be read as a personal store (" + e.what() + ").");
  }
}

[[noreturn]] void RefuseOther(const std::string& path) {
  ThrowStoreError(kErrFail, path + " is not a personal store: it holds other data, which is left as it is.");
}

// Formats are compared as text, not as numbers: "1" and the current version pass, while "01" or a
// higher number is refused.
void CheckFormat(const std::string& format, const std::string& path) {
  if (format != "1" && format != std::to_string(kStoreFormatVersion))
    ThrowStoreError(kErrFail, "The personal store " + path + " has format " + format +
                                  ", which this program does not read.");
}

}  // namespace

// Drops the hyphens and upper-cases the rest, so a GUID in the usual 36-character form becomes 32
// digits. NormalEntryId gives the same upper-case form, which lets the look-ups use plain equality
// in SQL.
std::string NewEntryId() {
  std::string id;
  for (char c : base::NewGuidString())
    if (c != '-') id.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return id;
}

// Returns the upper-case form, or an empty string for an id that is empty, longer than 63
// characters or not all hexadecimal: "ab12" gives "AB12", "ab-12" gives "". Callers must treat the
// empty result as not found.
std::string NormalEntryId(std::string_view entryId) {
  if (entryId.empty() || entryId.size() > 63) return {};
  std::string id;
  for (char c : entryId) {
    // The cast matters: a negative char passed to isxdigit or toupper is undefined behaviour.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    id.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return id;
}

// The first look decides whether there is anything to do and refuses foreign files before any
// setting is written to them. A store of the current format returns early without taking the write
// lock.
void PrepareStore(SqliteDb& db, const std::string& path) {
  Classified file = Classify(db, path);
  if (file.kind == FileKind::kOther) RefuseOther(path);
  if (file.kind == FileKind::kStore) CheckFormat(file.format, path);
  if (file.kind == FileKind::kStore && file.format == std::to_string(kStoreFormatVersion)) {
    db.Exec("PRAGMA journal_mode=WAL");  // a store is in WAL mode already; this only confirms it
    return;
  }
  // A new store or an upgrade: set up under the write lock, looking again, since another
  // process may have done it meanwhile.
  db.Exec("PRAGMA journal_mode=WAL");
  // The journal mode had to be set before this line, since SQLite cannot switch to or from WAL
  // inside a transaction. A throw from here on rolls the whole setup back.
  WriteTransaction tx(db);
  file = Classify(db, path);
  if (file.kind == FileKind::kOther) RefuseOther(path);
  if (file.kind == FileKind::kEmpty) {
    CreateStore(db);
  } else {
    CheckFormat(file.format, path);
    // When another process has finished the same work meanwhile, the format is current by now and
    // the commit below has nothing to write.
    if (file.format == "1") UpgradeFrom1(db);
  }
  tx.Commit();
}

std::string FolderEntryId(SqliteDb& db, std::int64_t id) {
  Statement query(db, "SELECT entry_id FROM folders WHERE id=?");
  query.Bind(1, id);
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The folder no longer exists.");
  return query.Text(0);
}

// Uses the look-up just for its kErrNotFound when the row is gone; the entry id is dropped.
void RequireFolder(SqliteDb& db, std::int64_t id) { FolderEntryId(db, id); }

// Returns 0 when the store has no such folder, whereas Store::GetDefaultFolder raises. The UNIQUE
// column allows one row at most per number.
std::int64_t DefaultFolderRow(SqliteDb& db, int number) {
  Statement query(db, "SELECT id FROM folders WHERE default_number=?");
  query.Bind(1, static_cast<std::int64_t>(number));
  return query.Step() ? query.Int(0) : 0;
}

// True for Deleted Items itself as well as for folders below it. With folder 30 in 20, 20 in
// Deleted Items (row 2) and that in root 1, the walk collects 30, 20, 2, 1 and matches at 2. An id
// without a row matches nothing and gives false.
bool InDeletedItems(SqliteDb& db, std::int64_t folderId) {
  // The folder and its ancestors; UNION (not UNION ALL) ends the walk even on a damaged file.
  Statement query(db,
                  "WITH RECURSIVE up(id) AS (SELECT ? UNION SELECT f.parent_id FROM folders f JOIN up ON f.id=up.id "
                  "WHERE f.parent_id IS NOT NULL) "
                  "SELECT 1 FROM up JOIN folders d ON d.id=up.id WHERE d.default_number=?");
  query.Bind(1, folderId).Bind(2, std::int64_t{kFolderDeletedItems});
  return query.Step();
}

// Tries the name itself, then adds numbers from 2: with "Work" and "work (2)" present, "Work"
// gives "Work (3)". The folder exceptId does not count as taking a name. The answer holds only
// while no one else writes, so use it in the same write transaction.
std::string FreeFolderName(SqliteDb& db, std::int64_t parentId, const std::string& name, std::int64_t exceptId) {
  Statement taken(db, "SELECT 1 FROM folders WHERE parent_id=? AND name_key=? AND id<>?");
  std::string candidate = name;
  for (int n = 2;; ++n) {
    taken.Bind(1, parentId).Bind(2, base::FoldName(candidate)).Bind(3, exceptId);
    if (!taken.Step()) return candidate;
    // SQLite refuses new bindings on a statement that stands on a row, so it is reset before the
    // next candidate.
    taken.Reset();
    candidate = name + " (" + std::to_string(n) + ")";
  }
}

std::int32_t ItemTypeOfContainerClass(std::string_view containerClass) {
  struct Prefix {
    std::string_view prefix;
    std::int32_t type;
  };
  static constexpr Prefix kPrefixes[] = {
      {"IPF.Appointment", kAppointmentItem}, {"IPF.Contact", kContactItem}, {"IPF.Task", kTaskItem},
      {"IPF.Journal", kJournalItem},         {"IPF.StickyNote", kNoteItem}, {"IPF.Post", kPostItem},
  };
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  std::string cls = lower(containerClass);
  for (const auto& p : kPrefixes) {
    std::string prefix = lower(p.prefix);
    // The dot keeps the match to whole name parts: "ipf.task.work" is a task class, but
    // "IPF.Taskforce" matches nothing and falls through to kMailItem.
    if (cls == prefix || cls.starts_with(prefix + ".")) return p.type;
  }
  return kMailItem;
}

}  // namespace korvel::platform::store
