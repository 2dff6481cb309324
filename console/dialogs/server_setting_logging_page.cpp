// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_setting_logging_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/admin_log.h"
#include "common/settings/server_ini_file.h"
#include "console/dialogs/server_log_signal.h"

namespace korvel::console {

// Shows the logging switch and, while it is on, the log folder. Fill sets the boxes from the
// record and Store puts them back; once the base class has written the columns, AfterColumns
// raises the logging signal and writes the switch to the settings file. ShowFolder keeps the
// folder line and its button in step with the box.
CServerSettingLogging::CServerSettingLogging(ConsoleContext& context, DialogMessages& messages, QWidget* parent)
    : ServerSettingPage(context, messages, QStringLiteral("325"), parent) {
  logComms_ = new QCheckBox(tr("Log communications"), this);
  logComms_->setObjectName(QStringLiteral("1021"));
  itemDetails_ = new QCheckBox(tr("Include item details"), this);
  itemDetails_->setObjectName(QStringLiteral("1022"));
  itemDetails_->hide();
  folder_ = new QLabel(this);
  folder_->setObjectName(QStringLiteral("1045"));
  folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  open_ = new QPushButton(tr("&Open log file folder"), this);
  open_->setObjectName(QStringLiteral("1016"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(logComms_);
  layout->addWidget(itemDetails_);
  layout->addWidget(folder_);
  layout->addWidget(open_, 0, Qt::AlignLeft);
  layout->addStretch(1);

  // Qt sends clicked for the person's click but not for setChecked, so Fill has to call ShowFolder
  // itself.
  connect(logComms_, &QCheckBox::clicked, this, [this] {
    ShowFolder();
    MarkModified();
  });
  connect(itemDetails_, &QCheckBox::clicked, this, [this] { MarkModified(); });
  connect(open_, &QPushButton::clicked, this, [this] {
    if (!folder_->text().isEmpty()) context_.desktop.OpenUrl(QUrl::fromLocalFile(folder_->text()));
  });
}

void CServerSettingLogging::Fill(const common::SettingsRecord& record) {
  logComms_->setChecked(record.LogComms != 0);
  // Set to off whatever the record holds; as the box stays hidden, saving this page stores
  // SyncPrivateItems as 0.
  itemDetails_->setChecked(false);
  ShowFolder();
}

void CServerSettingLogging::ShowFolder() {
  const bool on = logComms_->isChecked();
  folder_->setText(on ? QString::fromStdString(common::AdminLog::Instance().GetFolder()) : QString());
  open_->setEnabled(on);
}

void CServerSettingLogging::Store(common::SettingsRecord& record) const {
  record.LogComms = logComms_->isChecked() ? 1 : 0;
  record.SyncPrivateItems = itemDetails_->isChecked() ? 1 : 0;
}

bool CServerSettingLogging::AfterColumns(const common::SettingsRecord& record) {
  std::string error;
  // A missing signal is only logged and the save goes on, since the switch can still be written to
  // the file.
  if (RaiseServerLogSignal(error) == ServerLogSignal::kFailed) {
    common::AdminLog::Instance().Write("The server's logging signal could not be raised: " + error);
  }
  common::ServerIniFile ini;
  // SetServerLog gets the value Store put into the record, so the file and the database row
  // receive the same switch.
  if (!ini.SetServerLog(record.LogComms)) {
    FileWriteFailed(ini.Path(), ini.TakeErrorText());
    return false;
  }
  return true;
}

}  // namespace korvel::console
