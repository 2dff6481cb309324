// SPDX-License-Identifier: Apache-2.0
#include "platform/store/store.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/store/sqlite_db.h"
#include "platform/store/store_context.h"
#include "platform/system/special_folders.h"

namespace korvel::platform::store {
namespace {

// Changes when another connection committed since the last read; costs no file read.
std::int64_t DataVersion(SqliteDb& db) {
  Statement query(db, "PRAGMA data_version");
  query.Step();
  return query.Int(0);
}

std::shared_ptr<StoreContext> OpenStore(const std::string& path, bool create) {
  auto context = std::make_shared<StoreContext>(path, create);
  PrepareStore(context->db, path);
  // The starting point against which ChangeCounter notices later commits of other connections.
  context->lastDataVersion = DataVersion(context->db);
  return context;
}

}  // namespace

std::string Session::DefaultStorePath() {
  return sys::UserDataFolder() + "/korvel/store.db";
}

void Session::Logon(const std::string& storePath) {
  std::string path = storePath.empty() ? DefaultStorePath() : storePath;
  auto slash = path.rfind('/');
  // "store.db" has no slash and "/store.db" has it at 0; neither needs a folder made.
  if (slash != std::string::npos && slash > 0 && !sys::MakeFolders(path.substr(0, slash)))
    ThrowStoreError(kErrFail, "Cannot create the folder of the personal store " + path + ".");
  // The store holds the user's mail: a new file is readable by its owner only (SQLite gives
  // its journal files the same mode).
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) close(fd);
  // Assigned only after opening succeeded, so a failed logon keeps the store the session had.
  store_ = Store(OpenStore(path, true));
}

// Drops the session's reference only. Stores, folders and items still held share the context and
// keep the connection open.
void Session::Logoff() { store_.reset(); }

Store StoresCollection::DefaultStore() const {
  if (!store_) ThrowStoreError(kErrNotFound, "The session is not logged on to a store.");
  return *store_;
}

const std::string& Store::Path() const { return context_->path; }

// Gives a context and connection of its own. With create false, a file deleted meanwhile raises an
// error and is not replaced by an empty store.
Store Store::OpenHandle() const { return Store(OpenStore(context_->path, false)); }

// data_version does not move for this connection's own commits, so those are added from commits().
// With changesSeen 2 and 5 own commits the result is 7; if another process then commits three
// times, the next call gives 8, as the three are noticed as one change.
std::uint64_t Store::ChangeCounter() const {
  std::int64_t version = DataVersion(context_->db);
  if (version != context_->lastDataVersion) {
    context_->lastDataVersion = version;
    ++context_->changesSeen;
  }
  return context_->changesSeen + context_->db.commits();
}

StoreBatch::StoreBatch(const Store& store) : context_(store.context_) {
  // Without this test the new transaction would become a savepoint, whose commit does not reach
  // the file by itself.
  if (context_->db.InTransaction())
    ThrowStoreError(kErrInvalidArgument, "A batch is open on this store handle already.");
  transaction_ = std::make_unique<WriteTransaction>(context_->db);
}

// Defined here because store.h only declares WriteTransaction, and unique_ptr needs the full type
// to delete it. transaction_ is destroyed before context_, so a rollback still has its database.
StoreBatch::~StoreBatch() = default;

void StoreBatch::Commit() {
  if (!transaction_) ThrowStoreError(kErrInvalidArgument, "The batch has ended.");
  // Moved out first so that the batch is over whatever happens: if the commit raises, ending rolls
  // back as it goes out of scope, and a second Commit gets kErrInvalidArgument.
  std::unique_ptr<WriteTransaction> ending = std::move(transaction_);
  ending->Commit();
}

Folder Store::RootFolder() const {
  Statement query(context_->db, "SELECT id, entry_id FROM folders WHERE parent_id IS NULL ORDER BY id LIMIT 1");
  if (!query.Step()) ThrowStoreError(kErrNotFound, "The personal store has no root folder.");
  return Folder(context_, query.Int(0), query.Text(1));
}

Folder Store::GetDefaultFolder(int number) const {
  Statement query(context_->db, "SELECT id, entry_id FROM folders WHERE default_number=?");
  query.Bind(1, static_cast<std::int64_t>(number));
  if (!query.Step())
    ThrowStoreError(kErrNotFound, "The personal store has no default folder " + std::to_string(number) + ".");
  return Folder(context_, query.Int(0), query.Text(1));
}

Folder Store::GetFolderFromID(std::string_view entryId) const {
  std::string id = NormalEntryId(entryId);
  Statement query(context_->db, "SELECT id, entry_id FROM folders WHERE entry_id=?");
  query.Bind(1, id);
  // The empty test comes first, so a malformed id is refused without running the query.
  if (id.empty() || !query.Step())
    ThrowStoreError(kErrNotFound, "No folder has the entry id \"" + std::string(entryId) + "\".");
  return Folder(context_, query.Int(0), query.Text(1));
}

Item Store::GetMessageFromID(std::string_view entryId) const {
  std::string id = NormalEntryId(entryId);
  Statement query(context_->db, "SELECT id FROM items WHERE entry_id=?");
  query.Bind(1, id);
  if (id.empty() || !query.Step())
    ThrowStoreError(kErrNotFound, "No item has the entry id \"" + std::string(entryId) + "\".");
  return Item::Load(context_, query.Int(0));
}

}  // namespace korvel::platform::store
