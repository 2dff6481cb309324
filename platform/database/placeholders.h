// SPDX-License-Identifier: Apache-2.0
#pragma once
// '?' placeholders outside quotes and comments: counted, and numbered "$1", "$2"... for
// PostgreSQL.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::platform::db {

std::size_t CountPlaceholders(std::string_view sql);
std::string NumberPlaceholders(std::string_view sql);

}  // namespace korvel::platform::db
