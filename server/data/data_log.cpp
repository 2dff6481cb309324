// SPDX-License-Identifier: Apache-2.0
#include "server/data/data_log.h"

#include "server/config/server_log_file.h"

namespace korvel::server {

// An empty writer selects the shared server log; a writer that is set takes the line instead.
void WriteDataLog(const std::function<void(const std::string&)>& writer, const std::string& text) {
  if (writer) {
    writer(text);
    return;
  }
  ServerLogFile::Instance().Write(text);
}

}  // namespace korvel::server
