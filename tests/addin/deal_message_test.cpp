// SPDX-License-Identifier: Apache-2.0
#include "addin/deal_message.h"

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/clock.h"

namespace korvel::addin {
namespace {

using platform::base::MakeUtcTime;

// Checks how the server's text lines become status numbers, reply forms, values, list entries and
// dates, and how a request for a new folder is written. CDealMessage keeps state between calls:
// the version words stay until another complete version line arrives, and folder fields gather
// until an end line closes the record. The order of calls inside those cases therefore matters.
// Time stamps, text splitting and the folder request are handled by free functions that need no
// parser object.
TEST(DealMessageStatus, TokensGiveTheirStatus) {
  struct Case {
    std::string line;
    int status;
  };
  // 100 is also the result for empty and unknown text, so it doubles as the general failure.
  // NO\x02 gives 0 although it begins like a refusal.
  const Case cases[] = {
      {"NO\x01", 100}, {"NO\x02", 0},   {"NO\x03", 100}, {"NO\x04", 104},          {"NO\x05", 106},
      {"NO\x06", 108}, {"NO\x07", 109}, {"NOUSER\x01", 107}, {"", 100}, {"garbage", 100},
      // A token inside a line is no token: only the first characters count.
      {"x NO\x04", 100},
  };
  CDealMessage parser;
  for (const Case& c : cases) EXPECT_EQ(parser.StatusFromText(c.line), c.status) << c.line;
}

TEST(DealMessageStatus, ClassifiesReplyForms) {
  struct Case {
    std::string line;
    ReplyForm form;
  };
  // The character after OK decides the form: a control character picks one of four fixed replies,
  // a blank announces values, and a bare OK fits none of them.
  const Case cases[] = {
      {"Version 1.1 V1.0", ReplyForm::kVersion}, {"OK\x01", ReplyForm::kListOpen},
      {"OK\x02", ReplyForm::kListEnd},           {"OK\x03", ReplyForm::kDone},
      {"OK\x04", ReplyForm::kGoAhead},           {"OK 12 0", ReplyForm::kValues},
      {"NOUSER\x01", ReplyForm::kRefusal},       {"NO\x07", ReplyForm::kRefusal},
      {"Unknown error", ReplyForm::kUnknownError}, {"OK", ReplyForm::kOther},
      {"12 20130201014152123", ReplyForm::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyReply(c.line), c.form) << c.line;
}

TEST(DealMessageReplies, VersionReplyKeepsBothWords) {
  CDealMessage parser;
  EXPECT_EQ(parser.ParseListReply("Version 1.1 V1.0"), 0);
  EXPECT_EQ(parser.GetSchemaVersion(), "1.1");
  EXPECT_EQ(parser.GetServerVersion(), "V1.0");
  // A version line with one word missing fails with 100 and leaves the words of the earlier reply
  // in place.
  EXPECT_EQ(parser.ParseListReply("Version 1.1"), 100);
  EXPECT_EQ(parser.GetSchemaVersion(), "1.1");
  // An opened list returns 1, not 0, so a caller cannot take every non-zero result for a failure.
  EXPECT_EQ(parser.ParseListReply("OK\x01"), 1);
  EXPECT_EQ(parser.ParseListReply("OK\x04"), 0);
  EXPECT_EQ(parser.ParseListReply("OK\x03"), 0);
  EXPECT_EQ(parser.ParseListReply("NO\x02"), 0);
  EXPECT_EQ(parser.ParseListReply("NO\x04"), 104);
}

TEST(DealMessageReplies, ValueReplies) {
  CDealMessage parser;
  std::string line = "OK {A1B2}";
  // The line is input and output: with true, the leading "OK " is removed and only the value
  // stays. The flag also demands a value, which is why the bare OK below gives 100.
  EXPECT_EQ(parser.ParseValueReply(line, true), 0);
  EXPECT_EQ(line, "{A1B2}");
  line = "OK";
  EXPECT_EQ(parser.ParseValueReply(line, true), 100);
  line = "OK\x03";
  EXPECT_EQ(parser.ParseValueReply(line, false), 0);
  line = "NO\x05";
  EXPECT_EQ(parser.ParseValueReply(line, false), 106);

  // Both start at -1, so the 0 expected for the second number can only come from the reply.
  std::int32_t userId = -1, second = -1;
  EXPECT_EQ(parser.ParseLoginReply("OK 12 0", userId, second), 0);
  EXPECT_EQ(userId, 12);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(parser.ParseLoginReply("OK 12", userId, second), 100);
  EXPECT_EQ(parser.ParseLoginReply("NOUSER\x01", userId, second), 107);

  std::array<std::int32_t, 2> client{};
  EXPECT_EQ(parser.ParseClientOptions("OK 1 15", client), 0);
  EXPECT_EQ(client, (std::array<std::int32_t, 2>{1, 15}));
  EXPECT_EQ(parser.ParseClientOptions("OK 1", client), 100);

  // The server sends e-mail flag, weeks, other flag; they land where the server keeps them.
  std::array<std::int32_t, 3> server{};
  // The last number moves to the front and the other two shift up by one: 2 4 1 is stored as 1, 2,
  // 4.
  EXPECT_EQ(parser.ParseServerOptions("OK 2 4 1", server), 0);
  EXPECT_EQ(server, (std::array<std::int32_t, 3>{1, 2, 4}));
  EXPECT_EQ(parser.ParseServerOptions("OK 2 4", server), 100);
}

TEST(DealMessageReplies, NewItemReplyKeepsMilliseconds) {
  CDealMessage parser;
  std::int32_t id = 0;
  OleDate stamp = 0;
  EXPECT_EQ(parser.ParseNewItemReply("OK 7 20130201014152123", id, stamp), 0);
  EXPECT_EQ(id, 7);
  // The stamp reads as 1 February 2013, 01:41:52.123. Converting it back to clock time shows that
  // the milliseconds survive the trip through a floating-point day count.
  EXPECT_EQ(FromOleDate(stamp), MakeUtcTime(2013, 2, 1, 1, 41, 52, 123));
  EXPECT_EQ(parser.ParseNewItemReply("OK 7", id, stamp), 100);
  EXPECT_EQ(parser.ParseNewFolderReply("NO\x04", id, stamp), 104);
}

TEST(DealMessageTimeStamp, ReadsSeventeenDigits) {
  OleDate date = 0;
  // An OLE date counts days from 30 December 1899, so midnight of that day is 0. Six o'clock on
  // the next day is 1 + 6/24 = 1.25.
  ASSERT_TRUE(ParseTimeStamp("18991230000000000", date));
  EXPECT_EQ(date, 0.0);
  ASSERT_TRUE(ParseTimeStamp("18991231060000000", date));
  EXPECT_DOUBLE_EQ(date, 1.25);
  // The last millisecond of a leap day: rounding must not carry it into 1 March.
  ASSERT_TRUE(ParseTimeStamp("20240229235959999", date));
  EXPECT_EQ(FromOleDate(date), MakeUtcTime(2024, 2, 29, 23, 59, 59, 999));
  // A stamp one millisecond later is a later date: the milliseconds count.
  OleDate later = 0;
  ASSERT_TRUE(ParseTimeStamp("20130201014152124", later));
  ASSERT_TRUE(ParseTimeStamp("20130201014152123", date));
  // One millisecond is about 1.2e-8 of a day. A double near 41306, the day count of this date,
  // still resolves steps of about 7e-12.
  EXPECT_LT(date, later);
}

TEST(DealMessageTimeStamp, StampsOfEveryYearAreExactBeyondTheClock) {
  OleDate date = 0;
  // A 64-bit count of nanoseconds around 1970 only spans about 1677 to 2262, so the years 1601 and
  // 9999 need a calculation from the date fields themselves.
  ASSERT_TRUE(ParseTimeStamp("16010101000000000", date));
  EXPECT_EQ(date, -109205.0);
  ASSERT_TRUE(ParseTimeStamp("99991231120000000", date));
  EXPECT_EQ(date, 2958465.5);
  ASSERT_TRUE(ParseTimeStamp("18991229060000000", date));
  // The day is negative but its time still counts forward: 29 December at 06:00 is day -1 with the
  // fraction 0.25, written as -1.25 and not as -0.75.
  EXPECT_DOUBLE_EQ(date, -1.25);
  // Where the clock reaches, the fields and the clock give the same date.
  struct Case {
    const char* text;
    platform::base::SystemTime time;
  };
  const Case cases[] = {{"19700101000000000", MakeUtcTime(1970, 1, 1, 0, 0, 0)},
                        {"20130201014152123", MakeUtcTime(2013, 2, 1, 1, 41, 52, 123)},
                        {"17000301000000001", MakeUtcTime(1700, 3, 1, 0, 0, 0, 1)},
                        {"22000228235959999", MakeUtcTime(2200, 2, 28, 23, 59, 59, 999)}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ParseTimeStamp(c.text, date)) << c.text;
    // Exact equality is meant: the way through the fields and the way through the clock must round
    // to the same double.
    EXPECT_EQ(date, ToOleDate(c.time)) << c.text;
  }
}

TEST(DealMessageTimeStamp, BadTextsKeepThePreviousDate) {
  // In order: 16 digits, 18 digits, a letter, month 13, 29 February in a year without one, and
  // hour 24.
  const char* const bad[] = {"2013020101415212", "201302010141521234", "2013020101415x123",
                             "20131301014152123", "20230229014152123", "20130201244152123"};
  for (const char* text : bad) {
    // Set anew for each text, so that a value written by one failed call shows up at that text.
    OleDate date = 42.5;
    EXPECT_FALSE(ParseTimeStamp(text, date)) << text;
    EXPECT_EQ(date, 42.5) << text;
  }
}

// Keeps the bodies of the error lines that the reply parser's source writes.
class ParserErrorLines : public google::LogSink {
 public:
  ParserErrorLines() { google::AddLogSink(this); }
  // The destructor body runs before the members are destroyed, so glog drops its pointer to this
  // sink while the mutex and the list still exist.
  ~ParserErrorLines() override { google::RemoveLogSink(this); }
  using google::LogSink::send;
  void send(google::LogSeverity severity, const char*, const char* baseFilename, int, const google::LogMessageTime&,
            const char* message, std::size_t length) override {
    // Errors from other source files are left out, so a test can compare the complete list.
    if (severity != google::GLOG_ERROR || std::string(baseFilename) != "deal_message.cpp") return;
    // glog calls a sink on the thread that logs, so the list may be touched by several threads.
    std::lock_guard lock(mutex_);
    // The text comes as a pointer with a length, and the length bounds the copy.
    lines_.emplace_back(message, length);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, which the caller can read while further lines arrive.
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(DealMessageTimeStamp, AStampOfAnotherLengthLogsItsErrorText) {
  ParserErrorLines errors;
  OleDate date = 42.5;
  EXPECT_FALSE(ParseTimeStamp("2013020101415212", date));
  EXPECT_EQ(date, 42.5);
  // Comparing the whole list also proves that the error is logged exactly once.
  EXPECT_EQ(errors.Lines(), std::vector<std::string>{"ISOTime length invalid"});
}

TEST(DealMessageTimeStamp, OleDatesBeforeTheEpochCountTheTimeForward) {
  // The reverse of the rule for negative dates: -1.25 is split into day -1 and a quarter of a day,
  // which gives 06:00 on the 29th.
  EXPECT_EQ(FromOleDate(-1.25), MakeUtcTime(1899, 12, 29, 6, 0, 0));
  EXPECT_DOUBLE_EQ(ToOleDate(MakeUtcTime(1899, 12, 29, 6, 0, 0)), -1.25);
}

TEST(DealMessageTimeStamp, OleDatesBeyondTheClockEndAtItsLimits) {
  using std::chrono::milliseconds;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN and infinity give day 0, whereas the finite values below end at the nearest limit of the
  // clock.
  EXPECT_EQ(FromOleDate(nan), MakeUtcTime(1899, 12, 30, 0, 0, 0));
  EXPECT_EQ(FromOleDate(inf), MakeUtcTime(1899, 12, 30, 0, 0, 0));
  // The limits are rounded inwards, down at the maximum and up at the minimum, because a whole
  // millisecond outside them could not be represented.
  EXPECT_EQ(FromOleDate(1e300), std::chrono::floor<milliseconds>(platform::base::SystemTime::max()));
  EXPECT_EQ(FromOleDate(-1e300), std::chrono::ceil<milliseconds>(platform::base::SystemTime::min()));
  EXPECT_EQ(FromOleDate(2958465.0), std::chrono::floor<milliseconds>(platform::base::SystemTime::max()));  // 9999-12-31
}

TEST(DealMessageLists, ItemAndUserLines) {
  CDealMessage parser;
  RemoteItemRecord item;
  EXPECT_EQ(parser.ParseItemLine("5 20130201014152123", item), kLineRecord);
  EXPECT_EQ(item.ItemID, 5);
  EXPECT_EQ(item.TimeStamp, "20130201014152123");
  // An item without its stamp is skipped and does not end the list, so a caller goes on with the
  // next line.
  EXPECT_EQ(parser.ParseItemLine("6", item), kLineSkipped);
  EXPECT_EQ(parser.ParseItemLine("OK\x02", item), kLineEnd);
  // Only the whole line ends the list.
  EXPECT_EQ(parser.ParseItemLine("OK\x02 x", item), kLineRecord);

  UserListEntry user;
  // User fields are parted by \x01, so the blank in the full name belongs to the name.
  EXPECT_EQ(parser.ParseUserLine("3\x01jo\x01Jo Smith", user), kLineRecord);
  EXPECT_EQ(user.ID, 3);
  EXPECT_EQ(user.UserName, "jo");
  EXPECT_EQ(user.FullName, "Jo Smith");
  EXPECT_EQ(parser.ParseUserLine("4\x01onlyname", user), kLineSkipped);
  EXPECT_EQ(parser.ParseUserLine("OK\x02", user), kLineEnd);
}

TEST(DealMessageLists, FolderRecords) {
  CDealMessage parser;
  ServerFolderRecord record;
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x01" "9"
  // is two characters, but "\x019" would be one escape.
  const char* const lines[] = {"ID\x01" "9",          "ParentID\x01-1", "UserID\x01" "3",
                               "TimeStamp\x01" "20130201014152123", "FolderType\x01" "2",
                               "Access\x01" "15",      "FolderName\x01Team\x01Notes", "ID\x01" "99"};
  for (const char* line : lines) EXPECT_EQ(parser.ParseFolderRecord(line, record), kLineMore);
  // Only the first \x01 parts key and value; a later one stays in the value.
  EXPECT_EQ(parser.GetValue("FolderName"), "Team\x01Notes");
  EXPECT_EQ(parser.GetValueNumber("Missing"), 0);
  // The end line turns the gathered fields into the record.
  ASSERT_EQ(parser.ParseFolderRecord("End\x01", record), kRecordComplete);
  EXPECT_EQ(record.ID, 9);  // the first value of a key stays
  EXPECT_EQ(record.ParentID, -1);
  EXPECT_EQ(record.UserID, 3);
  EXPECT_EQ(record.FolderType, 2);
  EXPECT_EQ(record.Access, 15);
  EXPECT_EQ(record.TimeStamp, "20130201014152123");
  EXPECT_EQ(record.FolderName, "Team\x01Notes");

  // A folder named like the end line is a name, not the end of the record.
  EXPECT_EQ(parser.ParseFolderRecord("FolderName\x01" "End\x01", record), kLineMore);
  EXPECT_EQ(parser.ParseFolderRecord("ID\x01" "10", record), kLineMore);
  EXPECT_EQ(parser.ParseFolderRecord("ParentID\x01" "9", record), kLineMore);
  // No UserID: dropped, and the next record starts empty.
  EXPECT_EQ(parser.ParseFolderRecord("End\x01", record), kLineSkipped);
  // A dropped record must clear the gathered fields too. As the first value of a key wins, a
  // left-over ID 10 would otherwise displace the ID of the next folder.
  EXPECT_EQ(parser.GetValue("ID"), "");
  EXPECT_EQ(parser.ParseFolderRecord("OK\x02", record), kLineEnd);
}

TEST(DealMessageText, SplitText) {
  // Empty parts are kept, so there is one part more than there are separators: three commas give
  // four parts, and an empty text gives one empty part.
  EXPECT_EQ(SplitText("a,b,,c", ','), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(SplitText("abc", ','), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(SplitText("a,", ','), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(SplitText("", ','), (std::vector<std::string>{""}));
}

TEST(DealMessageText, NewFolderRequestCleansNames) {
  NewFolderRequest request;
  // Line feed and \x01 separate lines and keys in the request, so left inside a name they would
  // break its structure. The two bytes of the umlaut must stay.
  request.FolderName = "Pl\xC3\xA4ne\n\x01" "2024";
  request.ParentID = -1;
  request.Owner = 3;
  request.FolderType = 1;
  request.Description = "a\rb";
  request.SystemFolder = 1;
  EXPECT_EQ(FormatNewFolderRequest(request),
            "FolderName\x01Pl\xC3\xA4ne2024\nParentID\x01-1\nOwner\x01" "3\nFolderType\x01" "1\n"
            "FolderTypeEx\x01" "0\nDescription\x01" "ab\nSystemFolder\x01" "1\nEnd\x01");

  // A long name is cut at a character boundary so that its line fits.
  std::string longName;
  // 3000 characters of two bytes make 6000 bytes, more than one line may hold.
  for (int i = 0; i < 3000; ++i) longName += "\xC3\xA4";
  request.FolderName = longName;
  const std::vector<std::string> lines = SplitText(FormatNewFolderRequest(request), '\n');
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines[0].size(), 4095u);
  // The lower bound shows that no more is cut off than necessary.
  EXPECT_GT(lines[0].size(), 4090u);
  // 11 is the length of "FolderName" and its separator. An even rest means that no two-byte
  // character was split: a line of 4095 bytes leaves 4084, which is 2042 whole characters.
  EXPECT_EQ((lines[0].size() - 11) % 2, 0u);
}

}  // namespace
}  // namespace korvel::addin
