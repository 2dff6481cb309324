// SPDX-License-Identifier: Apache-2.0
#pragma once
// Creation, existence test, move-aside and upgrade of the shared database on both engines.
// Database type 1 is a SQLite file, type 0 a PostgreSQL database (see platform/database).
// Login mode 0 connects as the operating-system user without a password, 1 with user and
// password.
#include <functional>
#include <memory>
#include <string>

#include "platform/database/connection.h"

namespace korvel::common {

class CDB {
 public:
  CDB() = default;
  ~CDB();
  CDB(const CDB&) = delete;
  CDB& operator=(const CDB&) = delete;

  // 1 the PostgreSQL server has a database of that name, 0 it has none, -1 login mode other
  // than 0 or 1, a negative database error code after a failure.
  int IsExist(int authMode, const std::string& server, const std::string& database, const std::string& user,
              const std::string& password);

  // Creates the database with its eight tables, first rows and indexes, all or nothing: a SQLite file is
  // built under a temporary name and linked into place when complete; a PostgreSQL database is
  // built under a temporary name and renamed when complete. 0 created, and 0 when the SQLite
  // file already exists (it is left untouched); -1 for an unknown type or login mode; a
  // negative error code after a failure, with nothing left behind.
  int CreateDB(int dbType, int itemsInDatabase, const std::string& itemPath, const std::string& database, int authMode,
               const std::string& server, const std::string& user, const std::string& password);

  // 1 a connection to the PostgreSQL server could be opened (closed again at once), else 0.
  int TestConnection(int authMode, const std::string& server, const std::string& user, const std::string& password);

  // Moves an existing SQLite file aside to "<folder>/<base>_<UTC stamp>.db" (with "(2)",
  // "(3)"... when that name is taken; an existing file is never replaced), after moving its
  // WAL into it. 0 moved; a negative error code otherwise.
  int ModifyDB(const std::string& path);
  // The name ModifyDB last moved a file to.
  const std::string& LastBackupPath() const { return lastBackupPath_; }

  // Upgrades schema "1.0" to "1.1" (UseSSL becomes int, Version "1.1") and adds the indexes a
  // database lacks (SchemaIndexes); running it again is harmless. 0 upgraded; -1 PostgreSQL with an unknown login mode; a negative error code.
  int ModifyDBTable(int dbType, const std::string& database, int authMode, const std::string& server,
                    const std::string& user, const std::string& password);

  // The text of the last failure; emptied by taking it.
  std::string TakeLastErrorText();

  // The connection left open by ModifyDBTable (until the object goes), for tests.
  platform::db::Connection* connection() { return connection_.get(); }

  // Tests: makes the n-th statement of the next CreateDB fail (1 = the first CREATE TABLE).
  void FailAtStatementForTesting(int n) { failAtStatement_ = n; }
  // The temporary name the last CreateDB built under (file path or database name).
  const std::string& LastBuildName() const { return lastBuildName_; }

 private:
  int CreateSqlite(bool itemsInDatabase, const std::string& itemPath, const std::string& path);
  int CreatePostgres(bool itemsInDatabase, const std::string& itemPath, const std::string& database, int authMode,
                     const std::string& server, const std::string& user, const std::string& password);
  // Creates the tables and first rows inside one transaction on an open connection.
  bool BuildSchema(platform::db::Connection& connection, platform::db::Engine engine, bool itemsInDatabase,
                   const std::string& itemPath, platform::db::Error& error);
  int Fail(const char* method, int line, const platform::db::Error& error);

  std::unique_ptr<platform::db::Connection> connection_;
  std::string lastErrorText_;
  std::string lastBackupPath_;
  std::string lastBuildName_;
  int failAtStatement_ = 0;
};

// The PostgreSQL settings of a CDB call (database empty: the maintenance database).
platform::db::PostgresSettings CdbPostgresSettings(int authMode, const std::string& server, const std::string& database,
                                                    const std::string& user, const std::string& password);

}  // namespace korvel::common
