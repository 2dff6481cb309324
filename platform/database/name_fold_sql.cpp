// SPDX-License-Identifier: Apache-2.0
#include "platform/database/name_fold_sql.h"

#include <cstdio>

#include "platform/base/name_compare.h"

namespace korvel::platform::db {
namespace {

// U&'...' escape of one code point: \+XXXXXX.
void AppendEscaped(std::string& out, char32_t codePoint) {
  // Even a full 32-bit value, eight hex digits, needs only 11 bytes with the prefix and the NUL;
  // 0x41 gives \+000041.
  char text[12];
  std::snprintf(text, sizeof text, "\\+%06X", static_cast<unsigned>(codePoint));
  out += text;
}

}  // namespace

std::string PostgresNameFoldFunctionStatement() {
  std::string from;
  std::string to;
  // translate() maps the nth character of its second argument to the nth of its third, so both
  // strings must grow in step, one escape per pair.
  for (const auto& [codePoint, folded] : base::CaseFoldingPairs()) {
    AppendEscaped(from, codePoint);
    AppendEscaped(to, folded);
  }
  // PostgreSQL accepts only IMMUTABLE functions in an index expression; the $korvel$ quoting lets
  // the body keep its single quotes undoubled.
  return "CREATE OR REPLACE FUNCTION " + std::string(kNameFoldFunction) +
         "(name text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $korvel$SELECT translate(name, U&'" +
         from + "', U&'" + to + "')$korvel$";
}

}  // namespace korvel::platform::db
