// SPDX-License-Identifier: Apache-2.0
#pragma once
// Appends time-stamped lines to a log file: "<prefix><text>\n", each line feed stored as CR LF
// (as a text-mode file stores it). Shared by the console's and the server's log files.
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/clock.h"

namespace korvel::common {

// "%Y-%m-%d:%H:%M:%S :" of the local time of t, whatever the locale.
std::string FormatLogTime(platform::base::SystemTime t);

class LogLineWriter {
 public:
  LogLineWriter() = default;
  explicit LogLineWriter(std::string path);
  ~LogLineWriter();
  LogLineWriter(const LogLineWriter&) = delete;
  LogLineWriter& operator=(const LogLineWriter&) = delete;

  // A non-empty path closes the current file and becomes the path; an empty one changes nothing.
  void SetPath(const std::string& path);
  std::string Path() const;
  // Opens (creating) the file for appending; false when the path is empty or it cannot be opened.
  bool Open();
  void Close();
  bool IsOpen() const;
  // Appends one line, opening the file first when needed; a failed write closes the file so
  // that the next write opens it again. False when the text was dropped.
  bool Write(std::string_view text);

 private:
  bool OpenLocked();
  void CloseLocked();

  mutable std::mutex mutex_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace korvel::common
