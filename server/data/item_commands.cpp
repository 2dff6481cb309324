// Item commands: list, read, create, update and delete items, with their data in Items.Data or
// in the item store's files.
#include <limits>

#include "common/time_text.h"
#include "server/data/db_connect.h"
#include "server/data/item_file_store.h"
#include "server/session/server_lock.h"

namespace korvel::server {
namespace {

platform::db::Value DataValue(const ItemFields& item) {
  if (item.data.empty()) return platform::db::kNull;
  return platform::db::Value(item.data);
}

std::string StoredFileName(const platform::db::Value& value) { return value.isNull() ? std::string() : value.asText(); }

}  // namespace

int CDBConnect::CheckUpload(const ItemFields& item) {
  if (item.dataSize < 0) return kStatusOperationFailed;
  if (item.data.empty() && item.dataSize > 0) return kStatusOperationFailed;  // the data part is missing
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

int CDBConnect::GetItemLocked(std::int32_t userId, std::int32_t itemId, ItemFields& item, std::string& fileName) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetItem",
             "select UserID,FolderID,LastItemUpdate,Data,DataSize from Items where ID=? order by ID", {itemId},
             rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusNotFound;
  const std::int32_t folderId = VariantToLong(rows.at(0, "FolderID"));
  if (const int right = CheckRight(folderId, userId, kRightRead); right != kStatusSuccess) return right;

  item.itemId = itemId;
  item.userId = VariantToLong(rows.at(0, "UserID"));
  item.folderId = folderId;
  item.timeStamp = VariantToText(rows.at(0, "LastItemUpdate"));
  item.dataSize = VariantToLong(rows.at(0, "DataSize"));
  const auto& data = rows.at(0, "Data");
  if (ItemsInDatabase()) {
    if (!data.isNull()) item.data = data.asBlob();
  } else {
    fileName = StoredFileName(data);
  }
  return kStatusSuccess;
}

int CDBConnect::GetItem(std::int32_t userId, std::int32_t itemId, ItemFields& item) {
  constexpr const char* kMethod = "CDBConnect::GetItem";
  item = ItemFields{};
  if (userId < 0) return kStatusNotLoggedIn;
  std::string name;
  if (ItemsInDatabase()) {
    // Row and bytes come from one statement of the session's own connection.
    ReadSnapshot snapshot(*this);
    return GetItemLocked(userId, itemId, item, name);
  }
  // The row is read and its file opened under ServerLock, so that no update or delete comes
  // between them; the bytes are read after it, from the file as opened (the store replaces a
  // file by rename and never writes into one).
  int file = -1;
  {
    ServerLockGuard lock(ServerLock());
    if (const int status = GetItemLocked(userId, itemId, item, name); status != kStatusSuccess) {
      item = ItemFields{};
      return status;
    }
    CItemFileStore& store = ItemStore();
    if (CItemFileStore::IsStoreFileName(name) && store.SetFolderDirectory(item.folderId)) file = store.OpenItemFile(name);
  }
  // A file that cannot be read fails the command and keeps the row: a read never deletes data.
  if (CItemFileStore::ReadOpenedItemFile(file, item.data) != 0) {
    CaptureError(kMethod, "the file of item " + std::to_string(itemId) + " is missing, empty or unreadable",
                 std::source_location::current());
    item = ItemFields{};
    return kStatusOperationFailed;
  }
  return kStatusSuccess;
}

int CDBConnect::CheckItemWrite(std::int32_t userId, std::int32_t itemId, const ItemFields& item,
                               std::int32_t& oldFolder) {
  if (itemId < 0) return CheckRight(item.folderId, userId, kRightCreate);
  if (const int found = GetItemParent(itemId, oldFolder); found != kStatusSuccess) return found;
  if (const int right = CheckRight(oldFolder, userId, kRightEdit); right != kStatusSuccess) return right;
  if (item.folderId != oldFolder) return CheckRight(item.folderId, userId, kRightEdit);
  return kStatusSuccess;
}

int CDBConnect::NewItem(std::int32_t userId, ItemFields& item) {
  constexpr const char* kMethod = "CDBConnect::NewItem";
  if (userId < 0) return kStatusNotLoggedIn;
  if (CheckUpload(item) != kStatusSuccess) return kStatusOperationFailed;
  std::int32_t unused = 0;
  constexpr std::string_view kInsert =
      "insert into Items(UserID,FolderID,LastItemUpdate,Data,DataSize) values(?,?,?,?,?)";
  std::int32_t newId = 0;
  if (ItemsInDatabase()) {
    ServerLockGuard lock(ServerLock());
    if (const int right = CheckItemWrite(userId, -1, item, unused); right != kStatusSuccess) return right;
    const std::string stamp = common::MakeTimeStamp();
    if (!InsertReturningId(kMethod, kInsert, {item.userId, item.folderId, stamp, DataValue(item), item.dataSize},
                           newId)) {
      return kStatusOperationFailed;
    }
    item.itemId = newId;
    item.timeStamp = stamp;
    return kStatusSuccess;
  }
  // The file is written and synced before ServerLock (rights checked first, so that nothing is
  // written for a refused upload); under it the rights are checked again, the file renamed to
  // its name and the row inserted.
  if (const int right = CheckItemWrite(userId, -1, item, unused); right != kStatusSuccess) return right;
  CItemFileStore& store = ItemStore();
  std::string temp;
  if (!store.SetFolderDirectory(item.folderId) || store.WriteTempFile(item.data.data(), item.data.size(), temp) != 0) {
    CaptureError(kMethod, "the item file cannot be written in " + store.GetFolderPath(),
                 std::source_location::current());
    return kStatusOperationFailed;
  }
  ServerLockGuard lock(ServerLock());
  if (const int right = CheckItemWrite(userId, -1, item, unused); right != kStatusSuccess) {
    store.DiscardTempFile(temp);
    return right;
  }
  const std::string name = CItemFileStore::NewStoreFileName();
  if (store.CommitTempFile(temp, name) != 0) {
    CaptureError(kMethod, "the item file cannot be written in " + store.GetFolderPath(),
                 std::source_location::current());
    return kStatusOperationFailed;
  }
  const std::string stamp = common::MakeTimeStamp();
  if (!InsertReturningId(kMethod, kInsert, {item.userId, item.folderId, stamp, name, item.dataSize}, newId)) {
    store.DeleteItemFile(-1, name);  // no row refers to it
    return kStatusOperationFailed;
  }
  item.itemId = newId;
  item.timeStamp = stamp;
  return kStatusSuccess;
}

int CDBConnect::UpdateItem(std::int32_t userId, std::int32_t itemId, ItemFields& item) {
  constexpr const char* kMethod = "CDBConnect::UpdateItem";
  if (userId < 0) return kStatusNotLoggedIn;
  if (CheckUpload(item) != kStatusSuccess) return kStatusOperationFailed;
  std::int32_t oldFolder = 0;
  item.itemId = itemId;

  if (ItemsInDatabase()) {
    ServerLockGuard lock(ServerLock());
    if (const int checked = CheckItemWrite(userId, itemId, item, oldFolder); checked != kStatusSuccess) return checked;
    const std::string stamp = common::MakeTimeStamp();
    // Without data in the frame the stored bytes stay.
    const bool ok = item.data.empty()
                        ? Exec(kMethod, "update Items set UserID=?,FolderID=?,LastItemUpdate=?,DataSize=? where ID=?",
                               {item.userId, item.folderId, stamp, item.dataSize, itemId})
                        : Exec(kMethod,
                               "update Items set UserID=?,FolderID=?,LastItemUpdate=?,DataSize=?,Data=? where ID=?",
                               {item.userId, item.folderId, stamp, item.dataSize, DataValue(item), itemId});
    if (!ok) return kStatusOperationFailed;
    if (connection_->changes() == 0) return kStatusNotFound;
    item.timeStamp = stamp;
    return kStatusSuccess;
  }

  // The new bytes are written and synced as a temporary file before ServerLock; under it the
  // checks run again and the file is renamed over the item's file, then the row changes.
  if (const int checked = CheckItemWrite(userId, itemId, item, oldFolder); checked != kStatusSuccess) return checked;
  CItemFileStore& store = ItemStore();
  std::string temp;
  if (!store.SetFolderDirectory(item.folderId) || store.WriteTempFile(item.data.data(), item.data.size(), temp) != 0) {
    CaptureError(kMethod, "the item file cannot be written in " + store.GetFolderPath(),
                 std::source_location::current());
    return kStatusOperationFailed;
  }
  ServerLockGuard lock(ServerLock());
  if (const int checked = CheckItemWrite(userId, itemId, item, oldFolder); checked != kStatusSuccess) {
    store.DiscardTempFile(temp);
    return checked;
  }
  const std::string stamp = common::MakeTimeStamp();
  platform::db::Result rows;
  if (!Query(kMethod, "select Data from Items where ID=? order by ID", {itemId}, rows)) {
    store.DiscardTempFile(temp);
    return kStatusOperationFailed;
  }
  if (rows.empty()) {
    store.DiscardTempFile(temp);
    return kStatusNotFound;
  }
  const std::string storedName = StoredFileName(rows.at(rows.rowCount() - 1, "Data"));
  // A stored value that is not a name the store made is never used as a path.
  const bool ownName = CItemFileStore::IsStoreFileName(storedName);
  const std::string name = ownName ? storedName : CItemFileStore::NewStoreFileName();
  if (store.CommitTempFile(temp, name) != 0) {
    CaptureError(kMethod, "the item file cannot be written in " + store.GetFolderPath(),
                 std::source_location::current());
    return kStatusOperationFailed;
  }
  if (!Exec(kMethod, "update Items set UserID=?,FolderID=?,LastItemUpdate=?,DataSize=?,Data=? where ID=?",
            {item.userId, item.folderId, stamp, item.dataSize, name, itemId})) {
    if (item.folderId != oldFolder || !ownName) store.DeleteItemFile(-1, name);  // a copy no row names
    return kStatusOperationFailed;
  }
  // The row went away (or was not changed) after it was read: not stored, and not reported so.
  if (connection_->changes() == 0) {
    if (item.folderId != oldFolder || !ownName) store.DeleteItemFile(-1, name);
    return kStatusNotFound;
  }
  // A moved item's old file goes once the row names the new one.
  if (item.folderId != oldFolder && ownName && store.SetFolderDirectory(oldFolder)) {
    store.DeleteItemFile(-1, storedName);
  }
  item.timeStamp = stamp;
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

int CDBConnect::GetItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame) {
  frame.Reset();
  ItemFields item;
  const int status = GetItem(userId, itemId, item);
  if (status != kStatusSuccess) return status;
  frame.itemId = item.itemId;
  frame.userId = item.userId;
  frame.folderId = item.folderId;
  frame.SetText(item.timeStamp);
  frame.dataSize = item.dataSize;
  if (!item.data.empty()) frame.SetData(std::move(item.data));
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
  ItemFields item;
  item.userId = frame.userId;
  item.folderId = frame.folderId;
  item.dataSize = frame.dataSize;
  item.data = frame.TakeReceivedData();
  if (CheckUpload(item) != kStatusSuccess) {
    CaptureError("CDBConnect::ApplyItemUpload",
                 "the uploaded item announces " + std::to_string(item.dataSize) + " bytes but carries " +
                     std::to_string(item.data.size()),
                 std::source_location::current());
    return kStatusOperationFailed;
  }
  const int status = kind == kUploadNew ? NewItem(userId, item) : UpdateItem(userId, itemId, item);
  if (status != kStatusSuccess) return status;
  itemId = item.itemId;
  timeStamp = item.timeStamp;
  return kStatusSuccess;
}

}  // namespace korvel::server
