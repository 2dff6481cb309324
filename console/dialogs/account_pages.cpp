// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/account_pages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/admin_log.h"
#include "console/dialogs/console_icons.h"
#include "console/dialogs/user_importer.h"

namespace korvel::console {

// Builds two wizard pages: one lists local accounts with check boxes, the other picks how the
// imported users log in. The check states live only in the rows that Fill makes, and Checked and
// AnyChecked read them back from there. A changed row raises completeChanged, on which the wizard
// asks isComplete again and updates its buttons. PasswordKindPage turns its radio choice into a
// password value, and its validatePage holds the wizard until blank passwords are confirmed.
AccountChoicePage::AccountChoicePage(const QString& objectName, const QString& text, bool requireOne, QWidget* parent)
    : QWizardPage(parent), requireOne_(requireOne) {
  setObjectName(objectName);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("1020"));
  list_->setHeaderLabels({tr("User Name")});
  list_->setColumnWidth(0, 200);
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  selectAll_ = new QPushButton(tr("&Select All"), this);
  selectAll_->setObjectName(QStringLiteral("1064"));
  unselectAll_ = new QPushButton(tr("&Unselect All"), this);
  unselectAll_->setObjectName(QStringLiteral("1065"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(selectAll_);
  buttons->addWidget(unselectAll_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  if (!text.isEmpty()) layout->addWidget(new QLabel(text, this));
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);

  connect(selectAll_, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(unselectAll_, &QPushButton::clicked, this, [this] { CheckAll(false); });
  // itemChanged also fires for rows that CheckAll changes, so the two buttons need no notification
  // of their own.
  connect(list_, &QTreeWidget::itemChanged, this, &QWizardPage::completeChanged);
}

void AccountChoicePage::Fill(const LocalAccountList& accounts) {
  std::vector<std::string> names;
  // An unset source is skipped without a log entry and leaves the list empty.
  if (accounts && !accounts(names)) common::AdminLog::Instance().Write("GetListUser error");
  list_->clear();
  const QIcon icon = ConsoleIcon(ConsoleImage::SystemCheckedUser);
  for (const std::string& name : names) {
    auto* row = new QTreeWidgetItem(list_, {QString::fromStdString(name)});
    row->setIcon(0, icon);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // A row shows its check box only once a check state is set, so this is needed although the
    // rows start unchecked.
    row->setCheckState(0, Qt::Unchecked);
  }
  // clear() raises no itemChanged, so a refill that leaves the list empty is announced only here.
  emit completeChanged();
}

void AccountChoicePage::CheckAll(bool checked) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    list_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
}

std::vector<std::string> AccountChoicePage::Checked() const {
  std::vector<std::string> names;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list_->topLevelItem(i);
    if (row->checkState(0) == Qt::Checked) names.push_back(row->text(0).toStdString());
  }
  return names;
}

bool AccountChoicePage::AnyChecked() const {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->checkState(0) == Qt::Checked) return true;
  }
  return false;
}

// Without requireOne the page is complete even when the list is empty.
bool AccountChoicePage::isComplete() const { return !requireOne_ || AnyChecked(); }

PasswordKindPage::PasswordKindPage(const QString& objectName, const QString& blankText, DialogMessages& messages,
                                   QWidget* parent)
    : QWizardPage(parent), messages_(messages) {
  setObjectName(objectName);
  system_ = new QRadioButton(tr("&Local Account Authentication "), this);
  system_->setObjectName(QStringLiteral("1022"));
  // Radio buttons under one parent exclude each other, so with this first choice one of the two is
  // on, and PasswordValue needs to test only this one.
  system_->setChecked(true);
  blank_ = new QRadioButton(blankText, this);
  blank_->setObjectName(QStringLiteral("1023"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(system_);
  layout->addWidget(blank_);
  layout->addStretch(1);
}

std::string PasswordKindPage::PasswordValue() const {
  return system_->isChecked() ? std::string(kCheckedBySystemPassword) : std::string();
}

// The wizard calls this on Next or Finish. The answer is not stored, so the question comes again
// on each attempt while the blank choice is on.
bool PasswordKindPage::validatePage() {
  if (system_->isChecked()) return true;
  return messages_.AskYesNo(QStringLiteral("blankPasswordsQuestion"),
                            tr("Anyone who knows the name of a user without a password can log in as that user "
                               "with an empty password.\n\nWould you like to leave the passwords of the imported "
                               "users blank?"),
                            common::ui::MessageAnswer::No);
}

}  // namespace korvel::console
