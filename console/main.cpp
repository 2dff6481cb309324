// SPDX-License-Identifier: Apache-2.0
// KorvelAdministrator: the administrator's console.
#include <QApplication>
#include <QSettings>

#include "common/admin_data/support_contact.h"
#include "common/ui/qt_message_boxes.h"
#include "console/about_box.h"
#include "console/console_launcher.h"
#include "console/main_frame.h"
#include "console/save_file_picker.h"
#include "console/single_instance.h"
#include "console/startup.h"
#include "console/tray_port.h"

// Starts the console: it claims the single instance, loads the stored addresses, connects by way
// of a temporary context, and then builds the main frame and runs the event loop. One launcher
// serves both phases and is given a new context between them. The locals are destroyed in reverse
// order, so the frame goes before the tray, picker, server control and state it was handed.
int main(int argc, char** argv) {
  using namespace korvel;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvel Administrator"));
  QApplication::setOrganizationName(QStringLiteral("Korvel"));
  // Closing the window hides it to the tray; only Exit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  console::SingleInstance instance;
  // When the instance cannot be acquired, the process ends with code 0 before it reads settings or
  // connects.
  if (!instance.Acquire()) return 0;

  QSettings settings(QStringLiteral("Korvel"), QStringLiteral("KorvelAdministrator"));
  common::SetSupportAddress(settings.value(QStringLiteral("SupportAddress")).toString().toStdString());
  console::SetHomePageAddress(settings.value(QStringLiteral("HomePage")).toString());

  common::ui::QtMessageBoxes messages;
  console::ConsoleState state;
  console::ConsoleLauncher launcher(messages);
  std::unique_ptr<console::ServerControl> server = console::MakeServerControl();
  console::StartupShell startupShell;
  // The frame does not exist yet, so startupShell stands in as the shell while the connection is
  // made.
  console::ConsoleContext startupContext{state, startupShell, launcher, messages, *server,
                                         console::SystemDesktopOpener()};
  launcher.SetContext(&startupContext);
  if (!console::ConnectAtStartup({state, launcher, messages, *server})) return 0;

  std::unique_ptr<console::TrayPort> tray = console::MakeSystemTray();
  std::unique_ptr<console::SaveFilePicker> picker = console::MakeDialogSaveFilePicker();
  console::MainFrame frame({state, launcher, messages, *server, console::SystemDesktopOpener(), *tray, *picker, &settings});
  // The launcher moves to the frame's context and parent before the event loop can deliver a
  // command.
  launcher.SetContext(&frame.context());
  launcher.SetParent(&frame);
  QObject::connect(&instance, &console::SingleInstance::activationRequested, &frame,
                   [&frame] { frame.BringToFront(); });
  QObject::connect(&frame, &console::MainFrame::exitRequested, &app, &QApplication::quit);
  frame.show();
  return app.exec();
}
