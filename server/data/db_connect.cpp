// SPDX-License-Identifier: Apache-2.0
#include "server/data/db_connect.h"

#include <cstdio>

#include "common/sql_text.h"
#include "server/data/data_log.h"
#include "server/data/item_file_store.h"

namespace korvel::server {

// Runs the data layer's SQL on one connection, turns failures into status codes and keeps the last
// error text until it is logged. Query, Exec, InsertReturningId and Begin first check that the
// connection is open and save a failure through CaptureError; LogLastError writes it out later.
// RecoverConnection has to run before the first command when opening was put off, and again after
// ReleaseIdleMemory has closed the connection. Each object copies the global store settings at
// creation; GetServerGlobalData refreshes the globals and its own copy.
CDBConnect::CDBConnect(const platform::db::ConnectionSettings& settings, Open open)
    : settings_(settings), haveSettings_(true), store_(ServerGlobals()) {
  if (open == Open::kNow) Connect();
}

// No settings are kept, so haveSettings_ stays false: Connect can only report the state, and
// ReleaseIdleMemory does not drop a connection that could not be opened again.
CDBConnect::CDBConnect(std::unique_ptr<platform::db::Connection> connection)
    : connection_(std::move(connection)), store_(ServerGlobals()) {}

CDBConnect::~CDBConnect() = default;

int CDBConnect::Connect() {
  if (!haveSettings_) return IsConnected() ? 1 : 0;
  // Set before the attempt, so a failed first open counts as tried and RecoverConnection logs the
  // later success.
  opened_ = true;
  // The old connection goes first, so each failure return below leaves the object closed.
  connection_.reset();
  if (settings_.databaseType != platform::db::kDatabaseTypeSqlite &&
      settings_.databaseType != platform::db::kDatabaseTypePostgres) {
    return 0;
  }
  // A PostgreSQL login is either the operating-system user (0) or user and password (1).
  if (settings_.databaseType == platform::db::kDatabaseTypePostgres && settings_.loginMode != 0 &&
      settings_.loginMode != 1) {
    return 0;
  }
  platform::db::Error error;
  connection_ = platform::db::Open(settings_, &error);
  if (!connection_) {
    CaptureError("CDBConnect::Connect", error.text, std::source_location::current());
    return 0;
  }
  return 1;
}

void CDBConnect::RecoverConnection() {
  if (!connection_) {
    if (!haveSettings_) return;
    // Read before Connect sets opened_: the planned first open stays silent, and only a later one
    // is logged.
    const bool first = !opened_;
    if (Connect() == 1 && !first) {
      WriteDataLog(logWriter_, "CDBConnect::RecoverConnection: the connection to the database is open");
    }
    return;
  }
  if (!connection_->needsReconnect()) return;
  if (connection_->reconnect()) {
    WriteDataLog(logWriter_, "CDBConnect::RecoverConnection: the connection to the database failed and is open again");
  } else {
    // connection_ is kept after a failed reconnect, so the next call can test it again.
    CaptureError("CDBConnect::RecoverConnection", connection_->lastError().text, std::source_location::current());
  }
}

void CDBConnect::ReleaseIdleMemory() {
  if (!connection_) return;
  // A SQLite connection opens again in well under a millisecond: an idle session holds none.
  // A PostgreSQL connection is a server session whose start costs far more: it stays, without
  // what it keeps only for speed.
  if (haveSettings_ && connection_->engine() == platform::db::Engine::Sqlite && connection_->transactionDepth() == 0) {
    connection_.reset();
    opened_ = false;  // it opens again at the next data command, as on the first one
    return;
  }
  connection_->releaseMemory();
}

bool CDBConnect::IsConnected() const { return connection_ && connection_->isOpen(); }

void CDBConnect::SetStoreSettings(const ServerGlobalData& data) {
  store_ = data;
  // The store was built on the old path; the next ItemStore call builds one on the new path. A
  // reference taken earlier is no longer valid.
  itemStore_.reset();
}

CItemFileStore& CDBConnect::ItemStore() {
  if (!itemStore_) itemStore_ = std::make_unique<CItemFileStore>(store_.itemPath);
  return *itemStore_;
}

void CDBConnect::CaptureError(const char* method, const std::string& reason, std::source_location where,
                              bool setFlag) {
  std::string text = reason;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The size bounds only the head: snprintf cuts a long method name, while the reason is joined as
  // a string and keeps its full length.
  char head[512];
  std::snprintf(head, sizeof head, "\r\nthe Class:%s\r\nthe Line:%u\r\nthe Reason:", method,
                static_cast<unsigned>(where.line()));
  lastErrorText_ = head + text;
  // Without the flag the text is still in LastErrorText, but LogLastError skips it. A second error
  // before logging replaces the first.
  if (setFlag) errorFlag_ = true;
}

// The default for where is evaluated at the call, so the recorded line is the calling method's; it
// must be handed on to CaptureError to stay so.
bool CDBConnect::Query(const char* method, std::string_view sql, const platform::db::Params& params,
                       platform::db::Result& out, std::source_location where) {
  // Emptied first, so a caller that reuses a result does not find an earlier query's rows after a
  // failure.
  out = {};
  if (!connection_ || !connection_->isOpen()) {
    CaptureError(method, "The database connection is not open.", where);
    return false;
  }
  if (!connection_->query(sql, params, out)) {
    CaptureError(method, connection_->lastError().text, where);
    return false;
  }
  return true;
}

bool CDBConnect::Exec(const char* method, std::string_view sql, const platform::db::Params& params,
                      std::source_location where) {
  if (!connection_ || !connection_->isOpen()) {
    CaptureError(method, "The database connection is not open.", where);
    return false;
  }
  if (!connection_->exec(sql, params)) {
    CaptureError(method, connection_->lastError().text, where);
    return false;
  }
  return true;
}

bool CDBConnect::InsertReturningId(const char* method, std::string_view sql, const platform::db::Params& params,
                                   std::int32_t& id, std::source_location where) {
  if (!connection_ || !connection_->isOpen()) {
    CaptureError(method, "The database connection is not open.", where);
    return false;
  }
  std::int64_t newId = 0;
  if (!connection_->insertReturningId(sql, params, newId)) {
    CaptureError(method, connection_->lastError().text, where);
    return false;
  }
  // Reached only on success; after a failure id keeps the caller's value.
  id = static_cast<std::int32_t>(newId);
  return true;
}

bool CDBConnect::Begin(const char* method, std::source_location where) {
  if (!connection_ || !connection_->isOpen()) {
    CaptureError(method, "The database connection is not open.", where);
    return false;
  }
  if (!connection_->begin()) {
    CaptureError(method, connection_->lastError().text, where);
    return false;
  }
  return true;
}

// Call it only after a successful Begin, which has checked the connection. The error text is saved
// before the rollback, itself another command on the same connection; the rollback ends the
// transaction that could not be committed.
bool CDBConnect::Commit(const char* method, std::source_location where) {
  if (!connection_->commit()) {
    CaptureError(method, connection_->lastError().text, where);
    connection_->rollback();
    return false;
  }
  return true;
}

CDBConnect::ReadSnapshot::ReadSnapshot(CDBConnect& owner) {
  platform::db::Connection* connection = owner.connection_.get();
  // An outer transaction already covers the reads; connection_ then stays null and the destructor
  // leaves that transaction to its owner.
  if (connection == nullptr || !connection->isOpen() || connection->transactionDepth() > 0) return;
  // SQLite: a deferred transaction reads one WAL snapshot from its first read on and takes no
  // write lock; PostgreSQL: one snapshot for the whole transaction.
  const bool sqlite = connection->engine() == platform::db::Engine::Sqlite;
  if (connection->exec(sqlite ? "BEGIN DEFERRED" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) {
    connection_ = connection;
  }
}

// Ends only a transaction this object started. A failed COMMIT is followed by ROLLBACK so that the
// connection is not left inside it. The pointer is not owned: the connection must stay in place
// while the snapshot lives.
CDBConnect::ReadSnapshot::~ReadSnapshot() {
  if (connection_ != nullptr && !connection_->exec("COMMIT")) connection_->exec("ROLLBACK");
}

void CDBConnect::Rollback() {
  // The depth check lets error paths call this whether or not a transaction is open.
  if (connection_ && connection_->transactionDepth() > 0) connection_->rollback();
}

void CDBConnect::LogLastError() {
  if (!errorFlag_) return;
  WriteDataLog(logWriter_, lastErrorText_);
  lastErrorText_.clear();
  errorFlag_ = false;
}

void CDBConnect::ReportCycle(const char* walk, std::int32_t folderId) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: the parents of folder %d form a cycle; the walk stops there.", walk,
                static_cast<int>(folderId));
  WriteDataLog(logWriter_, text);
}

std::int32_t CDBConnect::VariantToLong(const platform::db::Value& value) {
  // NULL counts as 0, so the access walk takes a folder with a NULL Parent as having no parent.
  if (value.isNull()) return 0;
  return static_cast<std::int32_t>(value.asInt64());
}

std::string CDBConnect::VariantToText(const platform::db::Value& value) {
  // The trailing byte 1 sets a database NULL apart from a stored text that reads NULL.
  if (value.isNull()) return "NULL\x01";
  return common::UnescapedSqlText(value.asText());
}

// ---- Settings readers ------------------------------------------------------------------

int CDBConnect::GetServerListen(ListenSettings& listen) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetServerListen", "select UseSSL,IP,Port,SSLPort,TimeOut from Settings order by ID", {},
             rows)) {
    return kStatusOperationFailed;
  }
  // An empty table is a success that leaves the caller's defaults in place. StartValue and
  // ListenBacklog are not set here in either case.
  if (rows.empty()) return kStatusSuccess;
  listen.UseSSL = VariantToLong(rows.at(0, "UseSSL"));
  listen.IP = VariantToText(rows.at(0, "IP"));
  listen.Port = static_cast<std::uint32_t>(VariantToLong(rows.at(0, "Port")));
  listen.SSLPort = static_cast<std::uint32_t>(VariantToLong(rows.at(0, "SSLPort")));
  listen.TimeOut = VariantToLong(rows.at(0, "TimeOut"));
  return kStatusSuccess;
}

int CDBConnect::GetServerGUID(std::string& guid) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetServerGUID", "select strGUID from Settings order by ID", {}, rows)) return kStatusOperationFailed;
  if (rows.empty()) return kStatusNotFound;
  // Taken as stored: a generated value, never escaped.
  const auto& value = rows.at(rows.rowCount() - 1, "strGUID");
  guid = value.isNull() ? std::string("NULL\x01") : value.asText();
  return kStatusSuccess;
}

// The user is ignored: the values come from the Settings table and are the same for everyone.
int CDBConnect::GetClientOptions(std::int32_t, std::array<std::int32_t, 2>& values) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetClientOptions",
             "select ClientEditSyncFrequency,SyncFrequency from Settings order by ID", {}, rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusSuccess;
  const std::size_t last = rows.rowCount() - 1;
  values[0] = VariantToLong(rows.at(last, "ClientEditSyncFrequency"));
  values[1] = VariantToLong(rows.at(last, "SyncFrequency"));
  return kStatusSuccess;
}

int CDBConnect::GetServerOptions(std::int32_t, std::array<std::int32_t, 3>& values) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetServerOptions", "select SyncAttachments,SyncAppointments from Settings order by ID", {},
             rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusSuccess;
  const std::size_t last = rows.rowCount() - 1;
  const std::int32_t attachments = VariantToLong(rows.at(last, "SyncAttachments"));
  // One column holds two switches, and each keeps its bit value: 3 gives 1 and 2, while 2 gives 0
  // and 2.
  values[0] = (attachments & 1) != 0 ? 1 : 0;
  values[1] = (attachments & 2) != 0 ? 2 : 0;
  values[2] = VariantToLong(rows.at(last, "SyncAppointments"));
  return kStatusSuccess;
}

int CDBConnect::GetServerGlobalData() {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetServerGlobalData",
             "select Version,ItemTypeForStore,ItemPath,Created from Settings order by ID", {}, rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusNotFound;
  ServerGlobalData data;
  data.schemaVersion = VariantToText(rows.at(0, "Version"));
  data.itemTypeForStore = VariantToLong(rows.at(0, "ItemTypeForStore"));
  const auto& path = rows.at(0, "ItemPath");
  // NULL becomes an empty path here, since VariantToText would return its marker text as if it
  // were a folder.
  data.itemPath = path.isNull() ? std::string() : common::UnescapedSqlText(path.asText());
  // Objects created from now on copy these values; other existing ones keep their copy until
  // SetStoreSettings is called on them.
  ServerGlobals() = data;
  SetStoreSettings(data);
  return kStatusSuccess;
}

int CDBConnect::GetListUsers(std::vector<UserListRow>& list) {
  platform::db::Result rows;
  if (!Query("CDBConnect::GetListUsers", "select ID,UserName,FullName from Users order by ID", {}, rows)) {
    return kStatusOperationFailed;
  }
  if (rows.empty()) return kStatusNotFound;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) {
    // Rows are appended, so entries already in the list stay.
    list.push_back({VariantToLong(rows.at(i, "ID")), VariantToText(rows.at(i, "UserName")),
                    VariantToText(rows.at(i, "FullName"))});
  }
  return kStatusSuccess;
}

}  // namespace korvel::server
