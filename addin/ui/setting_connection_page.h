// SPDX-License-Identifier: Apache-2.0
#pragma once
// CSettingConnection ("Connection"): the server, the secure switch and its port, the password,
// and what a failed connection does. Apply keeps them and saves the settings, only when
// something on the page changed; the password only when it was typed (a stored password that
// cannot be read here is never overwritten by the empty field). "Reconfig" asks for the
// password (CReconfigDlg) and then throws the configuration away and closes the sheet.
//
// Thread rule: UI thread only.
#include "addin/ui/addin_ui_context.h"
#include "addin/ui/sheet_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace korvel::addin::ui {

class CSettingConnection final : public SheetPage {
  Q_OBJECT

 public:
  CSettingConnection(AddinUiContext& context, QWidget* parent = nullptr);

  bool Apply() override;
  QString HelpTopic() const override { return QStringLiteral("connecting_server.html"); }
  bool modified() const { return modified_; }

 protected:
  void Initialise() override;

 private:
  void MarkModified();
  void OnSecurityClicked();
  void OnReconfig();
  void ShowPort();

  AddinUiContext& context_;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* server_ = nullptr;
  QCheckBox* secure_ = nullptr;
  QSpinBox* port_ = nullptr;
  QComboBox* onFailure_ = nullptr;
  QPushButton* reconfig_ = nullptr;
  bool modified_ = false;
  bool passwordTyped_ = false;
};

}  // namespace korvel::addin::ui
