// SPDX-License-Identifier: Apache-2.0
#pragma once
// Imports local accounts as users, one name per step, so that a window can show its progress
// between steps and stay responsive. Each account becomes a user of that name (as user name and
// full name) with an empty e-mail and the given stored password: "-1" (the operating system
// checks the password) or empty (no password). A name already used by a user, or a failed write,
// is written to the console log and the import goes on with the next name.
//
// Thread rule: the thread of the connection (the console's UI thread).
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "common/admin_data/db_connect.h"

namespace korvel::console {

// The stored password of an imported account.
inline constexpr char kCheckedBySystemPassword[] = "-1";

class UserImporter {
 public:
  // The connection must stay open for the importer's life. Empty names are skipped.
  UserImporter(common::CDBConnect& db, std::vector<std::string> names, std::string passwordValue);

  bool Done() const { return next_ >= names_.size(); }
  // Imports the next name (nothing once Done).
  void ImportNext();

  std::size_t total() const { return names_.size(); }
  std::size_t processed() const { return next_; }
  int imported() const { return imported_; }
  // The position between low and high that the names processed so far reach; never outside.
  int Progress(int low, int high) const;
  // "%d user has been imported..." or "%d users have been imported...".
  QString StatusText() const;

 private:
  common::CDBConnect& db_;
  std::vector<std::string> names_;
  std::string passwordValue_;
  std::size_t next_ = 0;
  int imported_ = 0;
};

}  // namespace korvel::console
