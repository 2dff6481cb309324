// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/windows_port.h"

#include <QApplication>

namespace korvel::addin::ui {
namespace {

namespace cui = common::ui;

// Passes the engine's user-interface calls on to the windows and translates between the port's
// types and those of the message boxes. Ask and Post convert the message and look up its owner,
// and Ask also converts the answer back. Prompts and retry dialogs go through the launcher, while
// steps, the bar and the run's events go to progress_. That pointer turns null when the window is
// destroyed, so it is tested at each use.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// The switch has no default, so a compiler can warn when a new enumerator is not handled. The
// return after it serves values outside the enum; ButtonsOf and AnswerOf are built the same way.
cui::MessageIcon IconOf(UiIcon icon) {
  switch (icon) {
    case UiIcon::None:
      return cui::MessageIcon::None;
    case UiIcon::Information:
      return cui::MessageIcon::Information;
    case UiIcon::Warning:
      return cui::MessageIcon::Warning;
    case UiIcon::Error:
      return cui::MessageIcon::Error;
    case UiIcon::Question:
      return cui::MessageIcon::Question;
  }
  return cui::MessageIcon::None;
}

// An unknown value falls back to Ok, so the request still names a button.
cui::MessageButtons ButtonsOf(UiButtons buttons) {
  switch (buttons) {
    case UiButtons::Ok:
      return cui::MessageButtons::Ok;
    case UiButtons::OkCancel:
      return cui::MessageButtons::OkCancel;
    case UiButtons::YesNo:
      return cui::MessageButtons::YesNo;
    case UiButtons::YesNoCancel:
      return cui::MessageButtons::YesNoCancel;
  }
  return cui::MessageButtons::Ok;
}

// Converts only towards the box, for the preselected answer; ToUiAnswer handles what comes back.
cui::MessageAnswer AnswerOf(UiAnswer answer) {
  switch (answer) {
    case UiAnswer::Ok:
      return cui::MessageAnswer::Ok;
    case UiAnswer::Cancel:
      return cui::MessageAnswer::Cancel;
    case UiAnswer::Yes:
      return cui::MessageAnswer::Yes;
    case UiAnswer::No:
      return cui::MessageAnswer::No;
  }
  return cui::MessageAnswer::Ok;
}

}  // namespace

// The owner is not part of the request: Ask and Post resolve it and pass it separately.
cui::MessageRequest ToMessageRequest(const UiMessage& message) {
  cui::MessageRequest request;
  request.objectName = Text(message.id);
  request.title = Text(message.title);
  request.text = Text(message.text);
  request.icon = IconOf(message.icon);
  request.buttons = ButtonsOf(message.buttons);
  request.defaultAnswer = AnswerOf(message.defaultAnswer);
  return request;
}

// The buttons are needed because Retry, Abort and Ignore have no counterpart in the port.
// ButtonsOf never asks for them, but should one arrive, the result is the escape answer of the set
// that was shown.
UiAnswer ToUiAnswer(cui::MessageAnswer answer, UiButtons buttons) {
  switch (answer) {
    case cui::MessageAnswer::Ok:
      return UiAnswer::Ok;
    case cui::MessageAnswer::Yes:
      return UiAnswer::Yes;
    case cui::MessageAnswer::No:
      return UiAnswer::No;
    case cui::MessageAnswer::Cancel:
      return UiAnswer::Cancel;
    case cui::MessageAnswer::Retry:
    case cui::MessageAnswer::Abort:
    case cui::MessageAnswer::Ignore:
      break;
  }
  return EscapeAnswer(buttons);
}

WindowsPort::WindowsPort(cui::MessageBoxes& messages, AddinLauncher& launcher, CSyncProgress* progress)
    : messages_(messages), launcher_(launcher), progress_(progress) {}

// A message for the progress window falls back to the active window while there is no progress
// window. The result can be null, as Qt has no active window when another application is in front.
QWidget* WindowsPort::Owner(UiOwner owner) const {
  if (owner == UiOwner::ProgressWindow && progress_ != nullptr) return progress_;
  return QApplication::activeWindow();
}

UiAnswer WindowsPort::Ask(const UiMessage& message) {
  return ToUiAnswer(messages_.ask(Owner(message.owner), ToMessageRequest(message)), message.buttons);
}

// The box's answer is dropped, since Post has none to give back.
void WindowsPort::Post(const UiMessage& message) { messages_.ask(Owner(message.owner), ToMessageRequest(message)); }

// Like the two retry dialogs below, this belongs to the run and so asks for the progress window as
// owner; Owner supplies the fallback.
SyncPromptAnswer WindowsPort::AskSyncPrompt(const std::string& folderText) {
  return launcher_.SyncPrompt(Owner(UiOwner::ProgressWindow), Text(folderText));
}

bool WindowsPort::ShowServerDetails() { return launcher_.ServerDetails(Owner(UiOwner::ProgressWindow)); }

bool WindowsPort::ShowLoginDetails() { return launcher_.LoginDetails(Owner(UiOwner::ProgressWindow)); }

// Without a window no row exists and -1 stands in for its cookie. StepEnded drops its call as well
// while there is no window, so the cookie is not looked at.
int WindowsPort::StepStarted(const std::string& text) { return progress_ ? progress_->AddStep(Text(text)) : -1; }

void WindowsPort::StepEnded(int cookie, StepStatus status, const std::string& text) {
  if (progress_) progress_->EndStep(cookie, status, Text(text));
}

void WindowsPort::SetLastStepText(const std::string& text) {
  if (progress_) progress_->SetLastStepText(Text(text));
}

void WindowsPort::SetProgressRange(int range) {
  if (progress_) progress_->SetProgressRange(range);
}

void WindowsPort::SetProgressPosition(int position) {
  if (progress_) progress_->SetProgressPosition(position);
}

void WindowsPort::RunStarted() {
  if (progress_) progress_->OnRunStarted();
}

void WindowsPort::RunFinished(RunOutcome outcome) {
  if (progress_) progress_->OnRunFinished(outcome);
}

// Only stops the timer: this port has no call that arms it.
void WindowsPort::StopAutoSync() {
  if (progress_) progress_->StopAutoSyncTimer();
}

}  // namespace korvel::addin::ui
