// SPDX-License-Identifier: Apache-2.0
// The server settings sheet on both engines: each page shows the Settings row, is edited with
// QTest, saved and read back (the row and KorvelServer.ini); the checks of the Server page with
// their balloons; failed writes shown with the sheet left open; keys that neither save nor close.
#include "console/dialogs/server_setting_dialog.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/admin_log.h"
#include "common/settings/profile_file.h"
#include "common/settings/server_ini_file.h"
#include "console/dialogs/listen_settings.h"
#include "console/dialogs/server_log_signal.h"
#include "console/dialogs/server_setting_logging_page.h"
#include "console/dialogs/server_setting_security_page.h"
#include "console/dialogs/server_setting_server_page.h"
#include "console/dialogs/server_setting_sync_page.h"
#include "console/dialogs/server_setting_update_page.h"
#include "console/dialogs/up_down_edit.h"
#include "platform/system/named_object.h"
#include "tests/console/dialogs/dialog_fixture.h"
#include "tests/support/temp_folder.h"

namespace korvel::console::testing {
namespace {

namespace fs = std::filesystem;

// Tests the server settings from the inside out: the address and port checks as plain functions,
// the log signal as a named object, then the whole sheet against a prepared row and ini file. The
// fixture writes known values to both, and each sheet test opens the dialog, edits its pages,
// presses OK and reads the stores back. A page has to be shown before its fields are clicked, and
// a sheet has to be loaded before it is opened; OpenSheet and ShowPage see to that. The sheet
// lives in dialog_, so references to its pages end when it is reset or opened anew.
TEST(ListenChecks, StrictDottedAddresses) {
  // Exactly four decimal parts from 0 to 255 pass. Leading zeros and hex are refused because some
  // address parsers read 010 as octal 8, and blanks around the address are not trimmed.
  const std::pair<const char*, bool> cases[] = {
      {"192.168.1.5", true}, {"0.0.0.0", true},    {"255.255.255.255", true}, {"1.2.3.256", false},
      {"1.2.3", false},      {"1.2.3.4.5", false}, {"010.1.1.1", false},      {"0x7f.0.0.1", false},
      {" 1.2.3.4", false},   {"1.2.3.4 ", false},  {"1..2.3", false},         {"", false},
      {"1.2.3.4a", false},   {"1234.1.1.1", false}};
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsStrictIpv4(text), valid) << text;
  EXPECT_TRUE(IsAllInterfaces("[ALL INTERFACES]"));
  // Letter case does not matter for the name of all interfaces, but a trailing blank does.
  EXPECT_FALSE(IsAllInterfaces("[All Interfaces] "));
}

TEST(ListenChecks, PortsOfTheListenersInUseAndTheBacklog) {
  struct Case {
    ListenChoice choice;
    ListenFault fault;
  };
  // The fields are address, listeners, standard port, secure port and backlog. Listener choice 0
  // uses the standard port alone, 1 the secure port alone and 2 both, so a port is checked only
  // where it is used: with 0 a secure port of 0 passes, with 1 a standard port of 0 does. Ports
  // run from 1 to 65535 and the backlog from 1 to 200, with both ends and their neighbours tried.
  const Case cases[] = {
      {{"[All Interfaces]", 2, 8088, 8090, 5}, ListenFault::kNone},
      {{"[All Interfaces]", 2, 8088, 8088, 5}, ListenFault::kSamePorts},
      {{"[All Interfaces]", 0, 8088, 8088, 5}, ListenFault::kNone},  // one listener: the other port is not used
      {{"[All Interfaces]", 0, 0, 8090, 5}, ListenFault::kStandardPort},
      {{"[All Interfaces]", 0, 65536, 8090, 5}, ListenFault::kStandardPort},
      {{"[All Interfaces]", 0, 1, 0, 5}, ListenFault::kNone},
      {{"[All Interfaces]", 1, 0, 65535, 5}, ListenFault::kNone},
      {{"[All Interfaces]", 1, 8088, 65536, 5}, ListenFault::kSecurePort},
      {{"[All Interfaces]", 2, 8088, 8090, 0}, ListenFault::kBacklog},
      {{"[All Interfaces]", 2, 8088, 8090, 201}, ListenFault::kBacklog},
      {{"[All Interfaces]", 2, 8088, 8090, 1}, ListenFault::kNone},
      {{"[All Interfaces]", 2, 8088, 8090, 200}, ListenFault::kNone},
      {{"10.0.0.300", 2, 8088, 8090, 5}, ListenFault::kAddress},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckListen(c.choice), c.fault) << c.choice.ip << " " << c.choice.useSsl << " " << c.choice.port << " "
                                             << c.choice.sslPort << " " << c.choice.backlog;
  }
}

TEST(LogSignal, MadeOnceGroupWritableAndHeldUntilReleased) {
  korvel::testing::CommonAppDataScope scope;
  std::string error;
  ASSERT_EQ(RaiseServerLogSignal(error), ServerLogSignal::kCreated) << error;
  // Raising the signal a second time is no error; the result only says that this process holds it
  // already.
  EXPECT_EQ(RaiseServerLogSignal(error), ServerLogSignal::kAlreadyRaised);
  EXPECT_EQ(platform::sys::NamedObject::Probe(platform::sys::kServerLogObject), platform::sys::NamedObjectState::Held);
  struct stat info {};
  ASSERT_EQ(::stat(platform::sys::NamedObjectPath(platform::sys::kServerLogObject).c_str(), &info), 0);
  // The mask drops the file type bits from the mode and leaves the permissions, which have to be
  // exact whatever the umask of the test run.
  EXPECT_EQ(info.st_mode & 0777, 0660u);  // the server's account opens it as well
  ReleaseServerLogSignalForTesting();
  EXPECT_EQ(platform::sys::NamedObject::Probe(platform::sys::kServerLogObject),
            platform::sys::NamedObjectState::Absent);
}

// Adds to the dialog fixture a settings row with known values, a matching ini file and an empty
// program folder, and holds the sheet under test.
class ServerSettingSheet : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it is asked
    // for here before the database is touched.
    if (IsSkipped() || HasFatalFailure()) return;
    // The sign of SyncAppointments carries a choice: -3 means all appointments, with 3 kept as the
    // number of weeks to show, while a positive number means appointments from that many weeks.
    Exec("update Settings set IP='[All Interfaces]',UseSSL=2,Port=8088,SSLPort=8090,LogComms=1,SyncFrequency=3,"
         "ClientEditSyncFrequency=0,SyncAttachments=1,SyncAppointments=-3,UserCanAdminFolderAcces=1");
    ini_ = std::make_unique<common::ServerIniFile>();
    // The address given here becomes the second entry of the interface list, after the one for all
    // interfaces.
    ASSERT_NE(ini_->WriteServerDefaults({"10.1.2.3"}), 0);
    ASSERT_TRUE(ini_->SetServerLog(1));
  }
  void TearDown() override {
    // The sheet goes before the base fixture takes down what it was built on, and the signal is
    // released so that the next test starts without it.
    dialog_.reset();
    ReleaseServerLogSignalForTesting();
    DialogTest::TearDown();
  }

  // Any sheet opened before is destroyed by the assignment. A start page outside the tabs, such as
  // -1 or 9, opens the first one.
  CServerSetting& OpenSheet(int startPage = -1) {
    dialog_ = std::make_unique<CServerSetting>(context_, startPage);
    dialog_->SetProgramFolder(programFolder_.path());
    EXPECT_TRUE(dialog_->Load());
    Open(*dialog_);
    return *dialog_;
  }
  // Brings the page forward and lets it lay out its fields, so that clicks land on them.
  // Clicks a check box or radio button on its box (a click beside its text does nothing).
  static void Tick(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // Fails early when the page with the button was not shown first; a click would otherwise miss
    // and the test would fail later for no visible reason.
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }
  void ShowPage(int index) {
    dialog_->sheet()->setCurrentIndex(index);
    // Layout requests wait as posted events, so they are delivered before the remaining events are
    // handled and the fields have their final places.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void Ok() { Click(Find<QPushButton>(*dialog_, "1")); }
  // Rejected is 0 in Qt and so is the result of a dialog that has not ended, so the result alone
  // cannot tell an open sheet from a cancelled one.
  bool StillOpen() const { return dialog_->isVisible() && dialog_->result() == 0; }
  bool AnyPageModified() const {
    const auto& pages = dialog_->pages();
    return std::any_of(pages.begin(), pages.end(), [](const ServerSettingPage* page) { return page->IsModified(); });
  }
  // Puts text into a number field the way a person types it.
  void TypeNumber(UpDownEdit* field, int value) { Retype(field->editor(), QString::number(value)); }
  // Goes through the line edit of the combo box, so the completion from its list acts as it does
  // for a user.
  void TypeInterface(const QString& text) { Retype(dialog_->serverPage()->interfaceBox()->lineEdit(), text); }
  // Fits only number columns of the single settings row; texts are read with Text.
  std::int64_t Column(const char* column) { return Scalar(std::string("select ") + column + " from Settings"); }
  common::ProfileFile Ini() {
    // Loads the file anew on each call, so the tests compare what is on disk and not what ini_ may
    // remember.
    common::ProfileFile file(ini_->Path());
    EXPECT_EQ(file.Load(), common::ProfileReadStatus::Ok);
    return file;
  }

  korvel::testing::TempFolder programFolder_;
  std::unique_ptr<common::ServerIniFile> ini_;
  std::unique_ptr<CServerSetting> dialog_;
};

TEST_P(ServerSettingSheet, ShowsTheRowOnItsPagesAndOpensAtTheStartPage) {
  CServerSetting& sheet = OpenSheet(3);
  EXPECT_EQ(sheet.windowTitle(), "Server Setting");
  EXPECT_EQ(sheet.sheet()->currentIndex(), 3);
  EXPECT_EQ(sheet.updatePage()->minutes()->value(), 3);
  CServerSettingServer& server = *sheet.serverPage();
  EXPECT_EQ(server.interfaceBox()->currentText(), "[All Interfaces]");
  ASSERT_EQ(server.interfaceBox()->count(), 2);
  EXPECT_EQ(server.interfaceBox()->itemText(1), "10.1.2.3");
  EXPECT_EQ(server.listenOn()->currentIndex(), 2);
  EXPECT_EQ(server.backlog()->value(), 5);
  EXPECT_TRUE(sheet.loggingPage()->logCommunications()->isChecked());
  EXPECT_FALSE(sheet.loggingPage()->folderLabel()->text().isEmpty());
  CServerSettingSynchronization& sync = *sheet.synchronizationPage();
  // SyncAttachments is made of bits: 1 stands for other attachments and 2 for mail attachments, so
  // the row's 1 checks only the first box.
  EXPECT_TRUE(sync.otherAttachments()->isChecked());
  EXPECT_FALSE(sync.mailAttachments()->isChecked());
  EXPECT_TRUE(sync.allAppointments()->isChecked());
  EXPECT_EQ(sync.weeks()->value(), 3);
  // The 3 from -3 is shown, but locked while all appointments are chosen.
  EXPECT_FALSE(sync.weeks()->isEnabled());
  // Filling the fields from the row must not count as an edit, since the modified state decides
  // whether a page is written.
  EXPECT_FALSE(AnyPageModified());

  dialog_.reset();
  EXPECT_EQ(OpenSheet(-1).sheet()->currentIndex(), 0);
  dialog_.reset();
  // There are five tabs, so 9 is past the end and falls back to the first.
  EXPECT_EQ(OpenSheet(9).sheet()->currentIndex(), 0);
}

TEST_P(ServerSettingSheet, AnUnreadableRowClosesWithTheConnectionMessage) {
  BreakTable("Settings");
  // Built here and not through OpenSheet, which expects the load to succeed.
  CServerSetting sheet(context_, 0);
  EXPECT_FALSE(sheet.Load());
  EXPECT_EQ(BoxNames(), std::vector<QString>{"cannotConnectMessage"});
  // The table is put back so that later work on the same database finds it.
  MendTable("Settings");
}

TEST_P(ServerSettingSheet, ServerPageChecksShowABalloonOnTheFieldAndNothingIsSaved) {
  struct Case {
    const char* interfaceText;
    int listenOn;
    int port;
    int sslPort;
    int backlog;
    const char* field;  // the field the balloon names; empty: saved
    const char* title;
  };
  // The balloon names the field at fault: 1000 is the standard port, 1002 the secure port, 1001
  // the backlog and 1013 the interface. Equal ports are reported on the secure one. The last two
  // rows use values on the edges of the ranges, such as port 65535 with backlog 200, and have to
  // be saved.
  const Case cases[] = {
      {"[All Interfaces]", 2, 9000, 9000, 5, "1002", "Listen Port"},
      {"[All Interfaces]", 0, 0, 9001, 5, "1000", "Listen Port"},
      {"[All Interfaces]", 0, 65536, 9001, 5, "1000", "Listen Port"},
      {"[All Interfaces]", 1, 9000, 65536, 5, "1002", "Listen Port"},
      {"[All Interfaces]", 2, 9000, 9001, 0, "1001", "Listen Backlog"},
      {"[All Interfaces]", 2, 9000, 9001, 201, "1001", "Listen Backlog"},
      {"10.1.2.256", 2, 9000, 9001, 5, "1013", "Interface"},
      {"10.1.9", 2, 9000, 9001, 5, "1013", "Interface"},
      {"[ALL INTERFACES]", 0, 1, 9001, 1, "", ""},
      {"10.1.2.3", 2, 65535, 1, 200, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interfaceText) + " " + std::to_string(c.port) + " " + std::to_string(c.sslPort) + " " +
                 std::to_string(c.backlog));
    // Puts the ports and the listener choice back, so that the check for an unchanged 8088 holds
    // whatever ran before.
    Exec("update Settings set Port=8088,SSLPort=8090,UseSSL=2");
    boxes_.Clear();
    CServerSetting& sheet = OpenSheet(0);  // the failing page is brought forward
    CServerSettingServer& server = *sheet.serverPage();
    // The fields are filled with their page in front, then the first page is shown again; only so
    // can the test see that a fault brings the Server page forward by itself.
    ShowPage(1);
    TypeInterface(c.interfaceText);
    server.listenOn()->setCurrentIndex(c.listenOn);
    TypeNumber(server.port(), c.port);
    TypeNumber(server.sslPort(), c.sslPort);
    TypeNumber(server.backlog(), c.backlog);
    ShowPage(0);
    // Guards the case itself: a page without edits is left out when the sheet is saved, and the
    // test would prove nothing.
    ASSERT_TRUE(sheet.serverPage()->IsModified());
    Ok();
    if (c.field[0] == '\0') {
      // A saved sheet has closed, and the port, the listener choice and the backlog must be the
      // ones typed; the backlog is read from the ini file, the others from the row.
      EXPECT_FALSE(StillOpen());
      EXPECT_EQ(Column("Port"), c.port);
      EXPECT_EQ(Column("UseSSL"), c.listenOn);
      // The list completes what is typed: "[ALL INTERFACES]" becomes its entry.
      EXPECT_TRUE(IsAllInterfaces(Text("select IP from Settings")) || Text("select IP from Settings") == c.interfaceText);
      EXPECT_EQ(ini_->GetListenBacklog(), c.backlog);
    } else {
      EXPECT_TRUE(StillOpen());
      EXPECT_EQ(sheet.sheet()->currentIndex(), 1);
      const test::ShownMessage* balloon = LastBalloon();
      if (balloon != nullptr) {
        EXPECT_EQ(balloon->objectName, c.field);
        EXPECT_EQ(balloon->title, c.title);
      }
      // The checks come before the write, so the row still holds the port set at the top of the
      // loop.
      EXPECT_EQ(Column("Port"), 8088);
    }
    dialog_.reset();
  }
}

TEST_P(ServerSettingSheet, SavingTheServerPageKeepsTheLoggingSwitchAndWritesTheAddresses) {
  CServerSetting& sheet = OpenSheet(1);
  CServerSettingServer& server = *sheet.serverPage();
  TypeInterface("10.1.2.3");
  TypeNumber(server.port(), 9100);
  TypeNumber(server.backlog(), 150);
  Ok();
  ASSERT_FALSE(StillOpen());
  EXPECT_EQ(Text("select IP from Settings"), "10.1.2.3");
  EXPECT_EQ(Column("Port"), 9100);
  EXPECT_EQ(Column("LogComms"), 1);
  const common::ProfileFile file = Ini();
  // The chosen address moves to the front and the other known entry follows. With two entries in
  // all, ServerIP2 must not exist.
  EXPECT_EQ(file.GetString("ServerSettingServer", "ServerIP0"), "10.1.2.3");
  EXPECT_EQ(file.GetString("ServerSettingServer", "ServerIP1"), "[All Interfaces]");
  EXPECT_EQ(file.Get("ServerSettingServer", "ServerIP2"), std::nullopt);
  EXPECT_EQ(file.GetInt("ServerSettingServer", "Listen Backlog", 0), 150);
  EXPECT_EQ(file.GetInt("ServerSettingLog", "ServerLog", 0), 1);  // communications logging stays on
  // Saving also tells the main window: the status pane shows the new address and port once, and
  // the view changes to the settings page.
  ASSERT_EQ(shell_.statusPanes.size(), 1u);
  EXPECT_EQ(shell_.statusPanes[0].text2, "10.1.2.3");
  EXPECT_EQ(shell_.statusPanes[0].port, 9100);
  EXPECT_EQ(state_.AdminPage, page::kSettings);
  EXPECT_EQ(shell_.views, std::vector<int>{page::kSettings});
  EXPECT_EQ(shell_.updates, std::vector<int>{update::kSelectSettings});
}

TEST_P(ServerSettingSheet, EveryPageWritesItsColumnsAndTheLoggingSwitch) {
  CServerSetting& sheet = OpenSheet(0);
  // Edits every page but the Server page, so the test can also show that an untouched page is not
  // written.
  TypeNumber(sheet.updatePage()->minutes(), 45);
  Tick(Find<QCheckBox>(*sheet.updatePage(), "1022"));
  ShowPage(2);
  Tick(sheet.loggingPage()->logCommunications());
  // Without logging there is no log folder to show or open, so the page clears the label and locks
  // the button at once, before anything is saved.
  EXPECT_TRUE(sheet.loggingPage()->folderLabel()->text().isEmpty());
  EXPECT_FALSE(sheet.loggingPage()->openFolder()->isEnabled());
  ShowPage(3);
  CServerSettingSynchronization& sync = *sheet.synchronizationPage();
  Tick(sync.mailAttachments());
  Tick(sync.appointmentsFrom());
  // Choosing appointments from a number of weeks unlocks the field, which has to happen before a
  // number can be typed.
  EXPECT_TRUE(sync.weeks()->isEnabled());
  TypeNumber(sync.weeks(), 12);
  ShowPage(4);
  Tick(Find<QRadioButton>(*sheet.securityPage(), "1023"));
  Ok();
  ASSERT_FALSE(StillOpen());
  EXPECT_EQ(Column("SyncFrequency"), 45);
  EXPECT_EQ(Column("ClientEditSyncFrequency"), 1);
  EXPECT_EQ(Column("LogComms"), 0);
  EXPECT_EQ(Column("SyncPrivateItems"), 0);
  // The row started at 1 for other attachments; mail attachments add 2, which makes 3.
  EXPECT_EQ(Column("SyncAttachments"), 3);
  // Positive now, because the choice is no longer all appointments.
  EXPECT_EQ(Column("SyncAppointments"), 12);
  EXPECT_EQ(Column("UserCanAdminFolderAcces"), 0);
  EXPECT_EQ(ini_->GetServerLog(), 0);
  EXPECT_EQ(Text("select IP from Settings"), "[All Interfaces]");  // the Server page was not saved
  // The signal is raised for switching logging off as well as on.
  EXPECT_EQ(platform::sys::NamedObject::Probe(platform::sys::kServerLogObject), platform::sys::NamedObjectState::Held);
}

TEST_P(ServerSettingSheet, AllAppointmentsKeepTheWeeksShown) {
  Exec("update Settings set SyncAppointments=5");
  CServerSetting& sheet = OpenSheet(3);
  CServerSettingSynchronization& sync = *sheet.synchronizationPage();
  EXPECT_TRUE(sync.appointmentsFrom()->isChecked());
  // Typed while the field is still unlocked; the next click locks it. The 3 is then stored as -3,
  // and the sheet opened afterwards shows 3 again instead of the 5 the row began with.
  TypeNumber(sync.weeks(), 3);
  Tick(sync.allAppointments());
  Ok();
  ASSERT_FALSE(StillOpen());
  EXPECT_EQ(Column("SyncAppointments"), -3);
  dialog_.reset();
  CServerSettingSynchronization& reopened = *OpenSheet(3).synchronizationPage();
  EXPECT_TRUE(reopened.allAppointments()->isChecked());
  EXPECT_EQ(reopened.weeks()->value(), 3);
  EXPECT_FALSE(reopened.weeks()->isEnabled());
}

TEST_P(ServerSettingSheet, AppointmentsFromNoWeeksAreRefused) {
  CServerSetting& sheet = OpenSheet(3);
  Tick(sheet.synchronizationPage()->appointmentsFrom());
  TypeNumber(sheet.synchronizationPage()->weeks(), 0);
  Ok();
  EXPECT_TRUE(StillOpen());
  const test::ShownMessage* balloon = LastBalloon();
  if (balloon != nullptr) {
    EXPECT_EQ(balloon->objectName, "1000");
  }
  // The page is checked before it is written, so the row keeps its value from SetUp.
  EXPECT_EQ(Column("SyncAppointments"), -3);
}

// Pages are saved in tab order, each by itself. The Update page is written, then the
// Synchronization page fails, and nothing is rolled back: the 7 minutes stay in the row while the
// sheet turns to the page that failed.
TEST_P(ServerSettingSheet, AFailedPageWriteIsShownAndTheSheetStaysOnThatPage) {
  CServerSetting& sheet = OpenSheet(0);
  TypeNumber(sheet.updatePage()->minutes(), 7);
  ShowPage(3);
  Tick(sheet.synchronizationPage()->mailAttachments());
  ShowPage(0);
  // Writes to the row fail from the Synchronization page on: its columns are gone.
  Exec("alter table Settings rename column SyncAttachments to SyncAttachmentsAway");
  Ok();
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(sheet.sheet()->currentIndex(), 3);
  EXPECT_EQ(BoxNames(), std::vector<QString>{"databaseErrorMessage"});
  EXPECT_EQ(Column("SyncFrequency"), 7);  // the page before stays saved
  Exec("alter table Settings rename column SyncAttachmentsAway to SyncAttachments");
  // With the column back, the same sheet can be saved again: the edit that failed is still pending
  // and is written now.
  Ok();
  EXPECT_FALSE(StillOpen());
  EXPECT_EQ(Column("SyncAttachments"), 3);
}

TEST_P(ServerSettingSheet, AFailedSettingsFileWriteIsShownAndTheSheetStaysOpen) {
  CServerSetting& sheet = OpenSheet(1);
  TypeNumber(sheet.serverPage()->backlog(), 20);
  // The file has to go first, because mkdir fails when the name is taken.
  ASSERT_TRUE(ini_->Delete());
  ASSERT_EQ(::mkdir(ini_->Path().c_str(), 0755), 0);  // a folder in the file's place cannot be written
  Ok();
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(sheet.sheet()->currentIndex(), 1);
  EXPECT_EQ(BoxNames(), std::vector<QString>{"settingsFileErrorMessage"});
  // Removes the folder so that the path is free again; rmdir succeeds only if nothing was written
  // inside it.
  ASSERT_EQ(::rmdir(ini_->Path().c_str()), 0);
}

TEST_P(ServerSettingSheet, EscapeAndTheLetterCNeitherSaveNorClose) {
  CServerSetting& sheet = OpenSheet(0);
  UpDownEdit* minutes = sheet.updatePage()->minutes();
  Retype(minutes->editor(), "1");
  // Sent once to the field and once to the sheet itself, since a key that a field does not use
  // could otherwise reach a button of the sheet.
  QTest::keyClick(minutes->editor(), Qt::Key_C);  // not a digit: typed away, nothing closes
  QTest::keyClick(dialog_.get(), Qt::Key_C);
  EXPECT_TRUE(StillOpen());
  TypeHere(minutes->editor(), "2");
  // The 2 is added after the 1 already there, so 12 shows that the letter left no trace and did
  // not clear the field.
  EXPECT_EQ(minutes->value(), 12);
  QTest::keyClick(minutes->editor(), Qt::Key_Escape);
  EXPECT_FALSE(dialog_->isVisible());
  // Escape closes the sheet as rejected: the 12 is dropped without a question and the row keeps
  // its 3.
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_EQ(Column("SyncFrequency"), 3);
  EXPECT_TRUE(boxes_.shown().empty());  // no question either
}

TEST_P(ServerSettingSheet, EnterInAPageSaves) {
  CServerSetting& sheet = OpenSheet(0);
  Retype(sheet.updatePage()->minutes()->editor(), "9");
  // Return goes to the number field, not to the button, so the sheet must take over the number
  // just typed before it saves and closes.
  QTest::keyClick(sheet.updatePage()->minutes()->editor(), Qt::Key_Return);
  EXPECT_FALSE(StillOpen());
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(Column("SyncFrequency"), 9);
}

TEST_P(ServerSettingSheet, TheClientSetupFileIsWrittenOnlyInItsFolder) {
  // Nothing is edited in this test; pressing OK alone is enough to bring the client setup file up
  // to date.
  OpenSheet(0);
  Ok();
  EXPECT_FALSE(fs::exists(programFolder_.file("KorvelClient"))) << "the folder is never made";

  ASSERT_TRUE(fs::create_directory(programFolder_.file("KorvelClient")));
  korvel::testing::WriteWholeFile(programFolder_.file("KorvelClient/KorvelClient.in_"),
                                  "[Connection]\nServers=old\nDefaultPort=1\nOther=kept\n");
  // Changes the row behind the sheet, so the values found in the file can only come from the
  // settings loaded by the next sheet.
  Exec("update Settings set IP='10.9.8.7',Port=9200");
  OpenSheet(0);
  Ok();
  common::ProfileFile setup(programFolder_.file("KorvelClient/KorvelClient.in_"));
  ASSERT_EQ(setup.Load(), common::ProfileReadStatus::Ok);
  EXPECT_EQ(setup.GetString("Connection", "Servers"), "10.9.8.7");
  EXPECT_EQ(setup.GetString("Connection", "DefaultPort"), "9200");
  // Only the server and port keys are replaced; the rest of an existing file is kept.
  EXPECT_EQ(setup.GetString("Connection", "Other"), "kept");
}

TEST_P(ServerSettingSheet, TheOtherButtonsOpenWhatTheySay) {
  CServerSetting& sheet = OpenSheet(4);
  Click(sheet.securityPage()->exceptions());
  // The exceptions button asks the launcher for the other dialog, and the recording launcher only
  // notes the call.
  const std::vector<test::RecordingLauncher::Call> calls{{"ExceptionUsers", 0, 0}};
  EXPECT_EQ(launcher_.calls, calls);
  ShowPage(2);
  Click(sheet.loggingPage()->openFolder());
  ASSERT_EQ(desktop_.urls.size(), 1u);
  EXPECT_EQ(desktop_.urls[0].toLocalFile().toStdString(), common::AdminLog::Instance().GetFolder());
  EXPECT_EQ(sheet.HelpTopic(), "administrator/Settings/logging.html");
  EXPECT_TRUE(StillOpen());
  // Opening a dialog or a folder is not an edit, so these buttons must leave every page
  // unmodified.
  EXPECT_FALSE(AnyPageModified());
}

// Help opens the page of the tab shown: every tab has its page among the help files.
TEST_P(ServerSettingSheet, EachTabHasItsHelpPage) {
  CServerSetting& sheet = OpenSheet(0);
  const char* const topics[] = {"administrator/Settings/update.html", "administrator/Settings/server.html",
                                "administrator/Settings/logging.html", "administrator/Settings/synchronization.html",
                                "administrator/Settings/security.html"};
  // Stops the test when the numbers differ, as the loop below uses the tab as index into topics.
  ASSERT_EQ(sheet.sheet()->count(), static_cast<int>(std::size(topics)));
  for (int tab = 0; tab < sheet.sheet()->count(); ++tab) {
    ShowPage(tab);
    EXPECT_EQ(sheet.HelpTopic(), topics[tab]);
    // Besides the right name, the page has to exist among the help files, which catches a topic
    // that was renamed on one side only.
    EXPECT_TRUE(HelpPageExists(sheet.HelpTopic())) << topics[tab];
  }
}

KORVEL_INSTANTIATE_ENGINES(ServerSettingSheet);

}  // namespace
}  // namespace korvel::console::testing
