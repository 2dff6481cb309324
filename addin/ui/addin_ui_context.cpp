// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/addin_ui_context.h"

namespace korvel::addin::ui {

// Fills in message box and balloon requests and passes them to the context's message service, so
// that windows supply only what differs. Boxes get the add-in's caption, copied by its length so
// that no closing zero is needed, while balloons take a title from the caller.
common::ui::MessageAnswer ShowMessage(const AddinUiContext& context, QWidget* parent, const QString& objectName,
                                      const QString& text, common::ui::MessageIcon icon,
                                      common::ui::MessageButtons buttons, common::ui::MessageAnswer defaultAnswer) {
  common::ui::MessageRequest request;
  request.objectName = objectName;
  request.title = QString::fromUtf8(kAddinCaption.data(), static_cast<qsizetype>(kAddinCaption.size()));
  request.text = text;
  request.icon = icon;
  request.buttons = buttons;
  request.defaultAnswer = defaultAnswer;
  return context.messages.ask(parent, request);
}

void ShowBalloon(const AddinUiContext& context, QWidget* field, const QString& title, const QString& text,
                 common::ui::MessageIcon icon) {
  // A null field is allowed: the focus then stays where it is and the request carries a null
  // control.
  if (field != nullptr) field->setFocus(Qt::OtherFocusReason);
  common::ui::BalloonRequest request;
  request.control = field;
  request.title = title;
  request.text = text;
  request.icon = icon;
  context.messages.balloon(request);
}

}  // namespace korvel::addin::ui
