// SPDX-License-Identifier: Apache-2.0
#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

// Exercises the folder side of the store: finding, adding, renaming, moving and deleting folders,
// and the named fields kept on them. A test usually acts on one folder object and then looks the
// folder up again by entry id or from the root, because a second look-up is a separate object and
// shows what is stored, not what the first one holds in memory. Add, SetName, MoveTo and Delete
// reach the store without a Save, while PutFields needs one. Refused calls are checked by their
// error code, and some tests then check that the tree is unchanged.
const std::string kFolderInfo = DaslName(0x79030102);
const std::string kPort = DaslName(0x78040003);

// One FolderCollection serves the whole walk, because GetNext takes no argument and goes on from
// where that collection stands. The names come back in walk order and in their stored letter case,
// so the comparisons in the tests check both.
std::vector<std::string> SubFolderNames(const Folder& folder) {
  std::vector<std::string> names;
  FolderCollection folders = folder.Folders();
  for (auto f = folders.GetFirst(); f; f = folders.GetNext()) names.push_back(f->Name());
  return names;
}

// Names are matched without regard to case but kept as given, so ALPHA finds the folder that still
// calls itself Alpha. The same rule decides what collides: beta is refused beside Beta.
TEST_F(StoreTest, FoldersCollectionAddsWalksAndFindsWithoutCase) {
  Folder root = store->RootFolder();
  Folder projects = root.Folders().Add("Projects", "IPF.Contact");
  EXPECT_EQ(projects.DefaultItemType(), kContactItem);
  EXPECT_EQ(projects.ContainerClass(), "IPF.Contact");
  projects.Folders().Add("Alpha");
  projects.Folders().Add("Beta", "IPF.Appointment");
  EXPECT_EQ(SubFolderNames(projects), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(projects.Folders().Item("ALPHA").Name(), "Alpha");
  // Alpha was added without a container class, so it falls back to mail instead of taking the
  // contact type of its parent.
  EXPECT_EQ(projects.Folders().Item("alpha").DefaultItemType(), kMailItem);
  // Item raises for a missing name, while Find answers the same question with an empty optional.
  EXPECT_STORE_ERROR(projects.Folders().Item("Gamma"), kErrNotFound);
  EXPECT_FALSE(projects.Folders().Find("Gamma").has_value());
  EXPECT_STORE_ERROR(projects.Folders().Add("beta"), kErrCollision);
  EXPECT_STORE_ERROR(projects.Folders().Add(""), kErrInvalidArgument);
  // A name taken elsewhere is free below another parent.
  EXPECT_NO_THROW(root.Folders().Add("Alpha"));
}

// An unknown class and an empty one give 0, as IPF.Note does. Case is ignored and a sub-class
// takes the type of the class it extends, so ipf.contact.sub gives 2.
TEST_F(StoreTest, ContainerClassesGiveTheirItemTypes) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"IPF.Note", 0}, {"IPF.Appointment", 1}, {"IPF.Contact", 2},    {"IPF.Task", 3},  {"IPF.Journal", 4},
      {"IPF.StickyNote", 5}, {"IPF.Post", 6},  {"ipf.contact.sub", 2}, {"IPF.Other", 0}, {"", 0},
  };
  // The class goes into the message because a failure in the loop would not otherwise tell which
  // row it came from.
  for (const auto& [cls, type] : cases) EXPECT_EQ(ItemTypeOfContainerClass(cls), type) << cls;
}

TEST_F(StoreTest, NameChangesAtOnceAndRefusesASiblingsName) {
  Folder root = store->RootFolder();
  Folder a = root.Folders().Add("A");
  root.Folders().Add("B");
  a.SetName("Renamed");
  EXPECT_EQ(store->GetFolderFromID(a.EntryID()).Name(), "Renamed");
  // The collision check has to leave out the folder itself, or a change of case alone would be
  // refused.
  a.SetName("RENAMED");  // its own name in another case
  EXPECT_EQ(a.Name(), "RENAMED");
  EXPECT_STORE_ERROR(a.SetName("b"), kErrCollision);
  EXPECT_STORE_ERROR(a.SetName(""), kErrInvalidArgument);
}

TEST_F(StoreTest, EntryIdsStayAcrossRenameAndMove) {
  Folder root = store->RootFolder();
  Folder a = root.Folders().Add("A");
  Folder b = root.Folders().Add("B");
  Folder child = a.Folders().Add("Child");
  Item item = SavedItem(child, "kept");
  // The ids are taken before any change, so the look-ups below show that old ids still lead to the
  // same folder and item.
  const std::string childId = child.EntryID(), itemId = item.EntryID();

  child.SetName("Moved child");
  child.MoveTo(b);
  a.MoveTo(b);

  Folder found = store->GetFolderFromID(childId);
  EXPECT_EQ(found.Name(), "Moved child");
  EXPECT_EQ(found.Parent()->EntryID(), b.EntryID());
  EXPECT_EQ(a.Parent()->EntryID(), b.EntryID());
  Item again = store->GetMessageFromID(itemId);
  EXPECT_EQ(again.Subject(), "kept");
  EXPECT_EQ(again.Parent().EntryID(), childId);
  // The child was moved first, yet A is walked first, so the walk does not follow the order of
  // arrival.
  EXPECT_EQ(SubFolderNames(b), (std::vector<std::string>{"A", "Moved child"}));
}

TEST_F(StoreTest, MovesThatWouldBreakTheTreeAreRefused) {
  Folder root = store->RootFolder();
  Folder a = root.Folders().Add("A");
  Folder below = a.Folders().Add("Below");
  Folder other = root.Folders().Add("Other");
  other.Folders().Add("below");
  // A folder placed below its own child would form a loop cut off from the root.
  EXPECT_STORE_ERROR(a.MoveTo(below), kErrInvalidArgument);
  EXPECT_STORE_ERROR(a.MoveTo(a), kErrInvalidArgument);
  // Other already holds below, which differs from Below only in case.
  EXPECT_STORE_ERROR(below.MoveTo(other), kErrCollision);
  EXPECT_STORE_ERROR(root.MoveTo(a), kErrInvalidArgument);
  // An ordinary folder could move to this target, so the refusal comes from the Inbox being a
  // default folder.
  EXPECT_STORE_ERROR(Inbox().MoveTo(a), kErrInvalidArgument);
  EXPECT_EQ(below.Parent()->EntryID(), a.EntryID());
}

// Three levels with items at the top and the bottom make the deletion go through the whole
// subtree. The sibling with its own item shows that it stops there.
TEST_F(StoreTest, DeletePermanentlyRemovesTheSubTreeWithItsItems) {
  Folder root = store->RootFolder();
  Folder top = root.Folders().Add("Top");
  Folder middle = top.Folders().Add("Middle");
  Folder leaf = middle.Folders().Add("Leaf");
  Item inLeaf = SavedItem(leaf, "leaf item");
  Item inTop = SavedItem(top, "top item");
  Folder sibling = root.Folders().Add("Sibling");
  Item kept = SavedItem(sibling, "kept");
  // A field that is not there reads as NullValue without an error. With a saved field on leaf, the
  // kErrNotFound further down can only mean that the folder is gone.
  leaf.PutFields(kFolderInfo, Bytes(48, 1));
  leaf.Save();

  top.Delete(kDeletePermanently);
  // EntryID still answers on an object whose folder was deleted, unlike Name or Fields.
  for (const Folder& f : {top, middle, leaf}) EXPECT_STORE_ERROR(store->GetFolderFromID(f.EntryID()), kErrNotFound);
  for (const Item& i : {inLeaf, inTop}) EXPECT_STORE_ERROR(store->GetMessageFromID(i.EntryID()), kErrNotFound);
  EXPECT_EQ(store->GetMessageFromID(kept.EntryID()).Subject(), "kept");
  EXPECT_EQ(store->GetDefaultFolder(kFolderDeletedItems).Items().Count(), 0u);
  // Objects of the deleted folders report that they are gone.
  EXPECT_STORE_ERROR(leaf.Name(), kErrNotFound);
  EXPECT_STORE_ERROR(leaf.Fields(kFolderInfo), kErrNotFound);
  EXPECT_STORE_ERROR(middle.Folders(), kErrNotFound);
  EXPECT_STORE_ERROR(top.Delete(kDeletePermanently), kErrNotFound);
  // These folders exist but may not be deleted, hence an argument error and not kErrNotFound.
  EXPECT_STORE_ERROR(root.Delete(), kErrInvalidArgument);
  EXPECT_STORE_ERROR(store->GetDefaultFolder(kFolderCalendar).Delete(), kErrInvalidArgument);
}

// Delete without a flag is a move: the entry ids, the sub-folder, the item and the saved field
// must all survive it.
TEST_F(StoreTest, DeleteMovesTheFolderWithItsSubFoldersAndItemsToDeletedItems) {
  Folder root = store->RootFolder();
  Folder deleted = store->GetDefaultFolder(kFolderDeletedItems);
  Folder top = root.Folders().Add("Projects");
  Folder leaf = top.Folders().Add("Leaf");
  Item inLeaf = SavedItem(leaf, "leaf item");
  leaf.PutFields(kFolderInfo, Bytes(48, 1));
  leaf.Save();

  top.Delete();
  EXPECT_EQ(top.Parent()->EntryID(), deleted.EntryID());
  EXPECT_EQ(top.Name(), "Projects");
  EXPECT_EQ(leaf.Parent()->EntryID(), top.EntryID());
  EXPECT_EQ(store->GetMessageFromID(inLeaf.EntryID()).Parent().EntryID(), leaf.EntryID());
  EXPECT_EQ(store->GetFolderFromID(leaf.EntryID()).Fields(kFolderInfo), Value(Bytes(48, 1)));
  EXPECT_FALSE(root.Folders().Find("Projects"));

  // Later folders of the same name get names of their own there, in any letter case.
  for (const char* name : {"projects", "Projects"}) root.Folders().Add(name).Delete(1);
  // The first folder holds the plain name. The next one, projects, collides with it without case
  // and takes (2). The last finds the plain name and (2) taken and takes (3). Each keeps the
  // letter case it was made with.
  EXPECT_EQ(SubFolderNames(deleted), (std::vector<std::string>{"Projects", "projects (2)", "Projects (3)"}));

  // Deleting what is in Deleted Items, or below it, deletes it for good.
  leaf.Delete();
  // The leaf sits below Projects and not directly in Deleted Items, so the direct parent alone
  // does not decide between moving and removing.
  EXPECT_STORE_ERROR(store->GetFolderFromID(leaf.EntryID()), kErrNotFound);
  EXPECT_STORE_ERROR(store->GetMessageFromID(inLeaf.EntryID()), kErrNotFound);
  top.Delete(0);
  EXPECT_STORE_ERROR(top.Name(), kErrNotFound);
  EXPECT_EQ(deleted.Folders().Count(), 2u);

  // The folder is new and ordinary, so only the flag value 3 can be the cause of the refusal.
  EXPECT_STORE_ERROR(root.Folders().Add("Odd").Delete(3), kErrInvalidArgument);
  EXPECT_STORE_ERROR(deleted.Delete(), kErrInvalidArgument);
  EXPECT_STORE_ERROR(root.Delete(0), kErrInvalidArgument);
}

TEST_F(StoreTest, AMoveCanTakeAFreeNameWhenTheTargetHasTheFoldersName) {
  Folder root = store->RootFolder();
  Folder target = root.Folders().Add("Target");
  // Mirror and Mirror (2) are both taken here, so the first free number for a folder moving in is
  // 3.
  target.Folders().Add("Mirror");
  target.Folders().Add("Mirror (2)");
  Folder a = root.Folders().Add("MIRROR");
  // This one is made below Other because root already holds MIRROR, with which it would collide.
  Folder b = root.Folders().Add("Other").Folders().Add("Mirror");

  EXPECT_STORE_ERROR(a.MoveTo(target), kErrCollision);
  EXPECT_EQ(a.Parent()->EntryID(), root.EntryID());
  a.MoveTo(target, OnNameCollision::kRename);
  b.MoveTo(target, OnNameCollision::kRename);
  // The move of a takes (3), which leaves (4) for b. The number is added to the folder's own
  // spelling, so MIRROR stays in capitals.
  EXPECT_EQ(a.Name(), "MIRROR (3)");
  EXPECT_EQ(b.Name(), "Mirror (4)");
  EXPECT_EQ(SubFolderNames(target), (std::vector<std::string>{"Mirror", "Mirror (2)", "MIRROR (3)", "Mirror (4)"}));
  // A move to where the folder is already keeps its name.
  a.MoveTo(target, OnNameCollision::kRename);
  // Even the plain move must not see the folder as colliding with itself.
  a.MoveTo(target);
  EXPECT_EQ(a.Name(), "MIRROR (3)");
  // Back where it came from, where its old name is free again.
  a.MoveTo(root, OnNameCollision::kRename);
  // Renaming only adds a number on a collision and never takes one off: MIRROR is free in root,
  // but the folder arrives under its present name.
  EXPECT_EQ(a.Name(), "MIRROR (3)");
}

TEST_F(StoreTest, CopiesOfAFolderShareItsPendingPuts) {
  Folder root = store->RootFolder();
  Folder copy = root;
  root.PutFields(kPort, std::int32_t{8088});
  EXPECT_EQ(copy.Fields(kPort), Value(std::int32_t{8088}));
  // Saving through the copy writes the put made through root, since both share one pending state.
  copy.Save();
  root.Save();  // nothing left to write
  EXPECT_EQ(store->RootFolder().Fields(kPort), Value(std::int32_t{8088}));
  // Another look-up is another object.
  Folder other = store->RootFolder();
  other.PutFields(kPort, std::int32_t{1});
  EXPECT_EQ(root.Fields(kPort), Value(std::int32_t{8088}));
}

// Both setters store at once, as SetName does, so the second look-up sees the values without a
// Save.
TEST_F(StoreTest, HomePageAddressAndSwitch) {
  Folder f = store->RootFolder().Folders().Add("Shared");
  EXPECT_EQ(f.HomePage(), "");
  EXPECT_FALSE(f.ShowHomePage());
  f.SetHomePage("file:///usr/share/korvel/help/index.html");
  f.SetShowHomePage(true);
  Folder again = store->GetFolderFromID(f.EntryID());
  EXPECT_EQ(again.HomePage(), "file:///usr/share/korvel/help/index.html");
  EXPECT_TRUE(again.ShowHomePage());
}

TEST_F(StoreTest, FieldsArePutInMemoryAndPersistedBySave) {
  Folder root = store->RootFolder();
  EXPECT_TRUE(std::holds_alternative<NullValue>(root.Fields(kPort)));
  root.PutFields(kPort, std::int32_t{8088});
  root.PutFields(kFolderInfo, Bytes{1, 2, 3});
  EXPECT_EQ(root.Fields(kPort), Value(std::int32_t{8088}));  // the pending value
  EXPECT_TRUE(std::holds_alternative<NullValue>(store->RootFolder().Fields(kPort)));  // not saved yet
  root.Save();
  Folder again = store->RootFolder();
  EXPECT_EQ(again.Fields(kPort), Value(std::int32_t{8088}));
  EXPECT_EQ(again.Fields(kFolderInfo), Value(Bytes{1, 2, 3}));

  // Names in either letter case address the same property.
  std::string lowerName = std::string(kPropTagNamespace) + "0x79030102";
  EXPECT_EQ(again.Fields(lowerName), Value(Bytes{1, 2, 3}));

  // The two kinds of empty value are each used on one property, as either must remove what is
  // stored.
  again.PutFields(kFolderInfo, std::monostate{});  // an empty value removes
  again.PutFields(kPort, NullValue{});
  // A pending removal already hides the stored value from this object before Save.
  EXPECT_TRUE(std::holds_alternative<NullValue>(again.Fields(kFolderInfo)));
  again.Save();
  EXPECT_TRUE(std::holds_alternative<NullValue>(store->RootFolder().Fields(kFolderInfo)));
  EXPECT_TRUE(std::holds_alternative<NullValue>(store->RootFolder().Fields(kPort)));
}

TEST_F(StoreTest, FieldsKeepEveryValueKind) {
  // Values compare by kind as well as content, so an int16 that came back as an int32 would fail.
  // The empty string must stay a stored value and not act as a removal.
  const Value values[] = {true, std::int16_t{-2}, std::int32_t{-70000}, 2.5,
                          base::MakeUtcTime(2026, 12, 19, 1, 2, 3, 456), std::string("text ä"),
                          Bytes{0, 255, 7}, std::string()};
  Folder f = store->RootFolder();
  std::uint32_t tag = 0x78000000;
  for (const Value& v : values) f.PutFields(DaslName(tag++), v);
  f.Save();
  Folder again = store->RootFolder();
  // The tags start again at the same number so that both loops pair each value with the same
  // property.
  tag = 0x78000000;
  for (const Value& v : values) EXPECT_EQ(again.Fields(DaslName(tag++)), v) << "index " << v.index();
}

TEST_F(StoreTest, TimesAtTheEndsOfTheClockRangeReadBackAndTimesBeyondAreRefused) {
  using std::chrono::milliseconds;
  // The clock counts finer than milliseconds, so the ends are rounded inwards, the latest down and
  // the earliest up. Rounding outwards would leave the range.
  const base::SystemTime latest = std::chrono::floor<milliseconds>(base::SystemTime::max());
  const base::SystemTime earliest = std::chrono::ceil<milliseconds>(base::SystemTime::min());
  const base::SystemTime late = base::MakeUtcTime(2260, 6, 1, 0, 0, 0);
  Folder f = store->RootFolder();
  Item item = Inbox().Items().Add(kMailItem);
  std::uint32_t tag = 0x78000000;
  for (const base::SystemTime t : {latest, earliest, late}) {
    f.PutFields(DaslName(tag), t);
    item.PutFields(DaslName(tag), t);
    ++tag;
  }
  f.Save();
  item.Save();
  Folder again = store->RootFolder();
  Item itemAgain = store->GetMessageFromID(item.EntryID());
  tag = 0x78000000;
  for (const base::SystemTime t : {latest, earliest, late}) {
    EXPECT_EQ(again.Fields(DaslName(tag)), Value(t));
    EXPECT_EQ(itemAgain.Fields(DaslName(tag)), Value(t));
    ++tag;
  }
  // The clock's very first instant has no whole millisecond of its own.
  EXPECT_STORE_ERROR(f.PutFields(DaslName(tag), base::SystemTime::min()), kErrInvalidArgument);
  // The put itself refuses the time on items as on folders, without waiting for Save.
  EXPECT_STORE_ERROR(item.PutFields(DaslName(tag), base::SystemTime::min()), kErrInvalidArgument);
}

TEST_F(StoreTest, UnsavedFieldPutsAreDroppedWithTheObject) {
  {
    // No other copy shares this object's state, so the pending put ends with the scope.
    Folder f = store->RootFolder();
    f.PutFields(kPort, std::int32_t{1});
  }
  EXPECT_TRUE(std::holds_alternative<NullValue>(store->RootFolder().Fields(kPort)));
}

TEST_F(StoreTest, SubfoldersPropertyIsComputedAndReadOnly) {
  const std::string kSubfolders = DaslName(kTagSubfolders);
  Folder f = store->RootFolder().Folders().Add("Parent");
  EXPECT_EQ(f.Fields(kSubfolders), Value(false));
  Folder child = f.Folders().Add("Child");
  EXPECT_EQ(f.Fields(kSubfolders), Value(true));
  // The child only moves to Deleted Items, which is enough to leave Parent without sub-folders.
  child.Delete();
  EXPECT_EQ(f.Fields(kSubfolders), Value(false));
  EXPECT_STORE_ERROR(f.PutFields(kSubfolders, true), kErrInvalidArgument);
}

TEST_F(StoreTest, BadPropertyNamesAreInvalidArguments) {
  Folder root = store->RootFolder();
  // In order: an empty name, a tag without its namespace, seven digits where eight are needed, a G
  // that is no hex digit, and a tag under another namespace.
  for (const char* name : {"", "0x79030102", "http://schemas.microsoft.com/mapi/proptag/0x7903010",
                           "http://schemas.microsoft.com/mapi/proptag/0x7903010G",
                           "http://schemas.microsoft.com/mapi/string/0x79030102"}) {
    SCOPED_TRACE(name);
    // A malformed name raises even when read, whereas a well-formed name without a value reads as
    // NullValue.
    EXPECT_STORE_ERROR(root.Fields(name), kErrInvalidArgument);
    EXPECT_STORE_ERROR(root.PutFields(name, true), kErrInvalidArgument);
  }
}

}  // namespace
}  // namespace korvel::platform::store
