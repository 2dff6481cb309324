// SPDX-License-Identifier: Apache-2.0
#pragma once
// The database layer that the console, the server and the schema code share: one Connection
// interface over SQLite (database type 1) and PostgreSQL (database type 0).
//
// SQL is written once with '?' placeholders; every value is bound, never formatted into the
// text. Every call returns false (or nothing) on failure and leaves the failure in lastError();
// a successful call clears it. Connections are not shared between threads. Each connection keeps
// the statements it ran last prepared (statement_cache.h), so that a statement run again is not
// parsed and planned again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/database/error.h"
#include "platform/database/result.h"
#include "platform/database/statement_cache.h"
#include "platform/database/value.h"

namespace korvel::platform::db {

enum class Engine { Sqlite, Postgres };

// Database types as the settings file and the Settings of the console store them.
inline constexpr int kDatabaseTypePostgres = 0;  // "SQL Server"
inline constexpr int kDatabaseTypeSqlite = 1;    // "Jet" file

// One bytes value of one row, read in pieces instead of whole: SQLite's incremental blob
// reads, PostgreSQL's substring() with binary results. The connection that opened it must
// outlive it and stay in the transaction it was opened in, so that every piece comes from the
// same state of the row; it runs no other statement while pieces are read (PostgreSQL: it may).
class BlobReader {
 public:
  virtual ~BlobReader() = default;
  // Bytes of the value (0 for NULL).
  virtual std::int64_t size() const = 0;
  // length bytes from offset into out; false on failure (the connection's lastError()).
  virtual bool read(std::int64_t offset, std::uint8_t* out, std::size_t length) = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Engine engine() const = 0;
  virtual bool isOpen() const = 0;
  virtual void close() = 0;

  // A statement that returns no rows (DDL, INSERT, UPDATE, DELETE).
  virtual bool exec(std::string_view sql, const Params& params = {}) = 0;
  // A query whose rows are all read into out (out is emptied first).
  virtual bool query(std::string_view sql, const Params& params, Result& out) = 0;
  bool query(std::string_view sql, Result& out) { return query(sql, {}, out); }
  // Rows changed by the last successful exec.
  virtual std::int64_t changes() const = 0;

  // "INSERT INTO ... VALUES (...)" without a RETURNING clause: runs it with " RETURNING ID"
  // appended and hands back the new row's ID.
  virtual bool insertReturningId(std::string_view insertSql, const Params& params, std::int64_t& id) = 0;

  // Transactions nest: the outermost begin starts one (BEGIN IMMEDIATE on SQLite, so that the
  // write lock is taken at once and a busy database waits the busy timeout at the start, not
  // half-way), inner ones are savepoints. commit/rollback end the innermost level.
  virtual bool begin() = 0;
  virtual bool commit() = 0;
  virtual bool rollback() = 0;
  virtual int transactionDepth() const = 0;

  // SQLite: moves the WAL's pages into the database file and empties the WAL, so that the one
  // file holds everything (before a file is moved or copied). PostgreSQL: nothing to do (true).
  virtual bool checkpoint() = 0;
  // SQLite: writes a compacted copy of the database to a new file (VACUUM INTO); the target
  // must not exist. PostgreSQL: not supported (false, kUsageError).
  virtual bool vacuumInto(const std::string& targetPath) = 0;

  virtual const Error& lastError() const = 0;

  // Opens the column of the row whose ID is rowId for reading in pieces. table and column come
  // from kBlobColumns only. knownSize: the value's length as the caller read it in this
  // transaction (length(column), 0 for NULL), which saves a query; -1 when unknown. Null when
  // the row does not exist (lastError() clear) or on failure.
  virtual std::unique_ptr<BlobReader> openBlob(std::string_view table, std::string_view column, std::int64_t rowId,
                                               std::int64_t knownSize = -1) = 0;

  // True when a failure left the connection unusable and no transaction is open: SQLite met an
  // I/O, open or corruption error; PostgreSQL lost its connection to the server. Statements
  // keep failing until reconnect() succeeds.
  virtual bool needsReconnect() const = 0;
  // Closes the connection and opens it again with the settings it was opened with; the prepared
  // statements go with it. False (lastError() says why) when the database cannot be reached;
  // it may be called again later.
  virtual bool reconnect() = 0;

  // Frees what the connection holds only to be faster: its prepared statements and (SQLite)
  // the cached pages no statement uses; (PostgreSQL) after a statement with large bytes values,
  // outside a transaction, the client library's buffer of that size, by opening a new session
  // with the same settings. For a connection that will be idle a while, or that sent a large item.
  virtual void releaseMemory() = 0;

  // How many statements the connection keeps prepared (at most kStatementCacheCapacity): a
  // statement text run again reuses its prepared form. For tests and diagnostics.
  virtual std::size_t preparedStatementCount() const = 0;
};

// Ends the innermost transaction level on destruction unless committed: rolls back.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection), active_(connection.begin()) {}
  ~Transaction() {
    if (active_) connection_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Whether begin succeeded.
  bool started() const { return active_; }
  bool commit() {
    if (!active_) return false;
    active_ = false;
    return connection_.commit();
  }
  bool rollback() {
    if (!active_) return false;
    active_ = false;
    return connection_.rollback();
  }

 private:
  Connection& connection_;
  bool active_;
};

// The bytes columns openBlob reads, as table and column.
inline constexpr std::string_view kBlobColumns[][2] = {{"Items", "Data"}};

inline constexpr std::chrono::milliseconds kDefaultBusyTimeout{10000};
inline constexpr int kDefaultConnectTimeoutSeconds = 10;

struct SqliteSettings {
  std::string path;
  std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout;
  bool readOnly = false;
};

// Where a PostgreSQL database is and how to log in. source: "host", "host:port", "[v6addr]:port",
// or an absolute socket folder, optionally ":port" after it. loginMode 0 connects as the
// operating-system user without a password ("Windows authentication"); any other value uses
// user and password. An empty database connects to the maintenance database "postgres".
struct PostgresSettings {
  std::string source;
  std::string database;
  int loginMode = 1;
  std::string user;
  std::string password;
  int connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
};

// Opens an existing SQLite file; a missing file is an error (opening never creates one), and a
// file that is not a SQLite database is refused without being written. The WAL journal and the
// busy timeout are set on every open.
std::unique_ptr<Connection> OpenSqlite(const SqliteSettings& settings, Error* error = nullptr);
// Creates a new, empty SQLite file and opens it; fails when the file already exists.
std::unique_ptr<Connection> CreateSqlite(const SqliteSettings& settings, Error* error = nullptr);
// Connects through PQconnectdbParams (never a formatted connection string). Integers are
// bound as bigint, texts untyped (the server takes the type the statement needs: varchar,
// timestamp...), bytes as binary bytea.
std::unique_ptr<Connection> OpenPostgres(const PostgresSettings& settings, Error* error = nullptr);

// Splits a source into host (name, address or socket folder) and port (empty: the default).
void SplitPostgresSource(const std::string& source, std::string& host, std::string& port);

// The settings the console and the server read from KorvelServer.ini, in one place.
struct ConnectionSettings {
  int databaseType = kDatabaseTypeSqlite;  // 0 PostgreSQL, 1 SQLite
  std::string database;                    // SQLite file path, or PostgreSQL database name
  int loginMode = 1;                       // 0 OS user without password, other: user + password
  std::string server;                      // PostgreSQL source (see PostgresSettings)
  std::string user;
  std::string password;
};

// Opens the database the settings name; an unknown type is a usage error.
std::unique_ptr<Connection> Open(const ConnectionSettings& settings, Error* error = nullptr);
PostgresSettings ToPostgresSettings(const ConnectionSettings& settings);

// Moves a SQLite file's WAL into the file itself (opens it, checkpoints, closes). A missing
// file is an error.
bool CheckpointSqliteFile(const std::string& path, Error* error = nullptr);

}  // namespace korvel::platform::db
