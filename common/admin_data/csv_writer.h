// SPDX-License-Identifier: Apache-2.0
#pragma once
// Writes one exported table as a comma-separated file (UTF-8, CR LF line ends). The file is
// written under a temporary name beside the target and renamed over it when complete, so an
// export that fails half-way leaves an existing file as it was.
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/replace_file.h"

namespace korvel::common {

class CDBConnect;

class CCsvWriter {
 public:
  explicit CCsvWriter(CDBConnect& connection);
  ~CCsvWriter();
  CCsvWriter(const CCsvWriter&) = delete;
  CCsvWriter& operator=(const CCsvWriter&) = delete;

  // 1 the output is open (under its temporary name), 0 it could not be created.
  int Open(const std::string& path);
  // 0 the file was written (a table without rows gives the header alone); -1 the file could not
  // be created or written, or the table could not be read (CDBConnect::GetErrorMessage says
  // why); the target is then left as it was.
  int ExportTable(std::string_view tableName, const std::string& path);

 private:
  bool Write(std::string_view text);
  bool Finish();
  void Discard();

  CDBConnect& connection_;
  int folderFd_ = -1;
  std::string name_;
  std::optional<platform::sys::FileReplacement> replacement_;
};

}  // namespace korvel::common
