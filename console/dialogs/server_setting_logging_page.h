// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Logging page of the server settings sheet: whether the server logs its communication with
// the clients (LogComms; the hidden "Include item details" keeps SyncPrivateItems at 0), and the
// log folder with a button that opens it. Saving writes the switch to KorvelServer.ini as well
// and raises the signal that makes a running server read it again (server_log_signal.h).
//
// Thread rule: UI thread only.
#include "console/dialogs/server_setting_page.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvel::console {

class CServerSettingLogging final : public ServerSettingPage {
 public:
  CServerSettingLogging(ConsoleContext& context, DialogMessages& messages, QWidget* parent);

  QString HelpTopic() const override { return QStringLiteral("administrator/Settings/logging.html"); }

  QCheckBox* logCommunications() const { return logComms_; }
  QLabel* folderLabel() const { return folder_; }
  QPushButton* openFolder() const { return open_; }

 protected:
  void Fill(const common::SettingsRecord& record) override;
  void Store(common::SettingsRecord& record) const override;
  int Columns() const override { return 2; }
  bool AfterColumns(const common::SettingsRecord& record) override;

 private:
  void ShowFolder();

  QCheckBox* logComms_ = nullptr;
  QCheckBox* itemDetails_ = nullptr;
  QLabel* folder_ = nullptr;
  QPushButton* open_ = nullptr;
};

}  // namespace korvel::console
