// SPDX-License-Identifier: Apache-2.0
// The session's edge cases: logins, log lines, bodies, limits and how a session ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "tests/server/session/session_harness.h"

namespace korvel::server::testing {
namespace {

// Runs sessions against an in-memory server and checks their replies, the log, the fake database
// and the way each session ends. A test builds its own SharedServer first and then one or more
// SessionHarness objects on it, so sessions of one test share the user table, the log and the
// database, and nothing passes between tests. Tests that expect the server to hang up mostly use
// Send and ReadUntilClosed, then WaitEnd for the reason. Two tests build a CClientConnection by
// hand because they need its stop flag. Log checks compare whole lines, so spacing counts.
bool LogHas(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(SessionEdges, CommandWordsInsideLoginFieldsDoNotMatter) {
  SharedServer server;
  SessionHarness session(server);
  // User name and password are both a command word, so a parser that looked for commands anywhere
  // in the line would delete instead of logging in. The literal is split after \x01 because D is a
  // hex digit and would otherwise become part of the escape.
  EXPECT_EQ(session.Exchange("Login\x01" "DeleteItem\x01" "DeleteItem\r\n"), "OK 6 0\r\n");
}

TEST(SessionEdges, LogLinesOfCommands) {
  SharedServer server;
  SessionHarness session(server);
  session.Exchange("Hello\r\n");
  session.Login();
  // All three commands go out in one write. Item 100 exists and item 99 does not, which gives one
  // DeleteItem line with Success and one Nothing line with the reason.
  session.Exchange("DeleteItem 100\r\nDeleteItem 99\r\nSetCurrentFolder 12\r\n");
  const auto log = server.Log();
  const std::vector<std::string> expected = {
      "the Operating->Version  Success",
      "the Operating->Nothing  Success",
      "ann the Operating->Login  ann  Success",
      "ann the Operating->DeleteItem  100  Success",
      "ann the Operating->Nothing Can not find this record",
      "ann the Operating->SetCurrentFolder  12  Success",
  };
  // Only the presence of each line is checked, not its place, so additional lines do not break the
  // test.
  for (const std::string& line : expected) EXPECT_TRUE(LogHas(log, line)) << line;
}

TEST(SessionEdges, PasswordsNeverReachTheLog) {
  SharedServer server;
  SessionHarness session(server);
  session.Exchange("Login\x01" "ann\x01" "Wrong-Secret-1\r\n");
  session.Exchange("Login\x01" "ann\x01" "secret\r\n");
  session.Exchange("Login\x01" "ann\x01" "Again-Secret-2\r\n");
  // Three logins were sent but the database saw two passwords: the third came on a connection that
  // was already logged in and was refused before its password was looked at.
  EXPECT_EQ(server.db.loginPasswords, (std::vector<std::string>{"Wrong-Secret-1", "secret"}));
  for (const std::string& line : server.Log()) {
    // Both spellings are needed: the capital one finds the two wrong passwords, the small one
    // finds ann's real password.
    EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
  // The failed login did leave a line, so the search above did not pass merely because nothing was
  // logged.
  EXPECT_TRUE(LogHas(server.Log(), "the Operating->Nothing The password is error"));
}

TEST(SessionEdges, ControlCharactersFromThePeerAreEscapedInTheLog) {
  SharedServer server;
  // A carriage return without a line feed does not end a command line, so the name reaches the
  // login whole, together with its escape sequence.
  server.db.accounts["eve\rfake line\x1B[2J"] = {8, "x"};
  SessionHarness session(server);
  EXPECT_EQ(session.Exchange("Login\x01" "eve\rfake line\x1B[2J\x01x\r\n"), "OK 8 0\r\n");
  bool found = false;
  for (const std::string& line : server.Log()) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed; they would
    // then fail the comparison without being control characters.
    for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << line;
    found = found || line.find("eve\\x0Dfake line\\x1B[2J") != std::string::npos;
  }
  EXPECT_TRUE(found);
}

TEST(SessionEdges, OneConnectionPerUser) {
  SharedServer server;
  SessionHarness first(server);
  first.Login();
  {
    // The inner scope ends the second session at its closing brace, which is what removes bob's
    // entry before the checks that follow.
    SessionHarness second(server);
    EXPECT_EQ(second.Exchange("Login\x01" "ann\x01" "secret\r\n"), "NO\x03\r\n");
    // The first connection is unaffected.
    EXPECT_EQ(first.Exchange("GetClientOptions\r\n"), "OK 15 30\r\n");
    // The refused login must leave the claim of ann, user 3, with the first connection.
    EXPECT_EQ(server.users.ConnectionOfUser(3).has_value(), true);
    // Another user may log in on the second connection.
    EXPECT_EQ(second.Exchange("Login\x01" "bob\x01" "pw\r\n"), "OK 4 0\r\n");
  }
  // bob's entry went with his connection; ann's stays.
  EXPECT_FALSE(server.users.ConnectionOfUser(4).has_value());
  EXPECT_TRUE(server.users.ConnectionOfUser(3).has_value());
  first.client().close();
  // Waiting for the end of the session ensures that ann's entry is released before she logs in
  // again; without it the new login would race with the old session.
  first.WaitEnd();
  SessionHarness again(server);
  EXPECT_EQ(again.Exchange("Login\x01" "ann\x01" "secret\r\n"), "OK 3 0\r\n");
}

TEST(SessionEdges, ReadsAndLoginRunWithoutServerLockAndWritesUnderIt) {
  SharedServer server;
  SessionHarness session(server);
  session.Login();
  // The reads are sent in one go. The fake notes whether ServerLock was held during any of them,
  // so a single read under the lock shows in the flag afterwards.
  session.Exchange("GetListFolders\r\nGetServerGUID\r\nGetClientOptions\r\nGetServerOptions\r\nGetListUsers\r\n"
                   "GetFolderAccess 12 3\r\nSetCurrentFolder 12\r\nGetListItems\r\nGetItem 100\r\n");
  EXPECT_FALSE(server.db.lockHeldDuringLogin);
  EXPECT_FALSE(server.db.lockHeldDuringRead);
  const std::string upload = UploadFrameBytes(3, 12, "new bytes", 9);
  // The upload frame follows NewItem directly, without waiting for the go-ahead, and the later
  // commands follow the frame. They are only understood if the session takes exactly the frame's
  // bytes and then returns to reading lines.
  session.Exchange("NewItem\r\n" + upload + "SetFolderAccess 12 4 7\r\nDeleteItem 100\r\n"
                   "NewFolder\r\nOwner\x01" "3\r\nEnd\x01\r\nCommitFolders\r\n12\x01" "0\x01Inbox\r\nEnd\x01\r\n"
                   "DeleteFolder 5\r\n");
  EXPECT_FALSE(server.db.lockHeldDuringRead);  // the upload enters without it
  EXPECT_FALSE(server.db.lockMissedDuringWrite);
  // These results show that the writes really reached the database; otherwise the lock flags would
  // be false for lack of any write.
  EXPECT_EQ(server.db.items.count(100), 0u);
  EXPECT_EQ(server.db.folders.count(5), 0u);
  EXPECT_EQ(server.db.commitNames, (std::vector<std::string>{"Inbox"}));
}

TEST(SessionEdges, ASlowWriteOfOneSessionDoesNotHoldUpAnotherSessionsReads) {
  SharedServer server;
  // Both promises are declared before the harnesses, so the sessions are destroyed first and the
  // hook never uses a dead reference.
  std::promise<void> writeEntered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server.db.duringWrite = [&, entered = false]() mutable {
    // Only the first write signals and blocks. Setting the promise a second time would throw.
    if (entered) return;
    entered = true;
    writeEntered.set_value();
    // The wait is bounded, so a test that fails before the release still comes to an end.
    released.wait_for(std::chrono::seconds(30));
  };
  SessionHarness writer(server);
  SessionHarness reader(server);
  writer.Login();
  reader.Login("bob", "pw");
  writer.Send("DeleteItem 100\r\n");
  // The reads may start only once the write is inside the database; earlier they could simply
  // overtake it and prove nothing.
  ASSERT_EQ(writeEntered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The write holds ServerLock until released; the reads of the other session answer meanwhile.
  EXPECT_EQ(reader.Exchange("GetClientOptions\r\nGetServerGUID\r\n"),
            "OK 15 30\r\nOK {6F9619FF-8B86-D011-B42D-00CF4FC964FF}\r\n");
  EXPECT_EQ(reader.Exchange("GetListFolders\r\n").substr(0, 4), "OK\x01\r");
  release.set_value();
  // The empty exchange collects the reply to the DeleteItem sent before, now that the write may
  // finish.
  EXPECT_EQ(writer.Exchange("").substr(0, 3), "OK\x03");
}

TEST(SessionEdges, NewFolderBodyFields) {
  SharedServer server;
  SessionHarness session(server);
  session.Login();
  // Order does not matter, a repeated field keeps its first value, missing numbers give 0, and
  // a line that only contains "End\x01" does not end the body.
  const std::string body = std::string("NewFolder\r\nOwner\x01") + "3\r\nFolderName\x01" "First\r\nFolderName\x01" "Second\r\n" +
                           "Description\x01xEnd\x01\r\nParentID\x01" "12\x01ignored\r\nEnd\x01\r\n";
  EXPECT_EQ(session.Exchange(body), std::string("OK 50 ") + kStamp + "\r\n\r\n");
  ASSERT_EQ(server.db.folders.count(50), 1u);
  EXPECT_EQ(server.db.folders[50].FolderName, "First");
  // The value of a field ends at the next \x01, so "12\x01ignored" gives 12.
  EXPECT_EQ(server.db.folders[50].Parent, 12);
  EXPECT_EQ(server.db.folders[50].FolderType, 0);
  // The next body starts empty.
  EXPECT_EQ(session.Exchange("NewFolder\r\nOwner\x01" "3\r\nEnd\x01\r\n"), std::string("OK 51 ") + kStamp + "\r\n\r\n");
  EXPECT_EQ(server.db.folders[51].FolderName, "");
}

TEST(SessionEdges, NewFolderRefusalLeavesTheNextReplyAlone) {
  SharedServer server;
  SessionHarness session(server);
  session.Login();
  // The owner is user 4 while ann is user 3. A successful NewFolder reply ends with an empty line
  // but this refusal does not, so the next reply must follow at once.
  EXPECT_EQ(session.Exchange("NewFolder\r\nOwner\x01" "4\r\nEnd\x01\r\nGetClientOptions\r\n"), "NO\x04\r\nOK 15 30\r\n");
  EXPECT_TRUE(LogHas(server.Log(), "ann the Operating->NewFolder Operations do not have permission"));
}

TEST(SessionEdges, BodiesAreCapped) {
  struct Case {
    const char* name;
    std::string command;
  };
  for (const Case& c : {Case{"NewFolder", "NewFolder\r\n"}, Case{"CommitFolders", "CommitFolders\r\n"}}) {
    SessionLimits limits;
    limits.maxBodyLines = 10;
    SharedServer server(limits);
    SessionHarness session(server);
    session.Login();
    std::string wire = c.command;
    // Twenty lines against a cap of ten. For NewFolder they name no known field, yet they count
    // towards the cap all the same.
    for (int i = 0; i < 20; ++i) wire += "5\x01" "1\x01" "Name" + std::to_string(i) + "\r\n";
    session.Send(wire + "End\x01\r\n");
    // One refusal and then the close: the lines left over are not answered as commands.
    EXPECT_EQ(session.ReadUntilClosed(), "NO\x01\r\n") << c.name;
    EXPECT_EQ(session.WaitEnd(), SessionEnd::kProtocolError) << c.name;
    EXPECT_LE(server.db.commitNames.size(), 10u) << c.name;
  }
  SessionLimits limits;
  limits.maxBodyBytes = 100;
  SharedServer server(limits);
  SessionHarness session(server);
  session.Login();
  // A single line of 204 bytes passes the cap of 100 bytes, so it is the size that ends this body
  // and not the number of lines.
  session.Send("CommitFolders\r\n5\x01" "1\x01" + std::string(200, 'n') + "\r\nEnd\x01\r\n");
  EXPECT_EQ(session.ReadUntilClosed(), "NO\x01\r\n");
}

TEST(SessionEdges, OverlongLinesAndFloods) {
  SharedServer server;
  SessionHarness session(server);
  // A line that is too long but does end costs only this command, and the session goes on. The
  // flood below never ends its line and is closed without a reply.
  EXPECT_EQ(session.Exchange(std::string(5000, 'G') + "\r\n"), "NO\x02\r\n");
  EXPECT_EQ(session.Exchange("GetClientOptions\r\n"), "OK 15 30\r\n");
  session.Send(std::string(70 * 1024, 'F'));
  EXPECT_EQ(session.ReadUntilClosed(), "");
  EXPECT_EQ(session.WaitEnd(), SessionEnd::kProtocolError);
}

TEST(SessionEdges, IdleConnectionsAreClosed) {
  SessionLimits limits;
  limits.idleTimeout = std::chrono::milliseconds(50);
  SharedServer server(limits);
  SessionHarness session(server);
  EXPECT_EQ(session.Exchange(""), "");
  // Silence has its own end reason, distinct from a peer that left or a protocol error.
  EXPECT_EQ(session.WaitEnd(), SessionEnd::kIdle);
}

// Settings.TimeOut is the step of the wait for a line: a line cut across steps arrives whole,
// empty lines count across steps, and a step ends the wait once the stop flag is set, with no
// shutdown of the socket.
TEST(SessionEdges, TheWaitForALineGoesInStepsOfTheSocketTimeOut) {
  SharedServer server;
  server.environment.limits.readStep = std::chrono::milliseconds(20);
  auto pair = korvel::testing::MakeStreamPair();
  // A reply that never comes makes the read fail after 20 seconds instead of blocking the test.
  pair.a->setReadTimeout(std::chrono::seconds(20));
  CClientConnection connection(std::move(pair.b), std::make_unique<FakeDataOps>(server.db), server.environment, 78);
  std::atomic<bool> stop{false};
  // Starts with a value other than the expected one, so a Run that reports the wrong end cannot
  // pass.
  SessionEnd end = SessionEnd::kPeerClosed;
  std::thread thread([&] { end = connection.Run(&stop); });
  ASSERT_TRUE(pair.a->writeAll("Vers", 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // several steps pass
  ASSERT_TRUE(pair.a->writeAll("ion\r\n", 5));
  std::string line;
  ASSERT_EQ(pair.a->readLine(line), platform::net::ReadLineResult::kLine);
  EXPECT_EQ(line, "Version 1.1 V1.0");
  stop = true;
  // The thread writes the end reason, so it may be read only after the join.
  thread.join();
  EXPECT_EQ(end, SessionEnd::kStopped);

  SharedServer other;
  other.environment.limits.readStep = std::chrono::milliseconds(20);
  SessionHarness session(other);
  // Each half stays within the 64 KiB of empty lines one wait allows (each counts as CR LF).
  const std::string emptyLines(20 * 1024, '\n');
  session.Send(emptyLines);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The first half counts 40 KiB, so the limit falls about 12 Ki line ends into this one (24 KiB
  // at two bytes each). The server may therefore close while the rest is still being written.
  session.SendMayBeCut(emptyLines);
  EXPECT_EQ(session.ReadUntilClosed(), "");
  EXPECT_EQ(session.WaitEnd(), SessionEnd::kProtocolError);
}

// One user per connection: a second Login, of the same user or another, is refused with
// NO\x03 and the first user stays logged in on it and nobody else is recorded.
TEST(SessionEdges, ASecondLoginOnAConnectionIsRefused) {
  SharedServer server;
  server.db.accounts["bob"] = {8, "pw"};
  SessionHarness session(server);
  session.Login();
  // The password is right, so the refusal comes from the connection already having a user.
  EXPECT_EQ(session.Exchange("Login\x01" "bob\x01" "pw\r\n"), "NO\x03\r\n");
  EXPECT_EQ(session.Exchange("Login\x01" "ann\x01" "secret\r\n"), "NO\x03\r\n");
  EXPECT_EQ(server.users.Size(), 1u);
  // Bob was not recorded on the first connection: he logs in on his own.
  SessionHarness other(server);
  other.Login("bob", "pw");
  EXPECT_EQ(server.users.Size(), 2u);
}

TEST(SessionEdges, TooManyFailedLoginsCloseTheConnection) {
  SharedServer server;
  SessionHarness session(server);
  // The fake locks a connection out after three wrong passwords.
  EXPECT_EQ(session.Exchange("Login\x01" "ann\x01" "wrong\r\n"), "NO\x05\r\n");
  EXPECT_EQ(session.Exchange("Login\x01" "ann\x01" "wrong\r\n"), "NO\x05\r\n");
  // Sent without Exchange, because the server closes the connection after this reply.
  session.Send("Login\x01" "ann\x01" "wrong\r\n");
  EXPECT_EQ(session.ReadUntilClosed(), "NO\x05\r\n");
  EXPECT_EQ(session.WaitEnd(), SessionEnd::kProtocolError);
  EXPECT_EQ(server.users.Size(), 0u);
}

TEST(SessionEdges, PeerLeavingEndsTheSession) {
  SharedServer server;
  SessionHarness session(server);
  session.Login();
  session.client().close();
  EXPECT_EQ(session.WaitEnd(), SessionEnd::kPeerClosed);
  // Checked after WaitEnd, since the entry is released as the session ends.
  EXPECT_EQ(server.users.Size(), 0u);
}

TEST(SessionEdges, StopFlagAndShutdownEndAWaitingSession) {
  SharedServer server;
  auto pair = korvel::testing::MakeStreamPair();
  CClientConnection connection(std::move(pair.b), std::make_unique<FakeDataOps>(server.db), server.environment, 77);
  std::atomic<bool> stop{false};
  SessionEnd end = SessionEnd::kPeerClosed;
  std::thread thread([&] { end = connection.Run(&stop); });
  ASSERT_TRUE(pair.a->writeLine("Version"));
  std::string line;
  pair.a->readLine(line);
  EXPECT_EQ(line, "Version 1.1 V1.0");
  // The flag is set before the shutdown, so that the session finds it when the shutdown wakes its
  // read and reports kStopped rather than a peer that left.
  stop = true;
  connection.Stream().shutdown();
  thread.join();
  EXPECT_EQ(end, SessionEnd::kStopped);
}

}  // namespace
}  // namespace korvel::server::testing
