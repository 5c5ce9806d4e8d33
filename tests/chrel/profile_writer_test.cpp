/*
 * Checks the bytes that a profile writer produces against offsets and sizes worked out by hand.
 * Most tests build a writer on the fixture's context, add tags, take the finished profile as a
 * vector and read big-endian fields from it. The layout they rely on is a 128-byte header, a tag
 * count at 128, 12-byte table entries from 132 (signature, offset, size), then the elements,
 * padded to four bytes. Others cover header copying and round trips, the profile identifier,
 * allocations counted by the fixture, and a stream that is too short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_profile_tags.h"
#include "chrel/profiles/chrel_profile_writer.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/outside_data.h"

namespace profile_writer_test {

using namespace chrel;
using chreltest::Big16;
using chreltest::Big32;

// Gives the tests a context from the base fixture, whose counter_ lets a test compare allocation
// counts before and after a step.
class ProfileWriterTest : public chreltest::ChrelContextTest {
 protected:
  // Copies the bytes out inside the callback, so the checks can run after WithBytes has returned
  // without relying on its buffer.
  std::vector<uint8_t> Bytes(const ChrelProfileWriter& writer) {
    std::vector<uint8_t> out;
    writer.WithBytes([&](const uint8_t* bytes, uint32_t size) {
      out.assign(bytes, bytes + size);
    });
    return out;
  }
  // A fixed date keeps the written bytes the same from run to run; the header stores it as 16-bit
  // fields starting at offset 24.
  ChrelCalendarTime date_{2007, 10, 24, 12, 0, 0};
};

TEST_F(ProfileWriterTest, StandardHeader) {
  ChrelProfileWriter writer(context_, ChrelFourCC("mntr"), ChrelFourCC("RGB "),
                            ChrelFourCC("XYZ "), 1, &date_);
  auto b = Bytes(writer);
  // With no tags the profile is the 128-byte header plus a four-byte count of zero.
  ASSERT_EQ(b.size(), 132u);
  EXPECT_EQ(Big32(b, 0), 132u);
  EXPECT_EQ(Big32(b, 4), ChrelFourCC("NLVO"));
  EXPECT_EQ(Big32(b, 8), 0x02100000u);
  EXPECT_EQ(Big32(b, 12), ChrelFourCC("mntr"));
  EXPECT_EQ(Big32(b, 16), ChrelFourCC("RGB "));
  EXPECT_EQ(Big32(b, 20), ChrelFourCC("XYZ "));
  EXPECT_EQ(Big16(b, 24), 2007);
  EXPECT_EQ(Big16(b, 26), 10);
  EXPECT_EQ(Big16(b, 28), 24);
  EXPECT_EQ(Big16(b, 30), 12);
  EXPECT_EQ(Big32(b, 36), ChrelFourCC("acsp"));
  EXPECT_EQ(Big32(b, 40), ChrelFourCC("APPL"));
  EXPECT_EQ(Big32(b, 44), 0u);
  EXPECT_EQ(Big32(b, 48), ChrelFourCC("none"));
  EXPECT_EQ(Big32(b, 64), 1u);
  // The white point is in 16.16 fixed point: 0.9642 * 65536 rounds to 0xF6D6, 1.0 is 0x10000, and
  // 0.8249 * 65536 rounds to 0xD32D.
  EXPECT_EQ(Big32(b, 68), 0x0000F6D6u);
  EXPECT_EQ(Big32(b, 72), 0x00010000u);
  EXPECT_EQ(Big32(b, 76), 0x0000D32Du);
  EXPECT_EQ(Big32(b, 80), ChrelFourCC("NLVO"));
  for (size_t i = 84; i < 128; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(Big32(b, 128), 0u);

  // Without a date, the current UTC time.
  ChrelProfileWriter now(context_, ChrelFourCC("spac"), ChrelFourCC("Lab "),
                         ChrelFourCC("Lab "), 0, nullptr);
  // The clock's value can't be known in advance, so only a lower bound on the year and the range
  // of the month are checked.
  EXPECT_GE(now.Header().date.year, 2024);
  EXPECT_GE(now.Header().date.month, 1);
  EXPECT_LE(now.Header().date.month, 12);
}

TEST_F(ProfileWriterTest, OneXYZTag) {
  ChrelProfileWriter writer(context_, ChrelFourCC("mntr"), ChrelFourCC("RGB "),
                            ChrelFourCC("XYZ "), 0, &date_);
  CXYZTag white(ChrelFourCC("wtpt"), kChrelD50White, false);
  writer.AddTag(&white);
  // 132 bytes of header and count, 12 for one table entry and 20 for the XYZ element make 164, so
  // the element starts at 144.
  EXPECT_EQ(writer.Size(), 164u);
  auto b = Bytes(writer);
  ASSERT_EQ(b.size(), 164u);
  EXPECT_EQ(Big32(b, 0), 164u);
  EXPECT_EQ(Big32(b, 128), 1u);
  EXPECT_EQ(Big32(b, 132), ChrelFourCC("wtpt"));
  EXPECT_EQ(Big32(b, 136), 144u);
  EXPECT_EQ(Big32(b, 140), 20u);
  EXPECT_EQ(Big32(b, 144), ChrelFourCC("XYZ "));
  // Z is the third number of the element: 144 + 8 bytes of type and reserved + 8 for X and Y =
  // 160.
  EXPECT_EQ(Big32(b, 160), 0x0000D32Du);
}

TEST_F(ProfileWriterTest, SharedCurveIsStoredOnceAndPadded) {
  ChrelProfileWriter writer(context_, ChrelFourCC("mntr"), ChrelFourCC("RGB "),
                            ChrelFourCC("XYZ "), 0, &date_);
  CTRCTag curve(ChrelFourCC("rTRC"), ChrelFourCC("gTRC"), ChrelFourCC("bTRC"));
  curve.SetGamma(2.2, 0);
  writer.AddTag(&curve);
  auto b = Bytes(writer);
  // Three entries end at 132 + 36 = 168. The one 14-byte curve is padded to 16, giving 184; three
  // separate copies would give 216.
  ASSERT_EQ(b.size(), 184u);
  EXPECT_EQ(Big32(b, 128), 3u);
  const uint32_t names[3] = {ChrelFourCC("rTRC"), ChrelFourCC("gTRC"),
                             ChrelFourCC("bTRC")};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Big32(b, 132 + 12 * i), names[i]);
    EXPECT_EQ(Big32(b, 136 + 12 * i), 168u);
    // The table holds the unpadded size, 14, although the element takes up 16 bytes.
    EXPECT_EQ(Big32(b, 140 + 12 * i), 14u);
  }
  // A lone gamma is stored with eight fraction bits: 2.2 * 256 = 563.2, cut to 563 or 0x0233. The
  // two bytes after it are the padding.
  EXPECT_EQ(Big16(b, 180), 0x0233);
  EXPECT_EQ(Big16(b, 182), 0);
}

TEST_F(ProfileWriterTest, ElementsFollowInOrderAddedEachPadded) {
  ChrelProfileWriter writer(context_, ChrelFourCC("mntr"), ChrelFourCC("GRAY"),
                            ChrelFourCC("XYZ "), 0, &date_);
  CTextTag text(ChrelFourCC("cprt"), "ab");  // 11 bytes
  CXYZTag white(ChrelFourCC("wtpt"), 1, 1, 1);
  writer.AddTag(&text);
  writer.AddTag(&white);
  auto b = Bytes(writer);
  EXPECT_EQ(b.size(), 132u + 24u + 12u + 20u);
  // Two entries put the first element at 132 + 24 = 156. Its 11 bytes end at 167, so one zero byte
  // follows and the next element starts at 168.
  EXPECT_EQ(Big32(b, 136), 156u);
  EXPECT_EQ(Big32(b, 140), 11u);
  EXPECT_EQ(Big32(b, 148), 168u);
  EXPECT_EQ(b[167], 0);
  EXPECT_EQ(Big32(b, 168), ChrelFourCC("XYZ "));
}

TEST_F(ProfileWriterTest, MoreThanThirtyTwoTagsFit) {
  ChrelProfileWriter writer(context_, ChrelFourCC("spac"), ChrelFourCC("RGB "),
                            ChrelFourCC("XYZ "), 0, &date_);
  std::vector<std::unique_ptr<CXYZTag>> tags;
  for (uint32_t i = 0; i < 40; ++i) {
    // Each tag has its own heap object, so the pointers handed to the writer stay valid when the
    // vector grows. Distinct signatures and X values make each tag recognisable.
    tags.push_back(std::make_unique<CXYZTag>(0x61000000u + i, i, 0, 0));
    writer.AddTag(tags.back().get());
  }
  auto b = Bytes(writer);
  ASSERT_EQ(b.size(), 132u + 40u * (12u + 20u));
  EXPECT_EQ(Big32(b, 128), 40u);
  // Reads the offset field of the last entry, four bytes past its signature: 132 + 480 + 39 * 20 =
  // 1392.
  uint32_t last = Big32(b, 132 + 39 * 12 + 4);
  EXPECT_EQ(last, 132u + 40u * 12u + 39u * 20u);
  // X follows the eight bytes of type and reserved, and the whole number 39 in 16.16 is 39 << 16.
  EXPECT_EQ(Big32(b, last + 8), 39u << 16);
}

TEST_F(ProfileWriterTest, SmallProfilesTakeNoAllocation) {
  ChrelProfileWriter writer(context_, ChrelFourCC("mntr"), ChrelFourCC("RGB "),
                            ChrelFourCC("XYZ "), 0, &date_);
  CTRCTag curve(ChrelFourCC("rTRC"));
  curve.SetGamma(2.2, 0);
  writer.AddTag(&curve);
  // Taken after AddTag, so the comparison covers only the making of the bytes. This profile is 132
  // + 12 + 16 = 160 bytes.
  int before = counter_.allocations;
  auto b = Bytes(writer);
  EXPECT_EQ(counter_.allocations, before);
  EXPECT_LE(b.size(), 256u);

  CTRCTag sampled(ChrelFourCC("gTRC"));
  // The nonzero second argument gives a curve that no longer fits the small case, so producing the
  // bytes now costs exactly one allocation from the context.
  sampled.SetGamma(2.2, 0.1);
  writer.AddTag(&sampled);
  before = counter_.allocations;
  b = Bytes(writer);
  EXPECT_EQ(counter_.allocations,
            before + 1);  // freed again by TearDown's check
}

TEST_F(ProfileWriterTest, CopiedHeaders) {
  struct Case {
    uint32_t version, written;
  } cases[] = {{0x04200000, 0x02400000},
               {0x02400000, 0x02400000},
               {0x02100000, 0x02100000}};
  // A version 4.2 header is written as 2.4, while 2.4 and 2.1 keep their version.
  for (const Case& c : cases) {
    ChrelProfileHeader header;
    header.version = c.version;
    header.magic = ChrelFourCC("acsp");
    // The nonzero fill proves that the fields are cleared: 16 identifier bytes from 84 and 28
    // reserved bytes from 100 cover everything up to 128.
    std::memset(header.id, 0xAB, 16);
    std::memset(header.reserved, 0xCD, 28);
    ChrelPrepareCopiedHeader(header);
    ChrelProfileWriter writer(context_, header);
    auto b = Bytes(writer);
    EXPECT_EQ(Big32(b, 8), c.written);
    for (size_t i = 84; i < 128; ++i) ASSERT_EQ(b[i], 0) << i;
  }
}

TEST_F(ProfileWriterTest, HeaderOfARealProfileRoundTrips) {
  TW_REQUIRE_SHARED("icc");
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/sRGB-v4.icc",
                     std::ios::binary);
  ASSERT_TRUE(file) << "shared ICC data missing";
  std::vector<uint8_t> icc((std::istreambuf_iterator<char>(file)), {});
  // Reading the header and comparing it below both need 128 bytes, so a shorter file must stop the
  // test here.
  ASSERT_GE(icc.size(), 128u);
  ChrelProfileHeader header = ChrelReadProfileHeader(icc.data());
  std::vector<uint8_t> again(128);
  ChrelPtrStream stream(again.data(), 128, kChrelWritable);
  ChrelWriteProfileHeader(stream, header);
  EXPECT_EQ(std::memcmp(again.data(), icc.data(), 128), 0);

  // The profile identifier of a real version 4 profile is the one the
  // identifier step computes.
  std::vector<uint8_t> stamped = icc;
  std::memset(stamped.data() + 84, 0, 16);
  ChrelSetProfileID(stamped.data(), uint32_t(stamped.size()));
  // A profile may carry an all-zero identifier, meaning none was computed, and then there is
  // nothing to compare with.
  if (!ChrelIDIsZero(icc.data() + 84)) {
    EXPECT_EQ(std::memcmp(stamped.data() + 84, icc.data() + 84, 16), 0);
  }
}

TEST(ProfileID, IgnoresFlagsIntentAndTheOldIdentifier) {
  std::vector<uint8_t> bytes(200);
  // The product wraps at 256, giving a varied pattern, so the test needs no real profile.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
  std::vector<uint8_t> other = bytes;
  // Offset 44 lies in the flags, 66 in the rendering intent and 90 in the old identifier; changing
  // one bit in each must leave the result the same.
  other[44] ^= 1;
  other[66] ^= 1;
  other[90] ^= 1;
  ChrelSetProfileID(bytes.data(), 200);
  ChrelSetProfileID(other.data(), 200);
  EXPECT_EQ(std::memcmp(bytes.data() + 84, other.data() + 84, 16), 0);
  std::vector<uint8_t> changed = bytes;
  // Offset 150 is past the header, so this shows that the identifier does depend on the content.
  changed[150] ^= 1;
  ChrelSetProfileID(changed.data(), 200);
  EXPECT_NE(std::memcmp(bytes.data() + 84, changed.data() + 84, 16), 0);
  // 100 bytes can't hold the 128-byte header, so the call must fail with an error code.
  EXPECT_EQ(chreltest::CodeOf([&] { ChrelSetProfileID(bytes.data(), 100); }),
            kChrelBadParameter);
}

TEST_F(ProfileWriterTest, AShortStreamFailsWithEndOfData) {
  ChrelProfileWriter writer(context_, ChrelFourCC("mntr"), ChrelFourCC("RGB "),
                            ChrelFourCC("XYZ "), 0, &date_);
  CXYZTag white(ChrelFourCC("wtpt"), 1, 1, 1);
  writer.AddTag(&white);
  // One byte less than the 164 needed, so the header and table fit and the failure comes only at
  // the end of the element.
  std::vector<uint8_t> room(writer.Size() - 1);
  ChrelPtrStream stream(room.data(), uint32_t(room.size()), kChrelWritable);
  EXPECT_EQ(chreltest::CodeOf([&] { writer.WriteTo(stream); }),
            kChrelEndOfData);
}

}  // namespace profile_writer_test
