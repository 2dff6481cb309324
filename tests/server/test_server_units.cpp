// SPDX-License-Identifier: Apache-2.0
// Parts of the server process in-process: the switches, the listen settings' rules, the
// client table and the limits section.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/settings/profile_file.h"
#include "server/client_tables.h"
#include "server/run_server.h"
#include "server/server_limits.h"
#include "server/service_host.h"

namespace korvel::server {
namespace {

using namespace std::chrono_literals;

// A switch is exactly one dash or slash followed by one letter, in either case. "-install" begins
// like "-i" yet gives kNone, so a match on the first two characters would fail here; a bare
// letter, a lone "--" and the empty string give kNone as well.
TEST(ServiceSwitch, RecognisesTheFourSwitchesInEitherFormAndCase) {
  const struct {
    const char* text;
    ServiceSwitch expected;
  } cases[] = {
      {"-i", ServiceSwitch::kInstall},   {"/I", ServiceSwitch::kInstall}, {"-U", ServiceSwitch::kUninstall},
      {"/u", ServiceSwitch::kUninstall}, {"-q", ServiceSwitch::kQuit},    {"/Q", ServiceSwitch::kQuit},
      {"-r", ServiceSwitch::kRun},       {"/R", ServiceSwitch::kRun},     {"-install", ServiceSwitch::kNone},
      {"", ServiceSwitch::kNone},        {"i", ServiceSwitch::kNone},     {"-x", ServiceSwitch::kNone},
      {"--", ServiceSwitch::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseServiceSwitch(c.text), c.expected) << c.text;
}

TEST(ListenSettingsRules, NormaliseAddressPortsAndBacklog) {
  const struct {
    std::string ip;
    std::uint32_t port;
    std::uint32_t sslPort;
    std::uint32_t backlog;
    std::string expectedIp;
    std::uint32_t expectedPort;
    std::uint32_t expectedSslPort;
    std::uint32_t expectedBacklog;
  } cases[] = {
      {"0.0.0.0", 8088, 8090, 5, "0.0.0.0", 8088, 8090, 5},
      {"127.0.0.1", 70000, 70001, 0, "127.0.0.1", 8088, 8089, 5},
      {"[All Interfaces]", 65535, 1, 201, "", 65535, 1, 5},
      {"server.example", 0xFFFFFFFFu, 8090, 200, "", 8088, 8090, 200},
      {"255.255.255.255", 1, 2, 1, "", 1, 2, 1},
      // Short forms are addresses too, and are kept in full.
      {"10.1.2", 1, 2, 3, "10.1.0.2", 1, 2, 3},
      {"127.1", 1, 2, 3, "127.0.0.1", 1, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ip);
    ListenSettings listen;
    listen.IP = c.ip;
    listen.Port = c.port;
    listen.SSLPort = c.sslPort;
    // 7 differs from the 100 expected below, so the check proves that the call overwrites
    // StartValue in every row.
    listen.StartValue = 7;
    NormaliseListenSettings(listen, c.backlog);
    EXPECT_EQ(listen.IP, c.expectedIp);
    EXPECT_EQ(listen.Port, c.expectedPort);
    EXPECT_EQ(listen.SSLPort, c.expectedSslPort);
    EXPECT_EQ(listen.ListenBacklog, c.expectedBacklog);
    EXPECT_EQ(listen.StartValue, 100u);
  }
}

// The step is the time-out in milliseconds, with 1000 in place of zero or a negative value, raised
// to at least 100 and then cut to the idle limit. The idle limit wins over the lower bound: 1000
// with an idle limit of 50 gives 50, not 100.
TEST(ListenSettingsRules, TheSocketTimeOutIsTheStepOfTheWaitForALine) {
  using std::chrono::milliseconds;
  const struct {
    std::int32_t timeOut;
    milliseconds idle;
    milliseconds expected;
  } cases[] = {
      {1000, milliseconds(1800000), milliseconds(1000)}, {250, milliseconds(1800000), milliseconds(250)},
      {0, milliseconds(1800000), milliseconds(1000)},    {-5, milliseconds(1800000), milliseconds(1000)},
      {1, milliseconds(1800000), milliseconds(100)},     {90000000, milliseconds(60000), milliseconds(60000)},
      {1000, milliseconds(50), milliseconds(50)},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadStepOf(c.timeOut, c.idle), c.expected) << c.timeOut;
}

TEST(ClientTable, CapsClientsAndRemovesOnlyTheGivenConnection) {
  ClientTable table;
  auto a = std::make_shared<ClientRecord>(table.NextConnectionNumber(), nullptr, "10.0.0.1", false);
  auto b = std::make_shared<ClientRecord>(table.NextConnectionNumber(), nullptr, "10.0.0.2", true);
  auto c = std::make_shared<ClientRecord>(table.NextConnectionNumber(), nullptr, "10.0.0.3", false);
  EXPECT_NE(a->number(), b->number());
  EXPECT_TRUE(table.AddClient(a, 2));
  // The cap is 0 here, so it can't be the reason for the refusal: the connection number is already
  // in the table.
  EXPECT_FALSE(table.AddClient(a, 0)) << "an addition never replaces an entry";
  EXPECT_TRUE(table.AddClient(b, 2));
  EXPECT_FALSE(table.AddClient(c, 2)) << "the cap refuses a third client";
  EXPECT_TRUE(table.AddClient(c, 0)) << "0 is no cap";
  table.RemoveClient(b->number());
  EXPECT_TRUE(table.Contains(a->number()));
  EXPECT_FALSE(table.Contains(b->number()));
  EXPECT_TRUE(table.Contains(c->number()));
  // Removing a number that is already gone does nothing, so the count stays at two, for a and c.
  table.RemoveClient(b->number());
  EXPECT_EQ(table.ClientCount(), 2u);
  table.Clear();
  EXPECT_EQ(table.ClientCount(), 0u);
}

// Admit tells strangers from logged-in clients by looking up the connection number in users. The
// state carries over from step to step, so the order of the admissions and claims below matters.
TEST(ClientTable, StrangersAreCappedPerAddressAndTheOneThatWaitedLongestMakesRoom) {
  ClientTable table;
  UserConnectionTable users;
  // In order: 4 clients in all, 3 strangers, 2 strangers from one address.
  const AdmissionLimits limits{4, 3, 2};
  auto make = [&](const char* peer) {
    return std::make_shared<ClientRecord>(table.NextConnectionNumber(), nullptr, peer, false);
  };
  std::shared_ptr<ClientRecord> evicted;
  auto a1 = make("10.0.0.1");
  auto a2 = make("10.0.0.1");
  auto b1 = make("10.0.0.2");
  ASSERT_EQ(table.Admit(a1, limits, users, evicted), Admission::kAdmitted);
  ASSERT_EQ(table.Admit(a2, limits, users, evicted), Admission::kAdmitted);
  // Only two strangers are in the table, below the cap of three, so it is the address cap that
  // refuses. This refusal pushes nobody out to make room.
  EXPECT_EQ(table.Admit(make("10.0.0.1"), limits, users, evicted), Admission::kTooManyFromAddress);
  EXPECT_FALSE(evicted);
  ASSERT_EQ(table.Admit(b1, limits, users, evicted), Admission::kAdmitted);
  EXPECT_FALSE(evicted);

  // Three strangers: a newcomer pushes out the one that waited longest.
  auto c1 = make("10.0.0.3");
  ASSERT_EQ(table.Admit(c1, limits, users, evicted), Admission::kAdmitted);
  ASSERT_TRUE(evicted);
  EXPECT_EQ(evicted, a1);
  // Admit itself marks the evicted record as closing; the caller gets the record back through the
  // last argument.
  EXPECT_TRUE(a1->closing());
  // A client that logged in is never pushed out, and counts against MaxClients only.
  ASSERT_TRUE(users.ClaimUser(5, a2->number()));
  auto d1 = make("10.0.0.4");
  ASSERT_EQ(table.Admit(d1, limits, users, evicted), Admission::kAdmitted);
  // The variable still held a1 from the earlier call, so this also checks that Admit resets it
  // when nobody is pushed out.
  EXPECT_FALSE(evicted) << "two strangers are below the cap of three";
  // MaxClients are served (a2 logged in, b1, c1, d1): the newcomer still replaces the
  // stranger that waited longest.
  auto e1 = make("10.0.0.5");
  // Both caps are reached: three strangers (b1, c1, d1) and four clients. Replacing b1 keeps both
  // totals unchanged.
  ASSERT_EQ(table.Admit(e1, limits, users, evicted), Admission::kAdmitted);
  EXPECT_EQ(evicted, b1);
  // Only logged-in clients: a newcomer is refused, and none of them is pushed out.
  ASSERT_TRUE(users.ClaimUser(6, c1->number()) && users.ClaimUser(7, d1->number()) && users.ClaimUser(8, e1->number()));
  EXPECT_EQ(table.Admit(make("10.0.0.6"), limits, users, evicted), Admission::kTooManyClients);
  EXPECT_FALSE(evicted);

  // The grace time: strangers accepted before the time go, logged-in clients stay.
  ClientTable graced;
  auto stranger = make("10.0.0.7");
  auto member = make("10.0.0.8");
  ASSERT_TRUE(graced.AddClient(stranger, 0) && graced.AddClient(member, 0));
  ASSERT_TRUE(users.ClaimUser(9, member->number()));
  EXPECT_TRUE(graced.TakeLateLogins(std::chrono::steady_clock::now() - 1s, users).empty()) << "not late yet";
  // A limit one second ahead makes both records old enough without a sleep, so only the login of
  // member can keep it out of the list.
  const auto late = graced.TakeLateLogins(std::chrono::steady_clock::now() + 1s, users);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late.front(), stranger);
  EXPECT_TRUE(graced.TakeLateLogins(std::chrono::steady_clock::now() + 1s, users).empty()) << "each is taken once";
}

// RemoveClientEntries takes just a connection number and works on the server's shared tables, so
// this test uses those instead of local ones and empties them at the end for the tests that
// follow.
TEST(ClientTable, DisconnectRemovesOnlyItsOwnUserEntry) {
  ClientTable& clients = ServerClientTable();
  UserConnectionTable& users = ServerUserTable();
  auto first = std::make_shared<ClientRecord>(clients.NextConnectionNumber(), nullptr, "a", false);
  auto second = std::make_shared<ClientRecord>(clients.NextConnectionNumber(), nullptr, "b", false);
  ASSERT_TRUE(clients.AddClient(first, 0));
  ASSERT_TRUE(clients.AddClient(second, 0));
  ASSERT_TRUE(users.ClaimUser(7, first->number()));
  EXPECT_FALSE(users.ClaimUser(7, second->number()));
  // The second connection failed to claim user 7, so its removal must leave the entry that belongs
  // to the first.
  RemoveClientEntries(second->number());
  EXPECT_EQ(users.ConnectionOfUser(7), first->number());
  RemoveClientEntries(first->number());
  EXPECT_FALSE(users.ConnectionOfUser(7).has_value());
  EXPECT_FALSE(clients.Contains(first->number()));
  ClearClientTables();
}

// The thread captures record and release by reference, so it has to be joined before this function
// returns.
TEST(ClientRecord, JoinsOnlyAFinishedThread) {
  auto record = std::make_shared<ClientRecord>(1, nullptr, "p", false);
  std::atomic<bool> release{false};
  record->SetThread(std::thread([&] {
    while (!release.load()) std::this_thread::sleep_for(1ms);
    record->MarkFinished();
  }));
  // The thread can't end before release is set further down, so a call that blocked here would
  // hang the test. It has to return false at once.
  EXPECT_FALSE(record->JoinIfFinished());
  release.store(true);
  // The loop gives up after 5000 sleeps of 1 ms, so a thread that never finishes fails the next
  // check instead of hanging here.
  for (int i = 0; i < 5000 && !record->finished(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(record->JoinIfFinished());
}

TEST(ServerLimitsSection, DefaultsAndOverrides) {
  // Nothing is parsed into this profile, so every value read from it is a default.
  common::ProfileFile empty("unused");
  ServerLimits defaults = ReadServerLimits(empty);
  EXPECT_EQ(defaults.session.idleTimeout, std::chrono::minutes(30));
  EXPECT_EQ(defaults.maxClients, 256u);
  EXPECT_FALSE(defaults.certificateFile.empty());
  EXPECT_FALSE(defaults.keyFile.empty());
  EXPECT_EQ(defaults.pamService, "");

  common::ProfileFile file("unused");
  file.Parse(
      "[ServerLimits]\nIdleLimitMinutes=5\nMaxClients=-3\nMaxBodyLines=12\n"
      "[ServerTLS]\nCertificateFile=/etc/korvel/c.pem\nKeyFile=/etc/korvel/k.pem\n"
      "[ServerLogon]\nPamService=korvel-test\n");
  ServerLimits read = ReadServerLimits(file);
  EXPECT_EQ(read.session.idleTimeout, std::chrono::minutes(5));
  EXPECT_EQ(read.maxClients, 256u) << "a negative value takes the default";
  EXPECT_EQ(read.session.maxBodyLines, 12u);
  EXPECT_EQ(read.certificateFile, "/etc/korvel/c.pem");
  EXPECT_EQ(read.keyFile, "/etc/korvel/k.pem");
  EXPECT_EQ(read.pamService, "korvel-test");

  // With both keys present the seconds win: the limit is 2 seconds, neither 5 minutes nor the sum
  // of the two.
  file.Parse("[ServerLimits]\nIdleLimitMinutes=5\nIdleLimitSeconds=2\n");
  EXPECT_EQ(ReadServerLimits(file).session.idleTimeout, std::chrono::seconds(2));
}

TEST(ServerLimitsSection, CapsOnStrangersAndTheLoginGraceTime) {
  common::ProfileFile empty("unused");
  const ServerLimits defaults = ReadServerLimits(empty);
  EXPECT_EQ(defaults.maxNotLoggedIn, 64u);
  EXPECT_LT(defaults.maxNotLoggedIn, defaults.maxClients) << "room stays for clients that log in";
  EXPECT_EQ(defaults.maxNotLoggedInPerAddress, 16u);
  EXPECT_EQ(defaults.loginGrace, std::chrono::seconds(60));
  EXPECT_EQ(defaults.longestLoginWait, std::chrono::seconds(8));

  common::ProfileFile file("unused");
  file.Parse("[ServerLimits]\nMaxClientsNotLoggedIn=50\nMaxClientsNotLoggedInPerAddress=0\n"
             "LoginGraceSeconds=5\nFailedLoginWaitSeconds=2\n");
  const ServerLimits read = ReadServerLimits(file);
  EXPECT_EQ(read.maxNotLoggedIn, 50u);
  // In the settings 0 doesn't lift this cap, unlike the 0 passed to AddClient, which means no cap.
  EXPECT_EQ(read.maxNotLoggedInPerAddress, 16u) << "0 takes the default";
  EXPECT_EQ(read.loginGrace, std::chrono::seconds(5));
  EXPECT_EQ(read.longestLoginWait, std::chrono::seconds(2));
}

}  // namespace
}  // namespace korvel::server
