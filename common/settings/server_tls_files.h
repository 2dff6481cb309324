// SPDX-License-Identifier: Apache-2.0
#pragma once
// The certificate and key of the server's TLS listener, named in the [ServerTLS] section of
// KorvelServer.ini (a section the console's settings sheet never rewrites):
//
//   [ServerTLS]
//   CertificateFile=<Korvel folder>/tls/KorvelServer.crt   PEM certificate (chain)
//   KeyFile=<Korvel folder>/tls/KorvelServer.key           PEM private key
//
// A new installation (korvel-setup, the console's configuration wizard) gets a self-signed pair
// there, so that a server listening on both ports starts at once.
#include <string>

namespace korvel::common {

class ProfileFile;

inline constexpr char kServerTlsSection[] = "ServerTLS";

struct ServerTlsFiles {
  std::string certificateFile;
  std::string keyFile;
};

// The default certificate and key paths under the Korvel folder.
std::string DefaultCertificateFile();
std::string DefaultKeyFile();

// The files the section names; a missing or empty key takes the default.
ServerTlsFiles ReadServerTlsFiles(const ProfileFile& file);

// For the settings file at iniPath: when the certificate or the key it names is missing, makes a
// new self-signed pair there (and their folders; the one of the two that was there is replaced,
// as it is of no use alone), and names both in the section when it lacks them. A pair that is
// there is left as it is. files: the two paths; created: a new pair was made. False with the
// reason in error.
bool MakeMissingServerCertificate(const std::string& iniPath, ServerTlsFiles& files, bool& created, std::string& error);

}  // namespace korvel::common
