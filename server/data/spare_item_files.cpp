// SPDX-License-Identifier: Apache-2.0
#include "server/data/spare_item_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "server/data/item_file_store.h"

namespace korvel::server {

// Keeps a stock of empty files per folder, so that taking one usually costs an open and no folder
// sync. Take draws a name from the stock, or has MakeBatch create and sync a new lot, and opens
// the file for the caller; Remove deletes unused files on eviction and for RemoveAll. The mutex
// guards only the map of names: file work runs outside it, so a slow folder does not hold up the
// others.
SpareItemFiles& SpareItemFiles::Instance() {
  static SpareItemFiles instance;
  return instance;
}

bool SpareItemFiles::MakeBatch(int folderFd, std::vector<std::string>& names) {
  for (std::size_t i = 0; i < kBatch; ++i) {
    const std::string name = CItemFileStore::NewStoreFileName();
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    // A batch cut short still counts: if the fourth create fails, the three files made are synced
    // and used.
    if (fd < 0) break;
    ::close(fd);
    names.push_back(name);
  }
  // The names are durable before any of them is handed out.
  if (!names.empty() && ::fsync(folderFd) != 0) {
    for (const std::string& name : names) ::unlinkat(folderFd, name.c_str(), 0);
    names.clear();
  }
  return !names.empty();
}

void SpareItemFiles::Remove(const std::string& folderPath, const std::vector<std::string>& names) {
  const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  for (const std::string& name : names) {
    struct stat info {};
    // A name that has come to hold data, or is now a link, stays.
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
  ::close(folder);
}

int SpareItemFiles::Take(int folderFd, const std::string& folderPath, std::string& name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<std::string> evicted;
    std::string evictedPath;
    {
      std::lock_guard lock(mutex_);
      auto found = spares_.find(folderPath);
      if (found != spares_.end() && !found->second.empty()) {
        name = found->second.back();
        found->second.pop_back();
      } else {
        name.clear();
      }
    }
    if (name.empty()) {
      std::vector<std::string> batch;
      if (!MakeBatch(folderFd, batch)) return -1;
      name = batch.back();
      batch.pop_back();
      std::lock_guard lock(mutex_);
      // Only a folder not yet in the map pushes another out: with 64 held, the 65th evicts the
      // first in path order, whose files are deleted once the lock is released.
      if (spares_.count(folderPath) == 0 && spares_.size() >= kMaxFolders) {
        auto victim = spares_.begin();
        evictedPath = victim->first;
        evicted = std::move(victim->second);
        spares_.erase(victim);
      }
      auto& list = spares_[folderPath];
      list.insert(list.end(), batch.begin(), batch.end());
    }
    if (!evicted.empty()) Remove(evictedPath, evicted);
    // Without O_CREAT a vanished spare fails here, instead of coming back under a name whose
    // folder entry was not synced.
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) return fd;
    if (fd >= 0) ::close(fd);
    // The folder was removed or changed under the spares: they are gone.
    std::lock_guard lock(mutex_);
    spares_.erase(folderPath);
  }
  errno = ENOENT;
  return -1;
}

void SpareItemFiles::RemoveAll() {
  std::map<std::string, std::vector<std::string>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(spares_);
  }
  for (const auto& [path, names] : all) Remove(path, names);
}

}  // namespace korvel::server
