// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/addin_commands.h"

#include "addin/ui/addin_texts.h"

namespace korvel::addin::ui {
namespace {

// Decides whether a command starts a run, opens the wizard or opens the settings sheet. Each
// decision reads the configured flag afresh from the settings, because the wizard may have changed
// it while it was open.
bool Configured(const AddinUiContext& context) { return context.config.Get(&AddinSettings::configured) != 0; }

}  // namespace

bool RunConfigWizard(AddinUiContext& context, QWidget* owner, CSyncProgress& progress) {
  // Finish alone is not enough, since the wizard's "No" path also ends with Finish and leaves the
  // flag at 0.
  if (context.launcher.ConfigWizard(owner) && Configured(context)) {
    progress.StartSync();
    return true;
  }
  return Configured(context);
}

void SynchronizeCommand(AddinUiContext& context, QWidget* owner, CSyncProgress& progress) {
  if (Configured(context)) {
    progress.StartSync();
  } else {
    RunConfigWizard(context, owner, progress);
  }
}

void SettingsCommand(AddinUiContext& context, QWidget* owner, CSyncProgress& progress, const SyncRunner& runner) {
  // Asked before the configured flag, so a busy run keeps the wizard closed as well as the sheet.
  if (runner.Busy()) {
    ShowMessage(context, owner, QStringLiteral("SettingsBusy"), QString::fromUtf8(text::kSettingsBusy),
                common::ui::MessageIcon::Error);
    return;
  }
  if (!Configured(context)) {
    RunConfigWizard(context, owner, progress);
    return;
  }
  // The sheet runs a modal loop in which timers still fire, so the timer must stop before it
  // opens.
  progress.StopAutoSyncTimer();
  context.launcher.SettingsSheet(owner);
  progress.SetAutoSyncTimer(true);
}

}  // namespace korvel::addin::ui
