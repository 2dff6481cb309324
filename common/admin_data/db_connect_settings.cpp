// SPDX-License-Identifier: Apache-2.0
// The Settings row, the exception list and the compaction of a SQLite database file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "common/admin_data/db_connect.h"
#include "common/database_lock.h"
#include "platform/base/error_text.h"

namespace korvel::common {

namespace db = platform::db;

// Loads and saves the Settings row, maintains the list of excepted users and writes a compacted
// copy of a SQLite file. A SettingsRecord is meant to be filled here before UpdateSetting gets it,
// because its ID selects the row to change. If the table is empty, the record stays as it was and
// kDbNoRows is returned. The exception list can be changed one user at a time or, through
// UpdateExceptionList, as a set in one transaction. CompactDatabase opens its own connection to
// the path it is given and does not use the one held by the class.
int CDBConnect::GetSetting(SettingsRecord& settings) {
  db::Result result;
  if (!Query("CDBConnect::GetSetting",
             "select ID,ClientEditSyncFrequency,SyncFrequency,UseSSL,IP,Port,SSLPort,LogComms,SyncPrivateItems,"
             "SyncAttachments,SyncAppointments,UserCanAdminFolderAcces from Settings",
             {}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  const std::size_t row = result.rowCount() - 1;
  settings.ID = VariantToLong(result.at(row, "ID"));
  settings.ClientEditSyncFrequency = VariantToLong(result.at(row, "ClientEditSyncFrequency"));
  settings.SyncFrequency = VariantToLong(result.at(row, "SyncFrequency"));
  settings.UseSSL = VariantToLong(result.at(row, "UseSSL"));
  settings.IP = VariantToText(result.at(row, "IP"));
  settings.Port = VariantToLong(result.at(row, "Port"));
  settings.SSLPort = VariantToLong(result.at(row, "SSLPort"));
  settings.LogComms = VariantToLong(result.at(row, "LogComms"));
  settings.SyncPrivateItems = VariantToLong(result.at(row, "SyncPrivateItems"));
  settings.SyncAttachments = VariantToLong(result.at(row, "SyncAttachments"));
  settings.SyncAppointments = VariantToLong(result.at(row, "SyncAppointments"));
  settings.UserCanAdminFolderAcces = VariantToLong(result.at(row, "UserCanAdminFolderAcces"));
  return kDbSuccess;
}

// Writes only the columns of the given page, so changes to other fields of the record are not
// saved: page 1 with a new SyncFrequency stores the connection values and leaves the frequency
// alone. In each case the values must stand in the order of the placeholders, with the ID last.
int CDBConnect::UpdateSetting(int page, SettingsRecord settings) {
  // IP is stored as the caller passes it (an address or "[All Interfaces]"), bound, unescaped.
  const SettingsRecord& r = settings;
  std::string_view sql;
  db::Params params;
  switch (page) {
    case 0:
      sql = "update Settings set ClientEditSyncFrequency=?,SyncFrequency=? where ID=?";
      params = {r.ClientEditSyncFrequency, r.SyncFrequency, r.ID};
      break;
    case 1:
      sql = "update Settings set UseSSL=?,IP=?,Port=?,SSLPort=? where ID=?";
      params = {r.UseSSL, r.IP, r.Port, r.SSLPort, r.ID};
      break;
    case 2:
      sql = "update Settings set LogComms=?,SyncPrivateItems=? where ID=?";
      params = {r.LogComms, r.SyncPrivateItems, r.ID};
      break;
    case 3:
      sql = "update Settings set SyncAttachments=?,SyncAppointments=? where ID=?";
      params = {r.SyncAttachments, r.SyncAppointments, r.ID};
      break;
    case 4:
      sql = "update Settings set UserCanAdminFolderAcces=? where ID=?";
      params = {r.UserCanAdminFolderAcces, r.ID};
      break;
    // Covers the other pages in one statement except for UseSSL and SSLPort, which keep their
    // stored values.
    case 5:
      sql =
          "update Settings set ClientEditSyncFrequency=?,SyncFrequency=?,IP=?,Port=?,LogComms=?,SyncPrivateItems=?,"
          "SyncAttachments=?,SyncAppointments=?,UserCanAdminFolderAcces=? where ID=?";
      params = {r.ClientEditSyncFrequency, r.SyncFrequency, r.IP, r.Port, r.LogComms, r.SyncPrivateItems,
                r.SyncAttachments, r.SyncAppointments, r.UserCanAdminFolderAcces, r.ID};
      break;
    // An unknown page is answered before the lock is taken and without touching the database.
    default:
      return kDbNoRows;
  }
  std::lock_guard lock(DatabaseLock());
  return UpdateRecord("CDBConnect::UpdateSetting", "Settings row", sql, params);
}

// The join leaves out entries whose user no longer exists, so the map can be smaller than the
// table. Several entries for one user become one.
int CDBConnect::GetExceptionList(IdNameMap& users) {
  db::Result result;
  if (!Query("CDBConnect::GetExceptionList",
             "select a.UserID,b.UserName from ExceptionList as a,Users as b where a.UserID=b.ID", {}, result)) {
    return kDbFailure;
  }
  if (result.empty()) return kDbNoRows;
  for (std::size_t row = 0; row < result.rowCount(); ++row) {
    users.try_emplace(VariantToLong(result.at(row, "UserID")), VariantToText(result.at(row, "UserName")));
  }
  return kDbSuccess;
}

// Type is always written as 1, here and in UpdateExceptionList; the two statements have to stay
// alike.
int CDBConnect::NewExceptionList(std::int32_t userId) {
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::NewExceptionList", "insert into ExceptionList(UserID,Type) values(?,1)", {userId})
             ? kDbSuccess
             : kDbFailure;
}

// Has no condition on Type, so all of the user's entries go.
int CDBConnect::DeleteExceptionList(std::int32_t userId) {
  std::lock_guard lock(DatabaseLock());
  return Exec("CDBConnect::DeleteExceptionList", "delete from ExceptionList where UserID=?", {userId}) ? kDbSuccess
                                                                                                       : kDbFailure;
}

// Applies both lists or neither, since every early return comes before the commit.
int CDBConnect::UpdateExceptionList(const IdList& removed, const IdList& added) {
  static constexpr std::string_view kMethod = "CDBConnect::UpdateExceptionList";
  std::lock_guard lock(DatabaseLock());
  if (!connection_) return Fail(kMethod, ConnectionError(), std::source_location::current());
  db::Transaction transaction(*connection_);
  if (!transaction.started()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  // Removals come first, so a user in both lists ends up on the list: with 4 and 7 removed and 7
  // added, 7 is deleted and then inserted again.
  for (const std::int32_t userId : removed) {
    if (!Exec(kMethod, "delete from ExceptionList where UserID=?", {userId})) return kDbFailure;
  }
  for (const std::int32_t userId : added) {
    if (!Exec(kMethod, "insert into ExceptionList(UserID,Type) values(?,1)", {userId})) return kDbFailure;
  }
  if (!transaction.commit()) return Fail(kMethod, ConnectionError(), std::source_location::current());
  return kDbSuccess;
}

// Leaves the compacted database at targetPath only; putting it in the place of the source is up to
// the caller. The lock is held for the whole copy, so other work that needs it waits.
int CDBConnect::CompactDatabase(const std::string& sourcePath, const std::string& targetPath) {
  static constexpr std::string_view kMethod = "CDBConnect::CompactDatabase";
  std::lock_guard lock(DatabaseLock());
  struct stat info {};
  // lstat does not follow links, so even a symbolic link that points nowhere counts as an existing
  // target.
  if (::lstat(targetPath.c_str(), &info) == 0) {
    return FailText(kMethod, "The file " + targetPath + " already exists.", std::source_location::current());
  }
  // Only a missing file lets the copy go ahead. Any other error, such as a directory that may not
  // be searched, leaves open whether the target exists.
  if (errno != ENOENT) {
    return FailText(kMethod, targetPath + ": " + platform::base::GetSystemErrorText(errno),
                    std::source_location::current());
  }
  db::Error error;
  db::SqliteSettings settings;
  settings.path = sourcePath;
  auto source = db::OpenSqlite(settings, &error);
  if (!source) return Fail(kMethod, error, std::source_location::current());
  // The WAL's pages go into the file first, so that the copy holds every committed row.
  if (!source->checkpoint()) return Fail(kMethod, source->lastError(), std::source_location::current());
  // A failed copy leaves no target behind; the source is never touched.
  if (!source->vacuumInto(targetPath)) {
    // The error is copied before close, because it belongs to the connection and closing may
    // replace it.
    const db::Error failure = source->lastError();
    source->close();
    return Fail(kMethod, failure, std::source_location::current());
  }
  source->close();
  return kDbSuccess;
}

}  // namespace korvel::common
