// SPDX-License-Identifier: Apache-2.0
#pragma once
// A drop-down list of users, groups or folder types for the console's dialogs. Each entry shows
// an image of the dialog's image list, can be drawn in a colour or in bold, and carries the
// dialog's id of the entry: any 32-bit value, kept exactly.
//
// Thread rule: UI thread only.
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvel::console {

// The images a dialog's lists and boxes draw, by index. Owned by the dialog.
using ImageList = std::vector<QIcon>;

class CMyComboBox final : public QComboBox {
 public:
  // What an entry carries besides its text. An entry inserted as a plain string has the
  // defaults: no image, the normal colour, not bold, id 0.
  struct EntryData {
    int image = -1;             // index into the image list; -1 none
    QColor colour{};            // invalid: the normal text colour
    bool bold = false;
    std::int32_t id = 0;
  };

  explicit CMyComboBox(QWidget* parent = nullptr);

  // The image list entries name; the dialog keeps it alive as long as the box. Null: no images.
  void SetImageList(const ImageList* images);
  // Images on or off (on at first).
  void SetDrawImages(bool on);

  // Inserts an entry at index (-1, or beyond the end: at the end); returns its index.
  int InsertEntry(int index, const QString& text, const EntryData& entry);
  int AddEntry(const QString& text, const EntryData& entry) { return InsertEntry(-1, text, entry); }

  // The record of the entry at index (the defaults for an entry that never got one); nothing
  // for an index outside the list.
  std::optional<EntryData> GetEntryData(int index) const;
  // Replaces the record of the entry at index; false outside the list.
  bool SetEntryData(int index, const EntryData& entry);

  // The index of the first entry with that id and image; -1 none.
  int FindEntry(std::int32_t id, int image) const;

  // Removes every entry: the box is filled anew.
  void Reset() { clear(); }

 private:
  void Decorate(int index);

  const ImageList* images_ = nullptr;
  bool drawImages_ = true;
};

}  // namespace korvel::console
