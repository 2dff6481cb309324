// SPDX-License-Identifier: Apache-2.0
// The command table: each command word of the protocol has exactly one row, found by its word
// and by its operation code, and the codes that belong to no command find none.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "common/protocol/protocol_words.h"
#include "server/session/command_session.h"

namespace korvel::server {
namespace {

namespace protocol = common::protocol;

// Checks the lookup table of the command session in both directions, by word and by operation
// code. For the listed words, the row found by word must have something to run, and its code must
// lead back to the same row. The other two tests hold the misses: words that are close to a
// command and codes that belong to none must give null.
TEST(CommandTable, EveryCommandWordHasOneRowFoundByWordAndCode) {
  const std::string_view words[] = {
      protocol::kVersion,         protocol::kGetServerGUID,    protocol::kLogin,
      protocol::kGetServerTime,   protocol::kGetClientOptions, protocol::kGetServerOptions,
      protocol::kGetListUsers,    protocol::kGetListFolders,   protocol::kSetCurrentFolder,
      protocol::kGetListItems,    protocol::kGetItem,          protocol::kNewItem,
      protocol::kUpdateItem,      protocol::kDeleteItem,       protocol::kNewFolder,
      protocol::kDeleteFolder,    protocol::kGetFolderAccess,  protocol::kSetFolderAccess,
      protocol::kCommitFolders};
  std::set<std::int32_t> codes;
  for (const std::string_view word : words) {
    const CommandRule* command = CCommandSession::FindCommand(word);
    ASSERT_NE(command, nullptr) << word;
    EXPECT_EQ(command->word, word);
    EXPECT_NE(command->run, nullptr) << word;
    // Compares addresses, so a copy of the row or another row with the same code does not pass.
    EXPECT_EQ(CCommandSession::CommandOfCode(command->code), command) << word;
    EXPECT_TRUE(codes.insert(command->code).second) << word << ": its code belongs to another row";
  }
  EXPECT_EQ(codes.size(), std::size(words));
}

TEST(CommandTable, WordsAreComparedWholeAndWithLetterCase) {
  // Near misses: other letter case, one letter short, one letter more, and a beginning that
  // several commands share.
  for (const std::string_view word : {"", "version", "Versio", "VersionX", "Get", "Nothing"}) {
    EXPECT_EQ(CCommandSession::FindCommand(word), nullptr) << word;
  }
}

TEST(CommandTable, CodesOfNoCommandFindNoRow) {
  const std::int32_t codes[] = {-1, 0, 1, kOpReplyOnly, kOpFailed, kOpNoPermission, kOpNotLoggedIn, kOpWrongPassword,
                                kOpGetItemFailed, 27};
  for (const std::int32_t code : codes) EXPECT_EQ(CCommandSession::CommandOfCode(code), nullptr) << code;
}

}  // namespace
}  // namespace korvel::server
