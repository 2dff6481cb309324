// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/holder_rows.h"

#include <QHeaderView>

namespace korvel::console {
namespace {

// Builds the holder lists and moves holders between a list and a candidate box. A row keeps its
// holder's id, image and level as item data beside the shown text, so RowHolder and RowLevel read
// back the numbers and never parse what the user sees. MoveChosenCandidate takes an entry from the
// box through CandidateAt and makes it a row with AddHolderRow; ReturnRowsToCandidates goes the
// other way. The widgets are the only state.
constexpr int kIdRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kLevelRole = Qt::UserRole + 2;

}  // namespace

QTreeWidget* MakeHolderList(QWidget* parent, const QString& objectName, const QStringList& columns,
                            const std::vector<int>& widths, QAbstractItemView::SelectionMode selection) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(objectName);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(selection);
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  list->header()->setStretchLastSection(true);
  for (std::size_t column = 0; column < widths.size(); ++column) {
    list->setColumnWidth(static_cast<int>(column), widths[column]);
  }
  return list;
}

QTreeWidgetItem* AddHolderRow(QTreeWidget& list, const ImageList& images, const Holder& holder, bool atTop) {
  auto* row = new QTreeWidgetItem;
  row->setText(0, holder.name);
  row->setData(0, kIdRole, QVariant::fromValue<std::int32_t>(holder.id));
  SetRowImage(*row, images, holder.image);
  if (atTop) {
    list.insertTopLevelItem(0, row);
  } else {
    list.addTopLevelItem(row);
  }
  return row;
}

void SetRowLevel(QTreeWidgetItem& row, std::int32_t level) {
  row.setData(1, kLevelRole, QVariant::fromValue<std::int32_t>(level));
  row.setText(1, AccessLevelDisplayText(level));
}

void SetRowImage(QTreeWidgetItem& row, const ImageList& images, int image) {
  // The number is kept even when the image list has no such image: 5 in a list of four shows no
  // icon, yet RowHolder and FindRow still see 5.
  row.setData(0, kImageRole, image);
  const bool known = image >= 0 && image < static_cast<int>(images.size());
  row.setIcon(0, known ? images[static_cast<std::size_t>(image)] : QIcon());
}

Holder RowHolder(const QTreeWidgetItem& row) {
  return {row.data(0, kIdRole).value<std::int32_t>(), row.data(0, kImageRole).toInt(), row.text(0)};
}

// A row that never got a level gives 0, because an empty QVariant converts to 0.
std::int32_t RowLevel(const QTreeWidgetItem& row) { return row.data(1, kLevelRole).value<std::int32_t>(); }

std::vector<QTreeWidgetItem*> Rows(const QTreeWidget& list) {
  std::vector<QTreeWidgetItem*> rows;
  for (int index = 0; index < list.topLevelItemCount(); ++index) rows.push_back(list.topLevelItem(index));
  return rows;
}

QTreeWidgetItem* FindRow(const QTreeWidget& list, std::int32_t id, std::initializer_list<int> images) {
  for (QTreeWidgetItem* row : Rows(list)) {
    const Holder holder = RowHolder(*row);
    if (holder.id != id) continue;
    // The id alone does not settle it, since a user and a group may share one; the image tells
    // them apart. With no images given, nothing is found.
    for (int image : images) {
      if (holder.image == image) return row;
    }
  }
  return nullptr;
}

void AddCandidate(CMyComboBox& box, const Holder& holder, bool atTop) {
  box.InsertEntry(atTop ? 0 : -1, holder.name, {.image = holder.image, .id = holder.id});
}

QTreeWidgetItem* MoveChosenCandidate(CMyComboBox& box, QTreeWidget& list, const ImageList& images, int userImage,
                                     std::optional<std::int32_t> level) {
  const Holder holder = CandidateAt(box, box.currentIndex());
  // CandidateAt answers image -1 when the box has no current entry, so the sign of the image is
  // the test for "nothing chosen".
  if (holder.image < 0) return nullptr;
  QTreeWidgetItem* row = AddHolderRow(list, images, holder, userImage >= 0 && holder.image == userImage);
  if (level) SetRowLevel(*row, *level);
  // The entry goes only after its holder was copied into the row, as the removal changes the
  // current index.
  box.removeItem(box.currentIndex());
  box.setCurrentIndex(box.count() > 0 ? 0 : -1);
  if (list.topLevelItemCount() == 1) list.setCurrentItem(row);
  return row;
}

void ReturnRowsToCandidates(const QList<QTreeWidgetItem*>& rows, CMyComboBox& box, int userImage) {
  // Users are put at the top one by one, so they end up in reverse: rows A, B come back as B, A.
  // Each row may be listed only once, because it is deleted here.
  for (QTreeWidgetItem* row : rows) {
    const Holder holder = RowHolder(*row);
    // Without the sign test, a row with image -1 would match a userImage of -1 and go to the top.
    AddCandidate(box, holder, userImage >= 0 && holder.image == userImage);
    delete row;
  }
  box.setCurrentIndex(box.count() > 0 ? 0 : -1);
}

Holder CandidateAt(const CMyComboBox& box, int index) {
  const auto data = box.GetEntryData(index);
  if (!data) return {0, -1, {}};
  return {data->id, data->image, box.itemText(index)};
}

}  // namespace korvel::console
