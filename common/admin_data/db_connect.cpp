// SPDX-License-Identifier: Apache-2.0
// The connection, the Settings values read at connect time, and the failure texts that every
// data method shares.
#include "common/admin_data/db_connect.h"

#include <cstdio>

#include "common/admin_data/support_contact.h"
#include "common/admin_log.h"
#include "common/sql_text.h"

namespace korvel::common {

namespace db = platform::db;

namespace {

// The engine's text without its final line breaks, or the code when the engine gave none.
std::string MessageText(const db::Error& error) {
  std::string text = error.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // A text made up only of line breaks is empty by now, so it falls through to the code just as a
  // missing text does.
  if (!text.empty()) return text;
  char buffer[48];
  // The cast to 32 unsigned bits keeps a negative code at eight hex digits even where long has 64
  // bits: -1 gives "Unknown error 0xFFFFFFFF".
  std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0lX",
                static_cast<unsigned long>(static_cast<std::uint32_t>(error.code)));
  return buffer;
}

// "\r\nThe Class:%s\r\nThe Line:%d\r\nThe Reason:%s", with "the" in the lower-case form.
std::string LogEntry(const char* word, std::string_view method, unsigned line, std::string_view reason) {
  std::string text;
  text += "\r\n";
  text += word;
  text += " Class:";
  text += method;
  text += "\r\n";
  text += word;
  text += " Line:";
  text += std::to_string(line);
  text += "\r\n";
  text += word;
  text += " Reason:";
  text += reason;
  return text;
}

std::string UserFailureText(std::string_view reason) {
  return "Database Operation failed: " + std::string(reason) + "\n\nPlease contact us at " + GetSupportAddress() +
         " if this problem remains.";
}

}  // namespace

std::int32_t VariantToLong(const db::Value& value) { return value.asInt(); }

std::string VariantToText(const db::Value& value) {
  std::string text = value.asText();
  UnescapeSqlText(text);
  return text;
}

CDBConnect::CDBConnect() = default;

// After DisConnect the pointer is null, so there is nothing left to close here.
CDBConnect::~CDBConnect() {
  if (connection_) connection_->close();
}

// The type is checked before the current connection is touched: an unknown type returns with the
// old connection still open, while every later failure leaves the object disconnected.
int CDBConnect::Connect(int databaseType, const std::string& database, int loginMode, const std::string& server,
                        const std::string& user, const std::string& password) {
  if (databaseType != db::kDatabaseTypePostgres && databaseType != db::kDatabaseTypeSqlite) {
    // Only the log gets this text. userErrorText_ keeps what it held, so the caller has to
    // recognise this case by the return code.
    logText_ = LogEntry("The", "CDBConnect::Connect", std::source_location::current().line(),
                        "Database connection fails, make sure the database type");
    WriteLog();
    return kDbUnknownType;
  }
  DisConnect();
  db::ConnectionSettings settings;
  settings.databaseType = databaseType;
  settings.database = database;
  settings.loginMode = loginMode;
  settings.server = server;
  settings.user = user;
  settings.password = password;
  db::Error error;
  connection_ = db::Open(settings, &error);
  if (!connection_) {
    // Composed by hand instead of through Fail, because the log gets a fixed reason here while the
    // user text carries the engine's own; Fail would put one reason in both.
    logText_ = LogEntry("The", "CDBConnect::Connect", std::source_location::current().line(),
                        "Database connection fails, make sure the database in the path");
    userErrorText_ = UserFailureText(MessageText(error));
    WriteLog();
    // The engine's codes are negative; keep them clear of the two codes Connect has of its own.
    if (error.code == kDbUnknownType || error.code == kDbNoSettings || error.code >= 0) return db::kUsageError;
    return error.code;
  }
  // Fills the members behind ItemStoreKind and ItemPath, and doubles as a test that the database
  // has a Settings row. A failed query has already stored a user text through Query; an empty
  // table stores none.
  if (GetServerItem(itemStoreKind_, itemPath_) != kDbSuccess) {
    DisConnect();
    return kDbNoSettings;
  }
  return kDbSuccess;
}

// Can be called without a connection and reports success then too. Only the connection goes: the
// store kind and item path of the last connect stay in their members.
int CDBConnect::DisConnect() {
  if (connection_) {
    connection_->close();
    connection_.reset();
  }
  return kDbSuccess;
}

bool CDBConnect::IsConnected() const { return connection_ && connection_->isOpen(); }

int CDBConnect::GetServerItem(std::int32_t& itemStoreKind, std::string& itemPath) {
  db::Result result;
  if (!Query("CDBConnect::GetServerItem", "select ItemTypeForStore,ItemPath from Settings", {}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbFailure;
  // Each row overwrites the one before, so with several Settings rows the last one counts;
  // GetServerVersion and GetSettingTime take the first.
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    itemStoreKind = VariantToLong(result.at(row, "ItemTypeForStore"));
    itemPath = VariantToText(result.at(row, "ItemPath"));
  }
  return kDbSuccess;
}

int CDBConnect::GetServerVersion(std::string& version) {
  db::Result result;
  if (!Query("CDBConnect::GetServerVersion", "select Version from Settings", {}, result)) return kDbFailure;
  if (result.empty()) return kDbFailure;
  version = VariantToText(result.at(0, "Version"));
  return kDbSuccess;
}

int CDBConnect::GetSettingTime(std::string& created) {
  db::Result result;
  if (!Query("CDBConnect::GetSettingTime", "select Created from Settings", {}, result)) return kDbFailure;
  // An empty table is kDbNoRows here, where GetServerItem and GetServerVersion answer kDbFailure.
  // In all three it leaves neither a log entry nor a user text.
  if (result.empty()) return kDbNoRows;
  created = VariantToText(result.at(0, "Created"));
  return kDbSuccess;
}

std::string CDBConnect::GetErrorMessage() {
  std::string text;
  // Swapping with an empty text hands the message out and clears the member in one step. Query and
  // Exec do not clear it when they succeed, so a message nobody took outlives later successful
  // calls.
  text.swap(userErrorText_);
  return text;
}

int CDBConnect::Fail(std::string_view method, const db::Error& error, std::source_location where,
                     LogCase logCase) {
  return FailText(method, MessageText(error), where, logCase);
}

// Stores the user text, writes the log entry and returns kDbFailure, so a caller can end with a
// single return statement. A message not yet taken is overwritten.
int CDBConnect::FailText(std::string_view method, std::string_view reason, std::source_location where,
                         LogCase logCase) {
  userErrorText_ = UserFailureText(reason);
  LogReason(method, reason, where, logCase);
  return kDbFailure;
}

void CDBConnect::LogReason(std::string_view method, std::string_view reason, std::source_location where,
                           LogCase logCase) {
  // The line is that of the data method, not of a helper: the where parameters default to
  // current(), which is evaluated at the call site. A helper in between must pass its own where
  // on, or the log names the helper's line.
  logText_ = LogEntry(logCase == LogCase::kUpper ? "The" : "the", method, where.line(), reason);
  WriteLog();
}

void CDBConnect::WriteLog() { AdminLog::Instance().Write(logText_); }

// Gives a call without a connection an error of the same shape as an engine failure, so both take
// the same way through Fail into the log and the user text.
db::Error CDBConnect::ConnectionError() const {
  if (connection_) return connection_->lastError();
  db::Error error;
  error.code = db::kUsageError;
  error.text = "The database is not connected.";
  return error;
}

bool CDBConnect::Query(std::string_view method, std::string_view sql, const db::Params& params, db::Result& out,
                       std::source_location where, LogCase logCase) {
  // A null connection skips the call and ends in Fail, so data methods need no IsConnected check
  // of their own before a query.
  if (connection_ && connection_->query(sql, params, out)) return true;
  Fail(method, ConnectionError(), where, logCase);
  return false;
}

bool CDBConnect::Exec(std::string_view method, std::string_view sql, const db::Params& params,
                      std::source_location where) {
  if (connection_ && connection_->exec(sql, params)) return true;
  Fail(method, ConnectionError(), where);
  return false;
}

int CDBConnect::UpdateRecord(std::string_view method, std::string_view record, std::string_view sql,
                             const db::Params& params, std::source_location where) {
  if (!Exec(method, sql, params, where)) return kDbFailure;
  // Exec returns true only when there is a connection, so the pointer needs no test here.
  if (connection_->changes() > 0) return kDbSuccess;
  // Bypasses FailText because nothing failed in the engine: the user text tells what to do next
  // instead of naming the support address, the log gets a shorter reason, and the result is
  // kDbNoRows, not kDbFailure.
  userErrorText_ = "The " + std::string(record) +
                   " no longer exists in the database, so nothing was saved. Another administrator may have "
                   "deleted it; Refresh (F5) shows what the database holds now.";
  LogReason(method, "no row changed: the " + std::string(record) + " no longer exists", where);
  return kDbNoRows;
}

bool CDBConnect::InsertReturningId(std::string_view method, std::string_view sql, const db::Params& params,
                                   std::int64_t& id, std::source_location where) {
  if (connection_ && connection_->insertReturningId(sql, params, id)) return true;
  Fail(method, ConnectionError(), where);
  return false;
}

int CDBConnect::ReadLong(std::string_view method, std::string_view sql, std::int32_t id, std::string_view column,
                         std::int32_t& out, std::source_location where) {
  db::Result result;
  if (!Query(method, sql, {id}, result, where)) return kDbFailure;
  if (result.empty()) return kDbNoRows;
  // The empty test above must come first, since rowCount() - 1 has no valid row otherwise. After a
  // failure or without rows, out keeps its value; a NULL column counts as success and gives 0.
  out = VariantToLong(result.at(result.rowCount() - 1, column));
  return kDbSuccess;
}

}  // namespace korvel::common
