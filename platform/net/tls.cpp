// SPDX-License-Identifier: Apache-2.0
#include "platform/net/tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/net/tls_internal.h"

namespace korvel::platform::net {
namespace detail {
namespace {

// Supplies the OpenSSL side of TLS streams: a BIO that talks to a socket, the settings put on a
// context, the server context, and certificate fingerprints. The BIO carries its file descriptor
// in its data pointer, which NewSocketBio stores and the read and write callbacks turn back into
// an int. TlsServerContext::Create builds and checks an SSL_CTX and hands it to an object whose
// destructor releases it. Fingerprints come out as lower-case hex both from certificates and from
// NormaliseFingerprint, so the two can be compared as strings.
int SocketBioWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
  const ssize_t written = ::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
  if (written < 0) {
    // The retry flag tells OpenSSL that the write may be repeated; without it these temporary
    // conditions would count as a failed connection.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_write(bio);
    return -1;
  }
  return static_cast<int>(written);
}

int SocketBioRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
  const ssize_t received = ::recv(fd, data, static_cast<std::size_t>(size), 0);
  if (received < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_read(bio);
    return -1;
  }
  // recv leaves errno alone when it returns 0, so an old value could be mistaken for the reason of
  // this end of stream.
  if (received == 0) errno = 0;  // end of stream
  return static_cast<int>(received);
}

int SocketBioPuts(BIO* bio, const char* text) {
  return SocketBioWrite(bio, text, static_cast<int>(std::char_traits<char>::length(text)));
}

// Nothing is buffered here, yet a flush must answer 1: OpenSSL flushes during the handshake and
// takes 0 for a failure.
long SocketBioCtrl(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketBioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* SocketBioMethod() {
  // Built once, on the first call, and then shared by the socket BIOs; C++ makes the
  // initialisation of a local static thread-safe.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "korvel socket");
    BIO_meth_set_write(m, SocketBioWrite);
    BIO_meth_set_read(m, SocketBioRead);
    BIO_meth_set_puts(m, SocketBioPuts);
    BIO_meth_set_ctrl(m, SocketBioCtrl);
    BIO_meth_set_create(m, SocketBioCreate);
    return m;
  }();
  return method;
}

}  // namespace

// No destroy callback is registered, so freeing the BIO does not close the descriptor. Returns
// null when BIO_new fails.
BIO* NewSocketBio(int fd) {
  BIO* bio = BIO_new(SocketBioMethod());
  if (bio != nullptr) BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  return bio;
}

std::string TakeOpenSslErrorText(const char* fallback) {
  // ERR_get_error takes the oldest entry; the rest are dropped so that they cannot be reported for
  // a later operation.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

void ConfigureContext(SSL_CTX* ctx) {
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A peer that closes without close_notify is reported as an ordinary end of stream, and TLS 1.2
  // renegotiation is refused.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  // Release buffers: an idle connection holds no record buffers (some 34 KiB each).
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
}

}  // namespace detail

std::shared_ptr<TlsServerContext> TlsServerContext::Create(const TlsServerSettings& settings, SocketError& error) {
  // Errors left by earlier calls on this thread would otherwise end up in the messages below.
  ERR_clear_error();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) {
    error = MakeSocketError(NetErrorKind::kTlsFailure, 0, detail::TakeOpenSslErrorText("cannot create a TLS context"));
    return nullptr;
  }
  detail::ConfigureContext(ctx);
  std::string problem;
  // The first failing step fills problem and skips the rest, so an empty problem afterwards means
  // that the files loaded and match.
  if (settings.certificateFile.empty() || settings.keyFile.empty()) {
    problem = "no certificate or key file is configured";
  } else if (SSL_CTX_use_certificate_chain_file(ctx, settings.certificateFile.c_str()) != 1) {
    problem = "cannot load the certificate " + settings.certificateFile + " (" +
              detail::TakeOpenSslErrorText("unreadable") + ")";
  } else if (SSL_CTX_use_PrivateKey_file(ctx, settings.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    problem = "cannot load the private key " + settings.keyFile + " (" + detail::TakeOpenSslErrorText("unreadable") + ")";
  } else if (SSL_CTX_check_private_key(ctx) != 1) {
    problem = "the private key does not match the certificate";
  }
  if (!problem.empty()) {
    // A failed key check leaves its entry in the queue. No object owns ctx yet, so it is freed by
    // hand.
    ERR_clear_error();
    SSL_CTX_free(ctx);
    error = MakeSocketError(NetErrorKind::kTlsFailure, 0, problem);
    return nullptr;
  }
  error = {};
  // The constructor is private, which rules out make_shared; from here on the object owns ctx.
  return std::shared_ptr<TlsServerContext>(new TlsServerContext(ctx));
}

// SSL_CTX is reference counted, so connections already made from it keep it alive.
TlsServerContext::~TlsServerContext() { SSL_CTX_free(static_cast<SSL_CTX*>(ctx_)); }

std::string NormaliseFingerprint(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // "AB:CD 12" becomes "abcd12". The casts matter because the ctype functions are undefined for
    // negative char values.
    if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

std::string CertificateSha256(const void* x509) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (x509 == nullptr || X509_digest(static_cast<const X509*>(x509), EVP_sha256(), digest, &size) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xA7 gives "a7", and 32 bytes give 64 digits.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string CertificateFileSha256(const std::string& pemFile) {
  std::FILE* file = std::fopen(pemFile.c_str(), "rb");
  if (file == nullptr) return {};
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  // A file without a readable certificate leaves an error queued, while the caller learns of it
  // from the empty result.
  ERR_clear_error();
  if (cert == nullptr) return {};
  std::string out = CertificateSha256(cert);
  X509_free(cert);
  return out;
}

}  // namespace korvel::platform::net
