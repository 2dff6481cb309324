#include "common/admin_data/csv_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "common/admin_data/db_connect.h"

namespace korvel::common {

CCsvWriter::CCsvWriter(CDBConnect& connection) : connection_(connection) {}

CCsvWriter::~CCsvWriter() { Discard(); }

int CCsvWriter::Open(const std::string& path) {
  Discard();
  if (path.empty()) return 0;
  std::string pattern = path + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return 0;
  // mkstemp makes the file private; an export is an ordinary user file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return 0;
  }
  path_ = path;
  tempPath_ = pattern;
  return 1;
}

bool CCsvWriter::Write(std::string_view text) {
  // Each line feed reaches the file as CR LF, as a text-mode file stores it.
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16 + 2);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool CCsvWriter::Finish() {
  const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed || std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  return true;
}

void CCsvWriter::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

int CCsvWriter::ExportTable(std::string_view tableName, const std::string& path) {
  if (Open(path) != 1) return -1;
  std::string header;
  std::vector<std::string> lines;
  const int read = connection_.GetTableInfo(tableName, header, lines);
  if (read != kDbSuccess && read != kDbNoRows) {
    Discard();
    return -1;
  }
  bool written = Write(header);
  if (read == kDbSuccess) {
    for (const std::string& line : lines) written = written && Write(line);
  }
  if (!written) {
    Discard();
    return -1;
  }
  return Finish() ? 0 : -1;
}

}  // namespace korvel::common
