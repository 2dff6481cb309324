// SPDX-License-Identifier: Apache-2.0
// korvel-console-picture: draws the console's main window on a small sample database, without a
// display, into a PNG file (the picture in README.md). Usage: korvel-console-picture OUT.png
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstdlib>

#include "common/admin_data/db_connect.h"
#include "common/schema/cdb.h"
#include "common/settings/server_ini_file.h"
#include "common/ui/qt_message_boxes.h"
#include "console/console_launcher.h"
#include "console/main_frame.h"
#include "console/save_file_picker.h"
#include "console/tray_port.h"

namespace {

using namespace korvel;

// A server that is not running and is never started: the picture needs none.
class StoppedServer final : public console::ServerControl {
 public:
  bool IsRunning() override { return false; }
  // Refuses and gives a reason, so a start request cannot launch anything while the picture is
  // made.
  bool RequestStart(std::string& error) override {
    error = "not in a picture";
    return false;
  }
  bool RequestStop(std::string&) override { return true; }
};

// Reports that no tray is available and ignores requests to show or remove an icon, so the picture
// does not depend on a desktop.
class NoTray final : public console::TrayPort {
 public:
  bool Available() const override { return false; }
  void Show(const QIcon&, const QString&, QMenu*, std::function<void()>) override {}
  void Remove() override {}
};

// Answers at once with an empty path instead of opening a dialog, which nobody could close here.
class NoPicker final : public console::SaveFilePicker {
 public:
  QString PickSavePath(QWidget*, const QString&, const QString&) override { return {}; }
};

// Each New call hands back an id that later calls use, so the order matters: users, groups,
// memberships, folders, then the mappings onto folders. shownUser receives Ann's id, and only when
// the function succeeds.
bool Fill(common::CDBConnect& db, std::int32_t& shownUser) {
  struct User {
    const char* name;
    const char* full;
    bool systemChecked;
  };
  const User users[] = {{"ann", "Ann Baker", false}, {"bob", "Bob Castillo", true}, {"chen", "Chen Wei", false}};
  std::int32_t ids[3] = {};
  for (int i = 0; i < 3; ++i) {
    // For Bob, the one user with systemChecked set, "-1" is passed in place of the password string
    // that the other two get.
    if (db.NewUser(ids[i], users[i].full, std::string(users[i].name) + "@example.org", users[i].name,
                   users[i].systemChecked ? "-1" : "5f4dcc3b5aa765d61d8327deb882cf99") != 0) {
      return false;
    }
  }
  std::int32_t staff = 0, managers = 0;
  db.NewGroup(staff, "Staff", "everyone");
  db.NewGroup(managers, "Managers", "");
  // All three users join Staff, while Managers gets Ann alone.
  for (std::int32_t id : ids) db.NewUserMapGroup(staff, id);
  db.NewUserMapGroup(managers, ids[0]);
  std::int32_t inbox = 0, calendar = 0, projects = 0, team = 0, contacts = 0, minutes = 0, bobCalendar = 0;
  db.NewFolder(inbox, "Inbox", 0, 0, ids[0], 0);
  db.NewFolder(calendar, "Calendar", 1, 0, ids[0], 0);
  // The inbox id is passed where top-level folders pass 0, which nests Projects under Inbox.
  // Minutes is placed under Team Calendar in the same way, so a parent has to be created before
  // its child.
  db.NewFolder(projects, "Projects", 3, inbox, ids[0], 0);
  db.NewFolder(bobCalendar, "Calendar", 1, 0, ids[1], 0);
  db.NewFolder(team, "Team Calendar", 1, 0, -1, 0);
  db.NewFolder(contacts, "Customers", 2, 0, -1, 0);
  db.NewFolder(minutes, "Minutes", 4, team, -1, 0);
  // The second argument goes with the kind of id in the first: 1 for the Staff group here, 0 for
  // the user Ann in the next call.
  db.NewFolderIDMapSrcID(staff, 1, 3, team);
  db.NewFolderIDMapSrcID(ids[0], 0, 7, bobCalendar);
  shownUser = ids[0];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvel-console-picture OUT.png\n");
    return 2;
  }
  // Must happen before QApplication is constructed, since that is when Qt picks its platform
  // plugin. A value set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Declared ahead of the console state so that it is destroyed later: the folder is removed after
  // the objects using the database in it are gone.
  QTemporaryDir data;
  if (!data.isValid()) return 1;
  ::setenv("KORVEL_COMMON_APPDATA", QDir(data.path()).absolutePath().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);

  const std::string databaseFile = data.filePath(QStringLiteral("Korvel/Data/Korvel.db")).toStdString();
  common::ServerIniFile ini;
  if (ini.WriteDatabaseSettings(1, 1, 1, {}, databaseFile, 0, {}, {}, {}) != 0) {
    std::fprintf(stderr, "cannot make the sample database: %s\n", ini.TakeErrorText().c_str());
    return 1;
  }
  console::ConsoleState state;
  std::int32_t shownUser = 0;
  // The sample data is written only if the connection succeeded; either failure ends in the same
  // message with the database's error text.
  if (state.Db().Connect(1, databaseFile, 0, {}, {}, {}) != 0 || !Fill(state.Db(), shownUser)) {
    std::fprintf(stderr, "cannot fill the sample database: %s\n", state.Db().GetErrorMessage().c_str());
    return 1;
  }

  common::ui::QtMessageBoxes messages;
  console::ConsoleLauncher launcher(messages);
  StoppedServer server;
  NoTray tray;
  NoPicker picker;
  // Everything passed in by name is declared earlier and so outlives the frame, because locals are
  // destroyed in reverse order.
  console::MainFrame frame({state, launcher, messages, server, console::SystemDesktopOpener(), tray, picker, nullptr});
  frame.resize(1180, 720);
  frame.show();
  QTreeWidgetItem* user = frame.tree().userNode(shownUser);
  frame.tree().setCurrentItem(user);
  // Changing the current item in code does not count as a click in Qt, so the click handling is
  // called explicitly to show Ann's details.
  frame.tree().ClickNode(user);
  frame.tree().expandAll();
  // Long enough for the status bar's first "Ready...".
  QEventLoop settle;
  // The application's main loop is never started. This local loop lets timers and painting run for
  // 1.2 seconds before the window is captured.
  QTimer::singleShot(1200, &settle, &QEventLoop::quit);
  settle.exec();
  // The format is named explicitly, so the output is a PNG whatever suffix the given path has.
  if (!frame.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
