// SPDX-License-Identifier: Apache-2.0
// The add-in's connection against the real KorvelServer program: one full round of connect,
// login, lists, folder and item commands. On the SQLite database korvel-setup makes (items in
// files) over plain TCP and over TLS pinned to the server's certificate, and on a PostgreSQL
// database of the test server (items in the database).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "addin/server_connection.h"
#include "platform/database/connection.h"
#include "platform/net/tls.h"
#include "tests/addin/postgres_server_config.h"
#include "tests/server/server_harness.h"
#include "tests/support/test_databases.h"

namespace korvel::addin {
namespace {

// The fixed seed makes equal sizes give equal bytes, so a failing round can be repeated. Each byte
// lies in 0 to 15, which leaves its upper four bits zero.
std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::mt19937 generator(4711);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator() % 16);  // compressible
  return bytes;
}

// Expects a client that is connected but not logged in. The steps build on each other: the user id
// owns the new folder, the folder id selects the list, and the item id drives download, update and
// deletion. A failed ASSERT leaves only this function, not the calling test.
void FullRound(CServerConnection& client) {
  std::string guid;
  ASSERT_EQ(client.GetServerGUID(guid), 0);
  EXPECT_FALSE(guid.empty());
  ASSERT_EQ(client.Login("admin", "secret"), 0);
  const std::int32_t me = client.GetUserID();
  EXPECT_GT(me, 0);
  std::string serverTime;
  EXPECT_EQ(client.GetServerTime(serverTime), 0);
  EXPECT_EQ(serverTime.size(), 17u);
  std::array<std::int32_t, 2> clientOptions{};
  EXPECT_EQ(client.GetClientOptions(clientOptions), 0);
  std::array<std::int32_t, 3> serverOptions{};
  EXPECT_EQ(client.GetServerOptions(serverOptions), 0);
  std::vector<UserListEntry> users;
  ASSERT_EQ(client.GetListUsers(users), 0);
  // Fatal, because the next line reads the first entry and an empty vector has none.
  ASSERT_FALSE(users.empty());
  EXPECT_EQ(users[0].UserName, "admin");

  NewFolderRequest request;
  // The two escapes are the UTF-8 bytes of one non-ASCII letter, so the comparison with the listed
  // name below also checks that such names survive the trip.
  request.FolderName = "Shared \xC3\xA4 notes";
  request.ParentID = -1;
  request.Owner = me;
  request.FolderType = 5;
  std::int32_t folderId = 0;
  OleDate folderStamp = 0;
  ASSERT_EQ(client.NewFolder(folderId, folderStamp, request), 0);
  EXPECT_GT(folderId, 0);
  EXPECT_GT(folderStamp, 0);

  std::vector<ServerFolderRecord> folders;
  ASSERT_EQ(client.GetListFolders(folders), 0);
  // Searched by id, since the list may hold other folders; the fatal check after it keeps the end
  // iterator from being dereferenced.
  const auto folder = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.ID == folderId; });
  ASSERT_NE(folder, folders.end());
  EXPECT_EQ(folder->FolderName, request.FolderName);
  EXPECT_EQ(folder->UserID, me);

  // GetListItems takes no folder argument, so the folder has to be selected first. The empty list
  // is the baseline for the single item expected after the upload.
  ASSERT_EQ(client.SetCurrentFolder(folderId), 0);
  std::vector<RemoteItemRecord> items;
  ASSERT_EQ(client.GetListItems(items), 0);
  EXPECT_TRUE(items.empty());

  ItemPayload payload;
  payload.UserID = me;
  payload.FolderID = folderId;
  payload.data = RandomBytes(100 * 1024);
  CFramePacket upload;
  ASSERT_TRUE(upload.SetRequest(payload));
  std::int32_t itemId = 0;
  OleDate itemStamp = 0;
  ASSERT_EQ(client.NewItem(&upload, itemId, itemStamp), 0);
  EXPECT_GT(itemId, 0);

  ASSERT_EQ(client.GetListItems(items), 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ItemID, itemId);

  CFramePacket download;
  ASSERT_EQ(client.GetItem(itemId, &download), 0);
  EXPECT_EQ(download.FolderID(), folderId);
  EXPECT_EQ(download.Data(), payload.data);

  // Goes from 102400 bytes down to 300. The same download packet is used again below, so bytes
  // left over from the longer item would make the comparison fail.
  payload.data.assign(300, 'u');
  ASSERT_TRUE(upload.SetRequest(payload));
  OleDate updatedStamp = 0;
  ASSERT_EQ(client.UpdateItem(itemId, &upload, updatedStamp), 0);
  // Equal stamps are accepted, because both changes may fall into the same tick of the clock.
  EXPECT_GE(updatedStamp, itemStamp);
  ASSERT_EQ(client.GetItem(itemId, &download), 0);
  EXPECT_EQ(download.Data(), payload.data);

  ASSERT_EQ(client.DeleteItem(itemId), 0);
  // The vector still holds one entry from the previous listing, so this passes only if the call
  // replaces the old contents.
  ASSERT_EQ(client.GetListItems(items), 0);
  EXPECT_TRUE(items.empty());
  // The deleted item is gone: the server answers with its refusal and the connection goes on.
  EXPECT_EQ(client.GetItem(itemId, &download), 110);
  EXPECT_EQ(client.DeleteFolder(folderId), 0);
  ASSERT_EQ(client.GetListFolders(folders), 0);
  EXPECT_TRUE(std::none_of(folders.begin(), folders.end(), [&](const auto& f) { return f.ID == folderId; }));
}

// One parameter set of the suite. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct RoundCase {
  const char* name;
  korvel::testing::TestEngine engine;
  bool tls;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const RoundCase& round, std::ostream* out) { *out << round.name; }

class ServerRound : public ::testing::TestWithParam<RoundCase> {};

// The configuration and the database are declared before the server, and the client after it.
// Destruction runs in reverse, so the server object goes before the things it was started with.
TEST_P(ServerRound, ConnectLoginListUploadDownloadDelete) {
  const RoundCase& round = GetParam();
  korvel::testing::ServerConfig config;
  std::uint16_t plain = 0;
  std::uint16_t secure = 0;
  std::unique_ptr<korvel::testing::TestDatabase> postgres;
  if (round.engine == korvel::testing::TestEngine::Sqlite) {
    std::tie(plain, secure) = config.UseFreePorts(2);
  } else {
    // The ports go into the PostgreSQL database only: a server that read the SQLite file
    // korvel-setup made would not listen on them.
    plain = korvel::testing::FreePort();
    // Two separate draws may return the same port, so the second is repeated until the plain and
    // the TLS port differ.
    do {
      secure = korvel::testing::FreePort();
    } while (secure == plain);
    postgres = std::make_unique<korvel::testing::TestDatabase>(round.engine);
    // Both FAIL and GTEST_SKIP return from the test body, so no server is started without its
    // database.
    if (!postgres->available()) {
      if (korvel::testing::PostgresRequired()) FAIL() << "the PostgreSQL test server is required";
      GTEST_SKIP() << "no PostgreSQL test server";
    }
    ASSERT_TRUE(korvel::testing::UsePostgres(config, *postgres, plain, secure));
  }
  korvel::testing::ServerProcess server(config);
  const std::uint16_t port = round.tls ? secure : plain;
  ASSERT_TRUE(server.WaitUntilListening(port)) << config.Stderr() << config.ServerLog();

  ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  options.replyTimeout = std::chrono::seconds(10);
  options.useTls = round.tls;
  // Set in the plain rounds too, where useTls is false.
  options.tls.pinnedSha256 = platform::net::CertificateFileSha256(config.certificateFile());
  CServerConnection client(options);
  // Success is 1 here, whereas the status calls in FullRound report success as 0.
  ASSERT_EQ(client.Connect("127.0.0.1", port, std::chrono::seconds(5)), 1) << client.GetLastErrorText();
  std::string schema, version;
  client.GetServerVersion(schema, version);
  EXPECT_EQ(schema, "1.1");
  EXPECT_EQ(version, "V1.0");
  // After a fatal failure inside, control comes back here and the connection is still closed by
  // the next line.
  FullRound(client);
  client.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Rounds, ServerRound,
                         ::testing::Values(RoundCase{"SqlitePlain", korvel::testing::TestEngine::Sqlite, false},
                                           RoundCase{"SqliteTls", korvel::testing::TestEngine::Sqlite, true},
                                           RoundCase{"PostgresPlain", korvel::testing::TestEngine::Postgres, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace korvel::addin
