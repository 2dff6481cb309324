// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_setting_sync_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

#include <cstdlib>

#include "console/dialogs/up_down_edit.h"

namespace korvel::console {

namespace {

// Translates between the widgets for attachment and appointment synchronization and two numbers of
// a SettingsRecord. Fill sets the widgets from the record, Check refuses a week count that cannot
// be stored, and Store packs the widgets back. The sign of SyncAppointments carries the choice of
// radio button and its size the number of weeks, so Fill and Store have to change together. The
// week field is enabled only while the "from" button is checked.
constexpr int kMostWeeks = 6555;
// The weeks shown for "all appointments" when the row holds 0.
constexpr int kDefaultWeeks = 2;
// The two bits combine: 3 ticks both boxes, 2 only the one for email, 0 neither.
constexpr std::int32_t kOtherAttachmentsBit = 1;
constexpr std::int32_t kMailAttachmentsBit = 2;

}  // namespace

CServerSettingSynchronization::CServerSettingSynchronization(ConsoleContext& context, DialogMessages& messages,
                                                             QWidget* parent)
    : ServerSettingPage(context, messages, QStringLiteral("326"), parent) {
  mail_ = new QCheckBox(tr("Synchronize attachments and images on email"), this);
  mail_->setObjectName(QStringLiteral("1022"));
  other_ = new QCheckBox(tr("Synchronize attachments and images on Contacts, Appointments and Tasks"), this);
  other_->setObjectName(QStringLiteral("1021"));
  all_ = new QRadioButton(tr("Synchronize all appointments"), this);
  all_->setObjectName(QStringLiteral("1033"));
  from_ = new QRadioButton(tr("Synchronize appointments from"), this);
  from_->setObjectName(QStringLiteral("1024"));
  weeks_ = new UpDownEdit(QStringLiteral("1000"), 0, kMostWeeks, this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(mail_, 0, 0, 1, 3);
  grid->addWidget(other_, 1, 0, 1, 3);
  grid->addWidget(all_, 2, 0, 1, 3);
  grid->addWidget(from_, 3, 0);
  grid->addWidget(weeks_, 3, 1);
  grid->addWidget(new QLabel(tr("weeks in the past"), this), 3, 2);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(4, 1);

  // clicked comes from the user and not from setChecked, so ticking the boxes in Fill does not
  // reach MarkModified.
  for (QCheckBox* box : {mail_, other_}) connect(box, &QCheckBox::clicked, this, [this] { MarkModified(); });
  for (QRadioButton* radio : {all_, from_}) {
    connect(radio, &QRadioButton::clicked, this, [this] {
      EnableWeeks();
      MarkModified();
    });
  }
  // A field emptied on the way to a new number is not yet a change; the next digit typed is.
  connect(weeks_, &QSpinBox::textChanged, this, [this](const QString& text) {
    if (!text.isEmpty()) MarkModified();
  });
}

void CServerSettingSynchronization::Fill(const common::SettingsRecord& record) {
  other_->setChecked((record.SyncAttachments & kOtherAttachmentsBit) != 0);
  mail_->setChecked((record.SyncAttachments & kMailAttachmentsBit) != 0);
  const std::int32_t weeks = record.SyncAppointments;
  // A stored 4 checks "from" with 4 weeks, -4 checks "all" with 4 shown, and 0 checks "all" with 2
  // shown.
  if (weeks > 0) {
    from_->setChecked(true);
    weeks_->setValue(weeks);
  } else {
    all_->setChecked(true);
    weeks_->setValue(weeks == 0 ? kDefaultWeeks : std::abs(weeks));
  }
  // setChecked does not emit clicked, so the handler of the radio buttons has not run and the
  // field's state must be set here.
  EnableWeeks();
}

void CServerSettingSynchronization::EnableWeeks() { weeks_->setEnabled(from_->isChecked()); }

// The weeks matter only for "from", where the field may hold a typed 0 or 7000. With "all" any
// number passes.
bool CServerSettingSynchronization::Check() {
  // "From 0 weeks" would be stored as 0, which reads back as all appointments.
  if (!from_->isChecked() || (weeks_->value() >= 1 && weeks_->value() <= kMostWeeks)) return true;
  messages_.FieldBalloon(weeks_, tr("Synchronize appointments from"),
                         tr("The number of weeks must be between 1 to 6555 inclusive."));
  return false;
}

void CServerSettingSynchronization::Store(common::SettingsRecord& record) const {
  record.SyncAttachments = (other_->isChecked() ? kOtherAttachmentsBit : 0) | (mail_->isChecked() ? kMailAttachmentsBit : 0);
  // With 4 in the field, "from" stores 4 and "all" stores -4, which lets Fill show the same number
  // again.
  record.SyncAppointments = from_->isChecked() ? weeks_->value() : -weeks_->value();
}

}  // namespace korvel::console
