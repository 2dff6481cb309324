// SPDX-License-Identifier: Apache-2.0
#pragma once
// A user of the add-in in a fresh temporary home: $HOME, $XDG_CONFIG_HOME (the user key and the
// user's KorvelClient.ini), $XDG_STATE_HOME and $XDG_RUNTIME_DIR point into it for the life of
// the object; the previous values come back afterwards.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace korvel::testing {

class UserEnvironment {
 public:
  UserEnvironment() {
    for (const auto& [name, folder] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/config"},
                                       {"XDG_STATE_HOME", "/state"}, {"XDG_RUNTIME_DIR", "/runtime"}}) {
      const char* previous = std::getenv(name);
      saved_.push_back({name, previous ? std::optional<std::string>(previous) : std::nullopt});
      const std::string path = home_.path() + folder;
      ::setenv(name, path.c_str(), 1);
    }
    MakeFolder(home_.path() + "/runtime");
  }
  ~UserEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  UserEnvironment(const UserEnvironment&) = delete;
  UserEnvironment& operator=(const UserEnvironment&) = delete;

  const std::string& home() const { return home_.path(); }
  std::string configFolder() const { return home_.path() + "/config/korvel"; }
  std::string userKeyFile() const { return configFolder() + "/user.key"; }
  std::string runtimeFolder() const { return home_.path() + "/runtime"; }

 private:
  static void MakeFolder(const std::string& path);
  TempFolder home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace korvel::testing
