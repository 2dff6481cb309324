// SPDX-License-Identifier: Apache-2.0
#include "addin/deal_message.h"

#include <glog/logging.h>

#include "addin/wire_text.h"
#include "common/protocol/command_forms.h"
#include "common/protocol/line_codec.h"
#include "common/protocol/protocol_words.h"
#include "common/protocol/status_code.h"
#include "common/tokens.h"

namespace korvel::addin {
namespace {

using namespace common::protocol;
using common::kStatusOperationFailed;

// Turns server reply lines into a reply form, a status code or values, judging a line by how it
// starts. The parsers of "OK" replies send any other line to StatusFromText, which looks it up in
// kRefusals, and check the number of words before they index into them. Item and user lines each
// stand alone, but a folder record spans several lines, so ParseFolderRecord gathers them in
// record_ from call to call until the body's end line arrives. SplitText and ParseTimeStamp do the
// lower-level work, and the NewFolder functions go the other way, from a request to a body.
struct RefusalToken {
  std::string_view token;
  int status;
};
// "NO\x02" (nothing found, or any status without a token of its own) counts as success with
// nothing; "NO\x03" (not logged in) has no status of its own on this side and gives 100.
constexpr RefusalToken kRefusals[] = {
    {kNoFailed, common::kStatusOperationFailed},
    {kNoNothing, common::kStatusSuccess},
    {kNoNotLoggedIn, common::kStatusOperationFailed},
    {kNoPermission, common::kStatusNoPermission},
    {kNoPassword, common::kStatusWrongPassword},
    {kNoFrame, common::kStatusFrameRejected},
    {kNoConnection, common::kStatusUploadConnection},
    {kNoUser, common::kStatusNoSuchUser},
};

// Tokens are matched as prefixes in table order, so the first match wins. The pointer refers to
// the constant table and stays valid. Null means "no known refusal", which callers must keep apart
// from a refusal whose status is success.
const RefusalToken* FindRefusal(std::string_view line) {
  for (const RefusalToken& refusal : kRefusals) {
    if (line.starts_with(refusal.token)) return &refusal;
  }
  return nullptr;
}

// Words of a line separated by single blanks, as the server writes them.
std::vector<std::string> Words(std::string_view line) { return SplitText(line, kWordSeparator); }

// This tests the prefix only, so "OK\x01" passes as well; the callers' word counts then reject
// such a line when they expect values.
bool IsOkLine(std::string_view line) { return line.starts_with("OK"); }  // "OK", a blank or a code

int ParseIdAndStamp(const CDealMessage& parser, std::string_view line, std::int32_t& id, OleDate& stamp) {
  if (!IsOkLine(line)) return parser.StatusFromText(line);
  const std::vector<std::string> words = Words(line);
  // "OK" is word 0, so an ID and a stamp make three words. With fewer, id and stamp stay
  // untouched.
  if (words.size() < 3) return kStatusOperationFailed;
  id = common::ParseLeadingNumber(words[1]);
  ParseTimeStamp(words[2], stamp);
  return 0;
}

// The caller must make sure that pos + count lies within the text, since there is no bounds check
// here. On false, value holds the digits read so far and must not be used.
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// By this rule 2024 and 2000 are leap years and 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12 because it indexes the table; ParseTimeStamp tests that range before
// it calls.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

// The list, done and go-ahead tokens also begin with "OK" and each has its own form. A bare "OK"
// without the blank matches none of them and ends as kOther, although IsOkLine accepts it. Only
// "Unknown error" must match the whole line.
ReplyForm ClassifyReply(std::string_view line) {
  if (line.starts_with(kOkList)) return ReplyForm::kListOpen;
  if (line.starts_with(kOkListEnd)) return ReplyForm::kListEnd;
  if (line.starts_with(kOkDone)) return ReplyForm::kDone;
  if (line.starts_with(kOkGoAhead)) return ReplyForm::kGoAhead;
  if (line.starts_with(kOkValuePrefix)) return ReplyForm::kValues;
  if (FindRefusal(line) != nullptr) return ReplyForm::kRefusal;
  if (line.starts_with(kVersion)) return ReplyForm::kVersion;
  if (line == kUnknownError) return ReplyForm::kUnknownError;
  return ReplyForm::kOther;
}

// Because "NO\x02" maps to success, a parser that returns this status can give 0 without having
// filled its output parameters. A line that matches no token is treated as a failed operation.
int CDealMessage::StatusFromText(std::string_view line) const {
  const RefusalToken* refusal = FindRefusal(line);
  return refusal != nullptr ? refusal->status : kStatusOperationFailed;
}

int CDealMessage::ParseListReply(std::string_view line) {
  if (line.starts_with(kOkList)) return 1;
  if (line.starts_with(kVersion)) {
    const std::vector<std::string> words = Words(line);
    // The word "Version" itself is word 0. The count is checked before either member is assigned,
    // so a short reply leaves the earlier versions in place.
    if (words.size() < 3) return kStatusOperationFailed;
    schemaVersion_ = words[1];
    serverVersion_ = words[2];
    return 0;
  }
  // The list's end line is not accepted as an opening reply: "OK\x02" falls through to
  // StatusFromText and gives 100, as does "OK" with values.
  if (line.starts_with(kOkGoAhead) || line.starts_with(kOkDone)) return 0;
  return StatusFromText(line);
}

int CDealMessage::ParseValueReply(std::string& line, bool withValue) const {
  if (!IsOkLine(line)) return StatusFromText(line);
  if (withValue) {
    // The words are copies, so line can be overwritten from them. "OK 42" leaves "42" in line;
    // without withValue the line keeps its text.
    std::vector<std::string> words = Words(line);
    if (words.size() < 2) return kStatusOperationFailed;
    line = std::move(words[1]);
  }
  return 0;
}

int CDealMessage::ParseLoginReply(std::string_view line, std::int32_t& userId, std::int32_t& secondValue) const {
  if (!IsOkLine(line)) return StatusFromText(line);
  const std::vector<std::string> words = Words(line);
  // Both numbers are read only after this check, so a short reply changes neither output.
  if (words.size() < 3) return kStatusOperationFailed;
  userId = common::ParseLeadingNumber(words[1]);
  secondValue = common::ParseLeadingNumber(words[2]);
  return 0;
}

int CDealMessage::ParseClientOptions(std::string_view line, std::array<std::int32_t, 2>& values) const {
  if (!IsOkLine(line)) return StatusFromText(line);
  const std::vector<std::string> words = Words(line);
  if (words.size() < 3) return kStatusOperationFailed;
  values[0] = common::ParseLeadingNumber(words[1]);
  values[1] = common::ParseLeadingNumber(words[2]);
  return 0;
}

int CDealMessage::ParseServerOptions(std::string_view line, std::array<std::int32_t, 3>& values) const {
  if (!IsOkLine(line)) return StatusFromText(line);
  const std::vector<std::string> words = Words(line);
  if (words.size() < 4) return kStatusOperationFailed;
  // The server's order differs from the array's: "OK 1 2 3" gives values[1] = 1, values[2] = 2 and
  // values[0] = 3. Callers rely on the array order, so the indexes must not be straightened.
  values[1] = common::ParseLeadingNumber(words[1]);
  values[2] = common::ParseLeadingNumber(words[2]);
  values[0] = common::ParseLeadingNumber(words[3]);
  return 0;
}

int CDealMessage::ParseNewFolderReply(std::string_view line, std::int32_t& id, OleDate& stamp) const {
  return ParseIdAndStamp(*this, line, id, stamp);
}

int CDealMessage::ParseNewItemReply(std::string_view line, std::int32_t& id, OleDate& stamp) const {
  return ParseIdAndStamp(*this, line, id, stamp);
}

int CDealMessage::ParseItemLine(std::string_view line, RemoteItemRecord& record) const {
  // The end line must match exactly and is tested first; otherwise it would be split and reported
  // as a malformed item.
  if (line == kOkListEnd) return kLineEnd;
  const std::vector<std::string> words = Words(line);
  if (words.size() < 2) {
    LOG(WARNING) << "DealMessage: item line without ID and time stamp skipped";
    return kLineSkipped;
  }
  record.ItemID = common::ParseLeadingNumber(words[0]);
  // The stamp is kept as text and not checked here. Words after the second are ignored.
  record.TimeStamp = words[1];
  return kLineRecord;
}

int CDealMessage::ParseUserLine(std::string_view line, UserListEntry& entry) const {
  if (line == kOkListEnd) return kLineEnd;
  // User lines are split at the field separator, unlike item lines, which are split at the word
  // separator. Fields after the third are ignored.
  const std::vector<std::string> fields = SplitText(line, kFieldSeparator);
  if (fields.size() < 3) {
    LOG(WARNING) << "DealMessage: user line without ID, user name and full name skipped";
    return kLineSkipped;
  }
  entry.ID = common::ParseLeadingNumber(fields[0]);
  entry.UserName = fields[1];
  entry.FullName = fields[2];
  return kLineRecord;
}

// Feed this one line at a time, in order. The output record is written only when the result is
// kRecordComplete; until then the fields live in record_, which is emptied at each record's end
// and at the list's end.
int CDealMessage::ParseFolderRecord(std::string_view line, ServerFolderRecord& record) {
  if (line == kOkListEnd) {
    // Entries still held here belong to a record whose body end line never came, so it is dropped
    // rather than returned half read.
    if (!record_.empty()) LOG(WARNING) << "DealMessage: folder record without its end line dropped";
    record_.clear();
    return kLineEnd;
  }
  if (line == kBodyEnd) {
    // Only the presence of these three keys is tested, not their content. The other fields may be
    // missing and then read as 0 or empty text.
    const bool whole =
        record_.contains(kFieldID) && record_.contains(kFieldParentID) && record_.contains(kFieldUserID);
    if (!whole) {
      LOG(WARNING) << "DealMessage: folder record without ID, ParentID or UserID dropped";
      record_.clear();
      return kLineSkipped;
    }
    record.ID = GetValueNumber(kFieldID);
    record.ParentID = GetValueNumber(kFieldParentID);
    record.UserID = GetValueNumber(kFieldUserID);
    record.FolderType = GetValueNumber(kFieldFolderType);
    record.Access = GetValueNumber(kFieldAccess);
    record.TimeStamp = GetValue(kFieldTimeStamp);
    record.FolderName = GetValue(kFieldFolderName);
    // Without this, the next record would inherit the old values, since try_emplace below does not
    // replace an existing key.
    record_.clear();
    return kRecordComplete;
  }
  // Only the first separator splits the line, so a value may contain more of them. A line without
  // one becomes a key with an empty value.
  const std::size_t split = line.find(kFieldSeparator);
  std::string key(line.substr(0, split));
  std::string value = split == std::string_view::npos ? std::string() : std::string(line.substr(split + 1));
  record_.try_emplace(std::move(key), std::move(value));
  return kLineMore;
}

std::string CDealMessage::GetValue(std::string_view key) const {
  const auto found = record_.find(key);
  return found == record_.end() ? std::string() : found->second;
}

// A missing key and a sent "0" both give 0, which is why ParseFolderRecord tests its required keys
// with contains instead.
std::int32_t CDealMessage::GetValueNumber(std::string_view key) const {
  const auto found = record_.find(key);
  return found == record_.end() ? 0 : common::ParseLeadingNumber(found->second);
}

bool ParseTimeStamp(std::string_view text, OleDate& date) {
  if (text.size() != 17) {
    LOG(ERROR) << "ISOTime length invalid";
    return false;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  // The length test above keeps every offset in range, the last field ending at 14 + 3 = 17.
  // "20240229123045678" reads as 2024, 2, 29, 12, 30, 45 and 678.
  const bool digits = ReadDigits(text, 0, 4, year) && ReadDigits(text, 4, 2, month) &&
                      ReadDigits(text, 6, 2, day) && ReadDigits(text, 8, 2, hour) &&
                      ReadDigits(text, 10, 2, minute) && ReadDigits(text, 12, 2, second) &&
                      ReadDigits(text, 14, 3, millisecond);
  // The month range must be tested before DaysInMonth uses it as an index. Second 60 is refused,
  // and milliseconds need no test because three digits cannot exceed 999.
  const bool valid = digits && year >= 1601 && month >= 1 && month <= 12 && day >= 1 &&
                     day <= DaysInMonth(year, month) && hour < 24 && minute < 60 && second < 60;
  if (!valid) {
    LOG(ERROR) << "DealMessage: ISOTime invalid: " << text;
    return false;
  }
  date = OleDateFromFields(year, month, day, hour, minute, second, millisecond);
  return true;
}

// A text with n separators gives n + 1 tokens, so the result is never empty and its first element
// always exists. With a comma, "a,,b," gives "a", "", "b" and "".
std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (true) {
    const std::size_t next = text.find(separator, start);
    if (next == std::string_view::npos) break;
    tokens.emplace_back(text.substr(start, next - start));
    start = next + 1;
  }
  tokens.emplace_back(text.substr(start));
  return tokens;
}

common::protocol::NewFolderBody MakeNewFolderBody(const NewFolderRequest& request) {
  // Each text field sits on a line of its own after its field name and the separator.
  const auto fit = [](std::string_view text, std::string_view field) {
    // The field name and one separator share the line with the text: a field name of 10 bytes
    // leaves kMaxLineBytes - 11 for it.
    return CleanWireName(text, common::kMaxLineBytes - field.size() - 1);
  };
  common::protocol::NewFolderBody body;
  body.folderName = fit(request.FolderName, kFieldFolderName);
  body.parentId = request.ParentID;
  body.owner = request.Owner;
  body.folderType = request.FolderType;
  body.folderTypeEx = request.FolderTypeEx;
  body.description = fit(request.Description, kFieldDescription);
  body.systemFolder = request.SystemFolder;
  return body;
}

std::string FormatNewFolderRequest(const NewFolderRequest& request) {
  return common::protocol::FormatNewFolderBody(MakeNewFolderBody(request));
}

}  // namespace korvel::addin
