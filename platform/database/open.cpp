// SPDX-License-Identifier: Apache-2.0
#include "platform/database/connection.h"

namespace korvel::platform::db {

// Chooses the engine by databaseType and hands the settings on in the form that engine takes: for
// SQLite the database field alone, for PostgreSQL the server as source, with the database name and
// the login.
PostgresSettings ToPostgresSettings(const ConnectionSettings& settings) {
  PostgresSettings pg;
  pg.source = settings.server;
  pg.database = settings.database;
  pg.loginMode = settings.loginMode;
  pg.user = settings.user;
  pg.password = settings.password;
  return pg;
}

std::unique_ptr<Connection> Open(const ConnectionSettings& settings, Error* error) {
  switch (settings.databaseType) {
    case kDatabaseTypeSqlite: return OpenSqlite(SqliteSettings{settings.database}, error);
    case kDatabaseTypePostgres: return OpenPostgres(ToPostgresSettings(settings), error);
    default:
      // A caller that passes no error object learns of an unknown type only from the null result.
      if (error) {
        error->code = kUsageError;
        error->text = "unknown database type " + std::to_string(settings.databaseType);
      }
      return nullptr;
  }
}

}  // namespace korvel::platform::db
