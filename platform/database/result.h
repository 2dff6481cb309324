// SPDX-License-Identifier: Apache-2.0
#pragma once
// A fully read query result: the exact number of rows, and columns found by name without
// regard to case (PostgreSQL folds unquoted names to lower case, SQLite keeps them as written).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/value.h"

namespace korvel::platform::db {

class Result {
 public:
  Result() = default;
  Result(std::vector<std::string> columns, std::vector<std::vector<Value>> rows);

  std::size_t rowCount() const { return rows_.size(); }
  std::size_t columnCount() const { return columns_.size(); }
  bool empty() const { return rows_.empty(); }
  const std::vector<std::string>& columns() const { return columns_; }

  // Index of the column of that name (compared without regard to ASCII case), if any.
  std::optional<std::size_t> column(std::string_view name) const;

  // The value in a row; a column name that the result does not have, or a row or column out
  // of range, gives a null value.
  const Value& at(std::size_t row, std::size_t column) const;
  const Value& at(std::size_t row, std::string_view column) const;
  const std::vector<Value>& row(std::size_t index) const { return rows_.at(index); }

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<Value>> rows_;
};

}  // namespace korvel::platform::db
