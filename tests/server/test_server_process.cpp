// SPDX-License-Identifier: Apache-2.0
// The real KorvelServer program, started in a configured data folder, talked to over plain
// TCP and TLS on loopback, and stopped with SIGTERM and with -q.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/protocol/command_forms.h"
#include "common/protocol/frame_packet.h"
#include "common/protocol/frame_reader.h"
#include "platform/net/listener.h"
#include "tests/server/server_harness.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;
using common::protocol::FormatLoginCommand;

// Starts the built server and setup programs as child processes and judges them from outside: by
// exit status, by replies on loopback connections and by the server and event logs. A test first
// builds a ServerConfig, picks ports and changes settings, and only then starts a ServerProcess,
// which reads them at its start. It waits for a listener before it connects, and usually ends with
// a signal and WaitExit. This constant bounds such waits, so a server that hangs fails the test
// instead of blocking it.
constexpr auto kExitBound = 15000ms;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

#if defined(KORVEL_E2E_FREE_PORTS)

TEST(ServerProcess, AnswersOnBothPortsAndStopsOnSigterm) {
  ServerConfig config;
  // The argument is the UseSsl setting: 0 opens the plain port, 1 the TLS port, and 2 both.
  auto [plain, secure] = config.UseFreePorts(2);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
  ASSERT_TRUE(server.WaitUntilListening(secure)) << config.Stderr();

  auto client = ProtocolClient::Connect(plain);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Command("Version"), "Version 1.1 V1.0");
  std::string error;
  // The client is given the server's own certificate file to check the TLS connection against, and
  // the error text tells why a handshake failed.
  auto tlsClient = ProtocolClient::Connect(secure, config.certificateFile(), &error);
  ASSERT_TRUE(tlsClient) << error;
  EXPECT_EQ(tlsClient->Command("Version"), "Version 1.1 V1.0");
  // A result of 0 from this rfind means that the reply starts with the text.
  EXPECT_EQ(tlsClient->Command(FormatLoginCommand("admin", "secret")).rfind("OK 1 0", 0), 0u);

  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(kExitBound), 0);
  // Read after the exit, when the last line about the disconnect has been written.
  const std::string log = config.ServerLog();
  EXPECT_TRUE(Contains(log, "accepting connections on port " + std::to_string(plain))) << log;
  EXPECT_TRUE(Contains(log, "The server disconnected")) << log;
}

TEST(ServerProcess, UseSslChoosesTheListeners) {
  const struct {
    int useSsl;
    bool plainOpen;
    // The value 7 stands for a number other than 0 and 1, and opens both listeners.
    bool secureOpen;
  } cases[] = {{0, true, false}, {1, false, true}, {7, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.useSsl);
    ServerConfig config;
    auto [plain, secure] = config.UseFreePorts(c.useSsl);
    ServerProcess server(config);
    // Waits for a port that this case does open; waiting for the other one would only run into the
    // time limit.
    ASSERT_TRUE(server.WaitUntilListening(c.plainOpen ? plain : secure)) << config.Stderr();
    // The TLS listener opens after the plain one.
    if (c.plainOpen && c.secureOpen) {
      ASSERT_TRUE(server.WaitUntilListening(secure)) << config.Stderr();
    }
    if (c.plainOpen) {
      EXPECT_TRUE(ProtocolClient::Connect(plain));
    }
    if (c.secureOpen) {
      EXPECT_TRUE(ProtocolClient::Connect(secure, config.certificateFile()));
    }
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(kExitBound), 0);
    // A port the server does not use may be taken by a parallel test, so the log tells.
    const std::string log = config.ServerLog();
    // Each port's line must be there exactly when its listener was expected, so an additional
    // listener fails the case as well as a lacking one.
    EXPECT_EQ(Contains(log, "accepting connections on port " + std::to_string(plain)), c.plainOpen) << log;
    EXPECT_EQ(Contains(log, "accepting connections on port " + std::to_string(secure)), c.secureOpen) << log;
  }
}

TEST(ServerProcess, SecondInstanceStopsAtTheNamedObject) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  ServerProcess first(config);
  // The first instance must be up before the second starts; otherwise either of them could be the
  // one that is turned away.
  ASSERT_TRUE(first.WaitUntilListening(plain)) << config.Stderr();

  // Uses the same configuration, hence the same data folder and port as the first.
  ServerProcess second(config);
  auto status = second.WaitExit(kExitBound);
  // An empty status means that the process was still running when the bound passed, so it has to
  // be ruled out before the value is read.
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_TRUE(Contains(config.EventLog(), "Service stopped failed.")) << config.EventLog();

  // The first one still serves.
  auto client = ProtocolClient::Connect(plain);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Command("Version"), "Version 1.1 V1.0");
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitExit(kExitBound), 0);
}

TEST(ServerProcess, QuitSwitchStopsTheRunningServer) {
  // The switch is taken with a dash or a slash and in either case of the letter.
  for (const char* quit : {"-q", "/Q"}) {
    SCOPED_TRACE(quit);
    ServerConfig config;
    auto [plain, secure] = config.UseFreePorts(0);
    ServerProcess server(config);
    ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
    std::string output;
    // The quitting program is a second process with the same environment, which is how it finds
    // the running server. Its status and that of the server are checked separately.
    EXPECT_EQ(RunToEnd({KORVEL_SERVER_PROGRAM, quit}, config.Environment(), kExitBound, &output), 0) << output;
    EXPECT_EQ(server.WaitExit(kExitBound), 0);
    EXPECT_TRUE(Contains(config.EventLog(), "The service quit.")) << config.EventLog();
    // With nothing running, -q fails.
    EXPECT_NE(RunToEnd({KORVEL_SERVER_PROGRAM, quit}, config.Environment(), kExitBound, &output), 0);
  }
}

TEST(ServerProcess, InstallRunQuitUninstallWithThePidFileBackEnd) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  const std::string registration = config.korvelFolder() + "/run/KorvelService.service";
  // Every step must exit with 0. A failure names the option and shows the output, but the steps
  // after it still run.
  auto run = [&](const char* option) {
    std::string output;
    int status = RunToEnd({KORVEL_SERVER_PROGRAM, option}, config.Environment(), kExitBound, &output);
    EXPECT_EQ(status, 0) << option << ": " << output;
  };
  run("-i");
  // Kept to compare with after the second installation, which must leave the file as it is, byte
  // for byte.
  const std::string installed = ReadWholeFile(registration);
  EXPECT_TRUE(Contains(installed, std::string("ExecStart=") + KORVEL_SERVER_PROGRAM)) << installed;
  run("-I");  // installing twice leaves the first installation
  EXPECT_EQ(ReadWholeFile(registration), installed);
  run("-r");
  // Whatever happens below, the detached server does not outlive the test.
  struct QuitAtEnd {
    // Holds its own copy of the environment for use in the destructor.
    std::vector<std::string> env;
    // Runs on each way out of the test, also after a failed ASSERT. When the server was already
    // stopped below, this -q finds nothing to stop and its status is ignored.
    ~QuitAtEnd() { RunToEnd({KORVEL_SERVER_PROGRAM, "-q"}, env, 15000ms); }
  } quitAtEnd{config.Environment()};
  // There is no wait for the listener here: a run with -r that has returned must already have a
  // server that accepts connections.
  auto client = ProtocolClient::Connect(plain);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Command("Version"), "Version 1.1 V1.0");
  // Closes the connection first, so that the stop is tried without a client.
  client.reset();
  run("-q");
  EXPECT_TRUE(Contains(config.ServerLog(), "The server disconnected")) << config.ServerLog();
  run("-u");
  // An empty text is what the test takes as the sign that the registration is gone.
  EXPECT_TRUE(ReadWholeFile(registration).empty());
}

TEST(ServerProcess, ListenerFailuresEndTheProcessWithAFailure) {
  {
    SCOPED_TRACE("busy port");
    ServerConfig config;
    // Both listeners are configured, so that one can open while the other fails. The first block
    // blocks the plain port, the second spoils TLS.
    auto [plain, secure] = config.UseFreePorts(2);
    platform::net::SocketError error;
    // Takes the port before the server starts and keeps it until the end of the block, after the
    // server has exited.
    auto holder = platform::net::Listener::Listen("", plain, 5, error);
    ASSERT_TRUE(holder) << error.text;
    ServerProcess server(config);
    auto status = server.WaitExit(kExitBound);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    const std::string message = "Port " + std::to_string(plain) +
                                " has to take up other programs, please select the other port, and restart the service";
    // The message must reach both logs, since each is read on its own.
    EXPECT_TRUE(Contains(config.EventLog(), message)) << config.EventLog();
    EXPECT_TRUE(Contains(config.ServerLog(), message)) << config.ServerLog();
    EXPECT_TRUE(Contains(config.EventLog(), "The server connection error,to check the log to find the error."));
    // The TLS listener that did open is closed again.
    const std::string log = config.ServerLog();
    EXPECT_TRUE(Contains(log, "accepting connections on port " + std::to_string(secure))) << log;
    EXPECT_TRUE(Contains(log, "The server disconnected")) << log;
  }
  {
    SCOPED_TRACE("missing certificate");
    ServerConfig config;
    auto [plain, secure] = config.UseFreePorts(2);
    // The certificate is removed after the configuration was made and before the start. If the
    // removal failed, the server would start normally and the test would say nothing about the
    // failure.
    ASSERT_EQ(std::remove(config.certificateFile().c_str()), 0);
    ServerProcess server(config);
    auto status = server.WaitExit(kExitBound);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    // The plain listener had opened; it is closed with the failed TLS one.
    const std::string log = config.ServerLog();
    EXPECT_TRUE(Contains(log, "accepting connections on port " + std::to_string(plain))) << log;
    // The plain listener's line is there and the TLS one's is not, so the failure lies between the
    // two.
    EXPECT_FALSE(Contains(log, "accepting connections on port " + std::to_string(secure))) << log;
    EXPECT_TRUE(Contains(log, "The server disconnected")) << log;
  }
}

TEST(ServerProcess, StartFailuresOfTheSettingsAndTheDatabaseEndWithAFailure) {
  const struct {
    const char* name;
    // A plain function pointer is enough, because none of the lambdas in the table captures
    // anything.
    void (*spoil)(ServerConfig&);
    const char* event;
  } cases[] = {
      {"no settings file", [](ServerConfig& c) { std::remove(c.iniFile().c_str()); }, "Ini file read error."},
      {"unknown database type", [](ServerConfig& c) { c.SetIni("DataBaseInfo", "DataBaseType", "2"); },
       "Ini file read error."},
      {"database without tables",
       [](ServerConfig& c) { c.SetIni("ACCESSInfo", "BaseName", c.dataFolder() + "/empty.db"); },
       "Unable to get DB connection data."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerConfig config;
    config.UseFreePorts(0);
    // Runs after the ports are chosen and before the process starts, as the settings are read at
    // startup.
    c.spoil(config);
    ServerProcess server(config);
    auto status = server.WaitExit(kExitBound);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    // Each cause has its own event text; the general line about the failed stop comes in addition
    // to it.
    EXPECT_TRUE(Contains(config.EventLog(), c.event)) << config.EventLog();
    EXPECT_TRUE(Contains(config.EventLog(), "Service stopped failed.")) << config.EventLog();
  }
}

TEST(ServerProcess, StopWithIdleClientsAndOneMidUploadEndsWithinTheBound) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
  // Three clients only ask for the version and then stay silent, so the stop finds sessions that
  // wait for a command.
  std::vector<std::unique_ptr<ProtocolClient>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(ProtocolClient::Connect(plain));
    ASSERT_TRUE(idle.back());
    EXPECT_EQ(idle.back()->Command("Version"), "Version 1.1 V1.0");
  }
  auto uploader = ProtocolClient::Connect(plain);
  ASSERT_TRUE(uploader);
  // Only the probe connection of WaitUntilListening ends before the stop.
  ASSERT_TRUE(config.WaitForLog(") disconnected on socket", 1, 10000ms)) << config.ServerLog();
  ASSERT_EQ(uploader->Command(FormatLoginCommand("admin", "secret")), "OK 1 0");
  // After this go-ahead the server expects a frame. The head that follows is 01 and then 00 10 00
  // 00, which is 0x1000 or 4096 with the lowest byte first. Its length of 5 is given because the
  // text contains zero bytes, which would end it early.
  ASSERT_EQ(uploader->Command("NewItem"), "OK\x04");
  // The frame head announces 4096 bytes; only a few follow.
  ASSERT_TRUE(uploader->WriteBytes(std::string("\x01\x00\x10\x00\x00", 5) + "1\x01"
                                                                            "1\x01"));

  const auto started = std::chrono::steady_clock::now();
  server.Signal(SIGTERM);
  auto status = server.WaitExit(kExitBound);
  ASSERT_TRUE(status.has_value()) << "the server did not stop";
  EXPECT_EQ(*status, 0);
  // Tighter than the bound of WaitExit, so a stop that sits out a long read on the unfinished
  // upload fails here even though the process does exit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6500ms);
  for (auto& client : idle) EXPECT_TRUE(client->WaitClosed(2000ms));
  EXPECT_TRUE(uploader->WaitClosed(2000ms));
  // The first and the last disconnect line are compared below by position. Equal positions mean
  // that there is just one, the line of the probe that was waited for above.
  const std::string log = config.ServerLog();
  EXPECT_FALSE(Contains(log, "did not end within")) << log;
  // Connections that end with the stop change no table and write no disconnect line.
  EXPECT_EQ(log.find(") disconnected on socket"), log.rfind(") disconnected on socket")) << log;
}

TEST(ServerProcess, SimultaneousLoginsOfOneUserAdmitExactlyOne) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  // Room for every connection at once; with the default 5 the kernel delays the rest.
  config.SetIni("ServerSettingServer", "Listen Backlog", "200");
  // All of them come from one address and have not logged in yet.
  config.SetIni("ServerLimits", "MaxClientsNotLoggedInPerAddress", "100");
  // Both limits are above the 64 clients used here, so none is turned away for its number and each
  // reply comes from the login itself.
  config.SetIni("ServerLimits", "MaxClientsNotLoggedIn", "100");
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();

  constexpr int kClients = 64;
  std::vector<std::unique_ptr<ProtocolClient>> clients(kClients);
  // All connections are made before the first login, so the logins and not the connects compete.
  for (auto& client : clients) {
    client = ProtocolClient::Connect(plain);
    ASSERT_TRUE(client);
  }
  std::atomic<int> ready{0};
  std::vector<std::string> replies(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      // Each thread counts itself in and then spins until all 64 are there, so the logins leave as
      // close together as possible.
      ready.fetch_add(1);
      while (ready.load() < kClients) std::this_thread::yield();
      // Each thread writes only its own element, and the replies are read after the joins, so no
      // lock is needed.
      replies[i] = clients[i]->Command(FormatLoginCommand("admin", "secret"));
    });
  }
  for (auto& t : threads) t.join();
  int admitted = 0;
  int refused = 0;
  for (const std::string& reply : replies) {
    // Any other reply counts in neither sum, so a single odd one breaks the total of 1 and 63.
    if (reply == "OK 1 0") ++admitted;
    if (reply == "NO\x03") ++refused;
  }
  EXPECT_EQ(admitted, 1);
  EXPECT_EQ(refused, kClients - 1);

  // A second Login on the admitted connection is refused as well; after that connection
  // leaves, the user can log in again at once from another one.
  for (int i = 0; i < kClients; ++i) {
    if (replies[i] != "OK 1 0") continue;
    EXPECT_EQ(clients[i]->Command(FormatLoginCommand("admin", "secret")), "NO\x03");
    // Closes the connection that holds the user, which frees the user for the loop below.
    clients[i].reset();
  }
  bool again = false;
  // At most 100 tries with 20 ms between them, about two seconds of waiting. Each try uses a new
  // connection, which closes at the end of its round.
  for (int attempt = 0; attempt < 100 && !again; ++attempt) {
    auto client = ProtocolClient::Connect(plain);
    ASSERT_TRUE(client);
    again = client->Command(FormatLoginCommand("admin", "secret")) == "OK 1 0";
    if (!again) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(again);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(kExitBound), 0);
}

// A client that closes its connection and logs in again at once (the add-in between two runs,
// its wizard between two pages) is let in every time, also before the server has seen the close;
// a connection that is still there keeps its user.
TEST(ServerProcess, AUserWhoReconnectsAtOnceIsLoggedInEveryTime) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
  int refused = 0;
  for (int round = 0; round < 100; ++round) {
    // The client is destroyed at the end of each round and the next round connects without a
    // pause, so the server may still have the old session when the new login arrives.
    auto client = ProtocolClient::Connect(plain);
    ASSERT_TRUE(client);
    if (client->Command(FormatLoginCommand("admin", "secret")) != "OK 1 0") ++refused;
  }
  EXPECT_EQ(refused, 0);
  auto holder = ProtocolClient::Connect(plain);
  auto other = ProtocolClient::Connect(plain);
  ASSERT_TRUE(holder && other);
  // Tries until the holder has the user, and stops at the first success, as another login on a
  // logged-in connection is refused.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (holder->Command(FormatLoginCommand("admin", "secret")) == "OK 1 0") break;
    std::this_thread::sleep_for(20ms);
  }
  // The holder's connection is still open, so its user cannot be taken over. One try is enough,
  // since a refusal is what is expected.
  EXPECT_EQ(other->Command(FormatLoginCommand("admin", "secret")), "NO\x03");
  // The refused login of the other client must not have ended the holder's session.
  EXPECT_EQ(holder->Command("Version").rfind("Version ", 0), 0u);
}

TEST(ServerProcess, IdleConnectionsAreClosedAndClientsAboveTheCapRefused) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  // One second is long enough for the few steps up to the third client and short enough to see the
  // idle close within the test.
  config.SetIni("ServerLimits", "IdleLimitSeconds", "1");
  config.SetIni("ServerLimits", "MaxClients", "2");
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
  // The probe connection of WaitUntilListening has gone before the counted ones come.
  ASSERT_TRUE(config.WaitForLog(") disconnected on socket", 1, 10000ms)) << config.ServerLog();

  auto first = ProtocolClient::Connect(plain);
  auto second = ProtocolClient::Connect(plain);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Command("Version"), "Version 1.1 V1.0");
  EXPECT_EQ(second->Command("Version"), "Version 1.1 V1.0");
  // The connect itself succeeds, because the kernel completes it. The refusal shows as a close by
  // the server and a line in its log.
  auto third = ProtocolClient::Connect(plain);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->WaitClosed(5000ms));
  EXPECT_TRUE(Contains(config.ServerLog(), "Refused the client(127.0.0.1) connection")) << config.ServerLog();

  // Both idle ones are closed after the idle limit.
  EXPECT_TRUE(first->WaitClosed(10000ms));
  EXPECT_TRUE(second->WaitClosed(10000ms));
  // SIGINT stops the server like SIGTERM, with status 0.
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitExit(kExitBound), 0);
}

// The backlog of a listening socket as the kernel reports it (ss shows it as Send-Q).
std::optional<int> ListenBacklog(std::uint16_t port) {
  std::string output;
  // Lists the listening TCP sockets on this port, with numeric ports and without a heading, so the
  // first words read below belong to the socket itself.
  if (RunToEnd({"/usr/bin/ss", "-ltnH", "sport = :" + std::to_string(port)}, {}, 10000ms, &output) != 0) {
    return std::nullopt;
  }
  std::istringstream in(output);
  std::string state;
  int recvQ = 0;
  int sendQ = 0;
  // The columns are the state, Recv-Q and Send-Q. With no listener on the port the output is
  // empty, the read fails and the result is empty as well.
  if (!(in >> state >> recvQ >> sendQ)) return std::nullopt;
  return sendQ;
}

TEST(ServerProcess, ListenBacklogOutOfRangeGivesFive) {
  // Skipping leaves the test at once and reports it as skipped, so a machine without ss shows no
  // failure.
  if (::access("/usr/bin/ss", X_OK) != 0) GTEST_SKIP() << "ss is not installed";
  const struct {
    const char* stored;
    // 200 is the largest value that is kept; 0 and 201 lie just outside and fall back to 5. Linux
    // also cuts a backlog to net.core.somaxconn, so the last case needs at least 200 there.
    int expected;
  } cases[] = {{"0", 5}, {"201", 5}, {"200", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ServerConfig config;
    auto [plain, secure] = config.UseFreePorts(0);
    config.SetIni("ServerSettingServer", "Listen Backlog", c.stored);
    ServerProcess server(config);
    ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
    // An empty result equals no number, so a failed run of ss fails the check too.
    EXPECT_EQ(ListenBacklog(plain), c.expected);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(kExitBound), 0);
  }
}

TEST(ServerProcess, AnItemUploadedOverTlsIsStoredInAFileAndComesBack) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(1);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(secure)) << config.Stderr();
  auto client = ProtocolClient::Connect(secure, config.certificateFile());
  ASSERT_TRUE(client);
  ASSERT_EQ(client->Command(FormatLoginCommand("admin", "secret")), "OK 1 0");
  common::protocol::NewFolderBody body;
  body.folderName = "Shared";
  // User 1 is the admin who has just logged in, as the reply OK 1 0 tells.
  body.owner = 1;
  const std::string created = client->Command(common::protocol::FormatNewFolderCommand(body));
  ASSERT_EQ(created.rfind("OK ", 0), 0u) << created;
  // Skips the three characters of "OK "; the conversion stops at the space before the time stamp.
  // The check above keeps a refusal from reaching it.
  const int folderId = std::stoi(created.substr(3));
  EXPECT_EQ(client->Command("SetCurrentFolder " + std::to_string(folderId)), "OK\x03");

  // Ends with the byte that separates header fields, to show that data is taken by its length and
  // not searched for separators.
  const std::string data = "item bytes\x01\x02";
  common::CFramePacket upload;
  upload.SetHeaderText(common::CFramePacket::FormatUploadHeader(1, folderId, static_cast<int>(data.size())));
  // The header text is set and converted before the data is added and the frame serialized.
  upload.TextToBytes();
  upload.SetData(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  const auto& frame = upload.Serialize();
  ASSERT_EQ(client->Command("NewItem"), "OK\x04");
  ASSERT_TRUE(client->WriteBytes(std::string(frame.begin(), frame.end())));
  // No reply at all becomes an empty text, which fails the next check instead of ending the test
  // with an exception.
  const std::string stored = client->Receive().value_or("");
  ASSERT_EQ(stored.rfind("OK ", 0), 0u) << stored;
  const int itemId = std::stoi(stored.substr(3));

  // Items live in files under the item root, one folder per shared folder.
  const std::string itemFolder = config.korvelFolder() + "/Data/Items/" + std::to_string(folderId);
  ASSERT_TRUE(std::filesystem::is_directory(itemFolder)) << itemFolder;
  EXPECT_FALSE(std::filesystem::is_empty(itemFolder));

  // Sent without reading a line, because the answer is a binary frame that ReadFrame takes from
  // the stream.
  ASSERT_TRUE(client->Send("GetItem " + std::to_string(itemId)));
  common::ReceivedFrame received;
  client->stream().setReadTimeout(10000ms);
  ASSERT_EQ(common::ReadFrame(client->stream(), received), common::FrameReadStatus::kOk);
  common::CFramePacket download;
  ASSERT_TRUE(download.Parse(received.totalLength, received.rest.data(), received.rest.size(),
                             common::FrameHeaderKind::kDownload));
  // The ids compared below are filled in from the header text here, so this must come after Parse.
  ASSERT_TRUE(download.ParseDownloadHeader());
  EXPECT_EQ(download.itemId, itemId);
  EXPECT_EQ(download.folderId, folderId);
  const auto& back = download.ReceivedData();
  EXPECT_EQ(std::string(back.begin(), back.end()), data);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(kExitBound), 0);
}

TEST(KorvelSetup, ASecondRunKeepsTheConfigurationAndSetsOnlyThePassword) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  // The files are kept as the first run left them, so that the second run can be compared with
  // them byte for byte.
  const std::string ini = ReadWholeFile(config.iniFile());
  // The first run sets the largest listen queue the server honours.
  EXPECT_TRUE(Contains(ini, "Listen Backlog=200")) << ini;
  const std::string certificate = ReadWholeFile(config.certificateFile());
  std::string output;
  // The password goes in through standard input as one line, and the line end is not part of it,
  // as the login with "other" shows further down.
  ASSERT_EQ(RunToEnd({KORVEL_SETUP_PROGRAM, "--data-folder", config.dataFolder(), "--admin-password-stdin"}, {},
                     60000ms, &output, "other\n"),
            0)
      << output;
  EXPECT_EQ(ReadWholeFile(config.iniFile()), ini);
  EXPECT_EQ(ReadWholeFile(config.certificateFile()), certificate);
  EXPECT_TRUE(Contains(output, "Kept ")) << output;
  // No password on stdin, or an empty one, is refused and leaves the password as it was.
  for (const char* input : {"", "\n", "\r\n"}) {
    // An empty input, a bare LF and a bare CR LF all count as no password. Each run must fail, and
    // the login at the end shows that none of them changed anything.
    EXPECT_NE(RunToEnd({KORVEL_SETUP_PROGRAM, "--data-folder", config.dataFolder(), "--admin-password-stdin"}, {},
                       60000ms, &output, input),
              0)
        << output;
  }
  EXPECT_NE(RunToEnd({KORVEL_SETUP_PROGRAM, "--data-folder", config.dataFolder(), "--admin-password", ""}, {}, 60000ms,
                     &output),
            0)
      << output;

  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
  auto client = ProtocolClient::Connect(plain);
  ASSERT_TRUE(client);
  // The old password fails and the new one works, so only the one successful run had an effect.
  EXPECT_EQ(client->Command(FormatLoginCommand("admin", "secret")), "NO\x05");
  EXPECT_EQ(client->Command(FormatLoginCommand("admin", "other")), "OK 1 0");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(kExitBound), 0);
}

TEST(ServerProcess, SighupReopensTheLogAndTheServerGoesOn) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
  // The log file must exist before it can be moved away.
  ASSERT_TRUE(config.WaitForLog("accepting connections", 1, 15000ms)) << config.ServerLog();
  // What a log rotation does: the file moves away, then the server is told.
  std::filesystem::rename(config.serverLogFile(), config.serverLogFile() + ".1");
  server.Signal(SIGHUP);
  // The signal is taken on its own thread: connect until a line reaches a new file (bounded).
  bool reopened = false;
  // Up to 150 rounds of 100 ms give the signal about 15 seconds. Each round makes a new connection
  // because a line written before the reopening still goes to the moved file.
  for (int attempt = 0; attempt < 150 && !reopened; ++attempt) {
    auto client = ProtocolClient::Connect(plain);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->Command("Version"), "Version 1.1 V1.0");
    reopened = config.WaitForLog("Accepted the client", 1, 100ms);
  }
  EXPECT_TRUE(reopened);
  EXPECT_TRUE(server.Running());
  struct stat st {};
  ASSERT_EQ(::stat(config.serverLogFile().c_str(), &st), 0);
  // The mask drops the file type bits. The new file must be readable and writable for its owner,
  // readable for its group and closed to others.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(kExitBound), 0);
}

TEST(ServerProcess, AcceptedConnectionsKeepAlive) {
  if (::access("/usr/bin/ss", X_OK) != 0) GTEST_SKIP() << "ss is not installed";
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
  // Stays open until the end of the test, since ss is asked for established connections only.
  auto client = ProtocolClient::Connect(plain);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Command("Version"), "Version 1.1 V1.0");
  // The server's end of the connection carries the keepalive timer.
  std::string output;
  // Filtering by source port picks the server's end, because the client's end has this port as its
  // destination. The option o adds the timers to the output.
  ASSERT_EQ(RunToEnd({"/usr/bin/ss", "-tnoH", "state", "established", "sport = :" + std::to_string(plain)}, {}, 10000ms,
                     &output),
            0);
  EXPECT_TRUE(Contains(output, "timer:(keepalive")) << output;
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(kExitBound), 0);
}

#endif  // KORVEL_E2E_FREE_PORTS

#if defined(KORVEL_E2E_FREE_PORTS)

TEST(ProgramArguments, HelpVersionAndUnknownArgumentsOfBothPrograms) {
  ServerConfig config;
  struct Case {
    std::vector<std::string> argv;
    // 0 for help and version, 2 for arguments that are not understood.
    int status;
    const char* output;
  };
  const Case cases[] = {
      {{KORVEL_SERVER_PROGRAM, "--help"}, 0, "usage: KorvelServer"},
      {{KORVEL_SERVER_PROGRAM, "--version"}, 0, "KorvelServer 1."},
      {{KORVEL_SERVER_PROGRAM, "-install"}, 2, "usage: KorvelServer"},
      {{KORVEL_SERVER_PROGRAM, "-q", "now"}, 2, "unknown argument \"now\""},
      {{KORVEL_SETUP_PROGRAM, "--help"}, 0, "usage: korvel-setup"},
      {{KORVEL_SETUP_PROGRAM, "--version"}, 0, "korvel-setup 1."},
      {{KORVEL_SETUP_PROGRAM, "--bogus"}, 2, "usage: korvel-setup"},
  };
  // The -install case shows that an option must match whole, although -i exists, and "-q now" is
  // refused for its second word.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    std::string output;
    EXPECT_EQ(RunToEnd(c.argv, config.Environment(), kExitBound, &output), c.status);
    // Only a part of the output is compared, so the rest of the usage text and the version may
    // change freely.
    EXPECT_TRUE(Contains(output, c.output)) << output;
  }
  // None of them started a server or touched the configuration's database.
  EXPECT_FALSE(std::filesystem::exists(config.serverLogFile()));
}

#endif  // KORVEL_E2E_FREE_PORTS

#if defined(KORVEL_E2E_FIXED_PORT)

// Port 8088 is fixed here, so this program runs alone (RUN_SERIAL in CMakeLists.txt).
TEST(ServerProcessFixedPort, PortAbove65535ListensOn8088) {
  ServerConfig config;
  // UseSsl is 0, so only the plain port matters. 70000 does not fit into 16 bits; cut down to them
  // it would be 4464, but the server has to fall back to 8088.
  config.SetListen(0, 70000, FreePort());
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(8088)) << config.Stderr();
  auto client = ProtocolClient::Connect(8088);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Command("Version"), "Version 1.1 V1.0");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(kExitBound), 0);
  EXPECT_TRUE(Contains(config.ServerLog(), "accepting connections on port 8088")) << config.ServerLog();
}

#endif  // KORVEL_E2E_FIXED_PORT

}  // namespace
}  // namespace korvel::testing
