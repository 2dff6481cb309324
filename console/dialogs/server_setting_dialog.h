// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server settings sheet ("Server Setting"): five pages (Update, Server, Logging,
// Synchronization, Security) over the Settings row and KorvelServer.ini. OK or Enter saves the
// pages the person changed: every changed page is checked first (a balloon on the first field
// that cannot be saved, its page brought forward), then each is written in tab order; a failed
// write is shown, its page brought forward, and the sheet stays open (pages written before stay
// written). After the save the console shows its settings page, and the client setup file is
// written when its folder exists. Cancel, Escape and the close box close without saving and
// without a question.
//
// Thread rule: UI thread only. The launcher makes it, calls Load() and runs it modally when
// Load() succeeded; tests show it instead.
#include <array>
#include <string>

#include "common/admin_data/admin_records.h"
#include "console/dialogs/console_dialog.h"
#include "console/dialogs/tab_sheet.h"

namespace korvel::console {

class ServerSettingPage;
class CServerSettingUpdate;
class CServerSettingServer;
class CServerSettingLogging;
class CServerSettingSynchronization;
class CServerSettingSecurity;

class CServerSetting final : public ConsoleDialog {
 public:
  // startPage: 0 Update ... 4 Security; any other value the first page.
  CServerSetting(ConsoleContext& context, int startPage, QWidget* parent = nullptr);

  // Reads the Settings row into the pages; false (after a message) when it cannot be read.
  bool Load();
  QString HelpTopic() const override;

  // The folder whose "KorvelClient" folder receives the client setup file (the program folder
  // unless a test says otherwise).
  void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

  CTabSheet* sheet() const { return sheet_; }
  CServerSettingUpdate* updatePage() const { return update_; }
  CServerSettingServer* serverPage() const { return server_; }
  CServerSettingLogging* loggingPage() const { return logging_; }
  CServerSettingSynchronization* synchronizationPage() const { return synchronization_; }
  CServerSettingSecurity* securityPage() const { return security_; }
  const std::array<ServerSettingPage*, 5>& pages() const { return pages_; }

 protected:
  bool IsModified() const override { return false; }  // closing never asks
  bool Save() override;

 private:
  void WriteClientSetup();

  int startPage_;
  std::string programFolder_;
  common::SettingsRecord record_;
  CTabSheet* sheet_ = nullptr;
  CServerSettingUpdate* update_ = nullptr;
  CServerSettingServer* server_ = nullptr;
  CServerSettingLogging* logging_ = nullptr;
  CServerSettingSynchronization* synchronization_ = nullptr;
  CServerSettingSecurity* security_ = nullptr;
  std::array<ServerSettingPage*, 5> pages_{};
};

}  // namespace korvel::console
