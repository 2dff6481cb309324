// SPDX-License-Identifier: Apache-2.0
// The item file store on its own: names, replacement by rename, and no following of links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "server/data/item_file_store.h"
#include "server/data/spare_item_files.h"
#include "tests/support/temp_folder.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;
using server::CItemFileStore;

// Runs the item file store against real temporary folders and looks at what its calls leave on
// disk, from the names it accepts to the files it makes ahead. The tests that touch files first
// need a successful SetFolderDirectory, because that call chooses the directory the later calls
// work in. Outcomes are checked twice, by the store's return values and by looking at the
// directory with std::filesystem.
TEST(ItemFileStore, NamesOfTheStoresOwnForm) {
  EXPECT_TRUE(CItemFileStore::IsStoreFileName("0123abcd-0000-4000-8000-00000000ffff.msz"));
  EXPECT_TRUE(CItemFileStore::IsStoreFileName(CItemFileStore::NewStoreFileName()));
  // The upper-case name and the one with a slash for its first dash are exactly as long as a good
  // name, so a check of the length alone would let both through.
  for (const char* bad : {"", "0123ABCD-0000-4000-8000-00000000ffff.msz", "0123abcd-0000-4000-8000-00000000ffff",
                          "../123abcd-0000-4000-8000-00000000ffff.msz", "0123abcd-0000-4000-8000-00000000ffff.msz/",
                          "0123abcd/0000-4000-8000-00000000ffff.msz"}) {
    EXPECT_FALSE(CItemFileStore::IsStoreFileName(bad)) << bad;
  }
}

TEST(ItemFileStore, FolderDirectoryIsTheRootFollowedDirectlyByTheId) {
  TempFolder temp;
  CItemFileStore withSeparator(temp.path() + "/Data/");
  // Checked before any folder is set, so it is the constructor that creates the root.
  EXPECT_TRUE(fs::is_directory(temp.path() + "/Data"));
  ASSERT_TRUE(withSeparator.SetFolderDirectory(12));
  EXPECT_EQ(withSeparator.GetFolderPath(), temp.path() + "/Data/12");
  EXPECT_TRUE(fs::is_directory(temp.path() + "/Data/12"));
  CItemFileStore without(temp.path() + "/Data");
  ASSERT_TRUE(without.SetFolderDirectory(12));
  // Root and id are joined as plain text: "/Data/" and 12 give "/Data/12", while "/Data" and 12
  // give "/Data12", a sibling of the root.
  EXPECT_EQ(without.GetFolderPath(), temp.path() + "/Data12");
  EXPECT_FALSE(without.SetFolderDirectory(-1));
  // SetFileName adds the extension itself; SetStoredName below takes the name as it is.
  without.SetFileName("abc");
  EXPECT_EQ(without.GetFileName(), "abc.msz");
  without.SetStoredName("x.msz");
  EXPECT_EQ(without.GetFileName(), "x.msz");
}

TEST(ItemFileStore, WritesReplaceWholeAndReadsGiveExactlyTheBytes) {
  TempFolder temp;
  CItemFileStore store(temp.path() + "/");
  ASSERT_TRUE(store.SetFolderDirectory(3));
  const std::string name = CItemFileStore::NewStoreFileName();
  // The second content is the shorter one: writing 10 bytes over the old file without cutting it
  // would leave 990 old bytes behind, and the read and size checks would show them.
  const std::vector<std::uint8_t> first(1000, 0xab), second(10, 0x01);
  ASSERT_EQ(store.WriteItemFile(name, first.data(), first.size()), 0);
  ASSERT_EQ(store.WriteItemFile(name, second.data(), second.size()), 0);
  std::vector<std::uint8_t> read;
  ASSERT_EQ(store.ReadItemFile(name, read), 0);
  EXPECT_EQ(read, second);
  EXPECT_EQ(store.GetItemFileSize(name), 10);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path() + "/3"), fs::directory_iterator()), 1);
  EXPECT_EQ(store.WriteItemFile("not-ours.txt", second.data(), second.size()), -1);
  EXPECT_EQ(store.ReadItemFile(CItemFileStore::NewStoreFileName(), read), -1);
  // A folder id of -1 makes the delete work in the folder set before, as the missing file on the
  // next line proves.
  EXPECT_EQ(store.DeleteItemFile(-1, name), 0);
  EXPECT_FALSE(fs::exists(store.GetFolderPath() + "/" + name));
}

TEST(ItemFileStore, LinksAreNeverFollowed) {
  TempFolder temp, outside;
  const std::string victim = outside.file("v");
  WriteWholeFile(victim, "outside");
  CItemFileStore store(temp.path() + "/");
  ASSERT_TRUE(store.SetFolderDirectory(1));
  const std::string name = CItemFileStore::NewStoreFileName();
  // The link has a name of the store's own form, so the name check passes and only the handling of
  // links can refuse it.
  ASSERT_EQ(::symlink(victim.c_str(), (store.GetFolderPath() + "/" + name).c_str()), 0);
  std::vector<std::uint8_t> read;
  EXPECT_EQ(store.ReadItemFile(name, read), -1);
  // The size is 0 and not 7, the length of the text behind the link.
  EXPECT_EQ(store.GetItemFileSize(name), 0);
  // A result of 0 does not prove that something was deleted: the link is still there afterwards.
  EXPECT_EQ(store.DeleteItemFile(-1, name), 0);
  EXPECT_TRUE(fs::is_symlink(store.GetFolderPath() + "/" + name));
  // A write replaces the link itself, never the file behind it.
  const std::vector<std::uint8_t> bytes(5, 7);
  ASSERT_EQ(store.WriteItemFile(name, bytes.data(), bytes.size()), 0);
  EXPECT_FALSE(fs::is_symlink(store.GetFolderPath() + "/" + name));
  EXPECT_EQ(ReadWholeFile(victim), "outside");

  // A folder directory that is a link is refused.
  ASSERT_EQ(::symlink(outside.path().c_str(), (temp.path() + "/2").c_str()), 0);
  EXPECT_FALSE(store.SetFolderDirectory(2));
  // After the refusal the store does not fall back to folder 1, where the same write has just
  // succeeded.
  EXPECT_EQ(store.WriteItemFile(name, bytes.data(), bytes.size()), -1);
  EXPECT_EQ(store.DeleteItemFile(2, ""), 0);
  EXPECT_EQ(ReadWholeFile(victim), "outside");
}

// New item files come from empty files made ahead in a batch (one folder sync for the lot);
// the ones not taken go at a clean stop, and a file that was not kept goes with its object.
TEST(ItemFileStore, NewFilesAreTakenFromEmptyOnesMadeAheadAndOnlyKeptOnesStay) {
  TempFolder temp;
  CItemFileStore store(temp.path() + "/");
  ASSERT_TRUE(store.SetFolderDirectory(5));
  const std::string folder = store.GetFolderPath();
  // Lists the directory anew at each call, so it can be used before and after files come and go.
  auto count = [&] { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); };
  const std::vector<std::uint8_t> bytes(100, 3);
  std::string keptName;
  {
    // The inner block ends the life of both file objects, which is what makes the unkept one
    // disappear before the next count.
    auto kept = store.CreateItemFile();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(CItemFileStore::IsStoreFileName(kept->name()));
    EXPECT_EQ(count(), static_cast<long>(server::SpareItemFiles::kBatch)) << "the batch was made at once";
    ASSERT_TRUE(kept->Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(kept->Finish());
    kept->Keep();
    keptName = kept->name();
    auto dropped = store.CreateItemFile();
    ASSERT_TRUE(dropped);
    EXPECT_NE(dropped->name(), keptName);
    ASSERT_TRUE(dropped->Write(bytes.data(), 10));
  }
  // Both files came out of the one batch, so no second batch was made: the kept file and the
  // untaken ones remain, and only the dropped one is missing.
  EXPECT_EQ(count(), static_cast<long>(server::SpareItemFiles::kBatch) - 1) << "the file not kept went";
  std::vector<std::uint8_t> read;
  ASSERT_EQ(store.ReadItemFile(keptName, read), 0);
  EXPECT_EQ(read, bytes);
  // The spare files belong to one instance shared by the whole process, not to this store, so they
  // are cleared there.
  server::SpareItemFiles::Instance().RemoveAll();
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(fs::exists(folder + "/" + keptName));
}

}  // namespace
}  // namespace korvel::testing
