// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "platform/base/name_compare.h"

namespace korvel::platform::base {
namespace {

TEST(NameCompare, IgnoresLetterCaseAcrossScripts) {
  EXPECT_TRUE(NamesEqual("Ann", "aNN"));
  EXPECT_TRUE(NamesEqual("J\xC3\x9CRGEN", "j\xC3\xBCrgen"));        // Ü / ü
  EXPECT_TRUE(NamesEqual("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD"));  // Иван / иван
  EXPECT_TRUE(NamesEqual("\xC5\x81" "ukasz", "\xC5\x82" "ukasz"));   // Ł / ł
  EXPECT_FALSE(NamesEqual("Ann", "Anna"));
  EXPECT_FALSE(NamesEqual("a", "\xC3\xA0"));                          // a / à
}

// Unicode simple case folding: one code point to one, whatever the script.
TEST(NameCompare, FoldsByUnicodeSimpleCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"\xC4\xB0", "\xC4\xB1", false},                 // İ (U+0130) is not dotless ı
      {"\xC4\xB0", "i", false},                          // nor i: its folding is not one-to-one
      {"\xE1\xBA\x9E", "\xC3\x9F", true},               // ẞ / ß
      {"\xCF\x82", "\xCE\xA3", true},                    // final ς / Σ
      {"\xD4\xB1", "\xD5\xA1", true},                    // Armenian Ա / ա
      {"\xEF\xBC\xA1", "\xEF\xBD\x81", true},           // fullwidth Ａ / ａ
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},  // Deseret 𐐀 / 𐐨, beyond the BMP
      {"\xE2\x84\xAA", "k", true},                      // Kelvin sign K / k
      {"\xC3\x9F", "ss", false},                         // no full folding: ß stays one letter
  };
  for (const Case& c : cases) EXPECT_EQ(NamesEqual(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_EQ(FoldName("\xC4\xB0"), "\xC4\xB0");
}

TEST(NameCompare, TheFoldingTableListsEveryChangedCodePointOnce) {
  const auto& pairs = CaseFoldingPairs();
  ASSERT_GT(pairs.size(), 1000u);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(FoldCodePoint(pairs[i].first), pairs[i].second);
    EXPECT_NE(pairs[i].first, pairs[i].second);
    if (i > 0) {
      EXPECT_LT(pairs[i - 1].first, pairs[i].first);
    }
  }
  EXPECT_EQ(FoldCodePoint(U'A'), U'a');
  EXPECT_EQ(FoldCodePoint(U'a'), U'a');
}

}  // namespace
}  // namespace korvel::platform::base
