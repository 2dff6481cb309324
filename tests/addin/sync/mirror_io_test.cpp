// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/mirror_io.h"

#include <gtest/gtest.h>

#include <random>

#include "addin/sync/sync_log.h"
#include "tests/support/temp_folder.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Checks how folder info, item info and the local share list travel between records and the tagged
// fields of store folders. Each test gets a new store in a temporary folder, with one task folder
// under the root. PutRaw stores values of a chosen type and length without going through the save
// functions, and Stored reads a field back for comparison. The sync log is collected in a list,
// because several outcomes differ only in what is logged.
class MirrorIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Logon(temp.file("store.db"));
    root.emplace(session.Stores().DefaultStore().RootFolder());
    folder.emplace(root->Folders().Add("Mirrored", "IPF.Task"));
    // The sink holds a pointer to this fixture, so TearDown has to put the previous sink back
    // before the fixture is destroyed. A later log line would otherwise write into a dead object.
    previous = SetSyncLogSink([this](SyncLogLevel level, std::string_view text) {
      lines.push_back({level, std::string(text)});
    });
  }
  void TearDown() override { SetSyncLogSink(previous); }

  void PutRaw(store::Folder& f, std::uint32_t tag, store::Value value) {
    f.PutFields(store::DaslName(tag), std::move(value));
    f.Save();
  }
  // Looks the folder up again by its entry ID instead of asking the member folder, so the check
  // does not rest on what that object holds.
  store::Value Stored(std::uint32_t tag) const {
    return session.Stores().DefaultStore().GetFolderFromID(folder->EntryID()).Fields(store::DaslName(tag));
  }
  bool Logged(SyncLogLevel level, const std::string& text) const {
    for (const auto& [l, t] : lines)
      if (l == level && t == text) return true;
    return false;
  }
  // A fixed seed gives the same bytes in each run, so a failure can be repeated. The cast keeps
  // the low eight bits of each number.
  static Bytes Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }

  // Members are destroyed in reverse order: the folders go first, then the session, and the
  // directory holding the store file last. Keep the temporary folder declared before the session.
  korvel::testing::TempFolder temp;
  store::Session session;
  std::optional<store::Folder> root, folder;
  std::vector<std::pair<SyncLogLevel, std::string>> lines;
  SyncLogSink previous;
};

TEST_F(MirrorIoTest, AFolderWithoutFolderInfoLoadsZeroAndLeavesItemInfoUnread) {
  // This is one record of the right length, so it could be read. The empty result below shows that
  // missing folder info ends the load before item info is looked at.
  Bytes items(kItemInfoSize, 1);
  PutRaw(*folder, kTagItemInfo, items);
  FolderInfoRecord info;
  // The outputs start out dirty, with a share kind of 5 and three records, so the test fails if
  // the load returns early without clearing them.
  info.shareKind = 5;
  std::vector<ItemInfoRecord> records(3);
  EXPECT_EQ(LoadInfo(*folder, info, records), kMapiNotFound);
  EXPECT_EQ(info, FolderInfoRecord{});
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(lines.empty());
}

TEST_F(MirrorIoTest, ItemInfoLengthsDecideTheRecordCount) {
  Bytes bound;
  AppendFolderInfo(bound, FolderInfoRecord{1, 0, 0, 12, -1, 0, 3, 15, 45000.0, 0, 0});
  PutRaw(*folder, kTagFolderInfo, bound);
  struct Case {
    std::size_t length;
    std::size_t records;
    bool logged;
  };
  // A record takes 176 bytes, so 352 bytes give two records and 176 give one. A length of 350
  // gives none, although one whole record would fit: item info is taken entirely or not at all.
  for (const Case c : {Case{352, 2, false}, Case{350, 0, true}, Case{176, 1, false}, Case{175, 0, true}}) {
    SCOPED_TRACE(c.length);
    lines.clear();
    Bytes bytes = Random(c.length, static_cast<unsigned>(c.length));
    PutRaw(*folder, kTagItemInfo, bytes);
    FolderInfoRecord info;
    std::vector<ItemInfoRecord> records;
    // A wrong item info length does not change the return value. It shows only in the log and in
    // the empty list.
    EXPECT_EQ(LoadInfo(*folder, info, records), 0u);
    EXPECT_EQ(info.serverFolderId, 12u);
    ASSERT_EQ(records.size(), c.records);
    EXPECT_EQ(Logged(SyncLogLevel::Error, "ItemInfo size is not match"), c.logged);
    // Encoding each record again must give its own slice of the input; record 1 of the 352 bytes
    // covers bytes 176 to 351. This catches a wrong stride as well as a lost field.
    for (std::size_t i = 0; i < records.size(); ++i) {
      Bytes out;
      AppendItemInfo(out, records[i]);
      EXPECT_EQ(out, Bytes(bytes.begin() + static_cast<long>(i * kItemInfoSize),
                           bytes.begin() + static_cast<long>((i + 1) * kItemInfoSize)));
    }
    lines.clear();
    std::vector<ItemInfoRecord> silent;
    LoadItemInfo(*folder, silent);
    EXPECT_EQ(silent.size(), c.records);
    EXPECT_TRUE(lines.empty());  // LoadItemInfo skips a wrong length without a word
  }
}

TEST_F(MirrorIoTest, FolderInfoOfAnotherLengthIsLoggedAndLeftZero) {
  // One byte short, one byte over, and exactly twice the 48 bytes of a record. The last shows that
  // a multiple is not accepted here, unlike for item info. The filler 0x11 would make a wrongly
  // decoded record differ from zero.
  for (std::size_t length : {std::size_t{47}, std::size_t{49}, std::size_t{96}}) {
    SCOPED_TRACE(length);
    lines.clear();
    PutRaw(*folder, kTagFolderInfo, Bytes(length, 0x11));
    PutRaw(*folder, kTagItemInfo, Bytes(kItemInfoSize, 2));
    FolderInfoRecord info;
    std::vector<ItemInfoRecord> records;
    EXPECT_EQ(LoadInfo(*folder, info, records), 0u);
    EXPECT_EQ(info, FolderInfoRecord{});
    EXPECT_TRUE(Logged(SyncLogLevel::Error, "FolderInfo size is not match"));
    EXPECT_EQ(records.size(), 1u);  // ItemInfo is still read
  }
}

TEST_F(MirrorIoTest, AValueThatIsNoByteArrayGivesNoBytes) {
  // The sizes are tempting on purpose: a string of 48 characters and the number 176 match the
  // expected lengths. The type decides, so neither is read as a record.
  PutRaw(*folder, kTagFolderInfo, std::string(48, 'x'));
  PutRaw(*folder, kTagItemInfo, std::int32_t{176});
  FolderInfoRecord info;
  std::vector<ItemInfoRecord> records;
  // Here the load returns an error code, while byte arrays of a wrong length give 0. Item info is
  // still examined, as its own log line shows.
  EXPECT_EQ(LoadInfo(*folder, info, records), kInvalidArgument);
  EXPECT_EQ(info, FolderInfoRecord{});
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(Logged(SyncLogLevel::Error, "FolderInfo size is not match"));
  EXPECT_TRUE(Logged(SyncLogLevel::Error, "ItemInfo size is not match"));
}

TEST_F(MirrorIoTest, LocalShareListReadsWholeRecordsOnly) {
  // Records take 24 bytes, so 50 bytes hold two and the last 2 bytes are dropped. Item info with
  // such a remainder would be refused as a whole.
  Bytes bytes = Random(50, 7);
  PutRaw(*root, kTagLocalShareList, bytes);
  std::vector<LocalShareRecord> shares;
  LoadLocalShareList(*root, shares);
  ASSERT_EQ(shares.size(), 2u);
  Bytes out;
  for (const auto& s : shares) AppendLocalShareRecord(out, s);
  EXPECT_EQ(out, Bytes(bytes.begin(), bytes.begin() + 48));
  // The list still holds two shares when the first round starts, so an empty result also proves
  // that old entries are cleared.
  for (std::size_t length : {std::size_t{0}, std::size_t{23}}) {
    PutRaw(*root, kTagLocalShareList, Bytes(length, 1));
    LoadLocalShareList(*root, shares);
    EXPECT_TRUE(shares.empty());
  }
  PutRaw(*root, kTagLocalShareList, std::monostate{});
  LoadLocalShareList(*root, shares);
  EXPECT_TRUE(shares.empty());
}

TEST_F(MirrorIoTest, RecordsWrittenAndReadBackAreTheSameBytes) {
  // Random bytes fill the reserved and padding words too, so a part of a record that is not
  // written or read back shows up as a difference.
  const Bytes folderBytes = Random(kFolderInfoSize, 1);
  const Bytes itemBytes = Random(3 * kItemInfoSize, 2);
  const Bytes shareBytes = Random(2 * kLocalShareRecordSize, 3);

  FolderInfoRecord info = DecodeFolderInfo(folderBytes.data());
  std::vector<ItemInfoRecord> items;
  for (std::size_t at = 0; at < itemBytes.size(); at += kItemInfoSize) items.push_back(DecodeItemInfo(itemBytes.data() + at));
  std::vector<LocalShareRecord> shares = {DecodeLocalShareRecord(shareBytes.data()),
                                          DecodeLocalShareRecord(shareBytes.data() + kLocalShareRecordSize)};
  SaveFolderInfo(*folder, &info);
  SaveItemInfo(&*folder, items);
  SaveLocalShareList(*root, shares);

  EXPECT_EQ(Stored(kTagFolderInfo), store::Value(folderBytes));
  EXPECT_EQ(Stored(kTagItemInfo), store::Value(itemBytes));
  EXPECT_EQ(session.Stores().DefaultStore().RootFolder().Fields(store::DaslName(kTagLocalShareList)),
            store::Value(shareBytes));

  store::Folder reopened = session.Stores().DefaultStore().GetFolderFromID(folder->EntryID());
  FolderInfoRecord infoBack;
  std::vector<ItemInfoRecord> itemsBack;
  std::vector<LocalShareRecord> sharesBack;
  EXPECT_EQ(LoadInfo(reopened, infoBack, itemsBack), 0u);
  LoadLocalShareList(session.Stores().DefaultStore().RootFolder(), sharesBack);
  // The comparison is made on encoded bytes, not on records: random bits in a double can form a
  // NaN, which is not equal even to itself.
  Bytes out;
  AppendFolderInfo(out, infoBack);
  EXPECT_EQ(out, folderBytes);
  out.clear();
  for (const auto& r : itemsBack) AppendItemInfo(out, r);
  EXPECT_EQ(out, itemBytes);
  out.clear();
  for (const auto& r : sharesBack) AppendLocalShareRecord(out, r);
  EXPECT_EQ(out, shareBytes);
}

TEST_F(MirrorIoTest, SavingAnEmptyItemListRemovesTheValue) {
  // Two records are stored first, so that the null value found later comes from the removal and
  // not from a field that was never set.
  SaveItemInfo(&*folder, std::vector<ItemInfoRecord>(2));
  EXPECT_TRUE(std::holds_alternative<Bytes>(Stored(kTagItemInfo)));
  lines.clear();
  SaveItemInfo(&*folder, {});
  EXPECT_TRUE(std::holds_alternative<store::NullValue>(Stored(kTagItemInfo)));
  // The whole log is compared, so the order counts and an additional line fails the test.
  const std::vector<std::pair<SyncLogLevel, std::string>> expected = {
      {SyncLogLevel::Info, "SaveItemInfo Enter"},
      {SyncLogLevel::Info, "Itmeinfo size: 0"},
      {SyncLogLevel::Info, "SaveItemInfo Return"}};
  EXPECT_EQ(lines, expected);
}

TEST_F(MirrorIoTest, EmptyFolderInfoAndShareListRemoveTheirValues) {
  FolderInfoRecord info;
  info.serverFolderId = 9;
  SaveFolderInfo(*folder, &info);
  // A null pointer is how folder info is removed; the item and share lists use an empty list for
  // that.
  SaveFolderInfo(*folder, nullptr);
  EXPECT_TRUE(std::holds_alternative<store::NullValue>(Stored(kTagFolderInfo)));
  SaveLocalShareList(*root, {LocalShareRecord{}});
  SaveLocalShareList(*root, {});
  EXPECT_TRUE(std::holds_alternative<store::NullValue>(
      session.Stores().DefaultStore().RootFolder().Fields(store::DaslName(kTagLocalShareList))));
  EXPECT_TRUE(Logged(SyncLogLevel::Info, "CFolderTree::SaveLocalShareList"));
}

TEST_F(MirrorIoTest, SaveItemInfoWithoutAFolderWritesNothing) {
  // The entry line and the record count are logged before the folder is checked. The null folder
  // then ends the call with an error line in place of the return line.
  SaveItemInfo(nullptr, std::vector<ItemInfoRecord>(1));
  const std::vector<std::pair<SyncLogLevel, std::string>> expected = {
      {SyncLogLevel::Info, "SaveItemInfo Enter"},
      {SyncLogLevel::Info, "Itmeinfo size: 1"},
      {SyncLogLevel::Error, "CFolder::SaveItemInfo invalid parameter"}};
  EXPECT_EQ(lines, expected);
}

TEST_F(MirrorIoTest, WritesToADeletedFolderRaiseToTheCaller) {
  FolderInfoRecord info;
  folder->Delete(store::kDeletePermanently);
  EXPECT_THROW(SaveFolderInfo(*folder, &info), store::StoreError);
  // Even an empty list, which only removes the value, has to reach the folder and so raises too.
  // Callers must be ready for the exception on both kinds of write.
  EXPECT_THROW(SaveItemInfo(&*folder, {}), store::StoreError);
}

}  // namespace
}  // namespace korvel::addin
