// SPDX-License-Identifier: Apache-2.0
#pragma once
// The last failure of a connection: a code and the engine's own text.
#include <string>

namespace korvel::platform::db {

struct Error {
  // 0 when nothing failed. Failures carry a negative code, so that callers that hand it on as
  // a status code (negative: failure) can: SQLite gives -(extended result code); PostgreSQL
  // gives kPostgresCodeBase minus its five-character SQLSTATE read as a base-36 number (or
  // kPostgresCodeBase alone when the server sent none, as for a failed connection); misuse of
  // the layer itself (wrong parameter count, unknown identifier, closed connection) gives
  // kUsageError.
  int code = 0;
  std::string text;
  // PostgreSQL's SQLSTATE ("23505"...), empty for SQLite and for usage errors.
  std::string sqlState;

  bool failed() const { return code != 0; }
  explicit operator bool() const { return failed(); }
  void clear() { code = 0; text.clear(); sqlState.clear(); }
};

inline constexpr int kUsageError = -0x7000;
inline constexpr int kPostgresCodeBase = -0x10000000;

}  // namespace korvel::platform::db
