// SPDX-License-Identifier: Apache-2.0
// Item commands in both store modes: data in Items.Data, or in files under the item root.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/protocol/frame_packet.h"
#include "platform/base/little_endian.h"
#include "server/data/item_file_store.h"
#include "server/session/item_data.h"
#include "tests/server/data/data_fixture.h"
#include "tests/support/temp_folder.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;
using server::kStatusNoPermission;
using server::kStatusNotFound;
using server::kStatusNotLoggedIn;
using server::kStatusOperationFailed;
using server::kStatusSuccess;
using Bytes = std::vector<std::uint8_t>;

// Runs the item commands of a session (upload, read, list, delete) against a real database and
// checks the returned status, the rows in Items and, in file mode, the files under itemRoot().
// Cases that hold for both stores are methods of ItemTest, and KORVEL_ITEM_CASE runs them once
// after Prepare(true) and once after Prepare(false), with inFiles() choosing the extra file
// checks. Cases for one store are written directly as TEST_P. Prepare has to come first: it
// creates the database and fills ann, bob, folder and other, which are 0 until then.
Bytes RandomBytes(std::size_t count, unsigned seed) {
  // For a given seed the generator yields the same sequence on each run, so a failure can be
  // repeated. Different seeds keep the versions of an item apart when a test compares what it
  // reads back.
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Holds the shared cases as plain methods, so that two suites can call the same body. Ann starts
// with full rights on both folders and bob with none, so a test that needs bob to succeed adds his
// row itself.
class ItemTest : public DataTest {
 protected:
  void Prepare(bool itemsInDatabase) {
    CreateDatabase(itemsInDatabase);
    ann = AddUser("ann");
    bob = AddUser("bob");
    // The order counts: DeleteFolderRemovesOnlyItsOwnItemDirectory asserts that this folder has id
    // 1, so it has to stay the first one created.
    folder = AddFolder("Items", 0, ann);
    other = AddFolder("Other", 0, ann);
    // A level is a sum of rights. As the table in RightsOnEveryCommand shows, 1 is read, 2 is
    // create, and edit and delete make up the remaining 12, so 15 grants all four.
    AddRight(ann, kSourceUser, folder, kTargetFolder, 15);
    AddRight(ann, kSourceUser, other, kTargetFolder, 15);
  }
  bool inFiles() { return !db().ItemsInDatabase(); }

  // An upload as the session hands it over: the frame after its 5-byte head.
  int Upload(std::int32_t& itemId, std::string& stamp, int user, int toFolder, const Bytes& data, int dataSize,
             int kind) {
    // The frame is serialized and handed over as raw bytes, so the parsing of the upload is tested
    // along with the storing. itemId is read for an update and written for a new item.
    common::CFramePacket frame;
    frame.SetHeaderText(common::CFramePacket::FormatUploadHeader(user, toFolder, dataSize));
    frame.TextToBytes();
    // Without data the frame gets no data part at all. UploadsWithoutTheirDataAreRefused needs
    // this to send a header that promises 10 bytes and nothing behind it.
    if (!data.empty()) frame.SetData(data.data(), data.size());
    const auto& bytes = frame.Serialize();
    // Start and length both move by kFrameHeadSize; changing only one would read past the end or
    // cut off the tail.
    return db().ApplyItemUpload(itemId, stamp, user, bytes.data() + common::kFrameHeadSize,
                                bytes.size() - common::kFrameHeadSize, kind);
  }
  // A negative dataSize means "use the size of data", so a header with DataSize -1 cannot be sent
  // from here and needs Upload. The status is checked with EXPECT because gtest's ASSERT macros
  // cannot be used in a function that returns a value; after a failure the caller still gets an
  // id, possibly 0.
  int NewItem(int user, int toFolder, const Bytes& data, int dataSize = -1) {
    std::int32_t id = 0;
    std::string stamp;
    const int status =
        Upload(id, stamp, user, toFolder, data, dataSize < 0 ? static_cast<int>(data.size()) : dataSize,
               server::kUploadNew);
    EXPECT_EQ(status, kStatusSuccess);
    return id;
  }
  // In file mode the Data column holds the file's name, in database mode the item's bytes, so the
  // result is a name only when inFiles() is true. A missing row gives an empty string and no
  // failure.
  std::string StoredName(int item) {
    platform::db::Result rows;
    EXPECT_TRUE(fixture().query("select Data from Items where ID=?", {item}, rows));
    return rows.empty() ? std::string() : rows.at(0, 0).asText();
  }
  // The name is read from the row at the time of the call. To check a file after an update or a
  // delete, take its path before that step, or the row will name another file or be gone.
  std::string FileOf(int folderId, int item) { return itemRoot() + std::to_string(folderId) + "/" + StoredName(item); }

  void RoundTripOf16MiB();
  void RightsOnEveryCommand();
  void TheReadRightComesFromEverySourceOfTheLevel();
  void UpdateKeepsIdAndMovesData();
  void AnUpdateThatChangesNoRowIsNotReportedStored();
  void UploadsWithoutTheirDataAreRefused();
  void TheRowRecordsTheLoggedInUserNotTheFramesHeader();

  int ann = 0, bob = 0, folder = 0, other = 0;
};

void ItemTest::RoundTripOf16MiB() {
  const Bytes data = RandomBytes(16 * 1024 * 1024, 7);
  std::int32_t id = 0;
  std::string stamp;
  // The header declares 40000000 bytes while 16777216 are sent. The read below must return the
  // declared number, which shows that DataSize is kept as sent and not measured from the data.
  ASSERT_EQ(Upload(id, stamp, ann, folder, data, 40000000, server::kUploadNew), kStatusSuccess);
  EXPECT_GT(id, 0);
  EXPECT_EQ(stamp.size(), 17u);
  common::CFramePacket frame;
  ASSERT_EQ(db().GetItem(ann, id, frame), kStatusSuccess);
  EXPECT_EQ(frame.itemId, id);
  EXPECT_EQ(frame.userId, ann);
  EXPECT_EQ(frame.folderId, folder);
  EXPECT_EQ(frame.timeStamp, stamp);
  EXPECT_EQ(frame.dataSize, 40000000);
  EXPECT_TRUE(frame.OutgoingData() == data);
  std::vector<server::ItemListRow> list;
  ASSERT_EQ(db().GetListItems(ann, folder, list), kStatusSuccess);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ID, id);
  EXPECT_EQ(list[0].LastItemUpdate, stamp);
  if (inFiles()) {
    EXPECT_TRUE(server::CItemFileStore::IsStoreFileName(StoredName(id)));
    // The file holds just the data: its size is the 16777216 bytes sent, not the declared
    // 40000000.
    EXPECT_EQ(fs::file_size(FileOf(folder, id)), data.size());
  }
}

void ItemTest::RightsOnEveryCommand() {
  const int item = NewItem(ann, folder, RandomBytes(100, 1));
  const int empty = AddFolder("Empty", 0, ann);
  AddRight(ann, kSourceUser, empty, kTargetFolder, 15);
  std::vector<server::ItemListRow> list;
  // Ann may read this folder, so an empty list is reported as kStatusNotFound and stays distinct
  // from kStatusNoPermission.
  EXPECT_EQ(db().GetListItems(ann, empty, list), kStatusNotFound);

  // One row of bob's rights and the status expected from each of the five commands under it.
  struct Case {
    const char* what;
    int level;  // bob's row on the folder, -2 for none
    int list, get, create, update, remove;
  };
  const Case cases[] = {
      {"no row: level -1", -2, kStatusNoPermission, kStatusNoPermission, kStatusNoPermission, kStatusNoPermission,
       kStatusNoPermission},
      {"read only", 1, kStatusSuccess, kStatusSuccess, kStatusNoPermission, kStatusNoPermission, kStatusNoPermission},
      {"read and create", 3, kStatusSuccess, kStatusSuccess, kStatusSuccess, kStatusNoPermission, kStatusNoPermission},
      {"create, edit, delete without read", 14, kStatusNoPermission, kStatusNoPermission, kStatusSuccess,
       kStatusSuccess, kStatusSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case gave bob, so that only the current level counts. The filter
    // looks at ScrID alone, which is enough here because this test creates no groups.
    fixture().exec("delete from Routing where ScrID=?", {bob});
    if (c.level != -2) AddRight(bob, kSourceUser, folder, kTargetFolder, c.level);
    // Each case gets a fresh target, since the last one deletes it. The item read by GetItem is a
    // different one and outlives the loop.
    const int target = NewItem(ann, folder, RandomBytes(10, 2));
    list.clear();
    EXPECT_EQ(db().GetListItems(bob, folder, list), c.list);
    common::CFramePacket frame;
    EXPECT_EQ(db().GetItem(bob, item, frame), c.get);
    std::int32_t id = 0;
    std::string stamp;
    EXPECT_EQ(Upload(id, stamp, bob, folder, RandomBytes(10, 3), 10, server::kUploadNew), c.create);
    // A permitted upload has just put the id of its new item into id, so it is set back to target.
    // The update has to run before the delete, or it would find no row.
    id = target;
    EXPECT_EQ(Upload(id, stamp, bob, folder, RandomBytes(10, 4), 10, server::kUploadUpdate), c.update);
    EXPECT_EQ(db().DeleteItem(bob, target), c.remove);
  }
  common::CFramePacket frame;
  // User -1 stands for a session without a login. The item exists, so the status can only come
  // from the missing login.
  EXPECT_EQ(db().GetItem(-1, item, frame), kStatusNotLoggedIn);
  EXPECT_EQ(db().DeleteItem(-1, item), kStatusNotLoggedIn);
  EXPECT_EQ(db().GetItem(ann, 99999, frame), kStatusNotFound);
  EXPECT_EQ(db().DeleteItem(ann, 99999), kStatusNotFound);
  std::int32_t missing = 99999;
  std::string stamp;
  EXPECT_EQ(Upload(missing, stamp, ann, folder, RandomBytes(5, 5), 5, server::kUploadUpdate), kStatusNotFound);
}

// GetItem reads the item's row and the level on its folder together: each source of the level
// gives the read right, in its order (bob's own row decides over an inherited one).
void ItemTest::TheReadRightComesFromEverySourceOfTheLevel() {
  // Sub lies below folder, so a case can put its row on the parent and see whether the right
  // reaches the item in sub.
  const int sub = AddFolder("Sub", folder, ann, true);
  AddRight(ann, kSourceUser, sub, kTargetFolder, 15);
  const Bytes data = RandomBytes(300, 7);
  const int item = NewItem(ann, sub, data);
  const int group = AddGroup("readers");
  AddMember(group, bob);
  struct Case {
    const char* what;
    int source, sourceType, target, targetType, level;
    int get;
  };
  const Case cases[] = {
      {"no row", -1, 0, 0, 0, 0, kStatusNoPermission},
      {"his row on the parent, inherited", bob, kSourceUser, folder, kTargetFolder, 1, kStatusSuccess},
      {"his group's row on the folder", group, kSourceGroup, sub, kTargetFolder, 1, kStatusSuccess},
      {"his group's row on the parent, inherited", group, kSourceGroup, folder, kTargetFolder, 1, kStatusSuccess},
      {"the owner's share with him", ann, kSourceUser, bob, kTargetUser, 1, kStatusSuccess},
      {"the owner's share with his group", ann, kSourceUser, group, kTargetGroup, 1, kStatusSuccess},
      {"a share without read", ann, kSourceUser, bob, kTargetUser, 14, kStatusNoPermission},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps ann's own rows on folders, which the setup made, and drops the row of the previous
    // case. Ann's shares with bob or his group go too, as their target is not a folder.
    fixture().exec("delete from Routing where not (ScrType=0 and ScrID=? and TargetType=0)", {ann});
    if (c.source != -1) AddRight(c.source, c.sourceType, c.target, c.targetType, c.level);
    common::CFramePacket frame;
    // ASSERT ends the whole method at the first wrong status, so the later cases do not run after
    // a failure.
    ASSERT_EQ(db().GetItem(bob, item, frame), c.get);
    if (c.get != kStatusSuccess) continue;
    EXPECT_EQ(frame.itemId, item);
    EXPECT_EQ(frame.folderId, sub);
    // The frame names ann, who stored the item, although bob is the one reading it.
    EXPECT_EQ(frame.userId, ann);
    EXPECT_EQ(frame.dataSize, static_cast<std::int32_t>(data.size()));
    EXPECT_TRUE(frame.OutgoingData() == data);
  }
  // His own row decides over the parent's: level 0 on the folder, 15 on the parent.
  AddRight(bob, kSourceUser, folder, kTargetFolder, 15);
  // A row with level 0 is not the same as no row: without it the 15 on the parent would be
  // inherited and the read would succeed. Ann's share from the last case is still there, but its
  // level 14 has no read right.
  AddRight(bob, kSourceUser, sub, kTargetFolder, 0);
  common::CFramePacket frame;
  EXPECT_EQ(db().GetItem(bob, item, frame), kStatusNoPermission);
}

void ItemTest::UpdateKeepsIdAndMovesData() {
  const int item = NewItem(ann, folder, RandomBytes(1000, 1));
  const std::string name = StoredName(item);
  std::string oldFile = inFiles() ? FileOf(folder, item) : std::string();
  const Bytes replaced = RandomBytes(2000, 2);
  std::int32_t id = item;
  std::string stamp;
  ASSERT_EQ(Upload(id, stamp, ann, folder, replaced, 2000, server::kUploadUpdate), kStatusSuccess);
  // The id goes in as the item to update and has to come back unchanged; the same variable is used
  // for the two moves below.
  EXPECT_EQ(id, item);
  if (inFiles()) {
    // The new version has a file of its own; the old one went after the row named the new.
    EXPECT_NE(StoredName(item), name);
    EXPECT_TRUE(server::CItemFileStore::IsStoreFileName(StoredName(item)));
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_EQ(fs::file_size(FileOf(folder, item)), replaced.size());
  }

  // A move to another folder needs Edit on both; the old file goes once the row names the new.
  if (inFiles()) oldFile = FileOf(folder, item);
  const Bytes moved = RandomBytes(3000, 3);
  // Bob has no rights on either folder. His refused attempt has to leave id and the row as they
  // are, because ann's move follows with the same id.
  ASSERT_EQ(Upload(id, stamp, bob, other, moved, 3000, server::kUploadUpdate), kStatusNoPermission);
  ASSERT_EQ(Upload(id, stamp, ann, other, moved, 3000, server::kUploadUpdate), kStatusSuccess);
  common::CFramePacket frame;
  ASSERT_EQ(db().GetItem(ann, item, frame), kStatusSuccess);
  EXPECT_EQ(frame.folderId, other);
  EXPECT_EQ(frame.timeStamp, stamp);
  EXPECT_TRUE(frame.OutgoingData() == moved);
  if (inFiles()) {
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_TRUE(fs::exists(FileOf(other, item)));
  }
  // DeleteItem removes the row and its file.
  const std::string file = inFiles() ? FileOf(other, item) : std::string();
  ASSERT_EQ(db().DeleteItem(ann, item), kStatusSuccess);
  // The updates and the move reused the one row, so deleting the item leaves the table empty.
  EXPECT_EQ(Count("select count(*) from Items"), 0);
  if (inFiles()) {
    EXPECT_FALSE(fs::exists(file));
  }
}

void ItemTest::AnUpdateThatChangesNoRowIsNotReportedStored() {
  const Bytes original = RandomBytes(100, 1);
  const int item = NewItem(ann, folder, original);
  // The row stops taking updates after it has been read, as when it goes away in between.
  if (database().engine() == TestEngine::Sqlite) {
    // In SQLite raise(ignore) drops the change to the row without an error: the update succeeds
    // and changes 0 rows, so the status has to come from the number of changed rows.
    ASSERT_TRUE(fixture().exec("create trigger KeepItems before update on Items begin select raise(ignore); end"));
  } else {
    // PostgreSQL has the same effect when a "before" row trigger returns null, but the trigger
    // needs a function to call.
    ASSERT_TRUE(fixture().exec("create function keep_items() returns trigger as $$ begin return null; end $$ "
                               "language plpgsql"));
    ASSERT_TRUE(fixture().exec("create trigger KeepItems before update on Items for each row execute function "
                               "keep_items()"));
  }
  std::int32_t id = item;
  std::string stamp;
  // The move names the other folder with new data, so the row's FolderID and the data below would
  // both show a change that slipped through. The stamp stays empty, so the caller gets no time for
  // a version that was not stored.
  EXPECT_EQ(Upload(id, stamp, ann, other, RandomBytes(200, 2), 200, server::kUploadUpdate), kStatusNotFound);
  EXPECT_TRUE(stamp.empty());
  common::CFramePacket frame;
  ASSERT_EQ(db().GetItem(ann, item, frame), kStatusSuccess);
  EXPECT_EQ(frame.folderId, folder);
  EXPECT_TRUE(frame.OutgoingData() == original);
  if (inFiles()) {
    // The copy written for the move is gone again (what is left there are the empty files made
    // ahead for uploads); the item's own file stays.
    const std::string otherDir = itemRoot() + std::to_string(other);
    // The store may not have a directory for this folder, and iterating over a missing one would
    // throw.
    if (fs::exists(otherDir)) {
      for (const auto& entry : fs::directory_iterator(otherDir)) EXPECT_EQ(entry.file_size(), 0u) << entry.path();
    }
    EXPECT_TRUE(fs::exists(FileOf(folder, item)));
  }
}

void ItemTest::UploadsWithoutTheirDataAreRefused() {
  std::int32_t id = 0;
  std::string stamp;
  // The header declares 10 bytes but there is no data part. The next call is the reverse: 10 bytes
  // of data with a declared size of -1.
  EXPECT_EQ(Upload(id, stamp, ann, folder, {}, 10, server::kUploadNew), kStatusOperationFailed);
  EXPECT_EQ(Upload(id, stamp, ann, folder, RandomBytes(10, 1), -1, server::kUploadNew), kStatusOperationFailed);
  // Read as a little-endian number, the first four bytes are 0x7fffffff, or 2147483647. Taken as
  // the header's length that is far more than the 6 bytes given, so the length must be checked
  // against what is there.
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0x7f, 1, 2};
  EXPECT_EQ(db().ApplyItemUpload(id, stamp, ann, garbage, sizeof garbage, server::kUploadNew),
            kStatusOperationFailed);
  // The same unreadable bytes give kStatusNotLoggedIn here, so the login is checked before the
  // frame is parsed.
  EXPECT_EQ(db().ApplyItemUpload(id, stamp, -1, garbage, sizeof garbage, server::kUploadNew), kStatusNotLoggedIn);
  EXPECT_EQ(Count("select count(*) from Items"), 0);
  // Empty data with DataSize 0 is an item without data.
  EXPECT_GT(NewItem(ann, folder, {}, 0), 0);
}

void ItemTest::TheRowRecordsTheLoggedInUserNotTheFramesHeader() {
  AddRight(bob, kSourceUser, folder, kTargetFolder, 15);
  // Bob's session sends frames whose header names Ann.
  common::CFramePacket frame;
  // Built by hand because Upload puts the same user into the header and into the call, while this
  // case needs them to differ: ann in the header, bob as the session's user.
  frame.SetHeaderText(common::CFramePacket::FormatUploadHeader(ann, folder, 10));
  frame.TextToBytes();
  const Bytes data = RandomBytes(10, 4);
  frame.SetData(data.data(), data.size());
  const auto& bytes = frame.Serialize();
  std::int32_t id = 0;
  std::string stamp;
  ASSERT_EQ(db().ApplyItemUpload(id, stamp, bob, bytes.data() + common::kFrameHeadSize,
                                 bytes.size() - common::kFrameHeadSize, server::kUploadNew),
            kStatusSuccess);
  // Count returns the single number a query yields, so it also serves to read one column of one
  // row.
  EXPECT_EQ(Count("select UserID from Items where ID=?", {id}), bob);
  // An update records whoever made it.
  ASSERT_EQ(Upload(id, stamp, ann, folder, data, 10, server::kUploadUpdate), kStatusSuccess);
  EXPECT_EQ(Count("select UserID from Items where ID=?", {id}), ann);
  common::CFramePacket back;
  ASSERT_EQ(db().GetItem(ann, id, back), kStatusSuccess);
  EXPECT_EQ(back.userId, ann);
}

// Two fixtures without members of their own give two suite names, so the same test name can exist
// once per store.
class ItemsInDatabase : public ItemTest {};
class ItemsInFiles : public ItemTest {};

// Name() calls the inherited ItemTest method, so Name must be declared there.
// ASSERT_NO_FATAL_FAILURE is needed because an ASSERT inside Prepare returns from Prepare only;
// without it the body would go on with a half-made database.
#define KORVEL_ITEM_CASE(Name)                   \
  TEST_P(ItemsInDatabase, Name) {                \
    ASSERT_NO_FATAL_FAILURE(Prepare(true));      \
    Name();                                      \
  }                                              \
  TEST_P(ItemsInFiles, Name) {                   \
    ASSERT_NO_FATAL_FAILURE(Prepare(false));     \
    Name();                                      \
  }

// A new shared case takes a declaration in ItemTest, a definition and a line here. Without the
// line it still compiles but never runs.
KORVEL_ITEM_CASE(RoundTripOf16MiB)
KORVEL_ITEM_CASE(RightsOnEveryCommand)
KORVEL_ITEM_CASE(TheReadRightComesFromEverySourceOfTheLevel)
KORVEL_ITEM_CASE(UpdateKeepsIdAndMovesData)
KORVEL_ITEM_CASE(AnUpdateThatChangesNoRowIsNotReportedStored)
KORVEL_ITEM_CASE(UploadsWithoutTheirDataAreRefused)
KORVEL_ITEM_CASE(TheRowRecordsTheLoggedInUserNotTheFramesHeader)

TEST_P(ItemsInDatabase, ItemWithoutDataComesBackWithoutData) {
  ASSERT_NO_FATAL_FAILURE(Prepare(true));
  const int item = NewItem(ann, folder, {}, 0);
  common::CFramePacket frame;
  ASSERT_EQ(db().GetItem(ann, item, frame), kStatusSuccess);
  EXPECT_TRUE(frame.OutgoingData().empty());
}

TEST_P(ItemsInDatabase, AnUploadBeyondTheMemoryBoundIsRefusedAndStoresNothing) {
  ASSERT_NO_FATAL_FAILURE(Prepare(true));
  server::ItemMemoryBudget& budget = server::ItemMemory();
  // The budget is reached through a free function and not through this session, so changed values
  // could outlast the test. They are kept here and put back below.
  const std::size_t limit = budget.Limit();
  const auto wait = budget.Wait();
  budget.SetLimit(1000);
  budget.SetWait(std::chrono::milliseconds(10));
  std::int32_t id = 0;
  std::string stamp;
  const int status = Upload(id, stamp, ann, folder, RandomBytes(5000, 1), 5000, server::kUploadNew);
  // The database library makes a copy of the value as large as the value (a row's record, a
  // message): 600 bytes take 1200 of the bound.
  const int copied = Upload(id, stamp, ann, folder, RandomBytes(600, 3), 600, server::kUploadNew);
  // 100 bytes take 200 of the bound of 1000, so this upload fits. It also shows that the two
  // refusals before it do not block a later, smaller item.
  const int small = NewItem(ann, folder, RandomBytes(100, 2));
  // The old values go back before anything is checked. No ASSERT may stand between SetLimit(1000)
  // and this line, as it would return with the small bound still in place.
  budget.SetLimit(limit);
  budget.SetWait(wait);
  EXPECT_EQ(status, kStatusOperationFailed);
  EXPECT_EQ(copied, kStatusOperationFailed);
  EXPECT_GT(small, 0) << "an item within the bound is stored";
  EXPECT_EQ(Count("select count(*) from Items"), 1);
  bool logged = false;
  // An error that is still pending is written out first, so that the search below can find it. The
  // line has to name the setting an administrator can raise.
  db().LogLastError();
  for (const std::string& line : logLines()) logged = logged || line.find("MaxItemMemoryMB") != std::string::npos;
  EXPECT_TRUE(logged);
}

// An upload's data as a connection hands it over: made as it is read, held nowhere.
class PatternData final : public server::ItemDataSource {
 public:
  explicit PatternData(std::size_t size) : size_(size) {}
  std::size_t Size() const override { return size_; }
  std::size_t Read(std::uint8_t* buffer, std::size_t length) override {
    const std::size_t n = std::min(length, size_ - consumed_);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>((consumed_ + i) * 7);
    consumed_ += n;
    return n;
  }

 private:
  std::size_t size_;
};

// KiB of the process's memory: "VmRSS:" now, "VmHWM:" its peak since ResetPeakMemory.
long MemoryKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The field has to start the line and include its colon. std::stol skips the blanks before the
    // number and stops at the unit: "VmRSS:   2048 kB" gives 2048. If no line matches, the result
    // is 0.
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return 0;
}
// On Linux, writing 5 to this file sets the peak VmHWM back to the current resident size. The
// temporary stream is closed before the function returns, so the reset has happened by then. The
// result is false when the file cannot be opened.
bool ResetPeakMemory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// An item stored in the database is held whole while the statement runs: once by the server,
// and once more by the database library (SQLite's record, libpq's message), which the memory
// bound counts. No further copies: they would take the server beyond the bound.
TEST_P(ItemsInDatabase, AnUploadIsHeldInMemoryNoMoreThanTwice) {
  ASSERT_NO_FATAL_FAILURE(Prepare(true));
  constexpr std::size_t kSize = 64u * 1024 * 1024;
  for (const int kind : {server::kUploadNew, server::kUploadUpdate}) {
    SCOPED_TRACE(kind == server::kUploadNew ? "new" : "update");
    // An update needs an existing row, so a 10-byte item is stored first. This comes before the
    // peak is reset, so its memory use is not part of the measured peak.
    std::int32_t id = kind == server::kUploadNew ? 0 : NewItem(ann, folder, RandomBytes(10, 4));
    std::string stamp;
    PatternData data(kSize);
    ASSERT_TRUE(ResetPeakMemory());
    // Taken after the reset and before the upload, so that peak minus before is what the upload
    // itself added.
    const long before = MemoryKiB("VmRSS:");
    ASSERT_EQ(db().StoreItemUpload(id, stamp, ann, {ann, folder, static_cast<std::int32_t>(kSize)}, data, kind),
              kStatusSuccess);
    // The limit below is 65536 KiB * 5 / 2 = 163840 KiB. Two copies take 131072 KiB and leave some
    // room for other memory; a third would bring the total to 196608 KiB and fail.
    const long peak = MemoryKiB("VmHWM:");
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer holds freed memory back.)
    EXPECT_LT(peak - before, static_cast<long>(kSize / 1024 * 5 / 2)) << before << " KiB before, peak " << peak;
#else
    (void)before;
    (void)peak;
#endif
    EXPECT_EQ(Count("select DataSize from Items where ID=?", {id}), static_cast<long long>(kSize));
  }
}

TEST_P(ItemsInDatabase, AFrameAboveTheDefaultLimitIsReadWhenTheConnectionTookIt) {
  ASSERT_NO_FATAL_FAILURE(Prepare(true));
  // The connection's limit is a setting that may be raised above the default; the bytes after
  // the head of such a frame: no header (folder 0, where nobody may create) and a data part.
  const std::size_t length = std::size_t{common::kDefaultMaxFrameBytes} + 64;
  // An anonymous mapping reads as zeros, and its pages take up memory only once they are touched,
  // so the large frame does not have to be filled. The status is checked with EXPECT, so that
  // munmap is still reached after a failure.
  void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<std::uint8_t*>(mapped);
  platform::base::WriteUInt32(bytes, 0);
  // The two length fields take 4 bytes each and the header is empty, so the data part is the
  // remaining length - 8 and the frame ends exactly at length.
  platform::base::WriteUInt32(bytes + 4, static_cast<std::uint32_t>(length - 8));
  std::int32_t id = 0;
  std::string stamp;
  // Read, then refused for the right: not taken for an unreadable frame.
  EXPECT_EQ(db().ApplyItemUpload(id, stamp, ann, bytes, length, server::kUploadNew), kStatusNoPermission);
  ::munmap(mapped, length);
  EXPECT_EQ(Count("select count(*) from Items"), 0);
}

TEST_P(ItemsInFiles, AMissingFileFailsTheReadAndKeepsTheRowAnEmptyOneIsAnItemWithoutData) {
  ASSERT_NO_FATAL_FAILURE(Prepare(false));
  const int lost = NewItem(ann, folder, RandomBytes(50, 1));
  // fs::remove returns false when there was nothing to remove, so the assertion also proves that
  // the upload had put its file at this path.
  ASSERT_TRUE(fs::remove(FileOf(folder, lost)));
  common::CFramePacket frame;
  // An item whose file is gone gives kStatusOperationFailed, unlike an unknown id, which gives
  // kStatusNotFound. The failed read must not delete the row.
  EXPECT_EQ(db().GetItem(ann, lost, frame), kStatusOperationFailed);
  EXPECT_EQ(Count("select count(*) from Items where ID=?", {lost}), 1);
  EXPECT_TRUE(db().HasPendingError());

  // As in the database store: stored, and read back without data, every time.
  const int empty = NewItem(ann, folder, {}, 0);
  EXPECT_EQ(fs::file_size(FileOf(folder, empty)), 0u);
  // The second run shows that the first read left the row and the empty file usable.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(db().GetItem(ann, empty, frame), kStatusSuccess);
    EXPECT_EQ(frame.itemId, empty);
    EXPECT_TRUE(frame.OutgoingData().empty());
  }
  EXPECT_EQ(Count("select count(*) from Items where ID=?", {empty}), 1);
}

TEST_P(ItemsInFiles, AStoredValueThatIsNoStoreNameIsNeverUsedAsAPath) {
  ASSERT_NO_FATAL_FAILURE(Prepare(false));
  TempFolder outside;
  WriteWholeFile(outside.file("secret.msz"), "keep me");
  const int item = NewItem(ann, folder, RandomBytes(20, 1));
  const std::string planted = "../../" + fs::relative(outside.file("secret.msz"), itemRoot()).string();
  ASSERT_TRUE(fixture().exec("update Items set Data=? where ID=?", {planted, item}));
  common::CFramePacket frame;
  EXPECT_EQ(db().GetItem(ann, item, frame), kStatusOperationFailed);
  // An update writes a file of the store's own instead.
  std::int32_t id = item;
  std::string stamp;
  ASSERT_EQ(Upload(id, stamp, ann, folder, RandomBytes(30, 2), 30, server::kUploadUpdate), kStatusSuccess);
  EXPECT_TRUE(server::CItemFileStore::IsStoreFileName(StoredName(item)));
  // The update has put a proper store name into the row, so the value is planted again for the
  // delete. The delete still succeeds: the row can go although it names no file of the store.
  ASSERT_TRUE(fixture().exec("update Items set Data=? where ID=?", {planted, item}));
  EXPECT_EQ(db().DeleteItem(ann, item), kStatusSuccess);
  EXPECT_EQ(ReadWholeFile(outside.file("secret.msz")), "keep me");
}

TEST_P(ItemsInFiles, DeleteFolderRemovesOnlyItsOwnItemDirectory) {
  ASSERT_NO_FATAL_FAILURE(Prepare(false));
  // Folder ids 1 and 12: "<root>1" must not touch "<root>12".
  int twelve = 0;
  while (twelve < 12) twelve = AddFolder("F" + std::to_string(twelve), 0, ann);
  // Prepare made folders 1 and 2, so the loop adds 3 to 12. The test needs one id to be the start
  // of the other as text; if the ids were given out differently, it would prove nothing and stops
  // here.
  ASSERT_EQ(twelve, 12);
  ASSERT_EQ(folder, 1);
  AddRight(ann, kSourceUser, twelve, kTargetFolder, 15);
  const int inOne = NewItem(ann, folder, RandomBytes(10, 1));
  const int inTwelve = NewItem(ann, twelve, RandomBytes(10, 2));
  const std::string oneDir = itemRoot() + "1";
  // Both paths are read through the items' rows, so they are taken while the rows still exist.
  const std::string twelveFile = FileOf(twelve, inTwelve);
  const std::string oneFile = FileOf(folder, inOne);
  ASSERT_TRUE(fs::exists(oneFile));

  // A planted link to a folder outside, which holds a file of the store's name form.
  TempFolder outside;
  const std::string victim = outside.file("00000000-0000-0000-0000-000000000000.msz");
  WriteWholeFile(victim, "outside");
  ASSERT_EQ(::symlink(outside.path().c_str(), (oneDir + "/link").c_str()), 0);
  // Unlike the link above, this one has a name of the store's form, so it may look like an item
  // file. The test checks only that its target survives, not whether the link itself stays.
  ASSERT_EQ(::symlink(victim.c_str(), (oneDir + "/11111111-1111-1111-1111-111111111111.msz").c_str()), 0);

  ASSERT_EQ(db().DeleteFolder(ann, folder), kStatusSuccess);
  EXPECT_FALSE(fs::exists(oneFile));
  EXPECT_TRUE(fs::is_symlink(oneDir + "/link"));  // not the store's: left where it is
  EXPECT_EQ(ReadWholeFile(victim), "outside");
  EXPECT_TRUE(fs::exists(twelveFile));
  EXPECT_EQ(Count("select count(*) from Items where FolderID=?", {twelve}), 1);

  // An item directory that is itself a link is not followed either.
  const int thirteen = AddFolder("F13", 0, ann);
  // Nothing was uploaded to this folder, so the name is still free for the link; symlink fails if
  // the path already exists.
  ASSERT_EQ(::symlink(outside.path().c_str(), (itemRoot() + std::to_string(thirteen)).c_str()), 0);
  ASSERT_EQ(db().DeleteFolder(ann, thirteen), kStatusSuccess);
  EXPECT_EQ(ReadWholeFile(victim), "outside");

  // Without any foreign entry the directory itself goes.
  ASSERT_EQ(db().DeleteFolder(ann, twelve), kStatusSuccess);
  EXPECT_FALSE(fs::exists(itemRoot() + "12"));
}

TEST_P(ItemsInFiles, AtStartUpLeftoversOfAKillGoAndEverythingElseStays) {
  ASSERT_NO_FATAL_FAILURE(Prepare(false));
  const int kept = NewItem(ann, folder, RandomBytes(10, 1));
  const std::string folderDir = itemRoot() + std::to_string(folder);
  // The name of an unfinished write: a dot, a store name, a number and ".tmp". The next name has
  // the finished form, but no row refers to it.
  const std::string temp = "." + server::CItemFileStore::NewStoreFileName() + ".4711.tmp";
  const std::string unnamed = server::CItemFileStore::NewStoreFileName();
  WriteWholeFile(folderDir + "/" + temp, "half an upload");
  WriteWholeFile(folderDir + "/" + unnamed, "never acknowledged");
  WriteWholeFile(folderDir + "/notes.txt", "not the store's");
  TempFolder outside;
  WriteWholeFile(outside.file("v"), "outside");
  // The link carries a valid store name that no row refers to, so only its being a link can keep
  // it from being removed.
  const std::string link = server::CItemFileStore::NewStoreFileName();
  ASSERT_EQ(::symlink(outside.file("v").c_str(), (folderDir + "/" + link).c_str()), 0);
  // A folder directory of a folder this database does not hold: another database's.
  const std::string strangerDir = itemRoot() + "999";
  fs::create_directories(strangerDir);
  const std::string foreign = strangerDir + "/" + server::CItemFileStore::NewStoreFileName();
  WriteWholeFile(foreign, "another database's");

  ASSERT_EQ(db().RemoveLeftoverItemFiles(), kStatusSuccess);
  EXPECT_FALSE(fs::exists(folderDir + "/" + temp));
  EXPECT_FALSE(fs::exists(folderDir + "/" + unnamed));
  EXPECT_TRUE(fs::exists(FileOf(folder, kept)));
  EXPECT_TRUE(fs::exists(folderDir + "/notes.txt"));
  EXPECT_TRUE(fs::is_symlink(folderDir + "/" + link));
  EXPECT_TRUE(fs::exists(foreign));
  common::CFramePacket frame;
  EXPECT_EQ(db().GetItem(ann, kept, frame), kStatusSuccess);
  // A match adds 1. The two expected lines belong to temp and unnamed; a third would mean that a
  // file was removed that should have stayed.
  int removals = 0;
  for (const std::string& line : logLines()) removals += line.find("Removed the item file") != std::string::npos;
  EXPECT_EQ(removals, 2);
}

// Value-parameterized tests run only once their suite is instantiated, so each of the two suites
// needs its own line.
KORVEL_INSTANTIATE_ENGINES(ItemsInDatabase);
KORVEL_INSTANTIATE_ENGINES(ItemsInFiles);

}  // namespace
}  // namespace korvel::testing
