// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/folder_page.h"

#include <glog/logging.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <vector>

#include "addin/login_sequence.h"
#include "addin/progress_step.h"
#include "addin/ui/access_levels.h"
#include "addin/ui/addin_icons.h"
#include "addin/ui/addin_texts.h"
#include "addin/ui/dialog_parts.h"
#include "common/protocol/status_code.h"

namespace korvel::addin::ui {

// Shows the folders of the personal store as a tree with ticks and, on Apply, hands the ticks to
// the shares and merges them with the server. Initialise fills the tree and clears the modified
// mark; a changed tick sets it, and Apply does nothing without it. Each item carries its entry id,
// under which its tick is reported, and its server folder id, which decides whether the access
// button can be used. Apply and the access button each open a connection of their own and go
// through the login sequence first.
CWizFolder::CWizFolder(AddinUiContext& context, QWidget* parent) : SheetPage(parent), context_(context) {
  setObjectName(QStringLiteral("128"));
  auto* layout = new QVBoxLayout(this);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("203"));
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setIconSize(QSize(16, 16));
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(tree_, 1);
  auto* buttons = new QHBoxLayout;
  selectAll_ = PushButton(QStringLiteral("204"), QStringLiteral("&Select All"), this);
  unselectAll_ = PushButton(QStringLiteral("205"), QStringLiteral("&Unselect All"), this);
  access_ = PushButton(QStringLiteral("206"), QStringLiteral("A&ccess..."), this);
  buttons->addWidget(selectAll_);
  buttons->addWidget(unselectAll_);
  buttons->addStretch(1);
  buttons->addWidget(access_);
  layout->addLayout(buttons);
  access_->setEnabled(false);

  connect(selectAll_, &QPushButton::clicked, this, [this] { SetAllTicks(true); });
  connect(unselectAll_, &QPushButton::clicked, this, [this] { SetAllTicks(false); });
  connect(access_, &QPushButton::clicked, this, &CWizFolder::OnAccess);
  // Qt sends itemChanged for a new text or icon as well as for a tick, so code that fills the tree
  // must block its signals.
  connect(tree_, &QTreeWidget::itemChanged, this, &CWizFolder::OnItemChanged);
  connect(tree_, &QTreeWidget::currentItemChanged, this, &CWizFolder::RefreshAccess);
}

void CWizFolder::Initialise() {
  std::vector<ShareFolderRow> rows;
  loaded_ = context_.shares.Load(rows);
  // A failed load does not end the method: the old tree is still cleared and rebuilt from whatever
  // rows holds.
  if (!loaded_) LOG(ERROR) << "The folders of the personal store could not be read";
  // Unblocked, filling the tree would report each new item as a change by the user. The blocker
  // lasts to the end of the method.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  std::vector<QTreeWidgetItem*> parents;  // the last item of each depth
  for (const ShareFolderRow& row : rows) {
    // A negative depth counts as 0, a top-level folder.
    const auto depth = static_cast<std::size_t>(std::max(row.depth, 0));
    // Rows must come parent first. After depths 0 and 1 the list holds two items, so depth 2 fits
    // and depth 3 is skipped; a skipped row adds nothing, so deeper rows right after it are
    // skipped too.
    if (depth > parents.size()) continue;  // a row below a folder that is not there
    // Cuts the list back to the ancestors of this row: after depths 0, 1, 2 a row of depth 1
    // leaves one item, its parent.
    parents.resize(depth);
    auto* item = parents.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parents.back());
    item->setText(0, QString::fromStdString(row.name));
    item->setIcon(0, FolderTypeIcon(row.folderType));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, kEntryIdRole, QString::fromStdString(row.entryId));
    item->setData(0, kServerFolderIdRole, row.serverFolderId);
    parents.push_back(item);
  }
  tree_->expandAll();
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
  modified_ = false;
  // The blocked tree did not announce its new current item, so the button is brought up to date by
  // hand.
  RefreshAccess();
}

// Unticked folders are reported too, as false. Should two items carry the same entry id, the later
// one decides.
ShareTicks CWizFolder::Ticks() const {
  ShareTicks ticks;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    ticks[(*it)->data(0, kEntryIdRole).toString().toStdString()] = (*it)->checkState(0) == Qt::Checked;
  return ticks;
}

void CWizFolder::SetAllTicks(bool ticked) {
  {
    // With the tree silent, the whole tree counts as one change instead of one for each item.
    const QSignalBlocker quiet(tree_);
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) (*it)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  }
  tree_->viewport()->update();
  // Stands in for the blocked signals; it marks the page modified even when the ticks were already
  // as asked.
  OnItemChanged();
}

void CWizFolder::OnItemChanged() {
  modified_ = true;
  emit changed();
}

void CWizFolder::RefreshAccess() {
  const QTreeWidgetItem* item = tree_->currentItem();
  const bool configured = context_.config.Get(&AddinSettings::configured) != 0;
  // An item without a usable server id gives 0 from toInt, which keeps the button off just as an
  // unconfigured add-in does.
  access_->setEnabled(configured && item != nullptr && item->data(0, kServerFolderIdRole).toInt() > 0);
}

void CWizFolder::OnAccess() {
  const QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr) return;
  const std::int32_t folderId = item->data(0, kServerFolderIdRole).toInt();
  CServerConnection connection(context_.connectionOptions);
  // Unlike Apply, this login gets a listener over the port, and the method shows no message of its
  // own when the login fails.
  MyMsgBoxSink listener(context_.port);
  const int login = ConnectAndLogin(connection, LoginContext{context_.config, context_.port, &listener,
                                                             [this] { context_.shares.ClearAllShares(); },
                                                             &context_.git});
  if (login == kLoginStopRun) {
    emit closeRequested();
    return;
  }
  if (login != kLoginOk) return;
  // Starts as "no right", so a call that leaves it untouched ends in the warning and not in the
  // dialog.
  std::int32_t level = kNoRightOfItsOwn;
  const int status = connection.GetFolderAccess(folderId, context_.config.Get(&AddinSettings::myUserId), level);
  LOG(INFO) << "Access is: " << level << ", return " << status;
  // Level 0 is an answer of its own and still opens the dialog; only a failed call or -1 brings
  // the warning.
  if (status != 0 || level == kNoRightOfItsOwn) {
    ShowMessage(context_, this, QStringLiteral("NoAccessRight"), QString::fromUtf8(text::kNoAccessRight),
                common::ui::MessageIcon::Warning);
  } else {
    context_.launcher.FolderAccess(this, connection, folderId);
  }
  // Must stay after the launcher call, which returns when the dialog has closed, since the dialog
  // works on this connection.
  connection.Disconnect();
}

bool CWizFolder::Apply() {
  // An untouched page succeeds without contacting the server.
  if (!modified_) return true;
  // The hook is optional. When it refuses, nothing has been sent and the page stays modified, so a
  // later Apply tries again.
  if (beforeApply_ && !beforeApply_()) return false;
  CServerConnection connection(context_.connectionOptions);
  const int login = ConnectAndLogin(connection, LoginContext{context_.config, context_.port, nullptr,
                                                             [this] { context_.shares.ClearAllShares(); },
                                                             &context_.git});
  if (login != kLoginOk) {
    // The user was asked already; when he chose to start over, the sheet has nothing to keep.
    if (login == kLoginStopRun && context_.config.Get(&AddinSettings::configured) == 0) emit closeRequested();
    // A stopped run gets no message here; any other failure is shown as either a wrong password or
    // a failed connection.
    if (login != kLoginStopRun) {
      const bool wrongPassword = login == common::kStatusWrongPassword;
      ShowMessage(context_, this, wrongPassword ? QStringLiteral("LoginIncorrect") : QStringLiteral("CannotConnect"),
                  QString::fromUtf8(wrongPassword ? text::kPasswordOrNameWrong : text::kCannotConnect),
                  common::ui::MessageIcon::Error);
    }
    return false;
  }
  // The ticks are read only now, after the login, and nonzero means the merge failed.
  const int merged = context_.shares.ApplyAndMerge(Ticks(), connection);
  // Closed before the result is looked at, so success and failure both leave the connection ended.
  connection.Disconnect();
  if (merged != 0) {
    LOG(ERROR) << "The shares could not be merged with the server, return " << merged;
    ShowMessage(context_, this, QStringLiteral("CannotConnect"), QString::fromUtf8(text::kCannotConnect),
                common::ui::MessageIcon::Error);
    return false;
  }
  // Cleared only after a successful merge; each failure above returns with the mark still set, so
  // Apply can be repeated.
  modified_ = false;
  RefreshAccess();
  return true;
}

}  // namespace korvel::addin::ui
