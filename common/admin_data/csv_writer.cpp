// SPDX-License-Identifier: Apache-2.0
#include "common/admin_data/csv_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/admin_data/db_connect.h"

namespace korvel::common {

namespace {

// Exports a database table to a CSV file and commits it only once everything was written.
// ExportTable opens the target, reads the table and passes header and lines through Write to a
// FileReplacement. Discard is the shared clean-up for failures, for Finish and for the destructor.
// Write and Finish use replacement_ untested, so they need a successful Open first.
mode_t OrdinaryFileMode() {
  // umask can only be read by setting it, so the old value is put back at once. A mask of 022
  // gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

CCsvWriter::CCsvWriter(CDBConnect& connection) : connection_(connection) {}

CCsvWriter::~CCsvWriter() { Discard(); }

int CCsvWriter::Open(const std::string& path) {
  Discard();
  const std::size_t slash = path.rfind('/');
  // Without a slash, npos + 1 wraps to 0 and a non-empty path passes; "dir/" is refused, as 3 + 1
  // equals its size.
  if (path.empty() || slash + 1 == path.size()) return 0;
  // "a.csv" gives ".", "/a.csv" gives "/" and "/x/a.csv" gives "/x"; the root needs its own case
  // because substr would return an empty name.
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
  folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return 0;
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  // An export is an ordinary user file; one that exists keeps its mode.
  std::string error;
  replacement_ = platform::sys::FileReplacement::Begin(folderFd_, name_, OrdinaryFileMode(),
                                                       platform::sys::ExistingMode::kKeep, error);
  if (!replacement_) {
    Discard();
    return 0;
  }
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
  return replacement_->Write(bytes);
}

bool CCsvWriter::Finish() {
  const bool committed = replacement_->Commit(name_);
  // Runs after Commit, which still needs name_, and after a success too, to close the folder.
  Discard();
  return committed;
}

void CCsvWriter::Discard() {
  // The replacement was begun on folderFd_, so it goes before the descriptor is closed. The reset
  // to -1 lets Discard run again without a second close.
  replacement_.reset();
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
  name_.clear();
}

int CCsvWriter::ExportTable(std::string_view tableName, const std::string& path) {
  if (Open(path) != 1) return -1;
  std::string header;
  std::vector<std::string> lines;
  const int read = connection_.GetTableInfo(tableName, header, lines);
  // A table without rows is no failure: the file then holds just the header.
  if (read != kDbSuccess && read != kDbNoRows) {
    Discard();
    return -1;
  }
  bool written = Write(header);
  if (read == kDbSuccess) {
    // After one failed Write the && skips the remaining ones.
    for (const std::string& line : lines) written = written && Write(line);
  }
  if (!written) {
    Discard();
    return -1;
  }
  return Finish() ? 0 : -1;
}

}  // namespace korvel::common
