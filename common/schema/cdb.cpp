// SPDX-License-Identifier: Apache-2.0
#include "common/schema/cdb.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "common/admin_log.h"
#include "common/database_lock.h"
#include "common/paths.h"
#include "common/schema/schema_tables.h"
#include "common/sql_text.h"
#include "common/time_text.h"
#include "platform/base/clock.h"
#include "platform/base/guid.h"
#include "platform/database/identifiers.h"
#include "platform/database/name_fold_sql.h"

namespace korvel::common {

namespace db = platform::db;

namespace {

db::Error MakeError(int code, std::string text) {
  db::Error e;
  e.code = code;
  e.text = std::move(text);
  return e;
}

db::Error SystemError(int errorNumber, const std::string& what) {
  // The errno value is negated so that Fail passes it on unchanged: ENOENT (2) becomes -2. An
  // errno of 0 is replaced by EIO, so the code of a failure is never 0.
  return MakeError(-(errorNumber != 0 ? errorNumber : EIO), what + ": " + std::strerror(errorNumber));
}

// A name for a database being built that no user picks: the final name appears only when the
// database is complete.
std::string TemporaryDatabaseName() {
  // For a GUID in the usual 36-character form the result is 48 bytes long, within PostgreSQL's
  // limit of 63 for a name; a longer one would be cut there.
  std::string guid = platform::base::NewGuidString();
  std::string compact;
  for (char c : guid) {
    if (c != '-') compact.push_back(c);
  }
  return "korvel_building_" + compact;
}

// SQLite names its side files by adding these suffixes to the database path. Results are ignored,
// since some or all of the files may not exist.
void RemoveSqliteFiles(const std::string& path) {
  ::unlink(path.c_str());
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
  ::unlink((path + "-journal").c_str());
}

// A fixed-width stamp of UTC time down to the millisecond, so that names made from it sort by
// time.
std::string UtcStamp(platform::base::SystemTime t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Division rounds toward zero, so a time before 1970 leaves a negative remainder: -1 ms gives
  // second 0 and -1, corrected here to second -1 and 999.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buffer;
}

bool IsLoginMode(int mode) { return mode == 0 || mode == 1; }

}  // namespace

// IsExist, TestConnection and CreatePostgres pass an empty database name, because they address the
// server and not one particular database.
db::PostgresSettings CdbPostgresSettings(int authMode, const std::string& server, const std::string& database,
                                         const std::string& user, const std::string& password) {
  db::PostgresSettings settings;
  settings.source = server;
  settings.database = database;
  settings.loginMode = authMode;
  settings.user = user;
  settings.password = password;
  return settings;
}

CDB::~CDB() = default;

std::string CDB::TakeLastErrorText() {
  std::string text = std::move(lastErrorText_);
  // A moved-from string has no guaranteed content, so it is cleared explicitly; a second call then
  // returns an empty text.
  lastErrorText_.clear();
  return text;
}

// The common exit for failures: it keeps the text for TakeLastErrorText, writes it to the admin
// log and returns a number that is always negative. A code of -17 stays -17, while 0 or 7 becomes
// -1, so a failure cannot be mistaken for the results 0 and 1.
int CDB::Fail(const char* method, int line, const db::Error& error) {
  lastErrorText_ = error.text;
  AdminLog::Instance().Write("\r\nthe Class:" + std::string(method) + "\r\nthe Line:" + std::to_string(line) +
                             "\r\nthe Reason:" + error.text);
  return error.code < 0 ? error.code : -1;
}

// Gives 1 when the database exists, 0 when it does not and a negative number on failure. A wrong
// authMode returns -1 without going through Fail, so no text is stored or logged.
int CDB::IsExist(int authMode, const std::string& server, const std::string& database, const std::string& user,
                 const std::string& password) {
  if (!IsLoginMode(authMode)) return -1;
  db::Error error;
  auto connection = db::OpenPostgres(CdbPostgresSettings(authMode, server, {}, user, password), &error);
  if (!connection) return Fail("CDB::IsExist", __LINE__, error);
  db::Result rows;
  // The name is bound as a parameter and compared exactly, including upper and lower case.
  if (!connection->query("SELECT datname FROM pg_database WHERE datname = ?", {database}, rows)) {
    return Fail("CDB::IsExist", __LINE__, connection->lastError());
  }
  return rows.rowCount() < 1 ? 0 : 1;
}

// A yes-or-no answer: a wrong authMode and a refused connection both give 0, and the reason is
// neither kept nor logged.
int CDB::TestConnection(int authMode, const std::string& server, const std::string& user, const std::string& password) {
  if (!IsLoginMode(authMode)) return 0;
  auto connection = db::OpenPostgres(CdbPostgresSettings(authMode, server, {}, user, password));
  return connection ? 1 : 0;
}

// Any itemsInDatabase other than 0 counts as true. authMode matters for PostgreSQL only, and an
// unknown dbType gives -1 without an error text.
int CDB::CreateDB(int dbType, int itemsInDatabase, const std::string& itemPath, const std::string& database,
                  int authMode, const std::string& server, const std::string& user, const std::string& password) {
  if (dbType == db::kDatabaseTypeSqlite) return CreateSqlite(itemsInDatabase != 0, itemPath, database);
  if (dbType == db::kDatabaseTypePostgres) {
    if (!IsLoginMode(authMode)) return -1;
    return CreatePostgres(itemsInDatabase != 0, itemPath, database, authMode, server, user, password);
  }
  return -1;
}

// Fills an empty database in one transaction. The commit is reached only when every statement
// succeeded; on false, error holds the reason and the caller discards the whole temporary
// database.
bool CDB::BuildSchema(db::Connection& connection, db::Engine engine, bool itemsInDatabase, const std::string& itemPath,
                      db::Error& error) {
  const SchemaEngine schemaEngine = engine == db::Engine::Postgres ? SchemaEngine::Postgres : SchemaEngine::Sqlite;
  const int failAt = failAtStatement_;
  // Cleared before the first statement, so a requested failure hits one build only and the next
  // one runs normally.
  failAtStatement_ = 0;
  int statement = 0;
  auto run = [&](const std::string& sql, const db::Params& params) {
    // Statements count from 1, so a failAt of 0 never matches. With N tables, the Settings row is
    // statement N + 1 and the Users row N + 2.
    if (++statement == failAt) {
      error = MakeError(db::kUsageError, "injected failure at statement " + std::to_string(statement));
      return false;
    }
    if (connection.exec(sql, params)) return true;
    error = connection.lastError();
    return false;
  };
  db::Transaction transaction(connection);
  if (!transaction.started()) {
    error = connection.lastError();
    return false;
  }
  for (const TableSpec& table : SchemaTables()) {
    if (!run(CreateTableStatement(table, schemaEngine, itemsInDatabase), {})) return false;
  }
  const std::string today = GetLocalDateText(false);
  const std::string created = GetLocalDateText(true);
  if (!run("INSERT INTO Settings (strGUID, UseSSL, IP, Port, SSLPort, TimeOut, SyncFrequency, Version, "
           "ItemTypeForStore, ItemPath, Created, SyncAppointments) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {platform::base::NewGuidString(), 2, "[All Interfaces]", 8088, 8090, 1000, 3, std::string(kSchemaVersion),
            itemsInDatabase ? 1 : 0, EscapedSqlText(itemPath), created, 2})) {
    return false;
  }
  if (!run("INSERT INTO Users (UserName, FullName, Created, Modified, LastSync) VALUES (?, ?, ?, ?, ?)",
           {"admin", "administrator", today, today, MakeTimeStamp()})) {
    return false;
  }
  // The name rule's SQL function comes before the index that uses it (SQLite registers it on
  // each connection).
  if (schemaEngine == SchemaEngine::Postgres && !run(db::PostgresNameFoldFunctionStatement(), {})) return false;
  for (const IndexSpec& index : SchemaIndexes()) {
    if (!run(CreateIndexStatement(index), {})) return false;
  }
  // Some errors show only at the commit, so it is checked like a statement.
  if (!transaction.commit()) {
    error = connection.lastError();
    return false;
  }
  return true;
}

int CDB::CreateSqlite(bool itemsInDatabase, const std::string& itemPath, const std::string& path) {
  // Anything already at the path counts as success and is left untouched. The path can still be
  // taken after this check, which the link() step at the end deals with.
  if (PathExists(path)) return 0;
  std::lock_guard<std::recursive_mutex> lock(DatabaseLock());
  // A journal left at the path belongs to the database that was there (moved aside while a
  // program still had it open): SQLite would apply its pages to the new file.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    struct stat st;
    // lstat() does not follow links, so a dangling symbolic link with a journal's name is found as
    // well.
    if (::lstat((path + suffix).c_str(), &st) == 0) {
      return Fail("CDB::CreateDB", __LINE__,
                  MakeError(-EEXIST, "the journal " + path + suffix +
                                         " of an earlier database is still there; close the programs that use that database "
                                         "and move the journal away"));
    }
  }
  // For "/data/a.db" the folder is "/data/" and the temporary file "/data/.a.db.building-" plus a
  // GUID. A path without a slash has an empty folder, and the temporary name is then relative to
  // the working directory too.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string effectiveItemPath = itemPath.empty() ? folder : itemPath;
  // Built under a temporary name in the same folder and linked into place when complete, so
  // that a half-made file never sits at the database's path, not even after a crash.
  const std::string temp = folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".building-" +
                           platform::base::NewGuidString();
  // Set before the build starts, so the name is known even when the build fails.
  lastBuildName_ = temp;
  db::Error error;
  auto connection = db::CreateSqlite(db::SqliteSettings{temp}, &error);
  if (!connection) return Fail("CDB::CreateDB", __LINE__, error);
  bool ok = BuildSchema(*connection, db::Engine::Sqlite, itemsInDatabase, effectiveItemPath, error);
  // Only the main file is linked into place, so everything still in the WAL has to be moved into
  // it first.
  if (ok && !connection->checkpoint()) {
    error = connection->lastError();
    ok = false;
  }
  // Closed before the WAL is examined and the file gets its final name, so this connection no
  // longer uses the side files when they are removed.
  connection->close();
  if (ok) {
    struct stat st;
    // Content left in the WAL would be lost when it is deleted below, so the build counts as
    // failed.
    if (::stat((temp + "-wal").c_str(), &st) == 0 && st.st_size > 0) {
      error = MakeError(db::kUsageError, "the new database's journal was not emptied");
      ok = false;
    }
  }
  if (!ok) {
    RemoveSqliteFiles(temp);
    return Fail("CDB::CreateDB", __LINE__, error);
  }
  ::unlink((temp + "-wal").c_str());
  ::unlink((temp + "-shm").c_str());
  // link() never replaces a file: one made at the path meanwhile is kept as it is.
  const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
  // Saved at once, because the unlink() that follows may overwrite errno. After a successful link
  // the file has two names, and that unlink() takes away only the temporary one.
  const int linkError = errno;
  ::unlink(temp.c_str());
  // EEXIST is not yet a failure here: a database that appeared meanwhile gives 0, just as one
  // found at the start does.
  if (!linked && linkError != EEXIST) return Fail("CDB::CreateDB", __LINE__, SystemError(linkError, path));
  // A file made at the path meanwhile is a database someone else created; anything else there
  // (a folder, a dangling link) is no database.
  if (!linked && !PathExists(path)) return Fail("CDB::CreateDB", __LINE__, SystemError(EEXIST, path));
  return 0;
}

int CDB::CreatePostgres(bool itemsInDatabase, const std::string& itemPath, const std::string& database, int authMode,
                        const std::string& server, const std::string& user, const std::string& password) {
  std::lock_guard<std::recursive_mutex> lock(DatabaseLock());
  const std::string finalName = db::QuotePostgresIdentifier(database);
  if (finalName.empty()) return Fail("CDB::CreateDB", __LINE__, MakeError(db::kUsageError, "no database name"));
  db::Error error;
  // This connection stays open to the end, because PostgreSQL cannot rename or drop the database
  // that a session is connected to.
  auto server_connection = db::OpenPostgres(CdbPostgresSettings(authMode, server, {}, user, password), &error);
  if (!server_connection) return Fail("CDB::CreateDB", __LINE__, error);
  // Built under a temporary name and renamed when complete: the database's own name never
  // names a half-made database.
  const std::string tempName = TemporaryDatabaseName();
  lastBuildName_ = tempName;
  const std::string temp = db::QuotePostgresIdentifier(tempName);
  // template0 accepts an encoding different from its own, whereas template1 may refuse UTF8 or
  // carry local additions.
  if (!server_connection->exec("CREATE DATABASE " + temp + " TEMPLATE template0 ENCODING 'UTF8'")) {
    return Fail("CDB::CreateDB", __LINE__, server_connection->lastError());
  }
  // The plain name goes into the connection settings, the quoted one into SQL text; the two must
  // not be swapped.
  auto connection = db::OpenPostgres(CdbPostgresSettings(authMode, server, tempName, user, password), &error);
  bool ok = connection != nullptr;
  if (ok) {
    ok = BuildSchema(*connection, db::Engine::Postgres, itemsInDatabase,
                     itemPath.empty() ? GetDataFolder() : itemPath, error);
    // PostgreSQL refuses to rename a database while sessions are connected to it, so this one ends
    // before the rename.
    connection->close();
  }
  // The rename fails when the final name is taken, so an existing database is never replaced.
  // Unlike CreateSqlite, this reports an error in that case.
  if (ok && !server_connection->exec("ALTER DATABASE " + temp + " RENAME TO " + finalName)) {
    error = server_connection->lastError();
    ok = false;
  }
  if (!ok) {
    // FORCE ends sessions still connected to the temporary database. The result is ignored so that
    // the caller gets the error that stopped the build.
    server_connection->exec("DROP DATABASE IF EXISTS " + temp + " WITH (FORCE)");
    return Fail("CDB::CreateDB", __LINE__, error);
  }
  return 0;
}

// Moves a SQLite database aside under a backup name in the same folder, leaving its path free. The
// new name is kept in lastBackupPath_.
int CDB::ModifyDB(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(DatabaseLock());
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last extension is cut: "a.old.db" has the base "a.old".
  const std::size_t dot = name.rfind('.');
  // A name without an extension keeps its whole name as the base.
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);

  // Everything the WAL holds goes into the file first; a WAL that cannot be emptied would be
  // left behind without its database, so the file is not moved then.
  db::Error error;
  // A failed checkpoint alone does not stop the move. It matters only when the file is missing or
  // its WAL still has content; otherwise nothing would be left behind.
  if (!db::CheckpointSqliteFile(path, &error)) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Fail("CDB::ModifyDB", __LINE__, SystemError(errno, path));
    if (::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0) return Fail("CDB::ModifyDB", __LINE__, error);
  }

  const std::string stamp = UtcStamp(platform::base::Now());
  constexpr int kMaxCandidates = 100000;
  // The stamp stays the same for all candidates and the counter tells them apart: "a_<stamp>.db",
  // then "a_<stamp>(2).db". Only a taken name leads to the next candidate; other errors end the
  // search.
  for (int counter = 1; counter <= kMaxCandidates; ++counter) {
    std::string candidate = folder + base + "_" + stamp;
    if (counter > 1) candidate += "(" + std::to_string(counter) + ")";
    candidate += ".db";
    // RENAME_NOREPLACE: an existing backup is never replaced, even one made a moment ago.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      lastBackupPath_ = candidate;
      return 0;
    }
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without RENAME_NOREPLACE: link() does not replace either.
      if (::link(path.c_str(), candidate.c_str()) == 0) {
        ::unlink(path.c_str());
        lastBackupPath_ = candidate;
        return 0;
      }
      // errno now comes from link(), no longer from renameat2(), and so does the error reported
      // below.
      if (errno == EEXIST) continue;
    }
    return Fail("CDB::ModifyDB", __LINE__, SystemError(errno, path));
  }
  return Fail("CDB::ModifyDB", __LINE__, MakeError(-EEXIST, "no free backup name for " + path));
}

// Brings an existing database to the current schema in one transaction, so the column change, the
// version and the indexes take effect together. The connection is held in connection_ and is not
// closed here.
int CDB::ModifyDBTable(int dbType, const std::string& database, int authMode, const std::string& server,
                       const std::string& user, const std::string& password) {
  db::Error error;
  std::lock_guard<std::recursive_mutex> lock(DatabaseLock());
  if (dbType == db::kDatabaseTypeSqlite) {
    connection_ = db::OpenSqlite(db::SqliteSettings{database}, &error);
  } else if (dbType == db::kDatabaseTypePostgres) {
    if (!IsLoginMode(authMode)) return -1;
    connection_ = db::OpenPostgres(CdbPostgresSettings(authMode, server, database, user, password), &error);
  } else {
    error = MakeError(db::kUsageError, "unknown database type " + std::to_string(dbType));
  }
  if (!connection_) return Fail("CDB::ModifyDBTable", __LINE__, error);
  db::Transaction transaction(*connection_);
  // The 1.0 schema held UseSSL as a bit column. SQLite stores integers whatever a column's
  // declared type, so only PostgreSQL changes the column.
  bool ok = transaction.started();
  if (ok && connection_->engine() == db::Engine::Postgres) {
    ok = connection_->exec("ALTER TABLE Settings ALTER COLUMN UseSSL TYPE integer");
  }
  // Has no WHERE clause because BuildSchema puts a single row into Settings.
  ok = ok && connection_->exec("UPDATE Settings SET Version = ?", {std::string(kSchemaVersion)});
  // Databases made before the indexes existed get them here; those they have are kept.
  if (ok && connection_->engine() == db::Engine::Postgres) {
    ok = connection_->exec(db::PostgresNameFoldFunctionStatement());
  }
  for (const IndexSpec& index : SchemaIndexes()) {
    // After the first failure ok stays false and no further statement or commit runs, so
    // lastError() below still belongs to the step that failed.
    ok = ok && connection_->exec(CreateIndexStatement(index));
  }
  ok = ok && transaction.commit();
  if (!ok) return Fail("CDB::ModifyDBTable", __LINE__, connection_->lastError());
  return 0;
}

}  // namespace korvel::common
