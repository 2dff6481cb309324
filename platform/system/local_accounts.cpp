// SPDX-License-Identifier: Apache-2.0
#include "platform/system/local_accounts.h"

#include <pwd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvel::platform::system {

// Takes the range of ordinary user ids from a login.defs file and lists the password database's
// names within such a range. The functions share no state; the range passes between them as an
// argument.
UidRange ReadUidRange(const std::string& loginDefsPath) {
  UidRange range;
  std::ifstream file(loginDefsPath);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string key;
    std::string value;
    if (!(words >> key >> value) || key.starts_with('#')) continue;
    char* end = nullptr;
    errno = 0;
    const unsigned long number = std::strtoul(value.c_str(), &end, 10);
    // The whole word must be decimal: "1000x" stops at the x and is skipped, leaving the earlier
    // value.
    if (errno != 0 || end == value.c_str() || *end != '\0') continue;
    if (key == "UID_MIN") range.first = number;
    if (key == "UID_MAX") range.last = number;
  }
  return range;
}

bool ListLocalAccounts(const UidRange& range, std::vector<std::string>& names) {
  ::setpwent();
  bool ok = true;
  for (;;) {
    // getpwent returns null at the end and on failure alike; clearing errno first tells them
    // apart.
    errno = 0;
    const struct passwd* entry = ::getpwent();
    if (entry == nullptr) {
      // End of the database leaves errno alone (or sets ENOENT); anything else failed the walk.
      ok = errno == 0 || errno == ENOENT;
      break;
    }
    if (entry->pw_name == nullptr || entry->pw_name[0] == '\0') continue;
    if (entry->pw_uid >= range.first && entry->pw_uid <= range.last) names.emplace_back(entry->pw_name);
  }
  ::endpwent();
  return ok;
}

}  // namespace korvel::platform::system
