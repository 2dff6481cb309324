// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's log file KorvelAdmin.log in the Log folder of the Korvel folder.
#include <string>
#include <string_view>

#include "common/log_line_writer.h"

namespace korvel::common {

// "<common app data>/<name>", the common folder created when missing; empty when unavailable.
std::string GetLogFolderPath(const std::string& name);

class AdminLog {
 public:
  // The process-wide object, initialised on first use.
  static AdminLog& Instance();

  void Init();
  void SetPath(const std::string& path);
  bool Open();
  void Close();
  void Write(std::string_view text);
  std::string GetFolder() const;
  void SetEnabled(bool enabled);

 private:
  AdminLog() = default;
  LogLineWriter writer_;
  std::string folder_;
  bool enabled_ = true;
};

}  // namespace korvel::common
