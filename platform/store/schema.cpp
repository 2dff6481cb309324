#include <cctype>

#include "platform/base/guid.h"
#include "platform/base/name_compare.h"
#include "platform/store/store.h"
#include "platform/store/store_context.h"

namespace korvel::platform::store {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS store_info(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS folders(
  id INTEGER PRIMARY KEY,
  entry_id TEXT NOT NULL UNIQUE,
  parent_id INTEGER REFERENCES folders(id),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  container_class TEXT NOT NULL,
  default_number INTEGER UNIQUE,
  home_page TEXT NOT NULL DEFAULT '',
  show_home_page INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS folders_sibling_names ON folders(parent_id, name_key);
CREATE TABLE IF NOT EXISTS folder_props(
  folder_id INTEGER NOT NULL REFERENCES folders(id),
  tag INTEGER NOT NULL,
  value BLOB NOT NULL,
  PRIMARY KEY(folder_id, tag)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS items(
  id INTEGER PRIMARY KEY,
  entry_id TEXT NOT NULL UNIQUE,
  folder_id INTEGER NOT NULL REFERENCES folders(id),
  item_type INTEGER NOT NULL,
  subject TEXT NOT NULL,
  modified INTEGER NOT NULL,
  start_key INTEGER,
  end_key INTEGER,
  content BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS items_by_folder ON items(folder_id, id);
CREATE INDEX IF NOT EXISTS items_by_start ON items(folder_id, start_key);
CREATE INDEX IF NOT EXISTS items_by_end ON items(folder_id, end_key);
)sql";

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

std::int64_t InsertFolder(SqliteDb& db, std::optional<std::int64_t> parent, const char* name,
                          const char* containerClass, std::optional<int> number) {
  Statement insert(db,
                   "INSERT INTO folders(entry_id, parent_id, name, name_key, container_class, default_number) "
                   "VALUES(?,?,?,?,?,?)");
  insert.Bind(1, NewEntryId());
  if (parent) insert.Bind(2, *parent); else insert.BindNull(2);
  insert.Bind(3, name).Bind(4, base::FoldName(name)).Bind(5, containerClass);
  if (number) insert.Bind(6, static_cast<std::int64_t>(*number)); else insert.BindNull(6);
  insert.Run();
  return sqlite3_last_insert_rowid(db.handle());
}

}  // namespace

std::string NewEntryId() {
  std::string id;
  for (char c : base::NewGuidString())
    if (c != '-') id.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return id;
}

std::string NormalEntryId(std::string_view entryId) {
  if (entryId.empty() || entryId.size() > 63) return {};
  std::string id;
  for (char c : entryId) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    id.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return id;
}

void PrepareStore(SqliteDb& db) {
  WriteTransaction tx(db);
  db.Exec(kSchema);
  Statement version(db, "SELECT value FROM store_info WHERE key='format'");
  if (version.Step()) {
    std::string text = version.Text(0);
    if (text != std::to_string(kStoreFormatVersion))
      ThrowStoreError(kErrFail, "The personal store has format " + text + ", which this program does not read.");
    return;  // existing store; the transaction only read
  }
  Statement(db, "INSERT INTO store_info(key, value) VALUES('format', ?)")
      .Bind(1, std::to_string(kStoreFormatVersion))
      .Run();
  std::int64_t root = InsertFolder(db, std::nullopt, kRootName, "", std::nullopt);
  for (const auto& folder : kDefaultFolders) InsertFolder(db, root, folder.name, folder.containerClass, folder.number);
  tx.Commit();
}

std::string FolderEntryId(SqliteDb& db, std::int64_t id) {
  Statement query(db, "SELECT entry_id FROM folders WHERE id=?");
  query.Bind(1, id);
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The folder no longer exists.");
  return query.Text(0);
}

void RequireFolder(SqliteDb& db, std::int64_t id) { FolderEntryId(db, id); }

std::int64_t DefaultFolderRow(SqliteDb& db, int number) {
  Statement query(db, "SELECT id FROM folders WHERE default_number=?");
  query.Bind(1, static_cast<std::int64_t>(number));
  return query.Step() ? query.Int(0) : 0;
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
    if (cls == prefix || cls.starts_with(prefix + ".")) return p.type;
  }
  return kMailItem;
}

}  // namespace korvel::platform::store
