// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/folder_sync.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "addin/addin_log.h"
#include "addin/deal_message.h"
#include "addin/frame_packet.h"
#include "addin/ole_date.h"
#include "addin/sync/decision_table.h"
#include "addin/sync/folder.h"
#include "addin/sync/item_payload.h"
#include "addin/sync/local_items.h"
#include "addin/sync/mirror_io.h"
#include "addin/sync/recorded_items.h"
#include "addin/sync/run_flags.h"
#include "addin/sync/sync_log.h"
#include "common/protocol/status_code.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;
using Clock = std::chrono::steady_clock;

// When the local writes gathered so far are stored (with the records) in one batch.
constexpr std::size_t kBatchWrites = 2000;
constexpr std::size_t kBatchBytes = 8u << 20;
constexpr auto kBatchInterval = std::chrono::milliseconds(250);
// How often the bar and the folder's row move on.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

constexpr std::int32_t State(ItemState state) { return static_cast<std::int32_t>(state); }

OleDate StampOf(const std::string& text, OleDate fallback) {
  OleDate stamp = fallback;
  return ParseTimeStamp(text, stamp) ? stamp : fallback;
}

OleDate OleDateOfMs(std::int64_t ms) {
  return ToOleDate(platform::base::SystemTime(std::chrono::milliseconds(ms)));
}

// A downloaded item; payload.data is kept only when asked for.
struct Download {
  ItemPayload payload;
  store::MessageContent content;
  std::optional<SyncOrigin> origin;
  OleDate stamp = 0;
};

// The server's version is this item's own upload, as it sent it.
bool OwnUpload(const Download& download, const std::string& entryId) {
  return download.origin && download.origin->entryId == entryId && SentAsIs(download.content, *download.origin);
}

class FolderItemSync {
 public:
  FolderItemSync(CFolder& folder, const ServerFolderRecord& record, FolderSyncContext& context)
      : folder_(folder), record_(record), ctx_(context) {}
  int Run();

 private:
  struct Remote {
    std::int32_t id = 0;
    OleDate stamp = 0;
    bool matched = false;
  };

  ItemFacts FactsOf(const ItemInfoRecord& record) const;
  void MatchRecords();
  void ResolveMovedItems();
  void TakeOverMove(std::size_t index, const ItemInfoRecord& from);
  bool MovedAway(const ItemInfoRecord& record);
  // An item another client moved here that lies unchanged in the folder it left: the local item
  // follows the move and takes the server item over. False when it is not such an item.
  bool FollowServerMove(Remote& remote);
  // The server item of the record moved to another synchronised folder, which takes the local
  // item over. False when it did not move.
  bool FollowedElsewhere(std::size_t index);
  // The user moved the local item of another folder's record on to a third synchronised
  // folder, which has not taken it over yet.
  bool MovedByTheUser(const RecordedItem& recorded);
  // The local item of a record of another folder, when it is still there as recorded.
  std::optional<store::Item> UnchangedIn(const RecordedItem& recorded);
  // The record names the server item, now listed here with that stamp.
  void Bind(std::size_t index, std::int32_t itemId, OleDate stamp);
  void ResolvePendingUploads();
  void MarkUploadsPending();
  void HandleRecord(std::size_t index);
  void AddRemoteItem(Remote& remote);

  // Network parts. Each logs its own failure.
  std::optional<Download> Fetch(std::int32_t itemId, bool keepData = false);
  std::optional<store::Item> OpenItem(const ItemInfoRecord& record);
  int Upload(std::size_t index);
  // UpdateItem of the record's server item with the local item, or with the bytes given (then
  // the local modification time recorded stays as it is).
  int Commit(std::size_t index, std::optional<store::Bytes> data = std::nullopt);
  bool PromptConflict();

  // Local parts, stored with the records at the next flush.
  void Queue(std::size_t bytes, std::function<void()> write);
  void QueueReplace(std::size_t index, Download download, bool onlyIfUnchanged);
  void QueueDeleteLocal(std::size_t index, bool onlyIfUnchanged);
  void QueueRestore(std::size_t index, Download download);
  void QueueKeepBoth(std::size_t index, Download download);
  void QueueAdd(Download download);
  void MaybeFlush();
  bool Flush();
  std::vector<ItemInfoRecord> KeptRecords() const;

  void Advance();
  void Drop(std::size_t index) {
    if (dropped_.size() < records_.size()) dropped_.resize(records_.size(), false);
    dropped_[index] = true;
    recordsDirty_ = true;
  }
  bool Dropped(std::size_t index) const { return index < dropped_.size() && dropped_[index]; }

  CFolder& folder_;
  const ServerFolderRecord& record_;
  FolderSyncContext& ctx_;
  std::string display_;
  std::optional<store::Folder> storeFolder_;
  bool mayCreate_ = false, mayEdit_ = false, mayDelete_ = false;

  std::vector<ItemInfoRecord> records_;
  std::vector<bool> dropped_;
  // Records left alone in this run (a move whose server item could not be looked at).
  std::vector<bool> heldBack_;
  std::vector<Remote> remote_;
  std::unordered_map<std::int32_t, std::size_t> remoteIndex_;

  std::vector<std::function<void()>> writes_;
  std::size_t writeBytes_ = 0;
  Clock::time_point lastFlush_ = Clock::now();
  bool recordsDirty_ = false;
  bool failed_ = false;

  bool asked_ = false;
  bool answer_ = false;

  int start_ = 0;
  std::size_t total_ = 0;
  std::size_t done_ = 0;
  Clock::time_point lastProgress_ = Clock::now();
};

int FolderItemSync::Run() {
  const AddinSettings& settings = ctx_.settings;
  display_ = folder_.DisplayText(settings);
  SyncLogInfo("Sync folder(" + display_ + ")");
  if (folder_.Info().impliedShare) return 0;
  folder_.Info().accessLevel = record_.Access;
  const std::int32_t access = folder_.GetAccessLevel();
  mayCreate_ = folder_.Info().ownerId == settings.myUserId || HasRight(access, kRightCreate);
  mayEdit_ = HasRight(access, kRightEdit);
  mayDelete_ = HasRight(access, kRightDelete);

  storeFolder_ = folder_.OpenFolder(ctx_.store);
  if (!storeFolder_) {
    SyncLogError("GetFolderFromID failed");
    return 1;
  }
  LocalItems local = LoadLocalItems(*storeFolder_, {&folder_.Items(), folder_.Info().serverFolderId,
                                                    folder_.Info().ownerId, folder_.FolderType(),
                                                    settings.calendarWeeks});
  records_ = std::move(local.records);
  recordsDirty_ = local.changed;
  SyncLogInfo("------ Local items ------");
  if (settings.logDetail)
    for (const ItemInfoRecord& r : records_)
      SyncLogInfo("item " + r.EntryIdText() + ", operate is " + std::to_string(r.operate) + ", timestamp is " +
                  std::to_string(r.serverTimeStamp));
  SyncLogInfo("the local items:" + std::to_string(records_.size()));

  if (const int status = ctx_.connection.SetCurrentFolder(folder_.ServerId()); status != 0) {
    SyncLogError("SetCurrentFolder failed, return " + std::to_string(status));
    return status;
  }
  std::vector<RemoteItemRecord> listed;
  if (const int status = ctx_.connection.GetListItems(listed); status != 0) {
    if (status == common::kStatusNoPermission) {
      SyncLogInfo("GetListItems no access");
      return 0;
    }
    SyncLogError("GetListItems failed, return " + std::to_string(status));
    return status;
  }
  SyncLogInfo("------ Remote items ------");
  remote_.reserve(listed.size());
  for (const RemoteItemRecord& item : listed) {
    if (settings.logDetail) SyncLogInfo("item " + std::to_string(item.ItemID) + ", timestamp is " + item.TimeStamp);
    if (item.ItemID <= 0 || remoteIndex_.count(item.ItemID)) continue;
    remoteIndex_.emplace(item.ItemID, remote_.size());
    remote_.push_back({item.ItemID, StampOf(item.TimeStamp, 0), false});
  }
  SyncLogInfo("the remote items:" + std::to_string(remote_.size()));
  MatchRecords();

  std::size_t matches = 0;
  for (const Remote& remote : remote_) matches += remote.matched ? 1 : 0;
  total_ = remote_.size() + records_.size() - matches;
  start_ = ctx_.position;
  if (total_ == 0) {
    ctx_.position = start_ + ctx_.share;
    ctx_.ui.SetProgressPosition(ctx_.position);
  }

  ResolveMovedItems();
  ResolvePendingUploads();
  MarkUploadsPending();
  for (std::size_t i = 0; i < records_.size() && !failed_ && !ctx_.flags.abort; ++i) {
    try {
      HandleRecord(i);
    } catch (const std::exception& e) {
      SyncLogError(display_ + ": item " + records_[i].EntryIdText() + " was left as it is: " + e.what());
    }
    Advance();
    MaybeFlush();
  }
  for (Remote& remote : remote_) {
    if (failed_ || ctx_.flags.abort) break;
    if (remote.matched) continue;
    try {
      AddRemoteItem(remote);
    } catch (const std::exception& e) {
      SyncLogError(display_ + " new item the :" + std::to_string(remote.id) + "error " + e.what());
    }
    Advance();
    MaybeFlush();
  }
  if (!failed_) Flush();
  if (failed_) return 1;
  ctx_.ui.SetLastStepText("Synchronize " + display_ + " folder... completed");
  SyncLogInfo("the update items:" + std::to_string(total_ - matches));
  return 0;
}

void FolderItemSync::MatchRecords() {
  for (ItemInfoRecord& record : records_) {
    if (record.serverItemId == 0) continue;
    auto found = remoteIndex_.find(record.serverItemId);
    if (found == remoteIndex_.end()) continue;
    Remote& remote = remote_[found->second];
    if (!remote.matched) {
      remote.matched = true;
      continue;
    }
    // Two records of one server item: the second item goes up as an item of its own rather
    // than being taken for deleted.
    SyncLogError("Two records name the server item " + std::to_string(record.serverItemId) + "; " +
                 record.EntryIdText() + " is sent as a new item.");
    record.serverItemId = 0;
    if (record.operate != State(ItemState::kDeleted)) record.operate = State(ItemState::kNew);
    recordsDirty_ = true;
  }
}

void FolderItemSync::ResolveMovedItems() {
  if (!ctx_.recorded) return;
  heldBack_.assign(records_.size(), false);
  // A move needs the right to delete where the item was and to create where it is now, as a
  // deletion and a new item would; without them it travels as those, with their prompts.
  if (!mayCreate_) return;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (ctx_.flags.abort || failed_) return;
    const ItemInfoRecord& record = records_[i];
    if (record.operate != State(ItemState::kNew) || record.serverItemId != 0 ||
        (record.localFlags & kItemFlagUploadPending))
      continue;
    std::optional<RecordedItem> from = ctx_.recorded->Find(record.EntryIdText(), &folder_);
    if (!from || !HasRight(from->folder->GetAccessLevel(), kRightDelete)) continue;
    TakeOverMove(i, from->record);
  }
}

void FolderItemSync::TakeOverMove(std::size_t index, const ItemInfoRecord& from) {
  const std::string entryId = records_[index].EntryIdText();
  const std::int32_t itemId = from.serverItemId;
  SyncLogInfo("The item " + entryId + " was moved here; it is server item " + std::to_string(itemId));
  // When the server refuses, the item travels as a deletion there and a new item here; when
  // the connection broke, the move is tried again at the next run (the server may have made it).
  const auto refusedOrHeld = [&] {
    if (!ctx_.connection.IsConnected()) heldBack_[index] = true;
  };
  std::optional<Download> download = Fetch(itemId, true);
  if (!download) {
    refusedOrHeld();
    return;
  }
  ItemInfoRecord& r = records_[index];
  const bool here = download->payload.FolderID == static_cast<std::int32_t>(folder_.Info().serverFolderId);
  // What the server holds: this item's own upload (a move or an edit whose answer was lost),
  // the version the move was based on, or a version another client wrote since.
  const bool own = OwnUpload(*download, entryId);
  const bool based = own || download->stamp == from.serverTimeStamp;
  const bool editedHere = own ? OleDateOfMs(download->origin->modifiedMs) != r.localModified
                              : r.localModified != from.localModified;
  if (based) {
    r.serverItemId = itemId;
    if (here && !editedHere) {
      Bind(index, itemId, download->stamp);
      return;
    }
    if (Commit(index) != 0) {
      r.serverItemId = 0;
      refusedOrHeld();
      return;
    }
    Bind(index, itemId, r.serverTimeStamp);
    return;
  }
  // Another client changed it since. An edit here as well keeps both: this one goes up as a new
  // item, the other stays where it is. Otherwise the move takes the other's version along.
  if (editedHere) return;
  OleDate stamp = download->stamp;
  if (!here) {
    r.serverItemId = itemId;
    if (Commit(index, std::move(download->payload.data)) != 0) {
      r.serverItemId = 0;
      refusedOrHeld();
      return;
    }
    stamp = r.serverTimeStamp;
  }
  Bind(index, itemId, stamp);
  download->stamp = stamp;
  QueueReplace(index, std::move(*download), true);
}

void FolderItemSync::Bind(std::size_t index, std::int32_t itemId, OleDate stamp) {
  ItemInfoRecord& r = records_[index];
  r.serverItemId = itemId;
  r.serverTimeStamp = stamp;
  r.operate = State(ItemState::kUnchanged);
  recordsDirty_ = true;
  if (auto found = remoteIndex_.find(itemId); found != remoteIndex_.end()) {
    remote_[found->second].matched = true;
    remote_[found->second].stamp = stamp;
    return;
  }
  remoteIndex_.emplace(itemId, remote_.size());
  remote_.push_back({itemId, stamp, true});
}

std::optional<store::Item> FolderItemSync::UnchangedIn(const RecordedItem& recorded) {
  try {
    store::Item item = ctx_.store.GetMessageFromID(recorded.record.EntryIdText());
    if (item.Parent().EntryID() != recorded.folder->EntryId() ||
        ToOleDate(item.LastModificationTime()) != recorded.record.localModified)
      return std::nullopt;  // moved by the user, or edited: it stays the user's to send
    return item;
  } catch (const store::StoreError&) {
    return std::nullopt;
  }
}

bool FolderItemSync::FollowServerMove(Remote& remote) {
  if (!ctx_.recorded) return false;
  std::optional<RecordedItem> from = ctx_.recorded->FindServerItem(remote.id, &folder_);
  if (!from) return false;
  if (MovedByTheUser(*from)) {
    // The user moved the local item on to a third folder, which moves the server item there:
    // nothing is fetched here meanwhile.
    remote.matched = true;
    return true;
  }
  std::optional<store::Item> item = UnchangedIn(*from);
  if (!item) return false;
  SyncLogInfo("Server item " + std::to_string(remote.id) + " was moved here from " + from->folder->Name() +
              "; the local item follows it");
  try {
    item->MoveTo(*storeFolder_);
  } catch (const store::StoreError& e) {
    SyncLogError("The item " + item->EntryID() + " could not follow its move: " + e.what());
    return false;
  }
  // Now a new item of this folder, moved here: taken over as the user's own moves are.
  ItemInfoRecord record;
  record.SetEntryId(item->EntryID());
  record.serverFolderId = folder_.Info().serverFolderId;
  record.ownerId = folder_.Info().ownerId;
  record.localModified = from->record.localModified;
  record.operate = State(ItemState::kNew);
  records_.push_back(record);
  heldBack_.resize(records_.size(), false);
  recordsDirty_ = true;
  ++total_;
  TakeOverMove(records_.size() - 1, from->record);
  remote.matched = true;  // bound, or tried again at the next run
  return true;
}

bool FolderItemSync::FollowedElsewhere(std::size_t index) {
  if (!ctx_.recorded) return false;
  std::optional<Download> download = Fetch(records_[index].serverItemId);
  if (!download) return false;  // deleted on the server (or unreadable: deleted as it looks)
  const CFolder* now = ctx_.recorded->SynchronisedFolder(download->payload.FolderID);
  // A folder that holds a record of it already has its own copy: this one is gone.
  if (!now || now == &folder_ || RecordedItems::RecordsServerItem(*now, records_[index].serverItemId)) return false;
  // That folder finds the item here by this record and takes it over, in this run or the next.
  SyncLogInfo("Server item " + std::to_string(records_[index].serverItemId) + " was moved to " + now->Name());
  return true;
}

bool FolderItemSync::MovedAway(const ItemInfoRecord& record) {
  if (!ctx_.recorded) return false;
  const std::string entryId = record.EntryIdText();
  std::optional<store::Item> item;
  try {
    item = ctx_.store.GetMessageFromID(entryId);
  } catch (const store::StoreError& e) {
    return e.code() != store::kErrNotFound;  // gone for good; or not to be told now: left alone
  }
  const std::string parent = item->Parent().EntryID();
  if (parent == storeFolder_->EntryID()) return false;
  const CFolder* now = ctx_.recorded->SynchronisedFolder(parent);
  return now && !RecordedItems::TookOver(*now, entryId);
}

bool FolderItemSync::MovedByTheUser(const RecordedItem& recorded) {
  try {
    const store::Item item = ctx_.store.GetMessageFromID(recorded.record.EntryIdText());
    const std::string parent = item.Parent().EntryID();
    if (parent == recorded.folder->EntryId() || parent == storeFolder_->EntryID()) return false;
    const CFolder* now = ctx_.recorded->SynchronisedFolder(parent);
    return now && !RecordedItems::TookOver(*now, recorded.record.EntryIdText());
  } catch (const store::StoreError&) {
    return false;
  }
}

ItemFacts FolderItemSync::FactsOf(const ItemInfoRecord& record) const {
  ItemFacts facts;
  facts.state = static_cast<ItemState>(record.operate);
  auto found = record.serverItemId != 0 ? remoteIndex_.find(record.serverItemId) : remoteIndex_.end();
  facts.onServer = found != remoteIndex_.end();
  facts.serverNewer = facts.onServer && remote_[found->second].stamp != record.serverTimeStamp;
  facts.mayCreate = mayCreate_;
  facts.mayEdit = mayEdit_;
  facts.mayDelete = mayDelete_;
  return facts;
}

void FolderItemSync::ResolvePendingUploads() {
  std::unordered_map<std::string, std::size_t> pending;
  for (std::size_t i = 0; i < records_.size(); ++i)
    if ((records_[i].localFlags & kItemFlagUploadPending) && records_[i].serverItemId == 0)
      pending.emplace(records_[i].EntryIdText(), i);
  if (pending.empty()) return;
  // An earlier run sent these and may not have seen the answer: its uploads are among the
  // server's items that have no record, and are bound instead of being sent again. The other
  // items without a record are the server's new ones, added here instead of later.
  for (std::size_t at = 0; at < remote_.size(); ++at) {
    if (ctx_.flags.abort || failed_) return;
    if (remote_[at].matched || FollowServerMove(remote_[at])) continue;
    Remote& remote = remote_[at];
    std::optional<Download> download = Fetch(remote.id);
    if (!download) continue;
    remote.matched = true;
    Advance();
    auto own = download->origin ? pending.find(download->origin->entryId) : pending.end();
    if (own != pending.end() && !SentAsIs(download->content, *download->origin)) own = pending.end();
    if (own == pending.end()) {
      QueueAdd(std::move(*download));
      MaybeFlush();
      continue;
    }
    ItemInfoRecord& record = records_[own->second];
    SyncLogInfo("Found the earlier upload of " + record.EntryIdText() + " as server item " + std::to_string(remote.id));
    record.serverItemId = remote.id;
    record.serverTimeStamp = remote.stamp;
    record.localFlags &= ~kItemFlagUploadPending;
    if (record.operate != State(ItemState::kDeleted))
      record.operate = State(OleDateOfMs(download->origin->modifiedMs) == record.localModified ? ItemState::kUnchanged
                                                                                            : ItemState::kChanged);
    recordsDirty_ = true;
    pending.erase(own);
  }
  // What was not found never reached the server.
  for (auto& [entryId, index] : pending) records_[index].localFlags &= ~kItemFlagUploadPending;
}

void FolderItemSync::MarkUploadsPending() {
  bool marked = false;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    ItemInfoRecord& record = records_[i];
    if (i < heldBack_.size() && heldBack_[i]) continue;
    const ItemAction action = Decide(FactsOf(record));
    if (action != ItemAction::kUpload && action != ItemAction::kUploadAgain) continue;
    record.localFlags |= kItemFlagUploadPending;
    // An edit the server deleted goes up as a new item: the old id is let go with the mark, so
    // that the next run looks for this upload rather than sending it once more.
    if (action == ItemAction::kUploadAgain) record.serverItemId = 0;
    marked = true;
  }
  // The marks are stored before the first upload goes out.
  if (marked) {
    recordsDirty_ = true;
    Flush();
  }
}

void FolderItemSync::HandleRecord(std::size_t index) {
  const ItemInfoRecord& record = records_[index];
  if (record.operate < 0 || record.operate > State(ItemState::kDeleted)) {
    SyncLogError("The record of " + record.EntryIdText() + " has the unknown state " + std::to_string(record.operate));
    return;
  }
  if (index < heldBack_.size() && heldBack_[index]) return;
  const ItemFacts facts = FactsOf(record);
  // Moved to another synchronised folder, which takes the server item over.
  if (facts.state == ItemState::kDeleted && MovedAway(record)) return;
  const ItemAction action = Decide(facts);
  const std::int32_t serverId = record.serverItemId;
  switch (action) {
    case ItemAction::kNothing:
      return;
    case ItemAction::kUpload:
    case ItemAction::kUploadAgain: {
      ItemInfoRecord& r = records_[index];
      if (action == ItemAction::kUploadAgain && r.serverItemId != 0) {
        r.serverItemId = 0;
        r.localFlags &= ~kItemFlagUploadPending;  // stored again with the id let go
      }
      if (!(r.localFlags & kItemFlagUploadPending)) {
        r.localFlags |= kItemFlagUploadPending;
        recordsDirty_ = true;
        if (!Flush()) return;
      }
      Upload(index);
      return;
    }
    case ItemAction::kCommit:
      Commit(index);
      return;
    case ItemAction::kAskDiscardNew:
    case ItemAction::kAskDiscardEdit:
      if (PromptConflict()) QueueDeleteLocal(index, false);
      return;
    case ItemAction::kDeleteLocal:
      if (!FollowedElsewhere(index)) QueueDeleteLocal(index, true);
      return;
    case ItemAction::kDrop:
      Drop(index);
      return;
    case ItemAction::kDownload:
      if (auto download = Fetch(serverId)) QueueReplace(index, std::move(*download), true);
      return;
    case ItemAction::kAskTakeServerCopy:
    case ItemAction::kAskKeepServerCopy:
      if (PromptConflict())
        if (auto download = Fetch(serverId)) QueueReplace(index, std::move(*download), false);
      return;
    case ItemAction::kKeepBoth: {
      std::optional<Download> download = Fetch(serverId);
      if (!download) return;
      ItemInfoRecord& r = records_[index];
      if (OwnUpload(*download, r.EntryIdText())) {
        // The server's version is this item's own upload, whose answer an earlier run missed.
        r.serverTimeStamp = download->stamp;
        recordsDirty_ = true;
        if (OleDateOfMs(download->origin->modifiedMs) == r.localModified) {
          r.operate = State(ItemState::kUnchanged);
          return;
        }
        Commit(index);  // changed again since: send it over its own upload
        return;
      }
      QueueKeepBoth(index, std::move(*download));
      Flush();  // the kept version is an item now, and its record is uploaded later in this run
      return;
    }
    case ItemAction::kDeleteOnServer: {
      SyncLogInfo("DeleteServerItem");
      const int status = ctx_.connection.DeleteItem(serverId);
      if (status == 0 || status == common::kStatusNotFound) Drop(index);
      else SyncLogError("DeleteItem(" + std::to_string(serverId) + ") failed, return: " + std::to_string(status));
      return;
    }
    case ItemAction::kRestore:
      if (auto download = Fetch(serverId)) QueueRestore(index, std::move(*download));
      return;
  }
}

std::optional<Download> FolderItemSync::Fetch(std::int32_t itemId, bool keepData) {
  CFramePacket frame;
  if (const int got = ctx_.connection.GetItem(itemId, &frame); got != 0) {
    SyncLogError("GetItem(" + std::to_string(itemId) + ") failed, return: " + std::to_string(got));
    return std::nullopt;
  }
  Download download;
  download.payload = frame.TakePayload();
  if (download.payload.data.empty()) {
    SyncLogError("GetItem(" + std::to_string(itemId) + ") gave no item data");
    return std::nullopt;
  }
  try {
    download.content = ImportContent(download.payload.data, &download.origin);
  } catch (const store::StoreError& e) {
    SyncLogError("CFolder::ImportItem id = " + std::to_string(itemId) + " size = " +
                 std::to_string(download.payload.data.size()) + " failed. " + e.what());
    return std::nullopt;
  }
  auto remote = remoteIndex_.find(itemId);
  download.stamp = StampOf(download.payload.TimeStamp, remote != remoteIndex_.end() ? remote_[remote->second].stamp : 0);
  if (!keepData) {
    download.payload.data.clear();
    download.payload.data.shrink_to_fit();
  }
  return download;
}

std::optional<store::Item> FolderItemSync::OpenItem(const ItemInfoRecord& record) {
  try {
    return ctx_.store.GetMessageFromID(record.EntryIdText());
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("GetMessageFromID error: ") + e.what() + ". Maybe the item has been deleted.");
    return std::nullopt;
  }
}

int FolderItemSync::Upload(std::size_t index) {
  SyncLogInfo("NewItemToServer");
  std::optional<store::Item> item = OpenItem(records_[index]);
  if (!item) return 1;
  ItemPayload payload;
  payload.UserID = records_[index].ownerId;
  payload.FolderID = static_cast<std::int32_t>(records_[index].serverFolderId);
  payload.data = ExportItem(*storeFolder_, *item, ctx_.settings);
  payload.dataSize = static_cast<std::int32_t>(payload.data.size());
  const OleDate exported = ToOleDate(item->LastModificationTime());
  CFramePacket frame;
  if (!frame.SetRequest(payload)) {
    SyncLogError("ExportItem failed! ID: " + records_[index].EntryIdText());
    return 1;
  }
  std::int32_t id = 0;
  OleDate stamp = 0;
  if (const int status = ctx_.connection.NewItem(&frame, id, stamp); status != 0) {
    SyncLogError("NewItem failed, Return: " + std::to_string(status));
    return status;
  }
  ItemInfoRecord& r = records_[index];
  r.serverItemId = id;
  r.serverTimeStamp = stamp;
  r.localModified = exported;
  r.operate = State(ItemState::kUnchanged);
  r.localFlags &= ~kItemFlagUploadPending;
  recordsDirty_ = true;
  return 0;
}

int FolderItemSync::Commit(std::size_t index, std::optional<store::Bytes> data) {
  SyncLogInfo("CommitItemToServer");
  const std::int32_t serverId = records_[index].serverItemId;
  ItemPayload payload;
  payload.ItemID = serverId;
  payload.UserID = records_[index].ownerId;
  payload.FolderID = static_cast<std::int32_t>(records_[index].serverFolderId);
  OleDate exported = records_[index].localModified;
  if (data) {
    payload.data = std::move(*data);
  } else {
    std::optional<store::Item> item = OpenItem(records_[index]);
    if (!item) return 1;
    payload.data = ExportItem(*storeFolder_, *item, ctx_.settings);
    exported = ToOleDate(item->LastModificationTime());
  }
  payload.dataSize = static_cast<std::int32_t>(payload.data.size());
  CFramePacket frame;
  if (!frame.SetRequest(payload)) {
    SyncLogError("ExportItem failed! ID: " + std::to_string(serverId));
    return 1;
  }
  OleDate stamp = 0;
  if (const int status = ctx_.connection.UpdateItem(serverId, &frame, stamp); status != 0) {
    SyncLogError("UpdateItem(" + std::to_string(serverId) + ") failed! return:" + std::to_string(status));
    return status;
  }
  ItemInfoRecord& r = records_[index];
  r.serverTimeStamp = stamp;
  r.localModified = exported;
  r.operate = State(ItemState::kUnchanged);
  recordsDirty_ = true;
  return 0;
}

bool FolderItemSync::PromptConflict() {
  if (!ctx_.settings.conflictPrompt) return true;
  if (ctx_.remembered.forAllFolders) return ctx_.remembered.answer;
  if (!asked_) {
    const SyncPromptAnswer reply = ctx_.ui.AskSyncPrompt(display_);
    answer_ = reply.button == SyncPromptAnswer::Button::Continue;
    if (reply.button == SyncPromptAnswer::Button::Cancel) ctx_.flags.abort = true;
    if (reply.forAllFolders) ctx_.remembered = {true, answer_};
    asked_ = true;
  }
  return answer_;
}

void FolderItemSync::Queue(std::size_t bytes, std::function<void()> write) {
  writes_.push_back(std::move(write));
  writeBytes_ += bytes;
}

void FolderItemSync::QueueReplace(std::size_t index, Download download, bool onlyIfUnchanged) {
  SyncLogInfo("UpdateItemFromServer");
  const std::size_t bytes = download.content.body.size();
  Queue(bytes, [this, index, onlyIfUnchanged, download = std::move(download)]() mutable {
    const std::string entryId = records_[index].EntryIdText();
    store::Item item = ctx_.store.GetMessageFromID(entryId);
    if (onlyIfUnchanged && ToOleDate(item.LastModificationTime()) != records_[index].localModified) {
      SyncLogInfo("The item " + entryId + " changed meanwhile; the next run takes it up.");
      return;
    }
    item.SetContent(std::move(download.content));
    if (onlyIfUnchanged) item.SaveChecked();
    else item.Save();
    ItemInfoRecord& r = records_[index];
    r.serverTimeStamp = download.stamp;
    r.localModified = ToOleDate(item.LastModificationTime());  // after the save, so it is not sent back
    r.operate = State(ItemState::kUnchanged);
    recordsDirty_ = true;
  });
}

void FolderItemSync::QueueDeleteLocal(std::size_t index, bool onlyIfUnchanged) {
  Queue(0, [this, index, onlyIfUnchanged] {
    SyncLogInfo("DeleteRDOItem");
    const std::string entryId = records_[index].EntryIdText();
    std::optional<store::Item> item;
    try {
      item = ctx_.store.GetMessageFromID(entryId);
    } catch (const store::StoreError& e) {
      if (e.code() != store::kErrNotFound) throw;
    }
    if (!item || item->Parent().EntryID() != storeFolder_->EntryID()) {
      Drop(index);  // gone already, or the user put it elsewhere
      return;
    }
    if (onlyIfUnchanged && ToOleDate(item->LastModificationTime()) != records_[index].localModified) {
      SyncLogInfo("The item " + entryId + " changed meanwhile; the next run takes it up.");
      return;
    }
    SyncLogInfo("Delete item " + ItemLogName(entryId, ctx_.settings.logDetail ? item->Subject() : std::string(),
                                             ctx_.settings.logDetail != 0));
    item->Delete(store::kDeleteMoveToDeletedItems);
    records_[index].operate = State(ItemState::kDeleted);
    Drop(index);
  });
}

void FolderItemSync::QueueRestore(std::size_t index, Download download) {
  SyncLogInfo("UnDleteItemFromServer");
  const std::size_t bytes = download.content.body.size();
  Queue(bytes, [this, index, download = std::move(download)]() mutable {
    store::Item item = storeFolder_->Items().Add(download.content.itemType);
    item.SetContent(std::move(download.content));
    item.Save();
    ItemInfoRecord& r = records_[index];
    if (!r.SetEntryId(item.EntryID())) return;
    r.serverTimeStamp = download.stamp;
    r.localModified = ToOleDate(item.LastModificationTime());
    r.serverFolderId = static_cast<std::uint32_t>(download.payload.FolderID);
    r.ownerId = download.payload.UserID;
    r.operate = State(ItemState::kUnchanged);
    recordsDirty_ = true;
  });
}

void FolderItemSync::QueueKeepBoth(std::size_t index, Download download) {
  SyncLogInfo("Both sides changed " + records_[index].EntryIdText() + ": the local version is kept as a new item");
  const std::size_t bytes = download.content.body.size();
  Queue(bytes, [this, index, download = std::move(download)]() mutable {
    store::Item item = ctx_.store.GetMessageFromID(records_[index].EntryIdText());
    // The local version first becomes an item of its own, then the server's copy replaces it
    // in the original; both or neither, as one batch.
    store::Item kept = item.CopyTo(*storeFolder_);
    try {
      item.SetContent(std::move(download.content));
      item.SaveChecked();
    } catch (...) {
      kept.Delete(store::kDeletePermanently);
      throw;
    }
    ItemInfoRecord& r = records_[index];
    r.serverTimeStamp = download.stamp;
    r.localModified = ToOleDate(item.LastModificationTime());
    r.operate = State(ItemState::kUnchanged);
    ItemInfoRecord copy;
    copy.SetEntryId(kept.EntryID());
    copy.serverFolderId = r.serverFolderId;
    copy.ownerId = r.ownerId;
    copy.localModified = ToOleDate(kept.LastModificationTime());
    copy.operate = State(ItemState::kNew);
    records_.push_back(copy);
    ++total_;
    recordsDirty_ = true;
  });
}

void FolderItemSync::AddRemoteItem(Remote& remote) {
  if (FollowServerMove(remote)) return;
  remote.matched = true;
  if (auto download = Fetch(remote.id)) QueueAdd(std::move(*download));
}

void FolderItemSync::QueueAdd(Download download) {
  const std::size_t bytes = download.content.body.size();
  Queue(bytes, [this, download = std::move(download)]() mutable {
    store::Item item = storeFolder_->Items().Add(download.content.itemType);
    item.SetContent(std::move(download.content));
    item.Save();
    ItemInfoRecord r;
    if (!r.SetEntryId(item.EntryID())) return;
    r.serverItemId = download.payload.ItemID;
    r.serverFolderId = static_cast<std::uint32_t>(download.payload.FolderID);
    r.ownerId = download.payload.UserID;
    r.serverTimeStamp = download.stamp;
    r.localModified = ToOleDate(item.LastModificationTime());
    r.operate = State(ItemState::kUnchanged);
    records_.push_back(r);
    recordsDirty_ = true;
  });
}

void FolderItemSync::MaybeFlush() {
  if (writes_.empty() && !recordsDirty_) return;
  if (writes_.size() >= kBatchWrites || writeBytes_ >= kBatchBytes || Clock::now() - lastFlush_ >= kBatchInterval)
    Flush();
}

std::vector<ItemInfoRecord> FolderItemSync::KeptRecords() const {
  std::vector<ItemInfoRecord> kept;
  kept.reserve(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (!Dropped(i)) kept.push_back(records_[i]);
  return kept;
}

bool FolderItemSync::Flush() {
  lastFlush_ = Clock::now();
  if (failed_) return false;
  if (writes_.empty() && !recordsDirty_) return true;
  try {
    store::StoreBatch batch(ctx_.store);
    for (auto& write : writes_) {
      try {
        write();
      } catch (const store::StoreError& e) {
        // The store undid this write alone; its record stays as it was.
        SyncLogError(display_ + ": a local change was not made: " + e.what());
      }
    }
    writes_.clear();
    writeBytes_ = 0;
    std::vector<ItemInfoRecord> kept = KeptRecords();
    SaveItemInfo(&*storeFolder_, kept);
    batch.Commit();
    folder_.Items() = std::move(kept);
    folder_.ItemsSaved();
    recordsDirty_ = false;
    return true;
  } catch (const std::exception& e) {
    // Nothing of this batch reached the store: the folder stops here, its records as stored.
    SyncLogError(display_ + ": the items and records could not be stored: " + e.what());
    writes_.clear();
    failed_ = true;
    return false;
  }
}

void FolderItemSync::Advance() {
  ++done_;
  if (total_ == 0) return;
  const auto now = Clock::now();
  if (done_ < total_ && now - lastProgress_ < kProgressInterval) return;
  lastProgress_ = now;
  const double step = static_cast<double>(ctx_.share) / static_cast<double>(total_);
  const int moved = static_cast<int>(step * static_cast<double>(std::min(done_, total_)));
  if (moved > 0) {
    ctx_.position = start_ + moved;
    ctx_.ui.SetProgressPosition(ctx_.position);
  }
  if (100 * done_ / total_ > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "... %zu/%zu", done_, total_);
    ctx_.ui.SetLastStepText("Synchronize " + display_ + " folder" + text);
  }
}

}  // namespace

int CFolder::Synchronize(const ServerFolderRecord& record, FolderSyncContext& context) {
  FolderItemSync sync(*this, record, context);
  return sync.Run();
}

}  // namespace korvel::addin
