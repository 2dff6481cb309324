// SPDX-License-Identifier: Apache-2.0
#include "tests/support/tls_test_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tests/support/temp_folder.h"

namespace korvel::testing {
namespace {

// Makes key pairs and X.509 certificates with OpenSSL and writes them as PEM files for TLS tests.
// Make builds a CA, a server certificate signed by it, an unrelated CA and a self-signed
// certificate for the server's key, then saves them and records the server certificate's digest.
// GetTlsTestCertificates runs this once per process and hands out the same result from then on.
// Keys and certificates sit in unique_ptrs with OpenSSL deleters, so an exception from Check still
// frees them.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key NewKey() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// The context gives OpenSSL the subject certificate, whose public key the value "hash" is computed
// from; the key must therefore be set on cert before this is called.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  // X509_add_ext stores a copy, so the extension made here still has to be freed.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for key, signed by issuerKey (issuerCert null: self-signed).
Cert MakeCertificate(EVP_PKEY* key, const char* commonName, long serial, bool isCa, X509* issuerCert,
                     EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  Check(cert != nullptr, "certificate");
  // The stored version counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Validity starts an hour in the past, so a clock that runs slightly behind still accepts the
  // certificate; it ends seven days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate is its own issuer. Its subject is already filled in above, so the
  // name copied next is complete.
  X509* issuer = issuerCert != nullptr ? issuerCert : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
  if (isCa) {
    AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
  }
  // Signing comes last because the signature covers the fields and extensions set above; changing
  // one afterwards would invalidate it. X509_sign returns the signature's size, or 0 on failure.
  Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signature");
  return cert;
}

void WriteCertificate(const std::string& path, X509* cert) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "write certificate");
  const bool ok = PEM_write_X509(file, cert) == 1;
  // Closed before the result is checked, so a failed write does not leak the file when Check
  // throws.
  std::fclose(file);
  Check(ok, "write certificate");
}

void WriteKey(const std::string& path, EVP_PKEY* key) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "write key");
  const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(file);
  Check(ok, "write key");
}

std::string Sha256(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  Check(X509_digest(cert, EVP_sha256(), digest, &size) == 1, "digest");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xA7 becomes "a7", and the 32 bytes of SHA-256 become 64 digits.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

TlsTestCertificates Make(const TempFolder& folder) {
  TlsTestCertificates out;
  const Key caKey = NewKey();
  const Cert ca = MakeCertificate(caKey.get(), "Korvel Test CA", 1, true, nullptr, caKey.get());
  const Key serverKey = NewKey();
  const Cert server = MakeCertificate(serverKey.get(), "Korvel", 2, false, ca.get(), caKey.get());
  const Key otherKey = NewKey();
  const Cert other = MakeCertificate(otherKey.get(), "Korvel Other CA", 3, true, nullptr, otherKey.get());
  // Uses serverKey again, so the one key file fits this certificate as well as the CA-signed one.
  const Cert selfSigned = MakeCertificate(serverKey.get(), "Korvel", 4, false, nullptr, serverKey.get());
  out.caFile = folder.file("ca.pem");
  out.certificateFile = folder.file("server.pem");
  out.keyFile = folder.file("server.key");
  out.otherCaFile = folder.file("other-ca.pem");
  out.selfSignedFile = folder.file("self-signed.pem");
  WriteCertificate(out.caFile, ca.get());
  WriteCertificate(out.certificateFile, server.get());
  WriteKey(out.keyFile, serverKey.get());
  WriteCertificate(out.otherCaFile, other.get());
  WriteCertificate(out.selfSignedFile, selfSigned.get());
  out.certificateSha256 = Sha256(server.get());
  return out;
}

}  // namespace

const TlsTestCertificates& GetTlsTestCertificates() {
  // Declared before certificates because Make writes into it. As a static, it keeps the files on
  // disk until the process exits normally.
  static TempFolder folder;
  static const TlsTestCertificates certificates = Make(folder);
  return certificates;
}

}  // namespace korvel::testing
