// SPDX-License-Identifier: Apache-2.0
#pragma once
// A small in-memory stand-in for the server's data access, shared by the connections of a test.
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/protocol/frame_packet.h"
#include "common/protocol/status_code.h"
#include "server/session/server_lock.h"
#include "server/session/session_data_ops.h"

namespace korvel::server::testing {

// Answers the session's data calls from tables in memory, so a test can choose what the data
// access returns and look afterwards at what it was asked. One FakeDataOps serves one connection
// and refers to a FakeDatabase that several can share; its failed-login count stays its own. A
// typical call probes ServerLock, takes the database's mutex, tests the user id and takes a forced
// status before it touches a table. Breaches of the locking rules are kept as flags for the test
// to read later. The single fixed stamp lets tests compare whole replies.
inline constexpr const char* kStamp = "20240131235959123";

// True when another thread holds ServerLock (probed from a helper thread).
inline bool ServerLockHeldByCaller() {
  // The probe needs a thread of its own: try_lock by the thread that already owns a standard mutex
  // is undefined, and on a recursive one it would succeed. The get() at the end waits for the
  // answer.
  return std::async(std::launch::async, [] {
           if (!ServerLock().try_lock()) return true;
           // Given back at once, on the thread that took it, so asking leaves ServerLock as it
           // was.
           ServerLock().unlock();
           return false;
         }).get();
}

struct FakeItem {
  std::int32_t folder = 0;
  // The size announced in the upload's header, kept apart from data.size(): ten stored bytes can
  // go with an announced 5000.
  std::int32_t dataSize = 0;
  std::vector<std::uint8_t> data;
};

// Tests set and read these members without the mutex. That needs a session that is idle, for
// example because its reply has already come.
struct FakeDatabase {
  std::mutex mutex;
  std::map<std::string, std::pair<std::int32_t, std::string>> accounts = {
      {"ann", {3, "secret"}}, {"bob", {4, "pw"}}, {"J\xC3\xBCrgen", {5, "pw"}}, {"DeleteItem", {6, "DeleteItem"}}};
  std::vector<UserListRow> users = {{3, "ann", "Ann Lee"}, {4, "bob", "Bob"}};
  ServerFolderMap folders = {{5, {5, "Team", 1, -1, 2, kStamp, 15}}, {12, {12, "Inbox", 0, 3, 1, kStamp, 7}}};
  std::map<std::int32_t, FakeItem> items = {{100, {12, 4, {0xDE, 0xAD, 0xBE, 0xEF}}}};
  // One above the seeded item 100, so the first stored upload becomes 101; tests count on that
  // number.
  std::int32_t nextItem = 101;
  std::int32_t nextFolder = 50;
  // Forces the status of the next data call (0: behave normally).
  int failNext = 0;
  // Holds each password as it was received, before the check, so wrong ones are in it too.
  std::vector<std::string> loginPasswords;
  std::vector<std::string> commitNames;
  int logLastErrorCalls = 0;
  bool lockHeldDuringLogin = false;
  // A call that must run without ServerLock (a read, GetItem, ApplyItemUpload) found it held,
  // or a write that must run under it found it free.
  bool lockHeldDuringRead = false;
  bool lockMissedDuringWrite = false;
  // Runs inside every write, under ServerLock and outside the fake's own lock (tests: a write
  // that takes long).
  std::function<void()> duringWrite;
};

class FakeDataOps : public ISessionDataOps {
 public:
  explicit FakeDataOps(FakeDatabase& db) : db_(db) {}

  int Login(const std::string& userName, const std::string& password, std::int32_t& userId) override {
    if (ServerLockHeldByCaller()) db_.lockHeldDuringLogin = true;
    std::lock_guard<std::mutex> guard(db_.mutex);
    db_.loginPasswords.push_back(password);
    if (const int forced = Forced()) return forced;
    const auto found = db_.accounts.find(userName);
    if (found == db_.accounts.end()) return common::kStatusNoSuchUser;
    if (found->second.second != password) {
      // An unknown name or a forced status returns earlier, so wrong passwords alone are counted.
      // A good login does not reset the count, and the third wrong password makes LoginLockedOut()
      // true.
      ++failedLogins_;
      return common::kStatusWrongPassword;
    }
    userId = found->second.first;
    return 0;
  }
  bool LoginLockedOut() const override { return failedLogins_ >= 3; }
  int GetServerGUID(std::string& guid) override {
    auto guard = EnterRead();
    if (const int forced = Forced()) return forced;
    guid = "{6F9619FF-8B86-D011-B42D-00CF4FC964FF}";
    return 0;
  }
  int GetClientOptions(std::int32_t, std::array<std::int32_t, 2>& values) override {
    auto guard = EnterRead();
    if (const int forced = Forced()) return forced;
    values = {15, 30};
    return 0;
  }
  int GetServerOptions(std::int32_t, std::array<std::int32_t, 3>& values) override {
    auto guard = EnterRead();
    if (const int forced = Forced()) return forced;
    values = {1, 2, 7};
    return 0;
  }
  int GetListUsers(std::vector<UserListRow>& list) override {
    auto guard = EnterRead();
    if (const int forced = Forced()) return forced;
    list = db_.users;
    return list.empty() ? common::kStatusNotFound : 0;
  }
  int GetListFolders(std::int32_t userId, ServerFolderMap& list) override {
    auto guard = EnterRead();
    // Tested before Forced(), so a call refused here leaves failNext waiting for the next one.
    if (userId < 0) return common::kStatusNotLoggedIn;
    if (const int forced = Forced()) return forced;
    list = db_.folders;
    return 0;
  }
  int ResolveFolderAccess(std::int32_t sessionUserId, std::int32_t folderId, std::int32_t, std::int32_t& level) override {
    auto guard = EnterRead();
    if (sessionUserId < 0) return common::kStatusNotLoggedIn;
    if (const int forced = Forced()) return forced;
    if (db_.folders.count(folderId) == 0) return common::kStatusNotFound;
    level = 7;
    return 0;
  }
  int SetFolderAccessFromClient(std::int32_t sessionUserId, std::int32_t folderId, std::int32_t, std::int32_t) override {
    auto guard = EnterWrite();
    if (sessionUserId < 0) return common::kStatusNotLoggedIn;
    if (const int forced = Forced()) return forced;
    return db_.folders.count(folderId) == 0 ? common::kStatusNotFound : 0;
  }
  int DeleteFolder(std::int32_t userId, std::int32_t folderId) override {
    auto guard = EnterWrite();
    if (userId < 0) return common::kStatusNotLoggedIn;
    if (const int forced = Forced()) return forced;
    return db_.folders.erase(folderId) == 0 ? common::kStatusNotFound : 0;
  }
  int NewFolder(std::int32_t userId, FolderRequest& request) override {
    auto guard = EnterWrite();
    if (userId < 0) return common::kStatusNotLoggedIn;
    if (request.Owner != userId) return common::kStatusNoPermission;
    if (const int forced = Forced()) return forced;
    request.ID = db_.nextFolder++;
    request.TimeStamp = kStamp;
    db_.folders[request.ID] = {request.ID, request.FolderName, request.ParentID, request.Owner, request.FolderType, kStamp, 15};
    return 0;
  }
  // Does not look at failNext: an entry named "fail" is the one that fails, wherever it stands in
  // a batch. The folder table is left as it is; success only gives the entry a stamp.
  int CommitFolders(std::int32_t userId, CommitFolderEntry& entry) override {
    auto guard = EnterWrite();
    if (userId < 0) return common::kStatusNotLoggedIn;
    db_.commitNames.push_back(entry.Name);
    if (entry.Name == "fail") return common::kStatusOperationFailed;
    if (db_.folders.count(entry.FolderID) == 0) return common::kStatusNotFound;
    entry.TimeStamp = kStamp;
    return 0;
  }
  int GetListItems(std::int32_t userId, std::int32_t folderId, std::vector<ItemListRow>& list) override {
    auto guard = EnterRead();
    if (userId < 0) return common::kStatusNotLoggedIn;
    if (const int forced = Forced()) return forced;
    // Rows are added to the caller's list, so the test for an empty result holds only if the list
    // came in empty. The map yields them in rising id order.
    for (const auto& [id, item] : db_.items) {
      if (item.folder == folderId) list.push_back({id, kStamp});
    }
    return list.empty() ? common::kStatusNotFound : 0;
  }
  int GetItem(std::int32_t userId, std::int32_t itemId, common::CFramePacket& frame) override {
    auto guard = EnterRead();
    if (userId < 0) return common::kStatusNotLoggedIn;
    if (const int forced = Forced()) return forced;
    const auto found = db_.items.find(itemId);
    if (found == db_.items.end()) return common::kStatusNotFound;
    frame.itemId = itemId;
    frame.userId = userId;
    frame.folderId = found->second.folder;
    frame.timeStamp = kStamp;
    frame.dataSize = found->second.dataSize;
    frame.SetData(found->second.data.data(), found->second.data.size());
    return 0;
  }
  int DeleteItem(std::int32_t userId, std::int32_t itemId) override {
    auto guard = EnterWrite();
    if (userId < 0) return common::kStatusNotLoggedIn;
    if (const int forced = Forced()) return forced;
    return db_.items.erase(itemId) == 0 ? common::kStatusNotFound : 0;
  }
  int ApplyItemUpload(std::int32_t& itemId, std::string& timeStamp, std::int32_t userId, const std::uint8_t* bytes,
                      std::size_t length, int kind) override {
    // Must come before the guard below: once this thread holds ServerLock itself, the probe would
    // find it held on each call.
    if (ServerLockHeldByCaller()) db_.lockHeldDuringRead = true;
    // Like the data access: the frame is looked at outside ServerLock, the table changed under it.
    ServerLockGuard serverLock(ServerLock());
    if (db_.duringWrite) db_.duringWrite();
    std::unique_lock<std::mutex> guard(db_.mutex);
    if (userId < 0) return common::kStatusNotLoggedIn;
    if (const int forced = Forced()) return forced;
    common::CFramePacket frame;
    // The bytes start after the marker and the total length, but the total counts those as well: 8
    // bytes here belong to a frame with total 13.
    if (!frame.Parse(static_cast<std::uint32_t>(length + common::kFrameHeadSize), bytes, length)) {
      return common::kStatusOperationFailed;
    }
    if (kind == kUploadNew) {
      // The number is taken after the frame has parsed, so a refused upload uses none up.
      itemId = db_.nextItem++;
    } else if (db_.items.count(itemId) == 0) {
      return common::kStatusNotFound;
    }
    // Replaces the whole entry, folder included, so an update can also move an item to another
    // folder.
    db_.items[itemId] = {frame.folderId, frame.dataSize, frame.ReceivedData()};
    timeStamp = kStamp;
    return 0;
  }
  void LogLastError() override {
    std::lock_guard<std::mutex> guard(db_.mutex);
    ++db_.logLastErrorCalls;
  }

 private:
  int failedLogins_ = 0;
  // The session calls the reads (and GetItem) without ServerLock and the writes under it; the
  // fake's own lock guards its tables.
  std::unique_lock<std::mutex> EnterRead() {
    const bool held = ServerLockHeldByCaller();
    std::unique_lock<std::mutex> guard(db_.mutex);
    if (held) db_.lockHeldDuringRead = true;
    // The lock moves into the caller's guard and lasts until that method returns; dropping the
    // result would unlock the tables at once.
    return guard;
  }
  std::unique_lock<std::mutex> EnterWrite() {
    const bool held = ServerLockHeldByCaller();
    // Outside the fake's own lock, so that a blocked write holds only ServerLock.
    if (db_.duringWrite) db_.duringWrite();
    std::unique_lock<std::mutex> guard(db_.mutex);
    if (!held) db_.lockMissedDuringWrite = true;
    return guard;
  }
  // Hands out failNext once and clears it, so one call fails and the following one behaves
  // normally. The caller must hold db_.mutex.
  int Forced() {
    const int forced = db_.failNext;
    db_.failNext = 0;
    return forced;
  }

  FakeDatabase& db_;
};

}  // namespace korvel::server::testing
