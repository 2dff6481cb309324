// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_setting_update_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>

#include "console/dialogs/up_down_edit.h"

namespace korvel::console {

// Carries the synchronization interval and the clients' permission to change it between a
// SettingsRecord and two widgets. Fill brings the stored interval into the field's range, Check
// refuses a typed number outside it, and Store copies the field without testing it, so Check has
// to pass before Store. The radio button is only a label for the interval: no method reads its
// state.
CServerSettingUpdate::CServerSettingUpdate(ConsoleContext& context, DialogMessages& messages, QWidget* parent)
    : ServerSettingPage(context, messages, QStringLiteral("323"), parent) {
  auto* every = new QRadioButton(tr("Synchronize every"), this);
  every->setObjectName(QStringLiteral("1021"));
  every->setChecked(true);
  minutes_ = new UpDownEdit(QStringLiteral("1000"), 1, 1000, this);
  clientsMaySet_ = new QCheckBox(tr("Clients may set their own synchronization schedule"), this);
  clientsMaySet_->setObjectName(QStringLiteral("1022"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(every, 0, 0);
  grid->addWidget(minutes_, 0, 1);
  grid->addWidget(new QLabel(tr("minutes"), this), 0, 2);
  grid->addWidget(clientsMaySet_, 1, 0, 1, 3);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(2, 1);

  connect(minutes_, &QSpinBox::textChanged, this, [this] { MarkModified(); });
  connect(clientsMaySet_, &QCheckBox::clicked, this, [this] { MarkModified(); });
}

void CServerSettingUpdate::Fill(const common::SettingsRecord& record) {
  // A stored 0 is shown as 1 and 5000 as 1000; Store then writes the number shown, not the one
  // read.
  minutes_->setValue(std::clamp(record.SyncFrequency, minutes_->low(), minutes_->high()));
  clientsMaySet_->setChecked(record.ClientEditSyncFrequency != 0);
}

bool CServerSettingUpdate::Check() {
  // The test is needed because typing can go beyond the arrows' range, for instance to 1001.
  if (minutes_->InRange()) return true;
  messages_.FieldBalloon(minutes_, tr("Synchronize every"),
                         tr("The synchronization interval must be between 1 to 1000 minutes inclusive."));
  return false;
}

void CServerSettingUpdate::Store(common::SettingsRecord& record) const {
  // Fill ticks the box for any value other than 0, but what goes back is 1 or 0.
  record.ClientEditSyncFrequency = clientsMaySet_->isChecked() ? 1 : 0;
  record.SyncFrequency = minutes_->value();
}

}  // namespace korvel::console
