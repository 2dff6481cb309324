// SPDX-License-Identifier: Apache-2.0
#pragma once
// Certificates for the TLS tests, made at test time: a test CA, a server certificate it signed
// (subject "Korvel", names localhost and 127.0.0.1) with its key, and an unrelated CA that
// must not accept that server. Made once per test process in a temporary folder.
#include <string>

namespace korvel::testing {

struct TlsTestCertificates {
  std::string caFile;           // PEM certificate of the test CA
  std::string certificateFile;  // PEM server certificate signed by the test CA
  std::string keyFile;          // PEM private key of the server certificate
  std::string certificateSha256;  // SHA-256 of the server certificate, 64 lower-case hex digits
  std::string otherCaFile;      // PEM certificate of a CA that did not sign the server
  std::string selfSignedFile;   // PEM self-signed certificate for the same key (subject "Korvel")
};

const TlsTestCertificates& GetTlsTestCertificates();

}  // namespace korvel::testing
