// SPDX-License-Identifier: Apache-2.0
#include "platform/base/name_compare.h"
#include "platform/store/byte_codec.h"
#include "platform/store/store.h"
#include "platform/store/store_context.h"

namespace korvel::platform::store {
namespace {

// Implements folders as thin handles on rows of the folders table. A Folder holds a row id and
// entry id and queries the database at each call, so it sees changes made through other objects
// and raises kErrNotFound once its row is gone. Changes to a row run inside a WriteTransaction,
// with the checks made before the update. Properties are the exception: PutFields collects them in
// a map shared by copies of the Folder, and Save writes them. FolderCollection lists, finds and
// adds the sub-folders of one parent.
void CheckName(std::string_view name) {
  if (name.empty()) ThrowStoreError(kErrInvalidArgument, "A folder name cannot be empty.");
}

// kErrCollision when another sub-folder of the parent has the name in any letter case.
void CheckNameFree(SqliteDb& db, std::int64_t parentId, std::string_view name, std::int64_t exceptId) {
  // exceptId leaves out the folder being renamed or moved, so changing "inbox" to "Inbox" does not
  // collide with itself. Add has no row yet and passes 0.
  Statement query(db, "SELECT id FROM folders WHERE parent_id=? AND name_key=? AND id<>?");
  query.Bind(1, parentId).Bind(2, base::FoldName(name)).Bind(3, exceptId);
  if (query.Step())
    ThrowStoreError(kErrCollision, "A folder named \"" + std::string(name) + "\" already exists there.");
}

// The root and the default folders stay where they are.
void CheckMovable(SqliteDb& db, std::int64_t id, const char* what) {
  // Both tests come back as 0 or 1 in a single row, so no row at all can only mean that the folder
  // is gone.
  Statement query(db, "SELECT parent_id IS NULL, default_number IS NOT NULL FROM folders WHERE id=?");
  query.Bind(1, id);
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The folder no longer exists.");
  if (query.Int(0) != 0) ThrowStoreError(kErrInvalidArgument, std::string("The root folder cannot be ") + what + ".");
  if (query.Int(1) != 0) ThrowStoreError(kErrInvalidArgument, std::string("A default folder cannot be ") + what + ".");
}

// Makes the folder a sub-folder of the parent, under its own name or, on a collision and when
// asked, the first free one of "name (2)", ...
void PlaceUnder(SqliteDb& db, std::int64_t id, std::int64_t parentId, OnNameCollision onCollision) {
  Statement current(db, "SELECT name, parent_id FROM folders WHERE id=?");
  current.Bind(1, id);
  if (!current.Step()) ThrowStoreError(kErrNotFound, "The folder no longer exists.");
  const std::string name = current.Text(0);
  // Returning here leaves the name alone too: a folder already in place does not get a number
  // added.
  if (!current.IsNull(1) && current.Int(1) == parentId) return;  // already there
  std::string placed = name;
  if (onCollision == OnNameCollision::kRename) placed = FreeFolderName(db, parentId, name, id);
  else CheckNameFree(db, parentId, name, id);
  // name_key is rewritten with the name, because the collision check and Find look at the key
  // alone.
  Statement(db, "UPDATE folders SET parent_id=?, name=?, name_key=? WHERE id=?")
      .Bind(1, parentId)
      .Bind(2, placed)
      .Bind(3, base::FoldName(placed))
      .Bind(4, id)
      .Run();
}

// One column of the folder's row; kErrNotFound when the folder is gone.
std::string FolderText(SqliteDb& db, std::int64_t id, const char* sql) {
  // The statement must take the folder id as its one parameter. Whatever the column's type, it is
  // read as text, which ShowHomePage relies on.
  Statement query(db, sql);
  query.Bind(1, id);
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The folder no longer exists.");
  return query.Text(0);
}

}  // namespace

// The map sits behind a shared pointer, so copies of this Folder see and save the same pending
// properties. A Folder obtained separately for the same row starts with a map of its own.
Folder::Folder(std::shared_ptr<StoreContext> context, std::int64_t id, std::string entryId)
    : context_(std::move(context)),
      id_(id),
      entryId_(std::move(entryId)),
      pending_(std::make_shared<std::map<std::uint32_t, Value>>()) {}

std::string Folder::Name() const {
  return FolderText(context_->db, id_, "SELECT name FROM folders WHERE id=?");
}

void Folder::SetName(std::string_view name) {
  CheckName(name);
  WriteTransaction tx(context_->db);
  Statement query(context_->db, "SELECT parent_id FROM folders WHERE id=?");
  query.Bind(1, id_);
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The folder no longer exists.");
  // The root has no parent and therefore no siblings to collide with. Default folders may be
  // renamed; it is moving and deleting that CheckMovable refuses.
  if (!query.IsNull(0)) CheckNameFree(context_->db, query.Int(0), name, id_);
  Statement(context_->db, "UPDATE folders SET name=?, name_key=? WHERE id=?")
      .Bind(1, name)
      .Bind(2, base::FoldName(name))
      .Bind(3, id_)
      .Run();
  tx.Commit();
}

std::optional<Folder> Folder::Parent() const {
  // The LEFT JOIN returns a row for an existing folder even without a parent. That keeps two cases
  // apart: no row means the folder is gone, a null id means it is the root.
  Statement query(context_->db,
                  "SELECT p.id, p.entry_id FROM folders f LEFT JOIN folders p ON p.id=f.parent_id WHERE f.id=?");
  query.Bind(1, id_);
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The folder no longer exists.");
  if (query.IsNull(0)) return std::nullopt;
  return Folder(context_, query.Int(0), query.Text(1));
}

std::string Folder::ContainerClass() const {
  return FolderText(context_->db, id_, "SELECT container_class FROM folders WHERE id=?");
}

bool Folder::IsDefaultFolder() const {
  Statement query(context_->db, "SELECT default_number IS NOT NULL FROM folders WHERE id=?");
  query.Bind(1, id_);
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The folder no longer exists.");
  return query.Int(0) != 0;
}

// Not stored as such: it follows from the container class at each call.
std::int32_t Folder::DefaultItemType() const { return ItemTypeOfContainerClass(ContainerClass()); }

FolderCollection Folder::Folders() const {
  // A collection of a missing parent would merely look empty, so the folder's existence is checked
  // here.
  RequireFolder(context_->db, id_);
  return FolderCollection(context_, id_);
}

ItemCollection Folder::Items() const {
  RequireFolder(context_->db, id_);
  return ItemCollection(context_, id_);
}

void Folder::MoveTo(const Folder& target, OnNameCollision onCollision) {
  SqliteDb& db = context_->db;
  // Row ids mean something within one store file only. Comparing paths instead of context pointers
  // lets two contexts on the same file count as the same store.
  if (target.context_->path != context_->path)
    ThrowStoreError(kErrInvalidArgument, "A folder cannot be moved to another store.");
  WriteTransaction tx(db);
  CheckMovable(db, id_, "moved");
  RequireFolder(db, target.id_);
  // The target and its ancestors; UNION (not UNION ALL) ends the walk even on a damaged file.
  Statement cycle(db,
                  "WITH RECURSIVE up(id) AS (SELECT ? UNION SELECT f.parent_id FROM folders f JOIN up ON f.id=up.id "
                  "WHERE f.parent_id IS NOT NULL) SELECT 1 FROM up WHERE id=?");
  // The walk starts at the target and climbs. Moving folder 5 below folder 9, with 9 in 7 and 7 in
  // 5, collects 9, 7 and 5; finding 5 there proves the loop. The target itself is part of the set,
  // so a move into itself is refused as well.
  cycle.Bind(1, target.id_).Bind(2, id_);
  if (cycle.Step()) ThrowStoreError(kErrInvalidArgument, "A folder cannot be moved below itself.");
  PlaceUnder(db, id_, target.id_, onCollision);
  tx.Commit();
}

void Folder::Delete(int flags) {
  // Accepts 0 up to kDeletePermanently; values below the latter ask for a move to the deleted
  // items.
  if (flags < 0 || flags > kDeletePermanently)
    ThrowStoreError(kErrInvalidArgument, "Delete flag " + std::to_string(flags) + " is not supported.");
  SqliteDb& db = context_->db;
  WriteTransaction tx(db);
  CheckMovable(db, id_, "deleted");
  const std::int64_t deletedItems = DefaultFolderRow(db, kFolderDeletedItems);
  // The folder is moved rather than erased unless that was asked for, the store has no deleted
  // items folder (row 0), or the folder is already in there. Deleting it a second time therefore
  // erases it.
  if (flags != kDeletePermanently && deletedItems != 0 && !InDeletedItems(db, id_)) {
    // Renames on a collision, so deleting two folders called "Old" in turn does not fail. Pending
    // properties are kept, since the folder still exists.
    PlaceUnder(db, id_, deletedItems, OnNameCollision::kRename);
    tx.Commit();
    return;
  }
  // Each statement collects the folder and its descendants anew from the folders table: for 5 with
  // child 7 and grandchild 9 that is 5, 7 and 9. The folders must go last, because without them
  // the first two could not find the sub-tree. UNION drops ids already seen, which ends the walk
  // on a loop.
  static const char* const kDeletes[] = {
      "WITH RECURSIVE sub(id) AS (SELECT ? UNION SELECT f.id FROM folders f JOIN sub ON f.parent_id=sub.id) "
      "DELETE FROM items WHERE folder_id IN sub",
      "WITH RECURSIVE sub(id) AS (SELECT ? UNION SELECT f.id FROM folders f JOIN sub ON f.parent_id=sub.id) "
      "DELETE FROM folder_props WHERE folder_id IN sub",
      "WITH RECURSIVE sub(id) AS (SELECT ? UNION SELECT f.id FROM folders f JOIN sub ON f.parent_id=sub.id) "
      "DELETE FROM folders WHERE id IN sub",
  };
  for (const char* sql : kDeletes) Statement(db, sql).Bind(1, id_).Run();
  tx.Commit();
  pending_->clear();
}

void Folder::SetHomePage(std::string_view address) {
  WriteTransaction tx(context_->db);
  // An UPDATE that matches no row is no error in SQL, so a missing folder has to be detected
  // separately.
  RequireFolder(context_->db, id_);
  Statement(context_->db, "UPDATE folders SET home_page=? WHERE id=?").Bind(1, address).Bind(2, id_).Run();
  tx.Commit();
}

std::string Folder::HomePage() const {
  return FolderText(context_->db, id_, "SELECT home_page FROM folders WHERE id=?");
}

void Folder::SetShowHomePage(bool show) {
  WriteTransaction tx(context_->db);
  RequireFolder(context_->db, id_);
  Statement(context_->db, "UPDATE folders SET show_home_page=? WHERE id=?")
      .Bind(1, std::int64_t{show ? 1 : 0})
      .Bind(2, id_)
      .Run();
  tx.Commit();
}

bool Folder::ShowHomePage() const {
  // The integer column arrives as text, and SetShowHomePage stores 1 or 0.
  return FolderText(context_->db, id_, "SELECT show_home_page FROM folders WHERE id=?") != "0";
}

Value Folder::Fields(std::string_view daslName) const {
  std::uint32_t tag = RequireTag(daslName);
  // This property is worked out from the folders table and has no row in folder_props, which is
  // why PutFields refuses it.
  if (tag == kTagSubfolders) {
    RequireFolder(context_->db, id_);
    Statement query(context_->db, "SELECT EXISTS(SELECT 1 FROM folders WHERE parent_id=?)");
    query.Bind(1, id_);
    query.Step();
    return query.Int(0) != 0;
  }
  // Unsaved changes win over the stored value. An absent entry stands for a removal still to be
  // saved and reads as null, like a property that was never set.
  if (auto it = pending_->find(tag); it != pending_->end())
    return IsAbsent(it->second) ? Value(NullValue{}) : it->second;
  Statement query(context_->db, "SELECT value FROM folder_props WHERE folder_id=? AND tag=?");
  query.Bind(1, id_).Bind(2, static_cast<std::int64_t>(tag));
  if (!query.Step()) {
    // No row can mean an unset property or a deleted folder; this raises in the second case.
    RequireFolder(context_->db, id_);
    return NullValue{};
  }
  // Kept in a local because the reader works on this buffer's memory.
  Bytes stored = query.Blob(0);
  ByteReader reader(stored.data(), stored.size(), "folder property " + DaslName(tag));
  return ReadValue(reader);
}

// Changes memory only until Save. An absent value is kept as an entry so that Save knows to delete
// the row, and an out-of-range time raises here, before the map is changed.
void Folder::PutFields(std::string_view daslName, Value value) {
  std::uint32_t tag = RequireTag(daslName);
  if (tag == kTagSubfolders) ThrowStoreError(kErrInvalidArgument, "The property " + DaslName(tag) + " is read only.");
  (*pending_)[tag] = Normalized(std::move(value));
}

void Folder::Save() {
  SqliteDb& db = context_->db;
  WriteTransaction tx(db);
  RequireFolder(db, id_);
  for (const auto& [tag, value] : *pending_) {
    // An absent value has no encoding, and WriteValue would raise on it. Deleting a row that does
    // not exist does no harm.
    if (IsAbsent(value)) {
      Statement(db, "DELETE FROM folder_props WHERE folder_id=? AND tag=?")
          .Bind(1, id_)
          .Bind(2, static_cast<std::int64_t>(tag))
          .Run();
    } else {
      ByteWriter encoded;
      WriteValue(encoded, value);
      Statement(db, "INSERT OR REPLACE INTO folder_props(folder_id, tag, value) VALUES(?,?,?)")
          .Bind(1, id_)
          .Bind(2, static_cast<std::int64_t>(tag))
          .BindBlob(3, encoded.bytes())
          .Run();
    }
  }
  tx.Commit();
  // Cleared after the commit, so that a failed Save keeps the changes for another attempt.
  pending_->clear();
}

FolderCollection::FolderCollection(std::shared_ptr<StoreContext> context, std::int64_t parentId)
    : context_(std::move(context)), parentId_(parentId) {}

std::optional<Folder> FolderCollection::GetFirst() {
  // Takes the ids up front, so the caller may delete or move folders during the walk without
  // upsetting it. Folders added meanwhile appear after the next GetFirst.
  snapshot_.clear();
  Statement query(context_->db, "SELECT id FROM folders WHERE parent_id=? ORDER BY id");
  query.Bind(1, parentId_);
  while (query.Step()) snapshot_.push_back(query.Int(0));
  next_ = 0;
  return GetNext();
}

std::optional<Folder> FolderCollection::GetNext() {
  // Folders deleted since GetFirst are passed over.
  while (next_ < snapshot_.size()) {
    // Advances before the lookup, so an id that is passed over is not tried again.
    std::int64_t id = snapshot_[next_++];
    // The parent is part of the condition, so folders moved elsewhere since GetFirst are passed
    // over too.
    Statement query(context_->db, "SELECT entry_id FROM folders WHERE id=? AND parent_id=?");
    query.Bind(1, id).Bind(2, parentId_);
    if (query.Step()) return Folder(context_, id, query.Text(0));
  }
  return std::nullopt;
}

// Counts the rows as they are now, which may differ from the number GetNext still delivers from
// its snapshot.
std::size_t FolderCollection::Count() const {
  Statement query(context_->db, "SELECT COUNT(*) FROM folders WHERE parent_id=?");
  query.Bind(1, parentId_);
  query.Step();
  return static_cast<std::size_t>(query.Int(0));
}

std::optional<Folder> FolderCollection::Find(std::string_view name) const {
  // Compares the folded key, so letter case does not matter.
  Statement query(context_->db, "SELECT id, entry_id FROM folders WHERE parent_id=? AND name_key=?");
  query.Bind(1, parentId_).Bind(2, base::FoldName(name));
  if (!query.Step()) return std::nullopt;
  return Folder(context_, query.Int(0), query.Text(1));
}

Folder FolderCollection::Item(std::string_view name) const {
  auto folder = Find(name);
  if (!folder) ThrowStoreError(kErrNotFound, "No sub-folder is named \"" + std::string(name) + "\".");
  return *folder;
}

Folder FolderCollection::Add(std::string_view name, std::string_view containerClass) {
  CheckName(name);
  SqliteDb& db = context_->db;
  WriteTransaction tx(db);
  // The collection may have outlived its parent folder, and a row below a missing parent could not
  // be reached from the root.
  RequireFolder(db, parentId_);
  CheckNameFree(db, parentId_, name, 0);
  std::string entryId = NewEntryId();
  // An empty container class is stored as "IPF.Note".
  Statement(db, "INSERT INTO folders(entry_id, parent_id, name, name_key, container_class) VALUES(?,?,?,?,?)")
      .Bind(1, entryId)
      .Bind(2, parentId_)
      .Bind(3, name)
      .Bind(4, base::FoldName(name))
      .Bind(5, containerClass.empty() ? std::string_view("IPF.Note") : containerClass)
      .Run();
  // SQLite keeps this id per connection, so it must be read before another insert runs on the same
  // one.
  std::int64_t id = sqlite3_last_insert_rowid(db.handle());
  tx.Commit();
  return Folder(context_, id, entryId);
}

}  // namespace korvel::platform::store
