// SPDX-License-Identifier: Apache-2.0
// korvel-host-picture: KorvelHost with the Korvel add-in loaded by its manifest, on a small
// sample store, drawn without a display into a PNG file (the picture in README.md).
// Usage: korvel-host-picture MODULE.so OUT.png
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "addin/addin_config.h"
#include "addin/client_ini.h"
#include "common/ui/qt_message_boxes.h"
#include "host/addin_loader.h"
#include "host/folder_tree.h"
#include "host/host_dialogs.h"
#include "host/host_shell.h"
#include "host/items/item_files.h"
#include "platform/store/store.h"

namespace {

using namespace korvel;

// The start time doubles as the UID, so events need different start times to stay distinct. Lines
// end in CRLF as iCalendar requires, and the trailing Z marks the times as UTC.
std::string Event(const char* subject, const char* start, const char* end) {
  return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Korvel//picture//EN\r\nBEGIN:VEVENT\r\nUID:") + start +
         "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:" + subject + "\r\nDTSTART:" + start + "\r\nDTEND:" + end +
         "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A store of a user who configured the add-in (so that no wizard opens), with a few items.
bool FillStore(const std::string& path) {
  addin::CClientIni ini(addin::ClientIniPaths::Default());
  addin::CAddinConfig config(ini);
  platform::store::Session session;
  session.Logon(path);
  platform::store::Store store = session.Stores().DefaultStore();
  platform::store::Folder root = store.RootFolder();
  // The settings are changed first and then written to the root folder by SaveToStore, so the
  // stored copy includes the configured flag.
  config.Change([](addin::AddinSettings& s) {
    s.serverAddress = "korvel.example.org";
    s.userName = "ann";
    s.configured = 1;
  });
  config.SaveToStore(root);
  platform::store::Folder calendar = store.GetDefaultFolder(platform::store::kFolderCalendar);
  std::string error;
  const struct {
    const char* subject;
    const char* start;
    const char* end;
  } events[] = {{"Team meeting", "20261221T090000Z", "20261221T100000Z"},
                {"Quarterly review", "20261222T130000Z", "20261222T150000Z"},
                {"Dentist", "20261223T081500Z", "20261223T090000Z"},
                {"Project kick-off", "20261228T100000Z", "20261228T113000Z"}};
  for (const auto& event : events) {
    // Each event is imported as if it were an .ics file named after its subject. The first failure
    // ends the filling, and main then stops before any window is opened.
    if (!host::items::ImportBytes(calendar, std::string(event.subject) + ".ics",
                                  Event(event.subject, event.start, event.end), error)) {
      std::fprintf(stderr, "korvel-host-picture: %s\n", error.c_str());
      return false;
    }
  }
  platform::store::Folder contacts = store.GetDefaultFolder(platform::store::kFolderContacts);
  host::items::ImportBytes(contacts, "chen.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Chen Wei\r\nEND:VCARD\r\n", error);
  // IPF.Appointment is the container class of calendar folders, so the new subfolder is a calendar
  // like its parent.
  calendar.Folders().Add("Projects", "IPF.Appointment");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: korvel-host-picture MODULE.so OUT.png\n");
    return 2;
  }
  // Outlives the shell declared further down, so the temporary home is removed only after the
  // shell is destroyed. The home and all XDG variables point to this one folder and are set before
  // any host or add-in code runs.
  QTemporaryDir home;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    ::setenv(name, home.path().toUtf8().constData(), 1);
  }
  ::setenv("KORVEL_HOST_MACHINE_ADDINS", (home.path() + "/machine").toUtf8().constData(), 1);
  // Set regardless of the caller's environment, and before QApplication reads it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  std::string error;
  char resolved[4096];
  // Turns the argument into an absolute path without symbolic links. If it cannot be resolved, the
  // argument is used as typed and registration decides whether to go on.
  const std::string module = ::realpath(argv[1], resolved) ? resolved : argv[1];
  // Registration comes before the shell is opened, so that the add-in is known by the time add-ins
  // are loaded.
  if (platform::host::Failed(host::RegisterModule(module, true, false, error))) {
    std::fprintf(stderr, "korvel-host-picture: %s\n", error.c_str());
    return 1;
  }
  host::HostOptions options;
  options.storePath = (home.path() + "/store.db").toStdString();
  // The store is filled before the shell opens it, and the session used for that has gone out of
  // scope when FillStore returns.
  if (!FillStore(options.storePath)) return 1;

  common::ui::QtMessageBoxes messages;
  host::QtHostDialogs dialogs;
  host::HostShell shell(options, messages, dialogs);
  if (!shell.Open(error)) {
    std::fprintf(stderr, "korvel-host-picture: %s\n", error.c_str());
    return 1;
  }
  shell.window().resize(900, 520);
  shell.Show();
  // An add-in that failed to load ends the run with its message, instead of yielding a picture
  // without it.
  for (const host::AddinStatus& status : shell.addins().statuses()) {
    if (status.state != host::AddinStatus::State::kLoaded) {
      std::fprintf(stderr, "korvel-host-picture: %s did not load: %s\n", status.name.c_str(), status.message.c_str());
      return 1;
    }
  }
  shell.window().folderTree()->Select(shell.store().GetDefaultFolder(platform::store::kFolderCalendar).EntryID());
  // The timer can fire only once exec() below is running, which leaves 200 ms for layout and
  // painting. Capturing by reference works because main stays in exec() until the callback calls
  // exit.
  QTimer::singleShot(200, [&] {
    const bool saved = shell.window().grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
    if (!saved) std::fprintf(stderr, "korvel-host-picture: cannot write %s\n", argv[2]);
    // Closed after the capture, as the picture needs the window still open.
    shell.Close();
    // Makes exec() return this value, which becomes the exit status of the program: 0 if the file
    // was written, otherwise 1.
    QApplication::exit(saved ? 0 : 1);
  });
  return QApplication::exec();
}
