// SPDX-License-Identifier: Apache-2.0
#pragma once
// CSyncPrompt ("Item conflicts"): asked by the folder synchronisation before it throws away a
// local change the user has no right to send. Continue, Ignore or Cancel, and "Do this for all
// folders". The close box and Escape answer Cancel.
//
// Thread rule: UI thread only. Open it through AddinLauncher::SyncPrompt.
#include <QDialog>
#include <QString>

#include "addin/ui_port.h"

class QCheckBox;

namespace korvel::addin::ui {

class CSyncPrompt final : public QDialog {
 public:
  // The text names the folder by its display text ("Tasks", "Amy Pond(amy): Tasks").
  explicit CSyncPrompt(const QString& folderText, QWidget* parent = nullptr);

  // The button that closed the dialog and the check box then (Cancel until it closed).
  SyncPromptAnswer answer() const { return answer_; }

 protected:
  void done(int result) override;

 private:
  void Close(SyncPromptAnswer::Button button);

  QCheckBox* forAll_ = nullptr;
  SyncPromptAnswer answer_;
};

// The prompt's text for a folder.
QString SyncPromptText(const QString& folderText);

}  // namespace korvel::addin::ui
