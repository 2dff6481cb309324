// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/path_picker.h"

#include <QFileDialog>

namespace korvel::console {

namespace {

// Answers the picker's questions with Qt's modal dialogs; one object without state of its own
// serves every caller in the process.
class DesktopPicker final : public PathPicker {
 public:
  QString SaveFile(QWidget* parent, const QString& start, const QString& filter, const QString& suffix) override {
    QFileDialog dialog(parent, QString(), start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt adds this only to a name typed without an extension: with "db", the name "data" comes
    // back as "data.db".
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // choosing an existing database is asked about later
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
  }
  QString Folder(QWidget* parent, const QString& title, const QString& start) override {
    return QFileDialog::getExistingDirectory(parent, title, start);
  }
};

}  // namespace

PathPicker& DesktopPathPicker() {
  // Built on the first call and kept until the process ends; callers borrow the reference and must
  // not delete it.
  static DesktopPicker picker;
  return picker;
}

}  // namespace korvel::console
