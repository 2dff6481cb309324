// SPDX-License-Identifier: Apache-2.0
#include "tests/support/addin/user_environment.h"

#include <sys/stat.h>

namespace korvel::testing {

// Makes one level only, open to its owner alone; the parent must exist.
void UserEnvironment::MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0700); }

}  // namespace korvel::testing
