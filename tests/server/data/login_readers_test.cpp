// SPDX-License-Identifier: Apache-2.0
// Login against the Users table, and the readers of the Settings row and the user list.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>

#include "common/password.h"
#include "platform/base/clock.h"
#include "server/session/server_lock.h"
#include "tests/server/data/data_fixture.h"

namespace korvel::testing {
namespace {

using server::kStatusNoSuchUser;
using server::kStatusSuccess;
using server::kStatusWrongPassword;

// Checks how a login is decided from the Users rows, how failures add up on a session, and what
// the readers return when rows are present, changed or missing. The parameterised tests call
// CreateDatabase first, change rows directly through fixture(), and then question a session,
// either db() or one from NewSession(). The count of failed logins belongs to the session object,
// so a test that needs a clean count opens another session. The last test works without a database
// and uses settings that must not lead to a connect.
class LoginTest : public DataTest {};

TEST_P(LoginTest, AccountsWithDigestNoPasswordOrOsLogon) {
  CreateDatabase();
  const int ann = AddUser("ann", common::HashPassword("s3cret"));
  const int nul = AddUser("nopass");
  const int empty = AddUser("emptypass", "");
  const int quote = AddUser("O'Neil-Smith", common::HashPassword("pw"));
  const int os = AddUser("osuser", std::string(common::kOsAccountPassword));
  AddUser("wide", common::HashPassword("\xe4\xb8\xad"));  // the digest of a cut password
  // Declared outside the loop because it gathers the calls of all the sessions made there.
  std::vector<std::pair<std::string, std::string>> osCalls;

  struct Case {
    const char* what;
    std::string name, password;
    int status, id;
  };
  // The text "NULL" is how an empty password is received: it opens an account whose column is NULL
  // or empty, and fails against a digest or an OS account. An id of -1 marks the cases where no id
  // is compared.
  const Case cases[] = {
      {"digest matches", "ann", "s3cret", kStatusSuccess, ann},
      {"name in another letter case", "ANN", "s3cret", kStatusSuccess, ann},
      {"wrong password", "ann", "nope", kStatusWrongPassword, -1},
      {"empty password for a digest", "ann", "NULL", kStatusWrongPassword, -1},
      {"unknown user", "zed", "x", kStatusNoSuchUser, -1},
      {"unknown user without password", "zed", "NULL", kStatusNoSuchUser, -1},
      {"NULL column, empty password", "nopass", "NULL", kStatusSuccess, nul},
      {"NULL column, some password", "nopass", "x", kStatusWrongPassword, -1},
      {"empty column, empty password", "emptypass", "NULL", kStatusSuccess, empty},
      {"escaped name", "O'Neil-Smith", "pw", kStatusSuccess, quote},
      {"OS account", "OSUSER", "os-pass", kStatusSuccess, os},
      {"OS account, wrong password", "osuser", "bad", kStatusWrongPassword, -1},
      {"OS account, no password", "osuser", "NULL", kStatusWrongPassword, -1},
      {"a password the digest would cut", "wide", "\xe4\xb8\xad", kStatusWrongPassword, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case keeps the failing ones from adding up towards kMaxFailedLogins
    // and spoiling later cases.
    auto session = NewSession();
    // Stands in for the operating system and accepts a single password, while noting exactly which
    // name and password it was handed.
    session->SetOsLogon([&](const std::string& user, const std::string& password) {
      osCalls.emplace_back(user, password);
      return password == "os-pass";
    });
    std::int32_t id = -1;
    EXPECT_EQ(session->Login(c.name, c.password, id), c.status);
    if (c.status == kStatusSuccess) {
      EXPECT_EQ(id, c.id);
    }
  }
  // The operating system always got the row's own name, never the name as received.
  ASSERT_EQ(osCalls.size(), 2u);
  // Three cases use the OS account but only two calls arrive: the one without a password is
  // refused before the operating system is asked. This first call was received as "OSUSER" and
  // passed on as "osuser".
  EXPECT_EQ(osCalls[0], std::make_pair(std::string("osuser"), std::string("os-pass")));
  EXPECT_EQ(osCalls[1].first, "osuser");
}

// The look-up reads on the session's own connection: a login is answered while another
// thread holds ServerLock (only the LastLogon stamp of a success waits for it).
TEST_P(LoginTest, TheLookUpNeedsNoServerLock) {
  CreateDatabase();
  AddUser("ann", common::HashPassword("s3cret"));
  auto session = NewSession();
  // Replaces the pause after a failed login with nothing, so that waiting for the answer measures
  // the lock and not the pause.
  session->SetLoginDelay([](std::chrono::milliseconds) {});
  // Declared outside the guard's block on purpose. The destructor of a future from std::async
  // waits for its task, so if the assertion below fails the lock must be released first, or a task
  // stuck on it would hang the test.
  std::future<int> answer;
  {
    server::ServerLockGuard held(server::ServerLock());
    answer = std::async(std::launch::async, [&] {
      std::int32_t id = -1;
      // A wrong password keeps the LastLogon stamp, which does wait for the lock, out of this
      // call.
      return session->Login("ANN", "wrong", id);
    });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
  EXPECT_EQ(answer.get(), kStatusWrongPassword);
}

TEST_P(LoginTest, SuccessStampsLastLogonInUtc) {
  CreateDatabase();
  const int ann = AddUser("ann", common::HashPassword("pw"));
  // Holds the clock still until the end of the test, so the stamp can be compared with an exact
  // time.
  platform::base::FixedClockScope clock(platform::base::MakeUtcTime(2024, 3, 5, 7, 8, 9));
  std::int32_t id = -1;
  ASSERT_EQ(db().Login("ann", "pw", id), kStatusSuccess);
  platform::db::Result rows;
  ASSERT_TRUE(fixture().query("select LastLogon from Users where ID=?", {ann}, rows));
  // The first 19 characters are the date and time down to the second; whatever an engine adds
  // behind them is not compared.
  EXPECT_EQ(rows.at(0, 0).asText().substr(0, 19), "2024-03-05 07:08:09");
}

TEST_P(LoginTest, TheFirstRowByIdDecidesBetweenDuplicateNames) {
  CreateDatabase();
  const int first = AddUser("dup", common::HashPassword("one"));
  const int second = AddUser("DUP", common::HashPassword("two"));
  std::int32_t id = -1;
  ASSERT_EQ(db().Login("dup", "two", id), kStatusSuccess);  // name and digest together match the second
  EXPECT_EQ(id, second);
  // No row matches both name and digest here, so the first row by id decides, and its digest does
  // not accept an empty password.
  ASSERT_EQ(db().Login("Dup", "NULL", id), kStatusWrongPassword);
  ASSERT_EQ(db().Login("dup", "one", id), kStatusSuccess);
  EXPECT_EQ(id, first);
}

TEST_P(LoginTest, RepeatedFailuresArePausedAndThenRefused) {
  CreateDatabase();
  AddUser("ann", common::HashPassword("pw"));
  std::vector<std::chrono::milliseconds> pauses;
  // Records each pause instead of sleeping, which keeps the test fast and lets the lengths be
  // compared.
  db().SetLoginDelay([&](std::chrono::milliseconds pause) { pauses.push_back(pause); });
  std::int32_t id = -1;
  for (int i = 0; i < server::CDBConnect::kMaxFailedLogins; ++i) {
    // Must still be false before the last permitted attempt: the lock-out begins with failure
    // number kMaxFailedLogins, not one earlier.
    EXPECT_FALSE(db().LoginLockedOut());
    EXPECT_EQ(db().Login("ann", "bad", id), kStatusWrongPassword);
  }
  // The session closes a connection once it is locked out.
  EXPECT_TRUE(db().LoginLockedOut());
  ASSERT_EQ(pauses.size(), static_cast<std::size_t>(server::CDBConnect::kMaxFailedLogins));
  // Pauses may stay equal from one failure to the next but must not become shorter.
  for (std::size_t i = 1; i < pauses.size(); ++i) EXPECT_GE(pauses[i], pauses[i - 1]);
  // Beyond the limit even the right password is refused on this connection.
  EXPECT_EQ(db().Login("ann", "pw", id), kStatusWrongPassword);
  // The same account logs in at once on another session, so the lock-out is tied to the session
  // and not to the user.
  auto fresh = NewSession();
  EXPECT_EQ(fresh->Login("ann", "pw", id), kStatusSuccess);
  // A success resets the count.
  EXPECT_EQ(fresh->Login("ann", "bad", id), kStatusWrongPassword);
  EXPECT_EQ(fresh->Login("ann", "pw", id), kStatusSuccess);
  EXPECT_EQ(fresh->FailedLogins(), 0);
}

class ReadersTest : public DataTest {};

// A session's connection opens with its first data command; an idle SQLite session puts it
// away and opens it again at the next one, a PostgreSQL session keeps it.
TEST_P(ReadersTest, TheConnectionOpensWhenFirstNeededAndAnIdleOneHoldsLittle) {
  CreateDatabase();
  // With kOnFirstUse the constructor only keeps the settings; RecoverConnection below is what
  // opens the connection.
  server::CDBConnect session(database().settings(), server::CDBConnect::Open::kOnFirstUse);
  EXPECT_FALSE(session.IsConnected());
  session.RecoverConnection();
  ASSERT_TRUE(session.IsConnected());
  std::string guid;
  ASSERT_EQ(session.GetServerGUID(guid), kStatusSuccess);
  session.ReleaseIdleMemory();
  EXPECT_EQ(session.IsConnected(), database().engine() == TestEngine::Postgres);
  if (session.IsConnected()) {
    // The PostgreSQL connection stays open but gives up its prepared statements, so the next
    // command has to prepare its own again.
    EXPECT_EQ(session.connection()->preparedStatementCount(), 0u);
  }
  // Called in both states, with the connection closed on SQLite and still open on PostgreSQL, and
  // must leave a usable one either way.
  session.RecoverConnection();
  std::string again;
  ASSERT_EQ(session.GetServerGUID(again), kStatusSuccess);
  EXPECT_EQ(again, guid);
  EXPECT_FALSE(session.HasPendingError());
}

TEST_P(ReadersTest, SettingsRowValues) {
  CreateDatabase();
  std::string guid;
  ASSERT_EQ(db().GetServerGUID(guid), kStatusSuccess);
  EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  // The literal is split because "\x01b" would be read as one hexadecimal escape, with the b taken
  // as a further digit.
  ASSERT_TRUE(fixture().exec("update Settings set strGUID=?", {std::string("a\x01") + "b"}));
  ASSERT_EQ(db().GetServerGUID(guid), kStatusSuccess);
  EXPECT_EQ(guid, "a\x01" "b");  // as stored, not unescaped

  server::ListenSettings listen;
  ASSERT_EQ(db().GetServerListen(listen), kStatusSuccess);
  // The values up to the schema version are those a newly created database holds, as nothing has
  // changed these columns yet.
  EXPECT_EQ(listen.UseSSL, 2);
  EXPECT_EQ(listen.IP, "[All Interfaces]");
  EXPECT_EQ(listen.Port, 8088u);
  EXPECT_EQ(listen.SSLPort, 8090u);
  EXPECT_EQ(listen.TimeOut, 1000);
  EXPECT_EQ(db().StoreSettings().schemaVersion, "1.1");

  struct Case {
    int attachments;
    std::array<std::int32_t, 3> values;
  };
  // SyncAttachments is taken apart into its two low bits: bit 0 gives 1 in the first value and bit
  // 1 gives 2 in the second, while the third is 2 throughout. A stored 3 therefore reads as {1, 2,
  // 2}.
  for (const Case& c : {Case{0, {0, 0, 2}}, Case{1, {1, 0, 2}}, Case{2, {0, 2, 2}}, Case{3, {1, 2, 2}}}) {
    SCOPED_TRACE(c.attachments);
    ASSERT_TRUE(fixture().exec("update Settings set SyncAttachments=?", {c.attachments}));
    std::array<std::int32_t, 3> values{};
    ASSERT_EQ(db().GetServerOptions(0, values), kStatusSuccess);
    EXPECT_EQ(values, c.values);
  }
  // Two different numbers, so that an exchange of the two columns in the result would be noticed.
  ASSERT_TRUE(fixture().exec("update Settings set ClientEditSyncFrequency=1,SyncFrequency=9"));
  std::array<std::int32_t, 2> client{};
  ASSERT_EQ(db().GetClientOptions(0, client), kStatusSuccess);
  EXPECT_EQ(client, (std::array<std::int32_t, 2>{1, 9}));

  // Without a Settings row: the option values stay as the caller set them.
  ASSERT_TRUE(fixture().exec("delete from Settings"));
  std::array<std::int32_t, 3> untouched{};
  EXPECT_EQ(db().GetServerOptions(0, untouched), kStatusSuccess);
  EXPECT_EQ(untouched, (std::array<std::int32_t, 3>{0, 0, 0}));
  // With the row gone these two readers report kStatusNotFound, whereas GetServerOptions above
  // still answers with success; its caller cannot tell a missing row from the status.
  EXPECT_EQ(db().GetServerGUID(guid), server::kStatusNotFound);
  EXPECT_EQ(db().GetServerGlobalData(), server::kStatusNotFound);
}

TEST_P(ReadersTest, UserListUnescapesAndReadsNullAsTheMarker) {
  CreateDatabase();
  // Removes any account the new database came with, so that the list is empty first and holds
  // exactly two rows later.
  ASSERT_TRUE(fixture().exec("delete from Users"));
  std::vector<server::UserListRow> users;
  EXPECT_EQ(db().GetListUsers(users), server::kStatusNotFound);
  const int id = AddUser("O'Brien, Jr.");
  ASSERT_TRUE(fixture().exec("insert into Users(UserName) values(?)", {"plain"}));
  ASSERT_EQ(db().GetListUsers(users), kStatusSuccess);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].ID, id);
  EXPECT_EQ(users[0].UserName, "O'Brien, Jr.");
  // This row was inserted with a UserName only. The \x01 at the end keeps the marker apart from a
  // name that is really the text "NULL".
  EXPECT_EQ(users[1].FullName, std::string("NULL\x01"));
}

TEST(ServerConnect, UnknownDatabaseTypeOrLoginModeOpensNothingAndFailsTheFirstQuery) {
  struct Case {
    int databaseType;
    int loginMode;
  };
  // The first two cases have an unknown type with login modes 1 and 0; the last two have a known
  // type with modes 2 and -1, so each of the two settings is shown to stop the connect by itself.
  for (const Case& c : {Case{2, 1}, Case{-1, 0}, Case{platform::db::kDatabaseTypePostgres, 2},
                        Case{platform::db::kDatabaseTypePostgres, -1}}) {
    SCOPED_TRACE(::testing::Message() << c.databaseType << "/" << c.loginMode);
    platform::db::ConnectionSettings settings;
    settings.databaseType = c.databaseType;
    settings.loginMode = c.loginMode;
    // Where a connect were tried, it would go to a server that answers at once.
    settings.server = "127.0.0.1:1";
    server::CDBConnect db(settings);
    EXPECT_EQ(db.Connect(), 0);
    EXPECT_FALSE(db.IsConnected());
    EXPECT_FALSE(db.HasPendingError());  // nothing was tried, so nothing failed
    std::string guid;
    EXPECT_EQ(db.GetServerGUID(guid), server::kStatusOperationFailed);
    // The failure carries the name of the method that needed the connection, since the connect
    // itself left no error to report.
    EXPECT_NE(db.LastErrorText().find("CDBConnect::GetServerGUID"), std::string::npos);
  }
}

// GoogleTest runs a TEST_P only for the parameters its suite is instantiated with, so a new
// parameterised suite in this program needs such a line too.
KORVEL_INSTANTIATE_ENGINES(LoginTest);
KORVEL_INSTANTIATE_ENGINES(ReadersTest);

}  // namespace
}  // namespace korvel::testing
