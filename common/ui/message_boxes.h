// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one way the windows of the console and of the add-in tell a person something or ask a
// question: message boxes and the balloon tip on a control. Windows hold a MessageBoxes& and
// never call QMessageBox directly, so a test replaces this with a recording fake and asserts
// what the person would have seen (object name, title, text) and which answer came back.
//
// Thread rule: UI thread only. Code on another thread goes through its own port, which hands
// the call to the UI thread.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace korvel::common::ui {

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

enum class MessageAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct MessageRequest {
  QString objectName;  // names the box, so that a test can tell two boxes of one title apart
  QString title;
  QString text;
  MessageIcon icon = MessageIcon::Information;
  MessageButtons buttons = MessageButtons::Ok;
  MessageAnswer defaultAnswer = MessageAnswer::Ok;
};

struct BalloonRequest {
  QPointer<QWidget> control;  // the control the balloon points at; nothing is shown without one
  QString title;
  QString text;
  MessageIcon icon = MessageIcon::Error;
  int timeoutSeconds = 0;  // 0: until the person does something
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;

  // Shows a box and returns the button the person chose; closing the box without a choice
  // answers Cancel where the buttons have one, else No, else Ok.
  virtual MessageAnswer ask(QWidget* parent, const MessageRequest& request) = 0;

  // Shows one balloon at a time: a new one replaces the one shown.
  virtual void balloon(const BalloonRequest& request) = 0;
  virtual void hideBalloon() = 0;
};

// What closing a box without a choice answers, for the given buttons.
MessageAnswer EscapeAnswer(MessageButtons buttons);

}  // namespace korvel::common::ui
