// SPDX-License-Identifier: Apache-2.0
#pragma once
// A connected byte stream, plain TCP (or any connected socket) or TLS over it, with one receive
// buffer shared by line reads and byte reads. All waits go through poll with the stream's
// deadlines; shutdown() may be called from another thread to end a blocked read or write.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/line_scanner.h"
#include "platform/net/socket_error.h"
#include "platform/net/tls.h"

namespace korvel::platform::net {

// No deadline: wait until data arrives or the stream is shut down.
inline constexpr std::chrono::milliseconds kNoTimeout{-1};

enum class ReadLineResult {
  kLine,      // line holds one line without its line end
  kTooLong,   // an overlong line was dropped up to its end; the stream is still usable
  kOverflow,  // too many bytes without a line end; lastError() is set, close the stream
  kFailed,    // nothing read: lastError() tells connection gone, time-out or TLS failure
};

class Stream {
 public:
  // Takes ownership of a connected socket (made non-blocking and close-on-exec here).
  explicit Stream(int fd);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // TLS handshakes, within the read deadline (or 30 s when none is set). On failure the
  // stream is unusable and lastError() tells why.
  bool startServerTls(const TlsServerContext& context);
  bool startClientTls(const TlsClientSettings& settings);
  bool isTls() const { return ssl_ != nullptr; }

  void setReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
  void setWriteTimeout(std::chrono::milliseconds timeout) { writeTimeout_ = timeout; }
  std::chrono::milliseconds readTimeout() const { return readTimeout_; }
  // TCP keepalive with the given idle time, probe interval and probe count.
  bool setKeepAlive(bool on, int idleSeconds = 60, int intervalSeconds = 10, int probes = 5);
  void setLineLimits(LineLimits limits) { scanner_.setLimits(limits); }

  // Writes every byte or fails (lastError()); partial writes are continued.
  bool writeAll(const void* data, std::size_t size);
  // Writes the text followed by CR LF in one piece.
  bool writeLine(std::string_view text);

  // Up to size bytes: buffered ones first, else what one receive gives within the read
  // deadline. Returns the count (> 0), or 0 when nothing came (lastError() says why).
  std::size_t read(void* buffer, std::size_t size);
  // Exactly size bytes unless the stream fails first; returns the count read.
  std::size_t readExact(void* buffer, std::size_t size);
  // One line ending at LF (an optional CR before it is dropped). The read time-out counts
  // from the call for the whole line, so a peer that trickles bytes without a line end cannot
  // hold the read open beyond it.
  ReadLineResult readLine(std::string& line);
  // The same against a deadline the caller fixed (several lines read as one wait); none: no
  // deadline.
  ReadLineResult readLine(std::string& line, std::optional<std::chrono::steady_clock::time_point> deadline);
  // The deadline of a read that starts now: now plus the read time-out, none without one.
  std::optional<std::chrono::steady_clock::time_point> readDeadlineFromNow() const;
  // Drops the buffered bytes and whatever has already arrived, without waiting.
  void discardInput();
  // True when a read would find something at once or within the time-out (bytes buffered here
  // or in TLS, bytes arriving, or the end of the connection, which the read then reports);
  // false when nothing came in that time. Sets no error.
  bool waitReadable(std::chrono::milliseconds timeout);
  // Frees the receive buffer while nothing is buffered (an idle connection holds none).
  void releaseBuffer();
  // Any thread, without waiting: true when the peer has closed its side of the connection (or
  // it failed, or was shut down here), whatever is still buffered.
  bool peerClosed();
  std::size_t bufferedBytes() const { return buffer_.size() - bufferStart_; }

  // From any thread: ends blocked and later reads and writes with "connection gone". The
  // socket stays open until its owner closes it, so its number is never reused under a reader.
  void shutdown();
  bool isShutDown() const { return shutDown_.load(); }
  // Owner only: closes the socket (a TLS stream first sends its close notice).
  void close();

  int fd() const { return fd_; }
  // Peer address as text (IPv4 dotted or IPv6), empty when it has none.
  std::string peerAddress() const;
  const SocketError& lastError() const { return lastError_; }
  void clearError() { lastError_ = {}; }

 private:
  enum class Want { kRead, kWrite };
  bool fail(const SocketError& error);
  bool waitFor(Want want, std::chrono::steady_clock::time_point deadline, bool hasDeadline);
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;
  // > 0, or 0 with lastError set.
  std::ptrdiff_t receiveSome(void* buffer, std::size_t size, const Deadline& deadline);
  bool fillBuffer(const Deadline& deadline);
  bool handshake(bool server);

  int fd_ = -1;
  void* ssl_ = nullptr;     // SSL*
  bool brokenTls_ = false;  // a handshake failed: the stream carries nothing any more
  std::mutex fdMutex_;      // close() against shutdown() from another thread
  std::atomic<bool> shutDown_{false};
  std::chrono::milliseconds readTimeout_ = kNoTimeout;
  std::chrono::milliseconds writeTimeout_ = kNoTimeout;
  std::vector<std::uint8_t> buffer_;
  std::size_t bufferStart_ = 0;
  LineScanner scanner_;
  SocketError lastError_;
};

}  // namespace korvel::platform::net
