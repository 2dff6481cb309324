// SPDX-License-Identifier: Apache-2.0
#pragma once
// The items of one folder as a table (subject, type, modification time), read from the store a
// page at a time (ItemCollection::Sort and Page), so that a folder of 10,000 items scrolls
// without reading them all: only the pages a view asks for are read, and only their rows
// (never the items' contents). Newest first unless sorted otherwise (subject or time).
//
// Reload() when the store changed; a folder that went meanwhile shows no rows.
//
// Thread rule: UI thread only, on the UI thread's store handle.
#include <QAbstractTableModel>
#include <QDateTime>

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/store.h"

namespace korvel::host {

class ItemListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kSubject = 0, kType = 1, kModified = 2, kColumnCount = 3 };
  static constexpr int kPageRows = 200;
  static constexpr std::size_t kPagesKept = 32;
  // The entry id of a row (Qt::UserRole).
  static constexpr int kEntryIdRole = Qt::UserRole;

  explicit ItemListModel(QObject* parent = nullptr);

  // The folder shown (none: no rows).
  void SetFolder(std::optional<platform::store::Folder> folder);
  const std::optional<platform::store::Folder>& folder() const { return folder_; }
  void Reload();

  std::string EntryIdAt(int row) const;
  // Pages read from the store since the folder was set (for the scrolling test).
  int pagesRead() const { return pagesRead_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  struct Row {
    std::string entryId;
    QString subject;
    std::int32_t type = 0;
    QDateTime modified;
  };
  const Row* RowAt(int row) const;

  std::optional<platform::store::Folder> folder_;
  platform::store::ItemOrder order_ = platform::store::ItemOrder::kModificationTime;
  bool descending_ = true;
  int count_ = 0;
  // Pages read, with the order they were read in to drop the oldest.
  mutable std::map<int, std::vector<Row>> pages_;
  mutable std::list<int> pageOrder_;
  mutable int pagesRead_ = 0;
};

// "Appointment", "Contact", ... for an item type.
QString ItemTypeName(std::int32_t type);

}  // namespace korvel::host
