// SPDX-License-Identifier: Apache-2.0
#pragma once
// The folder tree of the main window: the store's root ("Personal Folders") with every folder
// below it, each item holding its folder's entry id. Files dropped on a folder are handed out
// by filesDropped. Load() reads the folders again and keeps what was expanded and selected.
//
// Object name "FolderTree".
//
// Thread rule: UI thread only, on the UI thread's store handle.
#include <QStringList>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "platform/store/store.h"

namespace korvel::host {

class FolderTree final : public QTreeWidget {
  Q_OBJECT

 public:
  static constexpr int kEntryIdRole = Qt::UserRole;

  explicit FolderTree(QWidget* parent = nullptr);

  // Reads the folders; false when the store failed (the tree then stays as it was). Nothing is
  // drawn again when the folders are as they were.
  bool Load(const platform::store::Store& store);
  // The selected folder's entry id; empty when none.
  std::string CurrentEntryId() const;
  bool Select(const std::string& entryId);
  QTreeWidgetItem* Find(const std::string& entryId) const;

 signals:
  void filesDropped(const QString& folderEntryId, const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Node {
    std::string entryId;
    std::string name;
    int depth = 0;
  };
  std::vector<Node> nodes_;
};

// The local files among dropped data.
QStringList DroppedFiles(const class QMimeData* data);

}  // namespace korvel::host
