// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server's log file KorvelServer.log in <Korvel folder>/Log. Lines are written only while
// the ServerLog switch is on; while the console holds the named object
// "Global\\KORVEL_SERVER_LOG" the switch is read again from KorvelServer.ini before each line.
// Lines are serialised by the writer's own lock (never ServerLock), and a line that cannot be
// written is dropped.
#include <atomic>
#include <string>
#include <string_view>

#include "common/log_line_writer.h"
#include "server/config/server_ini_file.h"

namespace korvel::server {

class ServerLogFile {
 public:
  // The process-wide writer, initialised on first use.
  static ServerLogFile& Instance();

  // A writer of its own, for the files under the current common application-data folder.
  ServerLogFile();
  ServerLogFile(const ServerLogFile&) = delete;
  ServerLogFile& operator=(const ServerLogFile&) = delete;

  // A non-empty path closes the file and becomes the path; an empty path changes nothing.
  void SetPath(const std::string& path);
  std::string Path() const { return writer_.Path(); }
  bool Open();
  void Close();
  bool IsOpen() const { return writer_.IsOpen(); }
  // Closes the file; the next line opens the path again, so a rotated log gets a new file.
  void Reopen() { writer_.Close(); }

  // The logging switch, read again from the settings file when the console's named object
  // is held at this moment.
  bool TestSignal();
  bool IsEnabled() const { return enabled_.load(); }

  // One line "<time> :<text>", or nothing while logging is off.
  void Write(std::string_view text);

 private:
  ServerIniFile ini_;
  common::LogLineWriter writer_;
  std::atomic<bool> enabled_{false};
};

}  // namespace korvel::server
