// SPDX-License-Identifier: Apache-2.0
// SQLite back end: one file per database, WAL journal, a busy timeout, BEGIN IMMEDIATE.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/name_compare.h"
#include "platform/database/connection.h"
#include "platform/database/connection_base.h"
#include "platform/database/name_fold_sql.h"
#include "platform/system/file_modes.h"

namespace korvel::platform::db {
namespace {

using sys::kSharedFileMode;

Error SqliteError(sqlite3* db, int rc) {
  Error e;
  const int extended = db ? sqlite3_extended_errcode(db) : rc;
  e.code = -(extended != 0 ? extended : (rc != 0 ? rc : SQLITE_ERROR));
  e.text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return e;
}

// Reads up to maxDigits digits at text[pos]; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& pos, std::size_t maxDigits, int& value) {
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// Date columns declared "datetime" read as "YYYY-MM-DD HH:MM:SS[.fff]" however they were
// written ("2009-3-5", "2009-03-05T07:08:09", "2009-3-5 7:8:9"), the way PostgreSQL's
// timestamp(3) reads: midnight for a date alone, a fraction only when it is not zero. Text
// that is no date stays as it is.
std::string NormaliseDateText(const std::string& text) {
  std::size_t pos = 0;
  int f[6] = {0, 0, 0, 0, 0, 0};
  if (!ReadNumber(text, pos, 4, f[0]) || pos >= text.size() || text[pos++] != '-') return text;
  if (!ReadNumber(text, pos, 2, f[1]) || pos >= text.size() || text[pos++] != '-') return text;
  if (!ReadNumber(text, pos, 2, f[2])) return text;
  std::string fraction;
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return text;
    ++pos;
    if (!ReadNumber(text, pos, 2, f[3]) || pos >= text.size() || text[pos++] != ':') return text;
    if (!ReadNumber(text, pos, 2, f[4])) return text;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadNumber(text, pos, 2, f[5])) return text;
    }
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (fraction.size() < 3) fraction.push_back(text[pos]);
        ++pos;
      }
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    if (pos != text.size()) return text;
  }
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 60) return text;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", f[0], f[1], f[2], f[3], f[4], f[5]);
  std::string out = buffer;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

bool IsDateType(const char* declared) {
  if (!declared) return false;
  return sqlite3_stricmp(declared, "datetime") == 0 || sqlite3_stricmp(declared, "timestamp") == 0 ||
         sqlite3_stricmp(declared, "date") == 0;
}

class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept {
    if (this != &other) {
      sqlite3_finalize(stmt_);
      stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
  }
  sqlite3_stmt** out() { return &stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Leaves a statement ready for its next run, whichever way this one ends: reset (which also
// ends the read it may hold) and without the values bound now.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~ResetOnExit() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

bool OnlyBlanks(const char* cursor, const char* end) {
  for (; cursor < end; ++cursor) {
    if (*cursor != ' ' && *cursor != '\t' && *cursor != '\n' && *cursor != '\r' && *cursor != ';') return false;
  }
  return true;
}

sqlite3* OpenHandle(const SqliteSettings& settings, Error* error);
bool SetJournalMode(Connection& connection, const SqliteSettings& settings, Error* error);

// Primary result codes after which a connection is closed and opened again rather than used
// on: the file or its WAL index could not be read, written or opened as expected.
bool IsConnectionFault(int rc) {
  switch (rc & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL: return true;
    default: return false;
  }
}

// A bytes value of no bytes (NULL).
class EmptyBlob final : public BlobReader {
 public:
  std::int64_t size() const override { return 0; }
  bool read(std::int64_t, std::uint8_t*, std::size_t length) override { return length == 0; }
};

class SqliteConnection final : public ConnectionBase {
 public:
  SqliteConnection(sqlite3* db, SqliteSettings settings) : settings_(std::move(settings)), db_(db) {}
  ~SqliteConnection() override { close(); }

  Engine engine() const override { return Engine::Sqlite; }
  bool isOpen() const override { return db_ != nullptr; }
  void close() override {
    statements_.clear();
    if (db_) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
    }
    resetTransactions();
  }

  bool checkpoint() override {
    if (!db_) {
      setUsageError("the connection is closed");
      return false;
    }
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      fail(rc);
      return false;
    }
    error_.clear();
    return true;
  }

  bool vacuumInto(const std::string& targetPath) override {
    // The target is made here, empty and exclusively (VACUUM INTO fills an empty file), so that
    // a file of that name made by anyone else is never written, and a failed copy removes only
    // the file this call made.
    const int fd = ::open(targetPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (fd < 0) {
      setUsageError(errno == EEXIST ? "the file " + targetPath + " already exists"
                                    : targetPath + ": " + std::strerror(errno));
      return false;
    }
    ::close(fd);
    if (run("VACUUM INTO ?", {Value(targetPath)}, nullptr)) return true;
    const Error failure = error_;
    ::unlink(targetPath.c_str());
    error_ = failure;
    return false;
  }

  std::size_t preparedStatementCount() const override { return statements_.size(); }

  void releaseMemory() override {
    if (!db_) return;
    statements_.clear();
    sqlite3_db_release_memory(db_);
  }

  std::unique_ptr<BlobReader> openBlob(std::string_view table, std::string_view column, std::int64_t rowId,
                                       std::int64_t knownSize) override {
    std::string_view t;
    std::string_view c;
    if (!pickBlobColumn(table, column, t, c)) return nullptr;
    if (knownSize == 0) return std::make_unique<EmptyBlob>();
    if (knownSize < 0) {
      // typeof() does not load the value; a NULL has no bytes, and incremental reads need a blob.
      Result kind;
      if (!query("SELECT typeof(" + std::string(c) + ") FROM " + std::string(t) + " WHERE ID=?", {rowId}, kind)) {
        return nullptr;
      }
      if (kind.empty()) return nullptr;
      if (kind.at(0, 0).asText() == "null") return std::make_unique<EmptyBlob>();
    }
    sqlite3_blob* blob = nullptr;
    const std::string table0(t);
    const std::string column0(c);
    const int rc = sqlite3_blob_open(db_, "main", table0.c_str(), column0.c_str(), rowId, 0, &blob);
    if (rc == SQLITE_ERROR && knownSize > 0 && sqlite3_errmsg(db_) == std::string_view("no such rowid")) {
      sqlite3_blob_close(blob);
      error_.clear();
      return nullptr;
    }
    if (rc != SQLITE_OK) {
      fail(rc);
      sqlite3_blob_close(blob);
      return nullptr;
    }
    error_.clear();
    return std::make_unique<PieceReader>(*this, blob);
  }

  bool needsReconnect() const override {
    return broken_ && db_ != nullptr && sqlite3_get_autocommit(db_) != 0 && transactionDepth() == 0;
  }

  bool reconnect() override {
    close();
    Error failure;
    db_ = OpenHandle(settings_, &failure);
    if (db_ == nullptr || !SetJournalMode(*this, settings_, &failure)) {
      close();
      error_ = failure;
      return false;
    }
    broken_ = false;
    error_.clear();
    return true;
  }

 protected:
  const char* beginStatement() const override { return "BEGIN IMMEDIATE"; }
  bool transactionLost() const override { return db_ == nullptr || sqlite3_get_autocommit(db_) != 0; }

 private:
  // Binds count values from params[first] on.
  bool bind(sqlite3_stmt* stmt, const Params& params, std::size_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const int index = static_cast<int>(i + 1);
      const Value& v = params[first + i];
      int rc = SQLITE_OK;
      switch (v.kind()) {
        case ValueKind::Null: rc = sqlite3_bind_null(stmt, index); break;
        case ValueKind::Integer: rc = sqlite3_bind_int64(stmt, index, v.asInt64()); break;
        case ValueKind::Real: rc = sqlite3_bind_double(stmt, index, v.asReal()); break;
        case ValueKind::Text: {
          const std::string text = v.asText();
          rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
        }
        case ValueKind::Bytes: {
          // The values outlive the statement's run (the caller holds them): no copy of the bytes.
          const auto& bytes = v.bytes();
          rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                             : sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC);
          break;
        }
      }
      if (rc != SQLITE_OK) {
        fail(rc);
        return false;
      }
    }
    return true;
  }

  static Value ReadColumn(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
      case SQLITE_NULL: return Value();
      case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(stmt, column)));
      case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt, column));
      case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        return Value(Blob(data, data + size));
      }
      default: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        std::string text(data ? data : "", data ? static_cast<std::size_t>(size) : 0);
        if (IsDateType(sqlite3_column_decltype(stmt, column))) text = NormaliseDateText(text);
        return Value(std::move(text));
      }
    }
  }

  // Runs one prepared statement with the next values of params (from nextParam on); its rows go
  // to out. The statement is reset afterwards, also after a failure.
  bool runStatement(sqlite3_stmt* stmt, const Params& params, std::size_t& nextParam, Result* out,
                    std::int64_t& changed) {
    ResetOnExit reset(stmt);
    const int count = sqlite3_bind_parameter_count(stmt);
    if (nextParam + static_cast<std::size_t>(count) > params.size()) {
      setUsageError("the statement has more placeholders than values were given");
      return false;
    }
    const std::size_t first = nextParam;
    nextParam += static_cast<std::size_t>(count);
    if (!bind(stmt, params, first, static_cast<std::size_t>(count))) return false;
    // The columns are read after the first step: a kept statement is prepared again in it when
    // the schema changed since, and may then return other columns ("SELECT *").
    int rc = sqlite3_step(stmt);
    const int columns = sqlite3_column_count(stmt);
    std::vector<std::string> names;
    std::vector<std::vector<Value>> rows;
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(stmt, c);
      names.emplace_back(name ? name : "");
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
      if (!out) continue;
      std::vector<Value> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(ReadColumn(stmt, c));
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      fail(rc);
      return false;
    }
    if (columns == 0 || !sqlite3_stmt_readonly(stmt)) changed = sqlite3_changes64(db_);
    if (out && columns > 0) *out = Result(std::move(names), std::move(rows));
    return true;
  }

  // Runs every statement of sql in turn; parameters are taken in order by the statements that
  // have placeholders. The rows of the last statement that returns rows go to out. A text that
  // is one statement is kept prepared for its next run; a failed run drops it, so that the next
  // run prepares it anew.
  bool run(std::string_view sql, const Params& params, Result* out) override {
    if (!db_) {
      setUsageError("the connection is closed");
      return false;
    }
    if (!checkParameterCount(sql, params)) return false;
    std::size_t nextParam = 0;
    std::int64_t changed = 0;
    if (Statement* cached = statements_.find(sql)) {
      if (!runStatement(cached->get(), params, nextParam, out, changed)) {
        statements_.take(sql);
        return false;
      }
    } else {
      const char* cursor = sql.data();
      const char* end = sql.data() + sql.size();
      bool first = true;
      while (cursor < end) {
        Statement stmt;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, cursor, static_cast<int>(end - cursor), stmt.out(), &tail);
        if (rc != SQLITE_OK) {
          fail(rc);
          return false;
        }
        cursor = tail ? tail : end;
        if (!stmt.get()) continue;  // only blanks or a comment were left
        if (first && OnlyBlanks(cursor, end)) {
          statements_.insert(std::string(sql), std::move(stmt));  // a statement pushed out is finalized
          if (!runStatement(statements_.find(sql)->get(), params, nextParam, out, changed)) {
            statements_.take(sql);
            return false;
          }
          break;
        }
        first = false;
        if (!runStatement(stmt.get(), params, nextParam, out, changed)) return false;
      }
    }
    if (nextParam != params.size()) {
      setUsageError("the statement has fewer placeholders than values were given");
      return false;
    }
    changes_ = changed;
    error_.clear();
    return true;
  }

  class PieceReader final : public BlobReader {
   public:
    PieceReader(SqliteConnection& owner, sqlite3_blob* blob) : owner_(owner), blob_(blob) {}
    ~PieceReader() override { sqlite3_blob_close(blob_); }
    std::int64_t size() const override { return sqlite3_blob_bytes(blob_); }
    bool read(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
      if (offset < 0 || length > static_cast<std::size_t>(size()) ||
          offset > size() - static_cast<std::int64_t>(length)) {
        owner_.setUsageError("the piece lies beyond the value");
        return false;
      }
      const int rc = sqlite3_blob_read(blob_, out, static_cast<int>(length), static_cast<int>(offset));
      if (rc != SQLITE_OK) {
        owner_.fail(rc);
        return false;
      }
      return true;
    }

   private:
    SqliteConnection& owner_;
    sqlite3_blob* blob_;
  };

  // Keeps the engine's failure as the last error; one that leaves the connection unusable marks
  // it for reconnect().
  void fail(int rc) {
    error_ = SqliteError(db_, rc);
    if (IsConnectionFault(-error_.code)) broken_ = true;
  }

  SqliteSettings settings_;
  StatementCache<Statement> statements_;
  sqlite3* db_ = nullptr;
  bool broken_ = false;
};

// The file at path must be a regular file (checked without opening it: closing a descriptor of
// a database file would drop every POSIX lock this process holds on it, those of its other
// connections among them, and another program could then take the file over and delete the
// WAL and its index under them).
bool IsRegularFile(const std::string& path, off_t& size, Error* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (error) {
      error->code = -SQLITE_CANTOPEN;
      error->text = std::string("unable to open database file: ") + std::strerror(errno) + ": " + path;
    }
    return false;
  }
  size = st.st_size;
  if (S_ISREG(st.st_mode)) return true;
  if (error) {
    error->code = -SQLITE_NOTADB;
    error->text = "file is not a database: " + path;
  }
  return false;
}

// korvel_fold(text): the name rule's folding; NULL stays NULL, other values fold as text.
void FoldNameFunction(sqlite3_context* context, int, sqlite3_value** values) {
  if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const int length = sqlite3_value_bytes(values[0]);
  const std::string folded = base::FoldName(std::string_view(text != nullptr ? text : "", static_cast<std::size_t>(length)));
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

void RegisterNameFold(sqlite3* db) {
  const std::string name(kNameFoldFunction);
  sqlite3_create_function_v2(db, name.c_str(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             &FoldNameFunction, nullptr, nullptr, nullptr);
}

// SQLite takes a file shorter than its header for an empty database and would write a new
// header over it: such a file, or one with another header, is refused before anything is
// read or written. The header is read through the connection's own file handle (size: the
// file's size as stat() gave it; SQLite's own size call reports a 1-byte file as empty).
bool HasDatabaseHeader(sqlite3* db, off_t size) {
  if (size == 0) return true;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    return false;
  }
  static constexpr char kHeader[] = "SQLite format 3";  // with its NUL: 16 bytes
  char head[sizeof kHeader] = {};
  return file->pMethods->xRead(file, head, sizeof head, 0) == SQLITE_OK &&
         std::memcmp(head, kHeader, sizeof head) == 0;
}

// Opens the file as a SQLite handle with extended result codes and the busy timeout; null
// (error says why) when it is missing, no regular file, or not a database.
sqlite3* OpenHandle(const SqliteSettings& settings, Error* error) {
  // No connection takes its page cache in one block at open (some 90 KiB each, also when it
  // reads a few pages): pages are taken as they are read. Only possible before the library
  // starts; when something started it earlier, nothing changes.
  static const bool configured = [] { return sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK; }();
  (void)configured;
  if (error) error->clear();
  off_t size = 0;
  if (!IsRegularFile(settings.path, size, error)) return nullptr;
  sqlite3* db = nullptr;
  const int flags = (settings.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(settings.path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    if (error) {
      *error = SqliteError(db, rc);
      error->text += ": " + settings.path;
    }
    sqlite3_close_v2(db);
    return nullptr;
  }
  if (!HasDatabaseHeader(db, size)) {
    if (error) {
      error->code = -SQLITE_NOTADB;
      error->text = "file is not a database: " + settings.path;
    }
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(settings.busyTimeout.count()));
  RegisterNameFold(db);
  return db;
}

// Reading the journal mode also reads the file's header: a file that is not a database fails
// here rather than at the first query.
bool SetJournalMode(Connection& connection, const SqliteSettings& settings, Error* error) {
  Result mode;
  if (connection.query(settings.readOnly ? "PRAGMA journal_mode" : "PRAGMA journal_mode=WAL", mode)) return true;
  if (error) {
    *error = connection.lastError();
    error->text += ": " + settings.path;
  }
  return false;
}

std::unique_ptr<Connection> OpenFile(const SqliteSettings& settings, Error* error) {
  sqlite3* db = OpenHandle(settings, error);
  if (db == nullptr) return nullptr;
  auto connection = std::make_unique<SqliteConnection>(db, settings);
  if (!SetJournalMode(*connection, settings, error)) return nullptr;
  return connection;
}

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const SqliteSettings& settings, Error* error) {
  return OpenFile(settings, error);
}

std::unique_ptr<Connection> CreateSqlite(const SqliteSettings& settings, Error* error) {
  if (error) error->clear();
  // An empty file is an empty SQLite database; O_EXCL makes "create only when absent" one step.
  const int fd = ::open(settings.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kSharedFileMode);
  if (fd < 0) {
    if (error) {
      error->code = -SQLITE_CANTOPEN;
      error->text = std::string(errno == EEXIST ? "the file already exists" : std::strerror(errno)) + ": " + settings.path;
    }
    return nullptr;
  }
  // Both the server and the console write the database (and the journals SQLite gives its
  // mode), whatever the umask of the one that made it.
  ::fchmod(fd, kSharedFileMode);
  ::close(fd);
  SqliteSettings writable = settings;
  writable.readOnly = false;
  auto connection = OpenFile(writable, error);
  if (!connection) ::unlink(settings.path.c_str());
  return connection;
}

bool CheckpointSqliteFile(const std::string& path, Error* error) {
  auto connection = OpenSqlite(SqliteSettings{path}, error);
  if (!connection) return false;
  if (!connection->checkpoint()) {
    if (error) *error = connection->lastError();
    return false;
  }
  connection->close();
  return true;
}

}  // namespace korvel::platform::db
