// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/dialog_messages.h"

#include "console/dialogs/console_texts.h"

namespace korvel::console {

using common::ui::MessageAnswer;
using common::ui::MessageButtons;
using common::ui::MessageIcon;

// Each message is packed into one request for the context's message boxes, with the field as a
// balloon's target or parent_ as a box's parent. Both database messages go through Warning, so
// they share its caption, icon and single OK button and differ in object name and text. The field
// takes the focus before its balloon is shown.
void DialogMessages::FieldBalloon(QWidget* field, const QString& title, const QString& text) {
  field->setFocus();
  context_.messages.balloon({field, title, text, MessageIcon::Warning, 0});
}

void DialogMessages::DatabaseError() {
  Warning(QStringLiteral("databaseErrorMessage"), QString::fromStdString(context_.state.Db().GetErrorMessage()));
}

void DialogMessages::CannotConnect() {
  Warning(QStringLiteral("cannotConnectMessage"), QString::fromLatin1(kCannotConnectText));
}

void DialogMessages::Warning(const QString& objectName, const QString& text) {
  context_.messages.ask(parent_, {objectName, QString::fromLatin1(kConsoleCaption), text, MessageIcon::Warning,
                                  MessageButtons::Ok, MessageAnswer::Ok});
}

// Only an explicit Yes counts; every other answer gives false.
bool DialogMessages::AskYesNo(const QString& objectName, const QString& text, MessageAnswer defaultAnswer) {
  return context_.messages.ask(parent_, {objectName, QString::fromLatin1(kConsoleCaption), text,
                                         MessageIcon::Question, MessageButtons::YesNo, defaultAnswer}) ==
         MessageAnswer::Yes;
}

}  // namespace korvel::console
