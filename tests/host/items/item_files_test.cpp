// SPDX-License-Identifier: Apache-2.0
// Files as items: each kind of file gives the item a person expects (subject, times, body),
// gives back its very bytes on export, refuses what it cannot read, and items without a file
// export in the format of their type.
#include "host/items/item_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/items/icalendar_file.h"
#include "host/items/mail_file.h"
#include "host/items/vcard_file.h"
#include "platform/store/store.h"
#include "tests/support/temp_folder.h"

namespace korvel::host::items {
namespace {

namespace store = platform::store;
using platform::base::MakeUtcTime;
using platform::base::SystemTime;

// Floating times are read in the local zone: fix it for the test.
class LocalZone {
 public:
  // Keeps the old value as a copy, because the pointer from getenv may no longer be valid after
  // setenv. The C library takes the new zone over at tzset. The setting belongs to the whole
  // process, and objects may be nested as long as they end in reverse order.
  explicit LocalZone(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) previous_ = old;
    had_ = old != nullptr;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Puts back exactly what was there: a variable that was not set is removed rather than set to an
  // empty string, which the C library reads as a different setting.
  ~LocalZone() {
    if (had_) ::setenv("TZ", previous_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string previous_;
  // Needed beside previous_, whose empty string could mean either an empty TZ or none at all.
  bool had_ = false;
};

// Wraps components into a complete calendar. The text passed in must end with its own CRLF, or
// END:VCALENDAR would run into its last line.
std::string Calendar(const std::string& inside) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + inside + "END:VCALENDAR\r\n";
}

// Wraps property lines into one event with the UID and DTSTAMP that iCalendar requires. As with
// Calendar, each line passed in brings its CRLF.
std::string Event(const std::string& lines) {
  return Calendar("BEGIN:VEVENT\r\nUID:1@test\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n");
}

// Runs ReadICalendar over a table of calendars and compares every field, then tries a floating
// time and input that must be refused. All expected times are UTC.
TEST(ICalendarFiles, EventsGiveSubjectTimesBodyAndTheirSeriesEnd) {
  LocalZone zone("UTC");
  struct Case {
    const char* name;
    std::string text;
    std::int32_t type;
    std::string subject;
    // Empty means that the file gives no such time: the to-do has a due date, which becomes the
    // end, but no start.
    std::optional<SystemTime> start, end;
    bool recurring;
    std::optional<SystemTime> seriesEnd;
  };
  // The zone's name is made up, so its offset can only come from this definition. It is one hour
  // ahead of UTC: 12:00 in the file is 11:00 UTC, and the duration of 30 minutes ends it at 11:30.
  const std::string berlin =
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Test\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  // The series end is the end of the last occurrence, not its start. The weekly series may still
  // begin on January 26 at 08:00, since UNTIL is inclusive, and so ends at 09:00. The daily one
  // with COUNT=3 runs on January 5, 6 and 7 and ends on the 7th at 08:30. An event with a start
  // time but no end ends when it starts, while an all-day event lasts until the next midnight.
  const Case cases[] = {
      {"UTC times", Event("SUMMARY:Review\r\nDTSTART:20260310T090000Z\r\nDTEND:20260310T100000Z\r\n"), 1, "Review",
       MakeUtcTime(2026, 3, 10, 9, 0, 0), MakeUtcTime(2026, 3, 10, 10, 0, 0), false, std::nullopt},
      {"a zone of the file",
       Calendar(berlin + "BEGIN:VEVENT\r\nUID:2\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Zoned\r\n"
                         "DTSTART;TZID=Europe/Test:20260110T120000\r\nDURATION:PT30M\r\nEND:VEVENT\r\n"),
       1, "Zoned", MakeUtcTime(2026, 1, 10, 11, 0, 0), MakeUtcTime(2026, 1, 10, 11, 30, 0), false, std::nullopt},
      {"an all-day event without an end lasts its day", Event("SUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20260501\r\n"),
       1, "Holiday", MakeUtcTime(2026, 5, 1, 0, 0, 0), MakeUtcTime(2026, 5, 2, 0, 0, 0), false, std::nullopt},
      {"a series until a day",
       Event("SUMMARY:Weekly\r\nDTSTART:20260105T080000Z\r\nDTEND:20260105T090000Z\r\n"
             "RRULE:FREQ=WEEKLY;UNTIL=20260126T080000Z\r\n"),
       1, "Weekly", MakeUtcTime(2026, 1, 5, 8, 0, 0), MakeUtcTime(2026, 1, 5, 9, 0, 0), true,
       MakeUtcTime(2026, 1, 26, 9, 0, 0)},
      {"a series of a count",
       Event("SUMMARY:Daily\r\nDTSTART:20260105T080000Z\r\nDTEND:20260105T083000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"),
       1, "Daily", MakeUtcTime(2026, 1, 5, 8, 0, 0), MakeUtcTime(2026, 1, 5, 8, 30, 0), true,
       MakeUtcTime(2026, 1, 7, 8, 30, 0)},
      {"a series without end", Event("SUMMARY:Forever\r\nDTSTART:20260105T080000Z\r\nRRULE:FREQ=YEARLY\r\n"), 1,
       "Forever", MakeUtcTime(2026, 1, 5, 8, 0, 0), MakeUtcTime(2026, 1, 5, 8, 0, 0), true, std::nullopt},
      {"only a to-do: a task",
       Calendar("BEGIN:VTODO\r\nUID:3\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Call\r\nDUE:20260201T170000Z\r\n"
                "END:VTODO\r\n"),
       3, "Call", std::nullopt, MakeUtcTime(2026, 2, 1, 17, 0, 0), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto fields = ReadICalendar(c.text, error);
    ASSERT_TRUE(fields) << error;
    EXPECT_EQ(fields->itemType, c.type);
    EXPECT_EQ(fields->subject, c.subject);
    EXPECT_EQ(fields->start, c.start);
    EXPECT_EQ(fields->end, c.end);
    EXPECT_EQ(fields->recurring, c.recurring);
    EXPECT_EQ(fields->recurrenceEnd, c.seriesEnd);
  }
  {
    // In a POSIX zone string the sign is the reverse of the usual one: CET-1 is one hour ahead of
    // UTC. The object lives in this inner block, so UTC is back after it.
    LocalZone paris("CET-1");
    std::string error;
    // The start has neither a Z nor a TZID, so it is read in the local zone: 12:00 becomes 11:00
    // UTC.
    const auto floating = ReadICalendar(Event("SUMMARY:Local\r\nDTSTART:20260110T120000\r\n"), error);
    ASSERT_TRUE(floating) << error;
    EXPECT_EQ(floating->start, MakeUtcTime(2026, 1, 10, 11, 0, 0));
  }
  // The last of the three is a proper calendar, but it holds neither an event nor a to-do and so
  // gives no item.
  for (const std::string& bad : {std::string("not a calendar"), std::string(),
                                Calendar("BEGIN:VJOURNAL\r\nUID:4\r\nEND:VJOURNAL\r\n")}) {
    std::string error;
    EXPECT_FALSE(ReadICalendar(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(VCardFiles, TheNameAndNoteOfTheFirstCard) {
  // The cards cover escapes in a note (\n and \,), a name built from N as given, middle and family
  // name when FN is missing, and a group prefix before FN. Unfolding removes the line break and
  // one blank, so the second blank stays between Folded and Name. In the last card =E9 is one
  // ISO-8859-1 byte that becomes two in UTF-8, the = at the line end joins the lines, and the
  // second card is ignored.
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Amy Pond\r\nN:Pond;Amy;;;\r\nNOTE:line\\none\\, two\r\nEND:VCARD\r\n",
       {"Amy Pond", "line\none, two"}},
      {"BEGIN:VCARD\nVERSION:4.0\nN:Williams;Rory;Arthur;;\nEND:VCARD\n", {"Rory Arthur Williams", ""}},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nitem1.FN:Folded\r\n  Name\r\nEND:VCARD\r\n", {"Folded Name", ""}},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Jos=E9 =\r\nMart=EDn\r\n"
       "END:VCARD\r\nBEGIN:VCARD\r\nFN:Second\r\nEND:VCARD\r\n",
       {"Jos\xC3\xA9 Mart\xC3\xADn", ""}},
  };
  for (const auto& [text, expected] : cases) {
    std::string error;
    const auto fields = ReadVCard(text, error);
    ASSERT_TRUE(fields) << text << error;
    EXPECT_EQ(fields->itemType, 2);
    EXPECT_EQ(fields->subject, expected.first) << text;
    EXPECT_EQ(fields->body, expected.second) << text;
  }
  std::string error;
  EXPECT_FALSE(ReadVCard("FN:No card\r\n", error));
  EXPECT_FALSE(ReadVCard("BEGIN:VCARD\r\nFN:Cut off\r\n", error));
  // A card that is cut off is refused with a message that names the line it lacks.
  EXPECT_NE(error.find("END:VCARD"), std::string::npos);
}

TEST(MailFiles, TheSubjectAndTheFirstPlainTextPart) {
  // Covers a folded subject, an encoded word, a quoted-printable body in another character set and
  // a nested multipart, where the HTML part is passed over for the plain text after it. A mail
  // with only HTML is still read, with an empty body. The expected strings are split after \x9F
  // and \xA9 because the e or a that follows is a hex digit and would be taken into the escape.
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"From: a@example.org\r\nSubject: Hello\r\n there\r\n\r\nBody line\r\nsecond\r\n", {"Hello there", "Body line\nsecond\n"}},
      {"Subject: =?UTF-8?B?R3LDvMOfZQ==?=\nContent-Type: text/plain; charset=\"iso-8859-1\"\n"
       "Content-Transfer-Encoding: quoted-printable\n\ncaf=E9=\nau lait\n",
       {"Gr\xC3\xBC\xC3\x9F" "e", "caf\xC3\xA9" "au lait\n"}},
      {"Subject: Multi\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
       "preamble\r\n--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
       "--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--inner\r\nContent-Type: text/plain; charset=utf-8\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\nUGxhaW4gdGV4dA==\r\n--inner--\r\n--outer\r\n"
       "Content-Type: application/pdf\r\n\r\nPDF\r\n--outer--\r\n",
       {"Multi", "Plain text"}},
      {"Subject: Html only\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n", {"Html only", ""}},
  };
  for (const auto& [text, expected] : cases) {
    std::string error;
    const auto fields = ReadMail(text, error);
    ASSERT_TRUE(fields) << text << error;
    EXPECT_EQ(fields->itemType, 0);
    EXPECT_EQ(fields->subject, expected.first);
    // Line ends in the body come out as plain LF, even where the mail has CRLF.
    EXPECT_EQ(fields->body, expected.second);
  }
  std::string error;
  // The first line has no colon and so is no header field; without a header the text is not taken
  // for a mail.
  EXPECT_FALSE(ReadMail("no header here\n\nbody", error));
  EXPECT_FALSE(ReadMail("", error));
}

// Gives each test a new store in its own temporary folder and the Calendar folder to import into.
// The order of the members matters: they are destroyed in reverse, so the folder handle and the
// session are gone before the directory that holds the store file.
class ItemFileStore : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Logon(temp.file("store.db"));
    folder.emplace(session.Stores().DefaultStore().GetDefaultFolder(store::kFolderCalendar));
  }
  korvel::testing::TempFolder temp;
  store::Session session;
  // Optional because the folder can be had only after the logon in SetUp.
  std::optional<store::Folder> folder;
};

// Sends each kind of file through import, store and export. The bytes must come back unchanged
// even where the item's fields differ from them: the mail's body is stored with LF, yet its export
// has the CRLF of the file.
TEST_F(ItemFileStore, ImportedFilesBecomeItemsAndExportAsTheSameBytes) {
  LocalZone zone("UTC");
  struct Case {
    const char* fileName;
    std::string bytes;
    std::int32_t type;
    std::string subject;
    std::string body;
  };
  // The length is given because the data contains zero bytes; built from the literal alone, the
  // string would stop at the first of them.
  const std::string binary("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  const Case cases[] = {
      {"meeting.ICS", Event("SUMMARY:Review\r\nDTSTART:20260310T090000Z\r\nDTEND:20260310T100000Z\r\n"), 1, "Review", ""},
      {"amy.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Amy Pond\r\nEND:VCARD\r\n", 2, "Amy Pond", ""},
      {"hello.eml", "Subject: Hello\r\n\r\nHi!\r\n", 0, "Hello", "Hi!\n"},
      {"notes.txt", "Some notes\n", 5, "notes.txt", "Some notes\n"},
      {"picture.png", binary, 5, "picture.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    korvel::testing::WriteWholeFile(temp.file(c.fileName), c.bytes);
    std::string error;
    auto item = ImportFile(*folder, temp.file(c.fileName), error);
    ASSERT_TRUE(item) << error;
    // Read back from the store by its ID, so that the checks see what was saved and not just the
    // object the import returned.
    const store::Item stored = session.Stores().DefaultStore().GetMessageFromID(item->EntryID());
    EXPECT_EQ(stored.ItemType(), c.type);
    EXPECT_EQ(stored.Subject(), c.subject);
    EXPECT_EQ(stored.Body(), c.body);
    const ItemFile exported = ExportItem(stored);
    EXPECT_EQ(exported.fileName, c.fileName);
    EXPECT_EQ(exported.bytes, c.bytes);
    // Every round writes to the same path, so a file left from the round before must be replaced
    // completely.
    ASSERT_TRUE(WriteItemFile(stored, temp.file("out"), error)) << error;
    EXPECT_EQ(korvel::testing::ReadWholeFile(temp.file("out")), c.bytes);
  }
  std::string error;
  auto appointment = ImportBytes(*folder, "x.ics", Event("SUMMARY:S\r\nDTSTART:20260310T090000Z\r\n"), error);
  ASSERT_TRUE(appointment) << error;
  EXPECT_EQ(appointment->Start(), MakeUtcTime(2026, 3, 10, 9, 0, 0));
}

// Collects the refusals of ImportBytes and ImportFile, and counts the items before and after, so
// that a half-made item left behind by any of them would be noticed.
TEST_F(ItemFileStore, FilesThatDoNotReadAsTheirKindAreRefusedAndNothingIsSaved) {
  std::string error;
  const std::size_t before = folder->Items().Count();
  EXPECT_FALSE(ImportBytes(*folder, "broken.ics", "garbage", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ImportBytes(*folder, "broken.vcf", "garbage", error));
  EXPECT_FALSE(ImportBytes(*folder, "broken.eml", "garbage without header", error));
  EXPECT_FALSE(ImportFile(*folder, temp.file("missing.txt"), error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
  // The path of a directory: it exists, but cannot be imported.
  EXPECT_FALSE(ImportFile(*folder, temp.path(), error));
  EXPECT_NE(error.find("is not a file"), std::string::npos);
  EXPECT_EQ(folder->Items().Count(), before);
}

// These items are made in the store, so there are no original bytes to return and the export has
// to build them. The readers tested above then take the result apart again, which shows that
// subject, body and times survive the round trip.
TEST_F(ItemFileStore, ItemsWithoutASourceFileExportInTheFormatOfTheirType) {
  LocalZone zone("UTC");
  struct Case {
    std::int32_t type;
    const char* extension;
  };
  for (const Case c : {Case{1, ".ics"}, Case{3, ".ics"}, Case{2, ".vcf"}, Case{0, ".eml"}, Case{5, ".txt"}}) {
    SCOPED_TRACE(c.type);
    store::Item item = folder->Items().Add(c.type);
    // The slash and the control character are there to separate two rules: each becomes an
    // underscore in the file name, while the subject inside the file keeps them. The colon stays
    // in both.
    item.SetSubject("Plan / next: \x01week");
    item.SetBody("line one\nline two");
    if (c.type == 1) {
      item.PutFields(store::DaslName(store::kTagStartDate), MakeUtcTime(2026, 4, 1, 10, 0, 0));
      item.PutFields(store::DaslName(store::kTagEndDate), MakeUtcTime(2026, 4, 1, 11, 0, 0));
    }
    item.Save();
    const ItemFile file = ExportItem(item);
    EXPECT_EQ(file.fileName, std::string("Plan _ next: _week") + c.extension);
    std::string error;
    std::optional<ItemFields> back;
    // Wrapping one side in std::string compares the text; two char pointers would compare
    // addresses.
    if (c.extension == std::string(".ics")) back = ReadICalendar(file.bytes, error);
    else if (c.extension == std::string(".vcf")) back = ReadVCard(file.bytes, error);
    else if (c.extension == std::string(".eml")) back = ReadMail(file.bytes, error);
    // Plain text has no reader to go back through, so its layout is checked directly: the subject,
    // an empty line, then the body.
    if (c.type == 5) {
      EXPECT_EQ(file.bytes, "Plan / next: \x01week\n\nline one\nline two");
      continue;
    }
    ASSERT_TRUE(back) << error << file.bytes;
    EXPECT_EQ(back->subject, "Plan / next: \x01week");
    EXPECT_EQ(back->body, c.type == 0 ? "line one\nline two" : "line one\nline two");
    if (c.type == 1) {
      EXPECT_EQ(back->start, MakeUtcTime(2026, 4, 1, 10, 0, 0));
      EXPECT_EQ(back->end, MakeUtcTime(2026, 4, 1, 11, 0, 0));
    }
  }
}

TEST(ItemFileNames, SafeNamesStayInTheirFolder) {
  // Separators and control characters become underscores, trailing dots and blanks go, and a name
  // with nothing usable left becomes item. The limit is 200 bytes and the extension survives it:
  // 300 letters with .txt are cut to 196 + 4. In the last case the two-byte character would fill
  // bytes 200 and 201, so it is dropped whole and 199 remain.
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"}, {"../../etc/passwd", ".._.._etc_passwd"}, {"..", "item"},
      {"  ", "item"}, {"tab\there", "tab_here"}, {"end. ", "end"}, {"", "item"},
      {std::string(300, 'a') + ".txt", std::string(196, 'a') + ".txt"},
      {std::string(199, 'a') + "\xC3\xA9" + "b", std::string(199, 'a')},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName(name), safe) << name;
  // The extension decides, in any mix of case, and folders before the name do not matter.
  EXPECT_EQ(KindOfFile("/a/b/X.Ics"), FileKind::kCalendar);
  EXPECT_EQ(KindOfFile("card.VCF"), FileKind::kContact);
  EXPECT_EQ(KindOfFile("m.eml"), FileKind::kMail);
  // A name that is nothing but a dot and letters counts as having no extension.
  EXPECT_EQ(KindOfFile(".ics"), FileKind::kOther);
  EXPECT_EQ(KindOfFile("noextension"), FileKind::kOther);
}

}  // namespace
}  // namespace korvel::host::items
