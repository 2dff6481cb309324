// SPDX-License-Identifier: Apache-2.0
#pragma once
// The last page of the configuration wizard: it stops a running server, applies the database
// choices and writes KorvelServer.ini (configuration_apply.h), makes the certificate of the
// server's secure port when there is none and sets up the shared files, then imports the chosen
// local accounts, with a progress bar; the window stays responsive throughout (the server's stop is
// awaited from a timer, the import runs in small steps). It ends with the texts of success or
// failure and the Finish button; Cancel is disabled from the start.
//
// Thread rule: UI thread only.
#include <QWizardPage>

#include <chrono>
#include <memory>
#include <string>

#include "common/admin_data/db_connect.h"
#include "console/dialogs/configuration_choices.h"
#include "console/dialogs/console_context.h"
#include "console/dialogs/dialog_messages.h"

class QLabel;
class QProgressBar;

namespace korvel::console {

class ImportProgress;
class ServerStopWait;
class UserImporter;

class CPage7 final : public QWizardPage {
 public:
  CPage7(ConsoleContext& context, const ConfigurationChoices& choices, DialogMessages& messages,
         QWidget* parent = nullptr);
  ~CPage7() override;

  void initializePage() override;
  bool isComplete() const override { return ended_; }

  bool Ended() const { return ended_; }
  bool Succeeded() const { return succeeded_; }
  // Whether the server is to be started when the wizard closes: the configuration was written
  // (and the accounts, if any, could be imported).
  bool RestartServer() const { return restart_; }
  void SetStopLimit(std::chrono::milliseconds limit);

  QLabel* heading() const { return heading_; }
  QLabel* status() const { return status_; }
  QProgressBar* bar() const { return bar_; }

 private:
  void Begin();
  void ServerStopped(bool stopped);
  // What a configuration needs besides its settings file and database: the certificate of the
  // secure port (when there is none) and the shared files' modes and group. A failure is shown;
  // the configuration stays.
  void PrepareServerFiles(const std::string& sqlitePath);
  void ImportEnded();
  void Finish(bool succeeded, const QString& statusText);

  ConsoleContext& context_;
  const ConfigurationChoices& choices_;
  DialogMessages& messages_;
  QLabel* heading_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* bar_ = nullptr;
  ServerStopWait* stopWait_ = nullptr;
  common::CDBConnect importDb_;
  std::unique_ptr<UserImporter> importer_;
  ImportProgress* progress_ = nullptr;
  bool started_ = false;
  bool ended_ = false;
  bool succeeded_ = false;
  bool restart_ = false;
};

}  // namespace korvel::console
