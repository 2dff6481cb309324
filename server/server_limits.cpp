// SPDX-License-Identifier: Apache-2.0
#include "server/server_limits.h"


#include "common/paths.h"
#include "common/settings/profile_file.h"
#include "common/settings/server_tls_files.h"

namespace korvel::server {

namespace {

// A positive value of the section, else the fallback.
long PositiveOr(const common::ProfileFile& file, const char* section, const char* key, long fallback) {
  // GetInt gets 0 as its own default, so a missing key and a written 0 or negative number take the
  // same way to the fallback.
  int value = file.GetInt(section, key, 0);
  return value > 0 ? value : fallback;
}

}  // namespace

ServerLimits ReadServerLimits(const common::ProfileFile& file) {
  ServerLimits limits;
  SessionLimits& session = limits.session;
  // The default already in SessionLimits, in whole minutes, serves as the fallback, so it is set
  // in one place only.
  const auto idleMinutes = std::chrono::duration_cast<std::chrono::minutes>(session.idleTimeout).count();
  session.idleTimeout = std::chrono::minutes(PositiveOr(file, kServerLimitsSection, "IdleLimitMinutes", idleMinutes));
  // Seconds, when given, take precedence (short limits for tests and busy machines).
  if (long seconds = PositiveOr(file, kServerLimitsSection, "IdleLimitSeconds", 0); seconds > 0) {
    // The fallback of 0 above means "not given". IdleLimitMinutes=30 with IdleLimitSeconds=90
    // therefore ends as 90 seconds, while without the second key the 30 minutes stay.
    session.idleTimeout = std::chrono::seconds(seconds);
  }
  // From here on the field's present value is the fallback, so an absent key leaves the struct's
  // default unchanged.
  session.maxFrameBytes = static_cast<std::uint32_t>(
      PositiveOr(file, kServerLimitsSection, "MaxFrameBytes", static_cast<long>(session.maxFrameBytes)));
  session.maxBodyLines = static_cast<std::size_t>(
      PositiveOr(file, kServerLimitsSection, "MaxBodyLines", static_cast<long>(session.maxBodyLines)));
  session.maxBodyBytes = static_cast<std::size_t>(
      PositiveOr(file, kServerLimitsSection, "MaxBodyBytes", static_cast<long>(session.maxBodyBytes)));
  const auto transferSeconds = std::chrono::duration_cast<std::chrono::seconds>(session.transferTimeout).count();
  session.transferTimeout =
      std::chrono::seconds(PositiveOr(file, kServerLimitsSection, "TransferTimeoutSeconds", transferSeconds));
  limits.maxClients = static_cast<std::size_t>(
      PositiveOr(file, kServerLimitsSection, "MaxClients", static_cast<long>(limits.maxClients)));
  limits.maxNotLoggedIn = static_cast<std::size_t>(
      PositiveOr(file, kServerLimitsSection, "MaxClientsNotLoggedIn", static_cast<long>(limits.maxNotLoggedIn)));
  limits.maxNotLoggedInPerAddress = static_cast<std::size_t>(PositiveOr(
      file, kServerLimitsSection, "MaxClientsNotLoggedInPerAddress", static_cast<long>(limits.maxNotLoggedInPerAddress)));
  // The fallbacks 60 and 8 here, and 30 for the handshake below, repeat the initialisers in
  // ServerLimits; a changed default has to be changed in both places.
  limits.loginGrace = std::chrono::seconds(PositiveOr(file, kServerLimitsSection, "LoginGraceSeconds", 60));
  limits.longestLoginWait = std::chrono::seconds(PositiveOr(file, kServerLimitsSection, "FailedLoginWaitSeconds", 8));
  // The file counts in units of 2^20 bytes and the limit in bytes: the default is shifted down to
  // serve as fallback and the result shifted up again, so 512 becomes 536870912. The cast comes
  // before the shift, which is then done in std::size_t.
  limits.maxItemMemoryBytes = static_cast<std::size_t>(PositiveOr(file, kServerLimitsSection, "MaxItemMemoryMB",
                                                                  static_cast<long>(kDefaultItemMemoryBytes >> 20)))
                              << 20;
  limits.tlsHandshakeTimeout = std::chrono::seconds(PositiveOr(file, kServerLimitsSection, "TlsHandshakeSeconds", 30));
  const common::ServerTlsFiles tls = common::ReadServerTlsFiles(file);
  limits.certificateFile = tls.certificateFile;
  limits.keyFile = tls.keyFile;
  // No fallback is applied here, because an empty name already stands for the default service.
  limits.pamService = file.GetString(kServerLogonSection, "PamService");
  return limits;
}

ServerLimits ReadServerLimits() {
  // The file is read anew on each call, so a later call sees edits made since the last one.
  common::ProfileFile file(common::JoinPath(common::GetKorvelFolder(), "KorvelServer.ini"));
  file.Load();
  return ReadServerLimits(file);
}

}  // namespace korvel::server
