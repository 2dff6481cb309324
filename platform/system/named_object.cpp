// SPDX-License-Identifier: Apache-2.0
#include "platform/system/named_object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/file_modes.h"
#include "platform/system/special_folders.h"

namespace korvel::platform::sys {
namespace {

std::string RunFolder() { return KorvelRunFolder(); }

// A write lock over the whole file, owned by the open file description (not the process), so
// that other descriptors of the same process neither share nor drop it.
flock WholeFileLock(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

std::string NamedObjectPath(std::string_view name) {
  std::string base(name);
  if (const auto slash = base.rfind('\\'); slash != std::string::npos) base = base.substr(slash + 1);
  for (char& c : base) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (!plain) c = '_';
  }
  return RunFolder() + "/" + base + ".lock";
}

std::optional<NamedObject> NamedObject::Create(std::string_view name, bool* alreadyExists,
                                               std::string* error) {
  if (alreadyExists != nullptr) *alreadyExists = false;
  const auto fail = [&](const std::string& what) -> std::optional<NamedObject> {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return std::nullopt;
  };
  if (!MakeFolders(RunFolder())) return fail("cannot create " + RunFolder());
  const std::string path = NamedObjectPath(name);
  // A new lock file is the group's to open as well (the console and the server run under two
  // accounts of one group), whatever the umask.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kSharedFileMode);
  if (fd >= 0) {
    ::fchmod(fd, kSharedFileMode);
  } else if (errno == EEXIST) {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return fail("cannot open " + path);
  flock lock = WholeFileLock(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (saved == EAGAIN || saved == EACCES) {
      if (alreadyExists != nullptr) *alreadyExists = true;
      if (error != nullptr) *error = "the object is held by another process";
      return std::nullopt;
    }
    return fail("cannot lock " + path);
  }
  return NamedObject(fd);
}

NamedObjectState NamedObject::Probe(std::string_view name) {
  // Open without O_CREAT: a test must never create the object.
  const int fd = ::open(NamedObjectPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? NamedObjectState::Held : NamedObjectState::Absent;
  // F_OFD_GETLK asks whether the lock could be taken without taking it, so a holder that
  // starts at this moment is never blocked by the test.
  flock lock = WholeFileLock(F_WRLCK);
  const bool queried = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
  ::close(fd);
  return queried && lock.l_type != F_UNLCK ? NamedObjectState::Held : NamedObjectState::Absent;
}

NamedObject::NamedObject(NamedObject&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

NamedObject& NamedObject::operator=(NamedObject&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

NamedObject::~NamedObject() { Release(); }

void NamedObject::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor of the description drops its lock
  fd_ = -1;
}

}  // namespace korvel::platform::sys
