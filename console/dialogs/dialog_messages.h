// SPDX-License-Identifier: Apache-2.0
#pragma once
// The messages a console dialog or one of its pages shows, through the context's MessageBoxes:
// balloons on fields, the data layer's failure text, the connection warning and questions. All
// boxes carry the console's caption.
//
// Thread rule: UI thread only.
#include <QString>
#include <QWidget>

#include "common/ui/message_boxes.h"
#include "console/dialogs/console_context.h"

namespace korvel::console {

class DialogMessages {
 public:
  // parent: the window the boxes belong to; it outlives this object.
  DialogMessages(ConsoleContext& context, QWidget* parent) : context_(context), parent_(parent) {}

  // A validation message on a field: the focus goes there and a balloon points at it.
  void FieldBalloon(QWidget* field, const QString& title, const QString& text);
  // The data layer's text of its last failure ("databaseErrorMessage").
  void DatabaseError();
  // The database cannot be read ("cannotConnectMessage").
  void CannotConnect();
  // A warning box with a text of the dialog's own.
  void Warning(const QString& objectName, const QString& text);
  // A Yes/No question; true for Yes.
  bool AskYesNo(const QString& objectName, const QString& text,
                common::ui::MessageAnswer defaultAnswer = common::ui::MessageAnswer::Yes);

 private:
  ConsoleContext& context_;
  QWidget* parent_;
};

}  // namespace korvel::console
