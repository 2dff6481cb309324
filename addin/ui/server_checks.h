// SPDX-License-Identifier: Apache-2.0
#pragma once
// The checks the add-in's windows make against a server before they keep what the user typed:
// can it be reached, and does a login with this password pass. Each check opens its own
// connection and closes it again, and uses only the copies in its ServerTarget, so it may run
// on any thread (BackgroundCheck).
#include <chrono>
#include <cstdint>
#include <string>

#include "addin/server_connection.h"
#include "addin/ui/addin_ui_context.h"
#include "addin/ui/background_check.h"

namespace korvel::addin::ui {

// Where and how to connect.
struct ServerTarget {
  ServerConnectionOptions options;
  std::string address;
  int port = 0;
  bool secure = false;
  platform::net::TlsClientSettings tls;
  std::chrono::milliseconds connectTimeout{1000};

  // The given address and port; TLS when secure, verified as [ServerSecurityInfo] says.
  static ServerTarget Typed(const AddinUiContext& context, std::string address, int port, bool secure);
  // The stored server: the SSL port with TLS when [ServerSecurityInfo] ServerSecurity is on, else
  // the port.
  static ServerTarget Stored(const AddinUiContext& context);

  // A connection set up for this target, not connected yet.
  std::unique_ptr<CServerConnection> NewConnection() const;
  // Connects it: true, or false with the connection's error text (or a plain one) in error.
  bool Connect(CServerConnection& connection, std::string& error) const;
};

// Whether the server answers there. error: the connection's text.
CheckResult CheckConnect(const ServerTarget& target);

// Whether the user gets in with this password. Not connected: ok false, status
// kStatusSocketFailure (103) and the connection's text; refused: the login's status and its
// text ("Login password is incorrect." for a wrong password).
CheckResult CheckLogin(const ServerTarget& target, const std::string& userName, const std::string& password);

}  // namespace korvel::addin::ui
