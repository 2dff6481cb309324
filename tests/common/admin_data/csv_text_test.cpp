// SPDX-License-Identifier: Apache-2.0
#include "common/admin_data/csv_text.h"

#include <gtest/gtest.h>

namespace korvel::common {
namespace {

// Checks the two CSV text helpers against tables of input and expected output, printing the input
// when a row fails.
struct TextCase {
  const char* input;
  const char* expected;
};

// The name runs from the first "(" to the next "," or ")", or to the end: "f(a,b)" gives "a".
TEST(CsvText, TextInParenthesesTakesTheInnerName) {
  const TextCase cases[] = {
      {"GroupName", "GroupName"},        {"Sum(Price)", "Price"},   {"f(a,b)", "a"},
      {"open(name", "name"},             {"()", ""},                {"x(y)z(w)", "y"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, TextInParentheses(c.input)) << c.input;
}

// Commas, quotes and line breaks force quoting, and inner quotes are doubled.
TEST(CsvText, QuoteCsvFieldQuotesOnlyWhatNeedsIt) {
  const TextCase cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"'single' - [x]", "'single' - [x]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, QuoteCsvField(c.input)) << c.input;
}

}  // namespace
}  // namespace korvel::common
