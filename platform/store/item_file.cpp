// SPDX-License-Identifier: Apache-2.0
// SaveAs and Import: an item as a message file on disk.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/error_text.h"
#include "platform/store/store.h"

namespace korvel::platform::store {
namespace {

// Saves an item to a message file and loads one back. SaveAs encodes the loaded content and writes
// it through a temporary file; Import reads the file within a size limit, decodes it and passes
// the result to SetContent. Both check the file type before they touch the disk.
void CheckFileType(int type) {
  if (type != kMessageFileType)
    ThrowStoreError(kErrInvalidArgument, "Message file type " + std::to_string(type) + " is not supported.");
}

[[noreturn]] void FileFailure(const std::string& what, const std::string& path) {
  ThrowStoreError(kErrFail, what + " " + path + ": " + base::GetSystemErrorText());
}

// Writes beside the target, flushes, then renames over it, so that the file is old or new.
void WriteFileAtomically(const std::string& path, const Bytes& bytes) {
  // Staying in the target's directory keeps the later rename within one file system. mkstemp
  // replaces the X characters in place, so temp then holds the real name.
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) FileFailure("Cannot create a file beside", path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes at done; an interrupted call is
    // simply repeated.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close and unlink can overwrite errno, so it is kept for the error text.
      int saved = errno;
      close(fd);
      unlink(temp.c_str());
      errno = saved;
      FileFailure("Cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(temp.c_str());
    FileFailure("Cannot write", path);
  }
  // The bytes are flushed and the descriptor closed by now, so the target's name switches to
  // complete content in one step.
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    FileFailure("Cannot write", path);
  }
}

Bytes ReadMessageFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) ThrowStoreError(kErrNotFound, "The message file " + path + " does not exist.");
    FileFailure("Cannot open", path);
  }
  struct stat info {};
  // A directory can be opened for reading, so the kind of file is checked on the open descriptor.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    ThrowStoreError(kErrInvalidArgument, path + " is not a message file.");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxMessageFileSize) {
    close(fd);
    ThrowStoreError(kErrCorruptData, "The message file " + path + " is too large.");
  }
  Bytes bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      FileFailure("Cannot read", path);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    // The file can grow after fstat, so the limit is applied again to the bytes actually read.
    if (bytes.size() > kMaxMessageFileSize) {
      close(fd);
      ThrowStoreError(kErrCorruptData, "The message file " + path + " is too large.");
    }
  }
  close(fd);
  return bytes;
}

}  // namespace

void Item::SaveAs(const std::string& path, int type) const {
  CheckFileType(type);
  if (path.empty()) ThrowStoreError(kErrInvalidArgument, "SaveAs needs a file path.");
  WriteFileAtomically(path, EncodeMessageFile(Loaded()));
}

void Item::Import(const std::string& path, int type) {
  CheckFileType(type);
  Bytes bytes = ReadMessageFile(path);
  // Decoding finishes before SetContent is called, so a damaged file throws without replacing the
  // item's content.
  SetContent(DecodeMessageFile(bytes.data(), bytes.size()));
}

}  // namespace korvel::platform::store
