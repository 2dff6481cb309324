// SPDX-License-Identifier: Apache-2.0
#pragma once
// A self-signed certificate for the server's TLS port: an EC P-256 key and an X.509
// certificate with the subject "Korvel", valid for localhost and 127.0.0.1.
#include <string>

namespace korvel::platform::net {

struct CertificateRequest {
  std::string certificateFile;  // PEM certificate, mode 0644
  std::string keyFile;          // PEM private key, mode 0640 (the shared group reads it)
  std::string commonName = "Korvel";
  int validDays = 825;
};

// Writes both files (each through a temporary file renamed into place). False with the reason
// in error on failure.
bool CreateSelfSignedCertificate(const CertificateRequest& request, std::string& error);

}  // namespace korvel::platform::net
