// SPDX-License-Identifier: Apache-2.0
#pragma once
// Asks the person where to save a file (the CSV exports). The console's picker is the desktop's
// save dialog, which asks before an existing file is replaced; tests answer with a path.
#include <QString>

#include <memory>

class QWidget;

namespace korvel::console {

class SaveFilePicker {
 public:
  virtual ~SaveFilePicker() = default;
  // The chosen path, or empty when the person cancelled. filter as "CSV File (*.csv)",
  // suffix the extension added to a name without one ("csv").
  virtual QString PickSavePath(QWidget* parent, const QString& filter, const QString& suffix) = 0;
};

std::unique_ptr<SaveFilePicker> MakeDialogSaveFilePicker();

}  // namespace korvel::console
