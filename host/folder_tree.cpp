// SPDX-License-Identifier: Apache-2.0
#include "host/folder_tree.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

#include <functional>
#include <set>

namespace korvel::host {
namespace {

namespace store = platform::store;

// Folders nested deeper than this are not shown (a store cannot make them; a damaged one
// must not make the walk run away).
constexpr int kMaxDepth = 64;

}  // namespace

// Keeps the URLs that name local files, in the order they were dropped. Null data, data without
// URLs and web links give an empty list, which the drag handlers below take as nothing to accept;
// a mixed drop yields just its local part.
QStringList DroppedFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

FolderTree::FolderTree(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("FolderTree");
  setHeaderHidden(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

// Reads the store into a flat list, parents before their children, and compares it with the list
// last drawn before any item is touched. That order is what lets the rebuild find each item's
// parent.
bool FolderTree::Load(const store::Store& store) {
  std::vector<Node> nodes;
  std::set<std::string> seen;
  std::function<void(store::Folder, int)> walk = [&](store::Folder folder, int depth) {
    // An id met a second time ends that branch, so a folder that contains itself cannot loop;
    // depth 64 is still taken, 65 is not.
    if (depth > kMaxDepth || !seen.insert(folder.EntryID()).second) return;
    // The root's own name is left out because a fixed text is drawn for it, so a changed root name
    // causes no redraw.
    nodes.push_back({folder.EntryID(), depth == 0 ? std::string() : folder.Name(), depth});
    store::FolderCollection children = folder.Folders();
    for (auto child = children.GetFirst(); child; child = children.GetNext()) walk(*child, depth + 1);
  };
  try {
    walk(store.RootFolder(), 0);
  } catch (const store::StoreError&) {
    return false;
  }
  // The sizes must match first: std::equal takes no end for nodes_ and would read past it. Order
  // counts too, so the same folders in another order are drawn again.
  if (nodes.size() == nodes_.size() &&
      std::equal(nodes.begin(), nodes.end(), nodes_.begin(), [](const Node& a, const Node& b) {
        return a.entryId == b.entryId && a.name == b.name && a.depth == b.depth;
      })) {
    return true;
  }
  // Draw again, keeping what was expanded and selected.
  std::set<std::string> expanded;
  // Must run before clear(), which deletes the items that hold this state.
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    if ((*it)->isExpanded()) expanded.insert((*it)->data(0, kEntryIdRole).toString().toStdString());
  }
  const std::string current = CurrentEntryId();
  const bool first = nodes_.empty();
  // Held until the return, so neither clear() nor the selection below emits this widget's signals;
  // a caller that follows the selection has to read CurrentEntryId() after a reload.
  const QSignalBlocker block(this);
  clear();
  std::vector<QTreeWidgetItem*> parents;
  const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  for (const Node& node : nodes) {
    // Cuts the path back to this node's ancestors. For depths 0, 1, 2, 1 the path holds three
    // items before the fourth node; resizing to 1 leaves the root, which becomes its parent.
    parents.resize(static_cast<std::size_t>(node.depth));
    auto* item = node.depth == 0 ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parents.back());
    item->setText(0, node.depth == 0 ? tr("Personal Folders") : QString::fromStdString(node.name));
    item->setData(0, kEntryIdRole, QString::fromStdString(node.entryId));
    item->setIcon(0, icon);
    // The first drawing opens just the root; later ones open what was open, so a newly found
    // folder starts closed.
    item->setExpanded(first ? node.depth == 0 : expanded.count(node.entryId) > 0);
    parents.push_back(item);
  }
  nodes_ = std::move(nodes);
  // When nothing was selected or that folder is gone, the root becomes current.
  if (!Select(current) && topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
  return true;
}

std::string FolderTree::CurrentEntryId() const {
  const QTreeWidgetItem* item = currentItem();
  return item ? item->data(0, kEntryIdRole).toString().toStdString() : std::string();
}

QTreeWidgetItem* FolderTree::Find(const std::string& entryId) const {
  if (entryId.empty()) return nullptr;
  for (QTreeWidgetItemIterator it(const_cast<FolderTree*>(this)); *it; ++it) {
    if ((*it)->data(0, kEntryIdRole).toString().toStdString() == entryId) return *it;
  }
  return nullptr;
}

// An empty or unknown id returns false and leaves the selection alone.
bool FolderTree::Select(const std::string& entryId) {
  QTreeWidgetItem* item = Find(entryId);
  if (!item) return false;
  for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
  setCurrentItem(item);
  return true;
}

void FolderTree::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else event->ignore();
}

void FolderTree::dragMoveEvent(QDragMoveEvent* event) {
  // Stricter than entering: the pointer may enter over blank space, but a drop needs a folder
  // under it.
  if (!DroppedFiles(event->mimeData()).isEmpty() && itemAt(event->position().toPoint())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void FolderTree::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedFiles(event->mimeData());
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (files.isEmpty() || !item) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The id is copied out of the item first, so a slot may reload the tree and delete that item.
  emit filesDropped(item->data(0, kEntryIdRole).toString(), files);
}

}  // namespace korvel::host
