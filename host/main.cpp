// SPDX-License-Identifier: Apache-2.0
// KorvelHost: the personal-information shell that loads the Korvel add-in (host_shell.h).
#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "common/ui/qt_message_boxes.h"
#include "host/host_dialogs.h"
#include "host/host_options.h"
#include "host/host_shell.h"
#include "host/quit_signals.h"

// Runs either a one-shot command (help, or registering or unregistering a module) or the window
// with its event loop. The one-shot commands return before QApplication is made, so they need no
// display. Otherwise the shell must open before it is shown, and it is closed once the event loop
// has ended. The exit status is 2 for bad arguments, 1 when registration or opening fails, and
// otherwise 0 or the event loop's own.
int main(int argc, char** argv) {
  using namespace korvel::host;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  const auto options = ParseHostOptions(arguments, error);
  if (!options) {
    std::fprintf(stderr, "KorvelHost: %s\n\n%s", error.c_str(), HostUsage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(HostUsage().c_str(), stdout);
    return 0;
  }
  if (!options->registerModule.empty() || !options->unregisterModule.empty()) {
    const bool install = !options->registerModule.empty();
    const std::string& module = install ? options->registerModule : options->unregisterModule;
    if (korvel::platform::host::Failed(RegisterModule(module, install, options->machine, error))) {
      std::fprintf(stderr, "KorvelHost: %s: %s\n", module.c_str(), error.c_str());
      return 1;
    }
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("KorvelHost");
  korvel::common::ui::QtMessageBoxes messages;
  QtHostDialogs dialogs;
  // Declared after the message boxes and dialogs it is given, so it is destroyed before them.
  HostShell shell(*options, messages, dialogs);
  // A logout or Ctrl-C closes the window as a person would, so that the add-ins stop properly.
  QuitSignals quitSignals;
  QObject::connect(&quitSignals, &QuitSignals::requested, [&shell] { shell.RequestClose(); });
  if (!shell.Open(error)) {
    std::fprintf(stderr, "KorvelHost: %s\n", error.c_str());
    korvel::common::ui::MessageRequest request;
    request.objectName = "StoreError";
    request.title = "KorvelHost";
    request.text = QString::fromStdString(error);
    request.icon = korvel::common::ui::MessageIcon::Error;
    // Shown as a box as well, for a person who started the host without a terminal.
    messages.ask(nullptr, request);
    return 1;
  }
  shell.Show();
  const int status = app.exec();
  shell.Close();
  return status;
}
