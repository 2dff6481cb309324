// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in's two commands as the host's buttons call them, over the windows of this folder.
//
// Thread rule: UI thread only.
#include <QWidget>

#include "addin/ui/addin_ui_context.h"
#include "addin/ui/sync_progress_window.h"
#include "addin/ui/sync_runner.h"

namespace korvel::addin::ui {

// The configuration wizard over owner; when it finished with the add-in configured, the first
// run starts (through the progress window, as a user start). Returns whether it is configured.
bool RunConfigWizard(AddinUiContext& context, QWidget* owner, CSyncProgress& progress);

// Synchronize: a run when configured, else the wizard.
void SynchronizeCommand(AddinUiContext& context, QWidget* owner, CSyncProgress& progress);

// Settings: while a run is busy only the busy message; when configured the settings sheet with
// the automatic-sync timer stopped, armed again afterwards with the interval then in force;
// else the wizard.
void SettingsCommand(AddinUiContext& context, QWidget* owner, CSyncProgress& progress, const SyncRunner& runner);

}  // namespace korvel::addin::ui
