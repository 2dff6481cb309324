// SPDX-License-Identifier: Apache-2.0
#include "platform/base/name_compare.h"

#include <unicode/uchar.h>

#include "platform/base/utf8.h"

namespace korvel::platform::base {

// Compares names by folding each code point on its own with ICU and then comparing the resulting
// UTF-8 byte for byte. FoldName and the pair table both go through FoldCodePoint, so a comparison
// made from the table follows the same rule as NamesEqual.
char32_t FoldCodePoint(char32_t codePoint) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(codePoint), U_FOLD_CASE_DEFAULT));
}

std::string FoldName(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) AppendUtf8(folded, FoldCodePoint(DecodeUtf8(utf8, pos)));
  return folded;
}

bool NamesEqual(std::string_view a, std::string_view b) { return FoldName(a) == FoldName(b); }

const std::vector<std::pair<char32_t, char32_t>>& CaseFoldingPairs() {
  // Built on the first call, once even when threads race for it, and shared afterwards.
  static const std::vector<std::pair<char32_t, char32_t>> pairs = [] {
    std::vector<std::pair<char32_t, char32_t>> out;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates are no characters
      const char32_t folded = FoldCodePoint(cp);
      // 'A' gives the pair (0x41, 0x61); 'a' folds to itself and is left out.
      if (folded != cp) out.emplace_back(cp, folded);
    }
    return out;
  }();
  return pairs;
}

}  // namespace korvel::platform::base
