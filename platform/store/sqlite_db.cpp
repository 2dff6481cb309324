// SPDX-License-Identifier: Apache-2.0
#include "platform/store/sqlite_db.h"

#include "platform/store/store_error.h"

namespace korvel::platform::store {
namespace {

// Statements kept prepared per connection; the store uses fewer distinct texts than this.
constexpr std::size_t kMaxIdleStatements = 64;

}  // namespace

SqliteDb::SqliteDb(const std::string& path, bool create) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the detailed message is read
    // from it. That handle must still be closed; closing null does nothing.
    std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    // Without create, a file that cannot be opened is reported as kErrNotFound, which is how
    // OpenHandle shows that the file has gone.
    ThrowStoreError(rc == SQLITE_CANTOPEN && !create ? kErrNotFound : kErrFail,
                    "Cannot open the personal store " + path + ": " + text);
  }
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_extended_result_codes(db_, 1);
  try {
    // Settings of this connection only; neither writes to the file.
    Exec("PRAGMA synchronous=FULL");
    // SQLite sets foreign keys per connection. Without this, deleting an item would leave its
    // item_content row behind.
    Exec("PRAGMA foreign_keys=ON");
  } catch (...) {
    sqlite3_close(db_);  // the destructor does not run for a constructor that throws
    db_ = nullptr;
    throw;
  }
}

SqliteDb::~SqliteDb() {
  // The kept statements go first, because sqlite3_close refuses to close a connection that still
  // has statements. For the same reason no Statement may outlive its SqliteDb.
  for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

// The text is that of the connection's latest error, so call this before any other SQLite call on
// it.
void SqliteDb::Fail(const std::string& what) const {
  ThrowStoreError(kErrFail, what + ": " + sqlite3_errmsg(db_));
}

// Autocommit is on exactly when no transaction is open, which shows a rollback made by SQLite
// itself while depth_ still counts open levels.
void SqliteDb::RequireOpenTransaction() const {
  if (sqlite3_get_autocommit(db_) != 0)
    ThrowStoreError(kErrFail,
                    "The personal store gave up the changes being made together after a write failed; none of "
                    "them was stored.");
}

// Runs every statement in the text and stops at the first failure. Those before it stay in effect
// unless a surrounding transaction is rolled back.
void SqliteDb::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    ThrowStoreError(kErrFail, std::string("Personal store statement failed: ") + text);
  }
}

sqlite3_stmt* SqliteDb::TakePrepared(const char* sql) {
  auto it = idle_.find(sql);
  if (it == idle_.end()) return nullptr;
  sqlite3_stmt* stmt = it->second;
  // Taken out of the map while in use, so two live Statements of the same text never share one
  // sqlite3_stmt.
  idle_.erase(it);
  return stmt;
}

void SqliteDb::GivePrepared(const char* sql, sqlite3_stmt* stmt) {
  // The reset ends the read that an unfinished query would hold open, and clearing the bindings
  // keeps old values from reaching the next user.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (idle_.size() < kMaxIdleStatements && idle_.emplace(sql, stmt).second) return;
  sqlite3_finalize(stmt);  // the text is kept already (a statement in use twice) or the cache is full
}

// Keeps the pointer to the SQL text, not a copy, and the destructor uses it as the cache key. The
// text must therefore outlive the Statement, as a literal does.
Statement::Statement(SqliteDb& db, const char* sql) : db_(db), sql_(sql), stmt_(db.TakePrepared(sql)) {
  if (!stmt_ && sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    db.Fail("Personal store statement failed");
  }
}

Statement::~Statement() { db_.GivePrepared(sql_, stmt_); }

// Parameter indexes start at 1, while the column indexes of the readers below start at 0.
Statement& Statement::Bind(int index, std::int64_t v) {
  if (sqlite3_bind_int64(stmt_, index, v) != SQLITE_OK) db_.Fail("Binding a value failed");
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as the result of
  // NewEntryId() can be bound.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    db_.Fail("Binding a value failed");
  return *this;
}

Statement& Statement::BindBlob(int index, const Bytes& bytes) {
  // A zero-length blob still binds as a blob, not as null.
  static const std::uint8_t kNothing = 0;
  const void* data = bytes.empty() ? &kNothing : bytes.data();
  if (sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
    db_.Fail("Binding a value failed");
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.Fail("Binding a value failed");
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Extended codes keep the basic code in the low byte: a unique violation is 2067, and 2067 &
  // 0xFF is 19, SQLITE_CONSTRAINT. Other constraints, such as a foreign key, raise kErrCollision
  // too.
  if ((rc & 0xFF) == SQLITE_CONSTRAINT) ThrowStoreError(kErrCollision, std::string("Personal store constraint: ") + sqlite3_errmsg(db_.handle()));
  db_.Fail("Personal store statement failed");
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// NULL reads as 0 here; use OptionalInt where the two must be told apart.
std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::int64_t> Statement::OptionalInt(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Int(column);
}

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  // Asked for after the text, so that it is the length of the UTF-8 form. Using it keeps embedded
  // zero bytes.
  int size = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

Bytes Statement::Blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? Bytes(data, data + size) : Bytes();
}

WriteTransaction::WriteTransaction(SqliteDb& db) : db_(db), level_(db.depth_ + 1) {
  // Inside a transaction the database gave up, a savepoint would begin a transaction of its
  // own and store this write alone, outside the batch it belongs to.
  if (level_ > 1) db_.RequireOpenTransaction();
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not halfway
  // through the writes.
  db_.Exec(level_ == 1 ? "BEGIN IMMEDIATE" : ("SAVEPOINT " + SavepointName()).c_str());
  // Raised only once the statement has succeeded; a constructor that throws leaves the depth as it
  // was.
  db_.depth_ = level_;
}

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  if (level_ == 1) {
    // The result is ignored: a destructor must not throw, and SQLite may have ended the
    // transaction already.
    sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    const std::string name = SavepointName();
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
    sqlite3_exec(db_.handle(), ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
  }
  db_.depth_ = level_ - 1;
}

void WriteTransaction::Commit() {
  db_.RequireOpenTransaction();
  db_.Exec(level_ == 1 ? "COMMIT" : ("RELEASE " + SavepointName()).c_str());
  // Cleared only after success, so that when COMMIT fails the destructor still rolls back and
  // restores the depth.
  open_ = false;
  db_.depth_ = level_ - 1;
  if (level_ == 1) ++db_.commits_;
}

std::string WriteTransaction::SavepointName() const { return "store_write_" + std::to_string(level_); }

}  // namespace korvel::platform::store
