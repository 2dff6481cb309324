// SPDX-License-Identifier: Apache-2.0
#include "platform/database/result.h"

#include "platform/database/ascii_case.h"

namespace korvel::platform::db {
namespace {
// Answers look-ups in a fully read result without failing: an unknown name or a position out of
// range yields this one shared null, which outlives any result, so at() can return a reference in
// every case.
const Value kNullValue;
}

Result::Result(std::vector<std::string> columns, std::vector<std::vector<Value>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

std::optional<std::size_t> Result::column(std::string_view name) const {
  // When two columns share a name, as a join can give, the leftmost one wins.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (AsciiEqualNoCase(columns_[i], name)) return i;
  }
  return std::nullopt;
}

const Value& Result::at(std::size_t row, std::size_t column) const {
  // The row is checked first, because its own width is what limits the column.
  if (row >= rows_.size() || column >= rows_[row].size()) return kNullValue;
  return rows_[row][column];
}

const Value& Result::at(std::size_t row, std::string_view column) const {
  const auto index = this->column(column);
  return index ? at(row, *index) : kNullValue;
}

}  // namespace korvel::platform::db
