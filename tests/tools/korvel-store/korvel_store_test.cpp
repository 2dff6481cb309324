// SPDX-License-Identifier: Apache-2.0
// korvel-store as a person or a script uses it, against the real KorvelServer: a session of
// two users through the command line, and bad input of every kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "addin/frame_packet.h"
#include "addin/server_connection.h"
#include "addin/sync/item_payload.h"
#include "platform/store/message_file.h"
#include "platform/store/store.h"
#include "platform/system/child_process.h"
#include "tests/addin/sync/sync_fixture.h"
#include "tests/tools/korvel-store/store_cli.h"

namespace korvel::testing {
namespace {

using ::testing::HasSubstr;
using addin::testing::SyncServer;

// Runs the command-line store client against a live server and checks exit statuses, messages and
// the data that ends up in the stores. The fixture gives each test a server, two users and a
// client for each of them; Configure has to succeed before a client can sync. One test passes an
// item between the users, one kills a sync partway and checks that the next run resumes it, and
// one feeds in bad input. Within a test the commands build on the store and server state left by
// earlier ones, so their order matters.
std::string Sha256(const std::string& bytes) { return addin::Sha256Hex(bytes.data(), bytes.size()); }

// The entry ids of a folder's items, from `ls`.
std::vector<std::string> EntryIds(const CliResult& listing) {
  // The id is the text before the first tab, so "A1\tplan.bin" gives "A1"; a line without a tab
  // gives no id.
  std::vector<std::string> ids;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);)
    if (auto tab = line.find('\t'); tab != std::string::npos) ids.push_back(line.substr(0, tab));
  return ids;
}

class KorvelStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    amyId = server.AddUser("amy", "Amy Pond", "amy-pw");
    roryId = server.AddUser("rory", "Rory Williams", "rory-pw");
    server.ShareAll(amyId, roryId, 15);
  }
  // Port 0 selects the server's proxy, where a test can count the commands a client sends; another
  // value aims the client elsewhere. The password travels on standard input, ended by a newline,
  // and not as an argument.
  CliResult Configure(const StoreCli& cli, const std::string& user, const std::string& password, int port = 0) {
    return cli.Run({"configure", "--server", "127.0.0.1", "--port", std::to_string(port ? port : server.proxy().port()),
                    "--user", user, "--password-stdin"},
                   password + "\n");
  }

  // Declared before the clients, so it is destroyed after them.
  SyncServer server;
  std::int32_t amyId = 0, roryId = 0;
  StoreCli amy, rory;
};

TEST_F(KorvelStoreTest, ASessionOfTwoUsersThroughTheCommandLine) {
  ASSERT_EQ(Configure(amy, "amy", "amy-pw").status, 0);
  ASSERT_EQ(amy.Run({"mkdir", "/Projects"}).status, 0);
  std::string bytes;
  // Each byte value occurs twice, zero and line breaks included, so a text conversion anywhere on
  // the way would change the size or the hash.
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>(i % 256));
  const CliResult put = amy.Run({"put", "/Projects", amy.WriteFile("plan.bin", bytes)});
  ASSERT_EQ(put.status, 0) << put.err;
  // The first line that put prints is the new item's id, used below to address the item in Amy's
  // store.
  const std::string amyItem = put.out.substr(0, put.out.find('\n'));
  ASSERT_EQ(amy.Run({"share", "/Projects"}).status, 0);
  const CliResult firstSync = amy.Run({"sync"});
  ASSERT_EQ(firstSync.status, 0) << firstSync.err;
  EXPECT_THAT(firstSync.err, HasSubstr("Synchronize complete"));

  ASSERT_EQ(Configure(rory, "rory", "rory-pw").status, 0);
  ASSERT_EQ(rory.Run({"sync"}).status, 0);
  const std::string mirror = "/Korvel Public Folder/Amy Pond(amy)/Projects";
  const CliResult dump = rory.Run({"dump"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_THAT(dump.out, HasSubstr("\"name\": \"Amy Pond(amy)\""));
  EXPECT_THAT(dump.out, HasSubstr("\"subject\": \"plan.bin\", \"size\": 512, \"sha256\": \"" + Sha256(bytes) + "\""));
  const std::vector<std::string> roryItems = EntryIds(rory.Run({"ls", mirror}));
  // Has to be an assertion that ends the test: roryItems[0] is read next and an empty list has no
  // such element.
  ASSERT_EQ(roryItems.size(), 1u);
  EXPECT_EQ(rory.Run({"cat", roryItems[0]}).out, bytes);

  // Rory's edit reaches Amy.
  ASSERT_EQ(rory.Run({"edit", roryItems[0], rory.WriteFile("new.bin", "second version")}).status, 0);
  // Rory's sync has to come first to send the edit; Amy's sync can then fetch it.
  ASSERT_EQ(rory.Run({"sync"}).status, 0);
  ASSERT_EQ(amy.Run({"sync"}).status, 0);
  EXPECT_EQ(amy.Run({"cat", amyItem}).out, "second version");

  // Access: Amy lets Rory only read; his next edit is refused by his own client, which asks.
  server.Exec("update Settings set UserCanAdminFolderAcces=1");
  const CliResult access = amy.Run({"access", "/Projects", "rory", "1"});
  ASSERT_EQ(access.status, 0) << access.err;
  // The edit returns 0 because it is made in Rory's own store; the refusal appears only in the
  // sync that follows.
  ASSERT_EQ(rory.Run({"edit", roryItems[0], rory.WriteFile("third.bin", "rory's third")}).status, 0);
  const CliResult asked = rory.Run({"sync", "--answer", "continue"});
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_THAT(asked.err, HasSubstr("Item conflicts"));
  // The refused text is gone from Rory's store, and the item reads as it did before his third
  // edit.
  EXPECT_EQ(rory.Run({"cat", roryItems[0]}).out, "second version");

  // Moves and deletions.
  ASSERT_EQ(amy.Run({"mkdir", "/Projects/Old"}).status, 0);
  ASSERT_EQ(amy.Run({"mv", amyItem, "/Projects/Old"}).status, 0);
  // No folder Archive exists yet under /Projects, so this renames Old.
  ASSERT_EQ(amy.Run({"mv", "/Projects/Old", "/Projects/Archive"}).status, 0);
  // The id from the first put still matches after the item was moved and its folder renamed.
  EXPECT_EQ(EntryIds(amy.Run({"ls", "/Projects/Archive"})), std::vector<std::string>{amyItem});
  ASSERT_EQ(amy.Run({"rmdir", "/Projects/Archive"}).status, 0);
  EXPECT_THAT(amy.Run({"ls", "/Deleted Items"}).out, HasSubstr("Archive/"));
  // rmdir put the folder under Deleted Items with the item still inside, so the id is looked up
  // there for the final deletion.
  ASSERT_EQ(amy.Run({"rm", EntryIds(amy.Run({"ls", "/Deleted Items/Archive"}))[0]}).status, 0);
}

// Proves the resume by counting: the GetItem commands of the second run must equal the items the
// killed run had not stored. With 700 of 2,000 stored, exactly 1,300 may be fetched.
TEST_F(KorvelStoreTest, ARunKilledInTheMiddleOfAFolderRedoesNoFinishedWork) {
  // Amy's folder of 2,000 items, uploaded by four clients at once (the server syncs each item
  // to disk; four at a time fill the folder four times faster).
  constexpr int kItems = 2000;
  constexpr int kUploaders = 4;
  addin::ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  std::int32_t folderId = 0;
  {
    addin::CServerConnection owner(options);
    // The upload goes straight to the server's own port and not through the proxy. Connect reports
    // success as 1, whereas Login and NewFolder report it as 0.
    ASSERT_EQ(owner.Connect("127.0.0.1", server.serverPort(), std::chrono::seconds(5)), 1);
    ASSERT_EQ(owner.Login("amy", "amy-pw"), 0);
    addin::NewFolderRequest request;
    request.FolderName = "Many";
    request.Owner = amyId;
    request.FolderType = platform::store::kNoteItem;
    addin::OleDate stamp = 0;
    ASSERT_EQ(owner.NewFolder(folderId, stamp, request), 0);
  }
  std::vector<std::string> uploaders{"amy"};
  for (int i = 1; i < kUploaders; ++i) {
    uploaders.push_back("helper" + std::to_string(i));
    // Amy owns the folder, so only the helpers need a grant. Names and grants are complete before
    // the first thread starts, which lets the threads read uploaders without a lock.
    server.Grant(folderId, server.AddUser(uploaders.back(), "Helper", uploaders.back() + "-pw"), 15);
  }
  std::atomic<int> uploaded{0};
  std::vector<std::thread> threads;
  for (int u = 0; u < kUploaders; ++u) {
    // u is copied because the loop changes it while the thread runs. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, u] {
      addin::CServerConnection c(options);
      const std::string password = u == 0 ? "amy-pw" : uploaders[u] + "-pw";
      // An uploader that cannot connect or log in just returns; its missing items then show up in
      // the check of uploaded after the joins.
      if (c.Connect("127.0.0.1", server.serverPort(), std::chrono::seconds(5)) != 1 || c.Login(uploaders[u], password) != 0)
        return;
      // Uploader 1 takes items 1, 5, 9 and so on, so the four together cover each number from 0 to
      // 1999 exactly once.
      for (int i = u; i < kItems; i += kUploaders) {
        platform::store::MessageContent content;
        content.itemType = platform::store::kNoteItem;
        content.properties[platform::store::kTagSubject] = "item " + std::to_string(i);
        content.body = "body " + std::to_string(i) + std::string(2000, 'x');
        addin::ItemPayload payload;
        payload.UserID = amyId;
        payload.FolderID = folderId;
        payload.data = platform::store::EncodeMessageFile(content);
        payload.dataSize = static_cast<std::int32_t>(payload.data.size());
        addin::CFramePacket frame;
        std::int32_t id = 0;
        addin::OleDate stamp = 0;
        if (frame.SetRequest(payload) && c.NewItem(&frame, id, stamp) == 0) ++uploaded;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The counts further down take the folder to hold exactly kItems, so a partial upload has to
  // stop the test here.
  ASSERT_EQ(uploaded, kItems);

  ASSERT_EQ(Configure(rory, "rory", "rory-pw").status, 0);
  // Start returns the process id while the sync is still running, which leaves this test free to
  // watch the store and kill the process.
  const pid_t pid = rory.Start({"sync"});
  ASSERT_GT(pid, 0);
  // Killed once a good part of the folder is in the store.
  platform::store::Session session;
  // Counts the items in Rory's copy of the folder while the sync may still be writing it. A
  // missing folder on the path or a StoreError, such as from a store that cannot be opened yet,
  // counts as 0, so the caller can simply ask again. The session is kept between calls and logs on
  // only when it has to.
  auto stored = [&]() -> std::size_t {
    std::optional<platform::store::Folder> folder;
    try {
      if (!session.LoggedOn()) session.Logon(rory.storePath());
      platform::store::Folder at = session.Stores().DefaultStore().RootFolder();
      for (const char* part : {"Korvel Public Folder", "Amy Pond(amy)", "Many"}) {
        auto child = at.Folders().Find(part);
        if (!child) return 0;
        at = *child;
      }
      return at.Items().Count();
    } catch (const platform::store::StoreError&) {
      return 0;
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits for 500 of the 2,000 items, which leaves most of the work undone when the kill lands.
  // The deadline keeps a stuck sync from hanging the test.
  while (stored() < kItems / 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(pid, SIGKILL);
  // Once the process is gone nothing more is written by it, so the count taken next stays valid
  // for the comparison after the second run.
  platform::sys::WaitForExit(pid, std::chrono::seconds(30));
  const std::size_t done = stored();
  // Both bounds are needed: with nothing stored there is no finished work to keep, and with
  // everything stored there is nothing left to resume.
  ASSERT_GT(done, 0u);
  ASSERT_LT(done, static_cast<std::size_t>(kItems)) << "the run ended before it was killed";

  // Drops the commands of the killed run, so that only the second run's GetItem commands are
  // counted.
  server.proxy().ClearCommands();
  const CliResult again = rory.Run({"sync"});
  ASSERT_EQ(again.status, 0) << again.err;
  // What the killed run stored stays, with its records; only the rest is fetched.
  EXPECT_EQ(server.proxy().Count("GetItem"), kItems - static_cast<int>(done));
  EXPECT_EQ(stored(), static_cast<std::size_t>(kItems));
}

// One row of a table: name labels a failure, args is the command line, status is the exact exit
// status expected, and says is a fragment that standard error must contain.
struct BadInput {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* says;
};

// The stages depend on each other: the first rows need a client without a store, the later ones a
// store that is not configured yet, so a successful Configure comes only after both tables. In
// these cases status 1 goes with server failures and refused logins, and 2 with the rest.
TEST_F(KorvelStoreTest, BadInputGetsAClearMessageAndANonZeroStatus) {
  const std::vector<BadInput> beforeAStore = {
      {"no store", {"ls"}, 2, "There is no personal store"},
      {"unknown command", {"frobnicate"}, 2, "Unknown command"},
      {"no command", {}, 2, "usage"},
  };
  for (const BadInput& bad : beforeAStore) {
    const CliResult result = amy.Run(bad.args);
    EXPECT_EQ(result.status, bad.status) << bad.name;
    EXPECT_THAT(result.err, HasSubstr(bad.says)) << bad.name;
  }
  // A server that is not there, a wrong password, a user the server does not know.
  CliResult refused = Configure(amy, "amy", "amy-pw", korvel::testing::FreePort());
  // The failed attempts also prepare the second table: they leave a store behind but no
  // configuration.
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("Cannot connect to the Korvel server"));
  refused = Configure(amy, "amy", "wrong");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("password for amy is wrong"));
  refused = Configure(amy, "nobody", "x");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("There is no user nobody"));
  // The store exists now (configure made it), still unconfigured.
  const std::vector<BadInput> withAStore = {
      {"not configured", {"sync"}, 2, "not configured"},
      {"relative path", {"ls", "Inbox"}, 2, "path from the root"},
      {"missing folder", {"put", "/Nope", "/etc/hostname"}, 2, "There is no folder /Nope"},
      {"missing file", {"put", "/Inbox", "/no/such/file"}, 2, "Cannot read the file"},
      {"unknown item", {"cat", "0123456789ABCDEF0123456789ABCDEF"}, 2, "There is no item"},
      {"bad answer", {"sync", "--answer", "maybe"}, 2, "--answer takes continue, ignore or cancel"},
      {"too many words", {"rm", "a", "b"}, 2, "usage"},
      {"own folders only", {"share", "/Korvel Public Folder"}, 2, "There is no folder"},
      {"bad level", {"access", "/Inbox", "rory", "99"}, 2, "access level"},
  };
  for (const BadInput& bad : withAStore) {
    const CliResult result = amy.Run(bad.args);
    EXPECT_EQ(result.status, bad.status) << bad.name << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr(bad.says)) << bad.name;
  }
  // A run against a server that went away fails, and says so.
  ASSERT_EQ(Configure(amy, "amy", "amy-pw").status, 0);
  // The client was configured successfully just before, so the sync fails because of the missing
  // server and not for lack of settings.
  server.Kill();
  const CliResult down = amy.Run({"sync"});
  EXPECT_EQ(down.status, 1);
  EXPECT_THAT(down.err, HasSubstr("synchronization failed"));
  // A file that is not a store is refused and left as it is.
  WriteWholeFile(amy.storePath(), "not a store at all");
  const CliResult damaged = amy.Run({"ls"});
  EXPECT_EQ(damaged.status, 2);
  EXPECT_THAT(damaged.err, HasSubstr("cannot be opened"));
  // Comparing the whole content shows that ls neither repaired the file nor replaced it with a new
  // store.
  EXPECT_EQ(ReadWholeFile(amy.storePath()), "not a store at all");
}

}  // namespace
}  // namespace korvel::testing
