// SPDX-License-Identifier: Apache-2.0
// The configuration wizard on both engines, page by page: a fresh installation whose database the
// real KorvelServer then serves (a login over the wire), an existing "1.0" database upgraded in
// place with every row kept, an existing database of another version kept under a backup name,
// the Cancel question, a server that will not stop, a configuration that cannot be written, and a
// PostgreSQL database name that is only ever a quoted identifier.
#include "console/dialogs/configuration_wizard.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <thread>

#include "common/admin_data/db_connect.h"
#include "common/admin_log.h"
#include "common/paths.h"
#include "common/protocol/command_forms.h"
#include "common/settings/server_ini_file.h"
#include "common/settings/server_tls_files.h"
#include "console/dialogs/account_pages.h"
#include "console/dialogs/configuration_finish_page.h"
#include "console/dialogs/configuration_pages.h"
#include "console/dialogs/path_picker.h"
#include "platform/database/identifiers.h"
#include "tests/console/dialogs/item_database.h"
#include "tests/server/server_harness.h"
#include "tests/support/console/recording_console.h"
#include "tests/support/test_databases.h"
#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::console::testing {
namespace {

using common::ui::MessageAnswer;
using std::chrono::milliseconds;
namespace db = platform::db;
namespace fs = std::filesystem;

// Works the configuration wizard by mouse as a person would, then checks the database, the
// settings file, the boxes shown and the requests made to the server. OpenWizard builds the wizard
// over the fixture's doubles, ChooseDatabase walks to the accounts page, and CheckAccountsAndApply
// goes on through the last page and waits for its end. Answers to boxes are queued before the step
// that raises them and are used in that order. One test starts the real server program; the others
// use a recording double. The cases for both engines come first, then those for SQLite alone and
// PostgreSQL alone.
class FixedPathPicker final : public PathPicker {
 public:
  // Returns at once with the path the test has set, so a click on the browse button waits for no
  // dialog.
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return file; }
  QString Folder(QWidget*, const QString&, const QString&) override { return folder; }
  QString file;
  QString folder;
};

// The real server program, started on free ports: before the first start the new database gets
// ports of its own (the machine's 8088 and 8090 may be taken by a parallel test), as an
// administrator would set them on the settings sheet; which listeners it opens stays as the
// wizard made it.
class FreePortServerControl final : public ServerControl {
 public:
  FreePortServerControl() : real_(MakeServerControl(KORVEL_SERVER_PROGRAM)) {}
  // Stopping in the destructor also covers a test that an assertion ended early. real_ is still
  // alive here, because members are destroyed after this body.
  ~FreePortServerControl() override {
    std::string error;
    StopAndWait(100, milliseconds(100), error);
  }
  bool IsRunning() override { return real_->IsRunning(); }
  bool RequestStart(std::string& error) override {
    // Recorded before anything can fail, so the list holds attempts and not successes. The marks
    // are the ones the tests also expect from the fake server.
    requests.push_back("-r");
    common::DatabaseSettings settings;
    common::ServerIniFile ini;
    // The wizard must have written the settings file by now, because it is the only source for
    // where the database is.
    if (ini.ReadDatabaseSettings(settings) != 1) {
      error = "no settings";
      return false;
    }
    db::ConnectionSettings where{settings.databaseType, settings.database, settings.loginMode,
                                 settings.source,       settings.user,     settings.password};
    auto connection = db::Open(where);
    port = korvel::testing::FreePort();
    sslPort = korvel::testing::FreePort();
    if (!connection || !connection->exec("UPDATE Settings SET Port=?, SSLPort=?",
                                         {static_cast<long long>(port), static_cast<long long>(sslPort)})) {
      error = "cannot set the port";
      return false;
    }
    // Closed before the server starts, so that this connection cannot hold the database while the
    // server opens it.
    connection->close();
    return real_->RequestStart(error);
  }
  bool RequestStop(std::string& error) override {
    requests.push_back("-q");
    return real_->RequestStop(error);
  }

  // Both ports stay 0 until RequestStart has picked them; the test then reads them to know where
  // to connect.
  std::uint16_t port = 0;
  std::uint16_t sslPort = 0;
  std::vector<std::string> requests;

 private:
  std::unique_ptr<ServerControl> real_;
};

// Sets environment entries for the life of the object (the server program inherits them).
class EnvironmentScope {
 public:
  // Expects each name only once in the list, because the destructor puts the entries back in the
  // order they were set.
  explicit EnvironmentScope(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      // Splits at the first equals sign, so a value may contain more of them: "A=b=c" sets A to
      // "b=c".
      const std::size_t equals = entry.find('=');
      const std::string name = entry.substr(0, equals);
      const char* previous = std::getenv(name.c_str());
      // The old value is copied before setenv runs, which may invalidate the pointer from getenv.
      // The flag tells a variable that was not set from one that was set but empty, since both are
      // saved with an empty value and only the first must be unset again.
      saved_.push_back({name, previous != nullptr, previous != nullptr ? previous : ""});
      ::setenv(name.c_str(), entry.substr(equals + 1).c_str(), 1);
    }
  }
  ~EnvironmentScope() {
    for (const Saved& s : saved_) {
      if (s.had) {
        ::setenv(s.name.c_str(), s.value.c_str(), 1);
      } else {
        ::unsetenv(s.name.c_str());
      }
    }
  }

 private:
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// Gives each case a test database, a private data folder and the doubles the wizard talks to. A
// test may queue answers or prepare a database before or after OpenWizard, but must do so before
// the page that needs them.
class ConfigurationWizard : public korvel::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip or fatal failure in the base set-up returns only from that function, so it is checked
    // again before the environment is changed.
    if (IsSkipped() || HasFatalFailure()) return;
    // Must come before the first use of ServerIniFile, whose folder lies under the common data
    // path set here. Without it a test would read and write the machine's own configuration.
    environment_ = std::make_unique<EnvironmentScope>(std::vector<std::string>{
        "KORVEL_COMMON_APPDATA=" + appData_.path(), "KORVEL_SERVICE_MANAGER=pid-file",
        "KORVEL_EVENT_LOG_FILE=" + appData_.file("events.log")});
    // The log is one instance shared by the whole process, so each test points it at its own
    // folder. The test with the existing account name reads this file back.
    common::AdminLog::Instance().SetPath(appData_.file("KorvelAdmin.log"));
    if (isPostgres()) {
      // The wizard takes the database name from an earlier configuration; a fresh name per test.
      fs::create_directories(common::ServerIniFile().Folder());
      ASSERT_TRUE(common::ProfileFile::Update(
          common::ServerIniFile().Path(), [&](common::ProfileFile& f) {
            f.Set("SQLServerInfo", "BaseName", database().database());
          }));
    }
  }
  void TearDown() override {
    // The order matters: the wizard was built on the context, and the context was given the
    // server. The real server is stopped while the redirected environment is still in force, and
    // only then are the old variables put back.
    wizard_.reset();
    context_.reset();
    realServer_.reset();
    environment_.reset();
    EngineTest::TearDown();
  }

  // Shows a new wizard and waits until its window is exposed, so that the buttons can take clicks.
  // The accounts are what the wizard will list as the machine's accounts; the callback keeps its
  // own copy, as the wizard may ask after this call has returned. The server is only referred to
  // and must outlive the wizard.
  CInit& OpenWizard(ServerControl& server, std::vector<std::string> accounts = {}) {
    context_ = std::make_unique<ConsoleContext>(ConsoleContext{state_, shell_, launcher_, boxes_, server, desktop_});
    wizard_ = std::make_unique<CInit>(*context_, nullptr, [accounts](std::vector<std::string>& out) {
      out.insert(out.end(), accounts.begin(), accounts.end());
      return true;
    });
    wizard_->SetPathPicker(picker_);
    // Keeps the test with a server that refuses to stop short, as the wizard gives up after 300
    // ms.
    wizard_->SetStopLimit(milliseconds(300));
    wizard_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard_.get()));
    return *wizard_;
  }
  QAbstractButton* Button(QWizard::WizardButton which) { return wizard_->button(which); }
  // A click on a disabled button would do nothing, so the button's state is asserted first. The
  // assertion leaves only this function; the fixture's callers notice a page that did not change
  // by checking the current page next.
  void Next() {
    QAbstractButton* next = Button(QWizard::NextButton);
    ASSERT_TRUE(next->isVisible() && next->isEnabled()) << "page " << wizard_->currentId();
    QTest::mouseClick(next, Qt::LeftButton);
  }
  // Clicks 6 pixels from the left edge at half height, where the indicator is. A radio button
  // reacts only on its indicator and label, so the centre of a wide one could miss.
  static void Tick(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }
  // Pages 1 to 4 for this engine, the database file chosen with "..." when a path is given.
  void ChooseDatabase(const QString& sqlitePath = {}) {
    ASSERT_EQ(wizard_->currentId(), CInit::kEnginePage);
    // The two engines differ in the middle page only: PostgreSQL goes from the engine page to the
    // server page, SQLite to the file page, and both continue with items and accounts. SQLite
    // needs no tick, because it is the choice already made when the wizard opens.
    if (isPostgres()) {
      Tick(wizard_->enginePage()->postgres());
      Next();
      ASSERT_EQ(wizard_->currentId(), CInit::kServerPage);
      CPage3& page = *wizard_->serverPage();
      page.server()->setText(QString::fromStdString(database().settings().server));
      Tick(page.passwordLogin());
      page.user()->setText(QString::fromStdString(database().settings().user));
      Next();
    } else {
      Next();
      ASSERT_EQ(wizard_->currentId(), CInit::kFilePage);
      // An empty path leaves the file name the page proposes. Otherwise the browse button is used,
      // which asks the fixed picker for the path set here.
      if (!sqlitePath.isEmpty()) {
        picker_.file = sqlitePath;
        QTest::mouseClick(wizard_->filePage()->browse(), Qt::LeftButton);
        EXPECT_EQ(wizard_->filePage()->path()->text(), sqlitePath);
      }
      Next();
    }
    ASSERT_EQ(wizard_->currentId(), CInit::kItemsPage);
    Next();
    ASSERT_EQ(wizard_->currentId(), CInit::kAccountsPage);
  }
  // From the accounts page to the end of the last page.
  void CheckAccountsAndApply(const std::vector<QString>& names, bool blankPasswords) {
    QTreeWidget* list = wizard_->accountsPage()->list();
    for (const QString& name : names) {
      // value(0) gives null for an empty result, so a name the wizard does not list fails the
      // assertion below with that name in the message.
      QTreeWidgetItem* row = list->findItems(name, Qt::MatchExactly).value(0);
      ASSERT_NE(row, nullptr) << name.toStdString();
      row->setCheckState(0, Qt::Checked);
    }
    Next();
    // With no account ticked the wizard leaves out the passwords page, and the Next above has
    // already led to the last page.
    if (!names.empty()) {
      ASSERT_EQ(wizard_->currentId(), CInit::kPasswordsPage);
      if (blankPasswords) {
        Tick(wizard_->passwordsPage()->blank());
        // Queued before Next, so that the question about blank passwords finds its answer.
        boxes_.Answer({MessageAnswer::Yes});
      }
      Next();
    }
    WaitForTheLastPage();
  }
  void WaitForTheLastPage() {
    ASSERT_EQ(wizard_->currentId(), CInit::kApplyPage);
    EXPECT_FALSE(Button(QWizard::CancelButton)->isEnabled());
    // qWaitFor keeps handling events, so the page can go on working while the test waits, for 60
    // seconds at most. A failed configuration ends the page too, which is why callers ask
    // Succeeded afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard_->applyPage()->Ended(); }, 60000));
    EXPECT_TRUE(Button(QWizard::FinishButton)->isEnabled());
  }
  QString Heading() const { return wizard_->applyPage()->heading()->text(); }
  QString StatusLine() const { return wizard_->applyPage()->status()->text(); }
  // Lists the boxes in the order shown, so comparing the whole list also catches one that came
  // unexpectedly or out of turn.
  std::vector<QString> BoxNames() const {
    std::vector<QString> names;
    for (const auto& shown : boxes_.shown()) names.push_back(shown.objectName);
    return names;
  }
  // Reads the settings back from the file, so the checks connect to the database the wizard
  // recorded and not to the one the test had in mind.
  db::ConnectionSettings Configured() {
    common::DatabaseSettings s;
    common::ServerIniFile ini;
    EXPECT_EQ(ini.ReadDatabaseSettings(s), 1);
    return {s.databaseType, s.database, s.loginMode, s.source, s.user, s.password};
  }
  std::unique_ptr<db::Connection> ConnectConfigured() {
    db::Error error;
    auto connection = db::Open(Configured(), &error);
    EXPECT_TRUE(connection) << error.text;
    return connection;
  }
  std::string DefaultSqlitePath() const { return appData_.path() + "/Korvel/Data/Korvel.db"; }
  // A database of the test's engine with the schema, rows in every table and the version given.
  DatabaseDigest MakeExisting(const std::string& version) {
    EXPECT_TRUE(database().CreateWithSchema());
    auto connection = database().Connect();
    if (!connection) return {};
    FillWithItems(*connection, 50);
    // Later rows refer to earlier ones by number: group 1 is staff, and user 2 is ann, after the
    // admin row a new database starts with. The statements must therefore stay in this order.
    for (const char* sql :
         {"INSERT INTO Users (UserName, FullName, strPassword) VALUES ('ann', 'Ann', '-1')",
          "INSERT INTO Groups (GroupName, Description) VALUES ('staff', 'all')",
          "INSERT INTO GroupUserMapping (GroupID, UserID) VALUES (1, 2)",
          "INSERT INTO Routing (ScrID, ScrType, TargetID, TargetType, AccessLevel) VALUES (2, 0, 1, 0, 7)",
          "INSERT INTO ExceptionList (UserID, Type) VALUES (2, 1)"}) {
      EXPECT_TRUE(connection->exec(sql)) << sql << ": " << connection->lastError().text;
    }
    // The version decides which way the wizard goes in these tests: "1.0" is offered an upgrade,
    // "1.1" is used as it is, and "0.9" is set aside for a new database.
    EXPECT_TRUE(connection->exec("UPDATE Settings SET Version=?", {version}));
    // Gives the column a narrower type than the upgrade leaves behind; the upgrade test expects it
    // to be integer afterwards.
    if (isPostgres()) {
      EXPECT_TRUE(connection->exec("ALTER TABLE Settings ALTER COLUMN UseSSL TYPE smallint"));
    }
    // Taken after the last change, so that it describes exactly what the wizard will find.
    DatabaseDigest digest = DigestOf(*connection);
    connection->close();
    return digest;
  }

  // Declared before the members that work in this folder, so it is destroyed after them.
  korvel::testing::TempFolder appData_;
  std::unique_ptr<EnvironmentScope> environment_;
  ConsoleState state_;
  test::RecordingConsoleShell shell_;
  test::RecordingLauncher launcher_;
  test::RecordingMessageBoxes boxes_;
  test::FakeServerControl fakeServer_;
  test::RecordingDesktopOpener desktop_;
  FixedPathPicker picker_;
  // Stays null except in the test that runs the real server.
  std::unique_ptr<FreePortServerControl> realServer_;
  std::unique_ptr<ConsoleContext> context_;
  std::unique_ptr<CInit> wizard_;
};

// Follows one installation from an empty folder to logins over the plain and the secure port. The
// server is started only by Finish, so the files and their modes are checked before that click.
TEST_P(ConfigurationWizard, AFreshInstallationIsServedByTheServerItStarts) {
  realServer_ = std::make_unique<FreePortServerControl>();
  CInit& wizard = OpenWizard(*realServer_, {"ann", "bob"});
  EXPECT_EQ(wizard.windowTitle(), "Korvel Configuration");
  // Looks at the proposed path and goes back again, because ChooseDatabase expects to start on the
  // engine page.
  if (!isPostgres()) {
    Next();
    EXPECT_EQ(wizard.filePage()->path()->text().toStdString(), DefaultSqlitePath());
    QTest::mouseClick(Button(QWizard::BackButton), Qt::LeftButton);
  }
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase());
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({"ann"}, true));
  EXPECT_TRUE(wizard.applyPage()->Succeeded()) << StatusLine().toStdString();
  EXPECT_EQ(Heading(), "Korvel has been configured successfully...");
  EXPECT_EQ(StatusLine(), "Click Finish to close this wizard.");
  EXPECT_EQ(wizard.applyPage()->bar()->value(), 1000);
  EXPECT_EQ(BoxNames(), std::vector<QString>{"blankPasswordsQuestion"});
  // The server's account and the administrator's login share these through their group.
  const auto mode = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type but keeps the set-group-ID bit. That bit is the 2 in 02770:
    // files made in such a folder take the folder's group, and 0660 then lets that group read and
    // write them.
    return info.st_mode & 07777;
  };
  const std::string korvel = appData_.path() + "/Korvel";
  EXPECT_EQ(mode(korvel), 02770u);
  EXPECT_EQ(mode(korvel + "/Data"), 02770u);
  EXPECT_EQ(mode(korvel + "/run"), 02770u);
  EXPECT_EQ(mode(korvel + "/KorvelServer.ini"), 0660u);
  if (!isPostgres()) {
    EXPECT_EQ(mode(DefaultSqlitePath()), 0660u);
  }

  QTest::mouseClick(Button(QWizard::FinishButton), Qt::LeftButton);
  EXPECT_EQ(wizard.Outcome(), DialogResult::Finish);
  ASSERT_EQ(realServer_->requests, std::vector<std::string>{"-r"});
  const db::ConnectionSettings configured = Configured();
  EXPECT_EQ(configured.databaseType, isPostgres() ? 0 : 1);
  EXPECT_EQ(configured.database, isPostgres() ? database().database() : DefaultSqlitePath());

  std::unique_ptr<korvel::testing::ProtocolClient> client;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The program may need a moment after the start request before it listens, so the connection is
  // tried every 50 ms for up to 20 seconds. If it never succeeds, the assertion below shows the
  // server's log.
  while (!client && std::chrono::steady_clock::now() < deadline) {
    client = korvel::testing::ProtocolClient::Connect(realServer_->port);
    if (!client) std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_TRUE(client) << korvel::testing::ReadWholeFile(appData_.path() + "/Korvel/Log/KorvelServer.log");
  EXPECT_EQ(client->Command("Version"), "Version 1.1 V1.0");
  // rfind with position 0 can match only at the very start, so a result of 0 means that the reply
  // begins with "OK ". Whatever follows is not compared.
  EXPECT_EQ(client->Command(common::protocol::FormatLoginCommand("ann", "")).rfind("OK ", 0), 0u);
  auto other = korvel::testing::ProtocolClient::Connect(realServer_->port);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Command(common::protocol::FormatLoginCommand("bob", "")), "NOUSER\x01");  // not chosen
  // The secure port is open too, with the certificate the wizard made and named.
  const common::ServerTlsFiles tls = common::ReadServerTlsFiles(common::ServerIniFile().Read());
  EXPECT_EQ(tls.certificateFile, korvel + "/tls/KorvelServer.crt");
  EXPECT_EQ(mode(tls.keyFile), 0640u);
  std::string tlsError;
  auto secure = korvel::testing::ProtocolClient::Connect(realServer_->sslPort, tls.certificateFile, &tlsError);
  ASSERT_TRUE(secure) << tlsError;
  EXPECT_EQ(secure->Command("Version"), "Version 1.1 V1.0");
}

TEST_P(ConfigurationWizard, AnOldDatabaseIsUpgradedInPlaceWithEveryRow) {
  DatabaseDigest before = MakeExisting("1.0");
  CInit& wizard = OpenWizard(fakeServer_);
  // The first Yes takes the existing database, the second agrees to the upgrade.
  boxes_.Answer({MessageAnswer::Yes, MessageAnswer::Yes});
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase(QString::fromStdString(database().database())));
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({}, false));
  EXPECT_TRUE(wizard.applyPage()->Succeeded()) << StatusLine().toStdString();
  EXPECT_EQ(BoxNames(), (std::vector<QString>{"useExistingDatabaseQuestion", "upgradeDatabaseQuestion"}));
  auto connection = ConnectConfigured();
  ASSERT_TRUE(connection);
  // The digest must not depend on the version, which goes from 1.0 to 1.1 here and is checked by
  // itself below.
  EXPECT_EQ(DigestOf(*connection), before);
  db::Result version;
  ASSERT_TRUE(connection->query("SELECT Version FROM Settings", version));
  EXPECT_EQ(version.at(0, 0).asText(), "1.1");
  if (isPostgres()) {
    db::Result type;
    // Both names are compared in lower case, because PostgreSQL folds unquoted names to lower case
    // when a table is made.
    ASSERT_TRUE(connection->query(
        "SELECT data_type FROM information_schema.columns WHERE lower(table_name)='settings' AND "
        "lower(column_name)='usessl'",
        type));
    EXPECT_EQ(type.at(0, 0).asText(), "integer");
  } else {
    for (const auto& entry : fs::directory_iterator(fs::path(database().database()).parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find("Korvel_"), std::string::npos) << "no backup for an upgrade";
    }
  }
  QTest::mouseClick(Button(QWizard::FinishButton), Qt::LeftButton);
  EXPECT_EQ(fakeServer_.requests, std::vector<std::string>{"-r"});
}

TEST_P(ConfigurationWizard, ADatabaseOfTheCurrentVersionIsUsedAsItIs) {
  const DatabaseDigest before = MakeExisting("1.1");
  CInit& wizard = OpenWizard(fakeServer_);
  // One answer is enough, since a database that already has the current version raises no second
  // question.
  boxes_.Answer({MessageAnswer::Yes});
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase(QString::fromStdString(database().database())));
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({}, false));
  EXPECT_TRUE(wizard.applyPage()->Succeeded()) << StatusLine().toStdString();
  EXPECT_EQ(BoxNames(), std::vector<QString>{"useExistingDatabaseQuestion"});
  auto connection = ConnectConfigured();
  ASSERT_TRUE(connection);
  EXPECT_EQ(DigestOf(*connection), before);
}

TEST_P(ConfigurationWizard, AnUpgradeDeclinedChangesNothing) {
  const DatabaseDigest before = MakeExisting("1.0");
  CInit& wizard = OpenWizard(fakeServer_);
  boxes_.Answer({MessageAnswer::Yes, MessageAnswer::No});
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase(QString::fromStdString(database().database())));
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({}, false));
  EXPECT_FALSE(wizard.applyPage()->Succeeded());
  EXPECT_EQ(Heading(), "Korvel configuration failed.");
  // Connects through the test's own settings, as a declined upgrade leaves no new configuration to
  // read.
  auto connection = database().Connect();
  ASSERT_TRUE(connection);
  EXPECT_EQ(DigestOf(*connection), before);
  QTest::mouseClick(Button(QWizard::FinishButton), Qt::LeftButton);
  EXPECT_TRUE(fakeServer_.requests.empty()) << "nothing was configured: the server is not started";
}

TEST_P(ConfigurationWizard, AnExistingAccountNameOnlyWritesALogLine) {
  // A new database already has an admin user, so adding that account fails on its name while the
  // other two go in.
  CInit& wizard = OpenWizard(fakeServer_, {"admin", "ann", "bob"});
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase());
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({"admin", "ann", "bob"}, false));
  EXPECT_TRUE(wizard.applyPage()->Succeeded()) << StatusLine().toStdString();
  auto connection = ConnectConfigured();
  ASSERT_TRUE(connection);
  db::Result users;
  ASSERT_TRUE(connection->query("SELECT UserName, strPassword FROM Users ORDER BY ID", users));
  // The three rows are the built-in admin, ann and bob; with the order by ID, ann is at index 1.
  ASSERT_EQ(users.rowCount(), 3u);
  EXPECT_EQ(users.at(1, 0).asText(), "ann");
  EXPECT_EQ(users.at(1, 1).asText(), "-1");
  EXPECT_NE(korvel::testing::ReadWholeFile(appData_.file("KorvelAdmin.log")).find("already in use"), std::string::npos);
}

TEST_P(ConfigurationWizard, AServerThatWillNotStopEndsTheWizardWithItsMessage) {
  // A server that runs and refuses to stop makes the wizard fail before it configures anything.
  fakeServer_.running = true;
  fakeServer_.refuseStop = true;
  CInit& wizard = OpenWizard(fakeServer_);
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase());
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({}, false));
  EXPECT_FALSE(wizard.applyPage()->Succeeded());
  EXPECT_EQ(Heading(), "Korvel configuration failed.");
  EXPECT_EQ(StatusLine(), "Unable to Stop the Korvel Service!");
  EXPECT_EQ(BoxNames(), std::vector<QString>{"serverNotStoppedMessage"});
  // On PostgreSQL the file exists from SetUp, which stores the database name in it, so only SQLite
  // can show that the wizard wrote none.
  EXPECT_FALSE(common::ServerIniFile().Exists() && !isPostgres());
  QTest::mouseClick(Button(QWizard::FinishButton), Qt::LeftButton);
  // The stop request is the only one: after a failure, Finish does not ask for a start.
  EXPECT_EQ(fakeServer_.requests, std::vector<std::string>{"-q"});
}

TEST_P(ConfigurationWizard, CancelAsksOnTheFirstPagesOnly) {
  CInit& wizard = OpenWizard(fakeServer_, {"ann"});
  boxes_.Answer({MessageAnswer::No});
  QTest::mouseClick(Button(QWizard::CancelButton), Qt::LeftButton);
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"cancelWizardQuestion"});
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase());
  // Forgets the question from the first page, so that the empty list below speaks for the second
  // Cancel alone.
  boxes_.Clear();
  QTest::mouseClick(Button(QWizard::CancelButton), Qt::LeftButton);  // the accounts page: no question
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_TRUE(BoxNames().empty());
  EXPECT_EQ(wizard.Outcome(), DialogResult::Cancel);
  EXPECT_FALSE(common::ServerIniFile().Exists() && !isPostgres()) << "nothing is written before the last page";

  // The old wizard must go first, because OpenWizard replaces the context it was built on before
  // it replaces the wizard.
  wizard_.reset();
  CInit& again = OpenWizard(fakeServer_);
  boxes_.Answer({MessageAnswer::Yes});
  // Escape takes the same way as the Cancel button: on the first page it asks, and the Yes queued
  // above closes the window.
  QTest::keyClick(&again, Qt::Key_Escape);
  EXPECT_FALSE(again.isVisible());
  EXPECT_EQ(again.Outcome(), DialogResult::Cancel);
}

TEST_P(ConfigurationWizard, HelpOpensTheWizardsPageOnEveryPage) {
  CInit& wizard = OpenWizard(fakeServer_);
  QTest::mouseClick(Button(QWizard::HelpButton), Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase());  // to the accounts page
  QTest::mouseClick(Button(QWizard::HelpButton), Qt::LeftButton);
  // One page address for each click, the first on the engine page and the second on the accounts
  // page.
  ASSERT_EQ(desktop_.urls.size(), 2u) << "no help page " << CInit::kHelpTopic;
  for (const QUrl& url : desktop_.urls) {
    EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral("help/Korvel/") + QString::fromLatin1(CInit::kHelpTopic)));
    // The address alone could name a page that does not exist, so the file itself is looked for as
    // well.
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());
  }
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_TRUE(BoxNames().empty());
}

// Runs the cases above for the engines. Test cases belong to the fixture class they name and are
// not inherited, so the two derived fixtures below run only their own.
KORVEL_INSTANTIATE_ENGINES(ConfigurationWizard);

// Cases of one engine.
class SqliteConfigurationWizard : public ConfigurationWizard {};

TEST_P(SqliteConfigurationWizard, AnotherVersionIsKeptUnderABackupNameAndANewDatabaseMade) {
  // This version is neither the current one nor one the wizard upgrades, so it asks about the
  // mismatch instead.
  const DatabaseDigest before = MakeExisting("0.9");
  CInit& wizard = OpenWizard(fakeServer_);
  boxes_.Answer({MessageAnswer::Yes, MessageAnswer::Yes});
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase(QString::fromStdString(database().database())));
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({}, false));
  EXPECT_TRUE(wizard.applyPage()->Succeeded()) << StatusLine().toStdString();
  EXPECT_EQ(BoxNames(), (std::vector<QString>{"useExistingDatabaseQuestion", "versionMismatchQuestion"}));
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(fs::path(database().database()).parent_path())) {
    // Position 0 limits the match to names that begin with the backup prefix, so the database
    // itself is not counted.
    if (entry.path().filename().string().rfind("Korvel_", 0) == 0) backups.push_back(entry.path());
  }
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(DigestOfFile(backups[0].string()), before);
  EXPECT_EQ(DigestOfFile(database().database()).rows.at("Users"), 1);  // a new database: admin only
}

TEST_P(SqliteConfigurationWizard, AnExistingFileAnsweredNoIsKeptUnderABackupName) {
  const DatabaseDigest before = MakeExisting("1.1");
  CInit& wizard = OpenWizard(fakeServer_);
  // Declining the file leads to a backup even though its version is the current one.
  boxes_.Answer({MessageAnswer::No});
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase(QString::fromStdString(database().database())));
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({}, false));
  EXPECT_TRUE(wizard.applyPage()->Succeeded()) << StatusLine().toStdString();
  // MakeExisting put rows into Items, so a count of 0 shows that a new database has taken the old
  // one's path.
  EXPECT_EQ(DigestOfFile(database().database()).rows.at("Items"), 0);
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(database().database()).parent_path())) {
    if (entry.path().filename().string().rfind("Korvel_", 0) == 0) {
      ++backups;
      EXPECT_EQ(DigestOfFile(entry.path().string()), before);
    }
  }
  EXPECT_EQ(backups, 1);
}

TEST_P(SqliteConfigurationWizard, AConfigurationThatCannotBeWrittenLeavesNoSettingsFile) {
  // A plain file stands where the database's folder would have to be, so nothing can be created
  // below it. Unlike a folder without write permission, this also stops a privileged user.
  const std::string blocker = appData_.file("not-a-folder");
  korvel::testing::WriteWholeFile(blocker, "x");
  CInit& wizard = OpenWizard(fakeServer_);
  const QString path = QString::fromStdString(blocker + "/Korvel.db");
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase(path));
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({}, false));
  EXPECT_FALSE(wizard.applyPage()->Succeeded());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"initializeFailedMessage"});
  EXPECT_TRUE(boxes_.shown().back().text.contains(path)) << boxes_.shown().back().text.toStdString();
  EXPECT_FALSE(common::ServerIniFile().Exists()) << "the next start runs the wizard again";
  QTest::mouseClick(Button(QWizard::FinishButton), Qt::LeftButton);
  EXPECT_TRUE(fakeServer_.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SqliteConfigurationWizard, ::testing::Values(korvel::testing::TestEngine::Sqlite),
                         korvel::testing::EngineParamName);

class PostgresConfigurationWizard : public ConfigurationWizard {};

TEST_P(PostgresConfigurationWizard, AnUnreachableServerKeepsTheServerPage) {
  CInit& wizard = OpenWizard(fakeServer_);
  Tick(wizard.enginePage()->postgres());
  Next();
  // PostgreSQL's client library takes an absolute path as a socket folder. This one does not
  // exist, so the connection fails without a name lookup or a network wait.
  wizard.serverPage()->server()->setText(QString::fromStdString(appData_.file("no-server")));
  Next();
  EXPECT_EQ(wizard.currentId(), CInit::kServerPage);
  EXPECT_EQ(BoxNames(), std::vector<QString>{"serverNotFoundMessage"});
}

TEST_P(PostgresConfigurationWizard, TheDatabaseNameIsOnlyAnIdentifier) {
  // The double quote would end a quoted identifier if it were not doubled, and the text after it
  // would then run as a statement that drops the postgres database.
  const std::string name = database().database() + "\"; DROP DATABASE postgres; --";
  ASSERT_TRUE(common::ProfileFile::Update(common::ServerIniFile().Path(), [&](common::ProfileFile& f) {
    f.Set("SQLServerInfo", "BaseName", name);
  }));
  CInit& wizard = OpenWizard(fakeServer_);
  ASSERT_NO_FATAL_FAILURE(ChooseDatabase());
  ASSERT_NO_FATAL_FAILURE(CheckAccountsAndApply({}, false));
  EXPECT_TRUE(wizard.applyPage()->Succeeded()) << StatusLine().toStdString();
  db::ConnectionSettings server = database().settings();
  // This connection must not sit in the test's own database; it only looks at the server's list
  // and cleans up.
  server.database.clear();
  auto maintenance = db::Open(server);
  ASSERT_TRUE(maintenance);
  db::Result found;
  // Expects 2: the database with the odd name, found by its exact text through a parameter, and
  // postgres, which must still be there.
  ASSERT_TRUE(maintenance->query("SELECT count(*) FROM pg_database WHERE datname IN (?, 'postgres')", {name}, found));
  EXPECT_EQ(found.at(0, 0).asInt64(), 2);
  EXPECT_EQ(Configured().database, name);
  // The name differs from the fixture's own database, so the test removes it itself. FORCE ends
  // connections that are still open to it.
  EXPECT_TRUE(maintenance->exec("DROP DATABASE IF EXISTS " + db::QuotePostgresIdentifier(name) + " WITH (FORCE)"));
}

INSTANTIATE_TEST_SUITE_P(Engines, PostgresConfigurationWizard,
                         ::testing::Values(korvel::testing::TestEngine::Postgres), korvel::testing::EngineParamName);

}  // namespace
}  // namespace korvel::console::testing
