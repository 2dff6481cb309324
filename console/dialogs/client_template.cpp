// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/client_template.h"

#include <sys/stat.h>

#include "common/paths.h"
#include "common/settings/profile_file.h"
#include "console/dialogs/listen_settings.h"
#include "platform/base/local_address.h"

namespace korvel::console {

// Writes the address and port for clients into the client setup file. It first checks that the
// folder is there, then settles the address, then changes two keys through ProfileFile::Update. A
// missing folder has its own result and leaves error untouched.
ClientTemplateResult WriteClientTemplate(const std::string& programFolder, const std::string& address, int port,
                                         std::string& error) {
  const std::string folder = common::JoinPath(programFolder, "KorvelClient");
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ClientTemplateResult::kNoFolder;
  // An all-interfaces address only makes sense for listening; a client needs one it can connect
  // to.
  const std::string server = IsAllInterfaces(address) ? platform::base::GetLocalAddress() : address;
  const bool written = common::ProfileFile::Update(
      common::JoinPath(folder, "KorvelClient.in_"),
      [&](common::ProfileFile& file) {
        file.Set("Connection", "Servers", server);
        file.Set("Connection", "DefaultPort", std::to_string(port));
      },
      &error);
  return written ? ClientTemplateResult::kWritten : ClientTemplateResult::kFailed;
}

}  // namespace korvel::console
