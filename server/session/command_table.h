// SPDX-License-Identifier: Apache-2.0
#pragma once
// The rules of the protocol's commands, one row per command word (the rows are in
// command_table.cpp). CCommandSession::Dispatch finds a line's row by its word, applies the
// row's login and log rules, and runs its handler, which calls the data operation as the row's
// lock rule says. CClientConnection::Execute answers in the row's reply form. A new rule for
// every command is one more column here.
#include <cstdint>
#include <string_view>

namespace korvel::server {

class CCommandSession;

// Who may run a command.
enum class LoginRule {
  kAnyone,        // before and after a login
  kDataRefuses,   // runs; its data operation answers 105 to a session without a user
  kRequired,      // refused here with 105 before a login, before any go-ahead
  kNotLoggedIn,   // Login: refused here with 105 once the connection has a user
};

// How the command's data operation meets ServerLock (session_data_ops.h gives the reasons).
enum class LockRule {
  kNoData,     // touches no stored data
  kRead,       // reads in one snapshot on the session's own connection, without ServerLock
  kWrite,      // runs with ServerLock held; for a body, each step that applies a part of it
  kDataLocks,  // called without ServerLock; the data access takes it around its own steps
};

// What the executor sends back once the handler has run.
enum class ReplyForm {
  kLine,        // the reply line
  kList,        // "OK\x01", one line or record per entry, "OK\x02"; an empty list gets "NO\x02"
  kBody,        // reads the body lines, then sends the reply line
  kCommitBody,  // reads the body lines, then sends the commit reply
  kItemFrame,   // the item frame; the 4 bytes FF FF FF FF when it cannot be read
  kUpload,      // the go-ahead, then the item frame is received and applied, then the reply line
};

// What the command's log line shows after its word when it succeeds.
enum class LogArgument {
  kNothing,   // the word alone
  kNumber,    // " %ld " of token 1 of the line (blank-separated)
  kUserName,  // " %s " of token 1 of the line (\x01-separated); never the password
  kNewId,     // " %ld " of the ID that the body or the upload created
};

struct CommandRule {
  // The handler: reads the line's arguments, calls the data operation and prepares the reply
  // -> the operation code for the executor.
  using Handler = std::int32_t (CCommandSession::*)(const CommandRule& command, std::string_view line);

  std::string_view word;  // compared exactly; no word is a prefix of another
  std::int32_t code;      // the operation code of success; it names the command in the log
  Handler run;
  LoginRule login;
  LockRule lock;
  ReplyForm reply;
  LogArgument log;
};

}  // namespace korvel::server
