// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/entry_combo_box.h"

#include <QFont>

namespace korvel::console {
namespace {

// Where an entry keeps its record. Qt::UserRole holds the id, so that itemData() gives it.
constexpr int kIdRole = Qt::UserRole;
// The record has roles of its own, apart from Qt's display roles, so Decorate can hide an icon
// while the image number is kept.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kColourRole = Qt::UserRole + 2;
constexpr int kBoldRole = Qt::UserRole + 3;

}  // namespace

CMyComboBox::CMyComboBox(QWidget* parent) : QComboBox(parent) {}

void CMyComboBox::SetImageList(const ImageList* images) {
  images_ = images;
  for (int index = 0; index < count(); ++index) Decorate(index);
}

// Switching images off clears the icons but not the stored numbers, so switching them on again
// brings the icons back.
void CMyComboBox::SetDrawImages(bool on) {
  drawImages_ = on;
  for (int index = 0; index < count(); ++index) Decorate(index);
}

// The index is settled before the insertion, so that the record goes to the same entry: with 3
// entries, both -1 and 7 become 3. In an empty box Qt selects the new entry before its record is
// stored.
int CMyComboBox::InsertEntry(int index, const QString& text, const EntryData& entry) {
  if (index < 0 || index > count()) index = count();
  insertItem(index, text);
  SetEntryData(index, entry);
  return index;
}

std::optional<CMyComboBox::EntryData> CMyComboBox::GetEntryData(int index) const {
  if (index < 0 || index >= count()) return std::nullopt;
  EntryData entry;
  if (const QVariant id = itemData(index, kIdRole); id.isValid()) entry.id = id.value<std::int32_t>();
  // Without the validity test a missing record would read as image 0, the first image, instead of
  // -1.
  if (const QVariant image = itemData(index, kImageRole); image.isValid()) entry.image = image.toInt();
  entry.colour = itemData(index, kColourRole).value<QColor>();
  entry.bold = itemData(index, kBoldRole).toBool();
  return entry;
}

bool CMyComboBox::SetEntryData(int index, const EntryData& entry) {
  if (index < 0 || index >= count()) return false;
  setItemData(index, QVariant::fromValue<std::int32_t>(entry.id), kIdRole);
  setItemData(index, entry.image, kImageRole);
  setItemData(index, entry.colour.isValid() ? QVariant(entry.colour) : QVariant(), kColourRole);
  setItemData(index, entry.bold, kBoldRole);
  Decorate(index);
  return true;
}

// Both values must match, because a user and a group may have the same id.
int CMyComboBox::FindEntry(std::int32_t id, int image) const {
  for (int index = 0; index < count(); ++index) {
    const auto entry = GetEntryData(index);
    if (entry && entry->id == id && entry->image == image) return index;
  }
  return -1;
}

void CMyComboBox::Decorate(int index) {
  const auto entry = GetEntryData(index);
  if (!entry) return;
  // An image number outside the list gives an entry without an icon, not a read past the vector.
  const bool hasImage = drawImages_ && images_ != nullptr && entry->image >= 0 &&
                        entry->image < static_cast<int>(images_->size());
  setItemIcon(index, hasImage ? (*images_)[static_cast<std::size_t>(entry->image)] : QIcon());
  setItemData(index, entry->colour.isValid() ? QVariant(entry->colour) : QVariant(), Qt::ForegroundRole);
  if (entry->bold) {
    QFont bold = font();
    bold.setBold(true);
    setItemData(index, bold, Qt::FontRole);
  } else {
    // The empty value takes away a bold font set earlier, so the entry follows the box's font
    // again.
    setItemData(index, QVariant(), Qt::FontRole);
  }
}

}  // namespace korvel::console
