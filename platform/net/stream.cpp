// SPDX-License-Identifier: Apache-2.0
#include "platform/net/stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/local_address.h"
#include "platform/net/tls_internal.h"

namespace korvel::platform::net {
namespace {

using Clock = std::chrono::steady_clock;

// Reads and writes a non-blocking socket, directly or through an OpenSSL session, by trying the
// call first and waiting in poll only when it would block. Line reads and small byte reads take
// from one buffer, which fillBuffer tops up through receiveSome. Failed reads, writes and
// handshakes go through fail, which stores the error in the stream and for the thread. A shutdown
// from another thread sets a flag that the read and write loops check before each try, while the
// socket itself stays open until close.
constexpr std::size_t kReceiveChunk = 16 * 1024;
constexpr std::chrono::milliseconds kDefaultHandshakeTimeout{30000};
// discardInput drains at most this much, so a peer that keeps sending cannot hold it.
constexpr std::size_t kMaxDiscardBytes = 1024 * 1024;

SSL* AsSsl(void* ssl) { return static_cast<SSL*>(ssl); }

// Errors after which the connection cannot go on. EBADF is among them, so use of a closed
// descriptor is reported like a lost connection.
bool IsGoneErrno(int error) {
  return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ESHUTDOWN || error == ECONNABORTED ||
         error == ETIMEDOUT || error == EHOSTUNREACH || error == ENETUNREACH || error == EBADF;
}

SocketError ErrnoError(int error) {
  return MakeSocketError(IsGoneErrno(error) ? NetErrorKind::kConnectionGone : NetErrorKind::kOther, error);
}

}  // namespace

// The deadlines depend on non-blocking mode: only a call that returns at once with "would block"
// reaches waitFor, while a blocking one would ignore the time-outs. Close-on-exec keeps a child
// program from holding the connection open. A negative fd gives a stream that behaves as closed.
Stream::Stream(int fd) : fd_(fd), scanner_(LineLimits{}) {
  if (fd_ >= 0) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  }
}

Stream::~Stream() { close(); }

// Returns false so that a caller can record the error and leave in one statement.
bool Stream::fail(const SocketError& error) {
  lastError_ = error;
  SetLastSocketError(error);
  return false;
}

// Waits for one direction until the socket is ready, the deadline passes or the stream is shut
// down. True only means that the call is worth trying again; an interrupted poll goes round and
// checks the flag and the remaining time anew.
bool Stream::waitFor(Want want, Clock::time_point deadline, bool hasDeadline) {
  for (;;) {
    if (shutDown_.load()) return fail(MakeSocketError(NetErrorKind::kConnectionGone, 0, "the connection was shut down"));
    int waitMs = -1;
    if (hasDeadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        return fail(MakeSocketError(NetErrorKind::kTimeOut, 0,
                                    want == Want::kRead ? "nothing arrived in time" : "the peer did not take data in time"));
      }
      // poll takes an int, so one wait is capped at 2^30 ms, about 12 days. When a capped wait
      // ends, poll returns 0 and the loop goes on with the time that is left.
      waitMs = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    pollfd entry{fd_, static_cast<short>(want == Want::kRead ? POLLIN : POLLOUT), 0};
    const int ready = ::poll(&entry, 1, waitMs);
    if (ready > 0) return true;  // readable, writable, hung up or failed: the next call tells
    if (ready < 0 && errno != EINTR) return fail(ErrnoError(errno));
  }
}

bool Stream::waitReadable(std::chrono::milliseconds timeout) {
  // A closed or shut-down stream counts as readable because the next read reports its state
  // without waiting.
  if (bufferedBytes() > 0 || fd_ < 0 || shutDown_.load()) return true;
  // OpenSSL may hold decrypted bytes already taken from the socket. poll cannot see them and would
  // wait although a read could succeed at once.
  if (ssl_ != nullptr && SSL_pending(AsSsl(ssl_)) > 0) return true;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd_, POLLIN, 0};
    // Clamping to 0 matters because a negative value makes poll wait without limit. Here an
    // expired or negative time-out, kNoTimeout included, gives a single look at the socket.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<long long>(left, 0, 1 << 30)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;
  }
}

bool Stream::peerClosed() {
  // The lock keeps close() from running between the check of fd_ and the poll, when the descriptor
  // number could otherwise pass to another connection. With a time-out of 0 the lock is held only
  // briefly.
  std::lock_guard lock(fdMutex_);
  if (fd_ < 0 || shutDown_.load()) return true;
  pollfd entry{fd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void Stream::releaseBuffer() {
  if (bufferedBytes() > 0) return;
  // clear() would keep the capacity; swapping with an empty temporary gives the memory back.
  std::vector<std::uint8_t>().swap(buffer_);
  bufferStart_ = 0;
}

std::optional<Clock::time_point> Stream::readDeadlineFromNow() const {
  if (readTimeout_.count() < 0) return std::nullopt;
  return Clock::now() + readTimeout_;
}

// Tries to receive and waits only when nothing is there, then returns whatever one successful
// receive gave. The deadline is a fixed point in time, so wake-ups that bring no data do not
// extend it.
std::ptrdiff_t Stream::receiveSome(void* buffer, std::size_t size, const Deadline& until) {
  if (fd_ < 0 || brokenTls_) {
    fail(brokenTls_ ? MakeSocketError(NetErrorKind::kTlsFailure, 0, "the TLS handshake failed")
                    : MakeSocketError(NetErrorKind::kConnectionGone, EBADF, "the connection is closed"));
    return 0;
  }
  const bool hasDeadline = until.has_value();
  const auto deadline = until.value_or(Clock::time_point{});
  const int request = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
  for (;;) {
    if (shutDown_.load()) {
      fail(MakeSocketError(NetErrorKind::kConnectionGone, 0, "the connection was shut down"));
      return 0;
    }
    if (ssl_ != nullptr) {
      // SSL_get_error also looks at the thread's error queue, and errno is read below. Leftovers
      // from an earlier call would be taken for the result of this one.
      ERR_clear_error();
      errno = 0;
      const int got = SSL_read(AsSsl(ssl_), buffer, request);
      if (got > 0) return got;
      const int code = SSL_get_error(AsSsl(ssl_), got);
      if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
        // A TLS read may have to send protocol data first, so OpenSSL's answer, not the direction
        // of the call, decides what to poll for.
        if (!waitFor(code == SSL_ERROR_WANT_READ ? Want::kRead : Want::kWrite, deadline, hasDeadline)) return 0;
        continue;
      }
      // A close notice and a connection that ends without any errno are both reported as closed by
      // the peer.
      if (code == SSL_ERROR_ZERO_RETURN || (code == SSL_ERROR_SYSCALL && errno == 0)) {
        fail(MakeSocketError(NetErrorKind::kConnectionGone, 0, "the peer closed the connection"));
      } else if (code == SSL_ERROR_SYSCALL) {
        fail(ErrnoError(errno));
      } else {
        fail(MakeSocketError(NetErrorKind::kTlsFailure, code, detail::TakeOpenSslErrorText("TLS record error")));
      }
      return 0;
    }
    const ssize_t got = ::recv(fd_, buffer, static_cast<std::size_t>(request), 0);
    if (got > 0) return got;
    if (got == 0) {
      fail(MakeSocketError(NetErrorKind::kConnectionGone, 0, "the peer closed the connection"));
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(Want::kRead, deadline, hasDeadline)) return 0;
      continue;
    }
    fail(ErrnoError(errno));
    return 0;
  }
}

bool Stream::fillBuffer(const Deadline& deadline) {
  // A fully used buffer is simply emptied. Otherwise the used front part is removed only once it
  // reaches 16 KiB, which avoids moving bytes on each call: with 20000 bytes used and 500 unread,
  // the 500 move to the front.
  if (bufferStart_ > 0 && bufferStart_ == buffer_.size()) {
    buffer_.clear();
    bufferStart_ = 0;
  } else if (bufferStart_ >= kReceiveChunk) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bufferStart_));
    bufferStart_ = 0;
  }
  const std::size_t used = buffer_.size();
  buffer_.resize(used + kReceiveChunk);
  const std::ptrdiff_t got = receiveSome(buffer_.data() + used, kReceiveChunk, deadline);
  // Shrinks the buffer to what really arrived: 100 old bytes and 40 new ones leave 140. After a
  // failure exactly the old bytes remain.
  buffer_.resize(used + static_cast<std::size_t>(std::max<std::ptrdiff_t>(got, 0)));
  return got > 0;
}

// The deadline starts anew after each piece the socket takes, so the write time-out limits a
// standstill and not the whole transfer: with 5 seconds, a peer that accepts some bytes every 4
// seconds does not time out. On failure part of the data may already have been sent, and the count
// is not reported.
bool Stream::writeAll(const void* data, std::size_t size) {
  if (brokenTls_) return fail(MakeSocketError(NetErrorKind::kTlsFailure, 0, "the TLS handshake failed"));
  if (fd_ < 0) return fail(MakeSocketError(NetErrorKind::kConnectionGone, EBADF, "the connection is closed"));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  const bool hasDeadline = writeTimeout_.count() >= 0;
  auto deadline = Clock::now() + (hasDeadline ? writeTimeout_ : std::chrono::milliseconds(0));
  while (done < size) {
    if (shutDown_.load()) return fail(MakeSocketError(NetErrorKind::kConnectionGone, 0, "the connection was shut down"));
    const std::size_t chunk = std::min<std::size_t>(size - done, 1 << 30);
    if (ssl_ != nullptr) {
      ERR_clear_error();
      errno = 0;
      // After a "want" result OpenSSL expects the same write to be repeated. done has not changed
      // then, so pointer and length are the same on the next round.
      const int put = SSL_write(AsSsl(ssl_), bytes + done, static_cast<int>(chunk));
      if (put > 0) {
        done += static_cast<std::size_t>(put);
        deadline = Clock::now() + (hasDeadline ? writeTimeout_ : std::chrono::milliseconds(0));
        continue;
      }
      const int code = SSL_get_error(AsSsl(ssl_), put);
      if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
        if (!waitFor(code == SSL_ERROR_WANT_READ ? Want::kRead : Want::kWrite, deadline, hasDeadline)) return false;
        continue;
      }
      if (code == SSL_ERROR_SYSCALL || code == SSL_ERROR_ZERO_RETURN) {
        return fail(errno != 0 ? ErrnoError(errno)
                               : MakeSocketError(NetErrorKind::kConnectionGone, 0, "the peer closed the connection"));
      }
      return fail(MakeSocketError(NetErrorKind::kTlsFailure, code, detail::TakeOpenSslErrorText("TLS record error")));
    }
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; with it the call fails with EPIPE.
    const ssize_t put = ::send(fd_, bytes + done, chunk, MSG_NOSIGNAL);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      deadline = Clock::now() + (hasDeadline ? writeTimeout_ : std::chrono::milliseconds(0));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(Want::kWrite, deadline, hasDeadline)) return false;
      continue;
    }
    // A result of 0 sets no errno, so EPIPE stands in and the failure is classed as a lost
    // connection.
    return fail(ErrnoError(put < 0 ? errno : EPIPE));
  }
  return true;
}

bool Stream::writeLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  return writeAll(line.data(), line.size());
}

// Makes at most one successful receive, so fewer bytes than asked for are normal: with 10 buffered
// and a size of 100 it returns 10. A size of 0 also returns 0, but sets no error.
std::size_t Stream::read(void* buffer, std::size_t size) {
  if (size == 0) return 0;
  if (bufferedBytes() == 0) {
    // Large reads go straight into the caller's buffer.
    if (size >= kReceiveChunk) {
      const std::ptrdiff_t got = receiveSome(buffer, size, readDeadlineFromNow());
      return static_cast<std::size_t>(std::max<std::ptrdiff_t>(got, 0));
    }
    if (!fillBuffer(readDeadlineFromNow())) return 0;
  }
  const std::size_t take = std::min(size, bufferedBytes());
  std::memcpy(buffer, buffer_.data() + bufferStart_, take);
  bufferStart_ += take;
  return take;
}

// Each read starts its own deadline, so the read time-out limits the gap between pieces rather
// than the total. A count below size means that a read failed.
std::size_t Stream::readExact(void* buffer, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t got = read(bytes + done, size - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

ReadLineResult Stream::readLine(std::string& line) { return readLine(line, readDeadlineFromNow()); }

ReadLineResult Stream::readLine(std::string& line, std::optional<Clock::time_point> deadline) {
  for (;;) {
    std::size_t consumed = 0;
    const LineScanStatus status = scanner_.scan(buffer_.data() + bufferStart_, bufferedBytes(), consumed, line);
    // Bytes the scanner consumed are not offered to it again, even when the line is still
    // incomplete. Those behind a finished line stay buffered for the next line or byte read.
    bufferStart_ += consumed;
    switch (status) {
      case LineScanStatus::kLine: return ReadLineResult::kLine;
      case LineScanStatus::kTooLong: return ReadLineResult::kTooLong;
      case LineScanStatus::kOverflow:
        fail(MakeSocketError(NetErrorKind::kOther, 0, "a line without an end exceeded the limit"));
        return ReadLineResult::kOverflow;
      case LineScanStatus::kNeedMore: break;
    }
    // Each refill uses the same deadline, so bytes that arrive slowly do not prolong the wait for
    // the line.
    if (!fillBuffer(deadline)) return ReadLineResult::kFailed;
  }
}

void Stream::discardInput() {
  buffer_.clear();
  bufferStart_ = 0;
  // Forgets a partly scanned line too, which would otherwise be joined to input that arrives
  // later.
  scanner_.reset();
  if (fd_ < 0) return;
  std::uint8_t sink[4096];
  std::size_t dropped = 0;
  while (dropped < kMaxDiscardBytes) {
    ssize_t got = 0;
    if (ssl_ != nullptr) {
      ERR_clear_error();
      // The socket is non-blocking, so this returns at once when nothing is there. A failure
      // merely ends the draining and is not recorded.
      got = SSL_read(AsSsl(ssl_), sink, sizeof sink);
      if (got <= 0) {
        ERR_clear_error();
        break;
      }
    } else {
      got = ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
      if (got <= 0) break;
    }
    dropped += static_cast<std::size_t>(got);
  }
}

// With the defaults, an idle connection whose peer has vanished is given up after about 60 + 5 *
// 10 = 110 seconds. Each option is attempted even if an earlier one failed, because the call
// stands before "&& ok".
bool Stream::setKeepAlive(bool on, int idleSeconds, int intervalSeconds, int probes) {
  const int value = on ? 1 : 0;
  if (::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) != 0) return false;
  if (!on) return true;
  bool ok = ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0;
  ok = ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) == 0 && ok;
  ok = ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0 && ok;
  return ok;
}

// One deadline covers the whole handshake, however many round trips it takes. There is always one,
// so a silent peer cannot hold the thread even when reads have no time-out.
bool Stream::handshake(bool server) {
  const auto timeout = readTimeout_.count() >= 0 ? readTimeout_ : kDefaultHandshakeTimeout;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    ERR_clear_error();
    errno = 0;
    const int result = server ? SSL_accept(AsSsl(ssl_)) : SSL_connect(AsSsl(ssl_));
    if (result == 1) return true;
    const int code = SSL_get_error(AsSsl(ssl_), result);
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
      if (!waitFor(code == SSL_ERROR_WANT_READ ? Want::kRead : Want::kWrite, deadline, true)) {
        // The time-out becomes a TLS failure because a half-finished handshake leaves the
        // connection unusable, and IsConnectionGone is true for TLS failures but not for
        // time-outs.
        if (lastError_.kind == NetErrorKind::kTimeOut) {
          fail(MakeSocketError(NetErrorKind::kTlsFailure, 0, "the TLS handshake did not finish in time"));
        }
        return false;
      }
      continue;
    }
    std::string reason;
    const long verify = SSL_get_verify_result(AsSsl(ssl_));
    if (!server && verify != X509_V_OK) {
      reason = std::string("the server certificate was refused (") + X509_verify_cert_error_string(verify) + ")";
      ERR_clear_error();
    } else if (code == SSL_ERROR_SYSCALL && errno != 0) {
      reason = "handshake: " + ErrnoError(errno).text;
      ERR_clear_error();
    } else if (code == SSL_ERROR_SYSCALL || code == SSL_ERROR_ZERO_RETURN) {
      reason = "the peer closed the connection during the handshake";
      ERR_clear_error();
    } else {
      reason = "handshake: " + detail::TakeOpenSslErrorText("failed");
    }
    return fail(MakeSocketError(NetErrorKind::kTlsFailure, code, reason));
  }
}

bool Stream::startServerTls(const TlsServerContext& context) {
  if (ssl_ != nullptr || fd_ < 0) return fail(MakeSocketError(NetErrorKind::kTlsFailure, 0, "the stream cannot start TLS"));
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context.nativeHandle()));
  BIO* bio = ssl != nullptr ? detail::NewSocketBio(fd_) : nullptr;
  if (bio == nullptr) {
    // SSL_free accepts null, so this one path serves both a missing session and a missing BIO.
    SSL_free(ssl);
    return fail(MakeSocketError(NetErrorKind::kTlsFailure, 0, detail::TakeOpenSslErrorText("cannot create a TLS session")));
  }
  // The session now owns the BIO, used for both reading and writing, and SSL_free releases it.
  SSL_set_bio(ssl, bio, bio);
  ssl_ = ssl;
  if (!handshake(true)) {
    SSL_free(AsSsl(ssl_));
    ssl_ = nullptr;
    // With ssl_ null again, reads and writes would otherwise go on in plain text over the same
    // socket; this flag makes them fail instead.
    brokenTls_ = true;
    return false;
  }
  return true;
}

bool Stream::startClientTls(const TlsClientSettings& settings) {
  if (ssl_ != nullptr || fd_ < 0) return fail(MakeSocketError(NetErrorKind::kTlsFailure, 0, "the stream cannot start TLS"));
  ERR_clear_error();
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr) {
    return fail(MakeSocketError(NetErrorKind::kTlsFailure, 0, detail::TakeOpenSslErrorText("cannot create a TLS context")));
  }
  detail::ConfigureContext(ctx);
  const std::string pin = NormaliseFingerprint(settings.pinnedSha256);
  // A CA file alone checks the chain against that file, and a pin alone checks only the
  // fingerprint. With both, both must pass; with neither, the system's default CA store decides.
  const bool useCa = !settings.caFile.empty() || pin.empty();
  if (!settings.caFile.empty()) {
    if (SSL_CTX_load_verify_locations(ctx, settings.caFile.c_str(), nullptr) != 1) {
      SSL_CTX_free(ctx);
      return fail(MakeSocketError(NetErrorKind::kTlsFailure, 0,
                                  "cannot load the CA file " + settings.caFile + " (" +
                                      detail::TakeOpenSslErrorText("unreadable") + ")"));
    }
  } else if (pin.empty()) {
    SSL_CTX_set_default_verify_paths(ctx);
  }
  // With a pin alone the chain is not checked: the fingerprint below decides.
  SSL_verify_cb acceptAny = [](int, X509_STORE_CTX*) { return 1; };
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, useCa ? nullptr : acceptAny);
  SSL* ssl = SSL_new(ctx);
  SSL_CTX_free(ctx);  // the session keeps its own reference
  BIO* bio = ssl != nullptr ? detail::NewSocketBio(fd_) : nullptr;
  if (bio == nullptr) {
    SSL_free(ssl);
    return fail(MakeSocketError(NetErrorKind::kTlsFailure, 0, detail::TakeOpenSslErrorText("cannot create a TLS session")));
  }
  SSL_set_bio(ssl, bio, bio);
  if (!settings.serverName.empty()) {
    SSL_set_tlsext_host_name(ssl, settings.serverName.c_str());
    // The name is sent to the server in either case, but compared with the certificate only when
    // the chain is checked as well.
    if (useCa) SSL_set1_host(ssl, settings.serverName.c_str());
  }
  ssl_ = ssl;
  bool ok = handshake(false);
  // The pin is compared before this method returns, so the caller sends no data to a server whose
  // certificate differs. The peer certificate comes with its own reference, which is freed here.
  if (ok && !pin.empty()) {
    X509* peer = SSL_get1_peer_certificate(AsSsl(ssl_));
    const std::string actual = CertificateSha256(peer);
    X509_free(peer);
    if (actual != pin) {
      ok = fail(MakeSocketError(NetErrorKind::kTlsFailure, 0,
                                "the server certificate does not match the pinned fingerprint"));
    }
  }
  if (!ok) {
    SSL_free(AsSsl(ssl_));
    ssl_ = nullptr;
    brokenTls_ = true;
  }
  return ok;
}

void Stream::shutdown() {
  std::lock_guard<std::mutex> guard(fdMutex_);
  // The flag is set before the socket is shut down, so a reader that this wakes finds it and
  // reports a shutdown here rather than a close by the peer.
  shutDown_.store(true);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Stream::close() {
  std::lock_guard<std::mutex> guard(fdMutex_);
  if (ssl_ != nullptr) {
    // After shutdown() the socket can no longer send, so the close notice is left out.
    if (!shutDown_.load()) {
      ERR_clear_error();
      SSL_shutdown(AsSsl(ssl_));  // one close notice, without waiting for the peer's
      ERR_clear_error();
    }
    SSL_free(AsSsl(ssl_));
    ssl_ = nullptr;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second close, such as the destructor's, do nothing, and later reads and writes fail
    // as closed.
    fd_ = -1;
  }
  buffer_.clear();
  bufferStart_ = 0;
}

std::string Stream::peerAddress() const { return fd_ >= 0 ? base::GetPeerAddressText(fd_) : std::string(); }

}  // namespace korvel::platform::net
