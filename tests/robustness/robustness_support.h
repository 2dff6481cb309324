// SPDX-License-Identifier: Apache-2.0
#pragma once
// Shared pieces of the robustness tests: a configured server data folder with a user who owns
// a folder, item frames, and the normal client whose answers show the server is still well.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/database/connection.h"
#include "tests/server/server_harness.h"

namespace korvel::testing {

inline constexpr char kCheckUser[] = "checker";
inline constexpr char kCheckPassword[] = "check-pw";

struct PreparedData {
  std::int32_t adminId = 0;
  std::int32_t checkerId = 0;
  std::int32_t folderId = 0;  // owned by admin and by checker with every right
  std::uint16_t plainPort = 0;
  std::uint16_t tlsPort = 0;
};

// Adds the user "checker" and one folder both admin and checker may use fully, straight into
// the configured database (before the server starts), and sets free plain and TLS ports.
// With itemsInDatabase or a PostgreSQL database (its settings name a database that does not
// exist yet), first makes that database, items in Items.Data or in files, and points the
// settings file at it.
PreparedData PrepareServerData(ServerConfig& config, bool itemsInDatabase = false,
                               const platform::db::ConnectionSettings* postgres = nullptr);

// The bytes of an upload frame of the data.
std::string UploadFrame(std::int32_t userId, std::int32_t folderId, const std::string& data);

// Deterministic bytes of the given size.
std::string PatternBytes(std::size_t size, unsigned seed);

// Logs in (retrying, bounded, while an earlier session of the user is still closing). reply
// (optional) receives the last reply, for the message of a failed test.
bool LoginWithRetry(ProtocolClient& client, const std::string& user, const std::string& password,
                    std::string* reply = nullptr);

// GetItem: the data of the item, or false for FF FF FF FF or a broken frame (waits bounded).
bool DownloadItem(ProtocolClient& client, std::int32_t itemId, std::string& data);

// A normal client's session: connect, Version, Login as checker, GetListFolders (with the
// folder of the prepared data in it, when asked). Empty when all went well, else what failed.
std::string NormalSession(std::uint16_t port, const PreparedData& data, bool folderListed = true);

}  // namespace korvel::testing
