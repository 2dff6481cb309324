// SPDX-License-Identifier: Apache-2.0
#include "common/log_line_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/system/file_modes.h"

namespace korvel::common {
namespace {

// Each line feed is stored as CR LF, as a text-mode file stores it: a text that already holds
// "\r\n" therefore keeps an extra carriage return before the pair.
std::string WithTextModeLineEnds(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 8);
  for (const char c : line) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string FormatLogTime(platform::base::SystemTime t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d:%02d:%02d:%02d :", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

LogLineWriter::LogLineWriter(std::string path) : path_(std::move(path)) {}

LogLineWriter::~LogLineWriter() { Close(); }

void LogLineWriter::SetPath(const std::string& path) {
  if (path.empty()) return;
  std::lock_guard lock(mutex_);
  CloseLocked();
  path_ = path;
}

std::string LogLineWriter::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool LogLineWriter::Open() {
  std::lock_guard lock(mutex_);
  return OpenLocked();
}

void LogLineWriter::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

bool LogLineWriter::IsOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

bool LogLineWriter::OpenLocked() {
  if (fd_ >= 0) return true;
  if (path_.empty()) return false;
  // A new log is read by the group (the other side's account) and nobody else, whatever the
  // umask; an existing one keeps its mode.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path_.c_str(), kFlags | O_CREAT | O_EXCL, platform::sys::kGroupReadFileMode);
  if (fd >= 0) {
    ::fchmod(fd, platform::sys::kGroupReadFileMode);
  } else if (errno == EEXIST) {
    fd = ::open(path_.c_str(), kFlags);
  }
  if (fd < 0) return false;
  // No other writer while this one holds the file open.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void LogLineWriter::CloseLocked() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

bool LogLineWriter::Write(std::string_view text) {
  std::string line = FormatLogTime(platform::base::Now());
  line.append(text);
  line.push_back('\n');
  const std::string bytes = WithTextModeLineEnds(line);

  std::lock_guard lock(mutex_);
  if (!OpenLocked()) return false;
  // One write call per line keeps lines whole; the kernel has it once write returns.
  if (!WriteAll(fd_, bytes)) {
    CloseLocked();
    return false;
  }
  return true;
}

}  // namespace korvel::common
