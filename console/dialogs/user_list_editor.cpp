// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/user_list_editor.h"

#include <QGridLayout>
#include <QLabel>

#include "console/dialogs/console_icons.h"
#include "console/dialogs/holder_rows.h"

namespace korvel::console {
namespace {

// Moves users between a box of candidates and a list of chosen ones. Fill loads both, and Add and
// Remove carry entries across, refresh the buttons and emit changed(). Nothing is saved here: the
// owner reads the result with Listed(). Fill clears neither control first, so it expects them
// empty.
constexpr int kUserImage = 0;

}  // namespace

UserListEditor::UserListEditor(const Controls& controls, QWidget* parent)
    : QWidget(parent), images_{ConsoleIcon(ConsoleImage::User)} {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  box_ = new CMyComboBox(this);
  box_->setObjectName(QStringLiteral("1013"));
  box_->SetImageList(&images_);
  auto* boxLabel = new QLabel(controls.boxLabel, this);
  boxLabel->setBuddy(box_);
  add_ = new QPushButton(tr("&Add"), this);
  add_->setObjectName(controls.addName);
  grid->addWidget(boxLabel, 0, 0, 1, 2);
  grid->addWidget(box_, 1, 0);
  grid->addWidget(add_, 1, 1);
  list_ = MakeHolderList(this, QStringLiteral("1020"), {controls.listColumn}, {200},
                         QAbstractItemView::ExtendedSelection);
  auto* listLabel = new QLabel(controls.listLabel, this);
  listLabel->setBuddy(list_);
  grid->addWidget(listLabel, 2, 0, 1, 2);
  // The list spans rows 3 to 5 so that Remove and Add all fit beside it; row 5 takes the spare
  // height.
  grid->addWidget(list_, 3, 0, 3, 1);
  remove_ = new QPushButton(tr("&Remove"), this);
  remove_->setObjectName(controls.removeName);
  grid->addWidget(remove_, 3, 1);
  // Without a name addAll_ stays null, which is why UpdateButtons tests it.
  if (!controls.addAllName.isEmpty()) {
    addAll_ = new QPushButton(tr("A&dd all"), this);
    addAll_->setObjectName(controls.addAllName);
    grid->addWidget(addAll_, 4, 1);
    connect(addAll_, &QPushButton::clicked, this, &UserListEditor::AddAll);
  }
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(0, 1);
  connect(add_, &QPushButton::clicked, this, &UserListEditor::Add);
  connect(remove_, &QPushButton::clicked, this, &UserListEditor::Remove);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &UserListEditor::UpdateButtons);
  UpdateButtons();
}

void UserListEditor::Fill(const common::IdNameMap& listed, const common::IdNameMap& all) {
  for (const auto& [id, name] : listed) AddHolderRow(*list_, images_, {id, kUserImage, QString::fromStdString(name)}, false);
  for (const auto& [id, name] : all) {
    if (!listed.contains(id)) AddCandidate(*box_, {id, kUserImage, QString::fromStdString(name)}, false);
  }
  // Choosing the first candidate gives Add something to move at once; -1 means no choice when the
  // box is empty.
  box_->setCurrentIndex(box_->count() > 0 ? 0 : -1);
  UpdateButtons();
}

std::set<std::int32_t> UserListEditor::Listed() const {
  std::set<std::int32_t> ids;
  for (const QTreeWidgetItem* row : Rows(*list_)) ids.insert(RowHolder(*row).id);
  return ids;
}

void UserListEditor::UpdateButtons() {
  const bool candidates = box_->count() > 0;
  box_->setEnabled(candidates);
  add_->setEnabled(candidates);
  if (addAll_) addAll_->setEnabled(candidates);
  remove_->setEnabled(!list_->selectedItems().isEmpty());
}

void UserListEditor::Add() {
  // Null means that nothing was moved, so changed() is not emitted.
  if (MoveChosenCandidate(*box_, *list_, images_, -1) == nullptr) return;
  UpdateButtons();
  emit changed();
}

void UserListEditor::AddAll() {
  // The loop ends because each Add takes one entry out of the box. Add needs a chosen entry, so
  // the first is chosen when there is none; otherwise nothing would move and the loop would not
  // end. changed() is emitted once per user, so three candidates give three signals.
  while (box_->count() > 0) {
    if (box_->currentIndex() < 0) box_->setCurrentIndex(0);
    Add();
  }
}

void UserListEditor::Remove() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  ReturnRowsToCandidates(selected, *box_, -1);
  // Returned users can make an empty box usable again, so the Add buttons are refreshed as well.
  UpdateButtons();
  emit changed();
}

}  // namespace korvel::console
