// SPDX-License-Identifier: Apache-2.0
// Two users on three folders that Amy shares with Rory: rounds of random creations, edits,
// deletions and moves (both users may move one item, each to a folder of his choice) on both
// sides and on the server, synchronisations in random order, and
// kill -9 of the synchronising korvel-store or of the server at random moments. At the end,
// after quiet runs, both stores and the server hold the same items, no item twice, and no
// version that anyone wrote is lost: each is, or was built on by, a version still held in a
// shared folder or in a Deleted Items folder.
//
// The seed and the number of rounds are fixed in CI; KORVEL_SYNC_RANDOM_ROUNDS and
// KORVEL_SYNC_RANDOM_SEED ask for a longer or another run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "addin/frame_packet.h"
#include "addin/server_connection.h"
#include "platform/store/message_file.h"
#include "platform/store/store.h"
#include "platform/system/child_process.h"
#include "tests/addin/sync/sync_fixture.h"
#include "tests/tools/korvel-store/store_cli.h"

namespace korvel::testing {
namespace {

namespace store = platform::store;
using addin::testing::SyncServer;

// Drives two command-line clients and one server through random rounds, once per database engine,
// then compares what is left. Items are changed through sessions opened inside the test process,
// while the synchronisations run as child processes on the same store files. A written item's body
// carries its version number and that of the version it was made from; Written records the pair,
// and the closing check follows these links back from what is still held. Decisions are drawn from
// one seeded generator, but the moment a kill takes effect also depends on timing. SetUp must
// create, share and synchronise the folders before a round can find them in Rory's store.
constexpr const char* kFolders[] = {"Shared", "Second", "Third"};
constexpr std::size_t kFolderCount = std::size(kFolders);

// An unset or empty variable gives the fallback. Text that does not begin with a number counts as
// 0, because atoi reports no error.
int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// "<logical>:<version>:<parent version>": every write makes a version no other has.
struct Version {
  // The logical number stays with an item through its edits, while the version changes each time.
  // Item 7 created as version 12 has the body "7:12:0"; an edit that becomes version 15 makes it
  // "7:15:12". Parent 0 means that nothing came before, which works because version numbers start
  // at 1.
  int logical = 0;
  int version = 0;
  int parent = 0;
};

// Needs three numbers separated by colons and ignores text after the third. Callers skip an item
// whose body does not parse, since no parent could be named for a new version of it.
std::optional<Version> ParseBody(const std::string& body) {
  Version v;
  if (std::sscanf(body.c_str(), "%d:%d:%d", &v.logical, &v.version, &v.parent) != 3) return std::nullopt;
  return v;
}

std::string Body(const Version& v) {
  return std::to_string(v.logical) + ":" + std::to_string(v.version) + ":" + std::to_string(v.parent);
}

struct RandomCase {
  TestEngine engine;
  int rounds;
};

class RandomSync : public ::testing::TestWithParam<RandomCase> {
 protected:
  // A fatal failure or a skip in here keeps the test body from running, so the rounds can count on
  // both clients being configured and synchronised once.
  void SetUp() override {
    server = std::make_unique<SyncServer>(GetParam().engine);
    if (!server->available()) {
      // Where PostgreSQL is required its absence must fail, or a run that tested nothing on that
      // engine would pass unnoticed.
      if (PostgresRequired()) FAIL() << "the PostgreSQL test server is required";
      GTEST_SKIP() << "no PostgreSQL test server";
    }
    amyId = server->AddUser("amy", "Amy Pond", "amy-pw");
    roryId = server->AddUser("rory", "Rory Williams", "rory-pw");
    server->ShareAll(amyId, roryId, 15);
    for (StoreCli* cli : {&amy, &rory}) {
      const std::string user = cli == &amy ? "amy" : "rory";
      // The password goes in as a line on standard input. It is built as the user name plus "-pw"
      // and so must match the passwords given to AddUser above.
      const CliResult configured =
          cli->Run({"configure", "--server", "127.0.0.1", "--port", std::to_string(server->serverPort()), "--user",
                    user, "--password-stdin"},
                   user + "-pw\n");
      ASSERT_EQ(configured.status, 0) << configured.err;
    }
    for (const char* folder : kFolders) {
      ASSERT_EQ(amy.Run({"mkdir", std::string("/") + folder}).status, 0);
      ASSERT_EQ(amy.Run({"share", std::string("/") + folder}).status, 0);
    }
    // Amy goes first: her run brings the new folders to the server, and Rory's run can then fetch
    // them.
    ASSERT_EQ(Sync(amy), 0);
    ASSERT_EQ(Sync(rory), 0);
    // These sessions stay open during the rounds, so the child processes synchronise stores that
    // the test process has open as well.
    amySession.Logon(amy.storePath());
    rorySession.Logon(rory.storePath());
  }

  store::Store StoreOf(StoreCli& cli) {
    return (&cli == &amy ? amySession : rorySession).Stores().DefaultStore();
  }
  // The same folder has a different path in each store: "Shared" is "/Shared" for Amy and "/Korvel
  // Public Folder/Amy Pond(amy)/Shared" for Rory. The middle part repeats Amy's full name and user
  // name from SetUp and must change with them.
  std::string PathOf(StoreCli& cli, const char* folder) {
    return (&cli == &amy ? std::string("/") : std::string("/Korvel Public Folder/Amy Pond(amy)/")) + folder;
  }
  // Walks down one name at a time, starting after the leading slash. For "/A/B" it looks up "A"
  // from position 1, then "B" from position 3, and stops at 5, past the end. "/" gives the root
  // folder itself; a missing name on the way gives nullopt.
  std::optional<store::Folder> Find(store::Store s, const std::string& path) {
    store::Folder folder = s.RootFolder();
    std::size_t at = 1;
    while (at < path.size()) {
      std::size_t slash = path.find('/', at);
      if (slash == std::string::npos) slash = path.size();
      auto child = folder.Folders().Find(path.substr(at, slash - at));
      if (!child) return std::nullopt;
      folder = *child;
      at = slash + 1;
    }
    return folder;
  }
  // A folder that is not found gives an empty list, which the callers treat as nothing to do.
  std::vector<store::Item> Items(StoreCli& cli, const char* folder) {
    auto f = Find(StoreOf(cli), PathOf(cli, folder));
    if (!f) return {};
    store::ItemCollection items = f->Items();
    return items.Page(0, items.Count());
  }

  // Returns the exit status, or -1 when the run could not be started or had to be stopped at its
  // time-out.
  int Sync(StoreCli& cli) { return cli.Run({"sync", "--answer", "continue"}).status; }

  // Takes the number before anything is stored. A write that then fails leaves a gap, but the
  // number is not used again.
  Version NewVersion(int logical, int parent) { return Version{logical, ++lastVersion, parent}; }
  // A version that was stored somewhere.
  void Written(const Version& v, const std::string& where) {
    // Called after a write has succeeded, so the closing check demands only versions that were
    // really stored.
    parentOf[v.version] = v.parent;
    written.push_back(v.version);
    Event(where + " wrote " + Body(v));
  }
  // Kept in memory and printed only when the test fails, as the history of the run.
  void Event(const std::string& text) { events.push_back(text); }
  std::string Name(StoreCli& cli) { return &cli == &amy ? "amy" : "rory"; }

  // --- What a person does in each store, and what another client does on the server ---
  void Create(StoreCli& cli) {
    // The folder can be missing from this store; the call then changes nothing and uses up no item
    // or version number.
    auto folder = Find(StoreOf(cli), PathOf(cli, kFolders[random() % kFolderCount]));
    if (!folder) return;
    const Version v = NewVersion(++lastLogical, 0);
    store::Item item = folder->Items().Add(folder->DefaultItemType());
    item.SetSubject("item " + std::to_string(v.logical));
    item.SetBody(Body(v));
    item.Save();
    Written(v, Name(cli) + " created " + item.EntryID() + ":");
  }
  // What selects the action: 0 edits, 1 deletes, anything else moves. An empty folder or an item
  // with an unreadable body makes the call do nothing.
  void EditOrDeleteOrMove(StoreCli& cli, int what) {
    const std::size_t fromIndex = random() % kFolderCount;
    const char* from = kFolders[fromIndex];
    std::vector<store::Item> items = Items(cli, from);
    if (items.empty()) return;
    store::Item item = items[random() % items.size()];
    auto version = ParseBody(item.Body());
    if (!version) return;
    if (what == 0) {
      // The parent is the version read from this store, even if the server or the other user has a
      // newer one. Two edits made from the same version thus become two versions with one parent,
      // and neither counts as built on the other.
      const Version v = NewVersion(version->logical, version->version);
      item.SetBody(Body(v));
      item.Save();
      Written(v, Name(cli) + " edited " + item.EntryID() + ":");
    } else if (what == 1) {
      // Moves the item instead of erasing it, so its version can still be found when the Deleted
      // Items folders are searched at the end.
      item.Delete(store::kDeleteMoveToDeletedItems);
      Event(Name(cli) + " deleted " + item.EntryID() + " " + Body(*version));
    } else {
      // Steps 1 or 2 places on from the source, so the target is a different folder. From index 2
      // a draw of 0 gives (2+1+0)%3 = 0 and a draw of 1 gives (2+1+1)%3 = 1.
      const char* into = kFolders[(fromIndex + 1 + random() % (kFolderCount - 1)) % kFolderCount];
      auto to = Find(StoreOf(cli), PathOf(cli, into));
      if (to) item.MoveTo(*to);
      Event(Name(cli) + " moved " + item.EntryID() + " " + Body(*version) + " out of " + from + " into " + into);
    }
  }
  void OnTheServer() {
    // Acts as a further client logged on as Amy that writes straight to the server, past both
    // local stores. A step that fails ends the call without recording a version, as nothing is
    // known to have been stored.
    addin::ServerConnectionOptions options;
    options.replaceLoopbackAddress = false;
    options.replyTimeout = std::chrono::seconds(20);
    addin::CServerConnection c(options);
    if (c.Connect("127.0.0.1", server->serverPort(), std::chrono::seconds(5)) != 1 || c.Login("amy", "amy-pw") != 0)
      return;
    const std::int32_t folder = server->FolderIds(kFolders[random() % kFolderCount]).at(0);
    if (c.SetCurrentFolder(folder) != 0) return;
    std::vector<addin::RemoteItemRecord> listed;
    c.GetListItems(listed);
    store::MessageContent content;
    content.itemType = store::kNoteItem;
    Version v;
    // 0 stands for a new item; any other value is the ID of the item to be replaced. The choice of
    // request and the event text below both depend on it.
    std::int32_t editing = 0;
    // An empty folder always leads to a new item; otherwise new and edit are equally likely. The
    // emptiness test must come first, as the remainder by a size of 0 inside the block would be
    // undefined.
    if (!listed.empty() && random() % 2 == 0) {
      editing = listed[random() % listed.size()].ItemID;
      addin::CFramePacket frame;
      if (c.GetItem(editing, &frame) != 0) return;
      try {
        // The edit starts from the decoded item, so what else was decoded with it is sent back
        // along with the new body.
        content = store::DecodeMessageFile(frame.Data().data(), frame.Data().size());
      } catch (const store::StoreError&) {
        return;
      }
      auto old = ParseBody(content.body);
      if (!old) return;
      v = NewVersion(old->logical, old->version);
    } else {
      v = NewVersion(++lastLogical, 0);
      content.properties[store::kTagSubject] = "item " + std::to_string(v.logical);
    }
    content.body = Body(v);
    addin::ItemPayload payload;
    payload.ItemID = editing;
    payload.UserID = amyId;
    payload.FolderID = folder;
    payload.data = store::EncodeMessageFile(content);
    payload.dataSize = static_cast<std::int32_t>(payload.data.size());
    addin::CFramePacket frame;
    if (!frame.SetRequest(payload)) return;
    std::int32_t id = 0;
    addin::OleDate stamp = 0;
    const int status = editing ? c.UpdateItem(editing, &frame, stamp) : c.NewItem(&frame, id, stamp);
    // With a status other than 0 the version stays out of the list of writes, and its absence at
    // the end is no loss.
    if (status == 0) Written(v, "the server (item " + std::to_string(editing ? editing : id) + ")");
  }

  // A run of korvel-store sync, killed at a random moment, or with the server killed under it.
  void SyncWithTrouble(StoreCli& cli) {
    // 0 and 1 give an undisturbed run, 2 kills the client and 3 kills the server: one half and two
    // quarters of the draws.
    const int trouble = random() % 4;
    if (trouble <= 1) {
      ++quietRuns;
      // The status is noted but not asserted here; success is demanded only of the closing runs.
      Event(Name(cli) + " sync: " + std::to_string(Sync(cli)));
      return;
    }
    const pid_t pid = cli.Start({"sync", "--answer", "continue"});
    // ASSERT_GT returns from this helper only. The round loop has to ask HasFatalFailure itself in
    // order to stop.
    ASSERT_GT(pid, 0);
    // 0 to 399 ms, so the kill can fall at different stages of a run, or after it has already
    // ended.
    const int wait = static_cast<int>(random() % 400);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    if (trouble == 2) {
      ++killedRuns;
      ::kill(pid, SIGKILL);
      // Waits until the killed process is gone, so that it does not overlap with the next use of
      // the same store.
      platform::sys::WaitForExit(pid, std::chrono::seconds(60));
      Event(Name(cli) + " sync killed after " + std::to_string(wait) + " ms");
    } else {
      ++serverKills;
      // The server stays down while the client is given up to 60 seconds to end by itself.
      // Starting it earlier could let the client carry on and hide how it copes with the loss.
      server->Kill();
      const auto status = platform::sys::WaitForExit(pid, std::chrono::seconds(60));
      server->Start();
      Event(Name(cli) + " sync with the server killed after " + std::to_string(wait) + " ms: " +
            std::to_string(status.value_or(-1)));
    }
  }

  // Bodies of a folder, and of every folder below a path (Deleted Items).
  std::multiset<std::string> Bodies(StoreCli& cli, const std::string& path, bool below) {
    // A multiset keeps equal bodies apart, so an item that exists twice shows up as a count of 2;
    // a set would hide it.
    std::multiset<std::string> bodies;
    auto root = Find(StoreOf(cli), path);
    if (!root) return bodies;
    // A stack of folders still to visit takes the place of recursion. Without below, no subfolder
    // is pushed and the loop ends after the first folder.
    std::vector<store::Folder> todo{*root};
    while (!todo.empty()) {
      store::Folder f = todo.back();
      todo.pop_back();
      store::ItemCollection items = f.Items();
      for (auto item = items.GetFirst(); item; item = items.GetNext()) bodies.insert(item->Body());
      if (!below) continue;
      store::FolderCollection subs = f.Folders();
      for (auto sub = subs.GetFirst(); sub; sub = subs.GetNext()) todo.push_back(*sub);
    }
    return bodies;
  }

  std::unique_ptr<SyncServer> server;
  std::int32_t amyId = 0, roryId = 0;
  StoreCli amy, rory;
  // Declared after the clients and therefore destroyed before them: the sessions go before the
  // home folders that contain their stores.
  store::Session amySession, rorySession;
  // Each test instance builds its own fixture, so both engines start from the same seed. The draws
  // are unsigned, which keeps the remainders used as indexes from being negative.
  std::mt19937 random{static_cast<std::uint32_t>(EnvNumber("KORVEL_SYNC_RANDOM_SEED", 20261219))};
  int lastLogical = 0, lastVersion = 0;
  // Maps a version to the one it was made from. Looking up an unrecorded version gives 0, which
  // ends a walk just as a first version does.
  std::map<int, int> parentOf;
  std::vector<int> written;
  int quietRuns = 0, killedRuns = 0, serverKills = 0;
  std::vector<std::string> events;
};

TEST_P(RandomSync, NothingIsLostOrDuplicatedWhateverIsKilledWhen) {
  // A value from the environment replaces the round count of both engines, not just one.
  const int rounds = EnvNumber("KORVEL_SYNC_RANDOM_ROUNDS", GetParam().rounds);
  for (int round = 0; round < rounds; ++round) {
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const int actor = static_cast<int>(random() % 5);  // amy, rory twice each, the server once
      if (actor == 4) {
        OnTheServer();
        continue;
      }
      StoreCli& cli = actor < 2 ? amy : rory;
      // Of five equally likely values, 0 creates, 1 and 2 edit, 3 deletes and 4 moves. Edits are
      // twice as likely as each of the others.
      const int what = static_cast<int>(random() % 5);
      if (what == 0) Create(cli);
      else EditOrDeleteOrMove(cli, what == 1 || what == 2 ? 0 : what == 3 ? 1 : 2);
    }
    // Only one client synchronises per round, so the other can fall several rounds behind and meet
    // conflicting changes later.
    SyncWithTrouble(random() % 2 ? amy : rory);
    if (HasFatalFailure()) return;
  }
  // Quiet runs until both sides agree; the last round of them must all succeed.
  for (int i = 0; i < 2; ++i) {
    Sync(amy);
    Sync(rory);
  }
  // Amy runs once more after Rory, so that whatever his last run sent to the server also reaches
  // her store before the comparison.
  ASSERT_EQ(Sync(amy), 0);
  ASSERT_EQ(Sync(rory), 0);
  ASSERT_EQ(Sync(amy), 0);

  std::multiset<std::string> kept;
  for (const char* folder : kFolders) {
    const auto amys = Bodies(amy, PathOf(amy, folder), false);
    const auto rorys = Bodies(rory, PathOf(rory, folder), false);
    EXPECT_EQ(amys, rorys) << folder;
    EXPECT_EQ(server->ItemIds(server->FolderIds(folder).at(0)).size(), amys.size()) << folder;
    // Only Amy's bodies go in. Rory's are expected to be equal, and adding them would make each
    // shared item count as 2.
    kept.insert(amys.begin(), amys.end());
  }
  // No item twice, in one folder or across the two.
  for (const std::string& body : kept) EXPECT_EQ(kept.count(body), 1u) << "twice: " << body;
  // Every version written is still held, or was built on by one that is.
  std::set<int> held;
  // Marks a held version and its ancestors. From "7:15:12" it marks 15, then 12, and stops at
  // parent 0. It also stops at a version already marked, because the walk that marked it went on
  // to its ancestors.
  auto hold = [&](const std::multiset<std::string>& bodies) {
    for (const std::string& body : bodies)
      if (auto v = ParseBody(body))
        for (int at = v->version; at != 0 && held.insert(at).second; at = parentOf[at]) {
        }
  };
  hold(kept);
  // Both users' folders are searched, since a deletion puts the item in the Deleted Items folder
  // of the store where it was made.
  hold(Bodies(amy, "/Deleted Items", true));
  hold(Bodies(rory, "/Deleted Items", true));
  for (int version : written) EXPECT_TRUE(held.count(version)) << "lost: version " << version;
  if (HasFailure())
    for (const std::string& event : events) std::printf("  %s\n", event.c_str());
  // Printed on success too, so the log shows how many runs were really disturbed.
  std::printf("%d rounds: %zu versions, %zu items kept; %d quiet runs, %d killed runs, %d server kills\n", rounds,
              written.size(), kept.size(), quietRuns, killedRuns, serverKills);
}

std::string EngineName(const ::testing::TestParamInfo<RandomCase>& info) {
  return info.param.engine == TestEngine::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Engines, RandomSync,
                         ::testing::Values(RandomCase{TestEngine::Sqlite, 40}, RandomCase{TestEngine::Postgres, 20}),
                         EngineName);

}  // namespace
}  // namespace korvel::testing
