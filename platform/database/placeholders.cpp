// SPDX-License-Identifier: Apache-2.0
#include "platform/database/placeholders.h"

namespace korvel::platform::db {
namespace {

// Calls onPlaceholder for every '?' that is a placeholder and onText for the text in between.
template <typename Text, typename Mark>
void Scan(std::string_view sql, Text onText, Mark onPlaceholder) {
  std::size_t i = 0;
  // Start of the text not yet handed to onText. Quotes and comments advance only i, so they go out
  // unchanged as part of the next piece.
  std::size_t textStart = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted literal or identifier; a doubled quote stays inside it.
      ++i;
      while (i < n) {
        if (sql[i] == c) {
          if (i + 1 < n && sql[i + 1] == c) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      // i stands on the closing quote here, or at n when the literal never ends; then the rest of
      // the statement counts as text.
      if (i < n) ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (c == '?') {
      onText(sql.substr(textStart, i - textStart));
      onPlaceholder();
      ++i;
      textStart = i;
    } else {
      ++i;
    }
  }
  // The tail behind the last placeholder, or the whole statement when it has none.
  onText(sql.substr(textStart));
}

}  // namespace

std::size_t CountPlaceholders(std::string_view sql) {
  std::size_t count = 0;
  Scan(sql, [](std::string_view) {}, [&] { ++count; });
  return count;
}

std::string NumberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  std::size_t number = 0;
  Scan(sql, [&](std::string_view text) { out.append(text); },
       [&] {
         // Counting starts at 1: "a=? AND b='?' AND c=?" becomes "a=$1 AND b='?' AND c=$2".
         out.push_back('$');
         out.append(std::to_string(++number));
       });
  return out;
}

}  // namespace korvel::platform::db
