// SPDX-License-Identifier: Apache-2.0
// A stream of malformed lines, bodies and frames, random and mutated from well-formed requests
// (fixed seeds, a bounded count), against the running server: it neither crashes nor hangs,
// and a normal client is served afterwards.
#include <signal.h>

#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "common/protocol/command_forms.h"
#include "tests/robustness/robustness_support.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kWorkers = 4;
constexpr int kCasesPerWorker = 100;

// Requests as the add-in sends them, with their line ends.
std::vector<std::string> WellFormedRequests(const PreparedData& data) {
  const std::string folder = std::to_string(data.folderId);
  const std::string frame = UploadFrame(data.adminId, data.folderId, PatternBytes(3000, 9));
  return {
      "Version\r\n",
      "GetServerGUID\r\n",
      common::protocol::FormatLoginCommand("admin", "secret") + "\r\n",
      "GetServerTime 1500\r\n",
      "GetClientOptions\r\nGetServerOptions\r\n",
      "GetListUsers\r\n",
      "GetListFolders\r\n",
      "SetCurrentFolder " + folder + "\r\nGetListItems\r\n",
      "GetFolderAccess " + folder + " " + std::to_string(data.adminId) + "\r\n",
      "SetFolderAccess " + folder + " " + std::to_string(data.adminId) + " 15\r\n",
      "GetItem 1\r\n",
      "DeleteItem 2\r\n",
      "NewFolder\r\nFolderName\x01Sub\r\nParentID\x01" + folder + "\r\nOwner\x01" + std::to_string(data.adminId) +
          "\r\nFolderType\x01" "1\r\nFolderTypeEx\x01" "0\r\nDescription\x01" "d\r\nSystemFolder\x01" "0\r\nEnd\x01\r\n",
      "CommitFolders\r\n" + folder + "\x01" "0\x01Renamed\r\n77\x01" "1\x01X\r\nEnd\x01\r\n",
      "NewItem\r\n" + frame,
      "UpdateItem 1\r\n" + frame,
  };
}

std::string RandomBytes(std::mt19937& rng, std::size_t size) {
  static const char kSpecial[] = {'\n', '\r', '\x01', '\0', ' ', '-', '9'};
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    const unsigned r = rng();
    b = (r & 7) == 0 ? kSpecial[(r >> 3) % sizeof kSpecial] : static_cast<char>(r >> 8);
  }
  return bytes;
}

// One malformed input, made from a well-formed request or from nothing.
std::string MakeCase(std::mt19937& rng, const std::vector<std::string>& requests, const PreparedData& data) {
  std::string s = requests[rng() % requests.size()];
  auto at = [&](std::size_t size) { return size == 0 ? 0 : rng() % size; };
  switch (rng() % 9) {
    case 0:  // random bytes with line ends among them
      return RandomBytes(rng, 1 + rng() % 2000);
    case 1:  // a few bytes flipped
      for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n && !s.empty(); ++i) s[at(s.size())] ^= static_cast<char>(1 + rng() % 255);
      return s;
    case 2:  // cut short
      return s.substr(0, at(s.size()));
    case 3:  // something put in
      return s.insert(at(s.size()), RandomBytes(rng, 1 + rng() % 64));
    case 4: {  // a number replaced by an extreme one
      static const char* kNumbers[] = {"-1", "0", "2147483647", "2147483648", "-2147483649", "99999999999999999999",
                                       "", "0x10", "1e9", "--5"};
      const std::size_t digit = s.find_first_of("0123456789");
      if (digit == std::string::npos) return s + kNumbers[rng() % 10];
      const std::size_t end = s.find_first_not_of("0123456789", digit);
      return s.replace(digit, end == std::string::npos ? std::string::npos : end - digit, kNumbers[rng() % 10]);
    }
    case 5: {  // a body far too long, or a body that never ends
      std::string body = rng() % 2 ? "NewFolder\r\n" : "CommitFolders\r\n";
      const int lines = 1 + static_cast<int>(rng() % 3000);
      for (int i = 0; i < lines; ++i) body += rng() % 2 ? "FolderName\x01" "abc\r\n" : "5\x01" "1\x01Team\r\n";
      return body;
    }
    case 6: {  // an upload frame with a broken head or parts
      std::string frame = UploadFrame(data.adminId, data.folderId, PatternBytes(1 + rng() % 5000, rng()));
      const std::size_t field = rng() % 3 == 0 ? 1 : rng() % 2 ? 5 : frame.size() - 4;
      for (int i = 0; i < 4 && field + i < frame.size(); ++i) frame[field + i] = static_cast<char>(rng());
      if (rng() % 3 == 0) frame.resize(at(frame.size()));
      return (rng() % 2 ? "NewItem\r\n" : "UpdateItem 1\r\n") + frame;
    }
    case 7:  // random bytes where a frame belongs
      return (rng() % 2 ? "NewItem\r\n" : "UpdateItem 1\r\n") + RandomBytes(rng, rng() % 64);
    default:  // a line without an end, longer than any line may be
      return std::string(4096 + rng() % 70000, static_cast<char>('A' + rng() % 26));
  }
}

// Reads what the server answers until it is quiet or gone (bounded).
void Drain(ProtocolClient& client) {
  client.stream().setReadTimeout(30ms);
  char buffer[8192];
  const auto deadline = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < deadline) {
    if (client.stream().read(buffer, sizeof buffer) == 0) break;
  }
}

TEST(MalformedInput, ServerNeitherCrashesNorHangsAndServesANormalClientAfterwards) {
  ServerConfig config;
  const PreparedData data = PrepareServerData(config);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(data.plainPort)) << config.Stderr();
  const std::vector<std::string> requests = WellFormedRequests(data);

  std::atomic<int> refused{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      std::mt19937 rng(20261219u + static_cast<unsigned>(w));
      for (int i = 0; i < kCasesPerWorker; ++i) {
        const bool logIn = rng() % 2 == 0;
        const std::string input = MakeCase(rng, requests, data);
        auto client = ProtocolClient::Connect(data.plainPort);
        if (!client) {
          ++refused;
          continue;
        }
        if (logIn) client->Command(common::protocol::FormatLoginCommand("admin", "secret"));
        client->WriteBytes(input);
        Drain(*client);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(refused.load(), 0) << "connections were refused";
  ASSERT_TRUE(server.Running()) << config.Stderr();

  EXPECT_EQ(NormalSession(data.plainPort, data, false), "");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(20s), 0) << "the server did not stop cleanly";
  const std::string stderrText = config.Stderr();
  EXPECT_EQ(stderrText.find("runtime error"), std::string::npos) << stderrText;
  EXPECT_EQ(stderrText.find("Sanitizer"), std::string::npos) << stderrText;
}

}  // namespace
}  // namespace korvel::testing
