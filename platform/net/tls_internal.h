// SPDX-License-Identifier: Apache-2.0
#pragma once
// OpenSSL helpers shared by the stream and the TLS contexts of this folder.
#include <openssl/ssl.h>

#include <string>

namespace korvel::platform::net::detail {

// A BIO over a socket that sends with MSG_NOSIGNAL, so that a peer that went away never
// raises SIGPIPE in the process.
BIO* NewSocketBio(int fd);

// Text of the first queued OpenSSL error (the queue is cleared), or fallback when none.
std::string TakeOpenSslErrorText(const char* fallback);

// Sets TLS 1.2 as the lowest version and the options every context of ours uses.
void ConfigureContext(SSL_CTX* ctx);

}  // namespace korvel::platform::net::detail
