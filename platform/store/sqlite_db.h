// SPDX-License-Identifier: Apache-2.0
#pragma once
// The few SQLite calls the store makes, with failures raised as StoreError.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/store/value.h"

namespace korvel::platform::store {

class SqliteDb {
 public:
  // Opens (creating when asked) the file: full sync, foreign keys, 10 s busy wait. The journal
  // mode is left to PrepareStore, which sets WAL only on a file it knows to be a store.
  SqliteDb(const std::string& path, bool create);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void Exec(const char* sql);
  sqlite3* handle() const { return db_; }
  [[noreturn]] void Fail(const std::string& what) const;

  // kErrFail unless a transaction is open on the connection: SQLite rolls a whole transaction
  // back after some failures (a full disk, an I/O error) while WriteTransactions are still open.
  void RequireOpenTransaction() const;

  // Transactions committed through this connection (the outermost ones only).
  std::uint64_t commits() const { return commits_; }
  bool InTransaction() const { return depth_ > 0; }

 private:
  friend class Statement;
  friend class WriteTransaction;
  // A prepared statement of that text that no Statement uses now, or null.
  sqlite3_stmt* TakePrepared(const char* sql);
  // Keeps a statement for the next use of its text (up to a bound), else finalizes it.
  void GivePrepared(const char* sql, sqlite3_stmt* stmt);

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> idle_;
  int depth_ = 0;  // open WriteTransactions, the outermost one a BEGIN IMMEDIATE
  std::uint64_t commits_ = 0;
};

// A statement of the connection; statements are prepared once per text and kept for reuse.
class Statement {
 public:
  Statement(SqliteDb& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t v);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, const Bytes& bytes);
  Statement& BindNull(int index);
  Statement& Bind(int index, const std::optional<std::int64_t>& v) { return v ? Bind(index, *v) : BindNull(index); }
  // True while a row is available.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();
  // Ready to run again, with no values bound.
  void Reset();

  bool IsNull(int column) const;
  std::int64_t Int(int column) const;
  std::optional<std::int64_t> OptionalInt(int column) const;
  std::string Text(int column) const;
  Bytes Blob(int column) const;

 private:
  SqliteDb& db_;
  const char* sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, or a savepoint inside an open transaction; rolled back unless
// committed. A savepoint's commit reaches the file with the outermost transaction only. Once
// SQLite has rolled the outermost transaction back on its own, every later savepoint and every
// commit inside it raises kErrFail, so that nothing of it is stored piecemeal.
class WriteTransaction {
 public:
  explicit WriteTransaction(SqliteDb& db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  std::string SavepointName() const;
  SqliteDb& db_;
  int level_;  // 1 for the outermost transaction
  bool open_ = true;
};

}  // namespace korvel::platform::store
