// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/server_checks.h"

#include "addin/login_sequence.h"
#include "addin/ui/addin_texts.h"
#include "common/protocol/status_code.h"

namespace korvel::addin::ui {
namespace {

// Describes a server to connect to and tests it with a short-lived connection. Typed() copies what
// a check needs out of the context, and Stored() goes through it with the saved values. The checks
// then work from that copy alone: they create a connection, connect it, log in if asked and return
// the outcome as a CheckResult.
constexpr const char* kNoConnection = "Failed to connect to the server!";

}  // namespace

ServerTarget ServerTarget::Typed(const AddinUiContext& context, std::string address, int port, bool secure) {
  ServerTarget target;
  target.options = context.connectionOptions;
  target.address = std::move(address);
  target.port = port;
  target.secure = secure;
  target.tls = ServerTlsSettings(context.config.ini());
  target.connectTimeout = context.connectTimeout;
  return target;
}

ServerTarget ServerTarget::Stored(const AddinUiContext& context) {
  const bool secure = context.config.ini().GetServerSecurity() != 0;
  const AddinSettings settings = context.config.Snapshot();
  // With the switch on, a stored sslPort of 4431 and port of 4430 give 4431 with TLS; with it off
  // they give 4430 without.
  return Typed(context, settings.serverAddress, secure ? settings.sslPort : settings.port, secure);
}

std::unique_ptr<CServerConnection> ServerTarget::NewConnection() const {
  auto connection = std::make_unique<CServerConnection>(options);
  // Connect() below passes only address, port and timeout, so the security has to be set
  // beforehand.
  connection->SetSecurity(secure, tls);
  return connection;
}

bool ServerTarget::Connect(CServerConnection& connection, std::string& error) const {
  // Success is 1 here, whereas Login() reports success as 0.
  if (connection.Connect(address, port, connectTimeout) == 1) return true;
  error = connection.GetLastErrorText();
  // A failed connect thus never leaves the window with an empty text to show.
  if (error.empty()) error = kNoConnection;
  return false;
}

CheckResult CheckConnect(const ServerTarget& target) {
  CheckResult result;
  auto connection = target.NewConnection();
  result.ok = target.Connect(*connection, result.error);
  if (!result.ok) result.status = common::kStatusSocketFailure;
  connection->Disconnect();
  return result;
}

CheckResult CheckLogin(const ServerTarget& target, const std::string& userName, const std::string& password) {
  CheckResult result;
  auto connection = target.NewConnection();
  if (!target.Connect(*connection, result.error)) {
    result.status = common::kStatusSocketFailure;
    return result;
  }
  result.status = connection->Login(userName, password);
  result.ok = result.status == 0;
  if (!result.ok) {
    // The failure text is built from the live connection, so this comes before Disconnect().
    result.error = result.status == common::kStatusWrongPassword ? std::string(text::kPasswordIncorrect)
                                                                   : LoginFailureText(result.status, *connection);
  }
  connection->Disconnect();
  return result;
}

}  // namespace korvel::addin::ui
