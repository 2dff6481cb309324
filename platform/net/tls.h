// SPDX-License-Identifier: Apache-2.0
#pragma once
// TLS configuration of streams (OpenSSL 3, TLS 1.2 or later).
#include <memory>
#include <string>

#include "platform/net/socket_error.h"

namespace korvel::platform::net {

// The server side: certificate chain and private key, both PEM files.
struct TlsServerSettings {
  std::string certificateFile;
  std::string keyFile;
};

// The client side. The server is accepted when it passes every configured check: its chain
// verifies against the CA file, and its certificate's SHA-256 fingerprint equals the pinned
// one (hexadecimal; colons, blanks and case ignored). With neither configured, the chain must
// verify against the system's default CA paths.
struct TlsClientSettings {
  std::string caFile;
  std::string pinnedSha256;
  std::string serverName;  // sent as SNI and, with a CA check, matched against the certificate
};

// A loaded server certificate and key, shared by every accepted stream of a listener.
class TlsServerContext {
 public:
  // Loads and checks the files; null with the error filled on failure.
  static std::shared_ptr<TlsServerContext> Create(const TlsServerSettings& settings, SocketError& error);
  ~TlsServerContext();
  TlsServerContext(const TlsServerContext&) = delete;
  TlsServerContext& operator=(const TlsServerContext&) = delete;

  void* nativeHandle() const { return ctx_; }  // SSL_CTX*

 private:
  explicit TlsServerContext(void* ctx) : ctx_(ctx) {}
  void* ctx_;
};

// SHA-256 fingerprint of the first certificate of a PEM file, as 64 lower-case hex digits;
// empty when the file cannot be read.
std::string CertificateFileSha256(const std::string& pemFile);
// The same of a certificate in memory (an X509*).
std::string CertificateSha256(const void* x509);

// Normalises a fingerprint text: hex digits only, lower case.
std::string NormaliseFingerprint(const std::string& text);

}  // namespace korvel::platform::net
