// SPDX-License-Identifier: Apache-2.0
#include "common/admin_log.h"

#include "common/paths.h"
#include "platform/system/special_folders.h"

namespace korvel::common {

// Sends the console's log lines through one shared object to a LogLineWriter. The first call of
// Instance creates it and runs Init, which finds the folder and gives the writer its path; Write
// then passes text on while logging is enabled.
std::string GetLogFolderPath(const std::string& name) {
  const std::string common = GetCommonDataPath();
  return common.empty() ? std::string() : JoinPath(common, name);
}

AdminLog& AdminLog::Instance() {
  // The static is initialised once even if several threads arrive together, so nobody gets the
  // object before Init has finished.
  static AdminLog* log = [] {
    auto* created = new AdminLog();  // lives until exit; its file closes with the process
    created->Init();
    return created;
  }();
  return *log;
}

void AdminLog::Init() {
  folder_ = GetLogFolderPath("Korvel/Log");
  // The writer gets no path in this case, and GetFolder returns empty text.
  if (folder_.empty()) return;
  const std::string path = folder_ + "/KorvelAdmin.log";
  // The Korvel folder may be missing too: create both levels.
  if (!PathExists(path)) platform::sys::MakeFolders(folder_);
  writer_.SetPath(path);
}

void AdminLog::SetPath(const std::string& path) { writer_.SetPath(path); }

bool AdminLog::Open() { return writer_.Open(); }

void AdminLog::Close() { writer_.Close(); }

void AdminLog::Write(std::string_view text) {
  // SetEnabled changes only the flag; the file is closed by the next Write, which drops its text.
  if (!enabled_) {
    writer_.Close();
    return;
  }
  writer_.Write(text);
}

std::string AdminLog::GetFolder() const { return folder_; }

void AdminLog::SetEnabled(bool enabled) { enabled_ = enabled; }

}  // namespace korvel::common
