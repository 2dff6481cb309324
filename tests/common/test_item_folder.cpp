// SPDX-License-Identifier: Apache-2.0
#include "common/item_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace korvel::common {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteWholeFile;

// These tests check which names count as store files and then remove item folders, or one file
// inside them, in real temporary directories. The path of an item folder is the root text with the
// number put straight after it, so the removal calls append "/" to the root except where the
// missing separator is the point. The removal tests compare the returned ItemFolderRemoval with
// what is left on disk, because the result alone would not show whether a foreign file was lost.
constexpr const char* kStoreFile = "0f8fad5b-d9cb-469f-a165-70867728950e.msz";
constexpr const char* kOtherStoreFile = "7c9e6679-7425-40de-944b-e07fc1f90ae7.msz";

TEST(ItemFolder, RecognisesOnlyTheStoreFileNames) {
  EXPECT_TRUE(IsItemStoreFileName(kStoreFile));
  EXPECT_FALSE(IsItemStoreFileName("0f8fad5b-d9cb-469f-a165-70867728950e.txt"));
  // An 'x' stands where the first hyphen belongs; the length and the extension are right, so only
  // a check of the separator position refuses it.
  EXPECT_FALSE(IsItemStoreFileName("0f8fad5bxd9cb-469f-a165-70867728950e.msz"));
  EXPECT_FALSE(IsItemStoreFileName("notes.msz"));
  // Upper-case hex digits are refused, so the match is case-sensitive.
  EXPECT_FALSE(IsItemStoreFileName("0F8FAD5B-D9CB-469F-A165-70867728950E.msz"));
  // A temporary name is a dot, a full store file name, another dot, digits and ".tmp". The next
  // three checks break one part each: no digits, a letter among the digits, no leading dot.
  EXPECT_TRUE(IsItemStoreTempName(std::string(".") + kStoreFile + ".12345.tmp"));
  EXPECT_FALSE(IsItemStoreTempName(std::string(".") + kStoreFile + "..tmp"));
  EXPECT_FALSE(IsItemStoreTempName(std::string(".") + kStoreFile + ".12a.tmp"));
  EXPECT_FALSE(IsItemStoreTempName(std::string(kStoreFile) + ".1.tmp"));
  // A directory part makes the name invalid even though its last component is a valid store file
  // name.
  EXPECT_FALSE(IsItemStoreFileName("../0f8fad5b-d9cb-469f-a165-70867728950e.msz"));
}

TEST(ItemFolder, UsableRootIsAnyAbsolutePath) {
  EXPECT_TRUE(IsUsableItemRoot("/srv/items/"));
  EXPECT_TRUE(IsUsableItemRoot("/srv/items"));
  EXPECT_FALSE(IsUsableItemRoot("items/"));
  EXPECT_FALSE(IsUsableItemRoot(""));
  EXPECT_EQ("/srv/items/12", ItemFolderPath("/srv/items/", 12));
  // The number is appended without a separator: "/srv/items" and 12 give "/srv/items12", a sibling
  // of the root.
  EXPECT_EQ("/srv/items12", ItemFolderPath("/srv/items", 12));
}

TEST(ItemFolder, ARootWithoutItsFinalSeparatorRemovesTheFolderBesideIt) {
  TempFolder root;
  fs::create_directory(root.file("items12"));
  WriteWholeFile(root.file("items12/") + kStoreFile, "a");
  // "items/12" is a decoy: the call below builds "items12" from its arguments, so this folder must
  // survive.
  fs::create_directory(root.file("items"));
  fs::create_directory(root.file("items/12"));
  const auto outcome = RemoveItemFolder(root.file("items"), 12);
  EXPECT_EQ(ItemFolderRemoval::kRemoved, outcome.result) << outcome.text;
  EXPECT_FALSE(fs::exists(root.file("items12")));
  EXPECT_TRUE(fs::exists(root.file("items/12")));
}

TEST(ItemFolder, RemovesTheStoreFilesAndTheFolder) {
  TempFolder root;
  fs::create_directory(root.file("12"));
  WriteWholeFile(root.file("12/") + kStoreFile, "a");
  WriteWholeFile(root.file("12/") + kOtherStoreFile, "b");
  // A leftover temporary file counts as the store's own. If it were treated as foreign, the folder
  // would stay and the result would be kKept.
  WriteWholeFile(root.file("12/.") + kOtherStoreFile + ".77.tmp", "half-written");
  const auto outcome = RemoveItemFolder(root.path() + "/", 12);
  EXPECT_EQ(ItemFolderRemoval::kRemoved, outcome.result) << outcome.text;
  EXPECT_FALSE(fs::exists(root.file("12")));
}

TEST(ItemFolder, KeepsForeignEntriesAndTheirFolder) {
  TempFolder root;
  fs::create_directories(root.file("12/sub"));
  WriteWholeFile(root.file("12/") + kStoreFile, "a");
  WriteWholeFile(root.file("12/readme.txt"), "keep");
  const auto outcome = RemoveItemFolder(root.path() + "/", 12);
  EXPECT_EQ(ItemFolderRemoval::kKept, outcome.result);
  // kKept does not mean untouched: the store file goes even though the foreign entries hold the
  // folder in place.
  EXPECT_FALSE(fs::exists(root.file("12/") + kStoreFile));
  EXPECT_TRUE(fs::exists(root.file("12/readme.txt")));
  EXPECT_TRUE(fs::exists(root.file("12/sub")));
}

TEST(ItemFolder, NeverFollowsLinks) {
  TempFolder root;
  TempFolder elsewhere;
  WriteWholeFile(elsewhere.file(kStoreFile), "precious");
  // The item folder itself is a link to another folder.
  fs::create_directory_symlink(elsewhere.path(), root.file("12"));
  // Following the link would delete the file in the other folder, whose name is a valid store file
  // name.
  EXPECT_EQ(ItemFolderRemoval::kRefused, RemoveItemFolder(root.path() + "/", 12).result);
  EXPECT_TRUE(fs::exists(elsewhere.file(kStoreFile)));
  // A link inside the item folder named like a store file.
  fs::create_directory(root.file("13"));
  // The link's name passes the name check, so only a look at the kind of entry can keep it from
  // being treated as a store file.
  fs::create_symlink(elsewhere.file(kStoreFile), root.file("13/") + kOtherStoreFile);
  EXPECT_EQ(ItemFolderRemoval::kKept, RemoveItemFolder(root.path() + "/", 13).result);
  EXPECT_TRUE(fs::exists(elsewhere.file(kStoreFile)));
  // The same link gives kKept when the whole folder is removed, but kRefused when it is named
  // directly.
  EXPECT_EQ(ItemFolderRemoval::kRefused, RemoveItemFile(root.path() + "/", 13, kOtherStoreFile).result);
  EXPECT_TRUE(fs::exists(elsewhere.file(kStoreFile)));
}

TEST(ItemFolder, RefusesBadRootsAndReportsMissingFolders) {
  TempFolder root;
  fs::create_directory(root.file("12"));
  EXPECT_EQ(ItemFolderRemoval::kRefused, RemoveItemFolder("items/", 12).result);
  // Without a final "/" the item folder of 12 lies beside the root, not in it.
  EXPECT_EQ(ItemFolderRemoval::kMissing, RemoveItemFolder(root.path(), 12).result);
  EXPECT_TRUE(fs::exists(root.file("12")));
  EXPECT_EQ(ItemFolderRemoval::kMissing, RemoveItemFolder(root.path() + "/", 99).result);
  // The root is absolute but does not exist; that counts as missing, not as refused.
  EXPECT_EQ(ItemFolderRemoval::kMissing, RemoveItemFolder(root.path() + "/none/", 12).result);
}

TEST(ItemFolder, RemovesOneNamedStoreFile) {
  TempFolder root;
  fs::create_directory(root.file("5"));
  WriteWholeFile(root.file("5/") + kStoreFile, "a");
  WriteWholeFile(root.file("5/other.txt"), "b");
  EXPECT_EQ(ItemFolderRemoval::kRemoved, RemoveItemFile(root.path() + "/", 5, kStoreFile).result);
  EXPECT_FALSE(fs::exists(root.file("5/") + kStoreFile));
  // Removing the same file again reports kMissing, so a repeated call can be told from the first.
  EXPECT_EQ(ItemFolderRemoval::kMissing, RemoveItemFile(root.path() + "/", 5, kStoreFile).result);
  // The file exists, so the refusal comes from its name alone.
  EXPECT_EQ(ItemFolderRemoval::kRefused, RemoveItemFile(root.path() + "/", 5, "other.txt").result);
  EXPECT_TRUE(fs::exists(root.file("5/other.txt")));
}

}  // namespace
}  // namespace korvel::common
