// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Server page of the server settings sheet: the interface the server listens on, which
// listeners it opens, their ports (Settings: IP, UseSSL, Port, SSLPort) and the listen backlog
// (KorvelServer.ini). The interface list is every interface followed by the addresses the
// settings file offers; saving writes the chosen address first and the others after it, with the
// backlog, and leaves the server's logging switch as it is. Changes take effect when the server
// starts next.
//
// Thread rule: UI thread only.
#include <string>
#include <vector>

#include "console/dialogs/listen_settings.h"
#include "console/dialogs/server_setting_page.h"

class QComboBox;

namespace korvel::console {

class UpDownEdit;

class CServerSettingServer final : public ServerSettingPage {
 public:
  CServerSettingServer(ConsoleContext& context, DialogMessages& messages, QWidget* parent);

  bool Check() override;
  QString HelpTopic() const override { return QStringLiteral("administrator/Settings/server.html"); }

  // The choice as the page's fields hold it.
  ListenChoice Choice() const;
  // The interface text first (when not empty), then every other entry of the list.
  std::vector<std::string> Addresses() const;

  QComboBox* interfaceBox() const { return interface_; }
  QComboBox* listenOn() const { return listenOn_; }
  UpDownEdit* port() const { return port_; }
  UpDownEdit* sslPort() const { return sslPort_; }
  UpDownEdit* backlog() const { return backlog_; }

 protected:
  void Fill(const common::SettingsRecord& record) override;
  void Store(common::SettingsRecord& record) const override;
  int Columns() const override { return 1; }
  bool AfterColumns(const common::SettingsRecord& record) override;

 private:
  void ListenOnChanged();

  QComboBox* interface_ = nullptr;
  QComboBox* listenOn_ = nullptr;
  UpDownEdit* port_ = nullptr;
  UpDownEdit* sslPort_ = nullptr;
  UpDownEdit* backlog_ = nullptr;
  common::SettingsRecord stored_;
};

}  // namespace korvel::console
