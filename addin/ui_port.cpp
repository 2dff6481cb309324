// SPDX-License-Identifier: Apache-2.0
#include "addin/ui_port.h"

namespace korvel::addin {

// Picks the most cautious button the set offers; Ok leaves the switch, so a value outside the enum
// also gets Ok.
UiAnswer EscapeAnswer(UiButtons buttons) {
  switch (buttons) {
    case UiButtons::OkCancel:
    case UiButtons::YesNoCancel:
      return UiAnswer::Cancel;
    case UiButtons::YesNo:
      return UiAnswer::No;
    case UiButtons::Ok:
      break;
  }
  return UiAnswer::Ok;
}

}  // namespace korvel::addin
