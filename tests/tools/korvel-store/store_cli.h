// SPDX-License-Identifier: Apache-2.0
#pragma once
// korvel-store as a test drives it: one user's client with a home of its own (settings, store,
// temporary folder), each command a child process with its standard output and error apart.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace korvel::testing {

struct CliResult {
  int status = -1;  // -1: did not end within the time-out (killed)
  std::string out;
  std::string err;
};

class StoreCli {
 public:
  StoreCli();
  const std::string& storePath() const { return store_; }
  const std::string& home() const { return home_.path(); }
  std::vector<std::string> Environment() const;

  // korvel-store --store <this store> --exact-address <args...>, to its end (bounded).
  CliResult Run(const std::vector<std::string>& args, const std::string& input = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;
  // The same started in the background; its output is dropped.
  pid_t Start(const std::vector<std::string>& args) const;

  // A file with these bytes in the home folder; its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;

 private:
  TempFolder home_;
  std::string store_;
};

}  // namespace korvel::testing
