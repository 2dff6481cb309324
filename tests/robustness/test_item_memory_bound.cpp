// SPDX-License-Identifier: Apache-2.0
// The bound on item bytes in memory across sessions, end to end: an upload that would take the
// server beyond it is refused with a clear status once its wait is over, the session goes on,
// and uploads within the bound are stored. (Peak memory is measured in the benchmark.)
#include <gtest/gtest.h>

#include "common/protocol/command_forms.h"
#include "tests/robustness/robustness_support.h"

namespace korvel::testing {
namespace {

TEST(ItemMemoryBound, AnUploadBeyondTheBoundIsRefusedAndTheSessionGoesOn) {
  ServerConfig config;
  const PreparedData data = PrepareServerData(config, /*itemsInDatabase=*/true);
  config.SetIni("ServerLimits", "MaxItemMemoryMB", "1");
  config.SetIni("ServerLimits", "TransferTimeoutSeconds", "1");
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(data.plainPort)) << config.Stderr();
  auto client = ProtocolClient::Connect(data.plainPort);
  ASSERT_TRUE(client && LoginWithRetry(*client, "admin", "secret"));

  ASSERT_EQ(client->Command("NewItem"), "OK\x04");
  ASSERT_TRUE(client->WriteBytes(UploadFrame(data.adminId, data.folderId, PatternBytes(3u << 20, 1))));
  EXPECT_EQ(client->Receive().value_or(""), "NO\x01");
  EXPECT_EQ(client->Command("Version").rfind("Version ", 0), 0u) << "the refused frame was not read as lines";

  const std::string small = PatternBytes(100 * 1024, 2);
  ASSERT_EQ(client->Command("NewItem"), "OK\x04");
  ASSERT_TRUE(client->WriteBytes(UploadFrame(data.adminId, data.folderId, small)));
  const std::string reply = client->Receive().value_or("");
  ASSERT_EQ(reply.rfind("OK ", 0), 0u) << reply;
  std::string back;
  ASSERT_TRUE(DownloadItem(*client, std::atoi(reply.c_str() + 3), back));
  EXPECT_EQ(back, small);
  EXPECT_TRUE(config.WaitForLog("MaxItemMemoryMB", 1, std::chrono::milliseconds(5000)));
}

}  // namespace
}  // namespace korvel::testing
