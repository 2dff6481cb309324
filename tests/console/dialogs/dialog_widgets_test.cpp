// SPDX-License-Identifier: Apache-2.0
// The pieces the console's dialogs are built of: the entry combo box, the folder picker and the
// tab sheet.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include <climits>

#include "console/dialogs/console_icons.h"
#include "console/dialogs/entry_combo_box.h"
#include "console/dialogs/folder_picker.h"
#include "console/dialogs/tab_sheet.h"

namespace korvel::console {
namespace {

// Checks three widgets on their own, with no database and no dialog around them. A test fills a
// widget through its own calls, then reads it back both through those calls and through what Qt
// sees: item data, size hints and visibility. The tests share no state, so they can run in any
// order. Many of the ids lie above 65535, because a small id would still come back right after
// being cut to 16 bits.
TEST(EntryComboBox, KeepsEveryIdWholeAndDefaultsForAPlainEntry) {
  const ImageList images{ConsoleIcon(ConsoleImage::User), ConsoleIcon(ConsoleImage::Group)};
  CMyComboBox box;
  box.SetImageList(&images);
  box.addItem("plain");
  // The ids span both ends of the 32-bit range. 65540 is 65536 + 4, so a box keeping 16 bits would
  // hand back 4.
  const std::int32_t ids[] = {70000, INT32_MAX, INT32_MIN, -5, 65540};
  for (const std::int32_t id : ids) box.AddEntry(QString::number(id), {.image = 1, .id = id});
  // Inserting at 0 moves the earlier entries down by one: "plain" goes from 0 to 1 and ids[i] ends
  // up at i + 2, the offsets used below.
  box.InsertEntry(0, "bold", {.image = 0, .colour = QColor(Qt::red), .bold = true, .id = 3});

  // An entry added with Qt's own addItem still yields data, filled with defaults; image -1 goes
  // with a null icon.
  const auto plain = box.GetEntryData(1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->id, 0);
  EXPECT_EQ(plain->image, -1);
  EXPECT_FALSE(plain->bold);
  EXPECT_FALSE(plain->colour.isValid());
  EXPECT_TRUE(box.itemIcon(1).isNull());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(box.GetEntryData(i + 2)->id, ids[i]);
    EXPECT_FALSE(box.itemIcon(i + 2).isNull());
  }
  // 65540 is ids[4], and two entries stand before the ids, so its index is 4 + 2 = 6.
  EXPECT_EQ(box.FindEntry(65540, 1), 6);
  EXPECT_EQ(box.FindEntry(4, 1), -1);  // 65540 cut to 16 bits would be 4
  EXPECT_TRUE(box.itemData(0, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(box.itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  // The two indexes just outside the range give an empty result instead of a default entry.
  EXPECT_FALSE(box.GetEntryData(-1));
  EXPECT_FALSE(box.GetEntryData(box.count()));
  // Entry 2 had an icon in the loop above, so the switch also acts on entries already in the box.
  box.SetDrawImages(false);
  EXPECT_TRUE(box.itemIcon(2).isNull());
}

TEST(FolderPicker, PlacesAChildAfterItsParentsLastDescendant) {
  CMyComboBoxTree picker;
  // AddItem returns a key, not an index. The key stays valid as a parent or for IndexOfKey while
  // later inserts shift the indexes.
  const int top = picker.AddItem(-1, 0, "[Top Level...]", 0);
  const int a = picker.AddItem(top, 1, "A", 100000);
  const int b = picker.AddItem(top, 1, "B", 200000);
  const int a1 = picker.AddItem(a, 1, "A1", 100001);
  picker.AddItem(a1, 1, "A1x", 100002);
  // At this point A1x is at 3 and B at 4. A2 takes 4 and pushes B to 5.
  picker.AddItem(a, 1, "A2", 100003);  // after A1's child, before B
  std::vector<std::pair<QString, int>> entries;
  for (int i = 0; i < picker.count(); ++i) entries.emplace_back(picker.itemText(i), picker.DepthAt(i));
  const std::vector<std::pair<QString, int>> expected{{"[Top Level...]", 0}, {"A", 1},  {"A1", 2},
                                                      {"A1x", 3},            {"A2", 2}, {"B", 1}};
  EXPECT_EQ(entries, expected);
  // Keys keep naming their entries after entries were put before them.
  EXPECT_EQ(picker.itemText(picker.IndexOfKey(b)), "B");
  EXPECT_EQ(picker.FolderIdAt(picker.IndexOfKey(b)), 200000);
  EXPECT_EQ(picker.FindFolder(100003), 4);
  // An index past the end gives folder id 0.
  EXPECT_EQ(picker.FolderIdAt(99), 0);
  // An unknown parent key adds a root.
  picker.AddItem(12345, 0, "Root", 7);
  EXPECT_EQ(picker.DepthAt(picker.count() - 1), 0);
}

TEST(FolderPicker, TheOpenListIndentsByDepthTheClosedBoxDoesNot) {
  CMyComboBoxTree picker;
  const int top = picker.AddItem(-1, 0, "Top", 1);
  const int child = picker.AddItem(top, 0, "Child", 2);
  picker.AddItem(child, 0, "Grandchild", 3);
  picker.setCurrentIndex(2);
  EXPECT_EQ(picker.currentText(), "Grandchild");
  QStyleOptionViewItem option;
  // The option takes its font from the view. The subtraction below needs the view and the picker
  // to measure text alike.
  option.initFrom(picker.view());
  QAbstractItemDelegate* delegate = picker.view()->itemDelegate();
  const QAbstractItemModel* model = picker.model();
  const int rootWidth = delegate->sizeHint(option, model->index(0, 0)).width();
  // Same-length texts would differ only by the indent; compare the indent itself.
  const int grandWidth = delegate->sizeHint(option, model->index(2, 0)).width();
  const int textDifference = picker.fontMetrics().horizontalAdvance("Grandchild") - picker.fontMetrics().horizontalAdvance("Top");
  // "Grandchild" is at depth 2 and "Top" at depth 0, so two indents are left once the text widths
  // are taken out.
  EXPECT_EQ(grandWidth - rootWidth - textDifference, 2 * CMyComboBoxTree::kIndentPerLevel);
  EXPECT_EQ(delegate->sizeHint(option, model->index(1, 0)).height(), CMyComboBoxTree::kEntryHeight);
}

TEST(TabSheet, PagesAreHiddenNeverDestroyedAndTheSheetHoldsSixteen) {
  CTabSheet sheet;
  std::vector<QLineEdit*> pages;
  for (int i = 0; i < CTabSheet::kMaxPages; ++i) {
    pages.push_back(new QLineEdit);
    EXPECT_TRUE(sheet.AddPage(pages.back(), QString("Page %1").arg(i)));
  }
  // A refused page stays with the caller, which therefore deletes it here.
  auto* extra = new QLineEdit;
  EXPECT_FALSE(sheet.AddPage(extra, "one too many"));
  delete extra;
  EXPECT_FALSE(sheet.AddPage(nullptr, "none"));
  // isVisible() is false for a child of a hidden parent, so the sheet has to be shown before pages
  // are checked.
  sheet.show();
  sheet.ShowAt(0);
  EXPECT_EQ(sheet.currentIndex(), 0);
  pages[0]->setText("typed");
  sheet.setCurrentIndex(1);
  EXPECT_FALSE(pages[0]->isVisible());
  EXPECT_TRUE(pages[1]->isVisible());
  sheet.setCurrentIndex(0);
  EXPECT_EQ(pages[0]->text(), "typed");
  sheet.ShowAt(99);  // names no page: the first
  EXPECT_EQ(sheet.currentIndex(), 0);
  sheet.SelectPage(3);
  EXPECT_EQ(sheet.currentIndex(), 3);
  EXPECT_TRUE(pages[3]->isVisible());
}

}  // namespace
}  // namespace korvel::console
