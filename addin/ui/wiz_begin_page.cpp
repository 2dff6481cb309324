// SPDX-License-Identifier: Apache-2.0
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "addin/ui/config_wizard.h"
#include "addin/ui/wiz_pages.h"

namespace korvel::addin::ui {

// Asks whether to synchronise at all, and lets the choice decide whether the wizard goes on or
// ends here. The state is held by yes_ alone: wantsSync reads it, nextId derives the next page
// from it, and the toggled handler keeps the final-page mark in step.
CWizBegin::CWizBegin(QWidget* parent) : QWizardPage(parent) {
  setObjectName(QStringLiteral("108"));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QString::fromUtf8(kWizardHeading), this);
  heading->setObjectName(QStringLiteral("beginHeading"));
  QFont font = heading->font();
  font.setBold(true);
  // Relative to the desktop's font: 10 points become 13.
  font.setPointSizeF(font.pointSizeF() * 1.3);
  heading->setFont(font);
  heading->setWordWrap(true);
  yes_ = new QRadioButton(QStringLiteral("&Yes, I want to synchronize my data with the server"), this);
  yes_->setObjectName(QStringLiteral("214"));
  no_ = new QRadioButton(QStringLiteral("&No, I don't want to synchronize my data with the server"), this);
  no_->setObjectName(QStringLiteral("215"));
  layout->addWidget(heading);
  layout->addSpacing(heading->fontMetrics().height());
  layout->addWidget(yes_);
  layout->addWidget(no_);
  layout->addStretch(1);
  // Set before the handler is connected, so the handler does not run for it; a page starts as not
  // final, which already fits Yes.
  yes_->setChecked(true);
  // Next or Finish follows the choice (the wizard lays its buttons out again for a final page).
  connect(yes_, &QRadioButton::toggled, this, [this](bool yes) { setFinalPage(!yes); });
}

bool CWizBegin::wantsSync() const { return yes_->isChecked(); }

// QWizard takes -1 as "no page follows", so No ends the wizard here.
int CWizBegin::nextId() const { return wantsSync() ? CMyWizardSheet::kServer : -1; }

}  // namespace korvel::addin::ui
