// SPDX-License-Identifier: Apache-2.0
#pragma once
// COutlookAddin: the add-in object KorvelHost makes through the module's class factory. It
// connects the add-in's engine and windows to the host:
//
// - OnConnection: the interface table, the session on the host's store, the settings, the
//   configuration wizard while the add-in is not configured, then by the host's major version
//   either the ribbon (14 or higher: the host asks GetCustomUI and calls SynchronizeClicked /
//   SettingsClicked by name) or a tool bar "KORVEL" and a "Korvel" menu on the Tools menu with
//   their four click sinks; last the progress window (with the automatic-sync timer and the
//   tray icon). No application or no main window ends it with kFalse after the settings, with
//   no bar and no progress window.
// - The commands: Synchronize (a run when configured, else the wizard) and Settings (only the
//   busy message during a run; the settings sheet with the timer stopped when configured; else
//   the wizard).
// - OnDisconnection: every step runs even when one fails (the first failure is the result):
//   the sinks unadvised, the run stopped (see below), the tray icon removed, the temporary
//   folder deleted, the settings saved, the interface table revoked and the session closed.
//
// Stopping a run: the user-interface port is shut down (a waiting prompt answers Cancel), the
// dialogs over the progress window close, the abort flag is set and the run's connection
// interrupted, then the worker is joined within AddinServices::stopBound. The store is closed
// only once the worker ended: when it outlives the bound (logged), the session stays open until
// the object goes, whose destruction waits for the worker first.
//
// Failures: a start-up that fails at any step is logged (shown as a box while the message-box
// log sink is attached: the sink is detached on every path), leaves nothing behind (no bar, no
// menu, no sinks, no registration in the interface table, no open session) and is returned as a
// failure code, which the host reports. No call lets an exception out.
//
// Threads: every call on the host's UI thread; the object is made there too.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addin/addin_config.h"
#include "addin/interface_table.h"
#include "addin/server_connection.h"
#include "addin/sync/sync_run.h"
#include "addin/ui/addin_desktop.h"
#include "addin/ui/addin_launcher.h"
#include "addin/ui/addin_ui_context.h"
#include "addin/ui/qt_addin_launcher.h"
#include "addin/ui/qt_ui_port.h"
#include "addin/ui/sync_progress_window.h"
#include "addin/ui/tray_icon.h"
#include "addin/ui/tree_folder_shares.h"
#include "addin/ui/windows_port.h"
#include "addin/ui/worker_sync_runner.h"
#include "common/ui/message_boxes.h"
#include "platform/host/application.h"
#include "platform/host/command_bars.h"
#include "platform/host/ribbon.h"
#include "platform/store/store.h"

namespace korvel::addin::module {

// What the add-in uses around itself. Left empty, each is the running desktop's: the process's
// settings and interface table, Qt message boxes, the dialogs run modally, the desktop's
// programs and notification area. Tests put doubles in.
struct AddinServices {
  CAddinConfig* config = nullptr;
  CGIT* git = nullptr;
  common::ui::MessageBoxes* messages = nullptr;
  ui::AddinLauncher* launcher = nullptr;
  ui::AddinDesktop* desktop = nullptr;
  std::function<std::unique_ptr<ui::TrayIcon>()> makeTray;
  // The run's connections.
  ServerConnectionOptions connectionOptions;
  // How long OnDisconnection waits for a run to end.
  std::chrono::milliseconds stopBound{15000};
  // glog from [LogInfo] of KorvelClient.ini at construction.
  bool setUpLogging = true;
};

class COutlookAddin final : public platform::host::AddInExtensibility,
                            public platform::host::RibbonExtensibility,
                            public platform::host::RibbonDispatch {
 public:
  // A new object with one reference (Release deletes it); the module stays loaded while it
  // lives.
  static COutlookAddin* Create(AddinServices services = {});

  // --- Unknown -----------------------------------------------------------------------------
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  platform::host::HResult QueryInterface(std::string_view interfaceId, void** object) override;

  // --- AddInExtensibility ------------------------------------------------------------------
  platform::host::HResult OnConnection(platform::host::Application* application, platform::host::ConnectMode mode,
                                       const platform::host::AddInInstance& instance,
                                       std::vector<std::string>& custom) override;
  platform::host::HResult OnDisconnection(platform::host::DisconnectMode mode,
                                          std::vector<std::string>& custom) override;
  platform::host::HResult OnAddInsUpdate(std::vector<std::string>&) override { return platform::host::kErrNotImplemented; }
  platform::host::HResult OnStartupComplete(std::vector<std::string>&) override {
    return platform::host::kErrNotImplemented;
  }
  platform::host::HResult OnBeginShutdown(std::vector<std::string>&) override {
    return platform::host::kErrNotImplemented;
  }

  // --- RibbonExtensibility and the ribbon's callbacks --------------------------------------
  platform::host::HResult GetCustomUI(std::string_view ribbonId, std::string* xml) override;
  platform::host::HResult InvokeAction(std::string_view name, const platform::host::RibbonControl& control) override;
  platform::host::HResult SynchronizeClicked();
  platform::host::HResult SettingsClicked();

  // --- What tests look at -------------------------------------------------------------------
  bool connected() const { return connected_; }
  bool usesRibbon() const { return usesRibbon_; }
  ui::CSyncProgress* progressWindow() const { return progress_.get(); }
  SyncWorker& worker() { return worker_; }
  ui::QtUiPort& port() { return port_; }
  // Whether the session on the store is open.
  bool sessionOpen() const { return session_.LoggedOn(); }

 private:
  enum class Command { kSynchronize, kSettings };
  struct ButtonSink final : platform::host::CommandBarButtonEvents {
    COutlookAddin* addin = nullptr;
    Command command = Command::kSynchronize;
    std::shared_ptr<platform::host::CommandBarControl> button;
    std::uint32_t cookie = 0;
    void Click(platform::host::CommandBarButton& control, bool& cancelDefault) override;
  };

  explicit COutlookAddin(AddinServices services);
  ~COutlookAddin() override;

  platform::host::HResult InitSession(platform::host::Application* application);
  platform::host::HResult BuildCommandBar(platform::host::CommandBars& bars);
  platform::host::HResult BuildToolsMenu(platform::host::CommandBars& bars);
  platform::host::HResult AdviseSinks();
  // Undoes a start-up that failed after the session: user interface, table, session.
  void RollBack();
  void RemoveUserInterface();
  // Ends a run (see the top of the file); true when no worker runs any more.
  bool StopRun();
  void CloseSession();
  ui::CSyncProgress& EnsureProgressWindow();
  bool Configured() const;
  void OnSynchronizeButtonClick();
  void OnSettingsButtonClick();

  platform::host::RefCount references_;
  AddinServices services_;
  CAddinConfig& config_;
  CGIT& git_;
  std::unique_ptr<common::ui::MessageBoxes> ownMessages_;
  common::ui::MessageBoxes& messages_;
  std::unique_ptr<ui::QtAddinLauncher> ownLauncher_;
  ui::AddinLauncher& launcher_;
  ui::WindowsPort windows_;
  ui::QtUiPort port_;
  // Before the worker, so that the session goes only after the worker ended.
  platform::store::Session session_;
  std::optional<platform::store::Store> store_;
  AddinSyncEnvironment environment_;
  SyncWorker worker_;
  ui::WorkerSyncRunner runner_;
  ui::TreeFolderShares shares_;
  ui::AddinUiContext context_;
  std::unique_ptr<ui::TrayIcon> tray_;
  std::unique_ptr<ui::CSyncProgress> progress_;

  bool connected_ = false;
  bool usesRibbon_ = false;
  bool workerEnded_ = true;
  std::shared_ptr<platform::host::CommandBar> bar_;
  std::shared_ptr<platform::host::CommandBarControl> menuPopup_;
  // Tool bar Synchronize, tool bar Settings, menu Synchronize, menu Settings.
  ButtonSink sinks_[4];
};

}  // namespace korvel::addin::module
