// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "platform/base/clock.h"
#include "platform/store/byte_codec.h"
#include "platform/store/store.h"
#include "platform/store/store_context.h"

namespace korvel::platform::store {

// What all copies of one item object share.
struct Item::State {
  // MoveTo, CopyTo and Delete refuse to work while this is empty, and Write uses it to choose
  // between update and insert.
  std::optional<std::int64_t> rowId;  // none until the first save
  std::int64_t folderId = 0;          // as last read; an unsaved item's folder
  // Given by New, so an item has its entry id before it is first saved, and that same id is
  // inserted.
  std::string entryId;
  // The row as last read or saved; the content, once read, says more.
  std::int32_t itemType = 0;
  std::string subject;
  // Unix milliseconds, as in the start_time and end_time columns; empty when the item has no such
  // time.
  std::optional<std::int64_t> start, end;
  base::SystemTime modified{};
  std::int64_t revision = 0;  // of the stored item this object read or saved
  // Length of the encoded content when last read or saved; unsaved changes do not alter it.
  std::uint64_t size = 0;
  std::optional<MessageContent> content;
  bool changed = false;  // the content holds changes of this object not yet saved
};

namespace {

const std::string kLoadSql = std::string("SELECT ") + kItemRowColumns + " FROM items WHERE id=?";
// The content column follows the shared ones, so its index is kItemRowColumnCount and FromRow can
// read the same row from 0.
const std::string kLoadContentSql =
    std::string("SELECT ") + kItemRowColumns + ", content FROM items JOIN item_content ON item_id=id WHERE id=?";

[[noreturn]] void ItemGone() { ThrowStoreError(kErrNotFound, "The item no longer exists."); }

std::optional<base::SystemTime> TimeOf(const std::optional<std::int64_t>& ms) {
  if (!ms) return std::nullopt;
  return FromUnixMs(*ms);
}

// A property that holds something other than a time is treated like a missing one.
std::optional<base::SystemTime> TimeProperty(const MessageContent& content, std::uint32_t tag) {
  auto it = content.properties.find(tag);
  if (it == content.properties.end()) return std::nullopt;
  if (auto* t = std::get_if<base::SystemTime>(&it->second)) return *t;
  return std::nullopt;
}

// The folder the item's row is in now; kErrNotFound when the row is gone.
std::int64_t StoredFolder(SqliteDb& db, std::int64_t rowId) {
  Statement query(db, "SELECT folder_id FROM items WHERE id=?");
  query.Bind(1, rowId);
  if (!query.Step()) ItemGone();
  return query.Int(0);
}

// The row of a saved item; kErrInvalidArgument for an item never saved.
std::int64_t SavedRow(const std::optional<std::int64_t>& rowId, const char* what) {
  if (!rowId) ThrowStoreError(kErrInvalidArgument, std::string("An item that was never saved cannot be ") + what + ".");
  return *rowId;
}

void CheckSameStore(const StoreContext& a, const StoreContext& b, const char* what) {
  if (a.path != b.path) ThrowStoreError(kErrInvalidArgument, std::string("An item cannot be ") + what + " another store.");
}

}  // namespace

Item::Item(std::shared_ptr<StoreContext> context, std::shared_ptr<State> state)
    : context_(std::move(context)), state_(std::move(state)) {}

// Reads by position, so the order here must match kItemRowColumns; first is where those columns
// begin in the row. The content stays unset until Loaded needs it.
Item Item::FromRow(const std::shared_ptr<StoreContext>& context, const Statement& row, int first) {
  auto state = std::make_shared<State>();
  state->rowId = row.Int(first);
  state->entryId = row.Text(first + 1);
  state->folderId = row.Int(first + 2);
  state->itemType = static_cast<std::int32_t>(row.Int(first + 3));
  state->subject = row.Text(first + 4);
  state->modified = FromUnixMs(row.Int(first + 5));
  state->revision = row.Int(first + 6);
  state->size = static_cast<std::uint64_t>(row.Int(first + 7));
  state->start = row.OptionalInt(first + 8);
  state->end = row.OptionalInt(first + 9);
  return Item(context, std::move(state));
}

Item Item::Load(const std::shared_ptr<StoreContext>& context, std::int64_t rowId) {
  Statement query(context->db, kLoadSql.c_str());
  query.Bind(1, rowId);
  if (!query.Step()) ItemGone();
  return FromRow(context, query, 0);
}

// Touches no table: the folder is checked by the first Save, which also inserts the row.
Item Item::New(const std::shared_ptr<StoreContext>& context, std::int64_t folderId, std::int32_t itemType) {
  auto state = std::make_shared<State>();
  state->folderId = folderId;
  state->entryId = NewEntryId();
  state->itemType = itemType;
  state->content.emplace();
  state->content->itemType = itemType;
  state->content->messageClass = MessageClassOfType(itemType);
  state->changed = true;  // a new item is stored by its first Save, changed or not
  return Item(context, std::move(state));
}

MessageContent& Item::Loaded() const {
  State& s = *state_;
  // The state is shared, so the first copy of an item that needs the content reads it for the
  // others too, even through a const method. Later calls return the same object without a query.
  if (!s.content) {
    if (!s.rowId) ItemGone();
    Statement query(context_->db, kLoadContentSql.c_str());
    query.Bind(1, *s.rowId);
    if (!query.Step()) ItemGone();
    Bytes content = query.Blob(kItemRowColumnCount);
    // Decoded before the state is replaced, so unreadable content leaves the object as it was.
    MessageContent decoded = DecodeMessageFile(content.data(), content.size());
    // The row read with the content, which may be newer than the one this object was made of.
    Item fresh = FromRow(context_, query, 0);
    *state_ = std::move(*fresh.state_);
    // Must follow the replacement of the state, which brings an empty content with it. s still
    // refers to the same State object. The revision now belongs to exactly this content, which is
    // what SaveChecked compares.
    s.content = std::move(decoded);
  }
  return *s.content;
}

MessageContent& Item::Changing() {
  MessageContent& content = Loaded();
  // Set after Loaded, because a first load overwrites the whole state, this flag included.
  state_->changed = true;
  return content;
}

const std::string& Item::EntryID() const { return state_->entryId; }

base::SystemTime Item::LastModificationTime() const { return state_->modified; }

// SetContent can change the type before a save, so loaded content takes precedence over the row.
std::int32_t Item::ItemType() const { return state_->content ? state_->content->itemType : state_->itemType; }

const std::string& Item::MessageClass() const { return Loaded().messageClass; }

void Item::SetMessageClass(std::string messageClass) { Changing().messageClass = std::move(messageClass); }

std::string Item::Subject() const {
  // Answers from the row when the content is not loaded, which spares reading and decoding it, for
  // example when listing many items.
  if (!state_->content) return state_->subject;
  auto it = state_->content->properties.find(kTagSubject);
  if (it == state_->content->properties.end()) return {};
  if (auto* text = std::get_if<std::string>(&it->second)) return *text;
  return {};
}

void Item::SetSubject(std::string subject) {
  // An empty subject is stored as no property at all; Subject returns an empty text in both cases.
  if (subject.empty()) Changing().properties.erase(kTagSubject);
  else Changing().properties[kTagSubject] = std::move(subject);
}

std::optional<base::SystemTime> Item::Start() const {
  if (!state_->content) return TimeOf(state_->start);
  return TimeProperty(*state_->content, kTagStartDate);
}

std::optional<base::SystemTime> Item::End() const {
  if (!state_->content) return TimeOf(state_->end);
  return TimeProperty(*state_->content, kTagEndDate);
}

std::uint64_t Item::Size() const { return state_->size; }

const std::string& Item::Body() const { return Loaded().body; }

void Item::SetBody(std::string body) { Changing().body = std::move(body); }

bool Item::UnRead() const {
  auto it = Loaded().properties.find(kTagMessageFlags);
  // Comparing iterators from separate Loaded calls works because the content is read once and then
  // stays in place. Without flags the item counts as unread.
  if (it == Loaded().properties.end()) return true;
  auto* flags = std::get_if<std::int32_t>(&it->second);
  return !flags || (*flags & kMessageFlagRead) == 0;
}

void Item::SetUnRead(bool unread) {
  // Starts from the stored flags so that bits other than the read bit survive; a missing or
  // wrongly typed property starts from 0.
  std::int32_t flags = 0;
  if (auto it = Loaded().properties.find(kTagMessageFlags); it != Loaded().properties.end())
    if (auto* f = std::get_if<std::int32_t>(&it->second)) flags = *f;
  flags = unread ? (flags & ~kMessageFlagRead) : (flags | kMessageFlagRead);
  Changing().properties[kTagMessageFlags] = flags;
}

bool Item::ReminderSet() const { return BoolProperty(Loaded(), kTagReminderSet); }

void Item::SetReminderSet(bool set) { Changing().properties[kTagReminderSet] = set; }

Value Item::Fields(std::string_view daslName) const {
  auto it = Loaded().properties.find(RequireTag(daslName));
  if (it == Loaded().properties.end()) return NullValue{};
  return it->second;
}

void Item::PutFields(std::string_view daslName, Value value) {
  // Resolved before Changing is called, so a name that is refused does not mark the item as
  // changed.
  std::uint32_t tag = RequireTag(daslName);
  if (IsAbsent(value)) {
    // Absent values are not kept in the map; Fields returns null for a missing entry anyway.
    Changing().properties.erase(tag);
  } else {
    Value kept = Normalized(std::move(value));  // raises before anything changed
    Changing().properties[tag] = std::move(kept);
  }
}

const MessageContent& Item::Content() const { return Loaded(); }

void Item::SetContent(MessageContent content) {
  // An empty message class is how MessageClassOfType reports an unknown type.
  if (MessageClassOfType(content.itemType).empty())
    ThrowStoreError(kErrInvalidArgument, "Item type " + std::to_string(content.itemType) + " is not known.");
  // Works on the parameter, so a time out of range raises while the item still has its old
  // content. erase returns the next entry, hence no increment in that branch.
  for (auto it = content.properties.begin(); it != content.properties.end();) {
    if (IsAbsent(it->second)) {
      it = content.properties.erase(it);
    } else {
      it->second = Normalized(std::move(it->second));
      ++it;
    }
  }
  // The old content is not loaded first, so the revision stays the one this object last saw, and
  // SaveChecked compares against that.
  state_->content = std::move(content);
  state_->changed = true;
}

Folder Item::Parent() const {
  // A saved item may have been moved through another object, so its folder is read again; an
  // unsaved item uses the folder given to New.
  if (state_->rowId) state_->folderId = StoredFolder(context_->db, *state_->rowId);
  return Folder(context_, state_->folderId, FolderEntryId(context_->db, state_->folderId));
}

// The collection holds a copy of the item that shares its state, so changes to attachments show in
// this item and are written by its Save.
AttachmentCollection Item::Attachments() { return AttachmentCollection(*this); }

AttachmentCollection::AttachmentCollection(Item item) : item_(std::move(item)) {}

std::size_t AttachmentCollection::Count() const { return item_.Loaded().attachments.size(); }

// The reference points into the item's content and does not survive adding or removing
// attachments.
const Attachment& AttachmentCollection::At(std::size_t index) const {
  const auto& list = item_.Loaded().attachments;
  if (index >= list.size()) ThrowStoreError(kErrInvalidArgument, "No attachment has that index.");
  return list[index];
}

void AttachmentCollection::Add(std::string fileName, Bytes data) {
  item_.Changing().attachments.push_back(Attachment{std::move(fileName), std::move(data)});
}

void AttachmentCollection::Remove(std::size_t index) {
  // Checked before Changing, so a bad index does not leave the item marked as changed.
  if (index >= item_.Loaded().attachments.size()) ThrowStoreError(kErrInvalidArgument, "No attachment has that index.");
  auto& list = item_.Changing().attachments;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

void AttachmentCollection::Clear() {
  // Clearing an empty list does not mark the item, so a following Save has nothing to write.
  if (!item_.Loaded().attachments.empty()) item_.Changing().attachments.clear();
}

// Overwrites the stored item even when another object saved it in the meantime; SaveChecked raises
// kErrConflict then.
void Item::Save() { Write(false); }

void Item::SaveChecked() { Write(true); }

void Item::Write(bool checked) {
  SqliteDb& db = context_->db;
  State& s = *state_;
  if (!s.changed) {
    // Nothing of this object's own to store; only the item's existence is checked.
    if (!s.rowId) ItemGone();
    // Called for its kErrNotFound; the folder id is not needed.
    StoredFolder(db, *s.rowId);
    return;
  }
  // changed is set only where content exists (New, Changing, SetContent), so it can be
  // dereferenced. Encoding comes before the transaction, so a failure here raises before one is
  // open.
  const Bytes encoded = EncodeMessageFile(*s.content);
  const ItemColumns columns = ColumnsOf(*s.content);
  const std::int64_t now = ToUnixMs(base::Now());
  const auto size = static_cast<std::int64_t>(encoded.size());
  std::int64_t modified = now;
  // The revision of a first save; the update branch replaces it.
  std::int64_t revision = 1;
  WriteTransaction tx(db);
  if (s.rowId) {
    Statement current(db, "SELECT revision, modified, size FROM items WHERE id=?");
    current.Bind(1, *s.rowId);
    if (!current.Step()) ItemGone();
    const std::int64_t storedRevision = current.Int(0), storedModified = current.Int(1);
    bool same = false;
    // Comparing sizes first avoids reading the stored content when it cannot be equal.
    if (current.Int(2) == size) {
      Statement stored(db, "SELECT content FROM item_content WHERE item_id=?");
      stored.Bind(1, *s.rowId);
      same = stored.Step() && stored.Blob(0) == encoded;
    }
    // Tested before the conflict check: if someone else stored exactly these bytes, SaveChecked
    // succeeds and takes over their revision.
    if (same) {
      // Nothing to change: no write, the modification time stays.
      s.revision = storedRevision;
      s.modified = FromUnixMs(storedModified);
      s.changed = false;
      return;
    }
    // Opened at revision 3 with 4 now stored, a checked save raises, while a plain one goes on and
    // stores 5.
    if (checked && storedRevision != s.revision)
      ThrowStoreError(kErrConflict, "The item \"" + columns.subject +
                                        "\" was changed elsewhere since it was opened; it was not saved.");
    // Strictly later than the stored time, even when the clock stands still or steps back.
    modified = std::max(now, storedModified + 1);
    // Counts on from the stored revision, not from this object's, so an overwrite also gets a new
    // number that other objects will notice. For the time, a stored 5000 and a clock at 4990 give
    // 5001.
    revision = storedRevision + 1;
    Statement update(db,
                     "UPDATE items SET item_type=?, subject=?, subject_key=?, modified=?, revision=?, size=?, "
                     "start_time=?, end_time=?, start_key=?, end_key=? WHERE id=?");
    update.Bind(1, std::int64_t{s.content->itemType}).Bind(2, columns.subject).Bind(3, columns.subjectKey);
    update.Bind(4, modified).Bind(5, revision).Bind(6, size).Bind(7, columns.start).Bind(8, columns.end);
    update.Bind(9, columns.startKey).Bind(10, columns.endKey).Bind(11, *s.rowId).Run();
    // Written in the same transaction as the columns, which are derived from this content and must
    // agree with it.
    Statement(db, "UPDATE item_content SET content=? WHERE item_id=?").BindBlob(1, encoded).Bind(2, *s.rowId).Run();
    tx.Commit();
  } else {
    // The folder may have been deleted since New.
    RequireFolder(db, s.folderId);
    Statement insert(db,
                     "INSERT INTO items(entry_id, folder_id, item_type, subject, subject_key, modified, revision, "
                     "size, start_time, end_time, start_key, end_key) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.Bind(1, s.entryId).Bind(2, s.folderId).Bind(3, std::int64_t{s.content->itemType});
    insert.Bind(4, columns.subject).Bind(5, columns.subjectKey).Bind(6, modified).Bind(7, revision).Bind(8, size);
    insert.Bind(9, columns.start).Bind(10, columns.end).Bind(11, columns.startKey).Bind(12, columns.endKey).Run();
    // Read before the insert into item_content, which could change the connection's last row id.
    const std::int64_t rowId = sqlite3_last_insert_rowid(db.handle());
    Statement(db, "INSERT INTO item_content(item_id, content) VALUES(?,?)").Bind(1, rowId).BindBlob(2, encoded).Run();
    tx.Commit();
    // Set after the commit, so an item whose insert failed still counts as unsaved and can be
    // saved again.
    s.rowId = rowId;
  }
  // The cached row follows once the commit has succeeded; after an error the object still shows
  // the old row and stays marked as changed.
  s.itemType = s.content->itemType;
  s.subject = columns.subject;
  s.start = columns.start;
  s.end = columns.end;
  s.modified = FromUnixMs(modified);
  s.revision = revision;
  s.size = static_cast<std::uint64_t>(size);
  s.changed = false;
}

// Takes effect at once, without Save, and leaves unsaved content changes pending. Revision and
// modification time stay, so a move does not make a later SaveChecked fail.
void Item::MoveTo(const Folder& target) {
  CheckSameStore(*context_, *target.context_, "moved to");
  const std::int64_t rowId = SavedRow(state_->rowId, "moved");
  SqliteDb& db = context_->db;
  WriteTransaction tx(db);
  // Raises when the item is gone; the UPDATE below would simply match nothing.
  StoredFolder(db, rowId);
  RequireFolder(db, target.id_);
  Statement(db, "UPDATE items SET folder_id=? WHERE id=?").Bind(1, target.id_).Bind(2, rowId).Run();
  tx.Commit();
  state_->folderId = target.id_;
}

// Copies what is stored, so unsaved changes of this object are not included. The copy gets its own
// entry id, the current time and revision 1.
Item Item::CopyTo(const Folder& target) const {
  CheckSameStore(*context_, *target.context_, "copied to");
  const std::int64_t source = SavedRow(state_->rowId, "copied");
  SqliteDb& db = context_->db;
  WriteTransaction tx(db);
  RequireFolder(db, target.id_);
  Statement copy(db,
                 "INSERT INTO items(entry_id, folder_id, item_type, subject, subject_key, modified, revision, size, "
                 "start_time, end_time, start_key, end_key) "
                 "SELECT ?, ?, item_type, subject, subject_key, ?, 1, size, start_time, end_time, start_key, end_key "
                 "FROM items WHERE id=?");
  copy.Bind(1, NewEntryId()).Bind(2, target.id_).Bind(3, ToUnixMs(base::Now())).Bind(4, source).Run();
  // An INSERT from a SELECT that finds no row succeeds without inserting, so the change count
  // reveals a missing source. It must be read before the next statement runs.
  if (sqlite3_changes(db.handle()) == 0) ItemGone();
  const std::int64_t rowId = sqlite3_last_insert_rowid(db.handle());
  Statement(db, "INSERT INTO item_content(item_id, content) SELECT ?, content FROM item_content WHERE item_id=?")
      .Bind(1, rowId)
      .Bind(2, source)
      .Run();
  tx.Commit();
  // Loaded from its new row, the copy shares no state with this item.
  return Load(context_, rowId);
}

void Item::Delete(int flags) {
  if (flags < 0 || flags > kDeletePermanently)
    ThrowStoreError(kErrInvalidArgument, "Delete flag " + std::to_string(flags) + " is not supported.");
  const std::int64_t rowId = SavedRow(state_->rowId, "deleted");
  SqliteDb& db = context_->db;
  WriteTransaction tx(db);
  // Serves both as the existence check and to learn the item's current folder, which may differ
  // from the one in state_.
  const std::int64_t folderId = StoredFolder(db, rowId);
  const std::int64_t deletedItems = DefaultFolderRow(db, kFolderDeletedItems);
  // Moves the item unless erasing was asked for, the store has no deleted items folder, or the
  // item already lies in it.
  if (flags != kDeletePermanently && deletedItems != 0 && !InDeletedItems(db, folderId)) {
    Statement(db, "UPDATE items SET folder_id=? WHERE id=?").Bind(1, deletedItems).Bind(2, rowId).Run();
    tx.Commit();
    state_->folderId = deletedItems;
    return;
  }
  // rowId is kept in the state, so a later Save looks for the row instead of inserting the item
  // again.
  Statement(db, "DELETE FROM items WHERE id=?").Bind(1, rowId).Run();
  tx.Commit();
}

}  // namespace korvel::platform::store
