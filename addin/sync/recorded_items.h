// SPDX-License-Identifier: Apache-2.0
#pragma once
// The item records of all the folders a run synchronises, looked up by the item's entry id.
//
// An item the user moves from one synchronised folder to another keeps its entry id, so the
// records of the folder it came from still name the server item it is. The folder it went to
// moves that server item (UpdateItem with the new folder) instead of sending a new one, and the
// folder it came from leaves the server item alone until the other folder has taken it over.
// The other way round, a server item that another client moved is found in the records of the
// folder it left, and the local item follows it. That way a move never makes a second item,
// even when two users move one item before either synchronises.
//
// Threads: the sync worker, with the folder tree of the run.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "addin/sync/mirror_records.h"

namespace korvel::addin {

class CFolder;
class CFolderTree;

// A record of another folder, as it was when the look-up was made.
struct RecordedItem {
  const CFolder* folder = nullptr;
  ItemInfoRecord record;
};

class RecordedItems {
 public:
  explicit RecordedItems(const CFolderTree& tree) : tree_(tree) {}

  // The folders' records changed (one of them was synchronised): the next look-up reads them
  // again.
  void Forget() { built_ = false; }

  // The record of the item in a synchronised folder other than `except`, when it names a
  // server item.
  std::optional<RecordedItem> Find(const std::string& itemEntryId, const CFolder* except);
  // The record of the server item in a synchronised folder other than `except`.
  std::optional<RecordedItem> FindServerItem(std::int32_t itemId, const CFolder* except);

  // The folder of that store entry id when the run synchronises its items (bound to a server
  // folder, not only a parent on the server), else null.
  const CFolder* SynchronisedFolder(const std::string& folderEntryId) const;
  const CFolder* SynchronisedFolder(std::int32_t serverFolderId) const;

  // True when the folder has a record of the item that names a server item (the moved one, or
  // a new one when the move could not be made): the folder the item left may let go of it.
  static bool TookOver(const CFolder& folder, const std::string& itemEntryId);
  // True when the folder has a record of the server item.
  static bool RecordsServerItem(const CFolder& folder, std::int32_t itemId);

 private:
  const CFolderTree& tree_;
  void Build();
  static std::optional<RecordedItem> FirstOther(const std::vector<RecordedItem>* found, const CFolder* except);

  bool built_ = false;
  std::unordered_map<std::string, std::vector<RecordedItem>> byEntryId_;
  std::unordered_map<std::int32_t, std::vector<RecordedItem>> byServerItem_;
};

}  // namespace korvel::addin
