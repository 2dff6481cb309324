// SPDX-License-Identifier: Apache-2.0
#include "console/save_file_picker.h"

#include <QFileDialog>
#include <QFileInfo>

namespace korvel::console {

namespace {

// Asks for a save path with a file dialog made afresh for each call, so no choice or filter
// carries over in the object. The call blocks until the dialog closes.
class DialogSaveFilePicker final : public SaveFilePicker {
 public:
  QString PickSavePath(QWidget* parent, const QString& filter, const QString& suffix) override {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // The emptiness test also protects front() below, which needs at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
  }
};

}  // namespace

std::unique_ptr<SaveFilePicker> MakeDialogSaveFilePicker() { return std::make_unique<DialogSaveFilePicker>(); }

}  // namespace korvel::console
