/*
 * Runs small pixel blocks through the special colour transforms and compares the results with
 * values worked out by hand. A test makes a transform with its static Make function, keeps it
 * alive through Hold, and applies it to buffers whose layouts are named by four-character codes.
 * In the 16-bit layouts 0x8000 stands for 1.0, and a four-value pixel starts with a pad. Mixers
 * paint a colour over existing pixels under an 8-bit mask, where 0 paints fully and 255 leaves the
 * pixel alone. Mixer kernels can be overridden outside a context, so the fixture clears the
 * overrides after each test.
 */
#include "chrel/transforms/chrel_special_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "chrel/core/chrel_pooled.h"
#include "chrel/transforms/chrel_hdr_toning.h"
#include "chrel/transforms/chrel_mixer_transforms.h"
#include "chrel_fixture.h"
#include "transform_test_util.h"

namespace special_transforms_test {

using namespace chrel;
using chreltest::C;
using chreltest::CodeOf;

class SpecialTest : public chreltest::ChrelContextTest {
 protected:
  // Holds the new reference for the rest of the test.
  template <class T = ChrelTransform>
  T* Hold(ChrelTransform* t) {
    // The cast to T is unchecked, so the caller must name the type that Make really created. The
    // unique_ptr lets the vector grow without moving the references themselves.
    held_.push_back(std::make_unique<ChrelRef<ChrelTransform>>(t));
    return static_cast<T*>(t);
  }
  void TearDown() override {
    // The references are dropped before the base class tears down, so no transform outlives that
    // step.
    held_.clear();
    // A kernel installed by one test would otherwise still be in its slot when the next one runs.
    for (int slot = kSlotSpotMix8; slot <= kSlotCheckerMix; ++slot)
      ChrelOverrideMixerKernel(slot, nullptr);
    ChrelContextTest::TearDown();
  }
  std::vector<std::unique_ptr<ChrelRef<ChrelTransform>>> held_;
};

TEST_F(SpecialTest, IdentitiesOfEachKind) {
  auto* plain =
      Hold(ChrelNOPTransform::Make(context_, 0, int32_t(C("RGB ")), false));
  EXPECT_TRUE(plain->IsIdentity());
  EXPECT_EQ(plain->DestinationSpace(), int32_t(C("RGB ")));
  // With the last argument true the given space describes only the source; the result is GRAY,
  // which is why the two flat XYZ answers differ.
  auto* gamut =
      Hold(ChrelNOPTransform::Make(context_, 1, int32_t(C("XYZ ")), true));
  EXPECT_EQ(gamut->DestinationSpace(), int32_t(C("GRAY")));
  EXPECT_TRUE(gamut->SourceFlatXYZ());
  EXPECT_FALSE(gamut->DestinationFlatXYZ());
  EXPECT_EQ(gamut->NativeDest(0), C("g8k0"));
  EXPECT_TRUE(gamut->IsContinuous());
}

TEST_F(SpecialTest, CompressXYZFactors) {
  auto* one = Hold(ChrelCompressXYZ::Make(context_, 1.0));
  EXPECT_TRUE(one->IsIdentity()) << "1.0 does nothing";
  EXPECT_TRUE(one->SourceFlatXYZ());
  // Factors are stored with 4096 as 1.0, so 0.5 becomes 2048 and the limit of 8.0 becomes 0x8000.
  // Negative and NaN input both end as 0.
  EXPECT_EQ(ChrelCompressXYZ::FactorOf(9.0), 0x8000u) << "limited to 8.0";
  EXPECT_EQ(ChrelCompressXYZ::FactorOf(0.5), 2048u);
  EXPECT_EQ(ChrelCompressXYZ::FactorOf(-1.0), 0u);
  EXPECT_EQ(ChrelCompressXYZ::FactorOf(std::nan("")), 0u);

  uint16_t pixels[8] = {7, 0x1000, 0x4000, 0x4800, 9, 0xF000, 0x8000, 0x100};
  // The transform moves X and Z towards or away from Y: result = Y + factor x (value - Y). Factor
  // 0 therefore leaves Y in all three places. The result goes to `out`, because `pixels` is needed
  // unchanged for the next case.
  auto* zero = Hold(ChrelCompressXYZ::Make(context_, 0.0));
  uint16_t out[8] = {};
  zero->ApplyToBuffers(pixels, out, 2, C("PXYZ"), C("PXYZ"), false);
  EXPECT_EQ(out[0], 7) << "pad copied";
  EXPECT_EQ(out[1], 0x4000) << "X = Y";
  EXPECT_EQ(out[3], 0x4000) << "Z = Y";
  EXPECT_EQ(out[5], 0x8000);
  EXPECT_EQ(out[7], 0x8000);

  auto* wide = Hold<ChrelCompressXYZ>(ChrelCompressXYZ::Make(context_, 9.0));
  EXPECT_EQ(wide->Factor(), 0x8000u);
  // This runs in place with factor 8. The first X would be 0x4000 - 8 x 0x3000, which is negative
  // and becomes 0; the second would be 0x8000 + 8 x 0x7000, which is cut to 0xFFFF.
  wide->ApplyToBuffers(pixels, pixels, 2, C("PXYZ"), C("PXYZ"), false);
  EXPECT_EQ(pixels[1], 0) << "pushed below 0, limited";
  EXPECT_EQ(pixels[3], 0x4000 + 8 * 0x800);
  EXPECT_EQ(pixels[5], 0xFFFF) << "limited above";
  EXPECT_EQ(pixels[7], 0) << "limited below";

  auto* half = Hold(ChrelCompressXYZ::Make(context_, 0.5));
  ChrelXYZMatrix m;
  ASSERT_TRUE(half->GetXYZMatrix(m));
  // The matrix has 0x10000 as 1.0, 16 times the factor's scale, so k is 0x8000, or one half. The
  // rows read X' = kX + (1 - k)Y, Y' = Y and Z' = (1 - k)Y + kZ.
  const int32_t k = 2048 * 16;
  const int32_t expected[9] = {k, 0x10000 - k, 0,           0, 0x10000,
                               0, 0,           0x10000 - k, k};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.matrix[i], expected[i]) << i;
}

TEST_F(SpecialTest, CMYKExtractionAndSubset) {
  uint16_t cmyk[8] = {1, 2, 3, 4, 10, 20, 30, 40};
  struct Case {
    uint32_t selector;
    uint16_t first, second;
  } cases[] = {{1, 1, 10}, {2, 2, 20}, {4, 3, 30}, {8, 4, 40}};
  // Each selector is a single bit, and the bit's position names the channel: 4 is bit 2, so it
  // takes the third value of each pixel.
  for (const Case& c : cases) {
    auto* t = Hold(ChrelExtractCMYK::Make(context_, c.selector));
    uint16_t gray[2] = {};
    t->ApplyToBuffers(cmyk, gray, 2, C("CMYK"), C("G15K"), false);
    EXPECT_EQ(gray[0], c.first) << c.selector;
    EXPECT_EQ(gray[1], c.second) << c.selector;
  }
  // Selector 3 has two bits set and names no single channel. Make accepts it; the error comes only
  // when pixels are applied.
  auto* bad = Hold(ChrelExtractCMYK::Make(context_, 3));
  uint16_t gray[2];
  EXPECT_EQ(CodeOf([&] {
              bad->ApplyToBuffers(cmyk, gray, 2, C("CMYK"), C("G15K"), false);
            }),
            kChrelGeneralFailure);

  // Here several bits are allowed: 9 = 1 + 8 keeps the first and fourth channels, and the other
  // two become 255, not 0.
  auto* subset = Hold(ChrelSubsetCMYK::Make(context_, 9));
  EXPECT_TRUE(subset->EightBit());
  uint8_t inks[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  subset->ApplyToBuffers(inks, inks, 2, C("cmyk"), C("cmyk"), false);
  const uint8_t expected[8] = {10, 255, 255, 40, 50, 255, 255, 80};
  EXPECT_EQ(std::vector<uint8_t>(inks, inks + 8),
            std::vector<uint8_t>(expected, expected + 8));
}

TEST_F(SpecialTest, NullWhiteReadsNothing) {
  auto* t = Hold(ChrelNullWhiteXYZ::Make(context_));
  EXPECT_EQ(t->NativeSource(0), C("null"));
  // The block is 50 x 100 = 5000 pixels; the four extra values at the end are a guard against
  // writing too far.
  std::vector<uint16_t> out(4 * 5000 + 4, 0x1234);
  ChrelBufferDesc none;
  t->Apply(none, ChrelBufferDesc::Interleaved(C("PXYZ"), out.data()), 50, 100,
           false);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(out[4 * i], 0) << i;
    ASSERT_EQ(out[4 * i + 1], 0x8000);
    ASSERT_EQ(out[4 * i + 3], 0x8000);
  }
  EXPECT_EQ(out[4 * 5000], 0x1234) << "nothing past the block";
  // A null source must be accepted, since the "null" layout has no pixels to read. Getting through
  // the call is the whole check.
  t->ApplyToBuffers(nullptr, out.data(), 3, C("null"), C("PXYZ"), false);
}

TEST_F(SpecialTest, AlphaTables) {
  const ChrelXYZPixel red{0, 0x6000, 0x3000, 0x1000};
  auto* clear =
      Hold<ChrelAlphaMixerXYZ>(ChrelAlphaMixerXYZ::Make(context_, red, 0.0));
  // The table holds the share of the old pixel that stays. At opacity 0 every mask value keeps all
  // of it.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(clear->AlphaTable()[i], 0x8000) << i;
  auto* full =
      Hold<ChrelAlphaMixerXYZ>(ChrelAlphaMixerXYZ::Make(context_, red, 1.0));
  EXPECT_EQ(full->AlphaTable()[0], 0);
  EXPECT_EQ(full->AlphaTable()[255], 0x8000);
  // The painted share falls evenly with the mask: (255 - 128) / 255 of 32768 rounds to 16320,
  // which leaves 16448 for the old pixel.
  EXPECT_EQ(full->AlphaTable()[128],
            0x8000 - int(std::lround(32768.0 / 255.0 * 127.0)));
  EXPECT_EQ(full->Kind(), uint32_t(kChrelMixer));
  EXPECT_TRUE(full->EightBit());
}

TEST_F(SpecialTest, TintTablesAreNormalised) {
  std::vector<ChrelXYZPixel> table(256);   // white
  table[1] = {0, 0x4000, 0x8000, 0x8000};  // deviation 0x4000, the largest
  table[2] = {0, 0x8000, 0x6000, 0x8000};  // deviation 0x2000
  // The pad of each entry carries its weight, and the colour is stretched to the largest deviation
  // in the table. Entry 2 deviates by 0x2000 out of 0x4000, so its weight is half, 0x4000, and its
  // Y moves from 0x6000 to 0x8000 - 0x4000 = 0x4000.
  auto* t = Hold<ChrelTintMixerXYZ>(
      ChrelTintMixerXYZ::Make(context_, table.data(), 0.5));
  EXPECT_EQ(t->Strength(), 0x4000u);
  EXPECT_EQ(t->Table()[0].pad, 0) << "white stays";
  EXPECT_EQ(t->Table()[1].pad, 0x8000);
  EXPECT_EQ(t->Table()[1].x, 0x4000);
  EXPECT_EQ(t->Table()[2].pad, 0x4000) << "half as strong as the strongest";
  EXPECT_EQ(t->Table()[2].y, 0x4000) << "scaled out to the largest deviation";
  EXPECT_EQ(t->Table()[2].x, 0x8000);

  // Strength 0 switches the stretching off: the coloured entry checked here gets the full weight
  // 0x8000 with its colour untouched, while white still has weight 0.
  auto* flat = Hold<ChrelTintMixerXYZ>(
      ChrelTintMixerXYZ::Make(context_, table.data(), 0.0));
  EXPECT_EQ(flat->Table()[0].pad, 0);
  EXPECT_EQ(flat->Table()[2].pad, 0x8000);
  EXPECT_EQ(flat->Table()[2].y, 0x6000) << "kept as given";
}

TEST_F(SpecialTest, SpotCoverageFromTheGrayResponse) {
  // 8-bit gray to flat XYZ with Y = 0x1000 + 64 x tint.
  auto* gray = Hold<chreltest::LambdaTransform>(
      chreltest::LambdaTransform::Make(context_, 0, int32_t(C("GRAY")),
                                       int32_t(C("XYZ ")), false, false, true));
  gray->SetNative(C("g8k0"), C("PXYZ"));
  gray->pixels = [](const void* s, void* d, uint32_t n) {
    const uint8_t* in = static_cast<const uint8_t*>(s);
    uint16_t* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      out[4 * i] = 0;
      out[4 * i + 1] = out[4 * i + 2] = out[4 * i + 3] =
          uint16_t(0x1000 + 64 * in[i]);
    }
  };
  const ChrelXYZPixel ink{0, 0x2000, 0x2000, 0x2000};
  auto* spot = Hold<ChrelSpotMixerXYZ>(
      ChrelSpotMixerXYZ::MakeFromResponse(context_, ink, 0.25, *gray));
  EXPECT_EQ(spot->Solidity(), 0x2000u);
  EXPECT_EQ(spot->Coverage()[0], 0);
  EXPECT_EQ(spot->Coverage()[255], 0x8000);
  // Coverage is the rise of Y above tint 0, divided by the whole rise and rounded. The base 0x1000
  // cancels out, and tint 51 gives 51 / 255 of 32768 = 6553.6, stored as 6554.
  EXPECT_EQ(spot->Coverage()[51],
            (51 * 64 * 32768 + 255 * 64 / 2) / (255 * 64));
  EXPECT_EQ(spot->NativeSource(0), C("G15K"));
  EXPECT_EQ(spot->NativeSource(1), C("g8k0"));

  // With a constant Y the whole rise is 0 and there is nothing to divide by, so the same transform
  // now has to be refused.
  gray->pixels = [](const void*, void* d, uint32_t n) {
    std::fill_n(static_cast<uint16_t*>(d), 4 * n, uint16_t(0x3000));
  };
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelSpotMixerXYZ::MakeFromResponse(context_, ink, 1.0,
                                                        *gray);
            }),
            kChrelBadProfile)
      << "Y does not grow";
}

// The checker kernel as the kernels part describes it.
void CheckerKernel(const uint8_t* mask, ChrelXYZPixel* pixels, uint32_t rows,
                   uint32_t columns, int32_t firstRow, int32_t firstColumn,
                   uint32_t size, const ChrelXYZPixel& a,
                   const ChrelXYZPixel& b) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c, ++mask, ++pixels) {
      // A mask of 255 leaves the whole pixel alone, pad included.
      if (*mask == 255) continue;
      const uint32_t row = uint32_t(firstRow) + r,
                     column = uint32_t(firstColumn) + c;
      // `size` must be a power of two, since it is used as a bit test. With size 8, row 3 and
      // column 9 give 3 ^ 9 = 10, which has bit 8 set, so the square is b.
      const ChrelXYZPixel& colour = ((row ^ column) & size) ? b : a;
      // Full paint copies the pad as well, unlike the blend below, which touches only x, y and z.
      if (*mask == 0) {
        *pixels = colour;
        continue;
      }
      // Turns the mask into the kept share on the 0x8000 scale: 128 gives 32897 >> 1 = 16448. Mask
      // 254 gives 32639, and that times a difference of two 16-bit values still fits int32_t.
      const int32_t k = (*mask * 257 + 1) >> 1;
      // Stepping from x to y and z relies on the three being adjacent 16-bit members of the pixel.
      uint16_t* p = &pixels->x;
      const uint16_t* q = &colour.x;
      // Adding 16384, half of 32768, makes the shift round to nearest instead of down.
      for (int i = 0; i < 3; ++i)
        p[i] = uint16_t(q[i] + ((k * (p[i] - q[i]) + 16384) >> 15));
    }
}

TEST_F(SpecialTest, CheckerPatternThreadedEqualsOnePiece) {
  // The cast hides the signature from the compiler, so CheckerKernel's parameters must match
  // exactly what the mixer passes for this slot.
  ChrelOverrideMixerKernel(kSlotCheckerMix,
                           reinterpret_cast<ChrelKernelEntry>(&CheckerKernel));
  const ChrelXYZPixel a{0, 0x1000, 0x1000, 0x1000},
      b{0, 0x7000, 0x7000, 0x7000};
  auto* t = Hold(ChrelCheckerMixerXYZ::Make(context_, 8, a, b));
  // The pattern repeats every 16 pixels. A piece that counted its rows or columns from 0 again
  // would paint wrong squares unless it began at a multiple of 16.
  const uint32_t rows = 300, columns = 257;
  std::mt19937 random(5);
  std::vector<uint8_t> mask(rows * columns);
  // About a third of the mask is forced to 0, which gives the last check plenty of fully painted
  // pixels. The fixed seed repeats the same data on every run.
  for (auto& m : mask) m = uint8_t(random() % 3 == 0 ? 0 : random());
  std::vector<uint16_t> start(4 * rows * columns);
  for (auto& v : start) v = uint16_t(random() % 0x8000);

  std::vector<uint16_t> threaded = start, single = start;
  t->Apply(ChrelBufferDesc::Interleaved(C("g8k0"), mask.data()),
           ChrelBufferDesc::Interleaved(C("PXYZ"), threaded.data()), rows,
           columns, false);
  {
    // TransformBuffers is called directly here, bypassing Apply, so the test takes the transform's
    // lock and supplies the evaluation context itself.
    ChrelLockGuard lock(t);
    t->TransformBuffers(ChrelBufferDesc::Interleaved(C("g8k0"), mask.data()),
                        ChrelBufferDesc::Interleaved(C("PXYZ"), single.data()),
                        rows, columns, false, context_->fEvalContext);
  }
  EXPECT_EQ(threaded, single);
  // Anchored to the whole image: a zero mask shows the square it lies in.
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c)
      if (mask[r * columns + c] == 0) {
        // The + 1 skips the pad and reads X. Row and column count from the corner of the whole
        // image, not of a piece.
        ASSERT_EQ(threaded[4 * (r * columns + c) + 1],
                  ((r ^ c) & 8) ? 0x7000 : 0x1000)
            << r << "," << c;
      }
}

TEST_F(SpecialTest, MixersPaintThroughTheTableKernels) {
  const ChrelXYZPixel colour{0, 0x1000, 0x1000, 0x1000};
  // One colour everywhere: every entry has full weight.
  std::vector<ChrelXYZPixel> table(256, colour);
  struct Case {
    ChrelTransform* mixer;
    std::vector<uint16_t> pixel;  // what mask 0 makes of 0x5555 x 4
  };
  // Only the checker replaces the pad, so its expected pixel starts with 0 while the other two
  // keep 0x5555. All three mixers run without an override here.
  const Case cases[] = {
      {Hold(ChrelAlphaMixerXYZ::Make(context_, colour, 1.0)),
       {0x5555, 0x1000, 0x1000, 0x1000}},
      {Hold(ChrelTintMixerXYZ::Make(context_, table.data(), 1.0)),
       {0x5555, 0x1000, 0x1000, 0x1000}},
      {Hold(ChrelCheckerMixerXYZ::Make(context_, 4, colour, colour)),
       {0, 0x1000, 0x1000, 0x1000}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> mask(64, 0);
    std::vector<uint16_t> xyz(4 * 64, 0x5555);
    c.mixer->ApplyToBuffers(mask.data(), xyz.data(), 64, C("g8k0"), C("PXYZ"),
                            false);
    for (size_t i = 0; i < xyz.size(); ++i)
      ASSERT_EQ(xyz[i], c.pixel[i % 4]) << i;
  }
}

TEST_F(SpecialTest, TableTransforms) {
  // n = 1: everything is the one entry.
  const uint16_t one[4] = {0, 0x1111, 0x2222, 0x3333};
  // With one entry there is nothing to step between, so the table counts as continuous even though
  // interpolation was not requested.
  auto* single = Hold(ChrelTableTransform::Make(context_, int32_t(C("RGB ")), 1,
                                                C("PRGB"), one, false));
  EXPECT_TRUE(single->IsContinuous()) << "one entry interpolates";
  uint16_t gray[3] = {0, 0x4000, 0x8000};
  uint16_t rgb[12] = {};
  single->ApplyToBuffers(gray, rgb, 3, C("G15K"), C("PRGB"), false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[4 * i + 2], 0x2222) << i;

  // A 256-entry table takes 8-bit gray directly.
  std::vector<uint16_t> ramp(256);
  // Each step is 128, so entry 7 is 0x8000 - 896. With 256 entries an 8-bit gray is the index
  // itself, and no scaling is involved.
  for (int i = 0; i < 256; ++i) ramp[size_t(i)] = uint16_t(0x8000 - 128 * i);
  auto* lut = Hold(ChrelTableTransform::Make(context_, int32_t(C("GRAY")), 256,
                                             C("G15K"), ramp.data(), false));
  EXPECT_EQ(lut->NativeSource(0), C("g8k0"));
  EXPECT_EQ(lut->NativeSource(1), C("G15K"));
  uint8_t bytes[3] = {0, 7, 255};
  uint16_t out[3] = {};
  lut->ApplyToBuffers(bytes, out, 3, C("g8k0"), C("G15K"), false);
  EXPECT_EQ(out[0], 0x8000);
  EXPECT_EQ(out[1], 0x8000 - 7 * 128);
  EXPECT_EQ(out[2], 0x8000 - 255 * 128);
}

TEST_F(SpecialTest, TableLookups) {
  // The position is p = gray x 4, with 32768 for each entry. That makes four intervals, not three:
  // the last entry starts at 0x6000 and holds up to the top. Gray 0x3000 gives p = 1.5 entries, so
  // interpolation yields 0x2000 while stepping stays at entry 1.
  const uint16_t entries[4] = {0, 0x1000, 0x3000, 0x7000};
  auto* smooth = Hold(ChrelTableTransform::Make(context_, int32_t(C("GRAY")), 4,
                                                C("G15K"), entries, true));
  auto* steps = Hold(ChrelTableTransform::Make(context_, int32_t(C("GRAY")), 4,
                                               C("G15K"), entries, false));
  struct Case {
    uint16_t in;
    uint16_t interpolated, stepped;
  } cases[] = {
      {0, 0, 0},
      {0x2000, 0x1000, 0x1000},  // p = 32768: entry 1 exactly
      {0x3000, 0x2000, 0x1000},  // half way between entries 1 and 2
      {0x6000, 0x7000, 0x7000},  // p = 3 x 32768: the last entry
      {0x7000, 0x7000, 0x7000},  // the top interval gives the last entry
      {0x8000, 0x7000, 0x7000},
      {0xFFFF, 0x7000, 0x7000},  // limited first
  };
  for (const Case& c : cases) {
    uint16_t a = 0, b = 0;
    smooth->ApplyToBuffers(&c.in, &a, 1, C("G15K"), C("G15K"), false);
    steps->ApplyToBuffers(&c.in, &b, 1, C("G15K"), C("G15K"), false);
    EXPECT_EQ(a, c.interpolated) << std::hex << c.in;
    EXPECT_EQ(b, c.stepped) << std::hex << c.in;
  }
  EXPECT_TRUE(smooth->IsContinuous());
  EXPECT_FALSE(steps->IsContinuous());

  // The layout is refused while the table is being made, before any pixel is applied.
  const uint8_t bad[4] = {};
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelTableTransform::Make(context_, int32_t(C("GRAY")), 4,
                                              C("XXXX"), bad, false);
            }),
            kChrelUnsupportedLayout);
}

TEST_F(SpecialTest, ToningMakerLimitsAndRefuses) {
  // Values out of range are limited, not refused: exposure 25 becomes 20 and gamma 0 becomes 0.1.
  // A space that the toning cannot handle is an error instead.
  ChrelToningRecord exga;
  exga.method = ChrelHDRToningTransform::kExposureGamma;
  exga.exposure = 25;
  exga.gamma = 0;
  auto* t = Hold<ChrelHDRToningTransform>(
      ChrelHDRToningTransform::Make(context_, int32_t(C("RGB ")), exga));
  EXPECT_EQ(t->Record().exposure, 20.0f);
  EXPECT_FLOAT_EQ(t->Record().gamma, 0.1f);
  EXPECT_FALSE(t->IsContinuous());
  EXPECT_EQ(t->NativeSource(0), C("fRGB"));

  EXPECT_EQ(CodeOf([&] {
              (void)ChrelHDRToningTransform::Make(context_, int32_t(C("CMYK")),
                                                  exga);
            }),
            kChrelUnsupportedSpace);
  ChrelToningRecord curv;
  curv.method = ChrelHDRToningTransform::kCurves;
  const float points[2] = {0, 1};
  for (auto& c : curv.curves) c = {2, 0, 1, points};
  // A curve needs at least two points to span an interval, and a single bad curve among good ones
  // is enough to refuse the record.
  curv.curves[1].count = 1;
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelHDRToningTransform::Make(context_, int32_t(C("RGB ")),
                                                  curv);
            }),
            kChrelBadParameter);
}

TEST_F(SpecialTest, ToningMethods) {
  // The pixels are taken by value and toned in place, so each call works on its own copy. Four
  // floats make one pixel: a pad and three channels.
  auto run = [&](const ChrelToningRecord& record, std::vector<float> pixels) {
    auto* t = Hold(
        ChrelHDRToningTransform::Make(context_, int32_t(C("RGB ")), record));
    t->ApplyToBuffers(pixels.data(), pixels.data(), uint32_t(pixels.size() / 4),
                      C("fRGB"), C("fRGB"), false);
    return pixels;
  };
  ChrelToningRecord exga;
  exga.method = ChrelHDRToningTransform::kExposureGamma;
  // The multiplier is 2 to the power of the exposure. 0.1 becomes 0.2, while 0.6 lies above 1 / m
  // = 0.5 and so ends at 1. The third pixel has a negative Y and turns black.
  exga.exposure = 1;  // m = 2
  exga.gamma = 1;
  auto out = run(exga, {9, 0.1f, 0.1f, 0.1f, 0, 0.6f, 0.6f, 0.6f, 0, -1, 0, 0});
  EXPECT_EQ(out[0], 0) << "pad written as 0";
  EXPECT_NEAR(out[1], 0.2f, 1e-6);
  EXPECT_NEAR(out[5], 1.0f, 1e-6) << "Y at or above 1/m is 1";
  EXPECT_EQ(out[9], 0) << "Y <= 0 is black";

  // Each channel is divided by 1 + Y. White has Y = 1 and gives 0.5; the pixel with red 3 has Y =
  // 0.9, so 3 / 1.9 is about 1.58 and is limited to 1.
  ChrelToningRecord hico;
  hico.method = ChrelHDRToningTransform::kHighlightCompression;
  out = run(hico, {0, 1, 1, 1, 0, 3, 0, 0});
  EXPECT_NEAR(out[1], 0.5f, 1e-6);
  EXPECT_NEAR(out[5], 3.0f / 1.9f > 1 ? 1.0f : 3.0f / 1.9f, 1e-6);

  ChrelToningRecord curv;
  curv.method = ChrelHDRToningTransform::kCurves;
  // Three points over the range 0 to 1 sit at 0, 0.5 and 1. Input 0.25 falls half way between 0.5
  // and 0.25, giving 0.375, and 0.75 falls half way between 0.25 and 2, giving 1.125.
  const float points[3] = {0.5f, 0.25f, 2.0f};
  for (auto& c : curv.curves) c = {3, 0, 1, points};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  out = run(curv, {0, -1, 0.25f, 0.75f, 0, nan, 2, 0.5f});
  EXPECT_FLOAT_EQ(out[1], 0.5f) << "below the range: the first point";
  EXPECT_FLOAT_EQ(out[2], 0.375f);
  EXPECT_FLOAT_EQ(out[3], 1.125f);
  EXPECT_FLOAT_EQ(out[5], 0.5f) << "a NaN channel reads as the first point";
  EXPECT_FLOAT_EQ(out[6], 2.0f) << "curve results are not limited";
  EXPECT_FLOAT_EQ(out[7], 0.25f);
}

}  // namespace special_transforms_test
