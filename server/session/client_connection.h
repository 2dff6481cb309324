// SPDX-License-Identifier: Apache-2.0
#pragma once
// One accepted client connection: owns the stream, the data access and the command session,
// and carries out each operation code on the socket (Execute). Run() is the client thread's
// loop: read a line, dispatch, execute, until the peer leaves, the connection fails, it stays
// idle too long or the server stops.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/stream.h"
#include "server/session/command_session.h"
#include "server/session/session_data_ops.h"
#include "server/session/session_environment.h"

namespace korvel::server {

// Why Run() ended.
enum class SessionEnd {
  kPeerClosed,     // the client closed the connection (or it was shut down here)
  kSocketError,    // a read or write failed
  kIdle,           // no command within the idle limit
  kProtocolError,  // a line without end above 64 KiB, an unreadable frame, a cut body
  kStopped,        // the stop flag was set
};

class CClientConnection {
 public:
  CClientConnection(std::unique_ptr<platform::net::Stream> stream, std::unique_ptr<ISessionDataOps> data,
                    SessionEnvironment& environment, ConnectionNumber connection);
  // Releases the connection's user entry and closes the socket.
  ~CClientConnection();
  CClientConnection(const CClientConnection&) = delete;
  CClientConnection& operator=(const CClientConnection&) = delete;

  // Carries out one operation code -> 0 (go on reading lines) or -1 (end the session).
  int Execute(std::int32_t operationCode);
  // Dispatch and Execute of one received line.
  int HandleLine(const std::string& line);
  // The loop of the client thread. stopFlag may be null.
  SessionEnd Run(const std::atomic<bool>* stopFlag = nullptr);

  // Writes a 4-byte little-endian value raw in place of a frame -> 0, or -1 when the
  // connection is gone.
  int SendCode(std::int32_t value);
  // Failure of an upload: discard input, send "NO\x06", log.
  void LogReceiveError(const std::string& text);
  // True when the last stream error means the connection is gone (logs and closes then).
  bool CheckConnectionLost();
  std::string FormatLogPrefix() const;

  CCommandSession& Session() { return session_; }
  platform::net::Stream& Stream() { return *stream_; }
  ConnectionNumber Number() const { return connection_; }
  const std::string& LastErrorText() const { return lastErrorText_; }
  std::int32_t LoggedInUserID() const { return loggedInUserId_; }

 private:
  bool Send(const std::string& text);
  int ReadBody(bool commit);
  int ReceiveUpload(bool isNew);
  // GetItem's frame: its head, then its data in pieces.
  int SendItemFrame();
  void WriteLogLine();
  void Log(const std::string& text);
  int EndSession(SessionEnd reason);

  SessionEnd endReason_ = SessionEnd::kPeerClosed;
  std::int32_t operationCode_ = -1;
  std::string lastErrorText_;
  std::unique_ptr<platform::net::Stream> stream_;
  std::unique_ptr<ISessionDataOps> data_;
  SessionEnvironment& environment_;
  ConnectionNumber connection_;
  CCommandSession session_;
  std::int32_t loggedInUserId_ = 0;
};

}  // namespace korvel::server
