// SPDX-License-Identifier: Apache-2.0
#include "platform/store/message_file.h"

#include <zlib.h>

#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

using namespace std::string_literals;

// Pairs a default folder with an item type to create in it. The type is passed to Add()
// explicitly, so one folder can serve several types, as the Inbox does for mail and posts.
struct TypeCase {
  int folder;
  std::int32_t type;
};

class MessageFileTest : public StoreTest {
 protected:
  // An item of the type with properties of every kind, a body and two attachments.
  Item Filled(const Folder& folder, std::int32_t type) {
    Item item = folder.Items().Add(type);
    item.SetSubject("Subject of type " + std::to_string(type) + " ✓");
    // The s suffix builds the string with the literal's full length; a plain C string would end at
    // the NUL. The two kinds of line end must also come back unchanged.
    item.SetBody("First line\r\nsecond line\n\0 after a NUL"s);
    item.SetUnRead(false);
    item.SetReminderSet(true);
    item.PutFields(DaslName(0x80010002), std::int16_t{-3});
    // One third has no short decimal form, so any rounding on the way through the file would show
    // when contents are compared.
    item.PutFields(DaslName(0x80020005), 1.0 / 3.0);
    item.PutFields(DaslName(kTagStartDate), base::MakeUtcTime(2026, 12, 24, 18, 30, 0, 5));
    item.PutFields(DaslName(0x80030102), Bytes{0, 1, 2, 255});
    item.Attachments().Add("notes.txt", Bytes{'h', 'i'});
    Bytes big(300000);
    // The cast keeps the low eight bits, so i = 37 gives 259 and is stored as 3. As 7 is odd, each
    // run of 256 bytes holds all byte values.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    item.Attachments().Add("picture.bin", big);
    // An attachment without bytes still counts, which is why the tests expect three.
    item.Attachments().Add("empty", Bytes{});
    // Returned unsaved; a test that needs the item in the store calls Save() itself.
    return item;
  }
};

TEST_F(MessageFileTest, SaveAsAndImportRoundTripEveryItemType) {
  const TypeCase cases[] = {{kFolderInbox, kMailItem},        {kFolderCalendar, kAppointmentItem},
                            {kFolderContacts, kContactItem},  {kFolderTasks, kTaskItem},
                            {kFolderJournal, kJournalItem},   {kFolderNotes, kNoteItem},
                            {kFolderInbox, kPostItem},        {kFolderContacts, kDistributionListItem}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Folder folder = store->GetDefaultFolder(c.folder);
    Item original = Filled(folder, c.type);
    std::string path = temp.file("item" + std::to_string(c.type) + ".msg");
    original.SaveAs(path, kMessageFileType);  // unsaved state is written as it is in memory

    // Created as mail whatever the case, so the type checked below must have come from the file.
    Item target = folder.Items().Add(kMailItem);
    target.Import(path, kMessageFileType);
    target.Save();
    // Fetched again by id, so the comparison covers the trip through the store as well as the one
    // through the file.
    Item stored = store->GetMessageFromID(target.EntryID());
    EXPECT_EQ(stored.Content(), original.Content());
    EXPECT_EQ(stored.ItemType(), c.type);
    EXPECT_EQ(stored.Attachments().Count(), 3u);

    // Written again, the file is the same bytes.
    std::string again = path + ".again";
    stored.SaveAs(again, kMessageFileType);
    // Equal bytes mean the encoding depends on the content alone, not on the item's id or on
    // whether it was ever saved.
    EXPECT_EQ(korvel::testing::ReadWholeFile(again), korvel::testing::ReadWholeFile(path));
  }
}

TEST_F(MessageFileTest, ImportReplacesTheWholeContentAndKeepsTheEntryId) {
  Item source = Filled(Inbox(), kMailItem);
  std::string path = temp.file("source.msg");
  source.SaveAs(path, kMessageFileType);
  Item target = SavedItem(Inbox(), "old subject");
  // Filled() doesn't set this property. If Import() merged the file into the item instead of
  // replacing its content, the value 5 would still be there at the end.
  target.PutFields(DaslName(0x80990003), std::int32_t{5});
  target.Save();
  // Taken before the import, so the lookup below succeeds only if the item kept its id.
  std::string id = target.EntryID();
  target.Import(path, kMessageFileType);
  target.Save();
  Item stored = store->GetMessageFromID(id);
  EXPECT_EQ(stored.Content(), source.Content());
  EXPECT_TRUE(std::holds_alternative<NullValue>(stored.Fields(DaslName(0x80990003))));
}

TEST_F(MessageFileTest, ClearedAttachmentsReachOnlyTheExportedCopy) {
  Item item = Filled(Inbox(), kMailItem);
  item.Save();
  Item opened = store->GetMessageFromID(item.EntryID());
  // The changes are made to an opened item that is never saved. SaveAs() writes them to the file,
  // while fresh lookups by id must still find three attachments and the item marked as read.
  opened.Attachments().Clear();
  opened.SetUnRead(true);
  std::string path = temp.file("export.msg");
  opened.SaveAs(path, kMessageFileType);
  Item check = Inbox().Items().Add(kMailItem);
  check.Import(path, kMessageFileType);
  EXPECT_EQ(check.Attachments().Count(), 0u);
  EXPECT_TRUE(check.UnRead());
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).Attachments().Count(), 3u);
  EXPECT_FALSE(store->GetMessageFromID(item.EntryID()).UnRead());
}

TEST_F(MessageFileTest, DamagedFilesAreRefusedAndTheItemIsUntouched) {
  Item source = Filled(Inbox(), kNoteItem);
  std::string path = temp.file("good.msg");
  source.SaveAs(path, kMessageFileType);
  const std::string good = korvel::testing::ReadWholeFile(path);

  // Works on a copy of the good file. XOR with 0x40 turns over exactly one bit, so the chosen byte
  // is sure to differ: 0x01 becomes 0x41.
  auto flipped = [&](std::size_t at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x40);
    return bad;
  };
  // The damage covers the length, the magic bytes at the start, the middle and the check sum at
  // the end. The last case puts one newline in place of bytes 5 and 6, which leaves the file a
  // byte shorter.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "hello"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"magic", flipped(1)},
      {"payload", flipped(good.size() / 2)},
      {"check sum", flipped(good.size() - 1)},
      {"line ends changed", good.substr(0, 5) + "\n" + good.substr(7)},
  };
  // One target serves all the cases, so a partial import by any of them would show up in its
  // subject.
  Item target = SavedItem(Inbox(), "unchanged");
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::string bad = temp.file(std::string("bad-") + what);
    korvel::testing::WriteWholeFile(bad, bytes);
    EXPECT_STORE_ERROR(target.Import(bad, kMessageFileType), kErrCorruptData);
    EXPECT_EQ(target.Subject(), "unchanged");
  }
  // The error tells the causes apart: a missing file is not found, while a folder given as the
  // path is an invalid argument.
  EXPECT_STORE_ERROR(target.Import(temp.file("missing.msg"), kMessageFileType), kErrNotFound);
  EXPECT_STORE_ERROR(target.Import(temp.path(), kMessageFileType), kErrInvalidArgument);
  // The path is that of the good file, so it is the type number alone that gets refused.
  EXPECT_STORE_ERROR(target.Import(path, 1), kErrInvalidArgument);
  EXPECT_STORE_ERROR(target.SaveAs(temp.file("x.msg"), 0), kErrInvalidArgument);
  EXPECT_STORE_ERROR(target.SaveAs(temp.file("no/such/folder/x.msg"), kMessageFileType), kErrFail);
}

TEST(MessageFileFormat, NewerVersionIsRefusedEvenWithAGoodCheckSum) {
  MessageContent content;
  content.itemType = kTaskItem;
  content.messageClass = "IPM.Task";
  Bytes bytes = EncodeMessageFile(content);
  // Shows that the untouched bytes decode, so the refusal below is due to the changed version.
  EXPECT_EQ(DecodeMessageFile(bytes.data(), bytes.size()), content);
  bytes[8] = 2;  // the version field after the 8 magic bytes
  // Cuts off the old four-byte check sum, since the new one has to cover exactly the bytes before
  // it.
  bytes.resize(bytes.size() - 4);
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
  // Appended low byte first: a sum of 0x11223344 is stored as 44 33 22 11. With a stale sum the
  // file would be refused for that, and the version check would go untested.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  EXPECT_STORE_ERROR(DecodeMessageFile(bytes.data(), bytes.size()), kErrCorruptData);
}

}  // namespace
}  // namespace korvel::platform::store
