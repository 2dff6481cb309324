// SPDX-License-Identifier: Apache-2.0
// Every command of the line protocol and its rules on one screen (the columns: command_table.h).
#include "server/session/command_table.h"

#include "common/protocol/protocol_words.h"
#include "server/session/command_session.h"

namespace korvel::server {

using namespace common::protocol;
using enum LoginRule;
using enum LockRule;
using enum ReplyForm;
using enum LogArgument;
using Session = CCommandSession;

// Ties each command word to an operation code, a handler and the command's rules, and finds a row
// by word or by code. The values are filled in by position, so they must keep the order of
// CommandRule's fields. A DeleteItem line, for example, reaches RunDeleteItem even without a
// login, its data operation runs with ServerLock held, and it is answered with the reply line and
// logged with token 1. Both look-ups scan from the top and return a pointer into this constant
// array, which the caller must not free.
const CommandRule CCommandSession::kCommands[] = {
    // word            code                 handler                        login         lock        reply        log
    {kVersion,          kOpVersion,          &Session::RunVersion,          kAnyone,      kNoData,    kLine,       kNothing},
    {kGetServerGUID,    kOpGetServerGUID,    &Session::RunGetServerGUID,    kAnyone,      kRead,      kLine,       kNothing},
    {kLogin,            kOpLogin,            &Session::RunLogin,            kNotLoggedIn, kDataLocks, kLine,       kUserName},
    {kGetServerTime,    kOpGetServerTime,    &Session::RunGetServerTime,    kAnyone,      kNoData,    kLine,       kNothing},
    {kGetClientOptions, kOpGetClientOptions, &Session::RunGetClientOptions, kAnyone,      kRead,      kLine,       kNothing},
    {kGetServerOptions, kOpGetServerOptions, &Session::RunGetServerOptions, kAnyone,      kRead,      kLine,       kNothing},
    {kGetListUsers,     kOpGetListUsers,     &Session::RunGetListUsers,     kAnyone,      kRead,      kList,       kNothing},
    {kGetListFolders,   kOpGetListFolders,   &Session::RunGetListFolders,   kDataRefuses, kRead,      kList,       kNothing},
    {kSetCurrentFolder, kOpSetCurrentFolder, &Session::RunSetCurrentFolder, kAnyone,      kNoData,    kLine,       kNumber},
    {kGetListItems,     kOpGetListItems,     &Session::RunGetListItems,     kDataRefuses, kRead,      kList,       kNothing},
    {kGetItem,          kOpGetItemFound,     &Session::RunGetItem,          kDataRefuses, kDataLocks, kItemFrame,  kNumber},
    {kNewItem,          kOpNewItem,          &Session::RunNewItem,          kRequired,    kDataLocks, kUpload,     kNewId},
    {kUpdateItem,       kOpUpdateItem,       &Session::RunUpdateItem,       kRequired,    kDataLocks, kUpload,     kNumber},
    {kDeleteItem,       kOpDeleteItem,       &Session::RunDeleteItem,       kDataRefuses, kWrite,     kLine,       kNumber},
    {kNewFolder,        kOpNewFolder,        &Session::RunNewFolder,        kDataRefuses, kWrite,     kBody,       kNewId},
    {kDeleteFolder,     kOpDeleteFolder,     &Session::RunDeleteFolder,     kDataRefuses, kWrite,     kLine,       kNumber},
    {kGetFolderAccess,  kOpGetFolderAccess,  &Session::RunGetFolderAccess,  kDataRefuses, kRead,      kLine,       kNumber},
    {kSetFolderAccess,  kOpSetFolderAccess,  &Session::RunSetFolderAccess,  kDataRefuses, kWrite,     kLine,       kNumber},
    {kCommitFolders,    kOpCommitFolders,    &Session::RunCommitFolders,    kDataRefuses, kWrite,     kCommitBody, kNothing},
};

// Compares the whole word, case included, so the caller has to cut the word off its line first; a
// line with its arguments still attached matches nothing.
const CommandRule* CCommandSession::FindCommand(std::string_view word) {
  for (const CommandRule& command : kCommands) {
    if (command.word == word) return &command;
  }
  // An unknown word has no rules at all, so callers must test for nullptr before they read the
  // row.
  return nullptr;
}

// Goes from an operation code back to its row. GetItem's row, for instance, is found by
// kOpGetItemFound. If two rows shared a code, the upper one would always win, so a new command
// needs a code of its own.
const CommandRule* CCommandSession::CommandOfCode(std::int32_t operationCode) {
  for (const CommandRule& command : kCommands) {
    if (command.code == operationCode) return &command;
  }
  // Reached for a code that stands in no row's code column.
  return nullptr;
}

}  // namespace korvel::server
