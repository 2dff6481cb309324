// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a console window or dialog is handed when it is made: the shared state, the main window's
// services, the launcher for further dialogs, the message boxes and the server control. The
// objects are owned elsewhere (the console's start-up, or a test) and outlive every window.
#include "common/ui/message_boxes.h"
#include "console/dialogs/console_shell.h"
#include "console/dialogs/console_state.h"
#include "console/dialogs/desktop_opener.h"
#include "console/dialogs/dialog_launcher.h"
#include "console/dialogs/server_control.h"

namespace korvel::console {

struct ConsoleContext {
  ConsoleState& state;
  ConsoleShell& shell;
  DialogLauncher& launcher;
  common::ui::MessageBoxes& messages;
  ServerControl& server;
  DesktopOpener& desktop;  // addresses, folders, programs and help topics
};

// The caption of the console's message boxes.
inline constexpr char kConsoleCaption[] = "Korvel Administrator";

}  // namespace korvel::console
