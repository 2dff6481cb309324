// SPDX-License-Identifier: Apache-2.0
#include "addin/folder_helpers.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "tests/support/temp_folder.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Checks the helpers that choose a folder class, locate the help page, find or make subfolders,
// pick an unused folder name and copy parts of byte arrays. The subfolder cases work on a real
// store file, opened anew for each case by SubFolderTest. The other cases need no session.
TEST(FolderHelpers, FolderClassByItemType) {
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {0, "IPF.Note"},    {1, "IPF.Appointment"}, {2, "IPF.Contact"}, {3, "IPF.Task"},
      {4, "IPF.Journal"}, {5, "IPF.StickyNote"},  {6, "IPF.Note"},    {7, "IPF.Contact"},
      {8, "IPF.Note"},    {-1, "IPF.Note"},       {1000, "IPF.Note"},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(FolderClassOf(type), expected) << type;
}

TEST(FolderHelpers, HelpPageLiesInTheModulesHelpFolder) {
  EXPECT_FALSE(ModuleFolderPath().empty());
  EXPECT_EQ(HelpPagePath(), common::HelpFolderFor(ModuleFolderPath()) + "/KorvelClient/korvel.html");
}

class SubFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Logon(temp.file("store.db"));
    root.emplace(session.Stores().DefaultStore().RootFolder());
  }
  // Declared first and so destroyed last: the folder handle and the session are gone before the
  // directory with their store file is.
  testing::TempFolder temp;
  store::Session session;
  // Optional because there is no root folder to hold until SetUp has logged on.
  std::optional<store::Folder> root;
};

TEST_F(SubFolderTest, MakesAFolderOnceWithTheHelpPageAsHomePage) {
  bool created = false;
  store::Folder made = GetOrCreateSubFolder(*root, kPublicRootName, kContainerFolderClass, created, true);
  EXPECT_TRUE(created);
  EXPECT_EQ(made.Name(), kPublicRootName);
  EXPECT_EQ(made.ContainerClass(), kContainerFolderClass);
  EXPECT_EQ(made.HomePage(), HelpPagePath());
  EXPECT_TRUE(made.ShowHomePage());

  // Reset, so that a value left from the first call cannot pass for the answer of the second.
  created = false;
  // The name is found in spite of its letter case, so the existing folder comes back, as the equal
  // entry ID shows.
  store::Folder found = GetOrCreateSubFolder(*root, "korvel public folder", "IPF.Task", created, true);
  EXPECT_FALSE(created);
  EXPECT_EQ(found.EntryID(), made.EntryID());

  store::Folder plain = GetOrCreateSubFolder(*root, "Plain", "IPF.Task", created, false);
  EXPECT_TRUE(created);
  EXPECT_EQ(plain.HomePage(), "");
  EXPECT_FALSE(plain.ShowHomePage());
}

TEST_F(SubFolderTest, DistinctNamesCountUpFromTwo) {
  EXPECT_EQ(DistinctSubFolderName(*root, "Projects"), "Projects");
  root->Folders().Add("Projects");
  // "projects" counts as taken by "Projects", and the result keeps the spelling that was asked
  // for.
  EXPECT_EQ(DistinctSubFolderName(*root, "projects"), "projects (2)");
  root->Folders().Add("Projects (2)");
  EXPECT_EQ(DistinctSubFolderName(*root, "Projects"), "Projects (3)");
}

TEST(FolderHelpers, ByteArraysAreBoundsChecked) {
  const store::Value value = store::Bytes{1, 2, 3, 4, 5};
  std::uint8_t out[4] = {9, 9, 9, 9};
  // Copies three bytes from offset 2, which ends exactly at the fifth and last byte. The 9 in
  // out[3] shows that nothing is written beyond the count.
  EXPECT_EQ(ReadByteArray(value, out, 3, 2), kOk);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[2], 5);
  EXPECT_EQ(out[3], 9);
  // Past the end, or not bytes at all: invalid, and nothing copied.
  std::uint8_t untouched[2] = {7, 7};
  EXPECT_EQ(ReadByteArray(value, untouched, 2, 4), kErrInvalidArg);
  // With the largest offset, offset plus count wraps round to 0, so a bounds check by simple
  // addition would let it through.
  EXPECT_EQ(ReadByteArray(value, untouched, 1, static_cast<std::size_t>(-1)), kErrInvalidArg);
  EXPECT_EQ(ReadByteArray(store::Value(std::string("text")), untouched, 1, 0), kErrInvalidArg);
  // Even a request for zero bytes fails when the value holds no byte array.
  EXPECT_EQ(ReadByteArray(store::Value(store::NullValue{}), untouched, 0, 0), kErrInvalidArg);
  EXPECT_EQ(untouched[0], 7);

  store::Bytes array{1, 2};
  const std::uint8_t bytes[] = {8, 9};
  // Writing two bytes at offset 3 grows the array from 2 to 5 bytes and fills the gap at index 2
  // with zero.
  WriteByteArray(array, bytes, 2, 3);
  EXPECT_EQ(array, (store::Bytes{1, 2, 0, 8, 9}));
  // A write that lies inside the array changes only its own bytes and leaves the length alone.
  WriteByteArray(array, bytes, 1, 0);
  EXPECT_EQ(array, (store::Bytes{8, 2, 0, 8, 9}));
}

}  // namespace
}  // namespace korvel::addin
