// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/setting_update_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "addin/ui/addin_texts.h"
#include "addin/ui/dialog_parts.h"

namespace korvel::addin::ui {
namespace {

// Edits the synchronization schedule and the options of a run. Initialise turns the stored numbers
// into widget states and settles which interval to show; OnIntervalChoice keeps the minutes field
// usable only while the client's own interval is selected. Apply writes the widgets back in one
// Change call and then saves, whether or not anything was edited.
constexpr int kMostMinutes = 1440;

QCheckBox* Option(const QString& name, const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

}  // namespace

CSettingUpdate::CSettingUpdate(AddinUiContext& context, QWidget* parent) : SheetPage(parent), context_(context) {
  setObjectName(QStringLiteral("150"));
  auto* layout = new QVBoxLayout(this);
  auto* schedule = new QGroupBox(QStringLiteral("Automatic synchronization"), this);
  auto* grid = new QGridLayout(schedule);
  serverDefault_ = new QRadioButton(QStringLiteral("Use &default server defined settings"), schedule);
  serverDefault_->setObjectName(QStringLiteral("206"));
  every_ = new QRadioButton(QStringLiteral("Synchronize &every"), schedule);
  every_->setObjectName(QStringLiteral("207"));
  minutes_ = NumberField(QStringLiteral("209"), kMostMinutes, schedule);
  auto* unit = new QLabel(QStringLiteral("minutes"), schedule);
  grid->addWidget(serverDefault_, 0, 0, 1, 3);
  grid->addWidget(every_, 1, 0);
  grid->addWidget(minutes_, 1, 1);
  grid->addWidget(unit, 1, 2);
  grid->setColumnStretch(2, 1);
  layout->addWidget(schedule);

  showProgress_ = Option(QStringLiteral("213"), QStringLiteral("&Show progress on synchronization"), this);
  autoHide_ = Option(QStringLiteral("214"), QStringLiteral("&Automatically hide on completion"), this);
  conflictPrompt_ = Option(QStringLiteral("220"), QStringLiteral("&Prompt me if there is a conflict"), this);
  markUnread_ = Option(QStringLiteral("221"), QStringLiteral("&Mark items as unread automatically"), this);
  dismissReminders_ = Option(QStringLiteral("222"), QStringLiteral("&Dismiss all reminders automatically"), this);
  for (QCheckBox* box : {showProgress_, autoHide_, conflictPrompt_, markUnread_, dismissReminders_}) {
    layout->addWidget(box);
    connect(box, &QCheckBox::clicked, this, &SheetPage::changed);
  }
  layout->addStretch(1);

  // The two radio buttons share a parent, so Qt makes them exclusive, and a click on either has to
  // update the minutes field.
  connect(serverDefault_, &QRadioButton::clicked, this, &CSettingUpdate::OnIntervalChoice);
  connect(every_, &QRadioButton::clicked, this, &CSettingUpdate::OnIntervalChoice);
  connect(minutes_, &QSpinBox::valueChanged, this, &SheetPage::changed);
}

void CSettingUpdate::Initialise() {
  const AddinSettings settings = context_.config.Snapshot();
  std::int32_t minutes = settings.localInterval;
  // Without a usable local interval the server's is taken, or 5 if that is zero: local 0 with
  // server 15 gives 15. The result goes into the config at once, because Apply stores the minutes
  // only when the client's interval is selected.
  if (minutes <= 0) {
    minutes = settings.serverInterval != 0 ? settings.serverInterval : 5;
    context_.config.Set(&AddinSettings::localInterval, minutes);
  }
  // setValue would raise valueChanged and enable the sheet's Apply button although the user had
  // changed nothing.
  const QSignalBlocker quiet(minutes_);
  minutes_->setValue(minutes);  // bounded to 1 .. 1440 by the field
  const bool clientChooses = settings.clientMaySetInterval != 0;
  // The local choice counts only while the server allows it: localIntervalOn 1 with
  // clientMaySetInterval 0 selects the server's setting and disables both the other radio button
  // and the minutes.
  const bool every = clientChooses && settings.localIntervalOn != 0;
  every_->setChecked(every);
  serverDefault_->setChecked(!every);
  every_->setEnabled(clientChooses);
  minutes_->setEnabled(every);
  showProgress_->setChecked(settings.showProgress != 0);
  autoHide_->setChecked(settings.autoHide != 0);
  conflictPrompt_->setChecked(settings.conflictPrompt != 0);
  markUnread_->setChecked(settings.markUnread != 0);
  dismissReminders_->setChecked(settings.dismissReminders != 0);
}

// Touches widgets only; the choice reaches the config in Apply.
void CSettingUpdate::OnIntervalChoice() {
  minutes_->setEnabled(every_->isChecked());
  emit changed();
}

bool CSettingUpdate::Apply() {
  const bool every = every_->isChecked();
  const int minutes = minutes_->value();
  context_.config.Change([&](AddinSettings& s) {
    s.localIntervalOn = every ? 1 : 0;
    // With the server's setting selected, the number in the disabled field is not stored and
    // localInterval keeps its value.
    if (every) s.localInterval = minutes;
    s.showProgress = showProgress_->isChecked() ? 1 : 0;
    s.autoHide = autoHide_->isChecked() ? 1 : 0;
    s.markUnread = markUnread_->isChecked() ? 1 : 0;
    s.dismissReminders = dismissReminders_->isChecked() ? 1 : 0;
    s.conflictPrompt = conflictPrompt_->isChecked() ? 1 : 0;
  });
  // The config object has already been changed here. Returning false makes the sheet stay open on
  // this page, and another Apply writes and saves everything again.
  if (context_.config.Save(context_.git) != 0) {
    ShowMessage(context_, this, QStringLiteral("SaveFailed"), QString::fromUtf8(text::kSaveFailed),
                common::ui::MessageIcon::Error);
    return false;
  }
  return true;
}

}  // namespace korvel::addin::ui
