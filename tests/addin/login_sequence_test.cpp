// SPDX-License-Identifier: Apache-2.0
// The login sequence and the remote settings against the real KorvelServer program, with the
// recording port in place of the windows.
#include "addin/login_sequence.h"

#include <gtest/gtest.h>

#include <memory>

#include "addin/addin_config.h"
#include "platform/net/tls.h"
#include "tests/server/server_harness.h"
#include "tests/support/addin/log_capture.h"
#include "tests/support/addin/recording_ui_port.h"
#include "tests/support/addin/user_environment.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;
using testing::RecordingUiPort;
using testing::UiCall;

// One server for the whole suite: each case logs in as its own client.
class LoginSequenceTest : public ::testing::Test {
 protected:
  // Starts the server process once, on one plain and one TLS port, and waits until both accept
  // connections. A probe then reads the server's identifier and the administrator's user ID, which
  // SetUp stores as the values the client already knows.
  static void SetUpTestSuite() {
    server_ = new Server;
    std::tie(server_->plain, server_->secure) = server_->config.UseFreePorts(2);
    server_->process = std::make_unique<korvel::testing::ServerProcess>(server_->config);
    ASSERT_TRUE(server_->process->WaitUntilListening(server_->plain)) << server_->config.Stderr();
    ASSERT_TRUE(server_->process->WaitUntilListening(server_->secure));
    CServerConnection probe(Options());
    // Connect returns 1 on success, while GetServerGUID and Login return 0. The probe is local to
    // this function, so it is gone before the first case logs in as the same user.
    ASSERT_EQ(probe.Connect("127.0.0.1", server_->plain, std::chrono::seconds(5)), 1);
    ASSERT_EQ(probe.GetServerGUID(server_->guid), 0);
    ASSERT_EQ(probe.Login("admin", "secret"), 0);
    server_->adminId = probe.GetUserID();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static ServerConnectionOptions Options() {
    ServerConnectionOptions options;
    options.replaceLoopbackAddress = false;
    options.replyTimeout = std::chrono::seconds(10);
    return options;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    session.Logon(user.home() + "/store.db");
    table.InitGIT();
    table.RegisterStore(session.Stores().DefaultStore());
    table.RegisterRootFolder(session.Stores().DefaultStore().RootFolder());
    // These values match the running server exactly, so a login succeeds unless a case changes one
    // of them. configured starts at 1 so that a reset to 0 can be seen.
    config.Change([](AddinSettings& s) {
      s.serverAddress = "127.0.0.1";
      s.port = server_->plain;
      s.sslPort = server_->secure;
      s.userName = "admin";
      s.password = "secret";
      s.serverGuid = server_->guid;
      s.myUserId = server_->adminId;
      s.configured = 1;
    });
  }

  LoginContext Context() {
    // Built anew for each call but always from the same members. The callback only counts, so a
    // case can tell whether the shares were cleared and how often.
    return LoginContext{config, ui, &sink, [this] { ++sharesCleared; }, &table};
  }
  int Login() { return ConnectAndLogin(connection, Context()); }
  int StoredConfigured() {
    // Reads the flag from the store and not from the configuration object, which shows whether a
    // reset was really saved. A missing value or one of another type gives -1 and so cannot be
    // mistaken for 0.
    const store::Value value = session.Stores().DefaultStore().RootFolder().Fields(
        store::DaslName(settings_tag::kConfigured));
    const auto* flag = std::get_if<std::int16_t>(&value);
    return flag ? *flag : -1;
  }
  // Login commands the server has logged so far.
  static std::size_t LoginLines() {
    const std::string log = server_->config.ServerLog();
    std::size_t count = 0;
    // Counts each place where the word occurs, moving on by one character after each hit. The
    // total covers all cases so far, so only the difference between two calls tells something.
    for (std::size_t at = log.find("Login"); at != std::string::npos; at = log.find("Login", at + 1)) ++count;
    return count;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> ids;
    for (const UiCall& call : ui.boxes()) ids.push_back(call.id);
    return ids;
  }

  struct Server {
    korvel::testing::ServerConfig config;
    std::uint16_t plain = 0;
    std::uint16_t secure = 0;
    // Built with config and declared after it, so on deletion the process object goes first, while
    // config still exists.
    std::unique_ptr<korvel::testing::ServerProcess> process;
    std::string guid;
    std::int32_t adminId = 0;
  };
  static Server* server_;

  // The order of these members matters: ini needs the home folder of user, config needs ini, and
  // sink needs ui. Each must stand below the one it is built from.
  korvel::testing::UserEnvironment user;
  CClientIni ini{ClientIniPaths::InFolder(user.home() + "/ini")};
  CAddinConfig config{ini};
  store::Session session;
  CGIT table;
  RecordingUiPort ui;
  PortStepSink sink{ui};
  CServerConnection connection{Options()};
  int sharesCleared = 0;
};

LoginSequenceTest::Server* LoginSequenceTest::server_ = nullptr;

TEST_F(LoginSequenceTest, AGoodLoginKeepsTheConnectionAndFetchesTheRemoteSettings) {
  korvel::testing::LogCapture log;
  ASSERT_EQ(Login(), kLoginOk);
  EXPECT_TRUE(connection.IsConnected());
  // The whole list of rows is compared, so a second step row would fail the case too.
  EXPECT_EQ(ui.stepRows(), std::vector<std::string>{"Connect to the Korvel server [ok]"});
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(config.Get(&AddinSettings::serverVersion), "V1.0");
  // A login over the plain port succeeds but leaves one warning in the log; the TLS case below
  // expects none.
  EXPECT_EQ(log.Count(google::GLOG_WARNING, "without encryption"), 1);

  // Runs on the connection that the login left open, so it must come after a successful Login.
  ASSERT_EQ(GetRemoteSetting(connection, Context()), 0);
  const AddinSettings got = config.Snapshot();
  // The server time has the 17 digits of a time stamp with milliseconds.
  EXPECT_EQ(got.serverTime.size(), 17u);
  ASSERT_FALSE(got.users.empty());
  EXPECT_EQ(got.users[0].UserName, "admin");
  // The display name is the full name followed directly by the account name in brackets, without a
  // blank.
  EXPECT_EQ(got.GetOwnerDisplayName(server_->adminId), got.users[0].FullName + "(admin)");
}

TEST_F(LoginSequenceTest, TheSecureSwitchConnectsWithTlsToTheSslPort) {
  ini.SetServerSecurity(1);
  // The expected fingerprint is worked out from the certificate file the server itself uses, so
  // the two agree.
  ini.SetServerFingerprint(platform::net::CertificateFileSha256(server_->config.certificateFile()));
  // With a useless plain port, a login that ignored the switch could not succeed.
  config.Set(&AddinSettings::port, 1);  // never used
  korvel::testing::LogCapture log;
  EXPECT_EQ(Login(), kLoginOk);
  EXPECT_EQ(log.Count(google::GLOG_WARNING, "without encryption"), 0);
}

// Wrong password: only it opens the login dialog (choice 1), whose OK saved a new password.
TEST_F(LoginSequenceTest, AWrongPasswordAsksForANewOneWhenTheUserChoseSo) {
  struct Case {
    const char* name;
    std::int32_t choice;
    bool answerOk;
    int result;
    std::size_t dialogs;
    std::size_t timerStops;
  };
  // The last two rows script an OK that would repair the password, yet expect 106 and no dialog.
  // This proves that the dialog depends on the choice and not on the answer waiting for it.
  const Case cases[] = {
      {"prompt, OK with the right password", kPromptForDetails, true, kLoginOk, 1, 0},
      {"prompt, Cancel", kPromptForDetails, false, 106, 1, 0},
      {"retry silently", kRetrySilently, true, 106, 0, 0},
      {"disable automatic runs", kDisableAutoSync, true, 106, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    // The first case ends with an open connection, so each pass closes what the one before may
    // have left.
    connection.Disconnect();
    config.SetPassword("wrong");
    config.Set(&AddinSettings::onFailureChoice, c.choice);
    // The callback plays the part of the dialog's OK button: it stores the right password, with
    // which the same Login call then tries again.
    ui.AnswerLoginDetails(c.answerOk, [this] { config.SetPassword("secret"); });
    EXPECT_EQ(Login(), c.result);
    EXPECT_EQ(ui.calls(UiCall::Kind::LoginDetails).size(), c.dialogs);
    EXPECT_EQ(ui.calls(UiCall::Kind::StopAutoSync).size(), c.timerStops);
    // The connection stays open after a success only; every other outcome must close it.
    EXPECT_EQ(connection.IsConnected(), c.result == kLoginOk);
    if (c.result != kLoginOk) {
      EXPECT_EQ(ui.stepRows(), std::vector<std::string>{"Login password is incorrect! [failed]"});
    }
    EXPECT_TRUE(ui.boxes().empty());
    // Scripted answers a case did not use would answer the next one.
    while (ui.ShowLoginDetails()) {
    }
  }
}

TEST_F(LoginSequenceTest, AnUnknownUserGetsNoPasswordPromptAndMayStartOver) {
  config.Set(&AddinSettings::userName, "nobody");
  config.Set(&AddinSettings::onFailureChoice, kPromptForDetails);
  // Cancel stops this run but keeps the set-up, as the unchanged flag and the untouched share
  // counter below show.
  ui.AnswerAsk(UiAnswer::Cancel);
  EXPECT_EQ(Login(), kLoginStopRun);
  ASSERT_EQ(Boxes(), std::vector<std::string>{"UnknownUser"});
  const UiCall box = ui.boxes()[0];
  EXPECT_NE(box.text.find("The user nobody does not exist!"), std::string::npos);
  EXPECT_EQ(box.buttons, UiButtons::OkCancel);
  // The preselected answer is the one that keeps the settings.
  EXPECT_EQ(box.defaultAnswer, UiAnswer::Cancel);
  EXPECT_EQ(box.owner, UiOwner::ProgressWindow);
  // The choice to be prompted is set, but a new password would not help an unknown user, so the
  // password dialog stays closed.
  EXPECT_TRUE(ui.calls(UiCall::Kind::LoginDetails).empty());
  EXPECT_EQ(config.Get(&AddinSettings::configured), 1);
  EXPECT_EQ(sharesCleared, 0);
  EXPECT_EQ(ui.stepRows(), std::vector<std::string>{"The user does not exist on the Korvel server! [ok]"});

  ui.AnswerAsk(UiAnswer::Ok);
  // The result is the same as for Cancel; the difference lies in what was reset. The flag becomes
  // 0 both in the configuration and in the store, and the shares are cleared once.
  EXPECT_EQ(Login(), kLoginStopRun);
  EXPECT_EQ(config.Get(&AddinSettings::configured), 0);
  EXPECT_EQ(sharesCleared, 1);
  EXPECT_EQ(StoredConfigured(), 0);
  EXPECT_FALSE(connection.IsConnected());
}

TEST_F(LoginSequenceTest, AServerThatIsDownIsRetriedThroughTheServerDialog) {
  // A free port has no listener, so the connection attempt fails while the server itself keeps
  // running for the other cases.
  const std::uint16_t nothing = korvel::testing::FreePort();
  config.Set(&AddinSettings::port, nothing);
  config.Set(&AddinSettings::onFailureChoice, kPromptForDetails);
  // The user cancels the server dialog, so there is no second attempt and the run ends without a
  // connection.
  ui.AnswerServerDetails(false);
  EXPECT_EQ(Login(), kLoginNoConnection);
  ASSERT_EQ(ui.stepRows().size(), 1u);
  EXPECT_NE(ui.stepRows()[0].find("[failed]"), std::string::npos);
  EXPECT_NE(ui.stepRows()[0], "Connect to the Korvel server [failed]");  // the connection's own text

  ui.Clear();
  // The callback enters the right port before the dialog returns OK, and the same Login call
  // connects with it. One dialog is enough.
  ui.AnswerServerDetails(true, [this] { config.Set(&AddinSettings::port, server_->plain); });
  EXPECT_EQ(Login(), kLoginOk);
  EXPECT_EQ(ui.calls(UiCall::Kind::ServerDetails).size(), 1u);

  connection.Disconnect();
  ui.Clear();
  config.Set(&AddinSettings::port, nothing);
  // With this choice the same failure stops the automatic runs and opens no server dialog.
  config.Set(&AddinSettings::onFailureChoice, kDisableAutoSync);
  EXPECT_EQ(Login(), kLoginNoConnection);
  EXPECT_EQ(ui.calls(UiCall::Kind::StopAutoSync).size(), 1u);
  EXPECT_TRUE(ui.calls(UiCall::Kind::ServerDetails).empty());
}

TEST_F(LoginSequenceTest, AnotherServerIdentifierStopsTheRunAndYesStartsOver) {
  // An empty stored identifier (a reset by hand) is another identifier too.
  const std::pair<const char*, UiAnswer> cases[] = {
      {"{00000000-0000-0000-0000-000000000000}", UiAnswer::No}, {"", UiAnswer::No},
      {"{00000000-0000-0000-0000-000000000000}", UiAnswer::Yes}};
  for (const auto& [stored, answer] : cases) {
    ui.Clear();
    config.Set(&AddinSettings::serverGuid, stored);
    ui.AnswerAsk(answer);
    EXPECT_EQ(Login(), kLoginStopRun);
    // The server was reached, but a connection to a server with another identifier must not stay
    // open.
    EXPECT_FALSE(connection.IsConnected());
    ASSERT_EQ(Boxes(), std::vector<std::string>{"ServerGuidChanged"});
    EXPECT_EQ(ui.boxes()[0].buttons, UiButtons::YesNo);
    EXPECT_EQ(ui.boxes()[0].icon, UiIcon::Warning);
    // config lives through all passes, so the Yes case has to be last: it leaves configured at 0,
    // and the No cases expect 1.
    EXPECT_EQ(config.Get(&AddinSettings::configured), answer == UiAnswer::Yes ? 0 : 1);
    EXPECT_EQ(ui.stepRows(), std::vector<std::string>{"Connect to the Korvel server [failed]"});
  }
  // The identifier in other letter case is the same server.
  std::string lower = server_->guid;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  config.Set(&AddinSettings::serverGuid, lower);
  ui.Clear();
  // Succeeds although the Yes answer above left configured at 0.
  EXPECT_EQ(Login(), kLoginOk);
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(LoginSequenceTest, AChangedUserIdStopsTheRunAndOkStartsOver) {
  // Name and password are still right, so the server accepts the login. Only the comparison of its
  // user ID with the stored one, which is 100 too high, stops the run.
  config.Set(&AddinSettings::myUserId, server_->adminId + 100);
  ui.AnswerAsk(UiAnswer::Ok);
  EXPECT_EQ(Login(), kLoginStopRun);
  EXPECT_FALSE(connection.IsConnected());
  ASSERT_EQ(Boxes(), std::vector<std::string>{"UserChanged"});
  EXPECT_NE(ui.boxes()[0].text.find("The user account admin that represents you"), std::string::npos);
  EXPECT_EQ(config.Get(&AddinSettings::configured), 0);
  EXPECT_EQ(sharesCleared, 1);
}

// A user who holds a connection already gets the server's reason and no password dialog.
TEST_F(LoginSequenceTest, OtherRefusalsGiveTheirOwnTextAndNoPasswordPrompt) {
  // Has to live until the end of the case: it occupies the administrator's session, and that is
  // what makes the server refuse the login under test.
  CServerConnection holder(Options());
  ASSERT_EQ(holder.Connect("127.0.0.1", server_->plain, std::chrono::seconds(5)), 1);
  ASSERT_EQ(holder.Login("admin", "secret"), 0);
  config.Set(&AddinSettings::onFailureChoice, kPromptForDetails);
  // This answer is prepared but must stay unused; the check below proves that no dialog asked for
  // it.
  ui.AnswerLoginDetails(true);
  // 100 is the general refusal, unlike 106 for a wrong password, and so it does not lead to the
  // password dialog even with the prompt chosen.
  EXPECT_EQ(Login(), 100);
  EXPECT_TRUE(ui.calls(UiCall::Kind::LoginDetails).empty());
  EXPECT_EQ(ui.stepRows(), std::vector<std::string>{"The Korvel server refused the login! The user may be "
                                                    "connected from another session already. [failed]"});
}

// A password that cannot be opened here is never sent: the login dialog asks for it.
TEST_F(LoginSequenceTest, AnUnreadableStoredPasswordAsksForItBeforeAnyLogin) {
  // Both values are set together: the flag tells a password that could not be opened from one that
  // is simply empty.
  config.Change([](AddinSettings& s) {
    s.password.clear();
    s.passwordUnreadable = true;
  });
  ui.AnswerLoginDetails(false);
  // Taken just before the call, because the log already holds the logins of the probe and of
  // earlier cases.
  const std::size_t loginsBefore = LoginLines();
  // The result is the 106 of a wrong password although no login was sent, as the unchanged count
  // shows.
  EXPECT_EQ(Login(), 106);
  EXPECT_EQ(LoginLines(), loginsBefore);
  EXPECT_EQ(ui.stepRows(), std::vector<std::string>{
                               "The stored password cannot be read on this computer. Please enter it again. [failed]"});

  ui.Clear();
  // The dialog now supplies a readable password, so the same call goes on to a real login, after
  // which the flag is no longer set.
  ui.AnswerLoginDetails(true, [this] { config.SetPassword("secret"); });
  EXPECT_EQ(Login(), kLoginOk);
  EXPECT_FALSE(config.Get(&AddinSettings::passwordUnreadable));
}

}  // namespace
}  // namespace korvel::addin
