// SPDX-License-Identifier: Apache-2.0
#pragma once
// The item list of the main window: a table over ItemListModel that takes dropped files
// (filesDropped). Object name "ItemList".
//
// Thread rule: UI thread only.
#include <QStringList>
#include <QTableView>

namespace korvel::host {

class ItemListView final : public QTableView {
  Q_OBJECT

 public:
  explicit ItemListView(QWidget* parent = nullptr);

 signals:
  void filesDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace korvel::host
