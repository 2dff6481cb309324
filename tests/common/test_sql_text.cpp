// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "common/sql_text.h"

namespace korvel::common {
namespace {

// Escaping trims the text and replaces six characters by the control codes 1 to 6; unescaping puts
// the characters back. Both work in place, so each case runs one string through the two steps. The
// trimmed white space does not return, which is why readBack can differ from input.
struct EscapeCase {
  const char* input;
  const char* stored;
  const char* readBack;
};

TEST(SqlText, EscapesTrimsAndReadsBack) {
  // The literals are split because a hex escape swallows following hex digits: "\x01Brien" would
  // take the B as well.
  const EscapeCase cases[] = {
      {"  O'Brien, Jr.  ", "O\x01" "Brien\x03 Jr.", "O'Brien, Jr."},
      {"   ", "", ""},
      {"a-b[1]", "a\x04" "b\x05" "1\x06", "a-b[1]"},
      {"say \"hi\"", "say \x02hi\x02", "say \"hi\""},
      {"\t\r\n x \v\f", "x", "x"},
      // No-break space (U+00A0) and ideographic space (U+3000) are white space at the ends only.
      {"\xC2\xA0" "a\xC2\xA0" "b\xE3\x80\x80", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
      // Non-ASCII letters pass through unchanged.
      {" J\xC3\xBCrgen ", "J\xC3\xBCrgen", "J\xC3\xBCrgen"},
  };
  for (const auto& c : cases) {
    std::string text = c.input;
    EscapeSqlText(text);
    EXPECT_EQ(text, c.stored) << c.input;
    UnescapeSqlText(text);
    EXPECT_EQ(text, c.readBack) << c.input;
  }
}

TEST(SqlText, TextThatAlreadyHoldsACodePointReadsBackAsItsCharacter) {
  std::string text = "x\x01y\x06";
  UnescapeSqlText(text);
  EXPECT_EQ(text, "x'y]");
}

TEST(SqlText, UnescapeDoesNotTrim) { EXPECT_EQ(UnescapedSqlText("  a\x03 "), "  a, "); }

TEST(SqlText, NamesThatDifferOnlyInOuterSpacesHaveOneStoredForm) {
  // Both are stored as "Sales".
  EXPECT_EQ(EscapedSqlText("  Sales "), EscapedSqlText("Sales"));
}

}  // namespace
}  // namespace korvel::common
