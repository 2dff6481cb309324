// SPDX-License-Identifier: Apache-2.0
#include "common/item_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/error_text.h"

namespace korvel::common {
namespace {

// Deletes item files and item folders on disk, working relative to open directory descriptors.
// Both public removals start with OpenItemFolder, which opens the parent and then the item folder
// itself. RemoveItemFile then unlinks one named file, while RemoveItemFolder clears out the
// store's files and removes the directory if nothing else is left in it. The name tests decide
// what belongs to the store, and each step reports through ItemFolderOutcome.
constexpr std::string_view kItemFileSuffix = ".msz";
constexpr std::string_view kTempFileSuffix = ".tmp";
// 32 hexadecimal digits and 4 hyphens.
constexpr std::size_t kGuidLength = 36;

bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Owns one descriptor and closes it at the end of its scope, which covers the many early returns
// below; -1 stands for none. Copying is deleted because two owners would close the same descriptor
// twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

ItemFolderOutcome Failure(const std::string& what, int errorNumber) {
  return {ItemFolderRemoval::kFailed, what + ": " + platform::base::GetSystemErrorText(errorNumber)};
}

// Removes the store's regular files from the open folder; other entries stay.
ItemFolderOutcome RemoveStoreFiles(int folderFd, const std::string& folderPath) {
  // fdopendir takes over the descriptor it is given and closedir closes it. Listing through a
  // duplicate keeps folderFd open for its owner and for the calls in the loop.
  const int listFd = ::dup(folderFd);
  if (listFd < 0) return Failure(folderPath, errno);
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    // Saved first because close may change errno.
    const int error = errno;
    ::close(listFd);
    return Failure(folderPath, error);
  }
  ItemFolderOutcome outcome{ItemFolderRemoval::kRemoved, {}};
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!IsItemStoreFileName(name) && !IsItemStoreTempName(name)) continue;
    struct stat info {};
    // Looks at the entry itself and not at what a link points to, so a link that bears a store
    // file name is not a regular file and stays.
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    // The loop goes on after a failure and keeps only the first one for the report. ENOENT means
    // the file has vanished since it was listed, which is the state wanted.
    if (::unlinkat(folderFd, entry->d_name, 0) != 0 && errno != ENOENT && outcome.text.empty()) {
      outcome = Failure(folderPath + "/" + std::string(name), errno);
    }
  }
  ::closedir(dir);
  return outcome;
}

}  // namespace

bool IsUsableItemRoot(std::string_view itemRoot) { return !itemRoot.empty() && itemRoot.front() == '/'; }

std::string ItemFolderPath(std::string_view itemRoot, std::int32_t folderId) {
  return std::string(itemRoot) + std::to_string(folderId);
}

bool IsItemStoreFileName(std::string_view name) {
  if (name.size() != kGuidLength + kItemFileSuffix.size()) return false;
  if (name.substr(kGuidLength) != kItemFileSuffix) return false;
  for (std::size_t i = 0; i < kGuidLength; ++i) {
    // The digit groups of 8, 4, 4, 4 and 12 put the hyphens at 8, 13, 18 and 23.
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenPlace ? name[i] != '-' : !IsLowerHexDigit(name[i])) return false;
  }
  return true;
}

bool IsItemStoreTempName(std::string_view name) {
  constexpr std::size_t kStoreNameLength = kGuidLength + kItemFileSuffix.size();
  // The shortest valid name has 1 + 40 + 2 + 4 = 47 characters: the dot, the store name, a dot
  // with one digit, and ".tmp". The check also leaves at least 6 characters in rest, so the calls
  // on it below stay in range.
  if (name.size() < 1 + kStoreNameLength + 2 + kTempFileSuffix.size() || name.front() != '.') return false;
  if (!IsItemStoreFileName(name.substr(1, kStoreNameLength))) return false;
  const std::string_view rest = name.substr(1 + kStoreNameLength);
  if (rest.front() != '.' || !rest.ends_with(kTempFileSuffix)) return false;
  // For a rest of ".7.tmp" the length is 6 - 1 - 4 = 1, which leaves "7".
  const std::string_view digits = rest.substr(1, rest.size() - 1 - kTempFileSuffix.size());
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

namespace {

// The folder that holds the item folder and the item folder in it, opened without following a
// link at the item folder. With a root such as "/srv/items/" the item folder of 12 is "12" in
// "/srv/items"; with "/srv/items" it is "items12" in "/srv".
struct OpenedItemFolder {
  FileDescriptor rootFd{-1};
  FileDescriptor folderFd{-1};
  std::string name;
  // Used for messages; the removals themselves go through the descriptors and name.
  std::string path;
};

// kRemoved when both are open; otherwise why not.
ItemFolderOutcome OpenItemFolder(std::string_view itemRoot, std::int32_t folderId, OpenedItemFolder& opened) {
  if (!IsUsableItemRoot(itemRoot) || folderId <= 0) {
    return {ItemFolderRemoval::kRefused, "item root is not an absolute path"};
  }
  opened.path = ItemFolderPath(itemRoot, folderId);
  // The split is made on the joined path because the root may end within the folder's name. For
  // root "/items" and ID 12 the path is "/items12" with its slash at 0; the part before it would
  // be empty, so the parent is given as "/".
  const std::size_t slash = opened.path.rfind('/');
  const std::string root = slash == 0 ? std::string("/") : opened.path.substr(0, slash);
  opened.name = opened.path.substr(slash + 1);
  opened.rootFd.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.rootFd.get() < 0) {
    if (errno == ENOENT) return {ItemFolderRemoval::kMissing, {}};
    return Failure(root, errno);
  }
  // Opened relative to rootFd, so the folder is looked up in the very directory opened above even
  // if that is renamed meanwhile.
  opened.folderFd.reset(
      ::openat(opened.rootFd.get(), opened.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.folderFd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) return {ItemFolderRemoval::kMissing, {}};
    // With these flags a link or a plain file at this place makes the open fail with ELOOP or
    // ENOTDIR.
    if (error == ELOOP || error == ENOTDIR) {
      return {ItemFolderRemoval::kRefused, opened.path + " is a link or not a folder"};
    }
    return Failure(opened.path, error);
  }
  return {ItemFolderRemoval::kRemoved, {}};
}

}  // namespace

// The name is checked before anything is opened. A store file name contains no slash, so it cannot
// lead out of the item folder.
ItemFolderOutcome RemoveItemFile(std::string_view itemRoot, std::int32_t folderId, std::string_view fileName) {
  if (!IsItemStoreFileName(fileName)) {
    return {ItemFolderRemoval::kRefused, "not an item file name: " + std::string(fileName)};
  }
  OpenedItemFolder opened;
  ItemFolderOutcome outcome = OpenItemFolder(itemRoot, folderId, opened);
  if (outcome.result != ItemFolderRemoval::kRemoved) return outcome;
  const std::string name(fileName);
  struct stat info {};
  if (::fstatat(opened.folderFd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {ItemFolderRemoval::kMissing, {}};
    return Failure(opened.path + "/" + name, errno);
  }
  if (!S_ISREG(info.st_mode)) return {ItemFolderRemoval::kRefused, opened.path + "/" + name + " is not a file"};
  // ENOENT here means that the file disappeared after the look above; it is gone, so the result is
  // still kRemoved.
  if (::unlinkat(opened.folderFd.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return Failure(opened.path + "/" + name, errno);
  }
  return {ItemFolderRemoval::kRemoved, {}};
}

ItemFolderOutcome RemoveItemFolder(std::string_view itemRoot, std::int32_t folderId) {
  OpenedItemFolder opened;
  ItemFolderOutcome outcome = OpenItemFolder(itemRoot, folderId, opened);
  if (outcome.result != ItemFolderRemoval::kRemoved) return outcome;
  const std::string& name = opened.name;
  outcome = RemoveStoreFiles(opened.folderFd.get(), opened.path);
  // Stops here so that the file that could not be deleted is reported; going on would end in kKept
  // and hide the cause.
  if (outcome.result == ItemFolderRemoval::kFailed) return outcome;
  // AT_REMOVEDIR succeeds only on an empty directory, which is why the store's files go first.
  // Entries of other kinds make it fail with ENOTEMPTY or EEXIST, and the folder is then kept.
  if (::unlinkat(opened.rootFd.get(), name.c_str(), AT_REMOVEDIR) != 0) {
    const int error = errno;
    if (error == ENOTEMPTY || error == EEXIST) return {ItemFolderRemoval::kKept, {}};
    if (error == ENOENT) return {ItemFolderRemoval::kRemoved, {}};
    return Failure(opened.path, error);
  }
  return {ItemFolderRemoval::kRemoved, {}};
}

}  // namespace korvel::common
