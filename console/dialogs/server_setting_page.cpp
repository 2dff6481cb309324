// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_setting_page.h"

#include "common/admin_data/db_result.h"

namespace korvel::console {

// Gives the settings pages their common look and a fixed order for loading and saving, into which
// each page puts its own part through the virtual methods.
ServerSettingPage::ServerSettingPage(ConsoleContext& context, DialogMessages& messages, const QString& objectName,
                                     QWidget* parent)
    : QWidget(parent), context_(context), messages_(messages) {
  setObjectName(objectName);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
}

void ServerSettingPage::Load(const common::SettingsRecord& record) {
  // Cleared before Fill, not after, so that a mark set by MarkModifiedWhileFilling survives.
  // Meanwhile filling_ makes MarkModified ignore the signals that Fill's own setters cause.
  modified_ = false;
  filling_ = true;
  Fill(record);
  filling_ = false;
}

bool ServerSettingPage::Save(common::SettingsRecord& record) {
  Store(record);
  if (context_.state.Db().UpdateSetting(Columns(), record) != common::kDbSuccess) {
    messages_.DatabaseError();
    return false;
  }
  // The columns stay written when this fails; the flag stays set, so another save repeats both
  // steps.
  if (!AfterColumns(record)) return false;
  modified_ = false;
  return true;
}

void ServerSettingPage::FileWriteFailed(const std::string& path, const std::string& reason) {
  messages_.Warning(QStringLiteral("settingsFileErrorMessage"),
                    QStringLiteral("The settings file %1 could not be written: %2")
                        .arg(QString::fromStdString(path), QString::fromStdString(reason)));
}

}  // namespace korvel::console
