// SPDX-License-Identifier: Apache-2.0
#pragma once
// A fresh database on each engine with the console's CDBConnect connected to it, a second raw
// connection for setting up and checking rows, and the console log in the test's folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/admin_data/db_connect.h"
#include "platform/database/connection.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_databases.h"

namespace korvel::common::testing {

class AdminDataTest : public korvel::testing::EngineTest {
 protected:
  void SetUp() override;

  // Keeps item data in files under the given root (or the database folder's "items/").
  void UseItemFiles(const std::string& root = {});
  // Connects db_ again (after the Settings row changed).
  void Reconnect();

  // Runs a statement on the raw connection; fails the test when it fails.
  void Exec(std::string_view sql, const platform::db::Params& params = {});
  // The single integer a query returns (count(*), one column of one row); -1 without a row.
  std::int64_t Scalar(std::string_view sql, const platform::db::Params& params = {});
  std::string Text(std::string_view sql, const platform::db::Params& params = {});
  // Inserts a folder row directly; its new ID.
  std::int32_t AddFolder(const std::string& name, std::int32_t parent, std::int32_t owner, std::int32_t inherit = 0);
  void AddRight(std::int32_t holder, std::int32_t holderKind, std::int32_t folder, std::int32_t level);
  void AddShare(std::int32_t user, std::int32_t target, std::int32_t targetType, std::int32_t level);
  std::int32_t AddUser(const std::string& name);
  std::int32_t AddGroup(const std::string& name);
  std::string ReadLog() const;

  CDBConnect db_;
  std::unique_ptr<platform::db::Connection> raw_;
  std::string itemRoot_;

 private:
  std::unique_ptr<korvel::testing::CommonAppDataScope> appData_;
  std::string logPath_;
};

}  // namespace korvel::common::testing
