// SPDX-License-Identifier: Apache-2.0
#pragma once
// Process globals of the server that sessions and the data access read: filled once at
// start-up (before any client thread exists) and read-only afterwards, except the stop flag.
#include <atomic>
#include <cstdint>
#include <string>

namespace korvel::server {

struct ServerGlobalData {
  std::string schemaVersion;         // Settings.Version
  std::int32_t itemTypeForStore = 0; // non-zero: item data in Items.Data; zero: in files
  std::string itemPath;              // Settings.ItemPath, the item root
};

// The process's global data (set at start-up by the server process).
ServerGlobalData& ServerGlobals();

// Set when the server stops; client threads test it.
std::atomic<bool>& ServerStopFlag();

}  // namespace korvel::server
