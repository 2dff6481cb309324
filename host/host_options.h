// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command line of KorvelHost.
#include <optional>
#include <string>
#include <vector>

namespace korvel::host {

// The version text the host reports to its add-ins unless --host-version names another; its
// major version (16) gives them the ribbon.
inline constexpr const char* kDefaultHostVersion = "16.0.0.0";

struct HostOptions {
  std::string storePath;  // empty: the user's default store
  std::string hostVersion = kDefaultHostVersion;
  bool help = false;
  // --register MODULE / --unregister MODULE: the module's own registration (its DllInstall for
  // the user, or with --machine its DllRegisterServer / DllUnregisterServer), then exit.
  std::string registerModule;
  std::string unregisterModule;
  bool machine = false;
};

// The options, or nothing with the reason (an unknown argument, a switch without its value).
std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& arguments, std::string& error);

// What --help prints.
std::string HostUsage();

}  // namespace korvel::host
