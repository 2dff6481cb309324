// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's message boxes: the caption "Korvel Administrator" and the box's object name, by
// which tests tell the boxes apart.
#include <QString>

#include <string>

#include "common/ui/message_boxes.h"

namespace korvel::console {

common::ui::MessageAnswer ShowConsoleMessage(common::ui::MessageBoxes& messages, QWidget* parent,
                                             const char* objectName, const QString& text,
                                             common::ui::MessageIcon icon,
                                             common::ui::MessageButtons buttons = common::ui::MessageButtons::Ok,
                                             common::ui::MessageAnswer defaultAnswer = common::ui::MessageAnswer::Ok);

// A question with Yes and No, No the default; true for Yes.
bool AskYesNo(common::ui::MessageBoxes& messages, QWidget* parent, const char* objectName, const QString& text);

// "Unable to Start the Korvel Service!" (or Stop) and the server program's reason.
QString ServerControlFailureText(bool start, const std::string& reason);

}  // namespace korvel::console
