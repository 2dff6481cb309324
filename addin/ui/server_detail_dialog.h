// SPDX-License-Identifier: Apache-2.0
#pragma once
// CServerDetail ("Server details"): the retry dialog that a failed connect opens when the user
// chose "Prompt for server details". It shows the stored address, the secure switch and the
// port of that switch. OK tests the typed server without blocking the window (a connect of its
// own); only when that succeeded does it keep the address, the port (the SSL port when the
// switch is on) and the switch, save the settings and close. A failed test keeps it open with a
// balloon on the address.
//
// Thread rule: UI thread only. Open it through AddinLauncher::ServerDetails.
#include <QDialog>

#include "addin/ui/addin_ui_context.h"
#include "addin/ui/background_check.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace korvel::addin::ui {

class CServerDetail final : public QDialog {
 public:
  CServerDetail(AddinUiContext& context, QWidget* parent = nullptr);

  // The test of the typed server (tests wait for it).
  BackgroundCheck& check() { return check_; }

 protected:
  void accept() override;

 private:
  void OnSecurityClicked();
  void OnChecked(const CheckResult& result, bool secure, const std::string& address, int port);
  void SetBusy(bool busy);

  AddinUiContext& context_;
  QLineEdit* address_ = nullptr;
  QCheckBox* secure_ = nullptr;
  QSpinBox* port_ = nullptr;
  QWidget* ok_ = nullptr;
  BackgroundCheck check_;
};

}  // namespace korvel::addin::ui
