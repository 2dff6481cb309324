// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/desktop_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

#include "common/paths.h"

namespace korvel::console {

namespace {

// Hands addresses and programs to Qt, and turns a help topic into a checked local file before it
// is opened. A topic goes through HelpTopicFile, which matches its prefix and refuses unsuitable
// page paths; OpenHelpTopic then asks for an existing file and calls the opener it was given. The
// one opener object keeps no state and is made on first use.
class QtDesktopOpener final : public DesktopOpener {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  bool StartProgram(const QString& program, const QStringList& arguments, int& code, QString& error) override {
    code = 0;
    const QFileInfo info(program);
    // A bare name is left to the search in PATH. The file checks would look for it in the current
    // folder, so they apply only to a name with a slash.
    const bool named = program.contains(QLatin1Char('/'));
    if (named && !info.exists()) {
      code = ENOENT;
      error = QStringLiteral("not found");
      return false;
    }
    if (named && !info.isExecutable()) {
      code = EACCES;
      error = QStringLiteral("permission denied");
      return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached()) return true;
    error = process.errorString();
    // Tells a bare name that PATH does not hold from other failures, for which code stays 0.
    if (!named && QStandardPaths::findExecutable(program).isEmpty()) code = ENOENT;
    return false;
  }
};

}  // namespace

DesktopOpener& SystemDesktopOpener() {
  static QtDesktopOpener opener;
  return opener;
}

QString HelpTopicFile(const QString& programFolder, const QString& topic) {
  struct HelpFile {
    const char* name;
    const char* folder;
  };
  static constexpr HelpFile kHelpFiles[] = {{"Korvel.CHM::/", "Korvel"}, {"KorvelClient.CHM::/", "KorvelClient"}};
  QString rest = topic;
  // One leading separator is dropped; a second one stays and then matches no prefix.
  if (rest.startsWith(QLatin1Char('\\')) || rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
  for (const HelpFile& file : kHelpFiles) {
    const QString prefix = QString::fromLatin1(file.name);
    if (!rest.startsWith(prefix, Qt::CaseInsensitive)) continue;
    // Topics name their folders as the help files do ("Public%20Folders"); the checks below see
    // the decoded path, so that no escaped ".." slips through.
    const QString page =
        QUrl::fromPercentEncoding(rest.mid(prefix.size()).toUtf8()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (page.isEmpty() || page.startsWith(QLatin1Char('/'))) return {};
    for (const QString& part : page.split(QLatin1Char('/'))) {
      // split() keeps empty parts, so "a//b.html" and "a/" are refused here as well as the dot
      // names.
      if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".")) return {};
    }
    const QString helpFolder = QString::fromStdString(common::HelpFolderFor(programFolder.toStdString()));
    return QDir(helpFolder).filePath(QString::fromLatin1(file.folder) + QLatin1Char('/') + page);
  }
  return {};
}

bool OpenHelpTopic(DesktopOpener& opener, const QString& topic) {
  const QString file = HelpTopicFile(QString::fromStdString(common::GetProgramFolder()), topic);
  if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
  return opener.OpenUrl(QUrl::fromLocalFile(file));
}

}  // namespace korvel::console
