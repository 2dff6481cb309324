// SPDX-License-Identifier: Apache-2.0
// The server killed with SIGKILL while it takes in or stores an UpdateItem of a large item:
// after a restart the item reads back whole, as the old version or the new one.
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/protocol/command_forms.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/test_databases.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;
using common::protocol::FormatCommand;

// 16,777,216 bytes: the mid-frame kill comes after about 8 MiB have been sent.
constexpr std::size_t kItemBytes = 16u * 1024 * 1024;

// Where in the update the kill lands; the later ones race the server's storing on purpose.
struct KillPoint {
  const char* name;
  // False sends only the first half of the frame's bytes, so the server can never have the
  // complete item.
  bool wholeFrame;
  // Counted from the end of the write, or from the reply when afterReply is set.
  std::chrono::milliseconds delay;
  // Needs wholeFrame, as the test then waits for the server's OK before it kills.
  bool afterReply;
};
// The points run in this order on one item, with pattern seeds 2 to 7; what one kill leaves behind
// is the old version for the next.
constexpr KillPoint kKillPoints[] = {
    {"mid-frame", false, 0ms, false},          {"frame sent", true, 0ms, false},
    {"frame sent + 2 ms", true, 2ms, false},   {"frame sent + 20 ms", true, 20ms, false},
    {"frame sent + 60 ms", true, 60ms, false}, {"after the reply", true, 0ms, true},
};

// Members are destroyed in reverse order, so the client goes before the server it is connected to.
struct Running {
  std::unique_ptr<ServerProcess> server;
  std::unique_ptr<ProtocolClient> client;
};

// Throws where a test would use ASSERT, because the fatal gtest macros can only be used in
// functions that return void.
Running StartAndLogin(const ServerConfig& config, std::uint16_t port) {
  Running r;
  r.server = std::make_unique<ServerProcess>(config);
  if (!r.server->WaitUntilListening(port)) throw std::runtime_error("the server does not listen: " + config.Stderr());
  std::string error;
  r.client = ProtocolClient::Connect(port, {}, &error);
  if (!r.client) throw std::runtime_error("cannot connect: " + error);
  std::string reply;
  if (!LoginWithRetry(*r.client, "admin", "secret", &reply)) {
    // Only the last 2000 characters of the log are quoted: a log of 5000 is cut from position
    // 3000.
    throw std::runtime_error("admin cannot log in: the reply was \"" + reply + "\"; server log: " +
                             config.ServerLog().substr(config.ServerLog().size() > 2000 ? config.ServerLog().size() - 2000 : 0));
  }
  return r;
}

struct StoreCase {
  TestEngine engine;
  bool itemsInDatabase;
};

class KillDuringUpdate : public ::testing::TestWithParam<StoreCase> {};

// Stores a first version and stops the server normally, then for each kill point starts it, sends
// an update, kills it, starts it again and compares the item with both candidates. PatternBytes
// gives the versions different bytes, so a mixture of the two matches neither.
TEST_P(KillDuringUpdate, ItemReadsBackWholeAsOldOrNewVersion) {
  ServerConfig config;
  // Made before the server starts and dropped after it ended (the object outlives it).
  std::optional<TestDatabase> postgres;
  // For SQLite the optional stays empty and PrepareServerData gets a null pointer. A missing
  // PostgreSQL server skips the case, unless the environment demands it.
  if (GetParam().engine == TestEngine::Postgres) {
    postgres.emplace(TestEngine::Postgres);
    if (!postgres->available()) {
      if (PostgresRequired()) FAIL() << "KORVEL_TEST_PG_REQUIRED=1 but the test PostgreSQL server is not set";
      GTEST_SKIP() << "no test PostgreSQL server (KORVEL_TEST_PG_HOST, _PORT, _USER)";
    }
  }
  const PreparedData data =
      PrepareServerData(config, GetParam().itemsInDatabase, postgres ? &postgres->settings() : nullptr);
  std::string current = PatternBytes(kItemBytes, 1);
  std::int32_t itemId = -1;
  {
    Running r = StartAndLogin(config, data.plainPort);
    ASSERT_EQ(r.client->Command("NewItem"), "OK\x04");
    ASSERT_TRUE(r.client->WriteBytes(UploadFrame(data.adminId, data.folderId, current)));
    const std::string reply = r.client->Receive().value_or("");
    ASSERT_EQ(reply.rfind("OK ", 0), 0u) << reply;
    // The ID follows "OK " at position 3, and atoi stops at the first character that is not a
    // digit.
    itemId = std::atoi(reply.c_str() + 3);
    r.server->Signal(SIGTERM);
    ASSERT_TRUE(r.server->WaitExit(15s).has_value());
  }

  unsigned seed = 2;
  for (const KillPoint& point : kKillPoints) {
    SCOPED_TRACE(point.name);
    const std::string next = PatternBytes(kItemBytes, seed++);
    Running r = StartAndLogin(config, data.plainPort);
    ASSERT_EQ(r.client->Command(FormatCommand("UpdateItem", {itemId})), "OK\x04");
    const std::string frame = UploadFrame(data.adminId, data.folderId, next);
    ASSERT_TRUE(r.client->WriteBytes(point.wholeFrame ? frame : frame.substr(0, frame.size() / 2)));
    if (point.afterReply) {
      const std::string reply = r.client->Receive().value_or("");
      // The space after the ID keeps item 1 from matching a reply about item 12.
      ASSERT_EQ(reply.rfind("OK " + std::to_string(itemId) + " ", 0), 0u) << reply;
    }
    std::this_thread::sleep_for(point.delay);
    // SIGKILL cannot be caught, so no cleanup of the server runs. What it had already written
    // stays with the operating system, so this tests a dying process and not a power failure.
    r.server->Signal(SIGKILL);
    // The old process must be gone before the next one starts on the same port and data.
    ASSERT_TRUE(r.server->WaitExit(15s).has_value());
    r.client.reset();

    Running after = StartAndLogin(config, data.plainPort);
    std::string read;
    ASSERT_TRUE(DownloadItem(*after.client, itemId, read)) << "the item cannot be read after the kill";
    ASSERT_EQ(read.size(), kItemBytes);
    const bool isOld = read == current;
    const bool isNew = read == next;
    EXPECT_TRUE(isOld || isNew) << "the item is neither the old nor the new version";
    if (point.afterReply) {
      EXPECT_TRUE(isNew) << "an acknowledged update was lost";
    }
    if (!point.wholeFrame) {
      EXPECT_TRUE(isOld) << "half a frame changed the item";
    }
    // Either version may survive a kill that races the storing, so the next round must compare
    // with what was really found. If the update with seed 4 got through, the next point accepts
    // seed 4 or 5.
    if (isNew) current = next;
    after.server->Signal(SIGTERM);
    ASSERT_TRUE(after.server->WaitExit(15s).has_value());
  }
}

// Uploads of several clients at once, killed with SIGKILL: after the restart no temporary file
// and no file that no row names is left in the item folders, every row's file is there, and
// the server log says what went.
TEST(KillDuringUploads, NoLeftoverFileStaysAfterARestart) {
  ServerConfig config;
  const PreparedData data = PrepareServerData(config);  // items in files, as korvel-setup makes them
  const std::string folderDir = config.korvelFolder() + "/Data/Items/" + std::to_string(data.folderId);
  std::atomic<bool> stop{false};
  // Counts only uploads whose OK reached a client; the server may have stored more.
  std::atomic<int> stored{0};
  {
    Running r = StartAndLogin(config, data.plainPort);
    std::vector<std::thread> uploaders;
    for (int c = 0; c < 4; ++c) {
      // c is captured by value, because the loop changes it while the threads run.
      uploaders.emplace_back([&, c] {
        auto client = ProtocolClient::Connect(data.plainPort);
        const std::string user = c % 2 == 0 ? "admin" : kCheckUser;
        if (!client || !LoginWithRetry(*client, user, c % 2 == 0 ? "secret" : kCheckPassword)) return;
        const std::int32_t userId = c % 2 == 0 ? data.adminId : data.checkerId;
        for (unsigned n = 0; !stop.load() && n < 200; ++n) {
          if (client->Command("NewItem") != "OK\x04") return;
          if (!client->WriteBytes(UploadFrame(userId, data.folderId, PatternBytes(2u << 20, n + 100u * c)))) return;
          if (client->Receive().value_or("").rfind("OK ", 0) == 0) ++stored;
        }
      });
    }
    // Waits at most 200 times 10 ms, 2 seconds, for four acknowledged uploads; the 30 ms after it
    // let further uploads get under way before the kill.
    for (int i = 0; i < 200 && stored.load() < 4; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(30ms);
    r.server->Signal(SIGKILL);
    ASSERT_TRUE(r.server->WaitExit(15s).has_value());
    // Set only after the server has ended, so that the clients keep uploading up to the kill.
    stop.store(true);
    r.client.reset();
    for (auto& t : uploaders) t.join();
  }
  ASSERT_GT(stored.load(), 0);
  // A temporary file as earlier versions of the server wrote them.
  const std::string legacy = folderDir + "/.0123abcd-0000-4000-8000-00000000ffff.msz.77.tmp";
  // Planted while no server runs, so only the next start can remove it.
  WriteWholeFile(legacy, "half an upload");

  // The folder is read soon after this login, so the test expects the clearing to be done before
  // the server takes clients.
  Running after = StartAndLogin(config, data.plainPort);
  platform::db::ConnectionSettings settings;
  settings.database = config.databaseFile();
  platform::db::Error error;
  auto db = platform::db::Open(settings, &error);
  ASSERT_TRUE(db) << error.text;
  platform::db::Result rows;
  ASSERT_TRUE(db->query("select ID,Data from Items where FolderID=?", {data.folderId}, rows));
  // At least, not exactly: a row may have been committed whose reply the kill cut off.
  ASSERT_GE(rows.rowCount(), static_cast<std::size_t>(stored.load()));
  std::set<std::string> named;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) named.insert(rows.at(i, "Data").asText());
  std::vector<std::string> leftovers;
  std::size_t files = 0;
  // The iterator also returns names that begin with a dot, such as the planted temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(folderDir)) {
    const std::string name = entry.path().filename().string();
    ++files;
    if (named.count(name) == 0) leftovers.push_back(name);
  }
  // gtest evaluates the message only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(leftovers.empty()) << leftovers.size() << " leftover files, first " << leftovers.front();
  // With no leftovers each file has a row; equal counts then mean that no named file is missing.
  EXPECT_EQ(files, named.size()) << "every row's file is there";
  EXPECT_TRUE(config.WaitForLog("Removed the item file " + legacy, 1, 5000ms));
  std::string read;
  ASSERT_TRUE(DownloadItem(*after.client, static_cast<std::int32_t>(rows.at(0, "ID").asInt()), read));
  EXPECT_EQ(read.size(), 2u << 20);
}

// gtest wants unique test names of letters and digits, for example SqliteItemsInFiles.
std::string StoreName(const ::testing::TestParamInfo<StoreCase>& param) {
  return std::string(param.param.engine == TestEngine::Postgres ? "Postgres" : "Sqlite") +
         (param.param.itemsInDatabase ? "ItemsInDatabase" : "ItemsInFiles");
}

INSTANTIATE_TEST_SUITE_P(ItemStores, KillDuringUpdate,
                         ::testing::Values(StoreCase{TestEngine::Sqlite, false}, StoreCase{TestEngine::Sqlite, true},
                                           StoreCase{TestEngine::Postgres, false},
                                           StoreCase{TestEngine::Postgres, true}),
                         StoreName);

}  // namespace
}  // namespace korvel::testing
