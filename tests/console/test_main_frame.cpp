// SPDX-License-Identifier: Apache-2.0
// The main window's commands, keys, status bar, tray, export and refresh, on real databases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

#include "common/admin_data/db_connect.h"
#include "common/paths.h"
#include "common/settings/server_ini_file.h"
#include "console/html_view.h"
#include "console/ribbon.h"
#include "tests/console/console_fixture.h"

namespace korvel::console {
namespace {

using ::testing::HasSubstr;
using common::ui::MessageAnswer;
using Call = test::RecordingLauncher::Call;

// The warnings Qt's address class gives while it lives (a link must be read without any).
class UrlWarnings {
 public:
  // Qt has one message handler for the whole process, and it is a plain function pointer. Collect
  // is therefore static, and the texts lie in a static list that is emptied here so that an
  // earlier link's warnings don't count.
  UrlWarnings() : previous_(qInstallMessageHandler(&Collect)) { Seen().clear(); }
  ~UrlWarnings() { qInstallMessageHandler(previous_); }
  static QStringList& Seen() {
    static QStringList seen;
    return seen;
  }

 private:
  // Only warnings whose text starts with QUrl are kept, the prefix that class gives its own
  // messages. Other messages are dropped while the object lives.
  static void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QUrl"))) Seen() << text;
  }
  QtMessageHandler previous_;
};

// Runs its tests once for each database engine the macro at the end sets up. The window is built
// by the first call that needs it, so rows added before that call are in the tree from the start,
// while rows added later appear only after a reload. The helpers read what the user would see or
// what the recorders noted.
class Frame : public testing::ConsoleTest {
 protected:
  QToolButton* Button(int command) { return frame().ribbon().button(command); }
  QString Pane(const char* name) { return frame().findChild<QLabel*>(QString::fromLatin1(name))->text(); }
  std::vector<Call>& Calls() { return parts().launcher.calls; }
  // Shortcuts reach only an active window, so tests that send keys call this first. A failed
  // ASSERT leaves this method only; the test goes on after it.
  void Activate() {
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  }
  bool Follow(const std::string& link) {
    // The cast gives null when a list or tree view is showing, and the link then counts as not
    // followed. A test must therefore select a node with an HTML page first.
    auto* html = qobject_cast<HtmlView*>(frame().view());
    // Created before the QUrl below, so warnings from reading the link's text are caught as well
    // as those from following it.
    const UrlWarnings warnings;
    const bool followed = html != nullptr && html->FollowLink(QUrl(QString::fromStdString(link)));
    EXPECT_TRUE(UrlWarnings::Seen().isEmpty()) << UrlWarnings::Seen().join(' ').toStdString();
    return followed;
  }
};

TEST_P(Frame, KeysOpenTheNewDialogsAndEscapeShowsTheTitlePage) {
  Activate();
  QTest::keyClick(&frame(), Qt::Key_U, Qt::ControlModifier);
  QTest::keyClick(&frame(), Qt::Key_G, Qt::ControlModifier);
  // Set to 1 beforehand so that the check below proves the shortcut resets it and does not just
  // find a default.
  state().FolderDialogMode = 1;
  QTest::keyClick(&frame(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(state().FolderDialogMode, 0);
  // A call is the dialog's name and two numbers. EditUser and EditGroup take the id first, with -1
  // for a new entry; EditFolder takes the owner and then the folder, so -1, -1 is a new public
  // folder.
  const std::vector<Call> expected{{"EditUser", -1, -1}, {"EditGroup", -1, 0}, {"EditFolder", -1, -1}};
  EXPECT_EQ(Calls(), expected);

  Click(tree().groupsNode());
  EXPECT_EQ(state().AdminPage, page::kGroupList);
  QTest::keyClick(&tree(), Qt::Key_Escape);
  EXPECT_EQ(state().AdminPage, page::kTitle);
  EXPECT_EQ(frame().view()->objectName(), "htmlView");
  // Page and tree must go back together, or the action commands would work on a node that no
  // longer matches the page.
  EXPECT_EQ(tree().currentItem(), tree().rootNode());
}

TEST_P(Frame, F5ReadsTheDatabaseAgain) {
  Activate();
  const std::int32_t ann = AddUser("ann");
  // The row was written after the tree was filled, so the tree knows nothing of it until F5 reads
  // the database again.
  EXPECT_EQ(tree().userNode(ann), nullptr);
  QTest::keyClick(&tree(), Qt::Key_F5);
  EXPECT_NE(tree().userNode(ann), nullptr);
}

TEST_P(Frame, ActionButtonsFollowTheSelection) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t group = AddGroup("staff");
  const std::int32_t folder = AddFolder("Common", -1);
  Ribbon& ribbon = frame().ribbon();
  // For each kind of node: whether Delete and Properties are on, which entries New offers, whether
  // Export has a menu, and the start of Delete's tip. User 1 can be edited but not deleted. A user
  // keeps only entry 402, the folder, since New itself already makes a user there.
  const struct {
    QTreeWidgetItem* node;
    bool deleteOn, propertiesOn;
    std::vector<int> newItems;
    bool exportItems;
    const char* deleteTip;
  } kCases[] = {
      {tree().rootNode(), false, false, {400, 401, 402}, true, "Delete User/Group/Folder"},
      {tree().userNode(ann), true, true, {402}, false, "Delete User\n"},
      {tree().userNode(1), false, true, {402}, false, "Delete User\n"},
      {tree().usersNode(), false, false, {}, false, "Delete User\n"},
      {tree().groupNode(group), true, true, {}, false, "Delete Group\n"},
      {tree().groupsNode(), false, false, {}, false, "Delete Group\n"},
      {tree().folderNode(folder), true, true, {}, false, "Delete Folder\n"},
      {tree().publicFoldersNode(), false, false, {}, false, "Delete Folder\n"},
      {tree().settingsNode(), false, false, {400, 401, 402}, true, "Delete User/Group/Folder"},
  };
  // The nodes were looked up once, when the table was filled, so nothing in this loop may reload
  // the tree; a reload could leave these pointers without their nodes.
  for (const auto& c : kCases) {
    Click(c.node);
    const QString where = c.node->text(0);
    EXPECT_EQ(Button(command::kDelete)->isEnabled(), c.deleteOn) << where.toStdString();
    EXPECT_EQ(Button(command::kProperties)->isEnabled(), c.propertiesOn) << where.toStdString();
    EXPECT_THAT(Button(command::kDelete)->toolTip().toStdString(), HasSubstr(c.deleteTip)) << where.toStdString();
    for (int item : {400, 401, 402}) {
      // Entries that should be missing are checked as well: the lookup must then give null, so a
      // leftover from the previous selection is noticed.
      const bool wanted = std::find(c.newItems.begin(), c.newItems.end(), item) != c.newItems.end();
      EXPECT_EQ(ribbon.subItem(command::kNew, item) != nullptr, wanted) << where.toStdString() << " " << item;
    }
    EXPECT_EQ(ribbon.subItem(command::kExport, command::kExportUsers) != nullptr, c.exportItems) << where.toStdString();
  }
  Click(tree().userNode(ann));
  // On a user the entry gets a label and tip of its own, because the folder will belong to that
  // user.
  EXPECT_EQ(ribbon.subItem(command::kNew, command::kNewFolder)->text(), "New &Personal Folder");
  EXPECT_EQ(ribbon.subItem(command::kNew, command::kNewFolder)->toolTip(), "New Personal Folder\nNew a folder for a user");
  EXPECT_EQ(Button(command::kDelete)->text(), "Delete");
}

TEST_P(Frame, ActionCommandsActOnTheSelection) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t group = AddGroup("staff");
  const std::int32_t folder = AddFolder("Inbox", ann);

  Click(tree().userNode(ann));
  frame().RunCommand(command::kNew);         // a user's New makes a user
  frame().RunCommand(command::kNewFolder);   // its personal folder
  frame().RunCommand(command::kProperties);
  // With a user selected, New Folder leaves the mode at 1, where Ctrl+F on the title page leaves
  // 0.
  EXPECT_EQ(state().FolderDialogMode, 1);
  Click(tree().groupNode(group));
  frame().RunCommand(command::kNew);
  frame().RunCommand(command::kProperties);
  Click(tree().folderNode(folder));
  frame().RunCommand(command::kNew);
  frame().RunCommand(command::kProperties);
  // The third call comes from Properties, which passes the selected user's id where New passed -1.
  // On a folder, New keeps the owner and sends -1 for the folder, so the new one lands beside the
  // selected one; Properties sends both ids.
  const std::vector<Call> expected{{"EditUser", -1, -1}, {"EditFolder", ann, -1}, {"EditUser", ann, -1},
                                   {"EditGroup", -1, 0},  {"EditGroup", group, 0}, {"EditFolder", ann, -1},
                                   {"EditFolder", ann, folder}};
  EXPECT_EQ(Calls(), expected);

  // Properties of a folder deleted elsewhere rebuilds the tree instead.
  ASSERT_TRUE(raw_->exec("DELETE FROM Folders WHERE ID=?", {folder}));
  Calls().clear();
  // The row went away through the test's own connection, so the tree still shows the node. The
  // command has to find the row missing before it opens a dialog.
  frame().RunCommand(command::kProperties);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(tree().folderNode(folder), nullptr);
  // The selected folder no longer exists after the rebuild, so the selection falls back to its
  // owner.
  EXPECT_EQ(tree().currentItem(), tree().userNode(ann));

  // Delete asks, and No keeps the group.
  Click(tree().groupNode(group));
  // Answers are set before the command, because the question is asked and answered inside it.
  parts().messages.Answer({MessageAnswer::No});
  frame().RunCommand(command::kDelete);
  EXPECT_TRUE(RowExists("Groups", group));
  parts().messages.Answer({MessageAnswer::Yes});
  frame().RunCommand(command::kDelete);
  EXPECT_FALSE(RowExists("Groups", group));
  // The deleted node cannot stay selected, so the selection moves up to the list of groups and the
  // page follows it.
  EXPECT_EQ(tree().currentItem(), tree().groupsNode());
  EXPECT_EQ(state().AdminPage, page::kGroupList);
}

TEST_P(Frame, ViewCommandsShowTheirPagesAndSelectTheirNodes) {
  // The last column is a pointer to a member function, called only after the command has run, so
  // the node compared is the one in the tree at that time.
  const struct {
    int command;
    int page;
    const char* view;
    QTreeWidgetItem* (console::NavigationTree::*node)() const;
  } kCases[] = {
      {command::kShowUsers, page::kUserList, "userListView", &NavigationTree::usersNode},
      {command::kShowGroups, page::kGroupList, "groupListView", &NavigationTree::groupsNode},
      {command::kShowFolders, page::kPublicFolderTree, "folderTreeView", &NavigationTree::publicFoldersNode},
      {command::kShowSettings, page::kSettings, "htmlView", &NavigationTree::settingsNode},
  };
  for (const auto& c : kCases) {
    frame().RunCommand(c.command);
    EXPECT_EQ(state().AdminPage, c.page);
    EXPECT_EQ(frame().view()->objectName(), c.view);
    EXPECT_EQ(tree().currentItem(), (tree().*c.node)());
  }
  const int settingsCommands[] = {command::kSettingsUpdate, command::kSettingsServer, command::kSettingsLogging,
                                  command::kSettingsSynchronization, command::kSettingsSecurity,
                                  command::kServerSettings};
  // The order of this array gives the order of the expected calls: the first five commands pass 0
  // to 4, and the last one passes -1 in place of a page number.
  for (int id : settingsCommands) frame().RunCommand(id);
  // About is on the Help tab and at the end of the row of tabs.
  QTest::mouseClick(frame().ribbon().button(command::kAbout), Qt::LeftButton);
  // About has two buttons. The second is found by an object name made from the command's number,
  // and each click must open the box once.
  auto* corner = frame().ribbon().findChild<QToolButton*>(QStringLiteral("corner%1").arg(command::kAbout));
  ASSERT_NE(corner, nullptr);
  QTest::mouseClick(corner, Qt::LeftButton);
  const std::vector<Call> expected{{"ServerSettings", 0, 0}, {"ServerSettings", 1, 0}, {"ServerSettings", 2, 0},
                                   {"ServerSettings", 3, 0}, {"ServerSettings", 4, 0}, {"ServerSettings", -1, 0},
                                   {"About", 0, 0},         {"About", 0, 0}};
  EXPECT_EQ(Calls(), expected);
}

TEST_P(Frame, PageLinksReachTheConsole) {
  const std::int32_t ann = AddUser("ann");
  const std::int32_t group = AddGroup("staff");
  const std::int32_t folder = AddFolder("Inbox", ann);
  const std::int32_t other = AddFolder("Other", ann);
  Click(tree().userNode(ann));
  ASSERT_TRUE(Follow("korvel:window.external.SelectUserFolderView(" + std::to_string(folder) + ")"));
  EXPECT_EQ(state().AdminPage, page::kFolder);
  EXPECT_EQ(tree().currentItem(), tree().folderNode(folder));
  EXPECT_EQ(state().OwnerContext, ann);
  // SelectUserFolderView only moves the selection to the folder and shows its page; no dialog may
  // open.
  EXPECT_TRUE(Calls().empty());

  ASSERT_TRUE(Follow("korvel:window.external.SelectFolder(" + std::to_string(folder) + ")"));
  EXPECT_EQ(Calls().back(), (Call{"EditFolder", ann, folder}));
  // Back to the user first, so that the next link has to move the selection itself.
  // SelectUserFolder does both things: it selects the folder and opens its dialog.
  Click(tree().userNode(ann));
  ASSERT_TRUE(Follow("korvel:window.external.SelectUserFolder(" + std::to_string(other) + ")"));
  EXPECT_EQ(tree().currentItem(), tree().folderNode(other));
  EXPECT_EQ(Calls().back(), (Call{"EditFolder", ann, other}));

  Click(tree().userNode(ann));
  ASSERT_TRUE(Follow("korvel:window.external.SelectUserAccess(" + std::to_string(ann) + ")"));
  // The access link opens the same user dialog as SelectUser, but with 1 as the second number
  // where the plain link has -1.
  EXPECT_EQ(Calls().back(), (Call{"EditUser", ann, 1}));
  ASSERT_TRUE(Follow("korvel:window.external.SelectUser(" + std::to_string(ann) + ")"));
  EXPECT_EQ(Calls().back(), (Call{"EditUser", ann, -1}));

  Click(tree().groupNode(group));
  ASSERT_TRUE(Follow("korvel:window.external.SelectGroup(" + std::to_string(group) + ")"));
  EXPECT_EQ(Calls().back(), (Call{"EditGroup", group, 0}));

  Click(tree().settingsNode());
  // Counted because the next two links are accepted as calls and return true, yet must not open
  // anything; the return value alone would not show that.
  const std::size_t before = Calls().size();
  EXPECT_TRUE(Follow("korvel:window.external.SelectSetting(7)"));   // no such page: nothing
  EXPECT_TRUE(Follow("korvel:window.external.SelectSetting(-1)"));  // nothing
  EXPECT_EQ(Calls().size(), before);
  EXPECT_TRUE(Follow("korvel:window.external.SelectSetting(0)"));
  EXPECT_EQ(Calls().back(), (Call{"ServerSettings", 0, 0}));
  // The link has to match to its end, so a valid call followed by more text is refused as a whole.
  EXPECT_FALSE(Follow("korvel:window.external.SelectSetting(0);alert(1)"));
  EXPECT_FALSE(Follow("https://example.org/"));
}

TEST_P(Frame, TheStatusBarNamesTheComputerAndTheServersAddress) {
  frame();
  EXPECT_THAT(Pane("statusComputerName").toStdString(), HasSubstr("Computer Name: "));
  EXPECT_THAT(Pane("statusServerAddress").toStdString(), HasSubstr("Server Address: "));
  EXPECT_NE(Pane("statusServerAddress"), "Server Address: [All Interfaces]");  // the machine's address instead
  EXPECT_EQ(Pane("statusPort"), "Port: 8088");
  EXPECT_EQ(Pane("statusMain"), "Ready...                      .");
  // The opening text is replaced later, while the event loop runs, so it must be read once before
  // this wait; the macro turns the loop until the plain text is there.
  QTRY_COMPARE_WITH_TIMEOUT(Pane("statusMain"), QStringLiteral("Ready..."), 10000);
  frame().UpdateStatusPanes("box", "10.0.0.9", 9000);
  EXPECT_EQ(Pane("statusServerAddress"), "Server Address: 10.0.0.9");
  EXPECT_EQ(Pane("statusPort"), "Port: 9000");
  // With an empty address and port 0 the text goes into the main pane; the call before it, with
  // both given, filled the address and port panes.
  frame().UpdateStatusPanes("Working...", {}, 0);
  EXPECT_EQ(Pane("statusMain"), "Working...");
}

TEST_P(Frame, UsersAreExportedWithoutPasswordDigests) {
  // One account holds a digest and the other the mark -1 in the same column. The export has to
  // leave out the first and keep the second, so one account alone would not show the difference.
  AddUser("ann", "0cc175b9c0f1b6a831c399e269772661");
  AddUser("sysuser", "-1");
  const std::string path = parts().appData.path() + "/users.csv";
  parts().picker.path = QString::fromStdString(path);
  frame().RunCommand(command::kExportUsers);
  const std::string csv = testing::ReadWholeFile(path);
  // The column itself stays in the header; only the digests are left out.
  EXPECT_THAT(csv, HasSubstr("strPassword"));
  EXPECT_THAT(csv, HasSubstr("ann"));
  EXPECT_THAT(csv, ::testing::Not(HasSubstr("0cc175b9c0f1b6a831c399e269772661")));
  EXPECT_THAT(csv, HasSubstr("sysuser@example.org,-1,"));  // the mark of a system-checked account stays
  EXPECT_EQ(parts().picker.lastSuffix, "csv");
  EXPECT_TRUE(parts().messages.shown().empty());

  // The Action tab's Export writes the table of the selection; Access has its own command.
  Click(tree().groupsNode());
  const std::string groups = parts().appData.path() + "/groups.csv";
  parts().picker.path = QString::fromStdString(groups);
  frame().RunCommand(command::kExport);
  EXPECT_THAT(testing::ReadWholeFile(groups), HasSubstr("GroupName"));
  const std::string access = parts().appData.path() + "/access.csv";
  parts().picker.path = QString::fromStdString(access);
  frame().RunCommand(command::kExportAccess);
  EXPECT_THAT(testing::ReadWholeFile(access), HasSubstr("AccessValue"));
}

TEST_P(Frame, AnExportThatCannotBeWrittenSaysWhichTable) {
  // The folders on this path do not exist, so the file cannot be created although the picker
  // returned a name.
  parts().picker.path = QString::fromStdString(parts().appData.path() + "/no/such/folder/f.csv");
  frame().RunCommand(command::kExportFolders);
  ASSERT_EQ(LastMessageName(), "exportFailedMessage");
  EXPECT_THAT(testing::LastShown(parts().messages).text.toStdString(),
              HasSubstr("An unknown error occurred while exporting data from table Folders."));
  // Emptied so that the last check speaks for the cancelled export alone.
  parts().messages.Clear();
  parts().picker.path.clear();  // cancelled: nothing written, nothing said
  frame().RunCommand(command::kExportUsers);
  EXPECT_TRUE(parts().messages.shown().empty());
}

TEST_P(Frame, ClosingHidesToTheTrayOrMinimises) {
  frame();
  ASSERT_TRUE(parts().tray.shown);
  EXPECT_EQ(parts().tray.tooltip, "Korvel Administrator");
  frame().close();
  EXPECT_FALSE(frame().isVisible());
  // A double click toggles the window: it shows a hidden one and hides a visible one. A minimised
  // window is brought back, not hidden, although it was never closed.
  parts().tray.doubleClick();
  EXPECT_TRUE(frame().isVisible());
  parts().tray.doubleClick();
  EXPECT_FALSE(frame().isVisible());
  // The menu's actions are found by object names made from their command numbers, so a changed
  // number breaks this lookup.
  frame().trayMenu()->findChild<QAction*>(QStringLiteral("command32804"))->trigger();
  EXPECT_TRUE(frame().isVisible());
  frame().showMinimized();
  parts().tray.doubleClick();
  EXPECT_TRUE(frame().isVisible());
  EXPECT_FALSE(frame().isMinimized());

  // Without a tray there would be no icon to bring a hidden window back, so closing minimises it
  // and it stays reachable.
  parts().tray.available = false;
  frame().close();
  EXPECT_TRUE(frame().isVisible());
  EXPECT_TRUE(frame().isMinimized());
}

TEST_P(Frame, ExitRemovesTheTrayIconAndAsksToEnd) {
  frame();
  int exits = 0;
  // The window only announces the exit and does not end the application itself, so the test can
  // count the signals and go on.
  QObject::connect(&frame(), &MainFrame::exitRequested, [&exits] { ++exits; });
  frame().trayMenu()->findChild<QAction*>(QStringLiteral("command57665"))->trigger();
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(parts().tray.removed);
  frame().RunCommand(command::kExit);
  EXPECT_EQ(exits, 2);
}

TEST_P(Frame, StartStopFollowsTheServer) {
  test::FakeServerControl& server = parts().server;
  QToolButton* startStop = Button(command::kStartStop);
  EXPECT_EQ(startStop->text(), "Sta&rt");
  // Restart is in the button's menu only while the server runs; the lookup after the start below
  // must find it.
  EXPECT_EQ(frame().ribbon().subItem(command::kStartStop, command::kRestart), nullptr);

  frame().RunCommand(command::kRestart);  // nothing runs: nothing is started
  EXPECT_TRUE(server.requests.empty());
  EXPECT_EQ(startStop->text(), "Sta&rt");

  frame().RunCommand(command::kStartStop);
  // In the fake's list -r is a start and -q a stop. The list keeps growing through the test, so
  // later checks compare all of it or just its end.
  EXPECT_EQ(server.requests, std::vector<std::string>{"-r"});
  EXPECT_EQ(startStop->text(), "St&op");
  EXPECT_NE(frame().ribbon().subItem(command::kStartStop, command::kRestart), nullptr);
  EXPECT_TRUE(startStop->isEnabled());

  frame().RunCommand(command::kRestart);
  // Restart is a stop followed by a start; the leading -r is left from the first command.
  EXPECT_EQ(server.requests, (std::vector<std::string>{"-r", "-q", "-r"}));
  EXPECT_EQ(startStop->text(), "St&op");

  server.running = false;  // stopped from outside: the next poll notices
  // Called directly, so this step checks the poll's own work without waiting for its timer; the
  // next step leaves it to the timer.
  frame().PollServerState();
  EXPECT_EQ(startStop->text(), "Sta&rt");
  server.running = true;
  QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QStringLiteral("St&op"), 10000);  // the 2 s timer

  frame().RunCommand(command::kStartStop);
  EXPECT_EQ(server.requests.back(), "-q");
  EXPECT_EQ(startStop->text(), "Sta&rt");

  server.failStart = true;
  // A start that fails must leave the button offering Start again, and no progress text may remain
  // in the status bar.
  frame().RunCommand(command::kStartStop);
  EXPECT_EQ(LastMessageName(), "serverControlFailedMessage");
  EXPECT_EQ(startStop->text(), "Sta&rt");
  EXPECT_EQ(Pane("statusMain"), "Ready...");
}

TEST_P(Frame, AFailedRefreshSaysSoAndKeepsTheConsoleWorking) {
  const std::int32_t ann = AddUser("ann");
  frame();
  common::ServerIniFile ini;
  // Each engine gets settings that cannot be connected to: for PostgreSQL an unknown database on
  // the same server, for SQLite a file in a folder that does not exist. A missing file alone might
  // not do, since SQLite can create one.
  if (isPostgres()) {
    ASSERT_EQ(ini.WriteDatabaseSettings(0, 0, 1, {}, "no_such_database_here", 1, database().settings().server,
                                        database().settings().user, {}),
              0);
  } else {
    ASSERT_EQ(ini.WriteDatabaseSettings(1, 0, 1, {}, parts().appData.path() + "/missing/none.db", 0, {}, {}, {}), 0);
  }
  // Added after the tree was filled, so bob's absence further down shows that the failed refresh
  // reloaded nothing.
  const std::int32_t bob = AddUser("bob");
  frame().RunCommand(command::kRefresh);
  EXPECT_EQ(LastMessageName(), "refreshFailedMessage");
  EXPECT_THAT(testing::LastShown(parts().messages).text.toStdString(), HasSubstr("Unable to connect"));
  // The old connection still serves the tree and the pages.
  EXPECT_TRUE(state().Db().IsConnected());
  EXPECT_EQ(tree().userNode(bob), nullptr);
  // Selecting a user reads the page's data anew, which shows that the old connection still answers
  // and not merely counts as connected.
  Click(tree().userNode(ann));
  EXPECT_EQ(state().AdminPage, page::kUser);
  auto* html = qobject_cast<HtmlView*>(frame().view());
  ASSERT_NE(html, nullptr);
  EXPECT_THAT(html->pageText().toStdString(), HasSubstr("the folders for ann"));

  // With the settings mended a refresh reconnects and reloads.
  testing::WriteSettingsFor(database());
  frame().RunCommand(command::kRefresh);
  EXPECT_NE(tree().userNode(bob), nullptr);
  // The tree was filled again, so ann has to be selected anew by what she is and not by the old
  // node.
  EXPECT_EQ(tree().currentItem(), tree().userNode(ann));
}

TEST_P(Frame, CompactIsOfferedForSqliteOnlyAndAsksFirst) {
  if (isPostgres()) {
    EXPECT_EQ(Button(command::kCompact), nullptr);
    return;
  }
  ASSERT_NE(Button(command::kCompact), nullptr);
  // The answers are used in turn, No for the first command and Yes for the second; only the second
  // may reach the dialog.
  parts().messages.Answer({MessageAnswer::No, MessageAnswer::Yes});
  frame().RunCommand(command::kCompact);
  EXPECT_TRUE(Calls().empty());
  frame().RunCommand(command::kCompact);
  EXPECT_EQ(Calls(), std::vector<Call>{(Call{"CompactDatabase", 0, 0})});
  EXPECT_EQ(LastMessageName(), "compactQuestion");
}

TEST_P(Frame, AFinishedImportRefreshesTheTree) {
  frame();
  std::int32_t imported = 0;
  // Runs while the recorded dialog counts as open, so the user appears in the database as an
  // import would add it. The check for 0 keeps the second run from adding it twice.
  parts().launcher.onCall = [&](const Call& call) {
    if (call.dialog == "ImportUsers" && imported == 0) imported = AddUser("imported");
  };
  parts().launcher.Answer({DialogResult::Cancel});
  frame().RunCommand(command::kImportUsers);
  // The row is already in the database here, yet a cancelled dialog must not reload the tree; only
  // Finish does.
  EXPECT_EQ(tree().userNode(imported), nullptr);
  parts().launcher.Answer({DialogResult::Finish});
  frame().RunCommand(command::kImportUsers);
  EXPECT_NE(tree().userNode(imported), nullptr);
}

TEST_P(Frame, HelpAndHomePageOpenOnTheDesktop) {
  frame().RunCommand(command::kHelpContents);
  frame().RunCommand(command::kHomePage);
  ASSERT_EQ(parts().desktop.urls.size(), 2u);
  EXPECT_EQ(parts().desktop.urls[0],
            QUrl::fromLocalFile(QString::fromStdString(common::GetProgramFolder()) + "/help/Korvel/welcome_korvel.html"));
  // Only the scheme is compared, because the home page address can be set.
  EXPECT_EQ(parts().desktop.urls[1].scheme(), "https");
  parts().desktop.openSucceeds = false;
  frame().RunCommand(command::kHomePage);
  EXPECT_EQ(LastMessageName(), "homePageFailedMessage");
}

TEST_P(Frame, TheWindowsPlaceIsKeptAndThePagesHaveNoContextMenu) {
  QSettings settings(QString::fromStdString(parts().appData.path() + "/console.ini"), QSettings::IniFormat);
  // The settings go into a copy of the parts, for two windows made here in place of the fixture's
  // own. The settings object is declared before both windows and so outlives them.
  MainFrameParts withSettings = parts().FrameParts();
  withSettings.settings = &settings;
  {
    MainFrame first(withSettings);
    first.show();
    first.resize(900, 610);
    EXPECT_EQ(first.view()->contextMenuPolicy(), Qt::NoContextMenu);
    first.close();  // hides, and keeps the place
  }
  EXPECT_TRUE(settings.contains(QStringLiteral("MainWindow/Geometry")));
  MainFrame second(withSettings);
  // The size is read without showing the window, so it must have been restored during
  // construction; 900 by 610 is what the first window had when it was closed.
  EXPECT_EQ(second.size(), QSize(900, 610));
}

KORVEL_INSTANTIATE_ENGINES(Frame);

}  // namespace
}  // namespace korvel::console
