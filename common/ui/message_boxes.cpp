// SPDX-License-Identifier: Apache-2.0
#include "common/ui/message_boxes.h"

namespace korvel::common::ui {

// Maps each button set to the one of its own answers that a dismissed box reports;
// AbortRetryIgnore has neither Cancel nor No, so it gives Abort.
MessageAnswer EscapeAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return MessageAnswer::Ok;
    case MessageButtons::YesNo:
      return MessageAnswer::No;
    case MessageButtons::AbortRetryIgnore:
      return MessageAnswer::Abort;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
    case MessageButtons::RetryCancel:
      return MessageAnswer::Cancel;
  }
  return MessageAnswer::Cancel;
}

}  // namespace korvel::common::ui
