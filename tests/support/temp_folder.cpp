// SPDX-License-Identifier: Apache-2.0
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvel::testing {

// Makes and removes temporary folders, points an environment variable at a folder for a scope, and
// reads and writes whole files in binary. TempFolder owns its folder from constructor to
// destructor. Both CommonAppDataScope constructors settle path_ and then call Enter, which saves
// the old value that the destructor puts back.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X characters in place, so pattern now holds the real folder name.
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// folder_ is declared before path_, so it is built first and its path can be copied here.
CommonAppDataScope::CommonAppDataScope() : folder_(std::in_place), path_(folder_->path()) { Enter(); }

CommonAppDataScope::CommonAppDataScope(const std::string& folder) : path_(folder) { Enter(); }

void CommonAppDataScope::Enter() {
  if (const char* old = std::getenv("KORVEL_COMMON_APPDATA")) {
    previous_ = old;
    hadPrevious_ = true;
  }
  ::setenv("KORVEL_COMMON_APPDATA", path_.c_str(), 1);
}

CommonAppDataScope::~CommonAppDataScope() {
  // The flag keeps an unset variable apart from one set to an empty string, which previous_ alone
  // could not do.
  if (hadPrevious_) {
    ::setenv("KORVEL_COMMON_APPDATA", previous_.c_str(), 1);
  } else {
    ::unsetenv("KORVEL_COMMON_APPDATA");
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace korvel::testing
