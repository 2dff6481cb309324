// SPDX-License-Identifier: Apache-2.0
#pragma once
// The login sequence before a run and at the end of the wizard (ConnectAndLogin), and the
// settings the server dictates (GetRemoteSetting). Both work on a connection the caller owns
// and on the settings object, and ask the user only through the UI port.
//
// Threads: the synchronisation worker or the UI thread (wizard), never both at once. No lock
// of the settings object is held while the port is called.
#include <functional>
#include <string>

#include "addin/addin_config.h"
#include "addin/interface_table.h"
#include "addin/progress_step.h"
#include "addin/server_connection.h"
#include "addin/ui_port.h"

namespace korvel::addin {

// Results of ConnectAndLogin besides a failed login's status (e.g. 106 wrong password).
inline constexpr int kLoginOk = 0;
inline constexpr int kLoginNoConnection = 1;
inline constexpr int kLoginStopRun = -2;  // identifier or user mismatch, unknown user: stop quietly

struct LoginContext {
  CAddinConfig& config;
  AddinUiPort& ui;
  // Receives the step "Connect to the Korvel server"; may be null.
  MyLogSink* listener = nullptr;
  // Clears every folder's share marks (the folder tree's ClearAllShares); may be empty.
  std::function<void()> clearAllShares;
  // Where a reset configuration is saved.
  CGIT* git = &CGIT::Instance();
};

// Connects (the SSL port with TLS when [ServerSecurityInfo] ServerSecurity is on, else the
// port), checks the server's identifier against the stored one, logs in and checks the user
// id. On kLoginOk the connection stays open for the caller; on every other result it is
// closed. A failed connect or a wrong password is retried through the detail dialogs when the
// on-failure choice is kPromptForDetails, stops automatic runs when it is kDisableAutoSync.
int ConnectAndLogin(CServerConnection& connection, const LoginContext& context);

// After a good ConnectAndLogin on the same connection: the server's identifier again, its
// time, the client and server options and the user list into the settings. 0 all fetched, 1 a
// command failed, kLoginStopRun the identifier no longer matches.
int GetRemoteSetting(CServerConnection& connection, const LoginContext& context);

// How the connection verifies the server on the secure port: the CA file and the pinned
// fingerprint of [ServerSecurityInfo].
platform::net::TlsClientSettings ServerTlsSettings(const CClientIni& ini);

// What a refused login means to the user, by the login's status (106 "Login password is
// incorrect!", 107 the user does not exist, ...; a failed exchange gives the connection's error).
std::string LoginFailureText(int status, const CServerConnection& connection);

}  // namespace korvel::addin
