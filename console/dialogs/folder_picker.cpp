// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/folder_picker.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace korvel::console {
namespace {

// Builds a drop-down list that looks like a tree: the entries stay a flat list in tree order, and
// each carries its folder id, key, parent key and depth as item data. AddItem uses the depths to
// find where a new entry belongs, while the delegate and showPopup turn the same depths into
// indentation and list width. A parent has to be added before its children, since they name it by
// the key AddItem returned.
constexpr int kFolderIdRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kParentKeyRole = Qt::UserRole + 2;
constexpr int kDepthRole = Qt::UserRole + 3;

// Draws the open list's entries indented by their depth. The closed box does not use it, so the
// chosen folder shows at the left edge.
class IndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The option is const, so a copy gets the shifted left edge; the base class then draws the
    // entry inside the narrower rectangle.
    QStyleOptionViewItem indented(option);
    indented.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, indented, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width() + Indent(index), CMyComboBoxTree::kEntryHeight};
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(kDepthRole).toInt() * CMyComboBoxTree::kIndentPerLevel;
  }
};

}  // namespace

CMyComboBoxTree::CMyComboBoxTree(QWidget* parent) : QComboBox(parent) {
  // The box does not take ownership of a delegate; the parent passed here deletes it.
  setItemDelegate(new IndentDelegate(this));
}

int CMyComboBoxTree::AddItem(int parentKey, int image, const QString& text, std::int32_t folderId) {
  int position = count();
  int depth = 0;
  const int parentIndex = parentKey < 0 ? -1 : IndexOfKey(parentKey);
  if (parentIndex >= 0) {
    depth = DepthAt(parentIndex) + 1;
    // Entries at the new depth or deeper belong to the parent's subtree. With depths 0, 1, 2, 0
    // and a new child for entry 0, the search starts at 1, passes depths 1 and 2 and inserts at 3.
    position = parentIndex + 1;
    while (position < count() && DepthAt(position) >= depth) ++position;
  } else {
    parentKey = -1;
  }
  const bool hasImage = images_ != nullptr && image >= 0 && image < static_cast<int>(images_->size());
  insertItem(position, hasImage ? (*images_)[static_cast<std::size_t>(image)] : QIcon(), text);
  // Taken from a counter and not from the position, which shifts when an entry is inserted above.
  const int key = nextKey_++;
  setItemData(position, QVariant::fromValue<std::int32_t>(folderId), kFolderIdRole);
  setItemData(position, key, kKeyRole);
  setItemData(position, parentKey, kParentKeyRole);
  setItemData(position, depth, kDepthRole);
  return key;
}

std::int32_t CMyComboBoxTree::FolderIdAt(int index) const {
  if (index < 0 || index >= count()) return 0;
  return itemData(index, kFolderIdRole).value<std::int32_t>();
}

int CMyComboBoxTree::DepthAt(int index) const {
  if (index < 0 || index >= count()) return -1;
  return itemData(index, kDepthRole).toInt();
}

int CMyComboBoxTree::FindFolder(std::int32_t folderId) const {
  for (int index = 0; index < count(); ++index) {
    if (FolderIdAt(index) == folderId) return index;
  }
  return -1;
}

int CMyComboBoxTree::IndexOfKey(int key) const {
  for (int index = 0; index < count(); ++index) {
    if (itemData(index, kKeyRole).toInt() == key) return index;
  }
  return -1;
}

void CMyComboBoxTree::showPopup() {
  // Wide enough for the widest indented entry.
  int widest = width();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  for (int index = 0; index < count(); ++index) {
    const int entry = fontMetrics().horizontalAdvance(itemText(index)) + DepthAt(index) * kIndentPerLevel +
                      iconSize().width() + scrollBar + 50;
    widest = std::max(widest, entry);
  }
  // Set before the base class opens the list, so that the popup is laid out with this width.
  view()->setMinimumWidth(widest + fontMetrics().horizontalAdvance(QLatin1Char('0')));
  QComboBox::showPopup();
}

}  // namespace korvel::console
