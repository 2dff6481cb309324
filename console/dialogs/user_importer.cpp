// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/user_importer.h"

#include <algorithm>

#include "common/admin_log.h"

namespace korvel::console {

// Turns a list of account names into users, with one database write per ImportNext call. Empty
// names are dropped first, so the progress counts only names that are tried. The owner calls
// ImportNext until Done; next_ counts tries and imported_ successes, so they differ once a name
// fails.
UserImporter::UserImporter(common::CDBConnect& db, std::vector<std::string> names, std::string passwordValue)
    : db_(db), passwordValue_(std::move(passwordValue)) {
  for (std::string& name : names) {
    if (!name.empty()) names_.push_back(std::move(name));
  }
}

void UserImporter::ImportNext() {
  if (Done()) return;
  // next_ moves on before the write, so a failing name is not tried again.
  const std::string& name = names_[next_++];
  std::int32_t newId = 0;
  switch (db_.NewUser(newId, name, {}, name, passwordValue_)) {
    case common::kDbNameUsed:
      common::AdminLog::Instance().Write("This User Name is already in use.\nPlease choose another.   ");
      break;
    case common::kDbSuccess:
      ++imported_;
      break;
    default:
      common::AdminLog::Instance().Write(db_.GetErrorMessage());
      break;
  }
}

int UserImporter::Progress(int low, int high) const {
  if (high <= low) return low;
  if (names_.empty()) return high;
  const long long span = static_cast<long long>(high) - low;
  // From 0 to 100 with 3 names, one processed gives 33 and three give 100.
  const long long reached = low + span * static_cast<long long>(next_) / static_cast<long long>(names_.size());
  return static_cast<int>(std::clamp<long long>(reached, low, high));
}

QString UserImporter::StatusText() const {
  return imported_ == 1 ? QStringLiteral("1 user has been imported...")
                        : QStringLiteral("%1 users have been imported...").arg(imported_);
}

}  // namespace korvel::console
