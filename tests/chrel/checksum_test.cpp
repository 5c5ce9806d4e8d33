/*
 * Checks the profile checksum against zlib, MD5 digests against reference vectors, and the small
 * helpers that compare identifiers and search 16-bit lists. The checksum and MD5 tests also feed
 * their data in pieces, since splitting the input must not alter the result.
 */
#include "chrel/io/chrel_checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/md5_test_vectors.h"

namespace checksum_test {

using namespace chrel;

TEST(ChrelChecksum, NoBytesGiveTheStartValue) {
  EXPECT_EQ(ChrelCRC32(nullptr, 0), 0x1BADBABEu);
  ChrelChecksum checksum;
  EXPECT_EQ(checksum.Result(), 0x1BADBABEu);
}

TEST(ChrelChecksum, IsZlibsCrc32FromTheInvertedStartWithoutFinalInversion) {
  std::mt19937 random(28);
  for (size_t size : {1u, 3u, 64u, 1000u, 65537u}) {
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = uint8_t(random());
    // zlib inverts the start value it is given and the final register. Passing 0xE4524541, the
    // complement of 0x1BADBABE, makes its register begin at the engine's start value, and the
    // outer complement removes the final inversion.
    const uint32_t reference =
        ~uint32_t(crc32(0xE4524541u, data.data(), uInt(data.size())));
    EXPECT_EQ(ChrelCRC32(data.data(), data.size()), reference) << size;
    // In pieces, as profiles are fed.
    ChrelChecksum pieces;
    // For size 1 the first piece is empty, which must leave the register as it was.
    pieces.Add(data.data(), size / 3);
    pieces.Add(data.data() + size / 3, size - size / 3);
    EXPECT_EQ(pieces.Result(), reference) << size;
  }
}

TEST(ChrelChecksum, ARegisterOfZeroIsReportedAsOne) {
  const uint8_t data[] = {'I', 'C', 'C'};
  ChrelChecksum checksum;
  checksum.Add(data, sizeof data);
  // Feeding the register's own bytes, low first, clears a reflected CRC.
  const uint32_t r = checksum.Register();
  const uint8_t tail[4] = {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16),
                           uint8_t(r >> 24)};
  checksum.Add(tail, 4);
  EXPECT_EQ(checksum.Register(), 0u);
  // Register() gives the raw state, while Result() replaces 0 with 1.
  EXPECT_EQ(checksum.Result(), 1u);
}

TEST(ChrelMD5, MatchesTheReferenceSuiteAtEveryAlignment) {
  std::vector<char> storage(200);
  for (const twtest::Md5Vector& c : twtest::kMd5ReferenceSuite) {
    const size_t n = std::string(c.message).size();
    // The message is copied to four successive addresses and split at n / 2, so the second Add can
    // also begin at an odd address.
    for (size_t offset = 0; offset < 4; ++offset) {
      char* at = storage.data() + offset;
      std::copy(c.message, c.message + n, at);
      ChrelMD5 md5;
      md5.Add(at, n / 2);
      md5.Add(at + n / 2, n - n / 2);
      uint8_t digest[16];
      md5.Finish(digest);
      EXPECT_EQ(twtest::Md5Hex(digest), c.digest)
          << c.message << " at +" << offset;
      uint8_t again[16];
      md5.Add("more", 4);  // ignored once finished
      md5.Finish(again);
      EXPECT_EQ(twtest::Md5Hex(again), c.digest) << "a second finish";
    }
  }
}

TEST(ChrelIdentifiers, ZeroMeansNoneAndComparisonsSeeEveryByte) {
  uint8_t a[16] = {};
  uint8_t b[16] = {};
  EXPECT_TRUE(ChrelIDIsZero(a));
  EXPECT_TRUE(ChrelIDEqual(a, b));
  // Only the last byte differs, so a comparison that stopped early would miss it.
  b[15] = 1;
  EXPECT_FALSE(ChrelIDIsZero(b));
  EXPECT_TRUE(ChrelIDDiffer(a, b));
  ChrelIDClear(b);
  EXPECT_TRUE(ChrelIDEqual(a, b));

  const uint16_t values[] = {5, 9, 9, 2};
  // Of the two entries equal to 9 the first index is returned; a missing value or an empty list
  // gives -1.
  EXPECT_EQ(ChrelFindUInt16(values, 4, 9), 1);
  EXPECT_EQ(ChrelFindUInt16(values, 4, 7), -1);
  EXPECT_EQ(ChrelFindUInt16(values, 0, 5), -1);
}

}  // namespace checksum_test
