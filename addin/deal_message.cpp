#include "addin/deal_message.h"

#include <glog/logging.h>

#include "common/clock.h"
#include "addin/wire_text.h"
#include "common/tokens.h"

namespace korvel::addin {
namespace {

constexpr std::string_view kListOpen = "OK\x01";
constexpr std::string_view kListEnd = "OK\x02";
constexpr std::string_view kDone = "OK\x03";
constexpr std::string_view kGoAhead = "OK\x04";
constexpr std::string_view kRecordEnd = "End\x01";
constexpr std::string_view kVersionWord = "Version";
constexpr std::string_view kUnknownError = "Unknown error";

struct RefusalToken {
  std::string_view token;
  int status;
};
// "NO\x02" (nothing found, or any status without a token of its own) counts as success with
// nothing; "NO\x03" (not logged in) has no status of its own on this side and gives 100.
constexpr RefusalToken kRefusals[] = {
    {"NO\x01", 100}, {"NO\x02", 0},   {"NO\x03", 100},     {"NO\x04", 104},
    {"NO\x05", 106}, {"NO\x06", 108}, {"NO\x07", 109},     {"NOUSER\x01", 107},
};

const RefusalToken* FindRefusal(std::string_view line) {
  for (const RefusalToken& refusal : kRefusals) {
    if (line.starts_with(refusal.token)) return &refusal;
  }
  return nullptr;
}

// Words of a line separated by single blanks, as the server writes them.
std::vector<std::string> Words(std::string_view line) { return SplitText(line, ' '); }

bool IsOkLine(std::string_view line) { return line.starts_with("OK"); }

int ParseIdAndStamp(const CDealMessage& parser, std::string_view line, std::int32_t& id, OleDate& stamp) {
  if (!IsOkLine(line)) return parser.StatusFromText(line);
  const std::vector<std::string> words = Words(line);
  if (words.size() < 3) return 100;
  id = common::ParseLeadingNumber(words[1]);
  ParseTimeStamp(words[2], stamp);
  return 0;
}

bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

ReplyForm ClassifyReply(std::string_view line) {
  if (line.starts_with(kListOpen)) return ReplyForm::kListOpen;
  if (line.starts_with(kListEnd)) return ReplyForm::kListEnd;
  if (line.starts_with(kDone)) return ReplyForm::kDone;
  if (line.starts_with(kGoAhead)) return ReplyForm::kGoAhead;
  if (line.starts_with("OK ")) return ReplyForm::kValues;
  if (FindRefusal(line) != nullptr) return ReplyForm::kRefusal;
  if (line.starts_with(kVersionWord)) return ReplyForm::kVersion;
  if (line == kUnknownError) return ReplyForm::kUnknownError;
  return ReplyForm::kOther;
}

int CDealMessage::StatusFromText(std::string_view line) const {
  const RefusalToken* refusal = FindRefusal(line);
  return refusal != nullptr ? refusal->status : 100;
}

int CDealMessage::ParseListReply(std::string_view line) {
  if (line.starts_with(kListOpen)) return 1;
  if (line.starts_with(kVersionWord)) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 3) return 100;
    schemaVersion_ = words[1];
    serverVersion_ = words[2];
    return 0;
  }
  if (line.starts_with(kGoAhead) || line.starts_with(kDone)) return 0;
  return StatusFromText(line);
}

int CDealMessage::ParseValueReply(std::string& line, bool withValue) const {
  if (!IsOkLine(line)) return StatusFromText(line);
  if (withValue) {
    std::vector<std::string> words = Words(line);
    if (words.size() < 2) return 100;
    line = std::move(words[1]);
  }
  return 0;
}

int CDealMessage::ParseLoginReply(std::string_view line, std::int32_t& userId, std::int32_t& secondValue) const {
  if (!IsOkLine(line)) return StatusFromText(line);
  const std::vector<std::string> words = Words(line);
  if (words.size() < 3) return 100;
  userId = common::ParseLeadingNumber(words[1]);
  secondValue = common::ParseLeadingNumber(words[2]);
  return 0;
}

int CDealMessage::ParseClientOptions(std::string_view line, std::array<std::int32_t, 2>& values) const {
  if (!IsOkLine(line)) return StatusFromText(line);
  const std::vector<std::string> words = Words(line);
  if (words.size() < 3) return 100;
  values[0] = common::ParseLeadingNumber(words[1]);
  values[1] = common::ParseLeadingNumber(words[2]);
  return 0;
}

int CDealMessage::ParseServerOptions(std::string_view line, std::array<std::int32_t, 3>& values) const {
  if (!IsOkLine(line)) return StatusFromText(line);
  const std::vector<std::string> words = Words(line);
  if (words.size() < 4) return 100;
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
  if (line == kListEnd) return kLineEnd;
  const std::vector<std::string> words = Words(line);
  if (words.size() < 2) {
    LOG(WARNING) << "DealMessage: item line without ID and time stamp skipped";
    return kLineSkipped;
  }
  record.ItemID = common::ParseLeadingNumber(words[0]);
  record.TimeStamp = words[1];
  return kLineRecord;
}

int CDealMessage::ParseUserLine(std::string_view line, UserListEntry& entry) const {
  if (line == kListEnd) return kLineEnd;
  const std::vector<std::string> fields = SplitText(line, '\x01');
  if (fields.size() < 3) {
    LOG(WARNING) << "DealMessage: user line without ID, user name and full name skipped";
    return kLineSkipped;
  }
  entry.ID = common::ParseLeadingNumber(fields[0]);
  entry.UserName = fields[1];
  entry.FullName = fields[2];
  return kLineRecord;
}

int CDealMessage::ParseFolderRecord(std::string_view line, ServerFolderRecord& record) {
  if (line == kListEnd) {
    if (!record_.empty()) LOG(WARNING) << "DealMessage: folder record without its end line dropped";
    record_.clear();
    return kLineEnd;
  }
  if (line == kRecordEnd) {
    const bool whole = record_.contains("ID") && record_.contains("ParentID") && record_.contains("UserID");
    if (!whole) {
      LOG(WARNING) << "DealMessage: folder record without ID, ParentID or UserID dropped";
      record_.clear();
      return kLineSkipped;
    }
    record.ID = GetValueNumber("ID");
    record.ParentID = GetValueNumber("ParentID");
    record.UserID = GetValueNumber("UserID");
    record.FolderType = GetValueNumber("FolderType");
    record.Access = GetValueNumber("Access");
    record.TimeStamp = GetValue("TimeStamp");
    record.FolderName = GetValue("FolderName");
    record_.clear();
    return kRecordComplete;
  }
  const std::size_t split = line.find('\x01');
  std::string key(line.substr(0, split));
  std::string value = split == std::string_view::npos ? std::string() : std::string(line.substr(split + 1));
  record_.try_emplace(std::move(key), std::move(value));
  return kLineMore;
}

std::string CDealMessage::GetValue(const std::string& key) const {
  const auto found = record_.find(key);
  return found == record_.end() ? std::string() : found->second;
}

std::int32_t CDealMessage::GetValueNumber(const std::string& key) const {
  const auto found = record_.find(key);
  return found == record_.end() ? 0 : common::ParseLeadingNumber(found->second);
}

bool ParseTimeStamp(std::string_view text, OleDate& date) {
  if (text.size() != 17) {
    LOG(ERROR) << "DealMessage: ISOTime length invalid";
    return false;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  const bool digits = ReadDigits(text, 0, 4, year) && ReadDigits(text, 4, 2, month) &&
                      ReadDigits(text, 6, 2, day) && ReadDigits(text, 8, 2, hour) &&
                      ReadDigits(text, 10, 2, minute) && ReadDigits(text, 12, 2, second) &&
                      ReadDigits(text, 14, 3, millisecond);
  const bool valid = digits && year >= 1601 && month >= 1 && month <= 12 && day >= 1 &&
                     day <= DaysInMonth(year, month) && hour < 24 && minute < 60 && second < 60;
  if (!valid) {
    LOG(ERROR) << "DealMessage: ISOTime invalid: " << text;
    return false;
  }
  date = ToOleDate(common::MakeUtcTime(year, month, day, hour, minute, second, millisecond));
  return true;
}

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

std::string FormatNewFolderRequest(const NewFolderRequest& request) {
  constexpr std::string_view kNameKey = "FolderName\x01";
  constexpr std::string_view kDescriptionKey = "Description\x01";
  std::string body;
  body += kNameKey;
  body += CleanWireName(request.FolderName, kMaxWireLineBytes - kNameKey.size());
  body += "\nParentID\x01" + std::to_string(request.ParentID);
  body += "\nOwner\x01" + std::to_string(request.Owner);
  body += "\nFolderType\x01" + std::to_string(request.FolderType);
  body += "\nFolderTypeEx\x01" + std::to_string(request.FolderTypeEx);
  body += "\n";
  body += kDescriptionKey;
  body += CleanWireName(request.Description, kMaxWireLineBytes - kDescriptionKey.size());
  body += "\nSystemFolder\x01" + std::to_string(request.SystemFolder);
  body += "\nEnd\x01";
  return body;
}

}  // namespace korvel::addin
