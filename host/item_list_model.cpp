// SPDX-License-Identifier: Apache-2.0
#include "host/item_list_model.h"

#include <chrono>

namespace korvel::host {
namespace {

namespace store = platform::store;

// Serves a folder's rows to a table view out of a small page cache. Reload takes the item count
// and empties the cache inside a model reset; setting a folder or sorting ends in it. data and
// EntryIdAt go through RowAt, which reads a missing page on demand, so the cache members are
// mutable. Store errors are caught here and leave rows without content.
QDateTime LocalTime(platform::base::SystemTime time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

}  // namespace

QString ItemTypeName(std::int32_t type) {
  // Indexed by the item type, so the order is fixed: 1 must stay Appointment and 3 Task, the
  // numbers ReadICalendar sets.
  static const char* const kNames[] = {"Mail", "Appointment", "Contact", "Task",
                                       "Journal", "Note", "Post", "Distribution List"};
  if (type >= 0 && type < 8) return QObject::tr(kNames[type]);
  return QObject::tr("Item");
}

ItemListModel::ItemListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ItemListModel::SetFolder(std::optional<store::Folder> folder) {
  folder_ = std::move(folder);
  pagesRead_ = 0;
  Reload();
}

void ItemListModel::Reload() {
  beginResetModel();
  // The cached pages were cut from the old order and count, so they go together with them.
  pages_.clear();
  pageOrder_.clear();
  count_ = 0;
  if (folder_) {
    try {
      count_ = static_cast<int>(folder_->Items().Count());
    } catch (const store::StoreError&) {
      count_ = 0;  // the folder went
    }
  }
  endResetModel();
}

const ItemListModel::Row* ItemListModel::RowAt(int row) const {
  if (!folder_ || row < 0 || row >= count_) return nullptr;
  const int page = row / kPageRows;
  auto it = pages_.find(page);
  if (it == pages_.end()) {
    std::vector<Row> rows;
    try {
      // Page takes an offset in rows: row 437 is on page 2, which starts at row 400, and is found
      // there at index 37.
      const auto items = folder_->Items().Sort(order_, descending_).Page(static_cast<std::size_t>(page) * kPageRows,
                                                                         kPageRows);
      rows.reserve(items.size());
      for (const store::Item& item : items) {
        rows.push_back({item.EntryID(), QString::fromStdString(item.Subject()), item.ItemType(),
                        LocalTime(item.LastModificationTime())});
      }
    } catch (const store::StoreError&) {
      // The folder went since the count: its rows stay empty until the next reload.
    }
    ++pagesRead_;
    // A page that failed to read is cached as well, so painting its cells does not ask the store
    // again for each one.
    it = pages_.emplace(page, std::move(rows)).first;
    pageOrder_.push_back(page);
    if (pageOrder_.size() > kPagesKept) {
      // The page just read is at the back, so another one is erased, and erasing from a std::map
      // leaves the iterator used below valid.
      pages_.erase(pageOrder_.front());
      pageOrder_.pop_front();
    }
  }
  const std::size_t index = static_cast<std::size_t>(row % kPageRows);
  // The page can be shorter than the count promised when items went in between.
  return index < it->second.size() ? &it->second[index] : nullptr;
}

std::string ItemListModel::EntryIdAt(int row) const {
  const Row* found = RowAt(row);
  return found ? found->entryId : std::string();
}

int ItemListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Row* row = RowAt(index.row());
  if (!row) return {};
  if (role == kEntryIdRole) return QString::fromStdString(row->entryId);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case kSubject: return row->subject.isEmpty() ? tr("(no subject)") : row->subject;
    case kType: return ItemTypeName(row->type);
    case kModified: return row->modified.toString("yyyy-MM-dd HH:mm");
    default: return {};
  }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kSubject: return tr("Subject");
    case kType: return tr("Type");
    case kModified: return tr("Modified");
    default: return {};
  }
}

void ItemListModel::sort(int column, Qt::SortOrder order) {
  const bool descending = order == Qt::DescendingOrder;
  if (column == kSubject) order_ = store::ItemOrder::kSubject;
  else if (column == kModified) order_ = store::ItemOrder::kModificationTime;
  else return;  // the store does not order by type
  // Reached just for a column the store can order by, so a click on the type column keeps order
  // and direction.
  descending_ = descending;
  Reload();
}

}  // namespace korvel::host
