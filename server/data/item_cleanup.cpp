// SPDX-License-Identifier: Apache-2.0
// The start-up clean-up of the item store: what a killed server left in the item folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "common/item_folder.h"
#include "server/data/data_log.h"
#include "server/data/db_connect.h"

namespace korvel::server {
namespace {

// The folder ID an item folder's name stands for ("<root name><digits>"), or -1.
std::int32_t FolderIdOf(std::string_view entry, std::string_view rootName) {
  if (entry.size() <= rootName.size() || entry.substr(0, rootName.size()) != rootName) return -1;
  const std::string_view digits = entry.substr(rootName.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  const std::int32_t id = static_cast<std::int32_t>(std::stol(std::string(digits)));
  // Only the form the store writes: no leading zeros.
  return std::to_string(id) == digits ? id : -1;
}

class Directory {
 public:
  explicit Directory(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    if (dir_ == nullptr && fd >= 0) ::close(fd);
  }
  ~Directory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  DIR* get() const { return dir_; }
  int fd() const { return ::dirfd(dir_); }

 private:
  DIR* dir_;
};

}  // namespace

int CDBConnect::RemoveLeftoverItemFiles() {
  constexpr const char* kMethod = "CDBConnect::RemoveLeftoverItemFiles";
  if (ItemsInDatabase()) return kStatusSuccess;
  const std::string& root = store_.itemPath;
  if (!common::IsUsableItemRoot(root)) return kStatusSuccess;
  // Which files the rows name, and which folders exist: a folder directory of a folder this
  // database does not know (another database's, say) is left as it is.
  platform::db::Result rows;
  platform::db::Result folders;
  if (!Query(kMethod, "select FolderID,Data from Items order by ID", {}, rows) ||
      !Query(kMethod, "select ID from Folders order by ID", {}, folders)) {
    return kStatusOperationFailed;
  }
  std::set<std::pair<std::int32_t, std::string>> named;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) {
    const auto& data = rows.at(i, "Data");
    if (!data.isNull()) named.emplace(VariantToLong(rows.at(i, "FolderID")), data.asText());
  }
  std::set<std::int32_t> known;
  for (std::size_t i = 0; i < folders.rowCount(); ++i) known.insert(VariantToLong(folders.at(i, "ID")));

  // "<root><id>": the folders sit beside the root's last name part, or in it when it ends in "/".
  const std::size_t slash = root.rfind('/');
  const std::string parent = slash == 0 ? std::string("/") : root.substr(0, slash);
  const std::string rootName = root.substr(slash + 1);
  Directory top(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.get() == nullptr) return kStatusSuccess;  // no item folder yet
  int temporary = 0;
  int unnamed = 0;
  int spares = 0;
  std::uint64_t bytes = 0;
  std::string failures;
  while (const dirent* entry = ::readdir(top.get())) {
    const std::int32_t folderId = FolderIdOf(entry->d_name, rootName);
    if (folderId < 0 || known.count(folderId) == 0) continue;
    Directory folder(::openat(top.fd(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() == nullptr) continue;  // a link or no folder: never followed
    const std::string folderPath = common::ItemFolderPath(root, folderId);
    while (const dirent* file = ::readdir(folder.get())) {
      const std::string name = file->d_name;
      const bool isTemporary = common::IsItemStoreTempName(name);
      if (!isTemporary && (!common::IsItemStoreFileName(name) || named.count({folderId, name}) != 0)) continue;
      struct stat info {};
      if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
      if (::unlinkat(folder.fd(), name.c_str(), 0) != 0) {
        failures += " " + folderPath + "/" + name + ": " + std::strerror(errno) + ";";
        continue;
      }
      if (!isTemporary && info.st_size == 0) {
        ++spares;  // made ahead for uploads that never came (spare_item_files.h)
        continue;
      }
      ++(isTemporary ? temporary : unnamed);
      bytes += static_cast<std::uint64_t>(info.st_size);
      WriteDataLog(logWriter_, std::string("Removed the item file ") + folderPath + "/" + name +
                                   (isTemporary ? " (a temporary file of an upload that never ended)"
                                                : " (no item names it: its upload was never acknowledged)"));
    }
  }
  if (temporary + unnamed + spares > 0) {
    WriteDataLog(logWriter_, "The item folders held " + std::to_string(temporary) + " temporary files, " +
                                 std::to_string(unnamed) + " files no item names (" + std::to_string(bytes) +
                                 " bytes) and " + std::to_string(spares) + " unused empty files; they were removed");
  }
  if (!failures.empty()) {
    CaptureError(kMethod, "these leftover item files could not be removed:" + failures, std::source_location::current());
    return kStatusOperationFailed;
  }
  return kStatusSuccess;
}

}  // namespace korvel::server
