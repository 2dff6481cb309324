// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/access_dialog.h"

#include <glog/logging.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "addin/ui/access_levels.h"
#include "addin/ui/dialog_parts.h"
#include "common/sql_text.h"
#include "platform/base/name_compare.h"

namespace korvel::addin::ui {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

std::string Trimmed(const QString& text) { return common::TrimWhiteSpace(text.toStdString()); }

// The predicate holds a reference to name, so it must not outlive that string; the callers here
// use it up within one call.
auto ByName(const std::string& name) {
  return [&name](const AccessPair& pair) { return platform::base::NamesEqual(pair.name, name); };
}

// Removes every match. name must not refer to an element of pairs, because erasing moves the
// elements while the comparison still reads it; both callers pass a local copy.
void Erase(std::vector<AccessPair>& pairs, const std::string& name) { std::erase_if(pairs, ByName(name)); }

}  // namespace

// Builds and connects the widgets only; the user lists stay empty until Load has run.
CAccess::CAccess(AddinUiContext& context, CServerConnection& connection, std::int32_t folderId, QWidget* parent)
    : QDialog(parent), context_(context), connection_(connection), folderId_(folderId) {
  setObjectName(QStringLiteral("155"));
  setWindowTitle(QStringLiteral("Access"));
  setWindowIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  user_ = new QComboBox(this);
  user_->setObjectName(QStringLiteral("208"));
  level_ = new QComboBox(this);
  level_->setObjectName(QStringLiteral("209"));
  add_ = PushButton(QStringLiteral("222"), QStringLiteral("&Add"), this);
  auto* userLabel = new QLabel(QStringLiteral("&User:"), this);
  userLabel->setBuddy(user_);
  auto* levelLabel = new QLabel(QStringLiteral("Access &level:"), this);
  levelLabel->setBuddy(level_);
  grid->addWidget(userLabel, 0, 0);
  grid->addWidget(user_, 0, 1);
  grid->addWidget(levelLabel, 1, 0);
  grid->addWidget(level_, 1, 1);
  grid->addWidget(add_, 1, 2);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  auto* listLabel = new QLabel(QStringLiteral("U&sers:"), this);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("221"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("User"), QStringLiteral("Access Level")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  listLabel->setBuddy(list_);
  layout->addWidget(listLabel);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(list_, 1);
  remove_ = PushButton(QStringLiteral("206"), QStringLiteral("&Remove"), this);
  auto* removeColumn = new QVBoxLayout;
  removeColumn->addWidget(remove_);
  removeColumn->addStretch(1);
  listRow->addLayout(removeColumn);
  layout->addLayout(listRow, 1);
  AddOkCancel(this, layout);

  // The items carry no number, just the level's text. That text travels through the lists and
  // accept turns it back into a number with AccessLevelOf.
  for (const std::int32_t level : {1, 3, 7, 15}) level_->addItem(Text(AccessLevelText(level)));
  level_->setCurrentIndex(0);

  connect(add_, &QPushButton::clicked, this, &CAccess::OnAdd);
  connect(remove_, &QPushButton::clicked, this, &CAccess::OnRemove);
  // activated fires for a choice the user makes, not for setCurrentIndex, so code that sets the
  // level box never rewrites a granted row.
  connect(level_, &QComboBox::activated, this, &CAccess::OnLevelChosen);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &CAccess::RefreshRemove);
  RefreshUserBox();
  RefreshRemove();
}

int CAccess::Load() {
  users_.clear();
  initial_.clear();
  granted_.clear();
  available_.clear();
  // On failure the four vectors stay empty and the status goes to the caller before any widget is
  // refilled.
  if (const int status = connection_.GetListUsers(users_); status != 0) {
    LOG(ERROR) << "GetListUsers failed, return " << status;
    return status;
  }
  const std::int32_t me = context_.config.Get(&AddinSettings::myUserId);
  for (const UserListEntry& user : users_) {
    // The logged-in user is left out, so the dialog can neither show nor change his own access.
    if (user.ID == me) continue;
    std::int32_t level = kNoRightOfItsOwn;
    // One failed query does not fail Load. The level is set again so that nothing the call may
    // have left in it is used.
    if (connection_.GetFolderAccess(folderId_, user.ID, level) != 0) level = kNoRightOfItsOwn;
    AccessPair pair{common::TrimWhiteSpace(user.UserName), AccessLevelText(level)};
    // Each user enters initial_ and exactly one of the other two lists; accept later compares
    // those two against initial_.
    initial_.push_back(pair);
    (Grants(level) ? granted_ : available_).push_back(pair);
  }
  user_->clear();
  for (const AccessPair& pair : available_) user_->addItem(Text(pair.name));
  list_->clear();
  for (const AccessPair& pair : granted_) new QTreeWidgetItem(list_, {Text(pair.name), Text(pair.level)});
  RefreshUserBox();
  RefreshRemove();
  return 0;
}

void CAccess::RefreshUserBox() {
  const bool any = user_->count() > 0;
  // A filled box always gets a current entry, because OnAdd reads the current text and removes the
  // current index.
  if (any && user_->currentIndex() < 0) user_->setCurrentIndex(0);
  user_->setEnabled(any);
  add_->setEnabled(any);
}

// Both tests are needed: a Qt item view can have a current item while no row is selected.
void CAccess::RefreshRemove() { remove_->setEnabled(list_->currentItem() != nullptr && !list_->selectedItems().isEmpty()); }

// The pointer leads into initial_ and holds until Load fills that vector again; null means the
// name was not there at the start.
const AccessPair* CAccess::Initial(const std::string& name) const {
  const auto found = std::find_if(initial_.begin(), initial_.end(), ByName(name));
  return found == initial_.end() ? nullptr : &*found;
}

void CAccess::OnAdd() {
  // Both texts are read before removeItem, which moves the box on to another user.
  const std::string name = Trimmed(user_->currentText());
  const std::string level = Trimmed(level_->currentText());
  if (name.empty() || level.empty()) return;
  user_->removeItem(user_->currentIndex());
  RefreshUserBox();
  auto* row = new QTreeWidgetItem(list_, {Text(name), Text(level)});
  // Making the new row current means that the next choice in the level box changes this user.
  list_->setCurrentItem(row);
  RefreshRemove();
  granted_.push_back({name, level});
  Erase(available_, name);
}

void CAccess::OnRemove() {
  QTreeWidgetItem* row = list_->currentItem();
  if (row == nullptr) return;
  // Position and name are taken while the row still exists. Deleting the item also takes it out of
  // the tree, and the selection then moves to the row that fills its place, or to the last one:
  // removing index 2 of three rows gives min(2, 1) = 1.
  const int index = list_->indexOfTopLevelItem(row);
  const std::string name = Trimmed(row->text(0));
  Erase(granted_, name);
  // Back as the user was at the start, unless the start granted him something: that right goes.
  const AccessPair* start = Initial(name);
  const std::optional<std::int32_t> startLevel = start != nullptr ? AccessLevelOf(start->level) : std::nullopt;
  const bool keepStart = startLevel.has_value() && !Grants(*startLevel);
  // start is read only when keepStart holds, which implies that it is not null. A user added and
  // removed again in one sitting gets his start text back, so accept sees no change; one granted
  // at the start gets a different text, which accept sends.
  available_.push_back({name, keepStart ? start->level : AccessLevelText(kNoRightOfItsOwn)});
  user_->addItem(Text(name));
  RefreshUserBox();
  delete row;
  const int count = list_->topLevelItemCount();
  if (count > 0) list_->setCurrentItem(list_->topLevelItem(std::min(index, count - 1)));
  RefreshRemove();
}

// The level box serves two purposes: it sets the level for the next Add and changes the current
// row at once. The row and granted_ must change together, since accept reads granted_ and not the
// view.
void CAccess::OnLevelChosen() {
  QTreeWidgetItem* row = list_->currentItem();
  if (row == nullptr) return;
  row->setText(1, level_->currentText());
  const std::string name = Trimmed(row->text(0));
  for (AccessPair& pair : granted_)
    if (platform::base::NamesEqual(pair.name, name)) pair.level = level_->currentText().toStdString();
}

void CAccess::accept() {
  QStringList failed;
  std::vector<AccessPair> sent;
  // Users without access come first, so rights are withdrawn before new ones are granted. The list
  // also holds everyone left untouched; the comparison with the start filters them out.
  std::vector<AccessPair> changes = available_;
  changes.insert(changes.end(), granted_.begin(), granted_.end());
  for (const AccessPair& pair : changes) {
    const AccessPair* start = Initial(pair.name);
    // Compares with the start and not with the last edit, so a level changed and then changed back
    // sends nothing.
    if (start == nullptr || platform::base::NamesEqual(start->level, pair.level)) {
      LOG(INFO) << "Access not change";
      continue;
    }
    const auto user = std::find_if(users_.begin(), users_.end(), [&](const UserListEntry& entry) {
      // Names were trimmed when Load built the pairs, so the server's spelling is trimmed here too
      // before comparing.
      return platform::base::NamesEqual(common::TrimWhiteSpace(entry.UserName), pair.name);
    });
    const std::optional<std::int32_t> level = AccessLevelOf(pair.level);
    if (user == users_.end() || !level) continue;
    LOG(INFO) << "SetFolderAccess(" << folderId_ << ", " << user->ID << ", " << *level << ")";
    if (const int status = connection_.SetFolderAccess(folderId_, user->ID, *level); status != 0) {
      LOG(ERROR) << "SetFolderAccess failed, return " << status;
      failed << QStringLiteral("%1 (%2)").arg(Text(pair.name), Text(pair.level));
      // One refusal does not stop the rest: with three changes and the second refused, the third
      // is still sent, and the next OK sends just the second.
      continue;
    }
    sent.push_back(pair);
  }
  for (const AccessPair& pair : sent) {
    for (AccessPair& start : initial_)
      if (platform::base::NamesEqual(start.name, pair.name)) start.level = pair.level;
  }
  if (!failed.isEmpty()) {
    ShowMessage(context_, this, QStringLiteral("SetFolderAccessFailed"),
                QStringLiteral("The Korvel server did not take the access of these users:\n%1\n\nPress OK to try "
                               "again, or Cancel to leave them as they are.")
                    .arg(failed.join(QLatin1Char('\n'))),
                common::ui::MessageIcon::Error);
    // Returning before QDialog::accept is what keeps the dialog open; it closes with success only
    // when no call failed.
    return;
  }
  QDialog::accept();
}

}  // namespace korvel::addin::ui
