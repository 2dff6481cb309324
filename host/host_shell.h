// SPDX-License-Identifier: Apache-2.0
#pragma once
// One run of KorvelHost: the store opened, the main window, the add-ins loaded into it, and
// the order in which they go again. main() and the end-to-end tests both drive it.
//
// Start-up: Open() logs on to the store (made when it does not exist); Show() shows the window,
// makes it the add-ins' active explorer, loads the add-ins of the manifests, shows their
// ribbons, and reports those that did not load (one box, object name "AddinLoadFailed"; the
// host goes on without them). Close() (also when the window is closed) disconnects the add-ins
// before the window and the command bars go; the store is closed last, with the shell.
//
// Thread rule: UI thread only.
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "common/ui/message_boxes.h"
#include "host/addin_loader.h"
#include "host/host_application.h"
#include "host/host_dialogs.h"
#include "host/host_options.h"
#include "host/main_window.h"
#include "platform/store/store.h"

namespace korvel::host {

class HostShell {
 public:
  HostShell(const HostOptions& options, common::ui::MessageBoxes& messages, HostDialogs& dialogs);
  ~HostShell();
  HostShell(const HostShell&) = delete;
  HostShell& operator=(const HostShell&) = delete;

  // false with the reason when the store cannot be opened.
  bool Open(std::string& error);
  // The window and the add-ins (after Open).
  void Show();
  // Loads the add-ins of the manifests (part of Show).
  void LoadAddins();
  // Connects an add-in object made in this process as LoadAddins connects one from its
  // manifest, with its ribbon shown.
  const AddinStatus& LoadAddinObject(const platform::host::AddinManifest& manifest,
                                     platform::host::Ref<platform::host::AddInExtensibility> addin);
  void Close();
  // Closes the window the way a person does (quit_signals.h): the dialogs and menus that are
  // open are closed first, one after the other as a person would close them, and an add-in
  // that is still starting is let finish; then the window closes, which disconnects the
  // add-ins. Returns at once; the rest follows on the event loop.
  void RequestClose();
  bool closeRequested() const { return closeTimer_ != nullptr; }

  HostApplication& application() { return application_; }
  HostWindow& window() { return *window_; }
  AddinHost& addins() { return *addins_; }
  platform::store::Store& store() { return *store_; }
  const std::string& storePath() const { return storePath_; }

 private:
  // The ribbons and statuses after loading; one box for the add-ins from firstNew on that failed.
  void ShowLoaded(std::size_t firstNew);
  // One step of a requested close (see RequestClose).
  void ContinueClose();

  std::string storePath_;
  common::ui::MessageBoxes& messages_;
  HostDialogs& dialogs_;
  HostApplication application_;
  platform::store::Session session_;
  std::optional<platform::store::Store> store_;
  std::unique_ptr<HostWindow> window_;
  std::unique_ptr<AddinHost> addins_;
  bool closed_ = false;
  // The add-ins are starting (their start-up may run dialogs of its own).
  bool loading_ = false;
  std::unique_ptr<QTimer> closeTimer_;
};

}  // namespace korvel::host
