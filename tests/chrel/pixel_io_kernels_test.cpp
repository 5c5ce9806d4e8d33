/*
 * Checks the kernels that unpack source pixels into float chunks and pack chunks back into output
 * pixels, for many numbered pixel kinds. A kind number in a small record selects the layout, and
 * UnpackChunk or PackChunk does the conversion. The fixture installs a kernel table before a test
 * and restores it afterwards, so the same expectations hold for whichever table the parameter
 * selects. Buffers start out filled with a marker value, which shows both missing writes and
 * writes past the pixel.
 */
#include "chrel/kernels/input_kernels.h"
#include "chrel/kernels/output_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "chrel/kernels/chrel_kernel_suite.h"
#include "tests/chrel/kernel_table_param.h"

namespace pixel_io_kernels_test {

using namespace chrel;

// Lies outside 0 to 1 and differs from the values expected in the tests, so a channel that still
// holds it was not written.
constexpr float kMarker = 77.0f;

class PixelIOTest : public ::testing::Test, public chreltest::KernelTableParam {
 protected:
  void SetUp() override { SetKernelTable(); }
  void TearDown() override { RestoreKernelTable(); }

  // Unpacks `count` pixels with a kind of 38 and above into a chunk whose
  // channels all start as kMarker.
  std::vector<float> Unpack(int32_t kind, const void* source, uint32_t count,
                            uint32_t stride) {
    std::vector<float> chunk(size_t(count) * stride, kMarker);
    const ChrelInputRecord record{kind};
    UnpackChunk(source, chunk.data(), count, stride, &record);
    return chunk;
  }
  template <class Out>
  std::vector<Out> Pack(int32_t kind, const std::vector<float>& chunk,
                        uint32_t stride, size_t outCount) {
    // 0x5A, or 90 as a float, marks output elements that the kernel left alone.
    std::vector<Out> out(outCount, Out(0x5A));
    const ChrelOutputRecord record{kind};
    PackChunk(out.data(), chunk.data(), uint32_t(chunk.size() / stride), stride,
              &record);
    return out;
  }
};

TEST_P(PixelIOTest, Unpack15LimitsAtOneAndClearsUnwrittenChannels) {
  // In these 15-bit kinds 0x8000 is 1.0, so 0x4000 gives 0.5 and 0xFFFF, nearly 2.0, is limited to
  // 1.
  const uint16_t gray[] = {0, 0x4000, 0x8000, 0xFFFF};
  const auto chunk = Unpack(38, gray, 4, 4);
  const float expected[] = {0.0f, 0.5f, 1.0f, 1.0f};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(chunk[p * 4], expected[p]);
    for (int c = 1; c < 4; ++c) EXPECT_EQ(chunk[p * 4 + c], 0.0f);
  }
  // This kind inverts after the limit: 0 becomes 1, 0x4000 becomes 0.5, and 0xFFFF first drops to
  // 1 and then becomes 0.
  const uint16_t cmyk[] = {0, 0x8000, 0x4000, 0xFFFF};
  const auto inverted = Unpack(53, cmyk, 1, 4);
  EXPECT_EQ(inverted, (std::vector<float>{1.0f, 0.0f, 0.5f, 0.0f}));
  // The leading word 0x1234 is a pad, so channel 0 comes from the second word and the fourth
  // channel is cleared.
  const uint16_t rgb[] = {0x1234, 0x8000, 0x4000, 0};
  EXPECT_EQ(Unpack(40, rgb, 1, 4),
            (std::vector<float>{1.0f, 0.5f, 0.0f, 0.0f}));
}

TEST_P(PixelIOTest, Unpack16AndLab16) {
  // L* is scaled by 65535 but a and b by 65792, twice 0x8080, so that 0x8080 lands on exactly 0.5.
  // The fourth word is skipped.
  const uint16_t lab[] = {65535, 0x8080, 0x8080, 0x1234};
  const auto chunk = Unpack(64, lab, 1, 4);
  EXPECT_FLOAT_EQ(chunk[0], 1.0f);
  EXPECT_FLOAT_EQ(chunk[1], 0.5f);
  EXPECT_FLOAT_EQ(chunk[2], 0.5f);
  EXPECT_EQ(chunk[3], 0.0f);
  const uint16_t xyz[] = {0x1234, 65535, 0, 32768};
  const auto x = Unpack(54, xyz, 1, 4);
  EXPECT_FLOAT_EQ(x[0], 1.0f);
  EXPECT_EQ(x[1], 0.0f);
  EXPECT_FLOAT_EQ(x[2], 32768.0f / 65535.0f);
  const auto one = Unpack(61, xyz, 1, 4);
  EXPECT_EQ(one[1], 0.0f);
  EXPECT_EQ(one[3], 0.0f);
  // The expected value multiplies by the reciprocal because the comparison is exact, and a
  // division could round differently.
  EXPECT_EQ(Unpack(63, xyz, 1, 4)[3], 32768.0f * (1.0f / 65535.0f));
}

TEST_P(PixelIOTest, FloatKindsClipLimitOrCopy) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first float is a pad. Kinds 57 and 60 scale by 32768/65535, so 2.5 becomes about 1.25,
  // which 57 limits to 1 and 60 keeps. Kinds 56 and 59 do not scale: 56 clips to 0 to 1 and 59
  // copies.
  const float pixel[] = {123.0f, -0.1f, 1.0f, 2.5f};
  const auto limited = Unpack(57, pixel, 1, 4);
  EXPECT_EQ(limited[0], 0.0f);
  EXPECT_NEAR(limited[1], 0.500008f, 1e-6);
  EXPECT_NEAR(limited[2], 1.0f, 1e-6);
  EXPECT_EQ(limited[3], 0.0f);
  const auto unlimited = Unpack(60, pixel, 1, 4);
  EXPECT_NEAR(unlimited[0], -0.05f, 1e-6);
  EXPECT_NEAR(unlimited[1], 0.500008f, 1e-6);
  EXPECT_FLOAT_EQ(unlimited[2], 2.5f * (32768.0f / 65535.0f));  // ~1.25
  EXPECT_EQ(unlimited[3], 0.0f);
  EXPECT_EQ(Unpack(56, pixel, 1, 4),
            (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f}));
  EXPECT_EQ(Unpack(59, pixel, 1, 4),
            (std::vector<float>{-0.1f, 1.0f, 2.5f, 0.0f}));
  const float gray[] = {nan, 7.0f};
  const auto clipped = Unpack(55, gray, 2, 4);
  EXPECT_EQ(clipped[0], 0.0f);
  EXPECT_EQ(clipped[4], 1.0f);
  // Just the second pixel is compared, since the copied NaN of the first is not equal to itself.
  EXPECT_EQ(Unpack(58, gray, 2, 4)[4], 7.0f);
}

TEST_P(PixelIOTest, TwoChannelKindsKeepChannelsTwoAndThreeAtStrideFour) {
  float tables[2][256];
  for (int v = 0; v < 256; ++v) {
    tables[0][v] = float(v);
    tables[1][v] = float(1000 + v);
  }
  ChrelLookupInputRecord record;
  record.kind = 24;
  record.tables[0] = tables[0];
  record.tables[1] = tables[1];
  const uint8_t two[] = {1, 2, 3, 4};
  // Both strides are needed: at 4 the two spare channels must keep what they held, while at 8
  // channels 2 to 7 are cleared.
  for (uint32_t stride : {4u, 8u}) {
    std::vector<float> chunk(2 * stride, kMarker);
    UnpackChunk(two, chunk.data(), 2, stride, &record);
    for (uint32_t p = 0; p < 2; ++p) {
      EXPECT_EQ(chunk[p * stride], float(1 + 2 * p));
      EXPECT_EQ(chunk[p * stride + 1], float(1002 + 2 * p));
      for (uint32_t c = 2; c < stride; ++c)
        EXPECT_EQ(chunk[p * stride + c], stride == 4 ? kMarker : 0.0f);
    }
  }
  const uint16_t words[] = {0x8000, 0x4000};
  const auto kept = Unpack(39, words, 1, 4);
  EXPECT_EQ(kept, (std::vector<float>{1.0f, 0.5f, kMarker, kMarker}));
  // Five channels or more clear the whole chunk, whatever the stride.
  const uint16_t five[8] = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
  const auto cleared = Unpack(42, five, 1, 8);
  EXPECT_EQ(cleared, (std::vector<float>{1, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_P(PixelIOTest, LookupKindsReadAnyAlignmentAndSkipThePad) {
  float table[4][256];
  for (int c = 0; c < 4; ++c)
    for (int v = 0; v < 256; ++v) table[c][v] = float(c * 1000 + v);
  ChrelLookupInputRecord record;
  record.kind = 23;
  for (int c = 0; c < 4; ++c) record.tables[c] = table[c];
  alignas(4) uint8_t block[40];
  for (int i = 0; i < 40; ++i) block[i] = uint8_t(i * 9 + 1);
  alignas(4) uint8_t aligned[32];
  std::memcpy(aligned, block + 1, 32);
  std::vector<float> a(32 * 4, kMarker), b(32 * 4, kMarker);
  // The source starts one byte off a 4-byte boundary and must give the same chunk as the aligned
  // copy. Pixel 1 reads block[2], which is 2 * 9 + 1 = 19.
  UnpackChunk(block + 1, a.data(), 32, 4, &record);
  UnpackChunk(aligned, b.data(), 32, 4, &record);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[4], float(block[2]));
  EXPECT_EQ(a[5], 0.0f);
  // Kind 25 skips the first byte but still starts at table 0, so 20 goes through table 1 and gives
  // 1020. Kind 26 uses the four bytes as four channels.
  record.kind = 25;
  const uint8_t prgb[] = {99, 10, 20, 30};
  std::vector<float> rgb(4, kMarker);
  UnpackChunk(prgb, rgb.data(), 1, 4, &record);
  EXPECT_EQ(rgb, (std::vector<float>{10.0f, 1020.0f, 2030.0f, 0.0f}));
  record.kind = 26;
  std::vector<float> four(4, kMarker);
  UnpackChunk(prgb, four.data(), 1, 4, &record);
  EXPECT_EQ(four, (std::vector<float>{99.0f, 1010.0f, 2020.0f, 3030.0f}));
}

TEST_P(PixelIOTest, OneMapsToFullScaleOfEachIntegerKind) {
  for (int32_t kind = 65; kind <= 81; ++kind) {
    // Kinds 69 to 79 carry 5 to 15 channels, more than a stride of 4 can hold. Kind 79 fills 15 of
    // the 16 output words, which leaves the last one for the overrun check.
    const uint32_t stride = kind >= 69 && kind <= 79 ? 16 : 4;
    const std::vector<float> chunk(stride, 1.0f);
    const auto out = Pack<uint16_t>(kind, chunk, stride, 16);
    const int words = kind == 65   ? 1
                      : kind == 66 ? 2
                      : kind <= 68 ? 4
                      : kind <= 79 ? kind - 64
                                   : 4;
    // Kinds 67 and 81 write a zero pad word first. Kind 80 is inverted, so a 1.0 comes out as 0.
    const int first = (kind == 67 || kind == 81) ? 1 : 0;
    const uint16_t full = kind == 80 ? 0 : kind == 81 ? 65535 : 32768;
    for (int k = 0; k < words; ++k)
      EXPECT_EQ(out[k], k < first ? 0 : full) << "kind " << kind << " " << k;
    EXPECT_EQ(out[words], 0x5A) << "kind " << kind;  // nothing past the pixel
  }
}

TEST_P(PixelIOTest, IntegerKindsClampFloatKindsCopy) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> chunk = {-0.2f, nan, 7.0f, 9.0f};
  // The SSE2 output kernels clip a NaN to 1, the portable ones to 0.
  const bool one = SSE2Table();
  EXPECT_EQ(Pack<uint16_t>(67, chunk, 4, 4),
            (std::vector<uint16_t>{0, 0, uint16_t(one ? 32768 : 0), 32768}));
  EXPECT_EQ(Pack<uint16_t>(81, chunk, 4, 4),
            (std::vector<uint16_t>{0, 0, uint16_t(one ? 65535 : 0), 65535}));
  const auto copied = Pack<float>(83, chunk, 4, 4);
  EXPECT_EQ(copied[0], 0.0f);
  EXPECT_EQ(copied[1], -0.2f);
  EXPECT_EQ(copied[3], 7.0f);
  const std::vector<float> half = {0.5f, 0.5f, 0.5f, 9.0f};
  const auto xyz = Pack<float>(84, half, 4, 4);
  EXPECT_EQ(xyz[0], 0.0f);
  EXPECT_FLOAT_EQ(xyz[1], 0.99998475f);
  EXPECT_EQ(Pack<float>(82, chunk, 4, 2), (std::vector<float>{-0.2f, 0x5A}));
  const std::vector<float> lab = {0.5f, 0.5f, 1.0f, 9.0f};
  // In Lab, 0.5 packs to 32768 for L* but to 32896 for a, and b at 1.0 would be 65792, so it is
  // clamped to 65535.
  EXPECT_EQ(Pack<uint16_t>(88, lab, 4, 4),
            (std::vector<uint16_t>{32768, 32896, 65535, 0}));
  EXPECT_EQ(Pack<uint16_t>(85, lab, 4, 4),
            (std::vector<uint16_t>{32768, 0, 0, 0}));
  EXPECT_EQ(Pack<uint16_t>(86, lab, 4, 4),
            (std::vector<uint16_t>{32768, 32768, 65535, 0}));
  // Inverted 15-bit output: 0.5 gives 16384, while 1.0 and the clamped 9.0 give 0.
  EXPECT_EQ(Pack<uint16_t>(80, lab, 4, 4),
            (std::vector<uint16_t>{16384, 16384, 0, 0}));
  // A kind of 89 must leave the output untouched.
  EXPECT_EQ(Pack<uint16_t>(89, lab, 4, 4), std::vector<uint16_t>(4, 0x5A));
}

// TEST_P bodies run only once the suite is instantiated, which this does for the kernel table
// states.
TW_KERNEL_TABLE_STATES(PixelIOTest);

}  // namespace pixel_io_kernels_test
