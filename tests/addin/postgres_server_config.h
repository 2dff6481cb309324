// SPDX-License-Identifier: Apache-2.0
#pragma once
// Points an end-to-end server configuration at a fresh PostgreSQL database of the test server:
// the schema, the listen ports, the admin password "secret", and KorvelServer.ini naming the
// database. False (with a gtest failure) when a step fails.
#include <cstdint>

#include "tests/server/server_harness.h"
#include "tests/support/test_databases.h"

namespace korvel::testing {

bool UsePostgres(ServerConfig& config, TestDatabase& database, std::uint16_t plain, std::uint16_t secure);

}  // namespace korvel::testing
