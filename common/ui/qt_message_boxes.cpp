// SPDX-License-Identifier: Apache-2.0
#include "common/ui/qt_message_boxes.h"

#include <QMessageBox>

#include <array>

#include "common/ui/balloon_tip.h"

namespace korvel::common::ui {
namespace {

// Turns a MessageRequest into a modal QMessageBox and its result back into a MessageAnswer, and
// hands balloon calls straight to the balloon functions. One table pairs Qt buttons with answers
// and is read both ways: ask finds the default button by answer before the box runs, and the
// answer by button afterwards. A result that matches no pair falls back to EscapeAnswer for the
// same button set.
struct ButtonAnswer {
  QMessageBox::StandardButton button;
  MessageAnswer answer;
};

// A new MessageAnswer needs a row here; without one ButtonOf gives NoButton for it and no click
// can return it.
constexpr std::array kButtonAnswers{
    ButtonAnswer{QMessageBox::Ok, MessageAnswer::Ok},
    ButtonAnswer{QMessageBox::Cancel, MessageAnswer::Cancel},
    ButtonAnswer{QMessageBox::Yes, MessageAnswer::Yes},
    ButtonAnswer{QMessageBox::No, MessageAnswer::No},
    ButtonAnswer{QMessageBox::Retry, MessageAnswer::Retry},
    ButtonAnswer{QMessageBox::Abort, MessageAnswer::Abort},
    ButtonAnswer{QMessageBox::Ignore, MessageAnswer::Ignore},
};

QMessageBox::StandardButtons ButtonsOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return QMessageBox::Ok;
    case MessageButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageButtons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

QMessageBox::StandardButton ButtonOf(MessageAnswer answer) {
  for (const auto& pair : kButtonAnswers) {
    if (pair.answer == answer) return pair.button;
  }
  return QMessageBox::NoButton;
}

QMessageBox::Icon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None:
      return QMessageBox::NoIcon;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageAnswer QtMessageBoxes::ask(QWidget* parent, const MessageRequest& request) {
  QMessageBox box(IconOf(request.icon), request.title, request.text, ButtonsOf(request.buttons),
                  parent);
  box.setObjectName(request.objectName);
  // Left to itself Qt guesses the format and would render text that looks like markup instead of
  // showing it literally.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(ButtonOf(request.defaultAnswer));
  // Runs a nested event loop, so other UI events are handled before this returns the chosen
  // button's StandardButton value.
  const int chosen = box.exec();
  for (const auto& pair : kButtonAnswers) {
    if (pair.button == chosen) return pair.answer;
  }
  return EscapeAnswer(request.buttons);
}

void QtMessageBoxes::balloon(const BalloonRequest& request) { ShowBalloon(request); }

void QtMessageBoxes::hideBalloon() { HideBalloon(); }

}  // namespace korvel::common::ui
