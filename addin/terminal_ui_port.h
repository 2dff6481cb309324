// SPDX-License-Identifier: Apache-2.0
#pragma once
// The user-interface port of command-line programs (korvel-store): messages and step rows go
// to a text stream (standard error), and questions get fixed, careful answers, since nobody
// is there to ask: a box with only OK answers OK, every other question Cancel (so nothing is
// reset, deleted or retried on a guess), the retry dialogs Cancel, and the sync prompt the
// answer the program was given (--answer).
//
// Threads: any; lines are written whole under a mutex.
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "addin/ui_port.h"

namespace korvel::addin {

// The run's start and end and the timer have nothing to show on a terminal (SilentUiPort).
class TerminalUiPort final : public SilentUiPort {
 public:
  TerminalUiPort(std::ostream& out, SyncPromptAnswer::Button promptAnswer);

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

 private:
  void Line(const std::string& text);

  std::mutex mutex_;
  std::ostream& out_;
  SyncPromptAnswer::Button promptAnswer_;
  std::vector<std::string> steps_;
  int range_ = 0;
  int percent_ = -10;  // the last tens printed; none yet
};

}  // namespace korvel::addin
