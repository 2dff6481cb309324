// SPDX-License-Identifier: Apache-2.0
#include "platform/net/self_signed_certificate.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/system/file_modes.h"
#include "platform/system/replace_file.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace korvel::platform::net {

namespace {

// Makes an EC P-256 key and a certificate signed with that same key, both in memory through
// OpenSSL, and then writes the two as PEM files. The OpenSSL objects are held in unique_ptrs with
// the deleters defined here, so an early return frees what was made so far. A checked OpenSSL step
// that fails puts its reason in the error text and ends the call before a file is touched.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};

// Takes the oldest entry off the thread's OpenSSL error queue; with an empty queue the text is
// what alone.
std::string OpenSslError(const char* what) {
  unsigned long code = ERR_get_error();
  char text[256] = {};
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + (code != 0 ? std::string(": ") + text : std::string());
}

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as issuer and as subject because it signs itself. The value "hash"
  // is computed from the subject's public key, so the key must be set before extensions are added.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, so ext is freed here whether or not the call worked; -1 appends it
  // at the end.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own memory and the text has no terminating null, so it is
  // copied by length.
  long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

bool CreateSelfSignedCertificate(const CertificateRequest& request, std::string& error) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
  if (!key) {
    error = OpenSslError("cannot make the key");
    return false;
  }
  std::unique_ptr<X509, X509Free> cert(X509_new());
  if (!cert) {
    error = OpenSslError("cannot make the certificate");
    return false;
  }
  // X.509 counts versions from zero: 2 means version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) {
    error = OpenSslError("no random bytes");
    return false;
  }
  // Clears the top bit of the big-endian number, which limits the serial to 127 bits: a first byte
  // of 0xFF becomes 0x7F.
  serial[0] &= 0x7f;
  BIGNUM* serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(cert.get()));
  BN_free(serialNumber);
  // Validity starts a minute ago, so a client whose clock runs slightly behind still accepts a new
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  // The cast comes first so that the product is computed as long; the default 825 days give
  // 71,280,000 seconds.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(request.validDays) * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  // This points into the certificate, so the entry added next changes the subject directly. Using
  // the same name as issuer marks the certificate as self-issued.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") ||
      !AddExtension(cert.get(), NID_subject_key_identifier, "hash")) {
    error = OpenSslError("cannot add the certificate's extensions");
    return false;
  }
  // Signing comes last because the signature covers the fields set above; a later change would
  // invalidate it.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    error = OpenSslError("cannot sign the certificate");
    return false;
  }
  std::unique_ptr<BIO, BioFree> keyBio(BIO_new(BIO_s_mem()));
  std::unique_ptr<BIO, BioFree> certBio(BIO_new(BIO_s_mem()));
  // With no cipher and no passphrase the key is written unencrypted, so the file's mode is what
  // restricts who can read it.
  if (!keyBio || !certBio ||
      PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_X509(certBio.get(), cert.get()) != 1) {
    error = OpenSslError("cannot encode the certificate");
    return false;
  }
  // The key first, so that a certificate never names a key that is missing.
  // The key is the service's secret: its group (the service's own) reads it, nobody else.
  return platform::sys::ReplaceFile(request.keyFile, BioText(keyBio.get()), platform::sys::kGroupReadFileMode, error,
                                    platform::sys::ExistingMode::kReplace) &&
         platform::sys::ReplaceFile(request.certificateFile, BioText(certBio.get()), 0644, error);
}

}  // namespace korvel::platform::net
