// SPDX-License-Identifier: Apache-2.0
#include "host/item_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>

#include "host/folder_tree.h"

namespace korvel::host {

// Sets up a sortable table that selects whole rows and takes files dropped on it. The three drag
// handlers apply the same test, DroppedFiles, and a drop leaves as the filesDropped signal without
// passing through the model.
ItemListView::ItemListView(QWidget* parent) : QTableView(parent) {
  setObjectName("ItemList");
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(true);
  setShowGrid(false);
  setWordWrap(false);
  setAlternatingRowColors(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  verticalHeader()->hide();
  // Rows of one height need no measuring, so 10,000 rows cost what the visible ones cost.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setStretchLastSection(false);
}

void ItemListView::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else event->ignore();
}

// Repeats the test of dragEnterEvent because Qt asks again as the pointer moves; the base class
// would decide by the model's own drop support instead.
void ItemListView::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else event->ignore();
}

void ItemListView::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit filesDropped(files);
}

}  // namespace korvel::host
