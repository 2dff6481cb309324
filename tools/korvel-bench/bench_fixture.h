// SPDX-License-Identifier: Apache-2.0
#pragma once
// The generated database the scenarios run on: users who own folders full of items, and shares
// so that each user sees the folders of a few others as well. Written straight into the
// database (and the item store's folders) before the server starts.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/database/connection.h"

namespace korvel::bench {

struct FixtureShape {
  int users = 200;
  int foldersPerUser = 10;
  int sharesPerUser = 4;  // other users whose folders each user sees
  int itemsPerFolder = 100;
  int itemBytes = 2048;
  int extraUsers = 0;  // users without folders of their own (they see shares only)
  bool itemsInFiles = true;
  std::string itemPath;  // the item store's root ("<root><folder id>/<file>")
  bool withIndexes = true;  // false: drops the schema's look-up indexes
};

struct FixtureUser {
  std::string name;
  std::int32_t id = 0;
  std::vector<std::int32_t> ownFolders;
};

struct Fixture {
  std::string password;
  std::vector<FixtureUser> users;
  std::int64_t items = 0;
  double seconds = 0;
};

// Writes the fixture in one transaction. Throws on failure.
Fixture BuildFixture(platform::db::Connection& connection, const FixtureShape& shape);

// Deterministic item bytes of the given size (distinct per seed).
std::vector<std::uint8_t> ItemBytes(std::size_t size, std::uint32_t seed);

}  // namespace korvel::bench
