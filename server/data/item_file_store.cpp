// SPDX-License-Identifier: Apache-2.0
#include "server/data/item_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/item_folder.h"
#include "platform/base/guid.h"
#include "platform/system/special_folders.h"
#include "server/data/spare_item_files.h"

namespace korvel::server {
namespace {

constexpr std::string_view kItemSuffix = ".msz";
constexpr std::string_view kTempSuffix = ".tmp";

// ".<store name>.<digits>.tmp": the form the item folder removal also recognises.
std::string NewTempName(const std::string& name) {
  // Shared by every store in the process, hence atomic: two threads never draw the same number.
  static std::atomic<unsigned long> counter{0};
  // Process ID and counter are joined into one run of digits, so process 4242 on its first call
  // gives ".<store name>.42421.tmp".
  return "." + name + "." + std::to_string(static_cast<unsigned long>(getpid())) +
         std::to_string(counter.fetch_add(1) + 1) + std::string(kTempSuffix);
}

// A write may take only part of the bytes: of 10 bytes with 4 taken, the next round writes 6 from
// data + 4. Length 0 succeeds without touching data, so a null pointer is allowed then.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// A symbolic link is looked at itself, not its target, so it counts as no regular file. On true,
// info holds the file's details.
bool IsRegularFileAt(int dirFd, const std::string& name, struct stat* info) {
  return ::fstatat(dirFd, name.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info->st_mode);
}

// Owns the descriptor it is given; -1 from a failed open may be passed in directly.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The bytes of an opened item file.
class FileItemData final : public ItemDataSource {
 public:
  // Takes over fd, which must be open. The size is fixed here: bytes appended later are never
  // delivered, and a file that shrank makes Read fail.
  FileItemData(int fd, std::size_t size) : fd_(fd), size_(size) {}
  ~FileItemData() override { ::close(fd_); }
  std::size_t Size() const override { return size_; }
  std::size_t Read(std::uint8_t* buffer, std::size_t length) override {
    std::size_t done = 0;
    length = std::min(length, size_ - consumed_);
    while (done < length && !failed_) {
      const ssize_t n = ::read(fd_, buffer + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      // End of file before the expected size is a failure too, kept apart by error_ 0. With size
      // 10 and only 6 bytes left in the file, this call still returns 6; the next one returns 0.
      if (n <= 0) {
        error_ = n < 0 ? errno : 0;
        failed_ = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    consumed_ += done;
    return done;
  }
  bool Failed() const override { return failed_; }
  std::string FailureText() const override {
    return error_ != 0 ? std::string("the item file cannot be read: ") + std::strerror(error_)
                       : std::string("the item file is shorter than it was");
  }

 private:
  int fd_;
  std::size_t size_;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace

// Unless the file was marked as kept, it is removed again, so an upload that returns early leaves
// nothing behind. The removal goes through folderFd_, which therefore has to be closed last.
NewItemFile::~NewItemFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!kept_) ::unlinkat(folderFd_, name_.c_str(), 0);
  ::close(folderFd_);
}

bool NewItemFile::Write(const std::uint8_t* data, std::size_t length) { return fd_ >= 0 && WriteAll(fd_, data, length); }

bool NewItemFile::Finish() {
  if (fd_ < 0) return false;
  // The data and the size; the name was made durable with the file (spare_item_files.h).
  const bool synced = ::fdatasync(fd_) == 0;
  // Closed even when the sync failed, and its own error counts as well. With fd_ at -1 a later
  // Write is refused and the destructor doesn't close the descriptor twice.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return synced && closed;
}

CItemFileStore::CItemFileStore(std::string itemRoot) : root_(std::move(itemRoot)) {
  if (!root_.empty()) platform::sys::MakeFolders(root_);
}

bool CItemFileStore::IsStoreFileName(std::string_view name) { return common::IsItemStoreFileName(name); }

std::string CItemFileStore::NewStoreFileName() { return platform::base::NewGuidString() + std::string(kItemSuffix); }

// Plain joining without a separator: root "/srv/item" and folder 12 give "/srv/item12", root
// "/srv/item/" gives "/srv/item/12".
std::string CItemFileStore::FolderDirectory(std::int32_t folderId) const { return root_ + std::to_string(folderId); }

// Selects the folder that the later file calls work in, so it has to come before them, and again
// whenever the folder changes. A negative ID clears the path, which makes those calls fail.
bool CItemFileStore::SetFolderDirectory(std::int32_t folderId) {
  if (folderId < 0) {
    folderPath_.clear();
    return false;
  }
  folderPath_ = FolderDirectory(folderId);
  if (::mkdir(folderPath_.c_str(), 0750) != 0 && errno != EEXIST) return false;
  // mkdir reports EEXIST for a plain file or a link of that name as well; only opening it shows
  // that a real directory is there.
  FdCloser folder(OpenFolder());
  return folder.get() >= 0;
}

// Takes the name without its suffix, while SetStoredName takes it complete. In both an empty name
// leaves the former one in place.
void CItemFileStore::SetFileName(const std::string& name) {
  if (!name.empty()) fileName_ = name + std::string(kItemSuffix);
}

void CItemFileStore::SetStoredName(const std::string& name) {
  if (!name.empty()) fileName_ = name;
}

std::string CItemFileStore::GetFullPath() const { return folderPath_ + "/" + fileName_; }

int CItemFileStore::OpenDirectory(const std::string& path) const {
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int CItemFileStore::OpenFolder() const { return OpenDirectory(folderPath_); }

// On success the folder's descriptor and the file's both pass to the returned object, so neither
// is closed here.
std::unique_ptr<NewItemFile> CItemFileStore::CreateItemFile() {
  const int folder = OpenFolder();
  if (folder < 0) return nullptr;
  std::string name;
  const int fd = SpareItemFiles::Instance().Take(folder, folderPath_, name);
  if (fd < 0) {
    // close may overwrite errno, and the caller should see why the file could not be had.
    const int error = errno;
    ::close(folder);
    errno = error;
    return nullptr;
  }
  fileName_ = name;
  return std::unique_ptr<NewItemFile>(new NewItemFile(folder, fd, name));
}

std::unique_ptr<ItemDataSource> CItemFileStore::OpenItemData(const std::string& name) const {
  const int fd = OpenItemFile(name);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Checked on the open descriptor, so the answer concerns the very file that will be read.
  // O_NOFOLLOW kept links out, but not directories or other special files.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kMaxItemBytes) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileItemData>(fd, static_cast<std::size_t>(info.st_size));
}

// The bytes go to a temporary name first and are renamed when complete, so the final name never
// shows a half-written file.
int CItemFileStore::WriteItemFile(const std::string& name, const void* data, std::size_t length) {
  if (!IsStoreFileName(name)) return -1;
  std::string temp;
  if (WriteTempFile(data, length, temp) != 0) return -1;
  return CommitTempFile(temp, name);
}

// On success temp must go to CommitTempFile or DiscardTempFile while the same folder is still
// selected, as both look for it there. On failure temp is empty and both ignore it.
int CItemFileStore::WriteTempFile(const void* data, std::size_t length, std::string& temp) {
  temp.clear();
  if (data == nullptr && length > 0) return -1;
  FdCloser folder(OpenFolder());
  if (folder.get() < 0) return -1;
  const std::string name = NewTempName(NewStoreFileName());
  int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) return -1;
  // Synced before any rename, so that after a crash the final name can't stand for data that never
  // reached the disk.
  bool ok = WriteAll(fd, static_cast<const std::uint8_t*>(data), length) && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failed write.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlinkat(folder.get(), name.c_str(), 0);
    return -1;
  }
  temp = name;
  return 0;
}

int CItemFileStore::CommitTempFile(const std::string& temp, const std::string& name) {
  if (temp.empty()) return -1;
  FdCloser folder(OpenFolder());
  if (folder.get() < 0) return -1;
  // A link planted at the target name is replaced by the rename, never written through.
  if (!IsStoreFileName(name) || ::renameat(folder.get(), temp.c_str(), folder.get(), name.c_str()) != 0) {
    ::unlinkat(folder.get(), temp.c_str(), 0);
    return -1;
  }
  ::fsync(folder.get());
  fileName_ = name;
  return 0;
}

void CItemFileStore::DiscardTempFile(const std::string& temp) {
  if (temp.empty()) return;
  FdCloser folder(OpenFolder());
  if (folder.get() >= 0) ::unlinkat(folder.get(), temp.c_str(), 0);
}

// The caller owns the returned descriptor, which stays valid after the folder's is closed.
int CItemFileStore::OpenItemFile(const std::string& name) const {
  if (!IsStoreFileName(name)) return -1;
  FdCloser folder(OpenFolder());
  if (folder.get() < 0) return -1;
  return ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// Closes fd on every path, and takes -1 as a failed open. Either all bytes are delivered or the
// vector is left without a partial item.
int CItemFileStore::ReadOpenedItemFile(int fd, std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
  bytes.clear();
  FdCloser file(fd);
  if (file.get() < 0) return -1;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    return -1;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(file.get(), bytes.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file must leave the loop too, or a file that shrank after fstat would keep it running
    // forever.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done != size) {
    bytes.clear();
    return -1;
  }
  return 0;
}

int CItemFileStore::ReadItemFile(const std::string& name, std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
  bytes.clear();
  return ReadOpenedItemFile(OpenItemFile(name), bytes, maxBytes);
}

// 0 stands for an empty file as well as for a missing, refused or irregular one.
std::int64_t CItemFileStore::GetItemFileSize(const std::string& name) const {
  if (!IsStoreFileName(name)) return 0;
  FdCloser folder(OpenFolder());
  struct stat info {};
  if (folder.get() < 0 || !IsRegularFileAt(folder.get(), name, &info)) return 0;
  return info.st_size;
}

// With a name, removes that file from the selected folder and ignores folderId; without one,
// removes the whole folder folderId. Callers deleting one file pass -1, so that an empty name
// can't take a folder with it. A file already gone counts as success.
int CItemFileStore::DeleteItemFile(std::int32_t folderId, const std::string& name) {
  if (!name.empty()) {
    if (!IsStoreFileName(name)) return 0;
    FdCloser folder(OpenFolder());
    struct stat info {};
    if (folder.get() < 0 || !IsRegularFileAt(folder.get(), name, &info)) return 0;
    return ::unlinkat(folder.get(), name.c_str(), 0) == 0 ? 0 : -1;
  }
  if (folderId <= 0) return 0;
  const common::ItemFolderOutcome outcome = common::RemoveItemFolder(root_, folderId);
  lastRemovalText_ = outcome.text;
  return outcome.result == common::ItemFolderRemoval::kFailed ? -1 : 0;
}

}  // namespace korvel::server
