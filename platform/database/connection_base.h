// SPDX-License-Identifier: Apache-2.0
#pragma once
// What both back ends share: statements run through one run() per engine; RETURNING ID;
// nested transactions as a transaction with savepoints inside; the last error.
#include <string>

#include "platform/database/connection.h"

namespace korvel::platform::db {

class ConnectionBase : public Connection {
 public:
  using Connection::query;
  bool exec(std::string_view sql, const Params& params) override { return run(sql, params, nullptr); }
  bool query(std::string_view sql, const Params& params, Result& out) override {
    out = Result();
    return run(sql, params, &out);
  }
  std::int64_t changes() const override { return changes_; }
  bool insertReturningId(std::string_view insertSql, const Params& params, std::int64_t& id) override;
  bool begin() override;
  bool commit() override;
  bool rollback() override;
  int transactionDepth() const override { return depth_; }
  const Error& lastError() const override { return error_; }

 protected:
  // Runs the statements of sql with the values bound; the rows of a query go to out.
  virtual bool run(std::string_view sql, const Params& params, Result* out) = 0;
  // The statement that opens the outermost level.
  virtual const char* beginStatement() const = 0;
  // True when the engine can no longer commit the open transaction (it ended it itself, or a
  // statement in it failed).
  virtual bool transactionLost() const = 0;

  void resetTransactions() { depth_ = 0; }
  // The fixed spelling of a column that openBlob may read (kBlobColumns); false (a usage error)
  // for any other.
  bool pickBlobColumn(std::string_view table, std::string_view column, std::string_view& pickedTable,
                      std::string_view& pickedColumn);
  void setUsageError(std::string text);
  bool checkParameterCount(std::string_view sql, const Params& params);

  Error error_;
  std::int64_t changes_ = 0;

 private:
  int depth_ = 0;
};

}  // namespace korvel::platform::db
