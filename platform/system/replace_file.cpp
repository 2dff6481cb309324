// SPDX-License-Identifier: Apache-2.0
#include "platform/system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace korvel::platform::sys {
namespace {

// Replaces a file by writing a temporary one beside it and renaming that over the final name. The
// order is Begin, Write as often as needed, Finish, then Commit, which calls Finish itself if the
// descriptor is still open. The first failure in writing or finishing stays in error_ and blocks
// the rename, and the destructor then removes the temporary file. ReplaceFile runs the whole
// sequence for a path and owns the folder descriptor that the steps work through.
std::string NewTempName(std::string_view finalName) {
  static std::atomic<unsigned long> counter{0};
  // Process id and counter are joined without a separator: process 412 on its third call gives
  // ".name.4123.tmp". O_EXCL in Begin refuses a name already present.
  return "." + std::string(finalName) + "." + std::to_string(static_cast<unsigned long>(::getpid())) +
         std::to_string(counter.fetch_add(1) + 1) + ".tmp";
}

// An error number of 0 is reported as EIO, so a failure never reads as success.
std::string ErrnoText(int errorNumber) { return std::strerror(errorNumber != 0 ? errorNumber : EIO); }

}  // namespace

std::optional<FileReplacement> FileReplacement::Begin(int folderFd, std::string_view finalName, mode_t mode,
                                                      ExistingMode existing, std::string& error) {
  const std::string name(finalName);
  if (name.empty() || name.find('/') != std::string::npos) {
    error = "not a file name: " + name;
    return std::nullopt;
  }
  struct stat old {};
  // Under kReplace the old file is not examined. A symbolic link or other non-regular entry counts
  // as no file, so the given mode applies.
  const bool hadFile = existing == ExistingMode::kKeep &&
                       ::fstatat(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  std::string temp = NewTempName(finalName);
  // Starts as 0600, so other accounts cannot open it before its final owner and mode are set.
  const int fd = ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = ErrnoText(errno);
    return std::nullopt;
  }
  FileReplacement replacement(folderFd, fd, std::move(temp));
  if (hadFile && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Only the owner or root may give a file away; otherwise it now belongs to this account.
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
  }
  // Follows fchown, which may clear set-id bits. The mask drops the file type: 0100640 becomes
  // 0640. Unlike the mode given to openat, fchmod ignores the umask.
  if (::fchmod(fd, hadFile ? (old.st_mode & 07777) : mode) != 0) {
    error = ErrnoText(errno);
    return std::nullopt;  // the destructor removes the temporary file
  }
  return replacement;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : folderFd_(other.folderFd_),
      fd_(other.fd_),
      tempName_(std::move(other.tempName_)),
      committed_(other.committed_),
      error_(std::move(other.error_)) {
  // The emptied source then neither closes the descriptor nor unlinks the file in its destructor.
  other.fd_ = -1;
  other.tempName_.clear();
}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    Discard();
    folderFd_ = other.folderFd_;
    fd_ = other.fd_;
    tempName_ = std::move(other.tempName_);
    committed_ = other.committed_;
    error_ = std::move(other.error_);
    other.fd_ = -1;
    other.tempName_.clear();
  }
  return *this;
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // After a commit the temporary name no longer exists, so nothing is unlinked.
  if (!committed_ && !tempName_.empty()) ::unlinkat(folderFd_, tempName_.c_str(), 0);
  tempName_.clear();
}

bool FileReplacement::Fail(const std::string& what, int errorNumber) {
  error_ = what + ": " + ErrnoText(errorNumber);
  return false;
}

bool FileReplacement::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail("write " + tempName_, EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A short write only advances the view and loops. A write of zero bytes would loop forever, so
    // it fails as ENOSPC.
    if (n <= 0) return Fail("write " + tempName_, n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool FileReplacement::Finish() {
  if (fd_ < 0) return error_.empty() ? Fail("finish " + tempName_, EBADF) : false;
  const bool synced = ::fsync(fd_) == 0;
  // Saved at once because close may overwrite errno; the descriptor is closed even when the sync
  // failed.
  const int syncError = errno;
  const bool closed = ::close(fd_) == 0;
  const int closeError = errno;
  fd_ = -1;
  if (!synced) return Fail("sync " + tempName_, syncError);
  if (!closed) return Fail("close " + tempName_, closeError);
  return true;
}

bool FileReplacement::Commit(std::string_view finalName) {
  if (fd_ >= 0 && !Finish()) return false;
  // After a failed Write, Finish can still succeed, so the kept error text is what stops a partial
  // file from being renamed.
  if (tempName_.empty() || !error_.empty()) return false;
  const std::string name(finalName);
  // A link planted at the final name is replaced by the rename, never written through.
  if (::renameat(folderFd_, tempName_.c_str(), folderFd_, name.c_str()) != 0) return Fail("rename to " + name, errno);
  committed_ = true;
  // The rename is durable once the folder is synced; a failure here leaves the new file in place.
  ::fsync(folderFd_);
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, std::string& error,
                 ExistingMode existing) {
  const std::size_t slash = path.rfind('/');
  // "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    error = "cannot write " + path + ": " + ErrnoText(errno);
    return false;
  }
  bool ok = false;
  {
    // The inner scope destroys the replacement before folderFd is closed, because Discard unlinks
    // through that descriptor.
    std::optional<FileReplacement> replacement = FileReplacement::Begin(folderFd, name, mode, existing, error);
    if (replacement) {
      ok = replacement->Write(bytes) && replacement->Commit(name);
      if (!ok) error = "cannot write " + path + ": " + replacement->ErrorText();
    } else {
      error = "cannot write " + path + ": " + error;
    }
  }
  ::close(folderFd);
  return ok;
}

}  // namespace korvel::platform::sys
