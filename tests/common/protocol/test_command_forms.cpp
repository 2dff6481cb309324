// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/command_forms.h"

#include <gtest/gtest.h>

#include "common/protocol/status_code.h"

namespace korvel::common::protocol {
namespace {

// The expected literals are split after \x01 wherever the next character is a hex digit, because a
// C++ hex escape takes as many hex digits as follow: "\x015" would be one character, not a
// separator and a 5. Keep the split when you add cases.
TEST(CommandForms, Requests) {
  NewFolderBody body;
  body.folderName = "Projekte \xC3\xA4";
  body.parentId = 5;
  body.owner = 3;
  body.folderType = 1;
  body.folderTypeEx = 0;
  body.description = "d";
  body.systemFolder = 0;
  struct Case {
    std::string text;
    std::string expected;
  };
  // An empty password goes out as the word NULL, so the field is not left blank. Number arguments
  // follow the command word with one blank each, and -1 keeps its sign. The two block commands put
  // a line feed between lines, separate fields with \x01 and close with "End\x01" without a final
  // line feed.
  const std::vector<Case> cases = {
      {FormatLoginCommand("ann", "secret"), "Login\x01" "ann\x01" "secret"},
      {FormatLoginCommand("ann", ""), "Login\x01" "ann\x01" "NULL"},
      {FormatCommand(kVersion), "Version"},
      {FormatCommand(kGetServerTime, {0}), "GetServerTime 0"},
      {FormatCommand(kGetItem, {42}), "GetItem 42"},
      {FormatCommand(kGetFolderAccess, {5, 3}), "GetFolderAccess 5 3"},
      {FormatCommand(kSetFolderAccess, {5, 3, -1}), "SetFolderAccess 5 3 -1"},
      {FormatNewFolderCommand(body),
       "NewFolder\nFolderName\x01Projekte \xC3\xA4\nParentID\x01" "5\nOwner\x01" "3\nFolderType\x01" "1\n"
       "FolderTypeEx\x01" "0\nDescription\x01" "d\nSystemFolder\x01" "0\nEnd\x01"},
      {FormatCommitFoldersCommand({{5, 1, "A"}, {6, 5, "B"}}), "CommitFolders\n5\x01" "1\x01" "A\n6\x01" "5\x01" "B\nEnd\x01"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(CommandForms, Replies) {
  // The caller gives only "1.1"; the trailing " V1.0" comes from the formatter.
  EXPECT_EQ(FormatVersionReply("1.1"), "Version 1.1 V1.0");
  EXPECT_EQ(FormatOkReply("{ABC}"), "OK {ABC}");
  EXPECT_EQ(FormatOkReply({3, 0}), "OK 3 0");
  // Unlike the NewFolder request, a folder record ends with a line feed after "End\x01", so
  // records can follow one another directly.
  EXPECT_EQ(FormatFolderRecord(5, 1, -1, "20240101000000000", 2, 15, "Team"),
            "ID\x01" "5\nParentID\x01" "1\nUserID\x01-1\nTimeStamp\x01" "20240101000000000\nFolderType\x01" "2\n"
            "Access\x01" "15\nFolderName\x01Team\nEnd\x01\n");
  EXPECT_EQ(FormatUserLine(3, "ann", "Ann Lee"), "3\x01" "ann\x01" "Ann Lee\n");
  EXPECT_EQ(FormatIdStampLine(7, "20240101000000000"), "7 20240101000000000\n");
}

// The word is cut at the first blank or \x01, whichever comes first. A login whose user name is
// "DeleteItem" must therefore still be taken as Login, and a leading blank gives an empty word.
TEST(CommandForms, CommandWordEndsAtBlankOrFieldSeparator) {
  EXPECT_EQ(CommandWord("GetItem 42"), "GetItem");
  EXPECT_EQ(CommandWord("Login\x01" "DeleteItem\x01pw"), "Login");
  EXPECT_EQ(CommandWord("Version"), "Version");
  EXPECT_EQ(CommandWord(" Version"), "");
}

TEST(StatusCodes, TokensAndLogTexts) {
  struct Case {
    std::int32_t status;
    std::string reply;
    std::string upload;
    std::string log;
  };
  // The reply and upload tokens are separate mappings and differ for 102, 103, 107 and 108. The
  // log text of 103 is the second argument passed in, while 107 and 108 fall back to "Unknown
  // error" and the number.
  const std::vector<Case> cases = {
      {100, "NO\x01", "NO\x01", "Operation failed"},
      {101, "NO\x02", "NO\x02", "Can not find this record"},
      {102, "NO\x02", "Unknown error", "have this record"},
      {103, "NO\x02", "NO\x07", "socket text"},
      {104, "NO\x04", "NO\x04", "Operations do not have permission"},
      {105, "NO\x03", "NO\x03", "The client not login"},
      {106, "NO\x05", "NO\x05", "The password is error"},
      {107, "NOUSER\x01", "Unknown error", "Unknown error 107"},
      {108, "NO\x02", "Unknown error", "Unknown error 108"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusReplyToken(c.status), c.reply) << c.status;
    EXPECT_EQ(UploadStatusToken(c.status), c.upload) << c.status;
    EXPECT_EQ(StatusLogText(c.status, "socket text"), c.log) << c.status;
  }
}

}  // namespace
}  // namespace korvel::common::protocol
