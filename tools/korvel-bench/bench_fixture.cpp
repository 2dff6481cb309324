// SPDX-License-Identifier: Apache-2.0
#include "tools/korvel-bench/bench_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/password.h"
#include "common/schema/schema_tables.h"
#include "common/time_text.h"
#include "server/data/item_file_store.h"

namespace korvel::bench {

namespace {

using platform::db::Value;

// Fills a database with users, folders, items and access rows in a shape chosen by the caller, and
// returns the IDs and the login data needed to use them. Users come first because folders, items
// and shares refer to their IDs. The rows and index changes belong to one transaction, and a
// failed statement throws before the commit. Item files are written directly to disk, outside that
// transaction.
constexpr std::int32_t kOwnerLevel = 15;  // read, create, edit, delete
constexpr std::int32_t kShareLevel = 1;   // read

// Throws instead of returning a status, so BuildFixture is left at the first failed statement and
// does not reach its commit.
void Exec(platform::db::Connection& c, std::string_view sql, const platform::db::Params& params) {
  if (!c.exec(sql, params)) throw std::runtime_error("fixture: " + c.lastError().text);
}

std::int32_t Insert(platform::db::Connection& c, std::string_view sql, const platform::db::Params& params) {
  std::int64_t id = 0;
  if (!c.insertReturningId(sql, params, id)) throw std::runtime_error("fixture: " + c.lastError().text);
  return static_cast<std::int32_t>(id);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("fixture: cannot write " + path);
}

}  // namespace

// The same size and seed give the same bytes, so fixtures of one shape hold equal item contents
// from run to run.
std::vector<std::uint8_t> ItemBytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // The added 1 makes seed 0 start from 1. From 0 the shifts and exclusive-ors below would give 0
  // for ever.
  std::uint32_t x = seed * 2654435761u + 1u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

Fixture BuildFixture(platform::db::Connection& c, const FixtureShape& shape) {
  const auto started = std::chrono::steady_clock::now();
  Fixture fixture;
  fixture.password = "bench-pw";
  // Hashed once and stored for each user, so they share one password and the cost of hashing does
  // not grow with their number.
  const std::string digest = common::HashPassword(fixture.password);
  const std::string stamp = common::MakeTimeStamp();
  server::CItemFileStore store(shape.itemPath);

  platform::db::Transaction transaction(c);
  if (!transaction.started()) throw std::runtime_error("fixture: " + c.lastError().text);
  // The extra users get the highest indexes, from shape.users on. The folder loop stops before
  // them, so they own nothing.
  const int totalUsers = shape.users + shape.extraUsers;
  for (int u = 0; u < totalUsers; ++u) {
    FixtureUser user;
    char name[32];
    // Pads to four digits: user 7 is "bench0007".
    std::snprintf(name, sizeof name, "bench%04d", u);
    user.name = name;
    user.id = Insert(c, "insert into Users(UserName,FullName,Email,strPassword,ADAuth) values(?,?,?,?,0)",
                     {user.name, "Bench User " + std::to_string(u), user.name + "@bench.invalid", digest});
    fixture.users.push_back(std::move(user));
  }
  std::uint32_t seed = 0;
  for (int u = 0; u < shape.users; ++u) {
    FixtureUser& user = fixture.users[static_cast<std::size_t>(u)];
    for (int f = 0; f < shape.foldersPerUser; ++f) {
      const std::int32_t folder =
          Insert(c,
                 "insert into Folders(FolderName,FolderType,FolderTypeEx,Description,ShowItemCount,SaveAsRivader,"
                 "Parent,UserID,SystemFolder,InheritParentAccess,LastItemUpdate) values(?,0,0,'',0,0,0,?,0,0,?)",
                 {user.name + " folder " + std::to_string(f), user.id, stamp});
      user.ownFolders.push_back(folder);
      Exec(c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,?)",
           {user.id, folder, kOwnerLevel});
      // The folder's directory is named by its new ID, so it can be made only after the insert,
      // and it must exist before the first file is written.
      if (shape.itemsInFiles && shape.itemsPerFolder > 0) std::filesystem::create_directories(store.FolderDirectory(folder));
      for (int i = 0; i < shape.itemsPerFolder; ++i) {
        // The seed is raised before use and runs on across folders and users, so the first item
        // has seed 1 and no folder starts the series again.
        std::vector<std::uint8_t> bytes = ItemBytes(static_cast<std::size_t>(shape.itemBytes), ++seed);
        // Taken now because the other branch moves the bytes away before the statement runs.
        const auto size = static_cast<std::int32_t>(bytes.size());
        if (shape.itemsInFiles) {
          const std::string file = server::CItemFileStore::NewStoreFileName();
          WriteFile(store.FolderDirectory(folder) + "/" + file, bytes);
          // Here the Data column holds the file's name and DataSize the length of its contents; in
          // the other branch Data holds the bytes themselves.
          Exec(c, "insert into Items(UserID,FolderID,LastItemUpdate,Data,DataSize) values(?,?,?,?,?)",
               {user.id, folder, stamp, file, size});
        } else {
          Exec(c, "insert into Items(UserID,FolderID,LastItemUpdate,Data,DataSize) values(?,?,?,?,?)",
               {user.id, folder, stamp, Value(platform::db::Blob(std::move(bytes))), size});
        }
        ++fixture.items;
      }
    }
  }
  // Each user sees the folders of the next few owners; users without folders one more.
  for (int u = 0; u < totalUsers && shape.users > 1; ++u) {
    // With 4 owners and 2 shares, user 3 sees owners (3+1)%4 = 0 and (3+2)%4 = 1. Extra user 4
    // gets 3 shares and sees owners 1, 2 and 3. With a single owner the loop does not run at all.
    const int shares = u < shape.users ? shape.sharesPerUser : shape.sharesPerUser + 1;
    for (int k = 1; k <= shares; ++k) {
      const int sharer = (u + k) % shape.users;
      // With as many shares as owners the count comes round to the user himself, who already has
      // access to his own folders.
      if (sharer == u) continue;
      // Unlike the owner's row above, this one names the sharing user as source and the reading
      // user as target, not a folder.
      Exec(c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,1,?)",
           {fixture.users[static_cast<std::size_t>(sharer)].id, fixture.users[static_cast<std::size_t>(u)].id,
            kShareLevel});
    }
  }
  // The schema makes its look-up indexes; off drops them, to measure what they gain.
  for (const common::IndexSpec& index : common::SchemaIndexes()) {
    Exec(c, shape.withIndexes ? common::CreateIndexStatement(index) : "DROP INDEX IF EXISTS " + std::string(index.name),
         {});
  }
  if (!transaction.commit()) throw std::runtime_error("fixture: " + c.lastError().text);
  // Measured after the commit, so the time covers the hashing, the item files and the index
  // statements as well as the inserts.
  fixture.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return fixture;
}

}  // namespace korvel::bench
