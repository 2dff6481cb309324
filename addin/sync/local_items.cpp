// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/local_items.h"

#include <time.h>

#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "addin/ole_date.h"
#include "addin/sync/decision_table.h"
#include "addin/sync/sync_log.h"
#include "platform/base/clock.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Compares a folder's present items with its stored records by entry id and gives each record its
// local state. The first pass walks the items: it updates known records, marks them in used and
// adds records for new items. The second pass walks the stored records, and those left unmarked
// become deleted. Nothing is written back here; the caller learns from changed whether the list
// differs from the stored one.
std::vector<store::Item> AllItems(const store::ItemCollection& items) { return items.Page(0, items.Count()); }

// The window's filter: appointments that end after the UTC date N weeks ago.
std::string WindowFilter(std::int32_t weeks) {
  // A week is 168 hours, so 2 weeks reach back 336 hours. The filter then keeps the date alone, so
  // the window starts at the beginning of that UTC day.
  const auto from = platform::base::Now() - std::chrono::hours(24 * 7 * static_cast<std::int64_t>(weeks));
  const std::time_t t = std::chrono::system_clock::to_time_t(from);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  return std::string("SELECT * from Folder where End > ") + date;
}

// Entry ids of the appointments within the window; nothing when the filter cannot be applied
// (then every item is taken).
std::optional<std::unordered_set<std::string>> WindowEntryIds(const store::Folder& folder, std::int32_t weeks) {
  try {
    std::unordered_set<std::string> ids;
    for (const store::Item& item : AllItems(folder.Items().Restrict(WindowFilter(weeks)))) ids.insert(item.EntryID());
    return ids;
  } catch (const store::StoreError& e) {
    // The error ends here, so a filter that fails widens the selection and does not stop the
    // synchronisation.
    SyncLogError(std::string("Restrict items ERROR: ") + e.what());
    return std::nullopt;
  }
}

constexpr std::int32_t State(ItemState state) { return static_cast<std::int32_t>(state); }

}  // namespace

LocalItems LoadLocalItems(const store::Folder& folder, const LocalItemsInput& input) {
  LocalItems out;
  const std::vector<ItemInfoRecord>& stored = *input.stored;
  std::optional<std::unordered_set<std::string>> window;
  if (input.folderType == store::kAppointmentItem && input.calendarWeeks > 0)
    window = WindowEntryIds(folder, input.calendarWeeks);

  std::unordered_map<std::string, std::size_t> byEntryId;
  // emplace keeps the first index for an entry id, so of two records with one id the earlier is
  // matched and the later is dropped in the second pass.
  for (std::size_t i = 0; i < stored.size(); ++i) byEntryId.emplace(stored[i].EntryIdText(), i);
  std::vector<bool> used(stored.size(), false);
  out.records.reserve(stored.size() + 16);

  for (const store::Item& item : AllItems(folder.Items())) {
    const std::string& entryId = item.EntryID();
    const OleDate modified = ToOleDate(item.LastModificationTime());
    if (auto found = byEntryId.find(entryId); found != byEntryId.end()) {
      used[found->second] = true;
      // Works on a copy, so flags and server fields carry over and the stored record stays
      // available for the comparison below.
      ItemInfoRecord record = stored[found->second];
      const bool onServer = record.serverItemId != 0;
      // Any difference counts, also a time earlier than the recorded one.
      if (record.localModified != modified) {
        record.localModified = modified;
        // Without a server id the item was never recorded as uploaded, so an edit leaves it new;
        // it becomes changed only when the server has it.
        record.operate = State(onServer ? ItemState::kChanged : ItemState::kNew);
      } else if (record.operate == State(ItemState::kDeleted)) {
        // Taken back (from Deleted Items): the item is there again, as the user wants it.
        record.operate = State(onServer ? ItemState::kChanged : ItemState::kNew);
      }
      out.changed = out.changed || !(record == stored[found->second]);
      out.records.push_back(record);
      continue;
    }
    // Tested only after the lookup by entry id, so an item with a record never gets here.
    if (window && window->count(entryId) == 0) continue;  // new, but outside the window
    ItemInfoRecord record;
    if (!record.SetEntryId(entryId)) {
      SyncLogError("The entry id " + entryId + " is too long for a record; the item is not synchronized.");
      continue;
    }
    record.serverFolderId = input.serverFolderId;
    record.ownerId = input.ownerId;
    record.localModified = modified;
    record.operate = State(ItemState::kNew);
    out.records.push_back(record);
    out.changed = true;
  }
  // Records whose items left the folder. A second record of one entry id is dropped.
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // at() cannot throw, as each stored id was put into the map above. Another index means that
    // this is a repeated record.
    if (byEntryId.at(stored[i].EntryIdText()) != i) {
      out.changed = true;
      continue;
    }
    if (used[i]) continue;
    ItemInfoRecord record = stored[i];
    // A record already marked deleted is kept as it is and does not count as a change, so the
    // deletion stays in the list until the caller drops it.
    if (record.operate != State(ItemState::kDeleted)) {
      record.operate = State(ItemState::kDeleted);
      out.changed = true;
    }
    out.records.push_back(record);
  }
  return out;
}

}  // namespace korvel::addin
