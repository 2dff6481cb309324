// SPDX-License-Identifier: Apache-2.0
#pragma once
// Empty item files made ahead, a few at a time, under fresh store names, with one sync of their
// folder for the lot: an upload writes into one and then syncs its own data only, not also the
// folder for a new name (which costs as much again on a journalling file system).
//
// Process-wide and thread-safe. A file taken is the taker's; the files no upload took are
// removed at a clean stop, and after a kill by the start-up clean-up (no row names them).
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace korvel::server {

class SpareItemFiles {
 public:
  static SpareItemFiles& Instance();

  // An empty regular file of the store's form in the folder (folderFd, a directory opened
  // without following links, whose path is folderPath), opened for writing; its name goes to
  // name. -1 (errno kept) when none can be made.
  int Take(int folderFd, const std::string& folderPath, std::string& name);
  // Removes every file not taken.
  void RemoveAll();

  static constexpr std::size_t kBatch = 8;
  static constexpr std::size_t kMaxFolders = 64;

 private:
  // Makes a batch in the folder and syncs the folder once; false when not one file was made.
  static bool MakeBatch(int folderFd, std::vector<std::string>& names);
  static void Remove(const std::string& folderPath, const std::vector<std::string>& names);

  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> spares_;  // by folder path
};

}  // namespace korvel::server
