// SPDX-License-Identifier: Apache-2.0
#pragma once
// A database on each engine with the schema and small helpers that write fixture rows, and a
// CDBConnect over it whose log lines are kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/database/connection.h"
#include "server/data/db_connect.h"
#include "tests/support/test_databases.h"

namespace korvel::testing {

// Routing kinds.
inline constexpr int kSourceUser = 0;
inline constexpr int kSourceGroup = 1;
inline constexpr int kTargetFolder = 0;
inline constexpr int kTargetUser = 1;
inline constexpr int kTargetGroup = 2;

class DataTest : public EngineTest {
 protected:
  // Creates the database (items in Items.Data unless told otherwise) and the CDBConnect.
  void CreateDatabase(bool itemsInDatabase = true);
  server::CDBConnect& db() { return *db_; }
  platform::db::Connection& fixture() { return *fixture_; }
  // A second CDBConnect on the same database (another session).
  std::unique_ptr<server::CDBConnect> NewSession();
  const std::string& itemRoot() const { return itemRoot_; }
  const std::vector<std::string>& logLines() const { return *logLines_; }

  // Fixture rows; each returns the new ID.
  int AddUser(const std::string& name, const platform::db::Value& storedPassword = platform::db::kNull);
  int AddGroup(const std::string& name);
  void AddMember(int groupId, int userId);
  int AddFolder(const std::string& name, int parent, int owner, bool inherit = false);
  void AddRight(int source, int sourceType, int target, int targetType, int level);
  void SetParent(int folderId, int parent);
  void SetAdminDefault(bool usersMayAdminister);
  void AddException(int userId);
  long long Count(const std::string& sql, const platform::db::Params& params = {});

 private:
  std::unique_ptr<platform::db::Connection> fixture_;
  std::unique_ptr<server::CDBConnect> db_;
  std::string itemRoot_;
  std::shared_ptr<std::vector<std::string>> logLines_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace korvel::testing
