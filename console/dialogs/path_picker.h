// SPDX-License-Identifier: Apache-2.0
#pragma once
// Asks the person for a file to create or a folder (the configuration wizard's "..." buttons).
// The console's picker is the desktop's file dialog; tests answer with a path.
//
// Thread rule: UI thread only; the desktop's picker runs a modal loop.
#include <QString>

class QWidget;

namespace korvel::console {

class PathPicker {
 public:
  virtual ~PathPicker() = default;
  // A file to save as, starting at start; filter as "DataBase File (*.db)", suffix the extension
  // added to a name without one. Empty when the person cancelled.
  virtual QString SaveFile(QWidget* parent, const QString& start, const QString& filter, const QString& suffix) = 0;
  // A folder, starting at start; empty when the person cancelled.
  virtual QString Folder(QWidget* parent, const QString& title, const QString& start) = 0;
};

// The desktop's file dialogs.
PathPicker& DesktopPathPicker();

}  // namespace korvel::console
