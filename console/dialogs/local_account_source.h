#pragma once
// Where the configuration wizard and the user import wizard find the machine's local accounts:
// the ordinary accounts of the password database, those whose user id lies between UID_MIN and
// UID_MAX of /etc/login.defs. Tests hand the wizards a fixed list instead.
//
// Thread rule: UI thread only.
#include <string>
#include <vector>

namespace korvel::console {

class LocalAccountSource {
 public:
  virtual ~LocalAccountSource() = default;
  // Appends the account names in the order of the password database. False when the list could
  // not be read to its end (names then holds what was read).
  virtual bool List(std::vector<std::string>& names) = 0;
};

// The machine's own accounts.
LocalAccountSource& SystemLocalAccounts();

}  // namespace korvel::console
