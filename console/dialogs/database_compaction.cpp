// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/database_compaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "common/admin_data/db_connect.h"
#include "common/database_lock.h"
#include "common/schema/cdb.h"
#include "platform/base/error_text.h"
#include "platform/database/connection.h"

namespace korvel::console {

namespace {

std::string SystemFailure(const std::string& what, int errorNumber) {
  return what + ": " + platform::base::GetSystemErrorText(errorNumber);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Exists(const std::string& path, std::string& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno != ENOENT) error = SystemFailure(path, errno);
  return false;
}

// The copy is a database SQLite reads through without a fault.
bool CheckCopy(const std::string& path, std::string& error) {
  platform::db::Error openError;
  auto copy = platform::db::OpenSqlite(platform::db::SqliteSettings{path}, &openError);
  if (!copy) {
    error = "The compacted copy cannot be opened: " + openError.text;
    return false;
  }
  platform::db::Result check;
  if (!copy->query("PRAGMA quick_check", check)) {
    error = "The compacted copy cannot be checked: " + copy->lastError().text;
    return false;
  }
  const std::string verdict = check.empty() ? std::string() : check.at(0, 0).asText();
  copy->close();
  if (verdict != "ok") {
    error = "The compacted copy is damaged: " + verdict;
    return false;
  }
  return true;
}

// The copy gets the database's mode, and its owner and group where this account may set them,
// so that the server's account keeps its access; then its bytes go to the disk. No connection of
// this process has the copy open any more, so closing this descriptor drops no database lock.
bool PrepareCopy(const std::string& path, const struct stat& original, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = SystemFailure(path, errno);
    return false;
  }
  bool ok = ::fchmod(fd, original.st_mode & 07777) == 0;
  if (!ok) error = SystemFailure(path, errno);
  if (ok && ::fchown(fd, original.st_uid, original.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), original.st_gid);  // another owner may be out of reach
  }
  if (ok && ::fsync(fd) != 0) {
    error = SystemFailure(path, errno);
    ok = false;
  }
  ::close(fd);
  return ok;
}

// The file itself when the path is a symbolic link (the data folder's name for a database kept on
// another disk): SQLite keeps its WAL beside that file, and the copy must replace the file, not
// the link. The path as it is when it cannot be resolved (it does not exist yet).
std::string DatabaseFile(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string file(resolved);
  std::free(resolved);
  return file;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string CompactionTempPath(const std::string& databasePath) {
  return FolderOf(DatabaseFile(databasePath)) + "temp.db";
}

std::uint64_t FileSizeOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

std::string FormatWithThousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

CompactionResult CompactSqliteFile(const std::string& databaseName) {
  CompactionResult result;
  const std::string databasePath = DatabaseFile(databaseName);
  std::lock_guard lock(common::DatabaseLock());
  struct stat original {};
  if (::stat(databasePath.c_str(), &original) != 0) {
    result.errorText = SystemFailure(databasePath, errno);
    return result;
  }
  result.sizeBefore = static_cast<std::uint64_t>(original.st_size);
  const std::string temp = CompactionTempPath(databasePath);

  std::string error;
  if (Exists(temp, error)) {
    common::CDB mover;
    if (mover.ModifyDB(temp) != 0) {
      result.errorText = "The file " + temp + " left by an earlier compaction cannot be moved aside: " +
                         mover.TakeLastErrorText();
      return result;
    }
    result.movedAside = mover.LastBackupPath();
  } else if (!error.empty()) {
    result.errorText = error;
    return result;
  }

  // A failed copy removes its own file; the database is not touched.
  common::CDBConnect copier;
  if (copier.CompactDatabase(databasePath, temp) != common::kDbSuccess) {
    result.errorText = copier.GetErrorMessage();
    return result;
  }
  const auto discard = [&](const std::string& why) {
    ::unlink(temp.c_str());
    result.errorText = why;
    return result;
  };
  if (!CheckCopy(temp, error) || !PrepareCopy(temp, original, error)) return discard(error);
  // The copy's connection was the last one: SQLite removes the WAL when the last connection to a
  // database closes. A WAL still there belongs to a connection of another program, which would go
  // on writing to the old file after the rename.
  if (Exists(databasePath + "-wal", error)) {
    return discard("The database is still open in another program (" + databasePath +
                   "-wal exists); it was left unchanged.");
  }
  if (!error.empty()) return discard(error);
  if (::rename(temp.c_str(), databasePath.c_str()) != 0) return discard(SystemFailure(databasePath, errno));
  SyncFolder(FolderOf(databasePath));
  result.sizeAfter = FileSizeOf(databasePath);
  result.ok = true;
  return result;
}

}  // namespace korvel::console
