// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/setting_logging_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "addin/ui/addin_texts.h"

namespace korvel::addin::ui {

// Shows and stores the logging switches and opens the log folder in the desktop's file viewer.
// Initialise reads the client ini into the boxes and keeps the folder path in folder_, which both
// the note and the button use. Apply writes the boxes back to the ini and mirrors them in the
// config, which it marks dirty instead of saving.
CSettingLogging::CSettingLogging(AddinUiContext& context, QWidget* parent) : SheetPage(parent), context_(context) {
  setObjectName(QStringLiteral("140"));
  auto* layout = new QVBoxLayout(this);
  logging_ = new QCheckBox(QStringLiteral("&Log communications"), this);
  logging_->setObjectName(QStringLiteral("223"));
  detail_ = new QCheckBox(QStringLiteral("&Include item details in log"), this);
  detail_->setObjectName(QStringLiteral("224"));
  detail_->hide();  // kept for the setting, not offered
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("225"));
  note_->setWordWrap(true);
  // Plain text keeps characters in the folder path from being read as markup.
  note_->setTextFormat(Qt::PlainText);
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  openFolder_ = new QPushButton(QStringLiteral("&Open log file folder"), this);
  openFolder_->setObjectName(QStringLiteral("205"));
  openFolder_->setAutoDefault(false);
  layout->addWidget(logging_);
  layout->addWidget(detail_);
  layout->addWidget(note_);
  auto* row = new QHBoxLayout;
  row->addWidget(openFolder_);
  row->addStretch(1);
  layout->addLayout(row);
  layout->addStretch(1);

  // clicked is not raised by setChecked, so Initialise sets the enabled state of detail_ itself
  // and does not enable the sheet's Apply button.
  connect(logging_, &QCheckBox::clicked, this, [this] {
    detail_->setEnabled(logging_->isChecked());
    emit changed();
  });
  connect(detail_, &QCheckBox::clicked, this, &SheetPage::changed);
  connect(openFolder_, &QPushButton::clicked, this,
          [this] { context_.desktop.OpenUrl(QUrl::fromLocalFile(folder_)); });
}

void CSettingLogging::Initialise() {
  const CClientIni& ini = context_.config.ini();
  logging_->setChecked(ini.GetLogging() != 0);
  detail_->setChecked(ini.GetLogDetail() != 0);
  detail_->setEnabled(logging_->isChecked());
  folder_ = QString::fromStdString(ini.GetLogFolderPath());
  note_->setText(QString::fromUtf8(text::kLogFolderNote).arg(folder_));
}

bool CSettingLogging::Apply() {
  CClientIni& ini = context_.config.ini();
  const int logging = logging_->isChecked() ? 1 : 0;
  // An unchanged switch is not written again. The comparison is with the ini, so the config's copy
  // is also updated only on a difference.
  if (logging != ini.GetLogging()) {
    ini.SetLogging(logging);  // from the next start
    context_.config.Set(&AddinSettings::logging, logging);
  }
  // The box is hidden, so this carries the stored choice through: 0 stays 0, and a non-zero value
  // comes back as 1.
  const int detail = detail_->isChecked() ? 1 : 0;
  ini.SetLogDetail(detail);
  context_.config.Set(&AddinSettings::logDetail, detail);
  context_.config.SetDirty();
  return true;
}

}  // namespace korvel::addin::ui
