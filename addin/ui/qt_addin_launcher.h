// SPDX-License-Identifier: Apache-2.0
#pragma once
// The launcher of the running add-in: each dialog modally over its owner. Every other window
// reaches the dialogs through AddinLauncher, so tests never come here.
//
// Thread rule: UI thread only.
#include "addin/ui/addin_launcher.h"
#include "addin/ui/addin_ui_context.h"

namespace korvel::addin::ui {

class QtAddinLauncher final : public AddinLauncher {
 public:
  // The context holds this launcher, so it is given once both exist; it must outlive the launcher.
  void SetContext(AddinUiContext* context) { context_ = context; }

  SyncPromptAnswer SyncPrompt(QWidget* owner, const QString& folderText) override;
  bool ServerDetails(QWidget* owner) override;
  bool LoginDetails(QWidget* owner) override;
  bool Reconfig(QWidget* owner) override;
  bool FolderAccess(QWidget* owner, CServerConnection& connection, std::int32_t folderId) override;
  bool ConfigWizard(QWidget* owner) override;
  void SettingsSheet(QWidget* owner) override;

 private:
  AddinUiContext* context_ = nullptr;
};

}  // namespace korvel::addin::ui
