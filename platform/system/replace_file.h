// SPDX-License-Identifier: Apache-2.0
#pragma once
// Writes a whole file so that a reader sees either the old contents or the new ones, and a crash
// leaves one or the other on disk: a temporary file in the same folder, written and synced,
// renamed over the final name, then the folder synced.
//
// The temporary file is named ".<final name>.<digits>.tmp", never follows a symbolic link, and
// is removed on every failure. A file that already exists under the final name keeps its mode
// (and its owner and group, where this account may set them), unless the caller asks for the
// given mode; a new file gets the given mode whatever the umask.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace korvel::platform::sys {

enum class ExistingMode {
  kKeep,     // an existing file keeps its mode, owner and group
  kReplace,  // the file gets the given mode even when it existed (keys and other secrets)
};

// One replacement in progress. Not thread-safe; a file being written by one thread.
class FileReplacement {
 public:
  // Creates the temporary file for finalName in the open folder folderFd (which the caller keeps
  // open until Commit or the destructor). Nothing on failure, with the reason in error.
  static std::optional<FileReplacement> Begin(int folderFd, std::string_view finalName, mode_t mode,
                                              ExistingMode existing, std::string& error);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Removes the temporary file unless it was committed.
  ~FileReplacement();

  bool Write(std::string_view bytes);
  // Syncs and closes the temporary file; after this only Commit, TempName and the destructor.
  bool Finish();
  // Renames the finished temporary file over finalName (Finish first when it was not called)
  // and syncs the folder. False when the rename failed: the old file is then unchanged and the
  // temporary file removed.
  bool Commit(std::string_view finalName);
  const std::string& TempName() const { return tempName_; }
  // Why the last step failed.
  const std::string& ErrorText() const { return error_; }

 private:
  FileReplacement(int folderFd, int fd, std::string tempName) : folderFd_(folderFd), fd_(fd), tempName_(std::move(tempName)) {}
  bool Fail(const std::string& what, int errorNumber);
  void Discard();

  int folderFd_ = -1;
  int fd_ = -1;
  std::string tempName_;
  bool committed_ = false;
  std::string error_;
};

// The whole file at path, by the rule above. False with the reason in error on failure; the old
// file is then unchanged.
bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, std::string& error,
                 ExistingMode existing = ExistingMode::kKeep);

}  // namespace korvel::platform::sys
