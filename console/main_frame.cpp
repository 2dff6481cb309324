// SPDX-License-Identifier: Apache-2.0
#include "console/main_frame.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

#include "common/admin_data/csv_writer.h"
#include "common/admin_data/db_connect.h"
#include "common/admin_data/support_contact.h"
#include "common/settings/server_ini_file.h"
#include "console/about_box.h"
#include "console/action_category.h"
#include "console/console_icons.h"
#include "console/console_messages.h"
#include "console/html_view.h"
#include "console/record_views.h"
#include "console/ribbon.h"
#include "console/save_file_picker.h"
#include "console/startup.h"
#include "console/tray_port.h"
#include "platform/base/local_address.h"

namespace korvel::console {

using common::kDbSuccess;

namespace {

// Runs the administrator's main window: a ribbon, a navigation tree, one replaceable central view,
// a status bar, a tray menu and a timer that watches the service. Ribbon commands go through
// RunCommand, whose table calls the launcher's dialogs or the frame's own methods. The selection
// and the page code live in the shared console state and are written before the view and tree are
// updated from them. SetActionCategory stores what New, Delete, Properties and Export act on, and
// a later click reads it back. The ribbon's buttons must exist before its state is set, and the
// view holder before the first SwitchView.
constexpr int kPollMilliseconds = 2000;
// Shown from BuildStatusBar on, until the constructor's one-second timer or an earlier status text
// replaces it.
constexpr char kReadyPadded[] = "Ready...                      .";
constexpr char kReady[] = "Ready...";
constexpr char kWelcomeTopic[] = "\\Korvel.CHM::/welcome_korvel.html";
constexpr char kStartText[] = "Sta&rt";
constexpr char kStopText[] = "St&op";
// DeleteSelected returns early for this user, and SetActionCategory disables Delete for it under
// the UnlessBuiltInUser rule.
constexpr std::int32_t kBuiltInUserId = 1;

QString ComputerName() {
  char name[260] = {};
  // One byte is held back, so the zero-filled array stays terminated even if gethostname cuts a
  // long name without ending it.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return QStringLiteral("Error");
  return QString::fromLocal8Bit(name);
}

bool IsDottedIpv4(const std::string& text) {
  in_addr address{};
  // inet_pton returns 1 only for a complete address of four numbers, so an empty text, a host name
  // or an IPv6 address gives false.
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// One row of RunCommand's table. A plain function pointer keeps the table constexpr, so its
// lambdas capture nothing and get the frame as an argument; written inside a member function, they
// may still use private members.
struct CommandEntry {
  int id;
  void (*run)(MainFrame&);
};

}  // namespace

MainFrame::MainFrame(const MainFrameParts& parts, QWidget* parent)
    : QMainWindow(parent),
      state_(parts.state),
      tray_(parts.tray),
      savePicker_(parts.savePicker),
      settings_(parts.settings),
      context_{parts.state, *this, parts.launcher, parts.messages, parts.server, parts.desktop} {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowTitle(QStringLiteral("Korvel Administrator"));
  setWindowIcon(ApplicationIcon());
  resize(1000, 680);

  ribbon_ = new Ribbon(this);
  setMenuWidget(ribbon_);
  connect(ribbon_, &Ribbon::commandTriggered, this, [this](int id) { RunCommand(id); });
  BuildRibbon();
  BuildStatusBar();

  auto* dock = new QDockWidget(QStringLiteral("Korvel Navigation"), this);
  dock->setObjectName(QStringLiteral("navigationPane"));
  // Without features the pane cannot be closed, moved or floated.
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  tree_ = new NavigationTree(context_, *this, dock);
  dock->setWidget(tree_);
  dock->setMinimumWidth(250);
  addDockWidget(Qt::LeftDockWidgetArea, dock);
  tree_->Build();

  // The holder stays as the central widget; SwitchView exchanges only the view inside its layout.
  viewHolder_ = new QWidget(this);
  viewHolder_->setObjectName(QStringLiteral("viewHolder"));
  auto* layout = new QVBoxLayout(viewHolder_);
  layout->setContentsMargins(0, 0, 0, 0);
  setCentralWidget(viewHolder_);
  state_.AdminPage = page::kTitle;
  SwitchView(page::kTitle);

  BuildShortcuts();
  BuildTray();

  pollTimer_ = new QTimer(this);
  pollTimer_->setObjectName(QStringLiteral("serverPollTimer"));
  connect(pollTimer_, &QTimer::timeout, this, [this] { PollServerState(); });
  // Polling notices a service that was started or stopped outside the console, about two seconds
  // late at worst while the event loop is free.
  pollTimer_->start(kPollMilliseconds);
  // Passing the frame as the context object drops this call if the frame is destroyed within the
  // second.
  QTimer::singleShot(1000, this, [this] { UpdateStatusPanes(QString::fromLatin1(kReady), {}, 0); });

  // This comes after the dock is added, because restoreState finds docks by object name. On a
  // first run the values are empty, and Qt leaves the size and layout set above.
  if (settings_ != nullptr) {
    restoreGeometry(settings_->value(QStringLiteral("MainWindow/Geometry")).toByteArray());
    restoreState(settings_->value(QStringLiteral("MainWindow/State")).toByteArray());
  }
}

MainFrame::~MainFrame() {
  // The views and the tree go before the state they point into.
  if (auto* view = qobject_cast<RecordView*>(view_.data())) view->Retire();
}

// ---- Building -------------------------------------------------------------------------------

void MainFrame::BuildRibbon() {
  Ribbon& r = *ribbon_;
  QWidget* main = r.AddCategory(QStringLiteral("Korvel"));
  RibbonPanel* mainPanel = r.AddPanel(main, QString());
  r.AddButton(mainPanel, command::kNewUser, QStringLiteral("New &User"), CommandIcon(QStringLiteral("user")), true);
  r.AddButton(mainPanel, command::kNewGroup, QStringLiteral("New &Group"), CommandIcon(QStringLiteral("group")), true);
  r.AddButton(mainPanel, command::kNewFolder, QStringLiteral("New &Folder"), CommandIcon(QStringLiteral("folders")), true);
  r.AddButton(mainPanel, command::kExportUsers, QStringLiteral("Export U&ser"), CommandIcon(QStringLiteral("export")), true);
  r.AddButton(mainPanel, command::kExportGroups, QStringLiteral("Export G&roup"), CommandIcon(QStringLiteral("export")), true);
  r.AddButton(mainPanel, command::kExportFolders, QStringLiteral("Export F&older"), CommandIcon(QStringLiteral("export")), true);
  r.AddSeparator(mainPanel);
  r.AddButton(mainPanel, command::kExit, QStringLiteral("E&xit"), CommandIcon(QStringLiteral("exit")), true);
  r.FinishCategory(main);

  QWidget* home = r.AddCategory(QStringLiteral("&Home"));
  RibbonPanel* view = r.AddPanel(home, QStringLiteral("View"));
  r.AddButton(view, command::kStartStop, QString::fromLatin1(kStartText), CommandIcon(QStringLiteral("start")), true);
  r.AddSeparator(view);
  r.AddButton(view, command::kShowUsers, QStringLiteral("&Users"), CommandIcon(QStringLiteral("user")), true);
  r.AddButton(view, command::kShowGroups, QStringLiteral("&Groups"), CommandIcon(QStringLiteral("group")), true);
  r.AddButton(view, command::kShowFolders, QStringLiteral("&Folders"), CommandIcon(QStringLiteral("folders")), true);
  r.AddButton(view, command::kShowSettings, QStringLiteral("&Settings"), CommandIcon(QStringLiteral("settings")), true);
  r.AddSeparator(view);
  r.AddButton(view, command::kRefresh, QStringLiteral("R&efresh"), CommandIcon(QStringLiteral("refresh")), true);
  // The ini file is read once, while the ribbon is built, and the Compact button exists only for
  // type 1. Code that looks up kCompact must allow for its absence.
  if (common::ServerIniFile().GetDatabaseType() == 1) {
    RibbonPanel* tool = r.AddPanel(home, QStringLiteral("Tool"));
    r.AddButton(tool, command::kCompact, QStringLiteral("&Compact"), CommandIcon(QStringLiteral("compact")), true);
  }
  RibbonPanel* system = r.AddPanel(home, QStringLiteral("System"));
  r.AddButton(system, command::kExit, QStringLiteral("E&xit"), CommandIcon(QStringLiteral("exit")), true);
  r.FinishCategory(home);

  QWidget* action = r.AddCategory(QStringLiteral("A&ction"));
  RibbonPanel* edit = r.AddPanel(action, QStringLiteral("Edit"));
  r.AddButton(edit, command::kNew, QStringLiteral("New"), CommandIcon(QStringLiteral("new")), true);
  r.AddButton(edit, command::kDelete, QStringLiteral("Delete"), CommandIcon(QStringLiteral("delete")), true);
  r.AddButton(edit, command::kProperties, QStringLiteral("Properties"), CommandIcon(QStringLiteral("properties")), true);
  RibbonPanel* actionTool = r.AddPanel(action, QStringLiteral("Tool"));
  r.AddButton(actionTool, command::kImportUsers, QStringLiteral("Import Users"), CommandIcon(QStringLiteral("import")), true);
  r.AddButton(actionTool, command::kExport, QStringLiteral("Export"), CommandIcon(QStringLiteral("export")), true);
  r.AddButton(actionTool, command::kExportAccess, QStringLiteral("Export Access Rights..."),
              CommandIcon(QStringLiteral("export")), true);
  r.FinishCategory(action);

  QWidget* settings = r.AddCategory(QStringLiteral("&Settings"));
  RibbonPanel* setting = r.AddPanel(settings, QStringLiteral("Setting"));
  r.AddButton(setting, command::kSettingsUpdate, QStringLiteral("&Update"), CommandIcon(QStringLiteral("update")), true);
  r.AddButton(setting, command::kSettingsServer, QStringLiteral("&Server"), CommandIcon(QStringLiteral("server")), true);
  r.AddButton(setting, command::kSettingsLogging, QStringLiteral("&Logging"), CommandIcon(QStringLiteral("logging")), true);
  r.AddSeparator(setting);
  r.AddButton(setting, command::kSettingsSynchronization, QStringLiteral("S&ynchronization"),
              CommandIcon(QStringLiteral("sync")), true);
  r.AddButton(setting, command::kSettingsSecurity, QStringLiteral("S&ecurity"), CommandIcon(QStringLiteral("security")), true);
  r.FinishCategory(settings);

  QWidget* help = r.AddCategory(QStringLiteral("H&elp"));
  RibbonPanel* helpPanel = r.AddPanel(help, QStringLiteral("Help"));
  r.AddButton(helpPanel, command::kHelpContents, QStringLiteral("&Contents"), CommandIcon(QStringLiteral("help")), true);
  r.AddButton(helpPanel, command::kHomePage, QStringLiteral("&HomePage"), CommandIcon(QStringLiteral("home")), true);
  r.AddSeparator(helpPanel);
  r.AddButton(helpPanel, command::kAbout, QStringLiteral("&About"), CommandIcon(QStringLiteral("about")), true);
  r.FinishCategory(help);
  r.AddCornerButton(command::kAbout, QStringLiteral("About"), CommandIcon(QStringLiteral("about")));
  r.setTabToolTip(0, QStringLiteral("Korvel"));
  // Home, the second category added, is the one open at the start.
  r.setCurrentIndex(1);

  // Both calls look buttons up by id, so they come after the categories are filled. They give the
  // shared New, Delete, Properties and Export buttons and the Start button their first real state.
  SetActionCategory(action_category::kRootOrSettings);
  SetServerState(context_.server.IsRunning());
}

void MainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusBar"));
  // The main pane has stretch 1 and takes the free width. The others are permanent widgets, which
  // Qt keeps at the right end and does not cover with temporary messages.
  const auto pane = [bar](const char* name, bool main) {
    auto* label = new QLabel(bar);
    label->setObjectName(QString::fromLatin1(name));
    if (main) bar->addWidget(label, 1);
    else bar->addPermanentWidget(label);
    return label;
  };
  mainPane_ = pane("statusMain", true);
  computerPane_ = pane("statusComputerName", false);
  addressPane_ = pane("statusServerAddress", false);
  portPane_ = pane("statusPort", false);
  mainPane_->setText(QString::fromLatin1(kReadyPadded));
  common::SettingsRecord settings;
  // These defaults stay when the settings cannot be read, so the panes then show "Server Address:
  // Error" and "Port: -1".
  QString address = QStringLiteral("Error");
  int port = -1;
  if (state_.Db().GetSetting(settings) == kDbSuccess) {
    // A configured value that is not a dotted IPv4 address, such as an empty one or a host name,
    // is replaced in the pane by this machine's own address.
    address = QString::fromStdString(IsDottedIpv4(settings.IP) ? settings.IP : platform::base::GetLocalAddress());
    port = settings.Port;
  }
  WriteServerPanes(ComputerName(), address, port);
}

void MainFrame::WriteServerPanes(const QString& computer, const QString& address, int port) {
  computerPane_->setText(QStringLiteral("Computer Name: %1").arg(computer));
  addressPane_->setText(QStringLiteral("Server Address: %1").arg(address));
  portPane_->setText(QStringLiteral("Port: %1").arg(port));
}

void MainFrame::BuildShortcuts() {
  struct Key {
    QKeySequence keys;
    int command;
  };
  // Commands without a ribbon button of their own use negative ids here.
  constexpr int kEscape = -1;
  constexpr int kNewPublicFolder = -2;
  const std::array<Key, 5> keys{{
      {QKeySequence(Qt::CTRL | Qt::Key_U), command::kNewUser},
      {QKeySequence(Qt::CTRL | Qt::Key_G), command::kNewGroup},
      {QKeySequence(Qt::CTRL | Qt::Key_F), kNewPublicFolder},
      {QKeySequence(Qt::Key_F5), command::kRefresh},
      {QKeySequence(Qt::Key_Escape), kEscape},
  }};
  for (const Key& key : keys) {
    auto* shortcut = new QShortcut(key.keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    // The id is copied because the lambda outlives the loop variable and the local array.
    const int id = key.command;
    connect(shortcut, &QShortcut::activated, this, [this, id] {
      if (id == kEscape) {
        Escape();
      } else if (id == kNewPublicFolder) {
        // Ctrl+F goes past NewFolder on purpose of its id: it passes mode 0 and owner -1 even
        // while a user is selected, where kNewFolder would open the dialog for that user.
        state_.FolderDialogMode = 0;
        context_.launcher.EditFolder(-1, -1);
      } else if (id != command::kRefresh || refreshIdle_) {
        // F5 gets here only when no reload is running; Refresh repeats the test for its other
        // callers.
        RunCommand(id);
      }
    });
  }
}

void MainFrame::BuildTray() {
  trayMenu_ = new QMenu(this);
  trayMenu_->setObjectName(QStringLiteral("trayMenu"));
  QAction* showHide = trayMenu_->addAction(QStringLiteral("&Show/Hide"));
  showHide->setObjectName(QStringLiteral("command%1").arg(command::kShowHide));
  connect(showHide, &QAction::triggered, this, [this] { ShowOrHide(); });
  trayMenu_->addSeparator();
  QAction* exit = trayMenu_->addAction(QStringLiteral("&Exit"));
  exit->setObjectName(QStringLiteral("command%1").arg(command::kExit));
  connect(exit, &QAction::triggered, this, [this] { Exit(); });
  // Without a tray the menu is still built but not handed over, and closing the window then
  // minimises it instead of hiding it.
  if (tray_.Available()) {
    tray_.Show(ApplicationIcon(), QStringLiteral("Korvel Administrator"), trayMenu_, [this] { ShowOrHide(); });
  }
}

// ---- Commands -------------------------------------------------------------------------------

void MainFrame::RunCommand(int id) {
  // The size must match the number of rows. A spare row would be zero-filled, and id 0 would then
  // call a null function. An id without a row does nothing.
  static constexpr std::array<CommandEntry, 31> kCommands{{
      {command::kNewUser, [](MainFrame& f) { f.context_.launcher.EditUser(-1, -1); }},
      {command::kNewGroup, [](MainFrame& f) { f.context_.launcher.EditGroup(-1); }},
      {command::kNewFolder, [](MainFrame& f) { f.NewFolder(); }},
      {command::kExportUsers, [](MainFrame& f) { f.ExportTable(QStringLiteral("Users")); }},
      {command::kExportGroups, [](MainFrame& f) { f.ExportTable(QStringLiteral("Groups")); }},
      {command::kExportFolders, [](MainFrame& f) { f.ExportTable(QStringLiteral("Folders")); }},
      {command::kExportAccess, [](MainFrame& f) { f.ExportTable(QStringLiteral("Access")); }},
      {command::kStartStop, [](MainFrame& f) { f.StartStopService(); }},
      {command::kRestart, [](MainFrame& f) { f.RestartService(); }},
      {command::kShowUsers, [](MainFrame& f) {
         // ShowPage stores the page code and replaces the view before the tree is told which node
         // to select; the next three entries keep the same order.
         f.ShowPage(page::kUserList);
         f.UpdateTree(update::kSelectUsers);
       }},
      {command::kShowGroups, [](MainFrame& f) {
         f.ShowPage(page::kGroupList);
         f.UpdateTree(update::kSelectGroups);
       }},
      {command::kShowFolders,
       [](MainFrame& f) {
         f.ShowPage(page::kPublicFolderTree);
         f.UpdateTree(update::kSelectPublicFolders);
       }},
      {command::kShowSettings, [](MainFrame& f) {
         f.ShowPage(page::kSettings);
         f.UpdateTree(update::kSelectSettings);
       }},
      {command::kServerSettings, [](MainFrame& f) { f.context_.launcher.ServerSettings(-1); }},
      {command::kRefresh, [](MainFrame& f) { f.Refresh(); }},
      {command::kHomePage, [](MainFrame& f) { f.OpenHomePage(); }},
      {command::kNew,
       [](MainFrame& f) {
         // newKind_ was stored by SetActionCategory when the selection changed. A kind other than
         // user or group leads to the folder dialog.
         if (f.newKind_ == static_cast<int>(NewKind::User)) f.context_.launcher.EditUser(-1, -1);
         else if (f.newKind_ == static_cast<int>(NewKind::Group)) f.context_.launcher.EditGroup(-1);
         else f.NewFolder();
       }},
      {command::kDelete, [](MainFrame& f) { f.DeleteSelected(); }},
      {command::kProperties, [](MainFrame& f) { f.EditSelected(); }},
      {command::kExport,
       [](MainFrame& f) {
         // Only the pointer is passed on and no length, so the names that ExportTableName returns
         // must end with a zero byte.
         f.ExportTable(QString::fromLatin1(ExportTableName(static_cast<ExportKind>(f.exportKind_)).data()));
       }},
      {command::kCompact, [](MainFrame& f) { f.Compact(); }},
      {command::kImportUsers, [](MainFrame& f) { f.ImportUsers(); }},
      {command::kSettingsUpdate, [](MainFrame& f) { f.ShowServerSetting(0); }},
      {command::kSettingsServer, [](MainFrame& f) { f.ShowServerSetting(1); }},
      {command::kSettingsLogging, [](MainFrame& f) { f.ShowServerSetting(2); }},
      {command::kSettingsSynchronization, [](MainFrame& f) { f.ShowServerSetting(3); }},
      {command::kSettingsSecurity, [](MainFrame& f) { f.ShowServerSetting(4); }},
      {command::kHelpContents, [](MainFrame& f) { f.OpenHelp(); }},
      {command::kAbout, [](MainFrame& f) { f.context_.launcher.About(); }},
      {command::kExit, [](MainFrame& f) { f.Exit(); }},
      {command::kShowHide, [](MainFrame& f) { f.ShowOrHide(); }},
  }};
  for (const CommandEntry& entry : kCommands) {
    if (entry.id == id) return entry.run(*this);
  }
}

void MainFrame::NewFolder() {
  // With user 7 selected the dialog opens in mode 1 for owner 7. With no user the id is negative,
  // so the mode is 0 and the negative id is passed on as the owner.
  state_.FolderDialogMode = state_.SelectedUserId >= 0 ? 1 : 0;
  context_.launcher.EditFolder(state_.SelectedUserId, -1);
}

void MainFrame::DeleteSelected() {
  // Ties a delete kind to its question and to the update code that the tree receives after a Yes.
  struct DeleteEntry {
    int kind;
    const char* objectName;
    const char* question;
    int update;
  };
  static constexpr std::array<DeleteEntry, 3> kDeletes{{
      {static_cast<int>(DeleteKind::User), "deleteUserQuestion",
       "The user and all of its contents will be deleted,   \nWould you like to continue?", update::kUserDeleted},
      {static_cast<int>(DeleteKind::Group), "deleteGroupQuestion", "Would you like to delete the selected group?    ",
       update::kGroupDeleted},
      {static_cast<int>(DeleteKind::Folder), "deleteFolderQuestion",
       "The entire folder and all of its contents will be deleted,    \nWould you like to continue?",
       update::kFolderDeleted},
  }};
  // The button's enabled state, set by SetActionCategory, also decides here, so a call that did
  // not come from the button obeys the same rule.
  if (!ribbon_->button(command::kDelete)->isEnabled()) return;
  // The id counts only for the User kind, because SelectedUserId can also be set while a folder is
  // selected, as SelectUserFolderView does.
  if (deleteKind_ == static_cast<int>(DeleteKind::User) && state_.SelectedUserId == kBuiltInUserId) return;
  for (const DeleteEntry& entry : kDeletes) {
    if (entry.kind != deleteKind_) continue;
    if (AskYesNo(context_.messages, this, entry.objectName, QString::fromLatin1(entry.question))) {
      // No record is changed in this method itself; the confirmed deletion is passed to the tree
      // as an update code. A kind without a row asks nothing and sends nothing.
      UpdateTree(entry.update);
    }
  }
}

void MainFrame::EditSelected() {
  if (!ribbon_->button(command::kProperties)->isEnabled()) return;
  // The category stores only the kind; the ids are read from the state at the moment of the call.
  // Folders take the way through OpenFolder, which first checks that the record can be found.
  switch (static_cast<EditKind>(editKind_)) {
    case EditKind::User: context_.launcher.EditUser(state_.SelectedUserId, -1); break;
    case EditKind::Group: context_.launcher.EditGroup(state_.SelectedGroupId); break;
    case EditKind::Folder: OpenFolder(state_.SelectedFolderId); break;
    case EditKind::None: break;
  }
}

void MainFrame::OpenFolder(std::int32_t folderId) {
  // The folder may have gone since the tree was loaded. On any result but success the tree is told
  // to reload and no dialog opens.
  if (state_.Db().CheckFolder(folderId) != kDbSuccess) {
    tree_->ReloadMissing(state_.OwnerContext);
    return;
  }
  context_.launcher.EditFolder(state_.OwnerContext, folderId);
}

void MainFrame::ShowServerSetting(int page) {
  // A negative page is ignored here, which gives SelectSetting its lower bound.
  if (page >= 0) context_.launcher.ServerSettings(page);
}

void MainFrame::Compact() {
  if (AskYesNo(context_.messages, this, "compactQuestion",
               QStringLiteral("In order to compact database for optimal performance, the Korvel Service\nwill be "
                              "temporarily disabled. Please never launch the service until the \ncompacting is "
                              "finished. Click Yes to continue."))) {
    // The frame stops nothing itself; this call is reached only after a Yes.
    context_.launcher.CompactDatabase();
  }
}

void MainFrame::ImportUsers() {
  // Any result other than Finish leaves the tree and the connection as they are.
  if (context_.launcher.ImportUsers() == DialogResult::Finish) Refresh();
}

void MainFrame::OpenHomePage() {
  if (!context_.desktop.OpenUrl(QUrl(HomePageAddress()))) {
    Warn("homePageFailedMessage", QStringLiteral("Unable to open %1.").arg(HomePageAddress()));
  }
}

void MainFrame::OpenHelp() {
  if (!OpenHelpTopic(context_.desktop, QString::fromLatin1(kWelcomeTopic))) {
    Warn("helpFailedMessage", QStringLiteral("The help pages could not be opened."));
  }
}

void MainFrame::Escape() {
  ShowPage(page::kTitle);
  UpdateTree(update::kSelectRoot);
}

void MainFrame::Exit() {
  // The window state is saved and the tray icon removed before the signal goes out, while the
  // window and the icon both still exist.
  SaveWindowState();
  tray_.Remove();
  emit exitRequested();
}

void MainFrame::Warn(const char* objectName, const QString& text) {
  ShowConsoleMessage(context_.messages, this, objectName, text, common::ui::MessageIcon::Warning);
}

// ---- Server ---------------------------------------------------------------------------------

void MainFrame::SetServerState(bool running) {
  // Stored before the button is looked up, so PollServerState compares with the latest state even
  // when the ribbon has no such button.
  serverRunning_ = running;
  QToolButton* button = ribbon_->button(command::kStartStop);
  if (button == nullptr) return;
  button->setText(QString::fromLatin1(running ? kStopText : kStartText));
  button->setIcon(CommandIcon(running ? QStringLiteral("stop") : QStringLiteral("start")));
  // Restart is offered only while the service runs. The other branch clears the sub-items, which
  // would otherwise stay on the button.
  if (running) ribbon_->SetSubItems(button, {{command::kRestart, QStringLiteral("&Restart")}}, true);
  else ribbon_->SetSubItems(button, {}, false);
}

void MainFrame::PollServerState() {
  const bool running = context_.server.IsRunning();
  // The button is touched only on a change, so its icon and menu are not rebuilt at each tick of
  // the timer.
  if (running != serverRunning_) SetServerState(running);
}

bool MainFrame::RunServerSwitch(bool start) {
  // UpdateStatusPanes repaints at once, so this text is visible before the request below occupies
  // the thread.
  UpdateStatusPanes(start ? QStringLiteral("Starting Korvel Service...") : QStringLiteral("Stopping Korvel Service..."),
                    {}, 0);
  std::string error;
  const bool done = start ? context_.server.RequestStart(error) : context_.server.RequestStop(error);
  // A failure is reported here, but the button is left alone: the callers query the service again
  // and set its state.
  if (!done) Warn("serverControlFailedMessage", ServerControlFailureText(start, error));
  return done;
}

void MainFrame::StartStopService() {
  QToolButton* button = ribbon_->button(command::kStartStop);
  button->setEnabled(false);
  // The direction comes from a fresh query, not from serverRunning_, which can be one poll old. If
  // the service ended a second ago, the click starts it although the button may still say Stop.
  const bool start = !context_.server.IsRunning();
  // After a successful request the wanted state is shown without another query; the next poll
  // corrects it if the service does not agree.
  if (RunServerSwitch(start)) SetServerState(start);
  else SetServerState(context_.server.IsRunning());
  button->setEnabled(true);
  UpdateStatusPanes(QString::fromLatin1(kReady), {}, 0);
}

void MainFrame::RestartService() {
  // When the service has ended in the meantime, the button is brought up to date and nothing is
  // started.
  if (!context_.server.IsRunning()) {
    SetServerState(false);
    return;
  }
  QToolButton* button = ribbon_->button(command::kStartStop);
  button->setEnabled(false);
  // The start is requested only if the stop succeeded. If either fails, a new query decides what
  // the button shows.
  if (RunServerSwitch(false) && RunServerSwitch(true)) SetServerState(true);
  else SetServerState(context_.server.IsRunning());
  button->setEnabled(true);
  UpdateStatusPanes(QString::fromLatin1(kReady), {}, 0);
}

// ---- ConsoleShell ---------------------------------------------------------------------------

void MainFrame::UpdateTree(int code) { tree_->UpdateTree(code); }

// A new view is built even when the page code is the same as before. The method does not write
// AdminPage, so for an HTML page the state must already hold the right code.
void MainFrame::SwitchView(int pageCode) {
  // The old view is retired at once because its deletion further down is deferred, and it still
  // exists while its successor is built.
  if (auto* old = qobject_cast<RecordView*>(view_.data())) old->Retire();
  QWidget* fresh = nullptr;
  // Each PageView value needs a case here, since fresh is used below without a null test.
  switch (ViewForPage(pageCode)) {
    case PageView::UserList: fresh = new UserListView(context_, viewHolder_); break;
    case PageView::GroupList: fresh = new GroupListView(context_, viewHolder_); break;
    case PageView::PublicFolderTree: fresh = new FolderTreeView(context_, viewHolder_); break;
    case PageView::Html: fresh = new HtmlView(state_, *this, viewHolder_); break;
  }
  if (view_) {
    // The old view may be the one whose link or menu led here: it goes once that has returned.
    viewHolder_->layout()->removeWidget(view_);
    view_->hide();
    view_->deleteLater();
  }
  view_ = fresh;
  viewHolder_->layout()->addWidget(fresh);
  fresh->show();
}

void MainFrame::UpdateStatusPanes(const QString& text1, const QString& text2, int port) {
  // The port chooses between two uses: with a non-zero port the texts are the computer name and
  // address for the server panes; with 0, text1 goes to the main pane and text2 is ignored.
  if (port != 0) WriteServerPanes(text1, text2, port);
  else mainPane_->setText(text1);
  // repaint draws immediately instead of waiting for the event loop, which a long call after this
  // one would hold up.
  statusBar()->repaint();
}

void MainFrame::Refresh() {
  if (!refreshIdle_) return;
  common::ServerIniFile ini;
  common::DatabaseSettings settings;
  // A result of 0 skips the reconnect: the present connection stays in use and only the tree is
  // reloaded.
  if (ini.ReadDatabaseSettings(settings) != 0) {
    // A new connection first: when it cannot be had, the console keeps the one it has.
    auto fresh = std::make_unique<common::CDBConnect>();
    if (fresh->Connect(settings.databaseType, settings.database, settings.loginMode, settings.source, settings.user,
                       settings.password) != kDbSuccess) {
      const std::string reason = fresh->GetErrorMessage();
      // The message names the database for type 1 and the source for the other types.
      const std::string where = settings.databaseType == 1 ? settings.database : settings.source;
      QString text = ConnectionFailureText(settings.databaseType, where);
      if (!reason.empty()) text += QLatin1Char('\n') + QString::fromStdString(reason);
      Warn("refreshFailedMessage", text);
      return;
    }
    // The new connection is handed over only after Connect has succeeded, and before the tree is
    // reloaded.
    state_.DbConnection = std::move(fresh);
  }
  // While this is false, a Refresh called from within the reload returns at its first line instead
  // of starting a second one.
  refreshIdle_ = false;
  tree_->Reload();
  refreshIdle_ = true;
  // Asking now, without waiting for the timer, lets a refresh bring the Start button up to date as
  // well.
  PollServerState();
}

// ---- NavigationHost -------------------------------------------------------------------------

void MainFrame::ShowPage(int pageCode) {
  // The code is written first because HtmlView has its page built from the state in its
  // constructor.
  state_.AdminPage = pageCode;
  SwitchView(pageCode);
}

void MainFrame::SetActionCategory(int type) {
  const ActionCategory* category = FindActionCategory(type);
  // An unknown type changes nothing, so the buttons and stored kinds keep the previous category.
  if (category == nullptr) return;
  newKind_ = static_cast<int>(category->newKind);
  // A category with this flag leaves the two earlier kinds in place: after a user was selected,
  // Delete still means that user while New and Export change. The enabled states and tooltips
  // below are set from the new category in either case.
  if (!category->keepsDeleteAndEdit) {
    deleteKind_ = static_cast<int>(category->deleteKind);
    editKind_ = static_cast<int>(category->editKind);
  }
  exportKind_ = static_cast<int>(category->exportKind);

  QToolButton* newButton = ribbon_->button(command::kNew);
  // This test comes first, so a category with both flags offers only the personal folder.
  if (category->personalFolder) {
    ribbon_->SetSubItems(newButton,
                         {{command::kNewFolder, QStringLiteral("New &Personal Folder"),
                           QString::fromLatin1(kTipNewPersonalFolder.data(),
                                               static_cast<int>(kTipNewPersonalFolder.size()))}},
                         true);
  } else if (category->newHasSubItems) {
    ribbon_->SetSubItems(newButton,
                         {{command::kNewUser, QStringLiteral("New &User")},
                          {command::kNewGroup, QStringLiteral("New &Group")},
                          {command::kNewFolder, QStringLiteral("New &Folder")}},
                         true);
  } else {
    // The button is shared by the categories, so the previous one's sub-items have to be cleared.
    ribbon_->SetSubItems(newButton, {}, false);
  }
  QToolButton* exportButton = ribbon_->button(command::kExport);
  if (category->exportHasSubItems) {
    ribbon_->SetSubItems(exportButton,
                         {{command::kExportUsers, QStringLiteral("Export U&ser")},
                          {command::kExportGroups, QStringLiteral("Export G&roup")},
                          {command::kExportFolders, QStringLiteral("Export F&older")}},
                         true);
  } else {
    ribbon_->SetSubItems(exportButton, {}, false);
  }
  bool deleteEnabled = false;
  switch (category->deleteRule) {
    case DeleteRule::Never: deleteEnabled = false; break;
    case DeleteRule::Always: deleteEnabled = true; break;
    // The rule is evaluated once, at this call, so SelectedUserId must be set beforehand: id 1
    // disables Delete, id 2 enables it.
    case DeleteRule::UnlessBuiltInUser: deleteEnabled = state_.SelectedUserId != kBuiltInUserId; break;
  }
  // These states are more than looks: DeleteSelected and EditSelected read them back and do
  // nothing when the button is disabled.
  ribbon_->button(command::kDelete)->setEnabled(deleteEnabled);
  ribbon_->button(command::kProperties)->setEnabled(category->propertiesEnabled);
  // The tips are passed with their length, so they need no terminating zero.
  newButton->setToolTip(QString::fromLatin1(category->newTip.data(), static_cast<int>(category->newTip.size())));
  ribbon_->button(command::kDelete)
      ->setToolTip(QString::fromLatin1(category->deleteTip.data(), static_cast<int>(category->deleteTip.size())));
  ribbon_->button(command::kProperties)
      ->setToolTip(QString::fromLatin1(category->propertiesTip.data(), static_cast<int>(category->propertiesTip.size())));
  exportButton->setToolTip(QString::fromLatin1(category->exportTip.data(), static_cast<int>(category->exportTip.size())));
}

void MainFrame::RecordDeleted(int updateCode, std::int32_t id) {
  // Only a record view is told; with an HTML page in place the cast gives null and nothing
  // happens.
  if (auto* view = qobject_cast<RecordView*>(view_.data())) view->RecordDeleted(updateCode, id);
}

// ---- ExternalTarget -------------------------------------------------------------------------

void MainFrame::SelectGroup(std::int32_t groupId) { context_.launcher.EditGroup(groupId); }

// The id comes from outside the tree and may name a missing folder, which OpenFolder checks.
void MainFrame::SelectFolder(std::int32_t folderId) { OpenFolder(folderId); }

void MainFrame::SelectUser(std::int32_t userId) { context_.launcher.EditUser(userId, -1); }

void MainFrame::SelectUserFolder(std::int32_t folderId) {
  // The check comes before any change to the state, so a missing folder leaves the selection and
  // the page as they were.
  if (state_.Db().CheckFolder(folderId) != kDbSuccess) {
    tree_->ReloadMissing(state_.OwnerContext);
    return;
  }
  state_.SelectedFolderId = folderId;
  ShowPage(page::kFolder);
  UpdateTree(update::kSelectFolder);
  // The dialog opens last, when the page and tree already show the folder. It gets the current
  // OwnerContext; the folder's owner is not looked up as in SelectUserFolderView.
  context_.launcher.EditFolder(state_.OwnerContext, folderId);
}

void MainFrame::SelectSetting(std::int32_t page) {
  // Only the upper bound is tested here: 5 is dropped at this point, while -1 passes and is
  // dropped by ShowServerSetting.
  if (page <= 4) ShowServerSetting(page);
}

void MainFrame::SelectUserFolderView(std::int32_t folderId) {
  std::int32_t owner = -1;
  if (state_.Db().GetFolderUserID(folderId, owner) != kDbSuccess) {
    tree_->ReloadMissing(state_.OwnerContext);
    return;
  }
  state_.SelectedFolderId = folderId;
  // Both ids take the folder's owner, so later commands work for that user: with owner 7,
  // NewFolder opens in mode 1 for user 7.
  state_.OwnerContext = state_.SelectedUserId = owner;
  ShowPage(page::kFolder);
  UpdateTree(update::kSelectFolder);
}

void MainFrame::SelectUserAccess(std::int32_t userId) { context_.launcher.EditUser(userId, 1); }

// ---- Export ---------------------------------------------------------------------------------

void MainFrame::ExportTable(const QString& tableName) {
  const QString path = savePicker_.PickSavePath(this, QStringLiteral("CSV File (*.csv)"), QStringLiteral("csv"));
  // An empty path means that no file was chosen; the export ends without a message.
  if (path.isEmpty()) return;
  common::CCsvWriter writer(state_.Db());
  if (writer.ExportTable(tableName.toStdString(), path.toStdString()) != 0) {
    Warn("exportFailedMessage",
         QStringLiteral("An unknown error occurred while exporting data from table %1.   \n\nPlease contact us at %2 "
                        "if this problem remains.")
             .arg(tableName, QString::fromStdString(common::GetSupportAddress())));
  }
}

// ---- Window ---------------------------------------------------------------------------------

void MainFrame::ShowOrHide() {
  // Qt counts a minimised window as visible, so this case is tested first; otherwise the window
  // would be hidden instead of restored.
  if (isVisible() && isMinimized()) {
    showNormal();
    raise();
    activateWindow();
  } else if (isVisible()) {
    hide();
  } else {
    // A window that was hidden while minimised keeps that state, and show alone would bring it
    // back minimised.
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
  }
}

void MainFrame::BringToFront() {
  // A window already on show is only raised, so a maximised one keeps its size.
  if (isMinimized() || !isVisible()) showNormal();
  raise();
  activateWindow();
}

void MainFrame::closeEvent(QCloseEvent* event) {
  SaveWindowState();
  event->ignore();
  // Hiding is used only when the tray offers a way back; otherwise the window stays reachable as a
  // minimised one.
  if (tray_.Available()) hide();
  else showMinimized();
}

void MainFrame::SaveWindowState() {
  // Null settings turn saving off, just as they skip restoring in the constructor.
  if (settings_ == nullptr) return;
  settings_->setValue(QStringLiteral("MainWindow/Geometry"), saveGeometry());
  settings_->setValue(QStringLiteral("MainWindow/State"), saveState());
  // sync writes the values now instead of leaving them to a later write by Qt.
  settings_->sync();
}

}  // namespace korvel::console
