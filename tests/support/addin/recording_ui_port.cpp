// SPDX-License-Identifier: Apache-2.0
#include "tests/support/addin/recording_ui_port.h"

#include <utility>

namespace korvel::testing {

using addin::SyncPromptAnswer;
using addin::UiAnswer;

// Plays the user interface for engine tests: each question takes its next answer from a script,
// and the calls land in one ordered record the test reads later. Tests queue answers first; Ask,
// the sync prompt and the two retry dialogs then fetch an entry through Next, store the outcome
// through Record and hand it back. Step calls also keep a list of rows, addressed by the cookie
// that StepStarted returned. One mutex guards scripts, record, rows and the shutdown flag, and is
// released before a scripted effect runs.
const char* UiCallKindName(UiCall::Kind kind) {
  switch (kind) {
    case UiCall::Kind::Ask: return "Ask";
    case UiCall::Kind::Post: return "Post";
    case UiCall::Kind::SyncPrompt: return "SyncPrompt";
    case UiCall::Kind::ServerDetails: return "ServerDetails";
    case UiCall::Kind::LoginDetails: return "LoginDetails";
    case UiCall::Kind::StepStarted: return "StepStarted";
    case UiCall::Kind::StepEnded: return "StepEnded";
    case UiCall::Kind::LastStepText: return "LastStepText";
    case UiCall::Kind::ProgressRange: return "ProgressRange";
    case UiCall::Kind::ProgressPosition: return "ProgressPosition";
    case UiCall::Kind::RunStarted: return "RunStarted";
    case UiCall::Kind::RunFinished: return "RunFinished";
    case UiCall::Kind::StopAutoSync: return "StopAutoSync";
  }
  return "?";
}

void RecordingUiPort::AnswerAsk(UiAnswer answer, Effect effect) {
  std::lock_guard lock(mutex_);
  askScript_.push_back({answer, {}, std::move(effect)});
}

void RecordingUiPort::AnswerSyncPrompt(SyncPromptAnswer::Button button, bool forAllFolders) {
  std::lock_guard lock(mutex_);
  // The Ok marks a real entry: AskSyncPrompt drops the prompt of one that says Cancel, which is
  // what Next returns after Shutdown.
  promptScript_.push_back({UiAnswer::Ok, {button, forAllFolders}, {}});
}

void RecordingUiPort::AnswerServerDetails(bool ok, Effect effect) {
  std::lock_guard lock(mutex_);
  serverScript_.push_back({ok ? UiAnswer::Ok : UiAnswer::Cancel, {}, std::move(effect)});
}

void RecordingUiPort::AnswerLoginDetails(bool ok, Effect effect) {
  std::lock_guard lock(mutex_);
  loginScript_.push_back({ok ? UiAnswer::Ok : UiAnswer::Cancel, {}, std::move(effect)});
}

void RecordingUiPort::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
}

// An empty script gives nullopt, so each caller picks its own default. After Shutdown the result
// is Cancel without an effect, and queued entries stay unused. The mutex is not recursive, so a
// caller must not hold it here or in Record.
std::optional<RecordingUiPort::Scripted> RecordingUiPort::Next(std::deque<Scripted>& script) {
  std::lock_guard lock(mutex_);
  if (shutDown_) return Scripted{UiAnswer::Cancel, {}, {}};
  if (script.empty()) return std::nullopt;
  Scripted next = std::move(script.front());
  script.pop_front();
  return next;
}

void RecordingUiPort::Record(UiCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

namespace {

UiCall MessageCall(UiCall::Kind kind, const addin::UiMessage& message) {
  UiCall call;
  call.kind = kind;
  call.id = message.id;
  call.title = message.title;
  call.text = message.text;
  call.icon = message.icon;
  call.buttons = message.buttons;
  call.defaultAnswer = message.defaultAnswer;
  call.owner = message.owner;
  return call;
}

}  // namespace

UiAnswer RecordingUiPort::Ask(const addin::UiMessage& message) {
  // The effect runs outside the lock: it may call the engine, which may call the port.
  std::optional<Scripted> scripted = Next(askScript_);
  UiCall call = MessageCall(UiCall::Kind::Ask, message);
  // After Shutdown scripted holds Cancel, which wins over the message's default answer.
  call.answer = scripted ? scripted->answer : message.defaultAnswer;
  // Recorded before the effect runs, so port calls made by the effect follow this one in the
  // record.
  Record(call);
  if (scripted && scripted->effect) scripted->effect();
  return call.answer;
}

void RecordingUiPort::Post(const addin::UiMessage& message) { Record(MessageCall(UiCall::Kind::Post, message)); }

SyncPromptAnswer RecordingUiPort::AskSyncPrompt(const std::string& folderText) {
  std::optional<Scripted> scripted = Next(promptScript_);
  UiCall call;
  call.kind = UiCall::Kind::SyncPrompt;
  call.text = folderText;
  // No entry and a shut-down port both give a default-built answer.
  call.prompt = scripted && scripted->answer != UiAnswer::Cancel ? scripted->prompt : SyncPromptAnswer{};
  Record(call);
  return call.prompt;
}

bool RecordingUiPort::ShowServerDetails() {
  std::optional<Scripted> scripted = Next(serverScript_);
  UiCall call;
  call.kind = UiCall::Kind::ServerDetails;
  call.answer = scripted ? scripted->answer : UiAnswer::Cancel;
  Record(call);
  // Ok can only come from a script entry, since an empty script gives Cancel, so scripted has a
  // value here. Unlike in Ask, the effect of a Cancel answer never runs.
  if (call.answer == UiAnswer::Ok && scripted->effect) scripted->effect();
  return call.answer == UiAnswer::Ok;
}

bool RecordingUiPort::ShowLoginDetails() {
  std::optional<Scripted> scripted = Next(loginScript_);
  UiCall call;
  call.kind = UiCall::Kind::LoginDetails;
  call.answer = scripted ? scripted->answer : UiAnswer::Cancel;
  Record(call);
  if (call.answer == UiAnswer::Ok && scripted->effect) scripted->effect();
  return call.answer == UiAnswer::Ok;
}

// Row and call are added under one lock, so cookies and record keep the same order when several
// threads start steps. A shut-down port returns -1 and records nothing.
int RecordingUiPort::StepStarted(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (shutDown_) return -1;
  UiCall call;
  call.kind = UiCall::Kind::StepStarted;
  call.text = text;
  // The cookie is the index the new row is about to get: 0 for the first step, 2 when two rows
  // exist.
  call.value = static_cast<int>(rows_.size());
  rows_.push_back({text, addin::StepStatus::Started});
  calls_.push_back(call);
  return call.value;
}

void RecordingUiPort::StepEnded(int cookie, addin::StepStatus status, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (shutDown_) return;
  UiCall call;
  call.kind = UiCall::Kind::StepEnded;
  call.text = text;
  call.status = status;
  call.value = cookie;
  // A cookie without a row, such as -1, changes no row, but the call is still recorded.
  if (cookie >= 0 && static_cast<std::size_t>(cookie) < rows_.size()) {
    rows_[cookie].status = status;
    // An empty text keeps the one the row already shows.
    if (!text.empty()) rows_[cookie].text = text;
  }
  calls_.push_back(call);
}

void RecordingUiPort::SetLastStepText(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (shutDown_) return;
  UiCall call;
  call.kind = UiCall::Kind::LastStepText;
  call.text = text;
  if (!rows_.empty()) rows_.back().text = text;
  calls_.push_back(call);
}

namespace {

UiCall ValueCall(UiCall::Kind kind, int value) {
  UiCall call;
  call.kind = kind;
  call.value = value;
  return call;
}

}  // namespace

void RecordingUiPort::SetProgressRange(int range) { Record(ValueCall(UiCall::Kind::ProgressRange, range)); }
void RecordingUiPort::SetProgressPosition(int position) {
  Record(ValueCall(UiCall::Kind::ProgressPosition, position));
}
void RecordingUiPort::RunStarted() {
  {
    // The inner block frees the mutex before Record locks it again; holding it would deadlock.
    // With the rows gone, cookies start again at 0 for the new run.
    std::lock_guard lock(mutex_);
    rows_.clear();
  }
  Record(ValueCall(UiCall::Kind::RunStarted, 0));
}
void RecordingUiPort::RunFinished(addin::RunOutcome outcome) {
  Record(ValueCall(UiCall::Kind::RunFinished, static_cast<int>(outcome)));
}
void RecordingUiPort::StopAutoSync() { Record(ValueCall(UiCall::Kind::StopAutoSync, 0)); }

std::vector<UiCall> RecordingUiPort::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<UiCall> RecordingUiPort::calls(UiCall::Kind kind) const {
  std::lock_guard lock(mutex_);
  std::vector<UiCall> out;
  for (const UiCall& call : calls_)
    if (call.kind == kind) out.push_back(call);
  return out;
}

std::vector<UiCall> RecordingUiPort::boxes() const {
  std::lock_guard lock(mutex_);
  std::vector<UiCall> out;
  for (const UiCall& call : calls_)
    if (call.kind == UiCall::Kind::Ask || call.kind == UiCall::Kind::Post) out.push_back(call);
  return out;
}

std::vector<std::string> RecordingUiPort::stepRows() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Row& row : rows_) {
    // Any status other than Succeeded or Failed shows as running.
    const char* state = row.status == addin::StepStatus::Succeeded ? " [ok]"
                        : row.status == addin::StepStatus::Failed  ? " [failed]"
                                                                   : " [running]";
    out.push_back(row.text + state);
  }
  return out;
}

// Scripted answers and the shutdown flag survive; only the record and the rows go, so the next
// cookie is 0.
void RecordingUiPort::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  rows_.clear();
}

}  // namespace korvel::testing
