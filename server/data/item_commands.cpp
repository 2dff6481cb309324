// SPDX-License-Identifier: Apache-2.0
// Item commands: list, read, create, update and delete items, with their data in Items.Data or
// in the item store's files. Item data moves in pieces (item_data.h): an upload is written to
// its file as it arrives, a download is read from its file or from the database while it is sent.
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "common/time_text.h"
#include "server/data/db_connect.h"
#include "server/data/item_file_store.h"
#include "server/session/server_lock.h"

namespace korvel::server {
namespace {

std::string StoredFileName(const platform::db::Value& value) { return value.isNull() ? std::string() : value.asText(); }

constexpr std::string_view kTooMuchMemory =
    "the server holds as many item bytes in memory as it may (MaxItemMemoryMB); the item was not stored";

// After an item at least this large the database connection gives back what it kept of it.
constexpr std::size_t kLargeItemBytes = 4u * 1024 * 1024;

// Statement values with the item's bytes moved in among them: a braced list of values would copy
// the bytes twice (into the list, and from it into the vector).
platform::db::Params ValuesAround(platform::db::Params before, platform::db::Value bytes,
                                  std::initializer_list<platform::db::Value> after) {
  before.reserve(before.size() + 1 + after.size());
  before.push_back(std::move(bytes));
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// Runs the connection's releaseMemory when it goes (declared after the budget's ticket, so that
// the bytes stay counted until then).
class ReleaseWhenDone {
 public:
  explicit ReleaseWhenDone(platform::db::Connection* connection) : connection_(connection) {}
  ReleaseWhenDone(const ReleaseWhenDone&) = delete;
  ReleaseWhenDone& operator=(const ReleaseWhenDone&) = delete;
  ~ReleaseWhenDone() {
    if (connection_ != nullptr) connection_->releaseMemory();
  }

 private:
  platform::db::Connection* connection_;
};

}  // namespace

// The bytes of an item kept in the database, read in pieces from one snapshot of the row.
class CDBConnect::DatabaseItemData final : public ItemDataSource {
 public:
  explicit DatabaseItemData(CDBConnect& owner) : owner_(owner), snapshot_(owner) {}
  // Opens the row's data (after its row, and the data's length, were read in this snapshot):
  // 0, 101 or 100.
  int Open(std::int32_t itemId, std::int64_t length) {
    platform::db::Connection* connection = owner_.connection();
    blob_ = connection->openBlob("Items", "Data", itemId, length);
    if (blob_) return kStatusSuccess;
    if (!connection->lastError().failed()) return kStatusNotFound;
    owner_.CaptureError("CDBConnect::GetItem", connection->lastError().text, std::source_location::current());
    return kStatusOperationFailed;
  }
  std::size_t Size() const override { return static_cast<std::size_t>(blob_->size()); }
  std::size_t Read(std::uint8_t* buffer, std::size_t length) override {
    length = std::min(length, Size() - consumed_);
    if (length == 0 || failed_) return 0;
    if (!blob_->read(static_cast<std::int64_t>(consumed_), buffer, length)) {
      failed_ = true;
      failure_ = owner_.connection()->lastError().text;
      return 0;
    }
    consumed_ += length;
    return length;
  }
  bool Failed() const override { return failed_; }
  std::string FailureText() const override { return failure_; }

 private:
  CDBConnect& owner_;
  ReadSnapshot snapshot_;  // ends after the blob (members go in reverse order)
  std::unique_ptr<platform::db::BlobReader> blob_;
  bool failed_ = false;
  std::string failure_;
};

int CDBConnect::CheckUpload(std::int32_t dataSize, std::size_t dataBytes) {
  if (dataSize < 0) return kStatusOperationFailed;
  if (dataBytes == 0 && dataSize > 0) return kStatusOperationFailed;  // the data part is missing
  return kStatusSuccess;
}

int CDBConnect::GetItemParent(std::int32_t itemId, std::int32_t& folderId) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetItemParent", "select FolderID from Items where ID=? order by ID", {itemId}, rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusNotFound;
  folderId = VariantToLong(rows.at(rows.rowCount() - 1, "FolderID"));
  return kStatusSuccess;
}

int CDBConnect::GetListItems(std::int32_t userId, std::int32_t folderId, std::vector<ItemListRow>& list) {
  if (userId < 0) return kStatusNotLoggedIn;
  ReadSnapshot snapshot(*this);
  if (const int right = CheckRight(folderId, userId, kRightRead); right != kStatusSuccess) return right;
  platform::db::Result rows;
  if (!Query("CDBConnect::GetListItems", "select ID,LastItemUpdate from Items where FolderID=? order by ID",
             {folderId}, rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusNotFound;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) {
    list.push_back({VariantToLong(rows.at(i, "ID")), VariantToText(rows.at(i, "LastItemUpdate"))});
  }
  return kStatusSuccess;
}

int CDBConnect::GetItemRow(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame,
                           std::string& fileName, std::int64_t& dataLength) {
  platform::db::Result rows;
  std::size_t row = 0;
  std::int32_t level = kAccessNone;
  // The data of an item kept in the database is read in pieces afterwards, never with its row.
  const bool files = !ItemsInDatabase();
  if (const int found = GetItemRowAndAccess(itemId, userId, files, rows, row, level); found != kStatusSuccess) {
    return found;
  }
  if (!HasRight(level, kRightRead)) return kStatusNoPermission;
  frame.itemId = itemId;
  frame.userId = VariantToLong(rows.at(row, "UserID"));
  frame.folderId = VariantToLong(rows.at(row, "FolderID"));
  frame.SetText(VariantToText(rows.at(row, "LastItemUpdate")));
  frame.dataSize = VariantToLong(rows.at(row, "DataSize"));
  if (files) {
    fileName = StoredFileName(rows.at(row, "Data"));
  } else {
    dataLength = rows.at(row, "DataLength").isNull() ? 0 : rows.at(row, "DataLength").asInt64();
  }
  return kStatusSuccess;
}

int CDBConnect::OpenItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame,
                         std::unique_ptr<ItemDataSource>& data) {
  constexpr const char* kMethod = "CDBConnect::GetItem";
  frame.Reset();
  data.reset();
  if (userId < 0) return kStatusNotLoggedIn;
  std::string name;
  if (ItemsInDatabase()) {
    // Row and data from one snapshot of the session's own connection, held while it is sent.
    auto source = std::make_unique<DatabaseItemData>(*this);
    std::int64_t length = 0;
    int status = GetItemRow(userId, itemId, frame, name, length);
    if (status == kStatusSuccess) status = source->Open(itemId, length);
    if (status != kStatusSuccess) {
      frame.Reset();
      return status;
    }
    data = std::move(source);
    return kStatusSuccess;
  }
  // The row is read and its file opened under ServerLock, so that no update or delete comes
  // between them; the bytes are read after it, from the file as opened (the store writes every
  // version under a new name and never into a file a row names).
  {
    ServerLockGuard lock(ServerLock());
    std::int64_t unused = 0;
    if (const int status = GetItemRow(userId, itemId, frame, name, unused); status != kStatusSuccess) {
      frame.Reset();
      return status;
    }
    CItemFileStore& store = ItemStore();
    if (CItemFileStore::IsStoreFileName(name) && store.SetFolderDirectory(frame.folderId)) data = store.OpenItemData(name);
  }
  // A file that cannot be read fails the command and keeps the row: a read never deletes data.
  if (!data) {
    CaptureError(kMethod, "the file of item " + std::to_string(itemId) + " is missing or unreadable",
                 std::source_location::current());
    frame.Reset();
    return kStatusOperationFailed;
  }
  return kStatusSuccess;
}

int CDBConnect::GetItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame) {
  std::unique_ptr<ItemDataSource> data;
  const int status = OpenItem(userId, itemId, frame, data);
  if (status != kStatusSuccess) return status;
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(*data, bytes)) {
    CaptureError("CDBConnect::GetItem", "the data of item " + std::to_string(itemId) + " cannot be read: " +
                                            data->FailureText(),
                 std::source_location::current());
    frame.Reset();
    return kStatusOperationFailed;
  }
  if (!bytes.empty()) frame.SetData(std::move(bytes));
  return kStatusSuccess;
}

int CDBConnect::CheckItemWrite(std::int32_t userId, std::int32_t itemId, std::int32_t folderId,
                               std::int32_t& oldFolder) {
  if (itemId < 0) return CheckRight(folderId, userId, kRightCreate);
  if (const int found = GetItemParent(itemId, oldFolder); found != kStatusSuccess) return found;
  if (const int right = CheckRight(oldFolder, userId, kRightEdit); right != kStatusSuccess) return right;
  if (folderId != oldFolder) return CheckRight(folderId, userId, kRightEdit);
  return kStatusSuccess;
}

int CDBConnect::StoreItemUpload(std::int32_t& itemId, std::string& timeStamp, std::int32_t userId,
                                const UploadFields& fields, ItemDataSource& data, int kind) {
  const char* method = kind == kUploadNew ? "CDBConnect::NewItem" : "CDBConnect::UpdateItem";
  if (userId < 0) return kStatusNotLoggedIn;
  if (CheckUpload(fields.dataSize, data.Size()) != kStatusSuccess) {
    CaptureError("CDBConnect::ApplyItemUpload",
                 "the uploaded item announces " + std::to_string(fields.dataSize) + " bytes but carries " +
                     std::to_string(data.Size()),
                 std::source_location::current());
    return kStatusOperationFailed;
  }
  const std::int32_t target = kind == kUploadNew ? -1 : itemId;
  // Rights first, so that nothing is read or written for a refused upload (the session skips
  // the data then).
  std::int32_t oldFolder = 0;
  if (const int checked = CheckItemWrite(userId, target, fields.folderId, oldFolder); checked != kStatusSuccess) {
    return checked;
  }
  // The row records the logged-in user, whatever the frame's header says.
  const std::int32_t owner = userId;
  const int status = ItemsInDatabase()
                         ? StoreInDatabase(method, target, owner, fields, data, itemId, timeStamp)
                         : StoreInFile(method, target, owner, fields, data, itemId, timeStamp);
  return status;
}

int CDBConnect::StoreInDatabase(const char* method, std::int32_t target, std::int32_t owner,
                                const UploadFields& fields, ItemDataSource& data, std::int32_t& itemId,
                                std::string& timeStamp) {
  // The whole item is one bound value: it is held in memory, from the budget, twice: SQLite
  // builds the row's record from it, PostgreSQL's client library the message it sends (and keeps
  // a buffer of that size until releaseMemory gives it back, below).
  const std::size_t held = data.Size() * 2;
  ItemMemoryBudget::Ticket ticket;
  if (held > 0) {
    ticket = ItemMemory().Take(held, ItemMemory().Wait());
    if (!ticket) {
      CaptureError(method, std::string(kTooMuchMemory), std::source_location::current());
      return kStatusOperationFailed;
    }
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(data, bytes)) {
    CaptureError(method, data.FailureText(), std::source_location::current());
    return kStatusOperationFailed;
  }
  const bool withData = !bytes.empty();
  platform::db::Value value = withData ? platform::db::Value(std::move(bytes)) : platform::db::Value();
  const ReleaseWhenDone release(data.Size() >= kLargeItemBytes ? connection_.get() : nullptr);
  ServerLockGuard lock(ServerLock());
  std::int32_t oldFolder = 0;
  if (const int checked = CheckItemWrite(owner, target, fields.folderId, oldFolder); checked != kStatusSuccess) {
    return checked;
  }
  const std::string stamp = common::MakeTimeStamp();
  if (target < 0) {
    std::int32_t newId = 0;
    if (!InsertReturningId(method, "insert into Items(UserID,FolderID,LastItemUpdate,Data,DataSize) values(?,?,?,?,?)",
                           ValuesAround({owner, fields.folderId, stamp}, std::move(value), {fields.dataSize}),
                           newId)) {
      return kStatusOperationFailed;
    }
    itemId = newId;
  } else {
    // Without data in the frame the stored bytes stay.
    const bool ok =
        !withData
            ? Exec(method, "update Items set UserID=?,FolderID=?,LastItemUpdate=?,DataSize=? where ID=?",
                   {owner, fields.folderId, stamp, fields.dataSize, target})
            : Exec(method, "update Items set UserID=?,FolderID=?,LastItemUpdate=?,DataSize=?,Data=? where ID=?",
                   ValuesAround({owner, fields.folderId, stamp, fields.dataSize}, std::move(value), {target}));
    if (!ok) return kStatusOperationFailed;
    if (connection_->changes() == 0) return kStatusNotFound;
    itemId = target;
  }
  timeStamp = stamp;
  return kStatusSuccess;
}

int CDBConnect::StoreInFile(const char* method, std::int32_t target, std::int32_t owner, const UploadFields& fields,
                            ItemDataSource& data, std::int32_t& itemId, std::string& timeStamp) {
  // Every version of an item gets a file of its own, written and synced before ServerLock;
  // under it the row is pointed at the new file in one transaction, and the version it named
  // before is removed only after the commit. A kill at any point leaves the old version whole
  // and, at worst, a file no row names (removed at start-up).
  CItemFileStore& store = ItemStore();
  std::unique_ptr<NewItemFile> file;
  if (store.SetFolderDirectory(fields.folderId)) file = store.CreateItemFile();
  if (!file) {
    CaptureError(method, "the item file cannot be made in " + store.GetFolderPath(), std::source_location::current());
    return kStatusOperationFailed;
  }
  ItemMemoryBudget::Ticket piece;
  if (data.Size() > 0) {
    piece = ItemMemory().Take(std::min(kItemPieceBytes, data.Size()), ItemMemory().Wait());
    if (!piece) {
      CaptureError(method, std::string(kTooMuchMemory), std::source_location::current());
      return kStatusOperationFailed;
    }
  }
  std::vector<std::uint8_t> buffer(piece.bytes());
  while (data.Remaining() > 0) {
    const std::size_t got = data.Read(buffer.data(), std::min(buffer.size(), data.Remaining()));
    if (got == 0) {
      CaptureError(method, data.FailureText(), std::source_location::current());
      return kStatusOperationFailed;
    }
    if (!file->Write(buffer.data(), got)) {
      CaptureError(method, "the item file cannot be written in " + store.GetFolderPath(),
                   std::source_location::current());
      return kStatusOperationFailed;
    }
  }
  buffer = {};
  piece = {};
  if (!file->Finish()) {
    CaptureError(method, "the item file cannot be written in " + store.GetFolderPath(), std::source_location::current());
    return kStatusOperationFailed;
  }

  ServerLockGuard lock(ServerLock());
  std::int32_t oldFolder = 0;
  if (const int checked = CheckItemWrite(owner, target, fields.folderId, oldFolder); checked != kStatusSuccess) {
    return checked;
  }
  if (!Begin(method)) return kStatusOperationFailed;
  std::string oldName;
  const std::string stamp = common::MakeTimeStamp();
  if (target < 0) {
    std::int32_t newId = 0;
    if (!InsertReturningId(method, "insert into Items(UserID,FolderID,LastItemUpdate,Data,DataSize) values(?,?,?,?,?)",
                           {owner, fields.folderId, stamp, file->name(), fields.dataSize}, newId)) {
      Rollback();
      return kStatusOperationFailed;
    }
    itemId = newId;
  } else {
    platform::db::Result rows;
    if (!Query(method, "select FolderID,Data from Items where ID=? order by ID", {target}, rows)) {
      Rollback();
      return kStatusOperationFailed;
    }
    if (rows.empty()) {
      Rollback();
      return kStatusNotFound;
    }
    oldFolder = VariantToLong(rows.at(0, "FolderID"));
    oldName = StoredFileName(rows.at(0, "Data"));
    if (!Exec(method, "update Items set UserID=?,FolderID=?,LastItemUpdate=?,DataSize=?,Data=? where ID=?",
              {owner, fields.folderId, stamp, fields.dataSize, file->name(), target})) {
      Rollback();
      return kStatusOperationFailed;
    }
    // The row went away (or was not changed) after it was read: not stored, and not reported so.
    if (connection_->changes() == 0) {
      Rollback();
      return kStatusNotFound;
    }
    itemId = target;
  }
  if (!Commit(method)) return kStatusOperationFailed;
  file->Keep();
  // The version the row named before goes once the row names the new one. A value that is not
  // a name the store made is never used as a path.
  if (CItemFileStore::IsStoreFileName(oldName) && store.SetFolderDirectory(oldFolder)) store.DeleteItemFile(-1, oldName);
  timeStamp = stamp;
  return kStatusSuccess;
}

int CDBConnect::DeleteItem(std::int32_t userId, std::int32_t itemId) {
  constexpr const char* kMethod = "CDBConnect::DeleteItem";
  if (userId < 0) return kStatusNotLoggedIn;
  platform::db::Result rows;
  if (!Query(kMethod, "select FolderID,Data from Items where ID=? order by ID", {itemId}, rows)) return kStatusOperationFailed;
  if (rows.empty()) return kStatusNotFound;
  const std::int32_t folderId = VariantToLong(rows.at(0, "FolderID"));
  if (const int right = CheckRight(folderId, userId, kRightDelete); right != kStatusSuccess) return right;
  const std::string name = ItemsInDatabase() ? std::string() : StoredFileName(rows.at(0, "Data"));
  if (!Exec(kMethod, "delete from Items where ID=?", {itemId})) return kStatusOperationFailed;
  if (CItemFileStore::IsStoreFileName(name)) {
    CItemFileStore& store = ItemStore();
    if (store.SetFolderDirectory(folderId)) store.DeleteItemFile(-1, name);
  }
  return kStatusSuccess;
}

int CDBConnect::ApplyItemUpload(std::int32_t& itemId, std::string& timeStamp, std::int32_t userId,
                                const std::uint8_t* bytes, std::size_t length, int kind) {
  if (userId < 0) return kStatusNotLoggedIn;
  common::CFramePacket frame;
  // The connection has already held the frame to its size limit (a setting); here it only has
  // to fit the frame's 32-bit total.
  if (bytes == nullptr || length > std::numeric_limits<std::uint32_t>::max() - common::kFrameHeadSize ||
      !frame.Parse(static_cast<std::uint32_t>(length + common::kFrameHeadSize), bytes, length)) {
    CaptureError("CDBConnect::ApplyItemUpload", "the uploaded item frame cannot be read",
                 std::source_location::current());
    return kStatusOperationFailed;
  }
  MemoryItemData data(frame.TakeReceivedData());
  return StoreItemUpload(itemId, timeStamp, userId, {frame.userId, frame.folderId, frame.dataSize}, data, kind);
}

}  // namespace korvel::server
