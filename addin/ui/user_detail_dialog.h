// SPDX-License-Identifier: Apache-2.0
#pragma once
// CUserDetail ("Login details"): the retry dialog that a refused password opens when the user
// chose "Prompt for server details". It shows the user (not editable) and the stored password.
// OK logs in with the typed password on a connection of its own without blocking the window;
// only when that login passed does it keep the password, save the settings and close. A failed
// connect or login keeps it open with a balloon on the password.
//
// Thread rule: UI thread only. Open it through AddinLauncher::LoginDetails.
#include <QDialog>

#include "addin/ui/addin_ui_context.h"
#include "addin/ui/background_check.h"

class QLineEdit;

namespace korvel::addin::ui {

class CUserDetail final : public QDialog {
 public:
  CUserDetail(AddinUiContext& context, QWidget* parent = nullptr);

  BackgroundCheck& check() { return check_; }

 protected:
  void accept() override;

 private:
  void OnChecked(const CheckResult& result, const std::string& password);
  void SetBusy(bool busy);

  AddinUiContext& context_;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QWidget* ok_ = nullptr;
  BackgroundCheck check_;
};

}  // namespace korvel::addin::ui
