// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's main window: the ribbon, the status bar, the navigation pane with the tree and
// the right-hand view, which is replaced by a fresh one whenever the page changes. It owns every
// ribbon command, follows the server's state every 2 s and switches Start/Stop accordingly,
// and shows a tray icon: closing the window hides it to the tray (or minimises it where the
// desktop has none); only Exit ends the program.
//
// Thread rule: UI thread only. Starting and stopping the server blocks while the server
// program runs (it waits for the service itself, bounded).
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <memory>

#include "console/dialogs/console_context.h"
#include "console/external_calls.h"
#include "console/navigation_tree.h"

class QLabel;
class QMenu;
class QSettings;
class QTimer;
class QToolButton;

namespace korvel::console {

class Ribbon;
class RecordView;
class SaveFilePicker;
class TrayPort;

// The ribbon's and the keys' commands.
namespace command {
inline constexpr int kNewUser = 400;
inline constexpr int kNewGroup = 401;
inline constexpr int kNewFolder = 402;
inline constexpr int kExportUsers = 403;
inline constexpr int kExportGroups = 404;
inline constexpr int kExportFolders = 405;
inline constexpr int kStartStop = 406;
inline constexpr int kShowUsers = 407;
inline constexpr int kShowGroups = 408;
inline constexpr int kShowFolders = 409;
inline constexpr int kShowSettings = 500;
inline constexpr int kServerSettings = 501;
inline constexpr int kExportAccess = 503;
inline constexpr int kRefresh = 504;
inline constexpr int kHomePage = 505;
inline constexpr int kNew = 507;
inline constexpr int kDelete = 508;
inline constexpr int kProperties = 509;
inline constexpr int kExport = 510;
inline constexpr int kCompact = 511;
inline constexpr int kImportUsers = 512;
inline constexpr int kRestart = 32808;
inline constexpr int kSettingsUpdate = 32788;
inline constexpr int kSettingsServer = 32789;
inline constexpr int kSettingsLogging = 32791;
inline constexpr int kSettingsSynchronization = 32792;
inline constexpr int kSettingsSecurity = 32793;
inline constexpr int kShowHide = 32804;
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kHelpContents = 57670;
}  // namespace command

// What the main window needs besides the shared context's parts.
struct MainFrameParts {
  ConsoleState& state;
  DialogLauncher& launcher;
  common::ui::MessageBoxes& messages;
  ServerControl& server;
  DesktopOpener& desktop;
  TrayPort& tray;
  SaveFilePicker& savePicker;
  QSettings* settings = nullptr;  // where the window's place is kept; null: nowhere
};

class MainFrame final : public QMainWindow, public ConsoleShell, public NavigationHost, public ExternalTarget {
  Q_OBJECT

 public:
  explicit MainFrame(const MainFrameParts& parts, QWidget* parent = nullptr);
  ~MainFrame() override;

  ConsoleContext& context() { return context_; }
  NavigationTree& tree() { return *tree_; }
  Ribbon& ribbon() { return *ribbon_; }
  // The right-hand view now shown.
  QWidget* view() const { return view_; }
  QMenu* trayMenu() const { return trayMenu_; }
  bool serverRunning() const { return serverRunning_; }

  // Runs a command as if its button, key or menu item was chosen.
  void RunCommand(int command);
  // One poll of the server's state (the 2 s timer's work).
  void PollServerState();
  // What the tray's double-click and "Show/Hide" do.
  void ShowOrHide();
  // Shows the window restored and in front (a second start of the console asks for this).
  void BringToFront();

  // ConsoleShell
  void UpdateTree(int code) override;
  void SwitchView(int pageCode) override;
  void UpdateStatusPanes(const QString& text1, const QString& text2, int port) override;
  void Refresh() override;

  // NavigationHost
  void ShowPage(int pageCode) override;
  void SetActionCategory(int category) override;
  void RecordDeleted(int updateCode, std::int32_t id) override;

  // ExternalTarget (the pages' calls)
  void SelectGroup(std::int32_t groupId) override;
  void SelectFolder(std::int32_t folderId) override;
  void SelectUser(std::int32_t userId) override;
  void SelectUserFolder(std::int32_t folderId) override;
  void SelectSetting(std::int32_t page) override;
  void SelectUserFolderView(std::int32_t folderId) override;
  void SelectUserAccess(std::int32_t userId) override;

  // The export of one table ("Users", "Groups", "Folders" or "Access") to a CSV file the person
  // picks.
  void ExportTable(const QString& tableName);

 signals:
  // Exit was chosen: the program should end.
  void exitRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildRibbon();
  void BuildStatusBar();
  void WriteServerPanes(const QString& computer, const QString& address, int port);
  void BuildShortcuts();
  void BuildTray();
  void SetServerState(bool running);
  void StartStopService();
  void RestartService();
  bool RunServerSwitch(bool start);
  void NewFolder();
  void DeleteSelected();
  void EditSelected();
  void Compact();
  void ImportUsers();
  void OpenHomePage();
  void OpenHelp();
  void Exit();
  void Escape();
  void ShowServerSetting(int page);
  void OpenFolder(std::int32_t folderId);
  void Warn(const char* objectName, const QString& text);
  void SaveWindowState();

  ConsoleState& state_;
  TrayPort& tray_;
  SaveFilePicker& savePicker_;
  QSettings* settings_;
  ConsoleContext context_;
  Ribbon* ribbon_ = nullptr;
  NavigationTree* tree_ = nullptr;
  QPointer<QWidget> view_;
  QWidget* viewHolder_ = nullptr;
  QLabel* mainPane_ = nullptr;
  QLabel* computerPane_ = nullptr;
  QLabel* addressPane_ = nullptr;
  QLabel* portPane_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  QTimer* pollTimer_ = nullptr;
  bool refreshIdle_ = true;
  bool serverRunning_ = false;
  int newKind_ = 0;
  int deleteKind_ = 0;
  int editKind_ = 0;
  int exportKind_ = 9;
};

}  // namespace korvel::console
