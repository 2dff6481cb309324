// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/password_choice.h"

#include "common/password.h"
#include "console/dialogs/console_codes.h"

namespace korvel::console {

// Turns the password state into one step and asks or writes nothing itself; the first rule that
// matches returns, so a checked authentication box wins over any typed text.
PasswordChoice ChoosePassword(const PasswordState& state) {
  const bool wasSystemChecked = state.stored == common::kOsAccountPassword;
  if (state.systemChecks) {
    return {PasswordStep::Write, std::string(common::kOsAccountPassword), user_icon::kCheckedBySystem};
  }
  const int icon = wasSystemChecked ? user_icon::kOrdinary : user_icon::kNone;
  if (!state.typed) {
    // With "-1" stored there is no digest to fall back on, so an untouched field cannot mean Keep
    // here.
    if (wasSystemChecked) return {PasswordStep::AskNew, {}, icon};
    return {PasswordStep::Keep, {}, icon};
  }
  if (state.text.empty()) {
    // Typed and deleted again over an empty password changes nothing.
    if (state.stored.empty()) return {PasswordStep::Keep, {}, icon};
    return {PasswordStep::ConfirmEmpty, {}, icon};
  }
  return {PasswordStep::Write, common::HashPassword(state.text), icon};
}

}  // namespace korvel::console
