// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_setting_security_page.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace korvel::console {

// Edits one yes/no column as a pair of radio buttons, which the base class loads and saves. The
// exceptions button opens another dialog through the launcher and leaves this page's changed flag
// alone.
CServerSettingSecurity::CServerSettingSecurity(ConsoleContext& context, DialogMessages& messages, QWidget* parent)
    : ServerSettingPage(context, messages, QStringLiteral("327"), parent) {
  can_ = new QRadioButton(tr("Users can administer access to their folders by default"), this);
  can_->setObjectName(QStringLiteral("1022"));
  cannot_ = new QRadioButton(tr("Users cannot administer access to their folders by default"), this);
  cannot_->setObjectName(QStringLiteral("1023"));
  exceptions_ = new QPushButton(tr("&Exceptions..."), this);
  exceptions_->setObjectName(QStringLiteral("1016"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(can_);
  layout->addWidget(cannot_);
  layout->addWidget(exceptions_, 0, Qt::AlignLeft);
  layout->addStretch(1);

  for (QRadioButton* radio : {can_, cannot_}) connect(radio, &QRadioButton::clicked, this, [this] { MarkModified(); });
  connect(exceptions_, &QPushButton::clicked, this, [this] { context_.launcher.ExceptionUsers(); });
}

// Radio buttons with the same parent exclude each other in Qt, so checking one clears the other.
// Any value but 0 counts as yes: a stored 2 checks the first button and is saved as 1.
void CServerSettingSecurity::Fill(const common::SettingsRecord& record) {
  (record.UserCanAdminFolderAcces != 0 ? can_ : cannot_)->setChecked(true);
}

void CServerSettingSecurity::Store(common::SettingsRecord& record) const {
  // One button is enough to read, as the other is its opposite once Fill has run.
  record.UserCanAdminFolderAcces = can_->isChecked() ? 1 : 0;
}

}  // namespace korvel::console
