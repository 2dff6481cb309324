// SPDX-License-Identifier: Apache-2.0
#pragma once
// WindowsPort: the user-interface port on the UI thread. Message boxes go to MessageBoxes over
// their owner (the active window, or the progress window for what a run asks), the sync prompt
// and the two retry dialogs open through the launcher over the progress window, and steps, the
// bar and the run's start and end go to the progress window.
//
// The engine never holds this form: it is the target of QtUiPort (qt_ui_port.h), which brings
// every call to the UI thread. Called directly, Post shows its box at once.
//
// Thread rule: UI thread only.
#include <QPointer>

#include "addin/ui/addin_launcher.h"
#include "addin/ui/sync_progress_window.h"
#include "addin/ui_port.h"
#include "common/ui/message_boxes.h"

namespace korvel::addin::ui {

class WindowsPort final : public AddinUiPort {
 public:
  // Without a progress window (before the add-in made one) steps are dropped and the run's
  // questions open over the active window.
  WindowsPort(common::ui::MessageBoxes& messages, AddinLauncher& launcher, CSyncProgress* progress = nullptr);
  // The progress window, once it exists (it needs the run, which needs the port).
  void SetProgressWindow(CSyncProgress* progress) { progress_ = progress; }

  UiAnswer Ask(const UiMessage& message) override;
  void Post(const UiMessage& message) override;
  SyncPromptAnswer AskSyncPrompt(const std::string& folderText) override;
  bool ShowServerDetails() override;
  bool ShowLoginDetails() override;
  int StepStarted(const std::string& text) override;
  void StepEnded(int cookie, StepStatus status, const std::string& text) override;
  void SetLastStepText(const std::string& text) override;
  void SetProgressRange(int range) override;
  void SetProgressPosition(int position) override;
  void RunStarted() override;
  void RunFinished(RunOutcome outcome) override;
  void StopAutoSync() override;

 private:
  QWidget* Owner(UiOwner owner) const;

  common::ui::MessageBoxes& messages_;
  AddinLauncher& launcher_;
  QPointer<CSyncProgress> progress_;
};

// The box of a port message as MessageBoxes shows it, and the port's answer for a box's.
common::ui::MessageRequest ToMessageRequest(const UiMessage& message);
UiAnswer ToUiAnswer(common::ui::MessageAnswer answer, UiButtons buttons);

}  // namespace korvel::addin::ui
