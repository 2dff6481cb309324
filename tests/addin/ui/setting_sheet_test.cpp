// SPDX-License-Identifier: Apache-2.0
// The settings sheet and its pages: what each shows, what OK, Apply, Cancel and Escape keep, a
// save that fails, the connection page's Reconfig, and the folder page's login against the
// real KorvelServer.
#include "addin/ui/setting_sheet.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "addin/ui/about_page.h"
#include "addin/ui/folder_page.h"
#include "tests/addin/ui/ui_fixture.h"
#include "tests/addin/ui/ui_server.h"

namespace korvel::addin::ui {
namespace {

using testing::Find;
using testing::UiServer;

// The values are tab positions: Show uses the same number to select the tab and to fetch its page,
// so they must follow the order of the sheet's tabs.
enum Tab { kFolders = 0, kSynchronization = 1, kConnection = 2, kLogging = 3, kAbout = 4 };

// Drives a real CSettingSheet through its buttons and fields. Results are checked in three places
// that can differ: the settings in memory (harness.config), the fields saved in the store, and the
// ini. The server is shared by the suite, while harness and sheet are new for each case.
class SettingSheetTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The server, started by the first case that needs it.
  static UiServer& Server() {
    // Made once and then reused, so the grant is given once and folders added by one case are
    // still there for the next.
    if (server_ == nullptr) {
      server_ = new UiServer;
      server_->LetUsersGrantAccess();
    }
    return *server_;
  }

  void SetUp() override {
    harness.config.Change([](AddinSettings& s) {
      s.serverAddress = "127.0.0.1";
      s.userName = "admin";
      s.password = "secret";
      s.configured = 1;
    });
    // Two rows, E1 ticked and E2 not. The number before the tick is the folder's id on the server;
    // 0 means that it is not there.
    harness.shares.rows = {{"E1", "Calendar", 0, 1, 0, true}, {"E2", "Tasks", 0, 3, 0, false}};
  }
  void Open() {
    // Saving first brings the store in line with the settings a case has just changed and leaves
    // nothing pending, so a later dirty flag or stored value comes from the sheet.
    ASSERT_EQ(harness.config.Save(harness.git), 0);
    // A second Open destroys the previous sheet with its pages, so pointers to its widgets must be
    // fetched again afterwards.
    sheet = std::make_unique<CSettingSheet>(harness.context);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  }
  QWidget* Show(Tab tab) {
    sheet->tabs()->setCurrentIndex(tab);
    return sheet->page(tab);
  }
  void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(sheet.get(), name), Qt::LeftButton); }
  void ClickOn(QWidget* page, const char* name) { QTest::mouseClick(Find<QPushButton>(page, name), Qt::LeftButton); }
  // Reads the address from the store's root folder instead of from harness.config, which tells a
  // saved value from one changed only in memory. A field that holds no text gives an empty string.
  std::string StoredAddress() {
    const auto value = harness.session.Stores().DefaultStore().RootFolder().Fields(
        platform::store::DaslName(settings_tag::kServerAddress));
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
  }

  static UiServer* server_;
  testing::WindowsHarness harness;
  // Declared after harness and therefore destroyed before it, since the sheet works on
  // harness.context.
  std::unique_ptr<CSettingSheet> sheet;
};

UiServer* SettingSheetTest::server_ = nullptr;

TEST_F(SettingSheetTest, ShowsItsPagesInOrderAndFillsEachWhenFirstShown) {
  Open();
  EXPECT_EQ(sheet->windowTitle(), "Settings");
  const char* titles[] = {"Folders", "Synchronization", "Connection", "Logging", "About"};
  const char* names[] = {"128", "150", "145", "140", "226"};
  ASSERT_EQ(sheet->tabs()->count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(sheet->tabs()->tabText(i), titles[i]);
    EXPECT_EQ(sheet->page(i)->objectName(), names[i]);
  }
  // Only the page in front is filled on opening; the connection page stays uninitialised until its
  // tab is selected.
  EXPECT_TRUE(sheet->page(kFolders)->initialised());
  EXPECT_FALSE(sheet->page(kConnection)->initialised());
  EXPECT_FALSE(Find<QPushButton>(sheet.get(), "12321")->isEnabled());  // Apply
  EXPECT_TRUE(Find<QPushButton>(sheet.get(), "1")->isDefault());
  QWidget* about = Show(kAbout);
  EXPECT_EQ(Find<QLabel>(about, "226")->text(), "Version " + AddinVersionText());
  // Three dots mean a version of four parts, in the form 1.2.3.4.
  EXPECT_EQ(AddinVersionText().count('.'), 3);
  Click("9");  // Help
  ASSERT_EQ(harness.desktop.opened.size(), 1u);
  EXPECT_TRUE(harness.desktop.opened[0].toLocalFile().endsWith("/help/KorvelClient/about.html"));
}

TEST_F(SettingSheetTest, ASynchronizationPageOfAServerThatDecidesOffersOnlyItsInterval) {
  // The local interval is switched on here, yet the server's refusal to let the client choose
  // wins: "206" is checked, and OK writes localIntervalOn back to 0.
  harness.config.Change([](AddinSettings& s) {
    s.clientMaySetInterval = 0;
    s.localIntervalOn = 1;
    s.localInterval = 0;
    s.serverInterval = 0;
  });
  Open();
  QWidget* page = Show(kSynchronization);
  EXPECT_TRUE(Find<QRadioButton>(page, "206")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>(page, "207")->isEnabled());
  auto* minutes = Find<QSpinBox>(page, "209");
  EXPECT_FALSE(minutes->isEnabled());
  EXPECT_EQ(minutes->value(), 5);  // no interval anywhere: 5 minutes, kept as the local one
  // The 5 is in the settings as soon as the page has been shown, before any button is pressed; the
  // OK below saves it, which leaves the settings clean.
  EXPECT_EQ(harness.config.Get(&AddinSettings::localInterval), 5);
  Click("1");
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(harness.config.Get(&AddinSettings::localIntervalOn), 0);
  EXPECT_FALSE(harness.config.dirty());
}

TEST_F(SettingSheetTest, TheMinutesAreBoundedAndKeptWhenTheUserMayChoose) {
  harness.config.Change([](AddinSettings& s) {
    s.clientMaySetInterval = 1;
    s.localIntervalOn = 1;
    // 50000 is cut to the upper bound of 1440, which is 24 times 60 minutes.
    s.localInterval = 50000;  // more than a day
    s.conflictPrompt = 1;
  });
  Open();
  QWidget* page = Show(kSynchronization);
  auto* minutes = Find<QSpinBox>(page, "209");
  EXPECT_TRUE(minutes->isEnabled());
  EXPECT_EQ(minutes->minimum(), 1);
  EXPECT_EQ(minutes->maximum(), 1440);
  EXPECT_EQ(minutes->value(), 1440);
  // Without the selection the typed digits would be added to the 1440 already in the box instead
  // of replacing it.
  minutes->selectAll();
  QTest::keyClicks(minutes, "45");
  // The check box is the reverse of the setting: one click on it takes conflictPrompt from 1 to 0.
  testing::ClickBox(Find<QCheckBox>(page, "220"));  // no conflict prompt
  EXPECT_TRUE(Find<QPushButton>(sheet.get(), "12321")->isEnabled());
  Click("12321");  // Apply: kept, the sheet stays
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_FALSE(Find<QPushButton>(sheet.get(), "12321")->isEnabled());
  EXPECT_EQ(harness.config.Get(&AddinSettings::localInterval), 45);
  EXPECT_EQ(harness.config.Get(&AddinSettings::conflictPrompt), 0);

  // Choosing "206" greys the minutes out but does not reset them: OK stores localIntervalOn as 0
  // and leaves localInterval at 45.
  testing::ClickBox(Find<QRadioButton>(page, "206"));
  EXPECT_FALSE(minutes->isEnabled());
  Click("1");
  EXPECT_EQ(harness.config.Get(&AddinSettings::localIntervalOn), 0);
  EXPECT_EQ(harness.config.Get(&AddinSettings::localInterval), 45);
}

TEST_F(SettingSheetTest, EscapeInAPageDiscardsWhatWasTyped) {
  harness.config.Change([](AddinSettings& s) {
    s.clientMaySetInterval = 1;
    s.localIntervalOn = 1;
    s.localInterval = 10;
  });
  Open();
  QWidget* connection = Show(kConnection);
  auto* server = Find<QLineEdit>(connection, "212");
  server->setFocus();
  server->selectAll();
  // Leaves an unsaved edit on a second page, so that Escape has to discard the edits of the whole
  // sheet and not just those of the page in front.
  QTest::keyClicks(server, "elsewhere.example");
  QWidget* update = Show(kSynchronization);
  auto* minutes = Find<QSpinBox>(update, "209");
  minutes->setFocus();
  minutes->selectAll();
  QTest::keyClicks(minutes, "99");
  // The key goes to the spin box that has the focus, not to the sheet, and must still close the
  // sheet as rejected.
  QTest::keyClick(minutes, Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(sheet->result(), QDialog::Rejected);
  EXPECT_EQ(harness.config.Get(&AddinSettings::localInterval), 10);
  EXPECT_EQ(harness.config.Get(&AddinSettings::serverAddress), "127.0.0.1");
  EXPECT_EQ(StoredAddress(), "127.0.0.1");
}

// A save that fails is shown, and the sheet stays open on the page that failed.
TEST_F(SettingSheetTest, AFailedSaveIsShownAndTheSheetStaysOpen) {
  ASSERT_EQ(harness.config.Save(harness.git), 0);
  CGIT noStore;  // nowhere to save: Save answers 1
  // Everything is the harness's own except noStore, so the settings and message records can be
  // checked as usual while only saving fails.
  AddinUiContext broken{harness.config, harness.messages, harness.launcher, harness.desktop,
                        harness.port,   harness.shares,   noStore,          testing::TestConnectionOptions()};
  CSettingSheet failing(broken);
  failing.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&failing));
  failing.tabs()->setCurrentIndex(kConnection);
  auto* server = Find<QLineEdit>(failing.page(kConnection), "212");
  server->selectAll();
  QTest::keyClicks(server, "elsewhere.example");
  // Moves away from the connection page before OK. Finding that page in front afterwards then
  // proves that the sheet went back to it, not that it merely stayed there.
  failing.tabs()->setCurrentIndex(kAbout);
  QTest::mouseClick(Find<QPushButton>(&failing, "1"), Qt::LeftButton);
  EXPECT_TRUE(failing.isVisible());
  EXPECT_EQ(failing.tabs()->currentIndex(), kConnection);  // the page whose save failed
  ASSERT_FALSE(harness.Boxes().empty());
  EXPECT_EQ(harness.Boxes()[0], "SaveFailed");
  EXPECT_EQ(harness.messages.shown()[0].icon, common::ui::MessageIcon::Error);
  EXPECT_EQ(StoredAddress(), "127.0.0.1");
}

TEST_F(SettingSheetTest, TheConnectionPageWritesOnlyWhatChanged) {
  harness.config.Change([](AddinSettings& s) {
    s.port = 8088;
    s.sslPort = 9443;
    s.onFailureChoice = kPromptForDetails;
  });
  Open();
  QWidget* page = Show(kConnection);
  EXPECT_TRUE(Find<QLineEdit>(page, "217")->isReadOnly());
  EXPECT_EQ(Find<QLineEdit>(page, "217")->text(), "admin");
  auto* onFailure = Find<QComboBox>(page, "208");
  ASSERT_EQ(onFailure->count(), 3);
  EXPECT_EQ(onFailure->itemText(2), "Disable automatic synchronization until restart");
  EXPECT_EQ(onFailure->currentIndex(), 1);
  auto* port = Find<QSpinBox>(page, "209");
  EXPECT_EQ(port->value(), 8088);
  EXPECT_EQ(port->maximum(), 65535);
  port->selectAll();
  // 7000 is typed while SSL is off, so it stands for the plain port; the tick below swaps in the
  // other stored port and the 7000 is gone from the box.
  QTest::keyClicks(port, "7000");
  auto* secure = Find<QCheckBox>(page, "214");
  testing::ClickBox(secure);
  EXPECT_EQ(port->value(), 9443);  // the stored SSL port replaces the typed one

  // Apply without an edit writes nothing.
  Click("2");
  Open();
  page = Show(kConnection);
  // Calls the page's own Apply, past the sheet's buttons. Open has just saved, so a clean dirty
  // flag afterwards means that the page changed no setting.
  EXPECT_TRUE(static_cast<SheetPage*>(page)->Apply());
  EXPECT_FALSE(harness.config.dirty());
  EXPECT_EQ(harness.ini.GetServerSecurity(), 0);

  // An edit is kept with the port of the switch; the password field untouched stays as stored.
  auto* server = Find<QLineEdit>(page, "212");
  server->selectAll();
  // The spaces around the address are typed on purpose; the stored value must come without them.
  QTest::keyClicks(server, "  server.example  ");
  // The tick has to come before the port is typed, because it loads 9443 into the box. The 9555
  // typed after it then goes to sslPort, and port keeps 8088.
  testing::ClickBox(Find<QCheckBox>(page, "214"));
  port = Find<QSpinBox>(page, "209");
  port->selectAll();
  QTest::keyClicks(port, "9555");
  Click("1");
  EXPECT_FALSE(sheet->isVisible());
  const AddinSettings kept = harness.config.Snapshot();
  EXPECT_EQ(kept.serverAddress, "server.example");
  EXPECT_EQ(kept.sslPort, 9555);
  EXPECT_EQ(kept.port, 8088);
  EXPECT_EQ(kept.password, "secret");
  EXPECT_EQ(harness.ini.GetServerSecurity(), 1);
  EXPECT_EQ(StoredAddress(), "server.example");
}

TEST_F(SettingSheetTest, ReconfigThrowsTheConfigurationAwayOnlyAfterThePassword) {
  Open();
  QWidget* page = Show(kConnection);
  // The scripted answer stands for the password question: false is a refusal, after which the
  // sheet stays open and the configuration is kept.
  harness.launcher.Answer("Reconfig", false);
  ClickOn(page, "206");
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(harness.config.Get(&AddinSettings::configured), 1);

  harness.launcher.Answer("Reconfig", true);
  ClickOn(page, "206");
  EXPECT_FALSE(sheet->isVisible());
  // The sheet closes as rejected although the question was passed, and configured is 0 both in
  // memory and in the store.
  EXPECT_EQ(sheet->result(), QDialog::Rejected);
  EXPECT_EQ(harness.config.Get(&AddinSettings::configured), 0);
  EXPECT_EQ(harness.StoredConfigured(), 0);
  // One clear after two clicks: the refused attempt did not touch the shares.
  EXPECT_EQ(harness.shares.clears, 1);
  EXPECT_EQ(harness.launcher.calls()[1].owner.data(), page);
}

TEST_F(SettingSheetTest, TheLoggingPageShowsTheFolderAndWritesTheIniOnly) {
  harness.config.Set(&AddinSettings::logging, 1);  // a save writes [LogInfo] from the settings
  harness.ini.SetLogging(1);
  Open();
  QWidget* page = Show(kLogging);
  auto* logging = Find<QCheckBox>(page, "223");
  auto* detail = Find<QCheckBox>(page, "224");
  EXPECT_TRUE(logging->isChecked());
  EXPECT_TRUE(detail->isEnabled());
  // The detail box is enabled and yet hidden. isHidden is true only for a widget that is itself
  // hidden, so the check does not depend on which page is in front.
  EXPECT_TRUE(detail->isHidden());
  const QString folder = QString::fromStdString(harness.ini.GetLogFolderPath());
  EXPECT_EQ(Find<QLabel>(page, "225")->text(), "Note that the log files will appear in the folder\n" + folder);
  ClickOn(page, "205");
  ASSERT_EQ(harness.desktop.opened.size(), 1u);
  EXPECT_EQ(harness.desktop.opened[0].toLocalFile(), folder);

  testing::ClickBox(logging);
  EXPECT_FALSE(detail->isEnabled());
  Click("1");
  // OK brings both places to 0, the ini and the settings in memory, so a later save cannot write
  // the old 1 back.
  EXPECT_EQ(harness.ini.GetLogging(), 0);
  EXPECT_EQ(harness.config.Get(&AddinSettings::logging), 0);
}

TEST_F(SettingSheetTest, OkWithoutTouchingTheFolderPageConnectsNowhere) {
  // Nothing listens on a free port, so any attempt to log in would fail and show a box; the empty
  // message list at the end proves that none was made.
  harness.config.Set(&AddinSettings::port, korvel::testing::FreePort());  // a login would fail loudly
  Open();
  Click("1");
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_TRUE(harness.shares.applied.empty());
  EXPECT_TRUE(harness.messages.shown().empty());
}

TEST_F(SettingSheetTest, ChangedTicksAreMergedAfterALoginWithThePasswordJustTyped) {
  UiServer& server = Server();
  server.ConfigureClient(harness.config);
  // Set after ConfigureClient, so that the first login goes to the right server with a password it
  // refuses.
  harness.config.SetPassword("wrong");
  Open();
  auto* tree = Find<QTreeWidget>(sheet->page(kFolders), "203");
  // Changing the state in code makes the tree report a changed item just as a click does, which is
  // what enables Apply.
  tree->topLevelItem(1)->setCheckState(0, Qt::Checked);  // the click on Tasks' check box
  EXPECT_TRUE(Find<QPushButton>(sheet.get(), "12321")->isEnabled());

  // The stored password is wrong: the login fails, the sheet stays on the folder page.
  Show(kSynchronization);
  Click("1");
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->tabs()->currentIndex(), kFolders);
  EXPECT_EQ(harness.Boxes(), std::vector<std::string>{"LoginIncorrect"});
  EXPECT_EQ(harness.messages.shown()[0].text,
            "Your login name or password was incorrect! Public Folders synchronization will now terminate.");
  EXPECT_TRUE(harness.shares.applied.empty());

  // The password typed on the connection page is kept first, then used.
  QWidget* connection = Show(kConnection);
  auto* password = Find<QLineEdit>(connection, "216");
  password->clear();
  QTest::keyClicks(password, "secret");
  Click("1");
  EXPECT_FALSE(sheet->isVisible());
  ASSERT_EQ(harness.shares.applied.size(), 1u);
  // The merge receives every row with its present tick, not only the changed one: E1 is passed on
  // as it was, E2 with its new tick.
  EXPECT_EQ(harness.shares.applied[0], (ShareTicks{{"E1", true}, {"E2", true}}));
  EXPECT_EQ(harness.shares.listStatus, std::vector<int>{0});
  EXPECT_EQ(harness.config.Get(&AddinSettings::password), "secret");
}

TEST_F(SettingSheetTest, AccessOpensTheDialogForASharedFolderOfTheUser) {
  UiServer& server = Server();
  server.ConfigureClient(harness.config);
  const std::int32_t shared = server.AddFolder(server.adminId(), "Shared tasks");
  // The rows are replaced before Open because the folder page is filled when the sheet appears. E1
  // has server id 0, while E2 carries the id the server has just given out.
  harness.shares.rows = {{"E1", "Calendar", 0, 1, 0, true}, {"E2", "Shared tasks", 0, 3, shared, true}};
  Open();
  QWidget* page = sheet->page(kFolders);
  auto* tree = Find<QTreeWidget>(page, "203");
  auto* access = Find<QPushButton>(page, "206");
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_FALSE(access->isEnabled());  // not on the server
  tree->setCurrentItem(tree->topLevelItem(1));
  ASSERT_TRUE(access->isEnabled());
  harness.launcher.Answer("FolderAccess", true);
  QTest::mouseClick(access, Qt::LeftButton);
  ASSERT_EQ(harness.launcher.dialogs(), std::vector<std::string>{"FolderAccess"});
  // The dialog is given the folder's id on the server, not the entry id "E2" of the row.
  EXPECT_EQ(harness.launcher.calls()[0].folderId, shared);
  EXPECT_TRUE(harness.messages.shown().empty());
}

// A folder the server no longer has (or the user may not grant): the warning, no dialog.
TEST_F(SettingSheetTest, AccessToAFolderTheServerDoesNotGiveOnlyWarns) {
  UiServer& server = Server();
  server.ConfigureClient(harness.config);
  // The id is not 0, so the row passes for a shared folder and the button can be used; that the
  // folder is missing comes out only when the server is asked.
  harness.shares.rows = {{"E1", "Gone", 0, 3, 999999, true}};
  Open();
  QWidget* page = sheet->page(kFolders);
  Find<QTreeWidget>(page, "203")->setCurrentItem(Find<QTreeWidget>(page, "203")->topLevelItem(0));
  QTest::mouseClick(Find<QPushButton>(page, "206"), Qt::LeftButton);
  // The server is asked before the dialog is opened, so a refusal leaves no launcher call behind,
  // only the warning.
  EXPECT_TRUE(harness.launcher.calls().empty());
  ASSERT_EQ(harness.Boxes(), std::vector<std::string>{"NoAccessRight"});
  EXPECT_EQ(harness.messages.shown()[0].icon, common::ui::MessageIcon::Warning);
}

}  // namespace
}  // namespace korvel::addin::ui
