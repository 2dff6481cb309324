// SPDX-License-Identifier: Apache-2.0
#pragma once
// CMyWizardSheet: the configuration wizard that runs until the add-in is configured. Pages, in
// order: the choice to synchronise at all (CWizBegin), the server (CWizServer, tested on Next),
// the user and password (CWizUser, tested on Next), the folders to share (CWizFolder, skipped
// when the user asks so), and the end (CWizFinish).
//
// Next on the server page connects to the typed server with the typed secure switch; only when
// that worked does it keep the server, its port, its identifier, its user list and the switch.
// Next on the user page logs in with the typed password (kept as typed, blanks and all). Finish
// logs in once more with what was kept; only when that passed does it apply the folder ticks,
// merge them with the server, mark the add-in configured and save. A failed login, or a server
// that is no longer the one the server page found, keeps the wizard on its last page and the
// add-in unconfigured. "No" on the first page finishes at once and configures nothing.
//
// Thread rule: UI thread only. The wizard's tests talk to the server on the UI thread: the wizard
// opens only while the add-in is not configured, so no run is going on. Open it through
// AddinLauncher::ConfigWizard (the add-in's start-up and commands: RunConfigWizard in
// addin_commands.h).
#include <QWizard>

#include "addin/ui/addin_ui_context.h"

namespace korvel::addin::ui {

class CWizFolder;

class CMyWizardSheet final : public QWizard {
 public:
  enum PageId { kBegin = 0, kServer = 1, kUser = 2, kFolder = 3, kFinish = 4 };

  CMyWizardSheet(AddinUiContext& context, QWidget* parent = nullptr);

  // The folder page inside its wizard page.
  CWizFolder* folderPage() const { return folders_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnHelp();
  // Makes the wizard big enough for its largest page at the font in use.
  void FitPages();

  AddinUiContext& context_;
  CWizFolder* folders_ = nullptr;
};

}  // namespace korvel::addin::ui
