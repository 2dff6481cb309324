// SPDX-License-Identifier: Apache-2.0
#pragma once
// Opening things on the person's desktop: an address or a file in its default program, another
// program with an argument list (never a shell command line), and the console's help topics.
// Windows hold a DesktopOpener& so that a test records what would have opened.
//
// Thread rule: UI thread only; nothing blocks until the opened program ends.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace korvel::console {

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // Opens the address (web address, mail address, local file or folder) with the desktop's
  // default program. False when the desktop has none or it could not be started.
  virtual bool OpenUrl(const QUrl& url) = 0;
  // Starts the program detached with the arguments as they are. False when it could not be
  // started; error then says why ("not found", "permission denied", ...) and code is the
  // errno-like reason (ENOENT, EACCES, ...; 0 when unknown).
  virtual bool StartProgram(const QString& program, const QStringList& arguments, int& code, QString& error) = 0;
};

// The opener of the running console: QDesktopServices and QProcess.
DesktopOpener& SystemDesktopOpener();

// The file a help topic path names. "\\Korvel.CHM::/a/b.html" (or "/Korvel.CHM::/a/b.html")
// names "Korvel/a/b.html" in the help folder of a program in programFolder
// (common::HelpFolderFor: "help" beside it in the build tree, the installed help folder
// otherwise), "\\KorvelClient.CHM::/..." the add-in's "KorvelClient/..."; the part after "::"
// is percent-decoded ("Public%20Folders" names "Public Folders") and must stay inside that
// folder (no ".."). Empty for a path of another form.
QString HelpTopicFile(const QString& programFolder, const QString& topic);

// Opens a help topic; false (and nothing opened) when the path has another form or the page
// is missing.
bool OpenHelpTopic(DesktopOpener& opener, const QString& topic);

}  // namespace korvel::console
