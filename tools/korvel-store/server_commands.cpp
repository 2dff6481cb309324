// SPDX-License-Identifier: Apache-2.0
// The subcommands that talk to the server: configure (the wizard's result without windows),
// access (what the folder access dialog sets) and sync (one synchronisation run).
#include <cstdio>
#include <iostream>

#include "addin/login_sequence.h"
#include "addin/sync/folder_tree.h"
#include "addin/sync/sync_run.h"
#include "addin/terminal_ui_port.h"
#include "platform/base/name_compare.h"
#include "tools/korvel-store/commands.h"

namespace korvel::tools {
namespace {

namespace store = platform::store;

// Called only with a nonzero status. Statuses without a sentence of their own are reported by
// number.
std::string LoginRefusal(int status, const std::string& user) {
  switch (status) {
    case 103: return "The connection to the server broke off during the login.";
    case 105: return "The user " + user + " is logged in elsewhere.";
    case 106: return "The password for " + user + " is wrong.";
    case 107: return "There is no user " + user + " on the server.";
    default: return "The server refused the login (status " + std::to_string(status) + ").";
  }
}

// The file wins when both options are given. Standard input gives its first line, the file its
// whole content. Line ends are then cut from the end only, so "secret\r\n" becomes "secret" while
// spaces remain part of the password.
std::string Password(const CommandLine& line) {
  std::string password;
  if (line.Has("--password-file")) {
    password = ReadFileBytes(line.Get("--password-file"));
  } else if (line.Has("--password-stdin")) {
    if (!std::getline(std::cin, password)) throw ToolError("No password on standard input.");
  } else {
    throw ToolError("configure needs --password-file FILE or --password-stdin.");
  }
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  return password;
}

int Number(const std::string& text, const std::string& what, int low, int high) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    // std::stoi stops at the first character that is no digit, so "80x" would pass as 80;
    // comparing used with the length refuses it. Text without a number and values too large for an
    // int raise exceptions, which are swallowed above the final throw so that every bad value gets
    // the same message.
    if (used == text.size() && value >= low && value <= high) return value;
  } catch (const std::exception&) {
  }
  throw ToolError(what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) + ": \"" +
                  text + "\"");
}

// The folder page's reset: no folder stays shared (another server or user).
void ClearShares(StoreTool& tool) {
  addin::AddinSettings settings = tool.config().Snapshot();
  addin::CFolderTree tree(settings);
  if (tree.Init(tool.store()) == 0) tree.ClearAllShares();
}

}  // namespace

// Proves the server, the user and the password by a real login before it changes anything: each
// failure up to the login leaves the stored settings as they were. Only then does it clear shares
// that belong to another identity, write the new settings and save them.
int RunConfigure(StoreTool& tool, const CommandLine& line) {
  const std::string host = line.Get("--server");
  const std::string user = line.Get("--user");
  if (host.empty() || user.empty()) throw ToolError("configure needs --server HOST and --user NAME.");
  const int port = Number(line.Get("--port", "8088"), "--port", 1, 65535);
  const int sslPort = Number(line.Get("--ssl-port", "8090"), "--ssl-port", 1, 65535);
  const bool tls = line.Has("--tls");
  // The password is read before connecting, so waiting for standard input doesn't hold a
  // connection open.
  const std::string password = Password(line);

  platform::net::TlsClientSettings tlsSettings;
  tlsSettings.caFile = line.Get("--ca-file");
  tlsSettings.pinnedSha256 = line.Get("--fingerprint");
  addin::CServerConnection connection(tool.ConnectionOptions(line.exactAddress));
  connection.SetSecurity(tls, tlsSettings);
  // Both ports are checked and stored, but only the one that fits the chosen security is tried
  // here.
  const int usedPort = tls ? sslPort : port;
  if (connection.Connect(host, usedPort, std::chrono::seconds(10)) != 1)
    throw ToolError("Cannot connect to the Korvel server at " + host + ":" + std::to_string(usedPort) + ": " +
                        connection.GetLastErrorText(),
                    kExitFailed);
  std::string guid;
  // An empty identifier counts as a failure because it is what later tells whether the store has
  // moved to another server.
  if (connection.GetServerGUID(guid) != 0 || guid.empty())
    throw ToolError("The server at " + host + " did not give its identifier.", kExitFailed);
  if (const int status = connection.Login(user, password); status != 0)
    throw ToolError(LoginRefusal(status, user), kExitFailed);
  // Taken while the connection is still logged in, before Disconnect.
  const std::int32_t userId = connection.GetUserID();
  connection.Disconnect();

  // The old identity must be read before Change overwrites it, or the comparison would find no
  // difference. An empty identifier or a user id of 0 means there is nothing to compare with. With
  // the same server but user 5 before and 7 now, the shares are cleared; configuring the same user
  // again keeps them.
  const addin::AddinSettings before = tool.config().Snapshot();
  if ((!before.serverGuid.empty() && !platform::base::NamesEqual(before.serverGuid, guid)) ||
      (before.myUserId != 0 && before.myUserId != userId))
    ClearShares(tool);
  // All three values are written on each run, also when empty, so a certificate file or
  // fingerprint from an earlier configuration doesn't stay in force.
  tool.ini().SetServerSecurity(tls ? 1 : 0);
  tool.ini().SetServerCaFile(tlsSettings.caFile);
  tool.ini().SetServerFingerprint(tlsSettings.pinnedSha256);
  tool.config().Change([&](addin::AddinSettings& s) {
    s.serverAddress = host;
    s.port = port;
    s.sslPort = sslPort;
    s.userName = user;
    s.serverGuid = guid;
    s.myUserId = userId;
    s.configured = 1;
  });
  tool.config().SetPassword(password);
  tool.config().AddServer(host);
  if (tool.config().Save(tool.git()) != 0) throw ToolError("The settings could not be stored in the personal store.", kExitFailed);
  std::printf("Configured %s on %s:%d (%s).\n", user.c_str(), host.c_str(), usedPort, tls ? "TLS" : "plain");
  return 0;
}

// Looks at the local folder tree first and logs in only when the folder qualifies, so a wrong
// folder is reported without contacting the server.
int RunAccess(StoreTool& tool, const CommandLine& line) {
  store::Folder folder = tool.Folder(line.words.at(0));
  const std::string& userName = line.words.at(1);
  const int level = Number(line.words.at(2), "The access level", -1, 15);
  addin::AddinSettings settings = tool.config().Snapshot();
  addin::CFolderTree tree(settings);
  if (tree.Init(tool.store()) != 0) throw ToolError("The folders of the personal store cannot be read.", kExitFailed);
  addin::TreeNode* node = tree.FindTreeNode(folder.EntryID());
  // The share tick alone isn't enough: the folder must also be on the server already, because the
  // call below names it by its server id. The test for a null node has to come first, since the
  // others go through it.
  if (!node || !tree.IsOwnFolderNode(node) || node->Folder()->Info().shareKind != addin::kOwnShare ||
      !node->Folder()->OnServer())
    throw ToolError(line.words[0] + " is not a folder you share (share it and synchronize first).");

  addin::TerminalUiPort port(std::cerr, addin::SyncPromptAnswer::Button::Cancel);
  addin::CServerConnection connection(tool.ConnectionOptions(line.exactAddress));
  addin::LoginContext context{tool.config(), port, nullptr, {}, &tool.git()};
  if (const int status = addin::ConnectAndLogin(connection, context); status != addin::kLoginOk)
    throw ToolError("Cannot log in to the Korvel server (status " + std::to_string(status) + ").", kExitFailed);
  std::vector<addin::UserListEntry> users;
  if (connection.GetListUsers(users) != 0) throw ToolError("The server did not give its users.", kExitFailed);
  // SetFolderAccess takes a user id, so the name is looked up in the server's list, with
  // NamesEqual rather than an exact comparison of bytes.
  auto user = std::find_if(users.begin(), users.end(),
                           [&](const addin::UserListEntry& u) { return platform::base::NamesEqual(u.UserName, userName); });
  if (user == users.end()) throw ToolError("There is no user " + userName + " on the server.");
  const int status = connection.SetFolderAccess(node->Folder()->ServerId(), user->ID, level);
  if (status == 104) throw ToolError("The server does not let you set access rights on folders.", kExitFailed);
  if (status != 0) throw ToolError("SetFolderAccess failed (status " + std::to_string(status) + ").", kExitFailed);
  return 0;
}

int RunSync(StoreTool& tool, const CommandLine& line) {
  if (!tool.config().Get(&addin::AddinSettings::configured))
    throw ToolError("This personal store is not configured yet: run korvel-store configure first.");
  // Without --answer a prompt is answered with Cancel, so an unattended run doesn't stop to wait
  // for a person.
  addin::TerminalUiPort port(std::cerr, line.answer.value_or(addin::SyncPromptAnswer::Button::Cancel));
  addin::AddinSyncEnvironment environment(tool.config(), port, tool.git(), tool.ConnectionOptions(line.exactAddress));
  addin::SyncWorker worker(environment, port);
  if (!worker.StartSync(true)) throw ToolError("A synchronization is already running.", kExitFailed);
  // StartSync only sets the run going; Wait blocks until it ends and gives its result.
  const int result = worker.Wait();
  // Saved before the result is judged, so that what the run changed in the settings is kept even
  // when it was cancelled or failed.
  tool.config().Save(tool.git());
  if (result == addin::kRunAborted) throw ToolError("The synchronization was cancelled.", kExitFailed);
  if (result != 0) throw ToolError("The synchronization failed (status " + std::to_string(result) + ").", kExitFailed);
  // A run can end with result 0 although single folders failed; this turns that into a failing
  // exit status for scripts.
  if (const int failed = worker.LastFailedFolders(); failed > 0)
    throw ToolError("The synchronization ended, but " + std::to_string(failed) + " of its folders failed.", kExitFailed);
  return 0;
}

}  // namespace korvel::tools
