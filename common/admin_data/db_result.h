// SPDX-License-Identifier: Apache-2.0
#pragma once
// Result codes of the console's data methods. Callers test for kDbSuccess and, where a method
// can return them, for kDbNoRows or kDbNameUsed; every other value is a failure.
namespace korvel::common {

enum DbResult : int {
  kDbSuccess = 0,
  // A database failure was caught (log and user texts set); also "a row exists" for CheckName
  // and "no Settings row" for GetServerItem and GetServerVersion.
  kDbFailure = 1,
  kDbNoRows = 2,
  kDbNameUsed = 3,
  // Connect only: an unrecognised database type.
  kDbUnknownType = -1,
  // Connect only: the connection opened but the Settings values could not be read.
  kDbNoSettings = -2,
  // Connect also returns the engine's (negative) error code when the connection did not open.
};

}  // namespace korvel::common
