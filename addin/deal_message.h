// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in's reply parser: turns the server's reply lines into status codes and values, keeps
// the folder record being read and the words of the version reply, and offers the time-stamp
// parser, the text splitter and the NewFolder body writer that other add-in parts use.
#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "addin/ole_date.h"
#include "addin/server_records.h"
#include "common/protocol/command_forms.h"

namespace korvel::addin {

// Shapes of a reply line, by its leading token. The connection checks a reply's shape against
// the command that was sent before it parses the reply.
enum class ReplyForm {
  kVersion,       // "Version" and two words
  kListOpen,      // "OK\x01"
  kListEnd,       // "OK\x02"
  kDone,          // "OK\x03"
  kGoAhead,       // "OK\x04"
  kValues,        // "OK" followed by a blank and values
  kRefusal,       // one of the NO tokens
  kUnknownError,  // the text "Unknown error", the server's reply to some failed uploads
  kOther,         // anything else
};

ReplyForm ClassifyReply(std::string_view line);

// Results of the list-line parsers.
inline constexpr int kLineEnd = 0;         // the list's end line
inline constexpr int kLineRecord = 1;      // a record was read (item and user lines)
inline constexpr int kLineMore = 1;        // a folder record line was taken; more follow
inline constexpr int kRecordComplete = 2;  // a folder record is complete
inline constexpr int kLineSkipped = -1;    // a malformed line or record was left out (logged)

class CDealMessage {
 public:
  // Status of a refusal token; 0 for "NO\x02" (nothing found), 100 for any other line.
  int StatusFromText(std::string_view line) const;

  // 1 when a list follows ("OK\x01"); 0 for the version reply (keeping its two words), the
  // go-ahead and "OK\x03"; 100 for a version reply without two words; else the line's status.
  int ParseListReply(std::string_view line);

  // 0 for a line beginning "OK"; with withValue the line becomes its second word (none: 100).
  // Any other line gives its status.
  int ParseValueReply(std::string& line, bool withValue) const;

  int ParseLoginReply(std::string_view line, std::int32_t& userId, std::int32_t& secondValue) const;
  // values[0] = ClientEditSyncFrequency, values[1] = SyncFrequency.
  int ParseClientOptions(std::string_view line, std::array<std::int32_t, 2>& values) const;
  // values[0] = other attachments flag, values[1] = e-mail attachments flag,
  // values[2] = SyncAppointments, where the server keeps them.
  int ParseServerOptions(std::string_view line, std::array<std::int32_t, 3>& values) const;
  int ParseNewFolderReply(std::string_view line, std::int32_t& id, OleDate& stamp) const;
  int ParseNewItemReply(std::string_view line, std::int32_t& id, OleDate& stamp) const;

  // List lines: kLineEnd, kLineRecord, or kLineSkipped for a line with too few fields.
  int ParseItemLine(std::string_view line, RemoteItemRecord& record) const;
  int ParseUserLine(std::string_view line, UserListEntry& entry) const;
  // Folder record lines: kLineEnd, kLineMore, kRecordComplete, or kLineSkipped when a record
  // ends without its ID, ParentID or UserID.
  int ParseFolderRecord(std::string_view line, ServerFolderRecord& record);
  // Forgets the lines of a folder record not yet complete.
  void ResetFolderRecord() { record_.clear(); }

  // Values of the folder record being read: empty text or 0 when the key is missing.
  std::string GetValue(std::string_view key) const;
  std::int32_t GetValueNumber(std::string_view key) const;

  const std::string& GetSchemaVersion() const { return schemaVersion_; }
  const std::string& GetServerVersion() const { return serverVersion_; }

 private:
  std::map<std::string, std::string, std::less<>> record_;  // an existing key keeps its first value
  std::string schemaVersion_;
  std::string serverVersion_;
};

// Reads a 17-digit UTC stamp "YYYYMMDDhhmmssmmm" into an OLE date, milliseconds included.
// A text of another length, with other characters or with impossible fields leaves the date
// unchanged, writes an error log line and gives false.
bool ParseTimeStamp(std::string_view text, OleDate& date);

// Splits at every separator; two separators in a row give an empty token; a text without the
// separator is one token.
std::vector<std::string> SplitText(std::string_view text, char separator);

// The body of a NewFolder request. Name and description lose control characters and are cut
// so that their lines fit.
common::protocol::NewFolderBody MakeNewFolderBody(const NewFolderRequest& request);
std::string FormatNewFolderRequest(const NewFolderRequest& request);

}  // namespace korvel::addin
