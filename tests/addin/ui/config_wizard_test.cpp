// SPDX-License-Identifier: Apache-2.0
// The configuration wizard, page by page, against the real KorvelServer: a good configuration,
// a wrong password, a server that cannot be reached, a server whose identifier changed before
// Finish, and the paths that configure nothing.
#include "addin/ui/config_wizard.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "addin/ui/folder_page.h"
#include "platform/net/tls.h"
#include "tests/addin/ui/ui_fixture.h"
#include "tests/addin/ui/ui_server.h"

namespace korvel::addin::ui {
namespace {

using testing::Find;
using testing::UiServer;
using Page = CMyWizardSheet::PageId;

// The server is started once for the suite, while the harness and the wizard are new for each
// test. The wizard is declared after the harness whose context it is built from, so it is
// destroyed first.
class ConfigWizardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new UiServer;
    // The password has two blanks at each end, so a login as this user fails if anything on the
    // way trims it.
    blankUser_ = server_->AddUser("blank", "  two blanks  ");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    // The rows must be in place before the wizard reads them. Projects, with 1 as its third value,
    // ends up below Tasks, the row before it; the last value is the tick the folder starts with.
    harness.shares.rows = {{"E1", "Calendar", 0, 1, 0, true}, {"E2", "Tasks", 0, 3, 0, false},
                           {"E3", "Projects", 1, 3, 0, false}};
    wizard = std::make_unique<CMyWizardSheet>(harness.context);
    wizard->show();
    // The helpers send real mouse clicks and key presses, so the window has to be on screen before
    // a test uses them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
  }

  QPushButton* Button(QWizard::WizardButton which) const { return static_cast<QPushButton*>(wizard->button(which)); }
  void Next() { QTest::mouseClick(Button(QWizard::NextButton), Qt::LeftButton); }
  void Finish() { QTest::mouseClick(Button(QWizard::FinishButton), Qt::LeftButton); }
  QWizardPage* PageWidget() const { return wizard->currentPage(); }

  // The server page filled in, then Next.
  void ServerPage(const std::string& address, int port, bool secure = false) {
    // A failing ASSERT leaves only this helper, not the test that called it. That is why the tests
    // check the current page again after a helper has run.
    ASSERT_EQ(wizard->currentId(), Page::kServer);
    auto* server = Find<QComboBox>(PageWidget(), "208");
    server->lineEdit()->clear();
    QTest::keyClicks(server->lineEdit(), QString::fromStdString(address));
    auto* ssl = Find<QCheckBox>(PageWidget(), "214");
    // A click toggles the box, so it is sent only when the state differs. The same helper can
    // therefore fill in a page that still holds an earlier attempt.
    if (ssl->isChecked() != secure) testing::ClickBox(ssl);
    auto* portField = Find<QSpinBox>(PageWidget(), "209");
    // The typed digits replace the selected ones; without the selection they would be added to the
    // port already shown. The port comes after the switch, so the typed number stands whatever the
    // switch put in the field.
    portField->selectAll();
    QTest::keyClicks(portField, QString::number(port));
    Next();
  }
  // The user page filled in, then Next.
  void UserPage(const std::string& user, const std::string& password, bool chooseFolders = true) {
    ASSERT_EQ(wizard->currentId(), Page::kUser);
    auto* users = Find<QComboBox>(PageWidget(), "217");
    // The name must be in the list: for an unknown one findText gives -1, which leaves the box
    // with no user selected.
    users->setCurrentIndex(users->findText(QString::fromStdString(user)));
    auto* passwordField = Find<QLineEdit>(PageWidget(), "216");
    passwordField->clear();
    QTest::keyClicks(passwordField, QString::fromStdString(password));
    auto* folders = Find<QCheckBox>(PageWidget(), "213");
    // With the box ticked, Next leads to the folder page; without the tick, it leads straight to
    // the last page.
    if (folders->isChecked() != chooseFolders) testing::ClickBox(folders);
    Next();
  }
  void ToTheUserPage() {
    ASSERT_EQ(wizard->currentId(), Page::kBegin);
    Next();
    ServerPage("127.0.0.1", server_->plain());
  }

  static UiServer* server_;
  static std::int32_t blankUser_;
  testing::WindowsHarness harness;
  std::unique_ptr<CMyWizardSheet> wizard;
};

UiServer* ConfigWizardTest::server_ = nullptr;
std::int32_t ConfigWizardTest::blankUser_ = 0;

TEST_F(ConfigWizardTest, AGoodConfigurationSharesTheTickedFoldersAndConfiguresTheAddin) {
  EXPECT_EQ(wizard->windowTitle(), "Test Wizard");
  EXPECT_TRUE(Find<QRadioButton>(PageWidget(), "214")->isChecked());
  ToTheUserPage();
  ASSERT_EQ(wizard->currentId(), Page::kUser);
  // Taken before a user is chosen: the server page has already put the address, port and
  // identifier of the server that answered into the configuration in memory. The stored copy is
  // read separately, through StoredConfigured.
  AddinSettings kept = harness.config.Snapshot();
  EXPECT_EQ(kept.serverAddress, "127.0.0.1");
  EXPECT_EQ(kept.port, server_->plain());
  EXPECT_EQ(kept.serverGuid, server_->guid());
  EXPECT_EQ(kept.servers, "127.0.0.1");
  EXPECT_EQ(harness.ini.GetServerSecurity(), 0);
  auto* users = Find<QComboBox>(PageWidget(), "217");
  // At least the placeholder, admin and the user added in SetUpTestSuite.
  ASSERT_GE(users->count(), 3);
  EXPECT_EQ(users->itemText(0), "<Select User>");
  EXPECT_EQ(users->currentIndex(), 0);

  UserPage("admin", "secret");
  ASSERT_EQ(wizard->currentId(), Page::kFolder);
  EXPECT_EQ(wizard->currentPage()->subTitle(), "Select which folders for share");
  auto* tree = Find<QTreeWidget>(PageWidget(), "203");
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  // Calendar is the one row that starts ticked; Select All below has to add the other two, which
  // is why all three are true in the applied ticks.
  EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "Projects");
  EXPECT_FALSE(Find<QPushButton>(PageWidget(), "206")->isEnabled());  // "Access..." before the configuration
  QTest::mouseClick(Find<QPushButton>(PageWidget(), "204"), Qt::LeftButton);  // Select All
  Next();
  ASSERT_EQ(wizard->currentId(), Page::kFinish);
  EXPECT_EQ(harness.StoredConfigured(), -1);  // nothing saved before Finish

  Finish();
  EXPECT_FALSE(wizard->isVisible());
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  // One entry for each apply, so a size of 1 also shows that Finish did not share the folders
  // twice.
  ASSERT_EQ(harness.shares.applied.size(), 1u);
  EXPECT_EQ(harness.shares.applied[0], (ShareTicks{{"E1", true}, {"E2", true}, {"E3", true}}));
  EXPECT_EQ(harness.shares.listStatus, std::vector<int>{0});  // merged on a connection that is logged in
  kept = harness.config.Snapshot();
  EXPECT_EQ(kept.configured, 1);
  EXPECT_EQ(kept.userName, "admin");
  EXPECT_EQ(kept.myUserId, server_->adminId());
  EXPECT_EQ(kept.password, "secret");
  EXPECT_EQ(harness.StoredConfigured(), 1);
  EXPECT_TRUE(harness.messages.shown().empty());
  EXPECT_TRUE(harness.port.boxes().empty());
}

TEST_F(ConfigWizardTest, AWrongPasswordKeepsTheUserPageWithABalloon) {
  ToTheUserPage();
  UserPage("admin", "wrong");
  EXPECT_EQ(wizard->currentId(), Page::kUser);
  // A balloon is written as the number of its field, its title and its text; 216 is the password
  // field.
  EXPECT_EQ(harness.Balloons(), std::vector<std::string>{"216: Login failed!: Login password is incorrect."});
  EXPECT_EQ(harness.config.Get(&AddinSettings::userName), "");
  EXPECT_EQ(harness.config.Get(&AddinSettings::configured), 0);

  // No user chosen: its own balloon, and no login.
  harness.messages.Clear();
  // The placeholder is picked together with the right password, so only the missing user can be
  // the reason for the refusal.
  UserPage("<Select User>", "secret");
  EXPECT_EQ(wizard->currentId(), Page::kUser);
  EXPECT_EQ(harness.Balloons(), std::vector<std::string>{"217: Select user: Please specify a user"});
}

// The password goes to the server as it was typed, blanks and all.
TEST_F(ConfigWizardTest, ThePasswordIsKeptAsTyped) {
  ToTheUserPage();
  UserPage("blank", "  two blanks  ", false);
  // The first balloon is read only when there is one, since indexing an empty vector is undefined.
  // It tells why the wizard did not get this far.
  ASSERT_EQ(wizard->currentId(), Page::kFinish) << (harness.Balloons().empty() ? "" : harness.Balloons()[0]);
  EXPECT_EQ(harness.config.Get(&AddinSettings::password), "  two blanks  ");
  EXPECT_EQ(harness.config.Get(&AddinSettings::myUserId), blankUser_);
  Finish();
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  EXPECT_EQ(harness.config.Get(&AddinSettings::configured), 1);
}

TEST_F(ConfigWizardTest, AServerThatCannotBeReachedKeepsTheServerPageAndItsSwitch) {
  // Leaves the first page; ServerPage expects to start on the server page.
  Next();
  const std::uint16_t nothing = korvel::testing::FreePort();
  // The secure switch ticked for a server that does not answer is not kept.
  ServerPage("127.0.0.1", nothing, true);
  EXPECT_EQ(wizard->currentId(), Page::kServer);
  ASSERT_EQ(harness.Balloons().size(), 1u);
  // Finding the prefix at position 0 means the text starts with it. The reason that follows is
  // left open, because it is not the same everywhere.
  EXPECT_EQ(harness.Balloons()[0].rfind("208: Connect failed!: ", 0), 0u) << harness.Balloons()[0];
  EXPECT_EQ(harness.ini.GetServerSecurity(), 0);
  EXPECT_EQ(harness.config.Get(&AddinSettings::serverGuid), "");
  EXPECT_EQ(harness.config.Get(&AddinSettings::serverAddress), "");

  // An empty server: the balloon says what is missing, and nothing is tried.
  harness.messages.Clear();
  // Blanks alone count as no address. The port is a good one, so the address is the only thing
  // missing, and the helper takes the secure tick of the first attempt off again.
  ServerPage("  ", server_->plain());
  EXPECT_EQ(wizard->currentId(), Page::kServer);
  EXPECT_EQ(harness.Balloons(),
            std::vector<std::string>{"208: Connect failed!: Please specify the server address and port"});
}

TEST_F(ConfigWizardTest, TheSecureSwitchIsKeptOnceASecureConnectionWorked) {
  // The fingerprint comes from the certificate file the server itself uses and is stored before
  // the page connects, so it matches the server that is about to answer.
  harness.ini.SetServerFingerprint(platform::net::CertificateFileSha256(server_->config().certificateFile()));
  Next();
  ServerPage("127.0.0.1", server_->secure(), true);
  ASSERT_EQ(wizard->currentId(), Page::kUser) << (harness.Balloons().empty() ? "" : harness.Balloons()[0]);
  EXPECT_EQ(harness.ini.GetServerSecurity(), 1);
  EXPECT_EQ(harness.config.Get(&AddinSettings::sslPort), server_->secure());
  // The typed port went to sslPort because the switch was on. The two ports are kept apart, so
  // turning the switch off later finds the plain one unchanged.
  EXPECT_EQ(harness.config.Get(&AddinSettings::port), 8088);  // the plain port as it was
  UserPage("admin", "secret", false);  // the login goes to the secure port
  EXPECT_EQ(wizard->currentId(), Page::kFinish);
}

// The server page found one server; at Finish another answers (its database was made anew).
// The user is asked, the wizard stays on its last page and nothing is configured or shared.
TEST_F(ConfigWizardTest, AServerIdentifierThatChangedBeforeFinishConfiguresNothing) {
  ToTheUserPage();
  UserPage("admin", "secret", false);
  ASSERT_EQ(wizard->currentId(), Page::kFinish);
  // Changed only after the server page has kept the first identifier, so Finish compares two
  // different ones. The answer to the question is set up before the click, because Finish asks
  // while the click is being handled.
  server_->ChangeGuid("{0F0F0F0F-0000-0000-0000-000000000001}");
  harness.port.AnswerAsk(UiAnswer::No);
  Finish();
  // Put back before the checks: the server is shared by the suite, and a failing ASSERT would
  // leave the test before a later line could do it.
  server_->ChangeGuid(server_->guid());
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(wizard->currentId(), Page::kFinish);
  ASSERT_EQ(harness.port.boxes().size(), 1u);
  EXPECT_EQ(harness.port.boxes()[0].id, "ServerGuidChanged");
  EXPECT_EQ(harness.config.Get(&AddinSettings::configured), 0);
  // Holds both when nothing was stored and when a 0 was stored; what matters is that the stored
  // flag does not say configured.
  EXPECT_NE(harness.StoredConfigured(), 1);
  EXPECT_TRUE(harness.shares.applied.empty());
}

// The password was right on the user page but is refused at Finish (changed meanwhile): the
// reason is shown and the wizard stays, unconfigured.
TEST_F(ConfigWizardTest, AFailedLoginAtFinishStaysOnTheLastPage) {
  ToTheUserPage();
  UserPage("admin", "secret", false);
  ASSERT_EQ(wizard->currentId(), Page::kFinish);
  // The password is changed on the client instead of the server. For Finish it is the same: the
  // password it logs in with no longer fits the account.
  harness.config.SetPassword("changed meanwhile");
  Finish();
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(wizard->currentId(), Page::kFinish);
  // At Finish the reason comes as a message box, not as a balloon at the password field as on the
  // user page.
  EXPECT_EQ(harness.Boxes(), std::vector<std::string>{"FinishLoginFailed"});
  EXPECT_EQ(harness.messages.shown()[0].text, "Login password is incorrect!");
  EXPECT_EQ(harness.config.Get(&AddinSettings::configured), 0);
  EXPECT_NE(harness.StoredConfigured(), 1);
  EXPECT_TRUE(harness.shares.applied.empty());
}

TEST_F(ConfigWizardTest, SkippingTheFolderPageLeavesEveryFolderAsItWasAndBackReturnsToTheUser) {
  ToTheUserPage();
  UserPage("admin", "secret", false);
  ASSERT_EQ(wizard->currentId(), Page::kFinish);
  QTest::mouseClick(Button(QWizard::BackButton), Qt::LeftButton);
  EXPECT_EQ(wizard->currentId(), Page::kUser);
  UserPage("admin", "secret", false);
  Finish();
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  // Finish applies even when the folder page was skipped, once and with an empty set of ticks. An
  // empty set names no folder, so none of them changes.
  EXPECT_EQ(harness.shares.applied, std::vector<ShareTicks>{ShareTicks{}});
}

TEST_F(ConfigWizardTest, NoOnTheFirstPageFinishesWithoutConfiguringAnything) {
  testing::ClickBox(Find<QRadioButton>(PageWidget(), "215"));
  // With No chosen the first page is also the last, so Finish takes the place of Next.
  EXPECT_TRUE(Button(QWizard::FinishButton)->isVisible());
  EXPECT_FALSE(Button(QWizard::NextButton)->isVisible());
  Finish();
  // The wizard ends as accepted although it configured nothing. A caller must look at the
  // configured flag, not at this result, to know whether the add-in is ready.
  EXPECT_EQ(wizard->result(), QDialog::Accepted);
  EXPECT_EQ(harness.config.Get(&AddinSettings::configured), 0);
  EXPECT_EQ(harness.config.Get(&AddinSettings::serverGuid), "");
  EXPECT_TRUE(harness.shares.applied.empty());
}

TEST_F(ConfigWizardTest, HelpOpensThePageTopic) {
  QTest::mouseClick(Button(QWizard::HelpButton), Qt::LeftButton);
  ASSERT_EQ(harness.desktop.opened.size(), 1u);
  // Only the end of the path is compared, since the folder before it depends on where the program
  // was built.
  EXPECT_TRUE(harness.desktop.opened[0].toLocalFile().endsWith("/help/KorvelClient/start_Client.html"));
}

}  // namespace
}  // namespace korvel::addin::ui
