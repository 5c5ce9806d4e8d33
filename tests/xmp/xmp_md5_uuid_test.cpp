/*
 * Checks the MD5 functions against known digests and CreateUUID against the layout of time-based
 * identifiers. Text goes through MD5Init, repeated MD5Update and MD5Final in pieces of several
 * sizes, because the digest must not depend on how the input is cut. The identifier tests read the
 * fields back from the bytes and require rising time stamps, a constant node and no repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "base/md5_test_vectors.h"
#include "xmp/MD5.h"
#include "xmp/UUID.h"

namespace xmp_md5_uuid_test {

std::string Hex(const XMP_Uns8* bytes, size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  return out;
}

// pieceSize must be above zero, or the loop never advances. The last piece is cut to what remains,
// and empty text goes straight from init to final.
std::string DigestOf(const std::string& text, size_t pieceSize) {
  MD5_Context context;
  MD5Init(&context);
  for (size_t at = 0; at < text.size(); at += pieceSize)
    MD5Update(&context, text.data() + at, std::min(pieceSize, text.size() - at));
  XMP_Uns8 digest[16];
  MD5Final(digest, &context);
  return Hex(digest, 16);
}

TEST(XMPMD5, Rfc1321Suite) {
  for (const twtest::Md5Vector& c : twtest::kMd5ReferenceSuite) {
    // Fed at once and in pieces that straddle the 64-byte blocks.
    for (size_t piece : {size_t(1000), size_t(1), size_t(7), size_t(63)})
      EXPECT_EQ(DigestOf(c.message, piece), c.digest) << c.message << " / " << piece;
  }
}

// Padding needs one marker byte and eight length bytes: 55 + 9 = 64 fills one block, while 56
// needs a second.
TEST(XMPMD5, PaddingBoundariesAndClearedContext) {
  // Lengths around the 56-byte padding limit and a whole block.
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},
      {56, "3b0c8ac703f828b04c6c197006d17218"},
      {64, "014842d480b571495a4a0363793f7367"},
  };
  for (const auto& c : cases) EXPECT_EQ(DigestOf(std::string(c.length, 'a'), 10), c.digest);

  MD5_Context context;
  MD5Init(&context);
  MD5Update(&context, "abc", 3);
  XMP_Uns8 digest[16];
  MD5Final(digest, &context);
  MD5_Context zero;
  std::memset(&zero, 0, sizeof zero);
  // MD5Final must zero the whole context, so no message data stays in it.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof zero), 0);
}

// The fields are stored low byte first. The upper four bits of byte 7 hold the version, so they
// are masked off before the last twelve bits are placed.
XMP_Uns64 Timestamp(const XMP_Uns8* uuid) {
  XMP_Uns64 low = 0, mid = 0, high = 0;
  for (int i = 0; i < 4; ++i) low |= XMP_Uns64(uuid[i]) << (8 * i);
  mid = XMP_Uns64(uuid[4]) | (XMP_Uns64(uuid[5]) << 8);
  high = XMP_Uns64(uuid[6]) | (XMP_Uns64(uuid[7] & 0x0F) << 8);
  return low | (mid << 32) | (high << 48);
}

TEST(XMPUUID, VersionVariantAndOrder) {
  std::set<std::string> seen;
  XMP_Uns64 previous = 0;
  std::string node;
  for (int i = 0; i < 40; ++i) {  // several clock readings
    XMP_Uns8 uuid[16];
    CreateUUID(uuid);
    EXPECT_EQ(uuid[7] >> 4, 1) << i;
    EXPECT_EQ(uuid[8] & 0xC0, 0x80) << i;
    EXPECT_EQ(uuid[10] & 0x80, 0x80) << i;
    EXPECT_TRUE(seen.insert(Hex(uuid, 16)).second) << i;
    const XMP_Uns64 stamp = Timestamp(uuid);
    EXPECT_GT(stamp, previous) << i;
    previous = stamp;
    if (node.empty()) node = Hex(uuid + 10, 6);
    EXPECT_EQ(Hex(uuid + 10, 6), node);
  }
  // 100 ns units since 1582-10-15: this century lies beyond 2^56.
  EXPECT_GT(previous >> 56, 0u);
}

TEST(XMPUUID, ManyWithinOneClockTickStayDistinct) {
  // Far more identifiers than clock ticks pass: the stamp counter, not the
  // clock, keeps them apart.
  std::set<std::string> seen;
  for (int i = 0; i < 20000; ++i) {
    XMP_Uns8 uuid[16];
    CreateUUID(uuid);
    ASSERT_TRUE(seen.insert(Hex(uuid, 16)).second) << i;
  }
}

}  // namespace xmp_md5_uuid_test
