// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Security page of the server settings sheet: whether users may administer access to their
// own folders by default (UserCanAdminFolderAcces), and the exception users, who get the
// opposite rule (their own dialog, which saves by itself).
//
// Thread rule: UI thread only.
#include "console/dialogs/server_setting_page.h"

class QPushButton;
class QRadioButton;

namespace korvel::console {

class CServerSettingSecurity final : public ServerSettingPage {
 public:
  CServerSettingSecurity(ConsoleContext& context, DialogMessages& messages, QWidget* parent);

  QString HelpTopic() const override { return QStringLiteral("administrator/Settings/security.html"); }

  QRadioButton* usersCan() const { return can_; }
  QRadioButton* usersCannot() const { return cannot_; }
  QPushButton* exceptions() const { return exceptions_; }

 protected:
  void Fill(const common::SettingsRecord& record) override;
  void Store(common::SettingsRecord& record) const override;
  int Columns() const override { return 4; }

 private:
  QRadioButton* can_ = nullptr;
  QRadioButton* cannot_ = nullptr;
  QPushButton* exceptions_ = nullptr;
};

}  // namespace korvel::console
