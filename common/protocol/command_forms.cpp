// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/command_forms.h"

namespace korvel::common::protocol {
namespace {

// Builds the command protocol's texts by plain string appending, without sending anything.
// Requests start with a command word; multi-line bodies and folder records are made of name,
// separator and value lines from AppendField and close with kBodyEnd. Replies are either a single
// line or records and lines that carry their own line feed, so that a caller can join them into a
// list. The functions share no state and can be called in any order.
void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out += kFieldSeparator;
  out.append(value);
  out += '\n';
}

}  // namespace

// With no blank or \x01 in the line, end is npos and substr returns the whole line. "GetItem 42"
// gives "GetItem", and a login line gives "Login" because \x01 ends the word too. The result
// points into the caller's text and must not outlive it.
std::string_view CommandWord(std::string_view line) {
  const std::size_t end = line.find_first_of(std::string_view(" \x01", 2));
  return line.substr(0, end);
}

std::string FormatLoginCommand(std::string_view userName, std::string_view password) {
  std::string out(kLogin);
  out += kFieldSeparator;
  out.append(userName);
  out += kFieldSeparator;
  // The substitute word keeps the third field from being empty.
  out.append(password.empty() ? kEmptyPassword : password);
  return out;
}

// Without numbers the result is the bare word, with no trailing blank.
std::string FormatCommand(std::string_view word, std::initializer_list<std::int64_t> numbers) {
  std::string out(word);
  for (const std::int64_t n : numbers) {
    out += kWordSeparator;
    out += std::to_string(n);
  }
  return out;
}

std::string FormatNewFolderBody(const NewFolderBody& body) {
  std::string out;
  AppendField(out, kFieldFolderName, body.folderName);
  AppendField(out, kFieldParentID, std::to_string(body.parentId));
  AppendField(out, kFieldOwner, std::to_string(body.owner));
  AppendField(out, kFieldFolderType, std::to_string(body.folderType));
  AppendField(out, kFieldFolderTypeEx, std::to_string(body.folderTypeEx));
  AppendField(out, kFieldDescription, body.description);
  AppendField(out, kFieldSystemFolder, std::to_string(body.systemFolder));
  // No line feed follows the end mark here, unlike in FormatFolderRecord, where another record may
  // follow.
  out.append(kBodyEnd);
  return out;
}

std::string FormatNewFolderCommand(const NewFolderBody& body) {
  std::string out(kNewFolder);
  out += '\n';
  out += FormatNewFolderBody(body);
  return out;
}

// An empty list still gives a complete command: the word, a line feed and the end mark.
std::string FormatCommitFoldersCommand(const std::vector<CommitLine>& lines) {
  std::string out(kCommitFolders);
  out += '\n';
  for (const CommitLine& line : lines) {
    out += std::to_string(line.folderId);
    out += kFieldSeparator;
    out += std::to_string(line.parentId);
    out += kFieldSeparator;
    out += line.name;
    out += '\n';
  }
  out.append(kBodyEnd);
  return out;
}

std::string FormatVersionReply(std::string_view schemaVersion, std::string_view serverVersion) {
  std::string out(kVersion);
  out += ' ';
  out.append(schemaVersion);
  out += ' ';
  out.append(serverVersion);
  return out;
}

std::string FormatOkReply(std::string_view value) {
  std::string out(kOkValuePrefix);
  out.append(value);
  return out;
}

// An empty list gives just "OK", whereas the text overload puts its prefix before the value even
// when that is empty.
std::string FormatOkReply(std::initializer_list<std::int64_t> numbers) {
  std::string out("OK");
  for (const std::int64_t n : numbers) {
    out += ' ';
    out += std::to_string(n);
  }
  return out;
}

// The order of the fields is part of the record's form, and it differs from the new-folder body,
// where the folder name comes first.
std::string FormatFolderRecord(std::int32_t id, std::int32_t parentId, std::int32_t userId, std::string_view timeStamp,
                               std::int32_t folderType, std::int32_t access, std::string_view folderName) {
  std::string out;
  AppendField(out, kFieldID, std::to_string(id));
  AppendField(out, kFieldParentID, std::to_string(parentId));
  AppendField(out, kFieldUserID, std::to_string(userId));
  AppendField(out, kFieldTimeStamp, timeStamp);
  AppendField(out, kFieldFolderType, std::to_string(folderType));
  AppendField(out, kFieldAccess, std::to_string(access));
  AppendField(out, kFieldFolderName, folderName);
  out.append(kBodyEnd);
  out += '\n';
  return out;
}

std::string FormatUserLine(std::int32_t id, std::string_view userName, std::string_view fullName) {
  std::string out = std::to_string(id);
  out += kFieldSeparator;
  out.append(userName);
  out += kFieldSeparator;
  out.append(fullName);
  out += '\n';
  return out;
}

// Uses a blank between its two fields where FormatUserLine uses the field separator.
std::string FormatIdStampLine(std::int32_t id, std::string_view timeStamp) {
  std::string out = std::to_string(id);
  out += ' ';
  out.append(timeStamp);
  out += '\n';
  return out;
}

}  // namespace korvel::common::protocol
