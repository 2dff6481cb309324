// SPDX-License-Identifier: Apache-2.0
#pragma once
// Access levels, and the records of the data access that the session does not share.
#include <cstdint>
#include <string>

#include "common/protocol/status_code.h"
#include "server/session/session_records.h"

namespace korvel::server {

using common::kStatusAlreadyExists;
using common::kStatusNoPermission;
using common::kStatusNoSuchUser;
using common::kStatusNotFound;
using common::kStatusNotLoggedIn;
using common::kStatusOperationFailed;
using common::kStatusSuccess;
using common::kStatusWrongPassword;

// Access level bits; -1 is "no source grants anything" and grants no right.
inline constexpr std::int32_t kAccessNone = -1;
inline constexpr std::int32_t kRightRead = 1;
inline constexpr std::int32_t kRightCreate = 2;
inline constexpr std::int32_t kRightEdit = 4;
inline constexpr std::int32_t kRightDelete = 8;
inline constexpr std::int32_t kAccessFull = 15;

// A right is granted when the level is not -1 and has the right's bit.
constexpr bool HasRight(std::int32_t level, std::int32_t right) { return level != kAccessNone && (level & right) != 0; }

// The listen values the start-up reads from the Settings row (the record is zero-filled, with
// the fourth value 100, before the read).
struct ListenSettings {
  std::int32_t UseSSL = 0;
  std::uint32_t Port = 0;
  std::uint32_t SSLPort = 0;
  std::uint32_t StartValue = 100;
  std::int32_t TimeOut = 0;
  std::string IP;
  std::uint32_t ListenBacklog = 0;
};

// A user who shares his folders with the listed user, and at which level.
struct ShareGrant {
  std::int32_t sharingUserId = 0;
  std::int32_t accessLevel = 0;
};

}  // namespace korvel::server
