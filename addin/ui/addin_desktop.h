// SPDX-License-Identifier: Apache-2.0
#pragma once
// Opening things on the person's desktop from the add-in's windows: a help topic of the
// add-in's help pages, and a folder (the log folder) in the desktop's file manager. Windows
// hold an AddinDesktop& so that a test records what would have opened.
//
// Thread rule: UI thread only; nothing waits for the opened program.
#include <QString>
#include <QUrl>

namespace korvel::addin::ui {

class AddinDesktop {
 public:
  virtual ~AddinDesktop() = default;
  // Opens the address with the desktop's default program; false when that failed.
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// QDesktopServices.
AddinDesktop& SystemAddinDesktop();

// The page of a help topic ("granting_access.html"): KorvelClient/<topic> in the add-in's help
// folder (common::HelpFolder: "help" beside the module, or the installed one).
QUrl HelpTopicUrl(const QString& topic);

// Opens the help topic; false when it could not be opened.
bool OpenHelpTopic(AddinDesktop& desktop, const QString& topic);

}  // namespace korvel::addin::ui
