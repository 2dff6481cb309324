// SPDX-License-Identifier: Apache-2.0
#include "addin/login_sequence.h"

#include <glog/logging.h>

#include <array>

#include "common/protocol/status_code.h"
#include "platform/base/name_compare.h"

namespace korvel::addin {
namespace {

// Brings a connection to a logged-in state and then copies what the server dictates into the
// settings. ConnectAndLogin loops: connect, compare the server's identifier, log in, compare the
// user id. A confirmed detail dialog starts the loop over with freshly read settings; any other
// failure ends it with the connection closed. A server or user that is not the stored one leads to
// a question, and accepting it resets the configuration. GetRemoteSetting needs the connection
// that ConnectAndLogin left open and stops at the first command that fails.
constexpr std::string_view kStepText = "Connect to the Korvel server";
constexpr std::string_view kConnectFailedText = "Failed to connect to the server!";
constexpr std::string_view kUnreadablePasswordText =
    "The stored password cannot be read on this computer. Please enter it again.";
constexpr std::chrono::milliseconds kConnectTimeout{1000};

constexpr std::string_view kGuidChangedText =
    "The server's unique identifier does not match the unique identifier stored in KorvelHost!\n"
    "This suggests that the database has been re-created on the server.\n\n"
    "Would you like to connect to the new server database? Note that doing this may \n"
    "duplicate data if it is not a new server database!";

// What the step says when a login fails, by the login's status.
struct LoginFailureEntry {
  int status;
  std::string_view text;
};
// Searched from the top by LoginFailureText. A status listed here gets its fixed text, so the
// socket failure stays out of the table: an entry for it would hide the connection's own error
// text.
constexpr LoginFailureEntry kLoginFailureTexts[] = {
    {common::kStatusWrongPassword, "Login password is incorrect!"},
    {common::kStatusNoSuchUser, "The user does not exist on the Korvel server!"},
    // The server refuses a user who holds a connection already with a reply the connection
    // reads as 100.
    {common::kStatusOperationFailed,
     "The Korvel server refused the login! The user may be connected from another session already."},
    {common::kStatusNotLoggedIn, "The user is already connected to the Korvel server from another session!"},
    {common::kStatusNoPermission, "The Korvel server does not allow this user to log in!"},
};

// Builds the message for both kinds of question here, owned by the progress window. The caller
// chooses the default answer: Yes for a changed server, Cancel where accepting deletes shared
// information.
UiMessage Question(std::string id, std::string text, UiIcon icon, UiButtons buttons, UiAnswer defaultAnswer) {
  UiMessage message;
  message.id = std::move(id);
  message.text = std::move(text);
  message.icon = icon;
  message.buttons = buttons;
  message.defaultAnswer = defaultAnswer;
  message.owner = UiOwner::ProgressWindow;
  return message;
}

// Accepts the positive answer of either button set, so a caller may change between OkCancel and
// YesNo without touching the test.
bool Agreed(UiAnswer answer) { return answer == UiAnswer::Ok || answer == UiAnswer::Yes; }

// The question when the server's identifier is not the stored one; Yes resets the
// configuration so that the next Synchronize runs the wizard.
void AskAboutNewServer(const LoginContext& context) {
  const UiAnswer answer = context.ui.Ask(Question("ServerGuidChanged", std::string(kGuidChangedText),
                                                  UiIcon::Warning, UiButtons::YesNo, UiAnswer::Yes));
  // The git pointer is dereferenced once the user agrees, so a context that sets it must not set
  // it to null.
  if (answer == UiAnswer::Yes) context.config.ResetConfigured(context.clearAllShares, *context.git);
}

// The question after which OK resets the configuration (unknown user, changed user id).
void AskToStartOver(const LoginContext& context, std::string id, std::string text) {
  const UiAnswer answer = context.ui.Ask(
      Question(std::move(id), std::move(text), UiIcon::Question, UiButtons::OkCancel, UiAnswer::Cancel));
  if (Agreed(answer)) context.config.ResetConfigured(context.clearAllShares, *context.git);
}

// Letter case does not count: "ab12" and "AB12" are the same identifier, so a server that writes
// its identifier in another case is not taken for a new one.
bool SameGuid(const std::string& a, const std::string& b) { return platform::base::NamesEqual(a, b); }

}  // namespace

platform::net::TlsClientSettings ServerTlsSettings(const CClientIni& ini) {
  platform::net::TlsClientSettings tls;
  tls.caFile = ini.GetServerCaFile();
  tls.pinnedSha256 = ini.GetServerFingerprint();
  return tls;
}

// Tries the table first, then the connection's own error for a socket failure, then a general text
// with the number. A status of 250 found in neither place gives "The Korvel server refused the
// login (status 250)!". Call it before disconnecting, as ConnectAndLogin does, so that the text
// does not depend on the connection keeping its error.
std::string LoginFailureText(int status, const CServerConnection& connection) {
  for (const LoginFailureEntry& entry : kLoginFailureTexts)
    if (entry.status == status) return std::string(entry.text);
  if (status == common::kStatusSocketFailure) {
    const std::string error = connection.GetLastErrorText();
    return error.empty() ? std::string(kConnectFailedText) : error;
  }
  return "The Korvel server refused the login (status " + std::to_string(status) + ")!";
}

int ConnectAndLogin(CServerConnection& connection, const LoginContext& context) {
  CAddinConfig& config = context.config;
  CProgressStep step(std::string(kStepText), context.listener);
  // Lives outside the loop, so the warning about an unencrypted password is logged once per call,
  // however many retries follow.
  bool warnedPlain = false;
  for (;;) {
    // The retries below have disconnected already; this covers a caller that passes a connection
    // still open.
    if (connection.IsConnected()) connection.Disconnect();
    const CClientIni& ini = config.ini();
    const bool secure = ini.GetServerSecurity() != 0;
    connection.SetSecurity(secure, ServerTlsSettings(ini));
    // Taken anew on every pass, so that what the user just entered in a detail dialog is used. The
    // rest of the pass works on this one copy and no settings lock is held while a dialog is open.
    const AddinSettings settings = config.Snapshot();
    const int port = secure ? settings.sslPort : settings.port;

    std::string guid;
    // Connect reports success as 1, while GetServerGUID reports it as 0. The identifier is
    // requested only when the connection stands.
    const bool connected = connection.Connect(settings.serverAddress, port, kConnectTimeout) == 1;
    // A failed identifier request is a failed connection, never a changed server.
    if (!connected || connection.GetServerGUID(guid) != 0) {
      const std::string error = connection.GetLastErrorText();
      step.SetText(error.empty() ? std::string(kConnectFailedText) : error);
      connection.Disconnect();
      LOG(WARNING) << "Connect to the Korvel server " << settings.serverAddress << ":" << port
                   << " failed: " << step.text();
      // The dialog opens only under kPromptForDetails, and declining it ends in
      // kLoginNoConnection. The choices exclude each other, so a declined dialog does not stop
      // automatic runs.
      if (settings.onFailureChoice == kPromptForDetails && context.ui.ShowServerDetails()) continue;
      if (settings.onFailureChoice == kDisableAutoSync) context.ui.StopAutoSync();
      return kLoginNoConnection;
    }
    std::string schemaVersion;
    std::string serverVersion;
    connection.GetServerVersion(schemaVersion, serverVersion);
    config.Set(&AddinSettings::serverVersion, serverVersion);

    // Checked before the login, so neither user name nor password goes to a server whose
    // identifier is not the stored one. The question comes after the disconnect, so no connection
    // waits for the answer.
    if (!SameGuid(guid, settings.serverGuid)) {
      LOG(WARNING) << "The server's identifier " << guid << " is not the stored " << settings.serverGuid;
      connection.Disconnect();
      AskAboutNewServer(context);
      return kLoginStopRun;
    }

    if (settings.passwordUnreadable) {
      // Nothing is sent: a login with a wrong password would count against the account.
      connection.Disconnect();
      step.SetText(std::string(kUnreadablePasswordText));
      // This dialog opens whatever the on-failure choice is, because without a readable password
      // no login can be tried. Declining it gives the same result as a wrong password.
      if (context.ui.ShowLoginDetails()) continue;
      return common::kStatusWrongPassword;
    }

    if (!secure && !warnedPlain) {
      warnedPlain = true;
      LOG(WARNING) << "The password travels to the Korvel server without encryption; turn on \"Use SSL "
                      "Encryption\" ([ServerSecurityInfo] ServerSecurity=1 in KorvelClient.ini) to protect it";
    }
    const int status = connection.Login(settings.userName, settings.password);
    if (status != 0) {
      LOG(WARNING) << "Login failed, return " << status;
      // Composed while the connection is still open, since a socket failure takes its text from
      // the connection.
      step.SetText(LoginFailureText(status, connection));
      connection.Disconnect();
      if (status == common::kStatusNoSuchUser) {
        AskToStartOver(context, "UnknownUser",
                       "The user " + settings.userName +
                           " does not exist! Please get the system administrator to make one.\n\n"
                           "If you would like to log in as another user, please click on the OK button to \n"
                           "delete all current shared informations to continue.");
        // The step ends as succeeded and the caller gets kLoginStopRun, because the user has
        // already been told in the question. This holds for either answer.
        step.MarkSucceeded();
        return kLoginStopRun;
      }
      // Only a wrong password is worth a new one; other refusals are not the user's typing.
      if (status == common::kStatusWrongPassword && settings.onFailureChoice == kPromptForDetails &&
          context.ui.ShowLoginDetails())
        continue;
      if (settings.onFailureChoice == kDisableAutoSync) context.ui.StopAutoSync();
      return status;
    }

    // A matching name and password are not enough: an account deleted and created again keeps its
    // name but gets another id. With 7 stored and 12 returned, the login worked, yet the
    // connection is closed and the user is asked.
    if (connection.GetUserID() == settings.myUserId) {
      step.MarkSucceeded();
      return kLoginOk;
    }
    LOG(WARNING) << "The server gave the user id " << connection.GetUserID() << ", not " << settings.myUserId;
    connection.Disconnect();
    AskToStartOver(context, "UserChanged",
                   "The user account " + settings.userName +
                       " that represents you on the server has changed! \n"
                       "This is probably because your user account has been deleted and re-created. \n\n"
                       "If you would like to log in with this user, please click on the \n"
                       "OK button to delete all current shared informations to continue.");
    step.MarkSucceeded();
    return kLoginStopRun;
  }
}

// Returns 1 at the first failed command. It never closes the connection, not even when the
// identifier differs; that is left to the caller.
int GetRemoteSetting(CServerConnection& connection, const LoginContext& context) {
  LOG(INFO) << "GetRemoteSetting";
  CAddinConfig& config = context.config;
  std::string guid;
  if (connection.GetServerGUID(guid) != 0) return 1;
  if (!SameGuid(guid, config.Get(&AddinSettings::serverGuid))) {
    AskAboutNewServer(context);
    return kLoginStopRun;
  }
  std::string serverTime;
  if (connection.GetServerTime(serverTime, 0) != 0) return 1;
  // Stored at once, so a later command that fails leaves the new server time in place beside the
  // old options and user list.
  config.Set(&AddinSettings::serverTime, serverTime);
  std::array<std::int32_t, 2> clientOptions{};
  if (connection.GetClientOptions(clientOptions) != 0) return 1;
  std::array<std::int32_t, 3> serverOptions{};
  if (connection.GetServerOptions(serverOptions) != 0) return 1;
  std::vector<UserListEntry> users;
  if (connection.GetListUsers(users) != 0) return 1;
  // Options and users are written in one change after all the requests have succeeded, so a failed
  // request never leaves them half updated. The user list is moved out and must not be used
  // afterwards.
  config.Change([&](AddinSettings& s) {
    s.clientMaySetInterval = clientOptions[0];
    s.serverInterval = clientOptions[1];
    // The reply's first value is the e-mail flag, its second the calendar weeks, its third
    // the other attachments flag; the connection keeps them where the server had them.
    s.emailAttachmentsFlag = serverOptions[1];
    s.calendarWeeks = serverOptions[2];
    s.otherAttachmentsFlag = serverOptions[0];
    s.users = std::move(users);
  });
  return 0;
}

}  // namespace korvel::addin
