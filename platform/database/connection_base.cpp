// SPDX-License-Identifier: Apache-2.0
#include "platform/database/connection_base.h"

#include "platform/database/identifiers.h"
#include "platform/database/placeholders.h"

namespace korvel::platform::db {
namespace {
// Builds nested transactions, inserts that return an ID and usage errors on top of the engine's
// run(). depth_ counts the open levels: level 1 is the real transaction, and each deeper one is a
// savepoint named after the depth at which it was begun. Begin and the matching commit or rollback
// must therefore work out the same name. The count goes up only when begin succeeds.
std::string SavepointName(int depth) { return "korvel_level_" + std::to_string(depth); }
}  // namespace

void ConnectionBase::setUsageError(std::string text) {
  error_ = Error();
  error_.code = kUsageError;
  error_.text = std::move(text);
}

bool ConnectionBase::checkParameterCount(std::string_view sql, const Params& params) {
  const std::size_t expected = CountPlaceholders(sql);
  if (expected == params.size()) return true;
  setUsageError("the statement has " + std::to_string(expected) + " placeholders but " +
                std::to_string(params.size()) + " values were given");
  return false;
}

bool ConnectionBase::pickBlobColumn(std::string_view table, std::string_view column, std::string_view& pickedTable,
                                    std::string_view& pickedColumn) {
  for (const auto& entry : kBlobColumns) {
    if (PickIdentifier(table, {entry[0]}) && PickIdentifier(column, {entry[1]})) {
      // Both results point into the constant kBlobColumns, so they carry its spelling and do not
      // depend on the caller's strings.
      pickedTable = entry[0];
      pickedColumn = entry[1];
      return true;
    }
  }
  setUsageError("no bytes column " + std::string(table) + "." + std::string(column) + " to read in pieces");
  return false;
}

bool ConnectionBase::insertReturningId(std::string_view insertSql, const Params& params, std::int64_t& id) {
  std::string sql(insertSql);
  sql += " RETURNING ID";
  Result r;
  if (!run(sql, params, &r)) return false;
  // The insert has already run by now; an insert that gave no row or several has no single ID to
  // hand back.
  if (r.rowCount() != 1 || r.columnCount() < 1) {
    setUsageError("the insert returned no ID");
    return false;
  }
  id = r.at(0, 0).asInt64();
  return true;
}

bool ConnectionBase::begin() {
  // A begin at depth 1 creates korvel_level_1 and makes the depth 2, which is why commit and
  // rollback use depth_ - 1.
  const bool ok = depth_ == 0 ? run(beginStatement(), {}, nullptr) : run("SAVEPOINT " + SavepointName(depth_), {}, nullptr);
  if (ok) ++depth_;
  return ok;
}

bool ConnectionBase::commit() {
  if (depth_ == 0) {
    setUsageError("no transaction to commit");
    return false;
  }
  if (depth_ > 1) {
    const bool ok = run("RELEASE SAVEPOINT " + SavepointName(depth_ - 1), {}, nullptr);
    // A failed release leaves the level open, so the caller can still roll it back.
    if (ok) --depth_;
    return ok;
  }
  depth_ = 0;
  // Asked before COMMIT, because PostgreSQL answers a COMMIT in a failed transaction by rolling
  // back without an error.
  if (transactionLost()) {
    run("ROLLBACK", {}, nullptr);
    // Set after the ROLLBACK, whose own outcome would otherwise replace this message.
    setUsageError("the transaction failed and was rolled back");
    return false;
  }
  return run("COMMIT", {}, nullptr);
}

bool ConnectionBase::rollback() {
  if (depth_ == 0) {
    setUsageError("no transaction to roll back");
    return false;
  }
  if (depth_ > 1) {
    const std::string name = SavepointName(depth_ - 1);
    --depth_;
    // ROLLBACK TO undoes the work but keeps the savepoint; the release then removes it.
    return run("ROLLBACK TO SAVEPOINT " + name, {}, nullptr) && run("RELEASE SAVEPOINT " + name, {}, nullptr);
  }
  depth_ = 0;
  // Read before the ROLLBACK, which can itself change the engine's transaction state.
  const bool lost = transactionLost();
  if (run("ROLLBACK", {}, nullptr)) return true;
  if (lost) {
    // The engine had already ended it: nothing of it was kept, which is what was asked.
    error_.clear();
    return true;
  }
  return false;
}

}  // namespace korvel::platform::db
