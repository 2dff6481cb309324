// SPDX-License-Identifier: Apache-2.0
#pragma once
// CReconfigDlg ("Remove user"): the password question before the connection page throws the
// configuration away. OK closes only when the typed text is the stored password exactly; a
// wrong one keeps the dialog open with a balloon on the field. A stored password that cannot be
// read here matches nothing (not even an empty text).
//
// Thread rule: UI thread only. Open it through AddinLauncher::Reconfig.
#include <QDialog>

#include "addin/ui/addin_ui_context.h"

class QLineEdit;

namespace korvel::addin::ui {

class CReconfigDlg final : public QDialog {
 public:
  CReconfigDlg(AddinUiContext& context, QWidget* parent = nullptr);

 protected:
  void accept() override;

 private:
  AddinUiContext& context_;
  QLineEdit* password_ = nullptr;
};

}  // namespace korvel::addin::ui
