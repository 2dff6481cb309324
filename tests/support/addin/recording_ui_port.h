// SPDX-License-Identifier: Apache-2.0
#pragma once
// An AddinUiPort double for engine tests: records every call (kind, id, title, text, icon,
// buttons, the answer given) and answers from a script, in order. Safe to call from several
// threads at once; a test reads the record after the calls it waits for have returned.
//
// Unscripted answers: a message box answers its default button, the sync prompt and the two
// retry dialogs answer Cancel, so a test that forgets a script never loops or discards data.
// A scripted answer may carry an effect that runs before the call returns (what the real
// dialog would have done, e.g. save a new password). After Shutdown() every call answers as
// a shut-down port does: Cancel, false, nothing.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "addin/ui_port.h"

namespace korvel::testing {

struct UiCall {
  enum class Kind {
    Ask,
    Post,
    SyncPrompt,
    ServerDetails,
    LoginDetails,
    StepStarted,
    StepEnded,
    LastStepText,
    ProgressRange,
    ProgressPosition,
    RunStarted,
    RunFinished,
    StopAutoSync,
  };
  Kind kind = Kind::Ask;
  std::string id;     // message boxes
  std::string title;  // message boxes
  std::string text;   // boxes, the prompt's folder text, step texts
  addin::UiIcon icon = addin::UiIcon::None;
  addin::UiButtons buttons = addin::UiButtons::Ok;
  addin::UiAnswer defaultAnswer = addin::UiAnswer::Ok;
  addin::UiOwner owner = addin::UiOwner::ActiveWindow;
  // Ask: the answer; retry dialogs: Ok or Cancel; sync prompt: see prompt.
  addin::UiAnswer answer = addin::UiAnswer::Ok;
  addin::SyncPromptAnswer prompt;
  addin::StepStatus status = addin::StepStatus::Started;  // StepEnded
  int value = 0;  // the cookie (steps), range, position, the RunOutcome as a number
};

const char* UiCallKindName(UiCall::Kind kind);

class RecordingUiPort final : public addin::AddinUiPort {
 public:
  using Effect = std::function<void()>;

  // Answers for the next message boxes, in order.
  void AnswerAsk(addin::UiAnswer answer, Effect effect = {});
  // Answers for the next sync prompts.
  void AnswerSyncPrompt(addin::SyncPromptAnswer::Button button, bool forAllFolders = false);
  // Answers for the next retry dialogs: true for OK (after the effect ran), false for Cancel.
  void AnswerServerDetails(bool ok, Effect effect = {});
  void AnswerLoginDetails(bool ok, Effect effect = {});
  // From now on every call answers as a port that was torn down.
  void Shutdown();

  addin::UiAnswer Ask(const addin::UiMessage& message) override;
  void Post(const addin::UiMessage& message) override;
  addin::SyncPromptAnswer AskSyncPrompt(const std::string& folderText) override;
  bool ShowServerDetails() override;
  bool ShowLoginDetails() override;
  int StepStarted(const std::string& text) override;
  void StepEnded(int cookie, addin::StepStatus status, const std::string& text) override;
  void SetLastStepText(const std::string& text) override;
  void SetProgressRange(int range) override;
  void SetProgressPosition(int position) override;
  void RunStarted() override;
  void RunFinished(addin::RunOutcome outcome) override;
  void StopAutoSync() override;

  // A copy of the calls so far, in the order they arrived.
  std::vector<UiCall> calls() const;
  // The calls of one kind.
  std::vector<UiCall> calls(UiCall::Kind kind) const;
  // The message boxes (Ask and Post) so far.
  std::vector<UiCall> boxes() const;
  // The texts of the step list as a window would show them: one line per started step,
  // "<text> [ok]" or "<text> [failed]" once it ended, or "<text> [running]".
  std::vector<std::string> stepRows() const;
  void Clear();

 private:
  struct Scripted {
    addin::UiAnswer answer = addin::UiAnswer::Ok;
    addin::SyncPromptAnswer prompt;
    Effect effect;
  };
  std::optional<Scripted> Next(std::deque<Scripted>& script);
  void Record(UiCall call);

  mutable std::mutex mutex_;
  std::deque<Scripted> askScript_;
  std::deque<Scripted> promptScript_;
  std::deque<Scripted> serverScript_;
  std::deque<Scripted> loginScript_;
  std::vector<UiCall> calls_;
  struct Row {
    std::string text;
    addin::StepStatus status = addin::StepStatus::Started;
  };
  std::vector<Row> rows_;
  bool shutDown_ = false;
};

}  // namespace korvel::testing
