// SPDX-License-Identifier: Apache-2.0
#include "console/console_messages.h"

#include "console/dialogs/console_context.h"

namespace korvel::console {

// Gives the console's questions and warnings one common form. ShowConsoleMessage packs the
// caller's text and the fixed caption into a request and returns the answer of the given
// MessageBoxes unchanged. AskYesNo builds on it and reduces the answer to a bool, while
// ServerControlFailureText only composes a text and shows nothing itself.
common::ui::MessageAnswer ShowConsoleMessage(common::ui::MessageBoxes& messages, QWidget* parent,
                                             const char* objectName, const QString& text,
                                             common::ui::MessageIcon icon, common::ui::MessageButtons buttons,
                                             common::ui::MessageAnswer defaultAnswer) {
  common::ui::MessageRequest request;
  request.objectName = QString::fromLatin1(objectName);
  request.title = QString::fromLatin1(kConsoleCaption);
  request.text = text;
  request.icon = icon;
  request.buttons = buttons;
  request.defaultAnswer = defaultAnswer;
  return messages.ask(parent, request);
}

bool AskYesNo(common::ui::MessageBoxes& messages, QWidget* parent, const char* objectName, const QString& text) {
  // Only an explicit Yes gives true; whatever other answer comes back counts as No.
  return ShowConsoleMessage(messages, parent, objectName, text, common::ui::MessageIcon::Question,
                            common::ui::MessageButtons::YesNo,
                            common::ui::MessageAnswer::No) == common::ui::MessageAnswer::Yes;
}

QString ServerControlFailureText(bool start, const std::string& reason) {
  const QString failed =
      start ? QStringLiteral("Unable to Start the Korvel Service!") : QStringLiteral("Unable to Stop the Korvel Service!");
  return failed + QStringLiteral("\n\n") + QString::fromStdString(reason);
}

}  // namespace korvel::console
