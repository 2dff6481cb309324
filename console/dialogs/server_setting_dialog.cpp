// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_setting_dialog.h"

#include <QVBoxLayout>

#include "common/admin_data/db_result.h"
#include "common/paths.h"
#include "console/dialogs/client_template.h"
#include "console/dialogs/console_icons.h"
#include "console/dialogs/server_setting_logging_page.h"
#include "console/dialogs/server_setting_security_page.h"
#include "console/dialogs/server_setting_server_page.h"
#include "console/dialogs/server_setting_sync_page.h"
#include "console/dialogs/server_setting_update_page.h"

namespace korvel::console {

// Builds the sheet of five pages and drives them through one shared settings record. Load reads
// the record and fills every page from it, so it has to succeed before the sheet is shown. Save
// checks the changed pages, lets each put its values into the same record and write them, then
// turns the console to its settings page and writes the client setup file from the record's
// address and port.
CServerSetting::CServerSetting(ConsoleContext& context, int startPage, QWidget* parent)
    : ConsoleDialog(context, parent), startPage_(startPage), programFolder_(common::GetProgramFolder()) {
  setObjectName(QStringLiteral("322"));
  setWindowTitle(tr("Server Setting"));
  setWindowIcon(ConsoleIcon(ConsoleImage::Settings));
  auto* layout = new QVBoxLayout(this);
  sheet_ = new CTabSheet(this);
  layout->addWidget(sheet_, 1);
  update_ = new CServerSettingUpdate(context, messages(), sheet_);
  server_ = new CServerSettingServer(context, messages(), sheet_);
  logging_ = new CServerSettingLogging(context, messages(), sheet_);
  synchronization_ = new CServerSettingSynchronization(context, messages(), sheet_);
  security_ = new CServerSettingSecurity(context, messages(), sheet_);
  // Must keep the order of the AddPage calls below: HelpTopic and Save use a position in this
  // array as the tab index.
  pages_ = {update_, server_, logging_, synchronization_, security_};
  sheet_->AddPage(update_, tr("Update"));
  sheet_->AddPage(server_, tr("Server"));
  sheet_->AddPage(logging_, tr("Logging"));
  sheet_->AddPage(synchronization_, tr("Synchronization"));
  sheet_->AddPage(security_, tr("Security"));
  AddButtonRow(layout);
}

bool CServerSetting::Load() {
  if (Db().GetSetting(record_) != common::kDbSuccess) {
    messages().CannotConnect();
    return false;
  }
  for (ServerSettingPage* page : pages_) page->Load(record_);
  sheet_->ShowAt(startPage_);
  return true;
}

QString CServerSetting::HelpTopic() const {
  const int index = sheet_->currentIndex();
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(index)]->HelpTopic()
                                                                : security_->HelpTopic();
}

bool CServerSetting::Save() {
  // A separate pass, so that a bad field on a later page stops the save before an earlier page has
  // been written.
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i]->IsModified()) continue;
    sheet_->SelectPage(static_cast<int>(i));  // a balloon points at a field on screen
    if (!pages_[i]->Check()) return false;
  }
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // A page that was saved has cleared its flag, so OK after a failure skips it: if Server was
    // written and Logging failed, the next attempt starts with Logging.
    if (pages_[i]->IsModified() && !pages_[i]->Save(record_)) {
      sheet_->SelectPage(static_cast<int>(i));
      return false;
    }
  }
  context().state.AdminPage = page::kSettings;
  context().shell.SwitchView(page::kSettings);
  context().shell.UpdateTree(update::kSelectSettings);
  WriteClientSetup();
  return true;
}

void CServerSetting::WriteClientSetup() {
  std::string error;
  // A failure only warns, because the settings are already stored; Save still returns true.
  if (WriteClientTemplate(programFolder_, record_.IP, record_.Port, error) == ClientTemplateResult::kFailed) {
    messages().Warning(QStringLiteral("clientSetupErrorMessage"),
                       tr("The client setup file could not be written: %1").arg(QString::fromStdString(error)));
  }
}

}  // namespace korvel::console
