// SPDX-License-Identifier: Apache-2.0
#include "platform/net/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvel::platform::net {
namespace {

// Commands and replies are small writes that the peer waits for: they go out at once rather
// than wait for the acknowledgement of the previous one (which the peer delays by 40 ms).
void SendWithoutDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

using Clock = std::chrono::steady_clock;

// Stores the error as the last socket error and passes it on, so a failure fills both in one
// expression. A stopped listener and an accept timeout skip it and reach only the caller's error.
SocketError Record(const SocketError& error) {
  SetLastSocketError(error);
  return error;
}

// Resolves host and port for a stream socket; passive for a listener.
addrinfo* Resolve(const std::string& host, std::uint16_t port, bool passive, SocketError& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  // Without a host, a listener binds the IPv4 wildcard address only; otherwise both address
  // families are candidates.
  if (passive && host.empty()) hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int result = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
  if (result != 0) {
    error = Record(MakeSocketError(NetErrorKind::kAddress, 0, "cannot resolve \"" + host + "\": " + ::gai_strerror(result)));
    return nullptr;
  }
  // The caller frees the list with freeaddrinfo.
  return list;
}

}  // namespace

// Takes the first resolved address that can be both bound and listened on. When none can, the
// errno of the last attempt decides the error.
std::unique_ptr<Listener> Listener::Listen(const std::string& ip, std::uint16_t port, int backlog, SocketError& error) {
  addrinfo* list = Resolve(ip, port, true, error);
  if (list == nullptr) return nullptr;
  int fd = -1;
  int lastErrno = 0;
  for (addrinfo* entry = list; entry != nullptr && fd < 0; entry = entry->ai_next) {
    fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, entry->ai_protocol);
    if (fd < 0) {
      lastErrno = errno;
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0 || ::listen(fd, backlog > 0 ? backlog : 5) != 0) {
      // Saved before close, which may change errno.
      lastErrno = errno;
      ::close(fd);
      // Back to -1 so that the loop goes on to the next address.
      fd = -1;
    }
  }
  ::freeaddrinfo(list);
  if (fd < 0) {
    error = Record(MakeSocketError(lastErrno == EADDRINUSE || lastErrno == EADDRNOTAVAIL || lastErrno == EACCES
                                       ? NetErrorKind::kAddress
                                       : NetErrorKind::kOther,
                                   lastErrno, "cannot listen on port " + std::to_string(port) + ": " +
                                                  std::strerror(lastErrno)));
    return nullptr;
  }
  sockaddr_storage bound{};
  socklen_t boundSize = sizeof bound;
  // For port 0 the system picks a free port, which getsockname reveals. If that call fails, the
  // requested number stays.
  std::uint16_t actualPort = port;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundSize) == 0) {
    if (bound.ss_family == AF_INET) actualPort = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (bound.ss_family == AF_INET6) actualPort = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  }
  // Polled next to the listening socket, so that stop() can wake an accept that waits without a
  // deadline.
  const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    error = Record(MakeSocketError(NetErrorKind::kOther, errno));
    ::close(fd);
    return nullptr;
  }
  error = {};
  return std::unique_ptr<Listener>(new Listener(fd, wakeFd, actualPort));
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// The flag is set before the write, so a woken accept finds it set. accept does not read the
// counter, which therefore stays readable and wakes every waiting accept.
void Listener::stop() {
  stopped_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

std::unique_ptr<Stream> Listener::accept(SocketError& error, std::chrono::milliseconds timeout) {
  const bool hasDeadline = timeout.count() >= 0;
  // A negative timeout means no deadline; the value computed here is then unused.
  const auto deadline = Clock::now() + (hasDeadline ? timeout : std::chrono::milliseconds(0));
  for (;;) {
    if (stopped_.load()) {
      error = MakeSocketError(NetErrorKind::kConnectionGone, 0, "the listener was stopped");
      return nullptr;
    }
    // Tried before the wait, so a timeout of 0 still takes a connection that is already queued.
    // The socket does not block: if another thread took the connection first, this one gets EAGAIN
    // and polls.
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client >= 0) {
      error = {};
      SendWithoutDelay(client);
      return std::make_unique<Stream>(client);
    }
    // An aborted connection concerns that peer only, so the next one is tried.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = Record(MakeSocketError(NetErrorKind::kOther, errno));
      return nullptr;
    }
    int waitMs = -1;
    if (hasDeadline) {
      // Computed anew each round, so interruptions do not extend the wait. Fractions are cut: with
      // 0.9 ms left the result is 0 and the call times out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        error = MakeSocketError(NetErrorKind::kTimeOut, 0, "no connection arrived in time");
        return nullptr;
      }
      waitMs = static_cast<int>(left);
    }
    // Which entry became ready is not examined; the next round tests the stop flag first and then
    // accepts.
    pollfd entries[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(entries, 2, waitMs) < 0 && errno != EINTR) {
      error = Record(MakeSocketError(NetErrorKind::kOther, errno));
      return nullptr;
    }
  }
}

// Tries the resolved addresses in order until one connects, then optionally starts TLS on it. One
// deadline covers all attempts and begins after the name is resolved.
std::unique_ptr<Stream> Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                                const TlsClientSettings* tls, SocketError& error) {
  addrinfo* list = Resolve(host, port, false, error);
  if (list == nullptr) return nullptr;
  const bool hasDeadline = timeout.count() >= 0;
  const auto deadline = Clock::now() + (hasDeadline ? timeout : std::chrono::milliseconds(0));
  // Each failed address overwrites this, so the last one's reason is reported.
  SocketError failure = MakeSocketError(NetErrorKind::kAddress, 0, "no address for \"" + host + "\"");
  std::unique_ptr<Stream> stream;
  for (addrinfo* entry = list; entry != nullptr && !stream; entry = entry->ai_next) {
    const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, entry->ai_protocol);
    if (fd < 0) {
      failure = MakeSocketError(NetErrorKind::kOther, errno);
      continue;
    }
    int result = ::connect(fd, entry->ai_addr, entry->ai_addrlen);
    int problem = result == 0 ? 0 : errno;
    // An interrupted connect carries on in the background, so it is waited for like one in
    // progress instead of being called again.
    while (problem == EINPROGRESS || problem == EINTR) {
      int waitMs = -1;
      if (hasDeadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
          problem = ETIMEDOUT;
          break;
        }
        waitMs = static_cast<int>(left);
      }
      pollfd entryPoll{fd, POLLOUT, 0};
      const int ready = ::poll(&entryPoll, 1, waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        problem = ready == 0 ? ETIMEDOUT : errno;
        break;
      }
      // Writable only means the attempt has ended. SO_ERROR tells how: 0 leaves the loop as
      // connected, another value is the reason it failed.
      socklen_t size = sizeof problem;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &size) != 0) problem = errno;
    }
    if (problem != 0) {
      // Covers both the deadline above and a timeout reported by the system.
      failure = problem == ETIMEDOUT
                    ? MakeSocketError(NetErrorKind::kTimeOut, problem, "cannot connect to " + host + ":" +
                                                                           std::to_string(port) + " in time")
                    : MakeSocketError(NetErrorKind::kConnectionGone, problem,
                                      "cannot connect to " + host + ":" + std::to_string(port) + ": " +
                                          std::strerror(problem));
      ::close(fd);
      continue;
    }
    SendWithoutDelay(fd);
    stream = std::make_unique<Stream>(fd);
  }
  ::freeaddrinfo(list);
  if (!stream) {
    error = Record(failure);
    return nullptr;
  }
  if (tls != nullptr) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // TLS gets what the connection left over: of 5000 ms with 1800 used, 3200 remain. The floor of
    // 1 ms keeps a used-up deadline from passing zero or a negative value.
    stream->setReadTimeout(hasDeadline ? std::max(left, std::chrono::milliseconds(1)) : kNoTimeout);
    if (!stream->startClientTls(*tls)) {
      error = stream->lastError();
      return nullptr;
    }
    // The limit was for the handshake; later reads start without one.
    stream->setReadTimeout(kNoTimeout);
  }
  error = {};
  return stream;
}

}  // namespace korvel::platform::net
