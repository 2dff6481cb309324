// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Synchronization page of the server settings sheet: attachments on e-mail and on the other
// items (SyncAttachments bits 2 and 1), and how many weeks of past appointments the clients
// synchronise (SyncAppointments: N weeks from the past as +N; all appointments as -N, N being the
// weeks shown, disabled).
//
// Thread rule: UI thread only.
#include "console/dialogs/server_setting_page.h"

class QCheckBox;
class QRadioButton;

namespace korvel::console {

class UpDownEdit;

class CServerSettingSynchronization final : public ServerSettingPage {
 public:
  CServerSettingSynchronization(ConsoleContext& context, DialogMessages& messages, QWidget* parent);

  bool Check() override;
  QString HelpTopic() const override { return QStringLiteral("administrator/Settings/synchronization.html"); }

  QCheckBox* mailAttachments() const { return mail_; }
  QCheckBox* otherAttachments() const { return other_; }
  QRadioButton* allAppointments() const { return all_; }
  QRadioButton* appointmentsFrom() const { return from_; }
  UpDownEdit* weeks() const { return weeks_; }

 protected:
  void Fill(const common::SettingsRecord& record) override;
  void Store(common::SettingsRecord& record) const override;
  int Columns() const override { return 3; }

 private:
  void EnableWeeks();

  QCheckBox* mail_ = nullptr;
  QCheckBox* other_ = nullptr;
  QRadioButton* all_ = nullptr;
  QRadioButton* from_ = nullptr;
  UpDownEdit* weeks_ = nullptr;
};

}  // namespace korvel::console
