// SPDX-License-Identifier: Apache-2.0
// A user with only the create right on another user's folder tries to take it away with
// CommitFolders, moving it under a folder of his own: refused, and the owner still sees his
// folder where it was.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/protocol/command_forms.h"
#include "tests/robustness/robustness_support.h"

namespace korvel::testing {
namespace {

std::int32_t InsertFolder(platform::db::Connection& c, const std::string& name, std::int32_t owner) {
  std::int64_t id = 0;
  if (!c.insertReturningId("insert into Folders(FolderName,FolderType,FolderTypeEx,Description,ShowItemCount,"
                           "SaveAsRivader,Parent,UserID,SystemFolder,InheritParentAccess,LastItemUpdate) "
                           "values(?,0,0,'',0,0,0,?,0,0,'20260101000000000')",
                           {name, owner}, id)) {
    throw std::runtime_error(c.lastError().text);
  }
  return static_cast<std::int32_t>(id);
}

void Grant(platform::db::Connection& c, std::int32_t user, std::int32_t folder, int level) {
  if (!c.exec("insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,?)",
              {user, folder, level})) {
    throw std::runtime_error(c.lastError().text);
  }
}

// The ParentID of the folder in the user's folder list; -2 when the folder is not listed.
std::int32_t ListedParent(ProtocolClient& client, std::int32_t folder) {
  if (client.Command("GetListFolders") != "OK\x01") return -2;
  std::int32_t parent = -2;
  bool inFolder = false;
  for (int n = 0; n < 10000; ++n) {
    const auto line = client.Receive();
    if (!line || *line == "OK\x02") break;
    if (line->rfind("ID\x01", 0) == 0) inFolder = std::atoi(line->c_str() + 3) == folder;
    if (inFolder && line->rfind("ParentID\x01", 0) == 0) parent = std::atoi(line->c_str() + 9);
  }
  return parent;
}

TEST(FolderMove, ACreateRightAloneCannotTakeAFolderAwayFromItsOwner) {
  ServerConfig config;
  const PreparedData data = PrepareServerData(config);
  std::int32_t taken = 0;
  std::int32_t own = 0;
  {
    platform::db::ConnectionSettings settings;
    settings.database = config.databaseFile();
    platform::db::Error error;
    auto c = platform::db::Open(settings, &error);
    ASSERT_TRUE(c) << error.text;
    taken = InsertFolder(*c, "Admin's", data.adminId);
    Grant(*c, data.adminId, taken, 15);
    Grant(*c, data.checkerId, taken, 2);  // create only
    own = InsertFolder(*c, "Checker's", data.checkerId);
    Grant(*c, data.checkerId, own, 15);
  }
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(data.plainPort)) << config.Stderr();

  auto checker = ProtocolClient::Connect(data.plainPort);
  ASSERT_TRUE(checker && LoginWithRetry(*checker, kCheckUser, kCheckPassword));
  ASSERT_TRUE(checker->Send(common::protocol::FormatCommitFoldersCommand({{taken, own, "Admin's"}})));
  EXPECT_EQ(checker->Receive().value_or(""), "OK\x03") << "the move was applied";

  auto owner = ProtocolClient::Connect(data.plainPort);
  ASSERT_TRUE(owner && LoginWithRetry(*owner, "admin", "secret"));
  EXPECT_EQ(ListedParent(*owner, taken), 0) << "the owner no longer sees his folder at the top";
}

}  // namespace
}  // namespace korvel::testing
