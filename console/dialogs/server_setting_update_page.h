// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Update page of the server settings sheet: how often the clients synchronise (minutes) and
// whether they may set their own schedule (SyncFrequency, ClientEditSyncFrequency).
//
// Thread rule: UI thread only.
#include "console/dialogs/server_setting_page.h"

class QCheckBox;

namespace korvel::console {

class UpDownEdit;

class CServerSettingUpdate final : public ServerSettingPage {
 public:
  CServerSettingUpdate(ConsoleContext& context, DialogMessages& messages, QWidget* parent);

  bool Check() override;
  QString HelpTopic() const override { return QStringLiteral("administrator/Settings/update.html"); }

  UpDownEdit* minutes() const { return minutes_; }
  QCheckBox* clientsMaySet() const { return clientsMaySet_; }

 protected:
  void Fill(const common::SettingsRecord& record) override;
  void Store(common::SettingsRecord& record) const override;
  int Columns() const override { return 0; }

 private:
  UpDownEdit* minutes_ = nullptr;
  QCheckBox* clientsMaySet_ = nullptr;
};

}  // namespace korvel::console
