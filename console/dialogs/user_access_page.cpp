// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/user_access_page.h"

#include <QVBoxLayout>

#include "common/admin_data/db_result.h"
#include "console/dialogs/access_levels.h"
#include "console/dialogs/console_icons.h"
#include "console/dialogs/level_box.h"

namespace korvel::console {
namespace {

// Edits a user's list of shares as rows in a tree, with the users and groups that have no row
// waiting in a combo box. Load fills both and remembers the shares it shows in loaded_; the
// handlers then change only the widgets. IsModified and Save rebuild the shares from the rows and
// compare them with loaded_, so no separate flag is kept. Save brings loaded_ up to date after
// each write that succeeds. Shares are keyed by target id and type, because a user and a group may
// have the same id.
constexpr std::int32_t kShareWithUser = 1;
constexpr std::int32_t kShareWithGroup = 2;

// With equal sizes, finding every key of a in b proves that the keys are the same, so b needs no
// pass of its own. Of the entries only the level is compared.
bool SameShares(const common::UserShareMap& a, const common::UserShareMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, entry] : a) {
    const auto other = b.find(key);
    if (other == b.end() || other->second.AccessLevel != entry.AccessLevel) return false;
  }
  return true;
}

}  // namespace

CEditUserAccess::CEditUserAccess(ConsoleContext& context, DialogMessages& messages, QWidget* parent)
    : QWidget(parent),
      context_(context),
      messages_(messages),
      images_{ConsoleIcon(ConsoleImage::User), ConsoleIcon(ConsoleImage::Group)} {
  setObjectName(QStringLiteral("319"));
  auto* layout = new QVBoxLayout(this);
  const LevelPicker picker = MakeLevelPicker(
      this, layout, images_,
      {QStringLiteral("1019"), QStringLiteral("1016"), QStringLiteral("1010"), QStringLiteral("1018")});
  holders_ = picker.holders;
  level_ = picker.level;
  add_ = picker.add;
  list_ = picker.list;
  remove_ = picker.remove;

  connect(add_, &QPushButton::clicked, this, &CEditUserAccess::OnAdd);
  connect(remove_, &QPushButton::clicked, this, &CEditUserAccess::OnRemove);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &CEditUserAccess::OnSelectionChanged);
  // activated is emitted for a choice by the user, not when code sets the index, so showing a
  // row's level on selection is not taken for an edit.
  connect(level_, &QComboBox::activated, this, &CEditUserAccess::OnLevelChanged);
  UpdateButtons();
}

// Adds to the list, the box and loaded_ without clearing them, so it expects a page that has not
// been loaded before.
bool CEditUserAccess::Load(std::int32_t userId) {
  userId_ = userId;
  auto& db = context_.state.Db();
  common::UserShareMap shares;
  common::IdNameMap users;
  common::IdNameMap groups;
  // All three reads come before the first row is made, so a failure here leaves the list and the
  // box untouched.
  if (db.GetUserAccessFromUserID(userId, shares) == common::kDbFailure ||
      db.GetUsers(users) == common::kDbFailure || db.GetGroups(groups) == common::kDbFailure) {
    messages_.CannotConnect();
    return false;
  }
  for (const auto& [key, share] : shares) {
    const bool group = share.TargetType == kShareWithGroup;
    // A share of another type gets no row and no entry in loaded_, and Save deletes only what
    // loaded_ holds, so it stays in the database.
    if (!group && share.TargetType != kShareWithUser) continue;
    std::string name;
    const int found = group ? db.GetNameFromID(share.TargetID, "Groups", "GroupName", name)
                            : db.GetNameFromID(share.TargetID, "Users", "UserName", name);
    if (found == common::kDbFailure) {
      messages_.CannotConnect();
      return false;
    }
    if (found != common::kDbSuccess) continue;  // a share with someone gone: not shown, kept
    QTreeWidgetItem* row = AddHolderRow(
        *list_, images_, {share.TargetID, group ? kGroupImage : kUserImage, QString::fromStdString(name)}, false);
    SetRowLevel(*row, share.AccessLevel);
    // Entered only together with its row: a share in loaded_ without a row would look removed, and
    // Save would delete it.
    loaded_.emplace(key, share);
  }
  for (const auto& [id, name] : users) {
    // The user cannot share with himself, and a target that already has a row is no candidate. If
    // group 5 has a row, user 5 is still offered, as the types differ.
    if (id == userId || loaded_.contains({id, kShareWithUser})) continue;
    AddCandidate(*holders_, {id, kUserImage, QString::fromStdString(name)}, false);
  }
  for (const auto& [id, name] : groups) {
    if (loaded_.contains({id, kShareWithGroup})) continue;
    AddCandidate(*holders_, {id, kGroupImage, QString::fromStdString(name)}, false);
  }
  holders_->setCurrentIndex(holders_->count() > 0 ? 0 : -1);
  UpdateButtons();
  return true;
}

common::UserShareMap CEditUserAccess::CurrentShares() const {
  common::UserShareMap shares;
  for (const QTreeWidgetItem* row : Rows(*list_)) {
    const Holder holder = RowHolder(*row);
    // The row stores no target type, so its image decides it; a row must therefore carry the image
    // that fits its holder.
    const std::int32_t type = holder.image == kGroupImage ? kShareWithGroup : kShareWithUser;
    shares.try_emplace({holder.id, type}, common::UserShareEntry{holder.id, RowLevel(*row), type});
  }
  return shares;
}

// Compares states, not actions: adding a holder and removing him again leaves the page unmodified.
bool CEditUserAccess::IsModified() const { return !SameShares(CurrentShares(), loaded_); }

void CEditUserAccess::UpdateButtons() {
  const bool candidates = holders_->count() > 0;
  holders_->setEnabled(candidates);
  add_->setEnabled(candidates);
  remove_->setEnabled(!list_->selectedItems().isEmpty());
}

void CEditUserAccess::OnAdd() {
  QTreeWidgetItem* row =
      MoveChosenCandidate(*holders_, *list_, images_, kUserImage, AccessChoiceLevel(level_->currentIndex()));
  UpdateButtons();
  // No row means that nothing was moved, so no change is announced.
  if (row != nullptr) emit changed();
}

void CEditUserAccess::OnRemove() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  ReturnRowsToCandidates(selected, *holders_, kUserImage);
  UpdateButtons();
  emit changed();
}

void CEditUserAccess::OnSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  // With several rows selected, the box shows the level of the last one in the selection.
  if (!selected.isEmpty()) ShowRowLevel(*level_, *selected.back());
  UpdateButtons();
}

void CEditUserAccess::OnLevelChanged(int index) {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  // Without a selection the choice changes no share; it is the level that OnAdd gives the next
  // holder.
  if (selected.isEmpty() || index < 0) return;
  for (QTreeWidgetItem* row : selected) SetRowLevel(*row, AccessChoiceLevel(index));
  emit changed();
}

// Writes new and changed shares first and deletes the removed ones after that. If user 3 and group
// 7 were loaded, and the rows now show user 3 with another level and user 9, then user 3 is
// updated, user 9 inserted and group 7 deleted.
bool CEditUserAccess::Save() {
  auto& db = context_.state.Db();
  const common::UserShareMap current = CurrentShares();
  for (const auto& [key, share] : current) {
    const auto loaded = loaded_.find(key);
    if (loaded != loaded_.end() && loaded->second.AccessLevel == share.AccessLevel) continue;
    const int result = loaded == loaded_.end() ? db.NewUserAccessFromUserID(share, userId_)
                                               : db.UpdateUserAccessFromUserID(share, userId_);
    if (result != common::kDbSuccess) {
      messages_.DatabaseError();
      // A share deleted elsewhere meanwhile: the next OK writes it anew.
      if (result == common::kDbNoRows && loaded != loaded_.end()) loaded_.erase(loaded);
      return false;
    }
    // The loop runs over current, so changing loaded_ here does not disturb it.
    loaded_.insert_or_assign(key, share);
  }
  for (auto loaded = loaded_.begin(); loaded != loaded_.end();) {
    if (current.contains(loaded->first)) {
      ++loaded;
      continue;
    }
    if (db.DeleteUserAccessFromUserID(loaded->second, userId_) != common::kDbSuccess) {
      messages_.DatabaseError();
      return false;
    }
    // erase returns the next entry, which is why the loop header has no increment.
    loaded = loaded_.erase(loaded);
  }
  return true;
}

}  // namespace korvel::console
