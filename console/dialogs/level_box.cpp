// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/level_box.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "common/names.h"
#include "console/dialogs/access_levels.h"
#include "console/dialogs/holder_rows.h"

namespace korvel::console {

// Builds the controls for giving a holder a level and shows a row's level in them. The level box
// takes its entries from common::kAccessLevels in table order, so an entry's index is the choice
// number that kDefaultAccessChoice and AccessChoiceIndex use. MakeLevelPicker places this box in a
// grid with the candidates and Add, above the list and Remove. It connects no signals; that is
// left to the caller, who gets the pointers.
QComboBox* MakeLevelBox(QWidget* parent, const QString& objectName) {
  auto* box = new QComboBox(parent);
  box->setObjectName(objectName);
  for (const auto& [level, text] : common::kAccessLevels) {
    box->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  box->setCurrentIndex(kDefaultAccessChoice);
  return box;
}

LevelPicker MakeLevelPicker(QWidget* parent, QBoxLayout* layout, const ImageList& images,
                            const LevelPickerNames& names) {
  // The struct holds plain pointers: parent owns the widgets, and they live as long as it does.
  LevelPicker picker;
  auto* pick = new QGridLayout;
  picker.holders = new CMyComboBox(parent);
  picker.holders->setObjectName(QStringLiteral("1013"));
  picker.holders->SetImageList(&images);
  // Room for a long name, whatever the box holds when the dialog opens.
  picker.holders->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  picker.holders->setMinimumContentsLength(20);
  picker.level = MakeLevelBox(parent, names.level);
  picker.add = new QPushButton(QObject::tr("A&dd"), parent);
  picker.add->setObjectName(names.add);
  auto* holderLabel = new QLabel(QObject::tr("&User or Group:"), parent);
  // The Alt key in a label's text works only through its buddy, which then gets the focus.
  holderLabel->setBuddy(picker.holders);
  auto* levelLabel = new QLabel(QObject::tr("&Access Level:"), parent);
  levelLabel->setBuddy(picker.level);
  pick->addWidget(holderLabel, 0, 0);
  pick->addWidget(picker.holders, 1, 0);
  pick->addWidget(levelLabel, 0, 1);
  pick->addWidget(picker.level, 1, 1);
  pick->addWidget(picker.add, 1, 2);
  // The candidate column takes all spare width; the level box and Add keep their own size.
  pick->setColumnStretch(0, 1);
  layout->addLayout(pick);
  picker.list = MakeHolderList(parent, names.list, {QObject::tr("User or Group"), QObject::tr("Access Level")},
                               {names.nameWidth, 150}, names.selection);
  if (!names.listLabel.isEmpty()) {
    auto* listLabel = new QLabel(names.listLabel, parent);
    listLabel->setBuddy(picker.list);
    layout->addWidget(listLabel);
  }
  // The stretch gives the list the height left over by the other rows.
  layout->addWidget(picker.list, 1);
  picker.remove = new QPushButton(QObject::tr("&Remove"), parent);
  picker.remove->setObjectName(names.remove);
  auto* removeRow = new QHBoxLayout;
  removeRow->addStretch(1);
  removeRow->addWidget(picker.remove);
  layout->addLayout(removeRow);
  return picker;
}

void ShowRowLevel(QComboBox& box, const QTreeWidgetItem& row) {
  // Otherwise a handler of the box could take the level shown for a choice made by the user. The
  // signals come back when the blocker leaves scope.
  const QSignalBlocker quiet(&box);
  box.setCurrentIndex(AccessChoiceIndex(RowLevel(row)));
}

}  // namespace korvel::console
