#include "platform/base/name_compare.h"

#include "platform/base/utf8.h"

namespace korvel::platform::base {
namespace {

// Simple one-to-one lower-case mapping for the scripts names are written in here: Latin
// (Basic, Latin-1, Extended-A), Greek and Cyrillic. Other code points stay as they are.
char32_t FoldCodePoint(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp < 0x80) return cp;
  if ((cp >= 0xC0 && cp <= 0xDE) && cp != 0xD7) return cp + 32;
  if (cp >= 0x100 && cp <= 0x137) return cp | 1;                       // pairs: even upper, odd lower
  if (cp >= 0x139 && cp <= 0x148) return (cp & 1) ? cp + 1 : cp;       // odd upper, even lower
  if (cp >= 0x14A && cp <= 0x177) return cp | 1;
  if (cp == 0x178) return 0xFF;
  if (cp >= 0x179 && cp <= 0x17E) return (cp & 1) ? cp + 1 : cp;
  if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 32;       // Greek capitals
  if (cp == 0x3C2) return 0x3C3;                                       // final sigma
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;                      // Cyrillic capitals
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  if (cp >= 0x460 && cp <= 0x4FF && cp != 0x482 && !(cp >= 0x483 && cp <= 0x489)) {
    if (cp >= 0x4C1 && cp <= 0x4CE) return (cp & 1) ? cp + 1 : cp;
    if (cp == 0x4C0) return 0x4CF;
    return cp | 1;
  }
  return cp;
}

}  // namespace

std::string FoldName(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) AppendUtf8(folded, FoldCodePoint(DecodeUtf8(utf8, pos)));
  return folded;
}

bool NamesEqual(std::string_view a, std::string_view b) { return FoldName(a) == FoldName(b); }

}  // namespace korvel::platform::base
