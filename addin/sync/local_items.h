// SPDX-License-Identifier: Apache-2.0
#pragma once
// The first step of a folder's synchronisation: the folder's items matched with its stored
// item records, each record with the state that tells what happened locally since the last
// exchange. A change is any other modification time than the one recorded (the store's times
// are milliseconds and move on with every change), so a change made within the same second as
// the last exchange is found too.
//
// In a calendar folder with a window of N weeks, an appointment without a record is taken only
// when it ends within the window; one that has a record is matched wherever it lies, so that an
// appointment that merely left the window is never taken for deleted.
#include <cstdint>
#include <vector>

#include "addin/sync/mirror_records.h"
#include "platform/store/store.h"

namespace korvel::addin {

struct LocalItemsInput {
  const std::vector<ItemInfoRecord>* stored = nullptr;
  std::uint32_t serverFolderId = 0;
  std::int32_t ownerId = 0;
  std::int32_t folderType = 0;
  std::int32_t calendarWeeks = 0;
};

struct LocalItems {
  // Records of the folder's items in the folder's order, then those whose items are gone
  // (state 3).
  std::vector<ItemInfoRecord> records;
  // Some record differs from the stored ones.
  bool changed = false;
};

// Reads the folder's items (their entry ids and modification times only). Store failures raise
// StoreError.
LocalItems LoadLocalItems(const platform::store::Folder& folder, const LocalItemsInput& input);

}  // namespace korvel::addin
