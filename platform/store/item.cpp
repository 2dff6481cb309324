#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/base/clock.h"
#include "platform/base/error_text.h"
#include "platform/store/byte_codec.h"
#include "platform/store/store.h"
#include "platform/store/store_context.h"

namespace korvel::platform::store {
namespace {

void CheckFileType(int type) {
  if (type != kMessageFileType)
    ThrowStoreError(kErrInvalidArgument, "Message file type " + std::to_string(type) + " is not supported.");
}

[[noreturn]] void FileFailure(const std::string& what, const std::string& path) {
  ThrowStoreError(kErrFail, what + " " + path + ": " + base::GetSystemErrorText());
}

// Writes beside the target, flushes, then renames over it, so that the file is old or new.
void WriteFileAtomically(const std::string& path, const Bytes& bytes) {
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) FileFailure("Cannot create a file beside", path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = errno;
      close(fd);
      unlink(temp.c_str());
      errno = saved;
      FileFailure("Cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(temp.c_str());
    FileFailure("Cannot write", path);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    FileFailure("Cannot write", path);
  }
}

Bytes ReadMessageFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) ThrowStoreError(kErrNotFound, "The message file " + path + " does not exist.");
    FileFailure("Cannot open", path);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    ThrowStoreError(kErrInvalidArgument, path + " is not a message file.");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxMessageFileSize) {
    close(fd);
    ThrowStoreError(kErrCorruptData, "The message file " + path + " is too large.");
  }
  Bytes bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      FileFailure("Cannot read", path);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > kMaxMessageFileSize) {
      close(fd);
      ThrowStoreError(kErrCorruptData, "The message file " + path + " is too large.");
    }
  }
  close(fd);
  return bytes;
}

std::optional<std::int64_t> TimeProperty(const MessageContent& content, std::uint32_t tag) {
  auto it = content.properties.find(tag);
  if (it == content.properties.end()) return std::nullopt;
  if (auto* t = std::get_if<base::SystemTime>(&it->second)) return ToUnixMs(*t);
  return std::nullopt;
}

bool BoolProperty(const MessageContent& content, std::uint32_t tag) {
  auto it = content.properties.find(tag);
  if (it == content.properties.end()) return false;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  if (auto* s = std::get_if<std::int16_t>(&it->second)) return *s != 0;
  if (auto* i = std::get_if<std::int32_t>(&it->second)) return *i != 0;
  return false;
}

// The indexed start and end of an item: a recurring item's end is its series end, and a
// series without an end date never ends.
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> RestrictKeys(const MessageContent& content) {
  auto start = TimeProperty(content, kTagStartDate);
  if (BoolProperty(content, kTagIsRecurring)) {
    auto seriesEnd = TimeProperty(content, kTagRecurrenceEnd);
    return {start, seriesEnd ? seriesEnd : std::numeric_limits<std::int64_t>::max()};
  }
  return {start, TimeProperty(content, kTagEndDate)};
}

void BindOptional(Statement& s, int index, const std::optional<std::int64_t>& v) {
  if (v) s.Bind(index, *v); else s.BindNull(index);
}

}  // namespace

Item::Item(std::shared_ptr<StoreContext> context, std::int64_t folderId, std::string entryId)
    : context_(std::move(context)), folderId_(folderId), entryId_(std::move(entryId)) {}

Item Item::Load(const std::shared_ptr<StoreContext>& context, std::int64_t rowId) {
  Statement query(context->db, "SELECT folder_id, entry_id, modified FROM items WHERE id=?");
  query.Bind(1, rowId);
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The item no longer exists.");
  Item item(context, query.Int(0), query.Text(1));
  item.rowId_ = rowId;
  item.modified_ = FromUnixMs(query.Int(2));
  return item;
}

MessageContent& Item::Loaded() const {
  if (!content_) {
    Statement query(context_->db, "SELECT content FROM items WHERE id=?");
    query.Bind(1, rowId_.value_or(0));
    if (!rowId_ || !query.Step()) ThrowStoreError(kErrNotFound, "The item no longer exists.");
    Bytes content = query.Blob(0);
    content_ = DecodeMessageFile(content.data(), content.size());
  }
  return *content_;
}

std::string Item::Subject() const {
  auto it = Loaded().properties.find(kTagSubject);
  if (it == Loaded().properties.end()) return {};
  if (auto* text = std::get_if<std::string>(&it->second)) return *text;
  return {};
}

void Item::SetSubject(std::string subject) {
  if (subject.empty()) Loaded().properties.erase(kTagSubject);
  else Loaded().properties[kTagSubject] = std::move(subject);
}

bool Item::UnRead() const {
  auto it = Loaded().properties.find(kTagMessageFlags);
  if (it == Loaded().properties.end()) return true;
  auto* flags = std::get_if<std::int32_t>(&it->second);
  return !flags || (*flags & kMessageFlagRead) == 0;
}

void Item::SetUnRead(bool unread) {
  std::int32_t flags = 0;
  if (auto it = Loaded().properties.find(kTagMessageFlags); it != Loaded().properties.end())
    if (auto* f = std::get_if<std::int32_t>(&it->second)) flags = *f;
  flags = unread ? (flags & ~kMessageFlagRead) : (flags | kMessageFlagRead);
  Loaded().properties[kTagMessageFlags] = flags;
}

bool Item::ReminderSet() const { return BoolProperty(Loaded(), kTagReminderSet); }

void Item::SetReminderSet(bool set) { Loaded().properties[kTagReminderSet] = set; }

Value Item::Fields(std::string_view daslName) const {
  auto it = Loaded().properties.find(RequireTag(daslName));
  if (it == Loaded().properties.end()) return NullValue{};
  return it->second;
}

void Item::PutFields(std::string_view daslName, Value value) {
  std::uint32_t tag = RequireTag(daslName);
  if (IsAbsent(value)) Loaded().properties.erase(tag);
  else Loaded().properties[tag] = Normalized(std::move(value));
}

Folder Item::Parent() const {
  return Folder(context_, folderId_, FolderEntryId(context_->db, folderId_));
}

const Attachment& AttachmentCollection::At(std::size_t index) const {
  if (index >= list_->size()) ThrowStoreError(kErrInvalidArgument, "No attachment has that index.");
  return (*list_)[index];
}

void AttachmentCollection::Add(std::string fileName, Bytes data) {
  list_->push_back(Attachment{std::move(fileName), std::move(data)});
}

void AttachmentCollection::Remove(std::size_t index) {
  if (index >= list_->size()) ThrowStoreError(kErrInvalidArgument, "No attachment has that index.");
  list_->erase(list_->begin() + static_cast<std::ptrdiff_t>(index));
}

void Item::SaveAs(const std::string& path, int type) const {
  CheckFileType(type);
  if (path.empty()) ThrowStoreError(kErrInvalidArgument, "SaveAs needs a file path.");
  WriteFileAtomically(path, EncodeMessageFile(Loaded()));
}

void Item::Import(const std::string& path, int type) {
  CheckFileType(type);
  Bytes bytes = ReadMessageFile(path);
  content_ = DecodeMessageFile(bytes.data(), bytes.size());
}

void Item::Save() {
  SqliteDb& db = context_->db;
  if (!content_) {
    // Never read, so never changed; only its existence is checked.
    Statement current(db, "SELECT modified FROM items WHERE id=?");
    current.Bind(1, rowId_.value_or(0));
    if (!rowId_ || !current.Step()) ThrowStoreError(kErrNotFound, "The item no longer exists.");
    return;
  }
  Bytes encoded = EncodeMessageFile(*content_);
  auto [startKey, endKey] = RestrictKeys(*content_);
  std::int64_t now = ToUnixMs(base::Now());
  WriteTransaction tx(db);
  if (rowId_) {
    Statement current(db, "SELECT folder_id, modified, content FROM items WHERE id=?");
    current.Bind(1, *rowId_);
    if (!current.Step()) ThrowStoreError(kErrNotFound, "The item no longer exists.");
    folderId_ = current.Int(0);
    std::int64_t stored = current.Int(1);
    if (current.Blob(2) == encoded) {
      modified_ = FromUnixMs(stored);
      return;  // nothing changed: no write, the modification time stays
    }
    // Strictly later than the stored time, even when the clock stands still or steps back.
    std::int64_t modified = std::max(now, stored + 1);
    Statement update(db,
                     "UPDATE items SET item_type=?, subject=?, modified=?, start_key=?, end_key=?, content=? "
                     "WHERE id=?");
    update.Bind(1, std::int64_t{content_->itemType}).Bind(2, Subject()).Bind(3, modified);
    BindOptional(update, 4, startKey);
    BindOptional(update, 5, endKey);
    update.BindBlob(6, encoded).Bind(7, *rowId_).Run();
    tx.Commit();
    modified_ = FromUnixMs(modified);
    return;
  }
  RequireFolder(db, folderId_);
  Statement insert(db,
                   "INSERT INTO items(entry_id, folder_id, item_type, subject, modified, start_key, end_key, content) "
                   "VALUES(?,?,?,?,?,?,?,?)");
  insert.Bind(1, entryId_).Bind(2, folderId_).Bind(3, std::int64_t{content_->itemType}).Bind(4, Subject()).Bind(5, now);
  BindOptional(insert, 6, startKey);
  BindOptional(insert, 7, endKey);
  insert.BindBlob(8, encoded).Run();
  std::int64_t rowId = sqlite3_last_insert_rowid(db.handle());
  tx.Commit();
  rowId_ = rowId;
  modified_ = FromUnixMs(now);
}

void Item::Delete(int flags) {
  if (flags < 0 || flags > kDeletePermanently)
    ThrowStoreError(kErrInvalidArgument, "Delete flag " + std::to_string(flags) + " is not supported.");
  if (!rowId_) ThrowStoreError(kErrInvalidArgument, "An item that was never saved cannot be deleted.");
  SqliteDb& db = context_->db;
  WriteTransaction tx(db);
  Statement current(db, "SELECT folder_id FROM items WHERE id=?");
  current.Bind(1, *rowId_);
  if (!current.Step()) ThrowStoreError(kErrNotFound, "The item no longer exists.");
  std::int64_t deletedItems = DefaultFolderRow(db, kFolderDeletedItems);
  if (flags != kDeletePermanently && deletedItems != 0 && current.Int(0) != deletedItems) {
    Statement(db, "UPDATE items SET folder_id=? WHERE id=?").Bind(1, deletedItems).Bind(2, *rowId_).Run();
    tx.Commit();
    folderId_ = deletedItems;
    return;
  }
  Statement(db, "DELETE FROM items WHERE id=?").Bind(1, *rowId_).Run();
  tx.Commit();
}

}  // namespace korvel::platform::store
