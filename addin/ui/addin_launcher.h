// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one way the add-in's windows open their modal dialogs. Windows and the UI-thread port hold
// an AddinLauncher& and never run a dialog themselves, so that a test replaces the launcher with
// a recording double and no modal loop runs on a tested path. QtAddinLauncher
// (qt_addin_launcher.h) runs each dialog modally over its owner.
//
// Thread rule: UI thread only; each call returns when the dialog has closed. A dialog that saves
// has saved before the call returns.
#include <QString>
#include <QWidget>

#include <cstdint>

#include "addin/server_connection.h"
#include "addin/ui_port.h"

namespace korvel::addin::ui {

class AddinLauncher {
 public:
  virtual ~AddinLauncher() = default;

  // The "Item conflicts" prompt for one folder (sync_prompt_dialog.h).
  virtual SyncPromptAnswer SyncPrompt(QWidget* owner, const QString& folderText) = 0;
  // The "Server details" retry dialog: true when it tested and saved a server (OK).
  virtual bool ServerDetails(QWidget* owner) = 0;
  // The "Login details" retry dialog: true when it tested and saved a password (OK).
  virtual bool LoginDetails(QWidget* owner) = 0;
  // The "Remove user" question of the connection page: true when the user typed the stored
  // password and pressed OK.
  virtual bool Reconfig(QWidget* owner) = 0;
  // The folder access dialog for one server folder, on a connection that is logged in. True
  // when it closed with OK.
  virtual bool FolderAccess(QWidget* owner, CServerConnection& connection, std::int32_t folderId) = 0;
  // The configuration wizard: true when it ended with Finish (configured or not: the "No"
  // path finishes without configuring).
  virtual bool ConfigWizard(QWidget* owner) = 0;
  // The settings sheet; returns when it closed.
  virtual void SettingsSheet(QWidget* owner) = 0;
};

}  // namespace korvel::addin::ui
