// SPDX-License-Identifier: Apache-2.0
#pragma once
// End-to-end test helpers: a configured data folder made by korvel-setup, the real
// KorvelServer program started in it, and a protocol client over plain TCP or TLS.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/stream.h"
#include "platform/system/child_process.h"
#include "tests/support/temp_folder.h"

namespace korvel::testing {

using std::chrono::milliseconds;

// A port that was free a moment ago on 127.0.0.1.
std::uint16_t FreePort();

// A data folder with a default configuration (korvel-setup) and the admin password "secret".
class ServerConfig {
 public:
  ServerConfig();
  const std::string& dataFolder() const { return folder_.path(); }
  std::string korvelFolder() const { return dataFolder() + "/Korvel"; }
  std::string iniFile() const { return korvelFolder() + "/KorvelServer.ini"; }
  std::string databaseFile() const { return korvelFolder() + "/Data/Korvel.db"; }
  std::string certificateFile() const { return korvelFolder() + "/tls/KorvelServer.crt"; }
  std::string serverLogFile() const { return korvelFolder() + "/Log/KorvelServer.log"; }
  std::string eventLogFile() const { return dataFolder() + "/events.log"; }
  std::string stderrFile() const { return dataFolder() + "/stderr.txt"; }

  // The Settings row's listen values.
  void SetListen(int useSsl, std::int64_t port, std::int64_t sslPort);
  // Both ports free: plain and TLS. Returns them.
  std::pair<std::uint16_t, std::uint16_t> UseFreePorts(int useSsl = 2);
  void SetIni(const std::string& section, const std::string& key, const std::string& value);

  std::string ServerLog() const;
  // Waits until the server log holds the text count times (bounded).
  bool WaitForLog(const std::string& text, int count, milliseconds timeout) const;
  std::string EventLog() const;
  std::string Stderr() const;

  // Environment for the programs: this folder as the common data folder, the pid-file
  // service manager, events copied to eventLogFile().
  std::vector<std::string> Environment() const;

 private:
  TempFolder folder_;
};

// Runs a program to its end (bounded); the exit status, or -1 when it did not end in time
// (it is killed then) or could not start.
using platform::sys::RunToEnd;

// One KorvelServer process in the foreground.
class ServerProcess {
 public:
  explicit ServerProcess(const ServerConfig& config, std::vector<std::string> args = {});
  // Kills the process if it still runs (a failed test), and reaps it.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until a TCP connect to the port succeeds (true) or the process ended (false).
  bool WaitUntilListening(std::uint16_t port, milliseconds timeout = milliseconds(15000));
  void Signal(int signal);
  // The exit status once the process ended within the time-out.
  std::optional<int> WaitExit(milliseconds timeout);
  bool Running();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A protocol client.
class ProtocolClient {
 public:
  // Plain when certificateFile is empty, else TLS pinned to that certificate. Null when the
  // connect fails.
  static std::unique_ptr<ProtocolClient> Connect(std::uint16_t port, const std::string& certificateFile = {},
                                                 std::string* error = nullptr);
  // Plain, from another loopback address (127.0.0.2 and so on), as a client on another machine
  // would come. Null when the connect fails.
  static std::unique_ptr<ProtocolClient> ConnectFrom(const std::string& sourceAddress, std::uint16_t port);
  bool Send(const std::string& text);
  // The next line, or nothing when none came within the time-out.
  std::optional<std::string> Receive(milliseconds timeout = milliseconds(10000));
  // Sends a command and returns its one-line reply (empty when none came).
  std::string Command(const std::string& text);
  bool WriteBytes(const std::string& bytes);
  // True when the server closed the connection within the time-out.
  bool WaitClosed(milliseconds timeout);
  platform::net::Stream& stream() { return *stream_; }

 private:
  std::unique_ptr<platform::net::Stream> stream_;
};

}  // namespace korvel::testing
