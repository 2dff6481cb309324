// SPDX-License-Identifier: Apache-2.0
// The encodings of imported files: each decoder on good and on broken input.
#include "host/items/text_codecs.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel::host::items {
namespace {

// Passes literal byte strings through the quoted-printable, character-set and mail-header decoders
// and compares the UTF-8 result byte for byte. Input that cannot be decoded is expected back as it
// stood, not as an error: =ZZ and a lone = at the end both survive.
TEST(TextCodecs, QuotedPrintableDecodesWhatItCanAndKeepsTheRest) {
  EXPECT_EQ(DecodeQuotedPrintable("caf=C3=A9 =\r\nau lait=3D"), "caf\xC3\xA9 au lait=");
  EXPECT_EQ(DecodeQuotedPrintable("bad =ZZ end="), "bad =ZZ end=");
}

TEST(TextCodecs, CharacterSetsBecomeUtf8) {
  EXPECT_EQ(ToUtf8("caf\xE9", "ISO-8859-1"), "caf\xC3\xA9");
  EXPECT_EQ(ToUtf8("\x80 5", "windows-1252"), "\xE2\x82\xAC 5");
  EXPECT_EQ(ToUtf8("caf\xC3\xA9", ""), "caf\xC3\xA9");
  EXPECT_EQ(ToUtf8("caf\xE9", ""), "caf\xC3\xA9");           // not UTF-8: Windows-1252
  EXPECT_EQ(ToUtf8("caf\xE9", "no-such-set"), "caf\xC3\xA9");
  // 0x93 and 0x94 lie outside ASCII, yet under this label they become the curly quotes
  // Windows-1252 has there.
  EXPECT_EQ(ToUtf8("\x93hi\x94", "us-ascii"), "\xE2\x80\x9Chi\xE2\x80\x9D");
}

TEST(TextCodecs, HeaderWordsDecodeAndBlanksBetweenThemGo) {
  // The literal is split before the e because a hex escape takes in each hex digit that follows
  // it.
  EXPECT_EQ(DecodeHeaderWords("=?UTF-8?B?R3LDvMOfZQ==?="), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(DecodeHeaderWords("=?iso-8859-1?Q?caf=E9_cr=E8me?="), "caf\xC3\xA9 cr\xC3\xA8me");
  EXPECT_EQ(DecodeHeaderWords("Re: =?utf-8?q?a?= =?utf-8?q?b?= c"), "Re: ab c");
  EXPECT_EQ(DecodeHeaderWords("=?broken"), "=?broken");
  EXPECT_EQ(DecodeHeaderWords("=?x?Z?abc?="), "=?x?Z?abc?=");
  EXPECT_EQ(EncodeHeaderWord("Plain"), "Plain");
  EXPECT_EQ(DecodeHeaderWords(EncodeHeaderWord("Gr\xC3\xBC\xC3\x9F" "e")), "Gr\xC3\xBC\xC3\x9F" "e");
}

}  // namespace
}  // namespace korvel::host::items
