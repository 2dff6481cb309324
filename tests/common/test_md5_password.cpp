// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "common/md5.h"
#include "common/password.h"

namespace korvel::common {
namespace {

// The MD5 class is checked against well-known digests first, and the password tests then use it as
// their yardstick. Md5Hex runs the calls in the order the class needs: update, finalize,
// hex_digest. The password tests can therefore state an expected hash as the bytes that should
// have been digested.
std::string Md5Hex(const std::string& bytes) {
  MD5 digest;
  digest.update(bytes.data(), bytes.size());
  digest.finalize();
  return digest.hex_digest();
}

TEST(Md5, MatchesTheReferenceVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d47674ac2c7e54972b55dccb0338e717"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "9098b617171e5464c43a69093fed6963"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, expected] : vectors) EXPECT_EQ(Md5Hex(input), expected) << input;
}

TEST(Md5, FeedingInPiecesGivesTheSameDigest) {
  const std::string text(1000, 'x');
  MD5 digest;
  // The pieces are 7 bytes long, so they straddle MD5's 64-byte blocks. 1000 is 142 * 7 + 6, so
  // the last piece has 6 bytes, which is what the min is for.
  for (std::size_t i = 0; i < text.size(); i += 7) digest.update(text.data() + i, std::min<std::size_t>(7, text.size() - i));
  digest.finalize();
  EXPECT_EQ(digest.hex_digest(), Md5Hex(text));
}

TEST(Md5, MisuseIsReportedOnStandardErrorAndIgnored) {
  MD5 digest;
  testing::internal::CaptureStderr();
  // Before finalize there is no digest, and the result is an empty string.
  EXPECT_EQ(digest.hex_digest(), "");
  // Finalizing without input is legal and yields the digest of the empty message. The two calls
  // after it come too late and are reported.
  digest.finalize();
  digest.update("x", 1);
  digest.finalize();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors,
            "MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n"
            "MD5::update:  Can't update a finalized digest!\n"
            "MD5::finalize:  Already finalized this digest!\n");
  // Still the digest of empty input: the late update and the second finalize changed nothing.
  EXPECT_EQ(digest.hex_digest(), "d47674ac2c7e54972b55dccb0338e717");
}

TEST(HashPassword, DigestsTheOneBytePerCharacterForm) {
  EXPECT_EQ(HashPassword(""), "d47674ac2c7e54972b55dccb0338e717");
  EXPECT_EQ(HashPassword("abc"), "9098b617171e5464c43a69093fed6963");
  // U+00E9 is digested as the single byte 0xE9, not as its two UTF-8 bytes.
  EXPECT_EQ(HashPassword("\xC3\xA9"), Md5Hex("\xE9"));
  // U+00E9 fits in one byte, so nothing is left out of the digest.
  EXPECT_TRUE(DigestCoversPassword("caf\xC3\xA9"));
}

TEST(HashPassword, StopsBeforeTheFirstCharacterAboveLatin1) {
  // "ab" then U+20AC (euro sign) then "c": only "ab" is digested.
  EXPECT_EQ(HashPassword("ab\xE2\x82\xAC" "c"), HashPassword("ab"));
  // This is how a caller learns that the digest stands for only part of the password.
  EXPECT_FALSE(DigestCoversPassword("ab\xE2\x82\xAC" "c"));
}

TEST(HashPassword, CoversAtMost1023Bytes) {
  const std::string longPassword(1500, 'p');
  // Of the 1500 bytes the last 477 are ignored.
  EXPECT_EQ(HashPassword(longPassword), Md5Hex(std::string(1023, 'p')));
  EXPECT_FALSE(DigestCoversPassword(longPassword));
  // Exactly 1023 bytes are still covered in full, which fixes the limit as inclusive.
  EXPECT_TRUE(DigestCoversPassword(std::string(1023, 'p')));
}

}  // namespace
}  // namespace korvel::common
