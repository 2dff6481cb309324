// SPDX-License-Identifier: Apache-2.0
// Every request and reply form of the command protocol, byte for byte as the server writes it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/clock.h"
#include "tests/server/session/session_harness.h"

namespace korvel::server::testing {
namespace {

// Sends requests to a session and compares the replies byte for byte. The tables pair a request
// with the exact reply; a test walks its table, hands each request to Exchange and names the
// failing case. Separators are written as \x01, and a literal is split after it wherever the next
// character is a hex digit, which would otherwise join the escape. Replies that contain the time
// need a FixedClockScope, and replies that depend on stored data need a SharedServer in its
// starting state.
struct Transcript {
  const char* name;
  std::string request;
  std::string reply;
};

// The list opens with OK\x01 and closes with OK\x02; between them each folder is a block of
// name\x01value lines ended by End\x01. Shared by the plain and the TLS test, so both expect the
// same bytes.
std::string Folders() {
  return std::string("OK\x01\r\n") +
         "ID\x01" "5\r\nParentID\x01" "1\r\nUserID\x01-1\r\nTimeStamp\x01" + kStamp + "\r\nFolderType\x01" "2\r\n"
         "Access\x01" "15\r\nFolderName\x01Team\r\nEnd\x01\r\n" +
         "ID\x01" "12\r\nParentID\x01" "0\r\nUserID\x01" "3\r\nTimeStamp\x01" + kStamp + "\r\nFolderType\x01" "1\r\n"
         "Access\x01" "7\r\nFolderName\x01Inbox\r\nEnd\x01\r\n" +
         "OK\x02\r\n";
}

// With owner 3, ann herself, the folder is created; with owner 4 the same body is refused with
// NO\x04, so the owner alone decides.
std::string NewFolderRequest(int owner) {
  return std::string("NewFolder\r\nFolderName\x01Projekte\r\nParentID\x01" "5\r\nOwner\x01") + std::to_string(owner) +
         "\r\nFolderType\x01" "1\r\nFolderTypeEx\x01" "0\r\nDescription\x01" "d\r\nSystemFolder\x01" "0\r\nEnd\x01\r\n";
}

// As the add-in sends them, after "Login" of ann.
std::vector<Transcript> LoggedInTranscripts() {
  const std::string stamp = kStamp;
  return {
      {"GetServerGUID", "GetServerGUID\r\n", "OK {6F9619FF-8B86-D011-B42D-00CF4FC964FF}\r\n"},
      {"GetServerTime with an offset", "GetServerTime 1500\r\n", "OK 20240201000001123\r\n"},
      {"GetClientOptions", "GetClientOptions\r\n", "OK 15 30\r\n"},
      {"GetServerOptions", "GetServerOptions\r\n", "OK 2 7 1\r\n"},
      {"GetListUsers", "GetListUsers\r\n", "OK\x01\r\n3\x01" "ann\x01" "Ann Lee\r\n4\x01" "bob\x01" "Bob\r\nOK\x02\r\n\r\n"},
      {"GetListFolders", "GetListFolders\r\n", Folders()},
      {"SetCurrentFolder", "SetCurrentFolder 12\r\n", "OK\x03\r\n"},
      {"GetListItems", "SetCurrentFolder 12\r\nGetListItems\r\n", "OK\x03\r\nOK\x01\r\n100 " + stamp + "\r\nOK\x02\r\n\r\n"},
      {"GetListItems of an empty folder", "SetCurrentFolder 5\r\nGetListItems\r\n", "OK\x03\r\nNO\x02\r\n"},
      {"GetFolderAccess", "GetFolderAccess 5 3\r\n", "OK 7\r\n"},
      {"GetFolderAccess of no folder", "GetFolderAccess 99 3\r\n", "NO\x02\r\n"},
      {"SetFolderAccess", "SetFolderAccess 5 4 -1\r\n", "OK\x03\r\n"},
      {"DeleteFolder", "DeleteFolder 5\r\n", "OK\x03\r\n"},
      {"DeleteItem", "DeleteItem 100\r\n", "OK\x03\r\n\r\n"},
      {"DeleteItem of no item", "DeleteItem 99\r\n", "NO\x02\r\n"},
      {"NewFolder", NewFolderRequest(3), "OK 50 " + stamp + "\r\n\r\n"},
      {"NewFolder for another owner", NewFolderRequest(4), "NO\x04\r\n"},
      {"CommitFolders, one of three applied", "CommitFolders\r\n5\x01" "1\x01Team\r\n77\x01" "1\x01X\r\n78\x01" "1\x01Y\r\nEnd\x01\r\n",
       "OK\x01\r\n5 " + stamp + "\r\nOK\x02\r\n"},
      {"CommitFolders, none applied", "CommitFolders\r\n77\x01" "1\x01X\r\n78\x01" "1\x01Y\r\nEnd\x01\r\n", "OK\x03\r\n"},
      {"CommitFolders with a failing line", "CommitFolders\r\n5\x01" "1\x01" "fail\r\nEnd\x01\r\n", "OK\x03\r\n"},
      {"no command word", "Hello there\r\n", "NO\x02\r\n"},
      {"command words are case-sensitive", "version\r\n", "NO\x02\r\n"},
  };
}

TEST(Transcripts, BeforeLogin) {
  SharedServer server;
  const std::vector<Transcript> cases = {
      {"Version", "", ""},
      {"GetServerGUID", "GetServerGUID\r\n", "OK {6F9619FF-8B86-D011-B42D-00CF4FC964FF}\r\n"},
      {"GetListUsers", "GetListUsers\r\n", "OK\x01\r\n3\x01" "ann\x01" "Ann Lee\r\n4\x01" "bob\x01" "Bob\r\nOK\x02\r\n\r\n"},
      {"SetCurrentFolder", "SetCurrentFolder 12\r\n", "OK\x03\r\n"},
      {"GetListFolders", "GetListFolders\r\n", "NO\x03\r\n"},
      {"DeleteItem", "DeleteItem 100\r\n", "NO\x03\r\n"},
      {"NewItem gets no go-ahead", "NewItem\r\n", "NO\x03\r\n"},
      {"UpdateItem gets no go-ahead", "UpdateItem 100\r\n", "NO\x03\r\n"},
      {"GetItem", "GetItem 100\r\n", std::string("\xFF\xFF\xFF\xFF", 4)},
      {"wrong password", "Login\x01" "ann\x01" "nope\r\n", "NO\x05\r\n"},
      {"no such user", "Login\x01" "nobody\x01" "x\r\n", "NOUSER\x01\r\n"},
      {"Login", "Login\x01" "ann\x01" "secret\r\n", "OK 3 0\r\n"},
  };
  // One session runs all cases in order. Login stands last because it changes what the others
  // would be answered, and the wrong password before it stays below the three at which the fake
  // closes the connection. GetItem is refused with four FF bytes instead of a text token.
  SessionHarness session(server);
  for (const Transcript& c : cases) EXPECT_EQ(session.Exchange(c.request), c.reply) << c.name;
  // A second login on a logged-in connection, even of the same user, is refused.
  EXPECT_EQ(session.Exchange("Login\x01" "ann\x01" "secret\r\n"), "NO\x03\r\n");
  EXPECT_EQ(session.Exchange("Login\x01" "bob\x01" "pw\r\n"), "NO\x03\r\n");
}

TEST(Transcripts, LoggedIn) {
  // The offset of 1500 ms is added to this time: 23:59:59.623 on 31 January becomes 00:00:01.123
  // on 1 February, so the case also carries into the next month.
  platform::base::FixedClockScope clock(platform::base::MakeUtcTime(2024, 1, 31, 23, 59, 59, 623));
  for (const Transcript& c : LoggedInTranscripts()) {
    // Needed because cases change the data: DeleteFolder 5 would otherwise take away the folder
    // that a later CommitFolders case renames.
    SharedServer server;  // a fresh database per case
    SessionHarness session(server);
    session.Login();
    EXPECT_EQ(session.Exchange(c.request), c.reply) << c.name;
  }
}

TEST(Transcripts, DatabaseFailuresBecomeTokens) {
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"operation failed", "GetServerGUID\r\n", 100, "NO\x01\r\n"},
      {"not found", "GetServerGUID\r\n", 101, "NO\x02\r\n"},
      {"no permission", "DeleteFolder 5\r\n", 104, "NO\x04\r\n"},
      {"list failure", "GetListUsers\r\n", 100, "NO\x01\r\n"},
      {"folder list failure", "GetListFolders\r\n", 100, "NO\x01\r\n"},
      {"exists has no token of its own", "DeleteFolder 5\r\n", 102, "NO\x02\r\n"},
      {"login database failure", "Login\x01" "bob\x01" "pw\r\n", 100, "NO\x01\r\n"},
  };
  for (const Case& c : cases) {
    SharedServer server;
    SessionHarness session(server);
    // The login case must start on a connection without a user, or it would be refused with NO\x03
    // before the database is asked.
    if (c.request.rfind("Login", 0) != 0) session.Login();
    // Set after the login, whose own database call would otherwise use up the failure.
    server.db.failNext = c.status;
    EXPECT_EQ(session.Exchange(c.request), c.reply) << c.name;
    // The next command is answered normally.
    EXPECT_EQ(session.Exchange("SetCurrentFolder 1\r\n"), "OK\x03\r\n") << c.name;
  }
}

TEST(Transcripts, EmptyListsAreNo2) {
  SharedServer server;
  server.db.folders.clear();
  // Clears the list that GetListUsers reports; ann can still log in afterwards.
  server.db.users.clear();
  SessionHarness session(server);
  session.Login();
  EXPECT_EQ(session.Exchange("GetListFolders\r\n"), "NO\x02\r\n");
  EXPECT_EQ(session.Exchange("GetListUsers\r\n"), "NO\x02\r\n");
}

TEST(Transcripts, UploadStatusTokens) {
  struct Case {
    int status;
    std::string reply;
  };
  for (const Case& c : {Case{100, "NO\x01\r\n"}, Case{101, "NO\x02\r\n"}, Case{103, "NO\x07\r\n"},
                        Case{104, "NO\x04\r\n"}, Case{107, "Unknown error\r\n"}}) {
    SharedServer server;
    SessionHarness session(server);
    session.Login();
    // The go-ahead is read before the failure is set, so that the failure meets the storing of the
    // item and not the NewItem command. Status 107 has no token and is answered in words.
    ASSERT_EQ(session.Request("NewItem\r\n"), "OK\x04\r\n");
    server.db.failNext = c.status;
    EXPECT_EQ(session.Exchange(UploadFrameBytes(3, 12, "x", 1)), c.reply) << c.status;
  }
}

TEST(Transcripts, ServerTimeIsSeventeenDigits) {
  SharedServer server;
  SessionHarness session(server);
  const auto isStampReply = [](const std::string& reply) {
    // "OK " is 3 bytes, the stamp 17 and the line end 2, which makes 22; the digits lie at
    // positions 3 to 19.
    return reply.size() == 22 && reply.compare(0, 3, "OK ") == 0 && reply.compare(20, 2, "\r\n") == 0 &&
           std::all_of(reply.begin() + 3, reply.begin() + 20, [](char c) { return c >= '0' && c <= '9'; });
  };
  // An offset of 0, none at all and one day back are all answered with a time. The clock runs
  // freely here, so only the form can be checked.
  for (const char* request : {"GetServerTime 0\r\n", "GetServerTime\r\n", "GetServerTime -86400000\r\n"}) {
    EXPECT_TRUE(isStampReply(session.Exchange(request))) << request;
  }
  platform::base::FixedClockScope clock(platform::base::MakeUtcTime(2024, 12, 31, 23, 59, 59, 0));
  // 1500 ms after 23:59:59.000 on 31 December is 00:00:00.500 on 1 January, so the year changes
  // too.
  EXPECT_EQ(session.Exchange("GetServerTime 1500\r\n"), "OK 20250101000000500\r\n");
}

TEST(Transcripts, NonAsciiNamesArriveUnchanged) {
  SharedServer server;
  SessionHarness session(server);
  // The name holds two bytes above 0x7F. They must match the account's name unchanged for user 5
  // to be found.
  EXPECT_EQ(session.Exchange("Login\x01J\xC3\xBCrgen\x01pw\r\n"), "OK 5 0\r\n");
}

TEST(Transcripts, OverTls) {
  platform::base::FixedClockScope clock(platform::base::MakeUtcTime(2024, 1, 31, 23, 59, 59, 623));
  SharedServer server;
  SessionHarness session(server, true);
  // Nothing may arrive ahead of the first reply once the TLS session is up.
  EXPECT_EQ(session.Exchange(""), "");
  session.Login();
  EXPECT_EQ(session.Exchange("GetListFolders\r\n"), Folders());
  // Only the length is compared: 13 + 11 for the header text spelled out here + 17 + 4 gives 45
  // bytes.
  EXPECT_EQ(session.Exchange("GetItem 100\r\n").size(), 13u + std::string("100\x01" "3\x01" "12\x01\x01" "4").size() + 17u + 4u);
}

}  // namespace
}  // namespace korvel::server::testing
