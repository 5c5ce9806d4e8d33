// The mixer kernels called directly: spot (8- and 16-bit masks), tint,
// alpha and checker over small 'PXYZ' buffers.
#include "chrel/kernels/mixer_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chrel/transforms/chrel_mixer_transforms.h"

namespace mixer_kernels_test {

using namespace chrel;

// Fills the members by name, so the argument order here need not match their order in the struct.
// The pad comes last because most pixels leave it at 0.
ChrelXYZPixel Px(uint16_t x, uint16_t y, uint16_t z, uint16_t pad = 0) {
  ChrelXYZPixel p;
  p.pad = pad;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

// The pad counts as well, which lets one comparison show both a wrong colour and a pad sample that
// was overwritten.
bool Same(const ChrelXYZPixel& a, const ChrelXYZPixel& b) {
  return a.pad == b.pad && a.x == b.x && a.y == b.y && a.z == b.z;
}

// Reference blend in 15-bit fixed point, where a keep of 32768 returns orig and 0 returns fresh.
// Adding 16384 rounds to nearest: orig 9000, fresh 1000 and keep 128 give 1000 + 31 = 1031. The
// largest product, 65535 * 32768 plus the rounding term, still fits a signed 32-bit integer.
int32_t Blend(int32_t orig, int32_t fresh, int32_t keep) {
  return fresh + (((orig - fresh) * keep + 16384) >> 15);
}

// The five pixels include samples of 0, 32768 (one) and 65535, and several have a nonzero pad. The
// masks used with them must have five entries too.
std::vector<ChrelXYZPixel> SomePixels() {
  return {Px(0, 0, 0, 7), Px(32768, 32768, 32768, 9), Px(1000, 20000, 40000),
          Px(65535, 12345, 30000, 3), Px(16384, 8192, 50000)};
}

// One is 32768. With at most one factor above it the result is the product divided by 32768, so
// two halves give 8192. With both above it a product would grow further, and the larger factor is
// taken instead.
TEST(ChrelMixerKernels, MultiplyTakesTheLargerWhenBothExceedOne) {
  EXPECT_EQ(ChrelMixMultiply(40000, 36000), 40000u);
  EXPECT_EQ(ChrelMixMultiply(36000, 40000), 40000u);
  EXPECT_EQ(ChrelMixMultiply(32768, 40000), 40000u);
  EXPECT_EQ(ChrelMixMultiply(16384, 16384), 8192u);
  EXPECT_EQ(ChrelMixMultiply(65535, 0), 0u);
}

TEST(ChrelMixerKernels, AKeepOfOneLeavesThePixelInEveryKernel) {
  const ChrelXYZPixel colour = Px(100, 200, 300, 5);
  // 32768 in every entry means that whatever the mask says, the pixel is kept whole.
  std::vector<uint16_t> keep(256, 32768);
  std::vector<ChrelXYZPixel> tint(256, Px(100, 200, 300, 0));  // weight 0
  const auto before = SomePixels();
  const uint32_t n = uint32_t(before.size());
  std::vector<uint8_t> mask8 = {0, 1, 128, 200, 255};
  std::vector<uint16_t> mask16 = {0, 1, 16384, 32000, 32768};
  // Zero, partial and full amounts take different paths through the spot and tint mixes, and all
  // must respect the keep.
  for (uint32_t amount : {0u, 10000u, 32768u}) {
    auto p = before;
    ChrelKernelSpotMix(mask8.data(), p.data(), n, colour, amount, keep.data());
    for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(Same(p[i], before[i])) << i;
    // Runs on the pixels the 8-bit kernel has just left, which the loop above has shown to be
    // unchanged.
    ChrelKernelSpotMix16(mask16.data(), p.data(), n, colour, amount,
                         keep.data());
    for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(Same(p[i], before[i])) << i;
    ChrelKernelTintMix(mask8.data(), p.data(), n, tint.data(), amount);
    for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(Same(p[i], before[i])) << i;
  }
  auto p = before;
  ChrelKernelAlphaMix(mask8.data(), p.data(), n, colour, keep.data());
  for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(Same(p[i], before[i])) << i;
  // The checker takes no keep table and derives its keep from the mask: (255 * 257 + 1) / 2 =
  // 32768, exactly one.
  std::vector<uint8_t> opaque(n, 255);
  ChrelKernelCheckerMix(opaque.data(), p.data(), 1, n, 0, 0, 8, colour, colour);
  for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(Same(p[i], before[i])) << i;
}

TEST(ChrelMixerKernels, AlphaSetsOrBlendsXYZ) {
  std::vector<uint16_t> keep(256);
  // Here the keep rises with the mask, from 0 for mask 0, which sets the colour outright, to 32640
  // for mask 255, which is still short of one.
  for (int i = 0; i < 256; ++i) keep[size_t(i)] = uint16_t(128 * i);
  // The pad of 77 must not show up in any result, since this kernel writes the three colour
  // samples alone.
  const ChrelXYZPixel colour = Px(30000, 10000, 500, 77);
  auto p = SomePixels();
  const auto before = p;
  const std::vector<uint8_t> mask = {0, 100, 255, 3, 128};
  ChrelKernelAlphaMix(mask.data(), p.data(), 5, colour, keep.data());
  EXPECT_TRUE(Same(p[0], Px(30000, 10000, 500, 7))) << "pad sample kept";
  for (size_t i = 1; i < 5; ++i) {
    // For the second pixel the keep is 128 * 100 = 12800, which moves x from 32768 to 31081 on the
    // way to 30000.
    const int32_t k = 128 * mask[i];
    EXPECT_EQ(p[i].x, Blend(before[i].x, colour.x, k)) << i;
    EXPECT_EQ(p[i].y, Blend(before[i].y, colour.y, k)) << i;
    EXPECT_EQ(p[i].z, Blend(before[i].z, colour.z, k)) << i;
    EXPECT_EQ(p[i].pad, before[i].pad);
  }
}

// At an amount of 32768 the multiplied part of the spot mix drops out, which leaves the plain
// blend that the alpha mix does.
TEST(ChrelMixerKernels, SpotAtFullAmountEqualsAlpha) {
  std::vector<uint16_t> keep(256);
  for (int i = 0; i < 256; ++i) keep[size_t(i)] = uint16_t(32768 - 128 * i);
  const ChrelXYZPixel colour = Px(12000, 24000, 36000);
  // Each mask value occurs once, so the whole keep table is used.
  std::vector<uint8_t> mask(256);
  for (int i = 0; i < 256; ++i) mask[size_t(i)] = uint8_t(i);
  std::vector<ChrelXYZPixel> a(256), b(256);
  for (int i = 0; i < 256; ++i)
    a[size_t(i)] = b[size_t(i)] =
        Px(uint16_t(i * 257), uint16_t(65535 - i * 100), uint16_t(i * 50));
  ChrelKernelSpotMix(mask.data(), a.data(), 256, colour, 32768, keep.data());
  ChrelKernelAlphaMix(mask.data(), b.data(), 256, colour, keep.data());
  for (size_t i = 0; i < 256; ++i) EXPECT_TRUE(Same(a[i], b[i])) << i;
}

TEST(ChrelMixerKernels, SpotBelowFullAmountMultipliesAndMoves) {
  // Mask 0 shows the mixed colour by itself, and mask 1 blends it half and half with the original
  // pixel.
  std::vector<uint16_t> keep(256, 0);
  keep[1] = 16384;
  const ChrelXYZPixel colour = Px(16384, 40000, 32768);
  const ChrelXYZPixel pixel = Px(32768, 36000, 8000, 4);
  const uint8_t mask[2] = {0, 1};
  for (uint32_t amount : {0u, 8192u}) {
    ChrelXYZPixel p[2] = {pixel, pixel};
    ChrelKernelSpotMix(mask, p, 2, colour, amount, keep.data());
    // x is one times a half, y has both factors above one and takes the larger, and z is 8000
    // times one.
    int32_t m[3] = {16384, 40000, 8000};  // Multiply per channel
    const int32_t c[3] = {16384, 40000, 32768};
    // Moves the product toward the colour by the amount. At 8192, a quarter, z goes from 8000 to
    // 8000 + 6192 = 14192, while x and y already equal the colour.
    for (int k = 0; k < 3; ++k)
      if (amount) m[k] += (int32_t(amount) * (c[k] - m[k]) + 16384) >> 15;
    EXPECT_EQ(p[0].x, m[0]);
    EXPECT_EQ(p[0].y, m[1]);
    EXPECT_EQ(p[0].z, m[2]);
    EXPECT_EQ(p[0].pad, 4);
    EXPECT_EQ(p[1].x, Blend(pixel.x, m[0], 16384));
    // With an amount of 8192 this lies halfway between 14192 and 8000, at 11096.
    EXPECT_EQ(p[1].z, Blend(pixel.z, m[2], 16384));
  }
}

// A mask value m stands at m * 255 / 32768 in the table, and the two entries around that position
// are interpolated. A mask of 128 gives 32768 - 127 = 32641.
TEST(ChrelMixerKernels, SixteenBitSpotReadsTheKeepTableAsACurve) {
  std::vector<uint16_t> keep(256);
  for (int i = 0; i < 256; ++i) keep[size_t(i)] = uint16_t(32768 - 128 * i);
  EXPECT_EQ(ChrelMixKeep16(keep.data(), 0), 32768u);
  // Full scale falls exactly on entry 255, where there is no following entry to interpolate with.
  EXPECT_EQ(ChrelMixKeep16(keep.data(), 32768), keep[255]);
  // 128 of 32768 lies at 0.996 between entries 0 and 1.
  EXPECT_EQ(
      ChrelMixKeep16(keep.data(), 128),
      uint32_t(32768 + ((-128 * int32_t(128 * 255 % 32768) + 16384) >> 15)));
  // Above the 15-bit scale: taken as 32768, never read past the table.
  std::vector<uint16_t> exact(keep.begin(), keep.end());
  EXPECT_EQ(ChrelMixKeep16(exact.data(), 32769), keep[255]);
  EXPECT_EQ(ChrelMixKeep16(exact.data(), 65535), keep[255]);

  const ChrelXYZPixel colour = Px(1000, 2000, 3000);
  // Full scale and two values above it must give the same pixel.
  const uint16_t mask[3] = {32768, 32769, 65535};
  std::vector<ChrelXYZPixel> a(3, Px(9000, 9000, 9000)), b = a;
  ChrelKernelSpotMix16(mask, a.data(), 3, colour, 32768, exact.data());
  for (int i = 0; i < 3; ++i) {
    // The last keep entry is 128, so x comes to 1031 and not quite to the colour's 1000.
    EXPECT_EQ(a[size_t(i)].x, Blend(9000, 1000, keep[255])) << i;
    EXPECT_TRUE(Same(a[size_t(i)], a[0])) << i;
  }
  // Full amount with keep 0 sets the colour.
  std::vector<uint16_t> zero(256, 0);
  // An amount above 32768 counts as full. Comparing whole pixels works because pixel and colour
  // both have a pad of 0.
  ChrelKernelSpotMix16(mask, b.data(), 3, colour, 40000, zero.data());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(b[size_t(i)], colour)) << i;
}

TEST(ChrelMixerKernels, TintAmountsFollowTheirFormulas) {
  std::vector<ChrelXYZPixel> table(256);
  // The pad of a table entry is its weight: 0 leaves the pixel alone, and 40000 at entry 255 lies
  // above one, where the entry must be taken whole instead of being extrapolated.
  for (int i = 0; i < 256; ++i)
    table[size_t(i)] =
        Px(uint16_t(100 * i), uint16_t(65535 - 200 * i), uint16_t(30000),
           uint16_t(i == 0     ? 0
                    : i == 255 ? 40000
                               : 128 * i));
  const std::vector<uint8_t> mask = {0, 1, 100, 200, 255};
  const auto pixels = SomePixels();
  auto multiply = [](uint32_t p, uint32_t c) {
    return int32_t(ChrelMixMultiply(p, c));
  };
  // Same rounding as the blend above, but t counts the way from a to b, so a t of 0 stays at a.
  auto toward = [](int32_t a, int32_t b, int32_t t) {
    return a + ((t * (b - a) + 16384) >> 15);
  };
  for (uint32_t amount : {0u, 16384u, 32768u}) {
    auto p = pixels;
    ChrelKernelTintMix(mask.data(), p.data(), 5, table.data(), amount);
    for (size_t i = 0; i < 5; ++i) {
      const ChrelXYZPixel& e = table[mask[i]];
      const ChrelXYZPixel& o = pixels[i];
      const int32_t w = e.pad;
      int32_t want[3];
      const int32_t ov[3] = {o.x, o.y, o.z}, ev[3] = {e.x, e.y, e.z};
      for (int k = 0; k < 3; ++k) {
        if (w == 0) {
          want[k] = ov[k];
        } else if (amount >= 32768) {
          want[k] = w >= 32768 ? ev[k] : toward(ov[k], ev[k], w);
        } else if (amount == 0) {
          want[k] = multiply(uint32_t(ov[k]), uint32_t(ev[k]));
        } else {
          // Partial amounts start from the product and move toward the table colour. For the last
          // pixel at 16384, x is 16384 * 25500 / 32768 = 12750, then halfway to 25500 is 19125,
          // and the weight above one takes that as it is.
          const int32_t m = toward(multiply(uint32_t(ov[k]), uint32_t(ev[k])),
                                   ev[k], int32_t(amount));
          want[k] = w >= 32768 ? m : toward(ov[k], m, w);
        }
      }
      EXPECT_EQ(p[i].x, want[0]) << amount << " " << i;
      EXPECT_EQ(p[i].y, want[1]) << amount << " " << i;
      EXPECT_EQ(p[i].z, want[2]) << amount << " " << i;
      // The weight sits in the table entry's pad, and it must not be copied into the pixel's own
      // pad.
      EXPECT_EQ(p[i].pad, o.pad);
    }
  }
}

TEST(ChrelMixerKernels, CheckerAlternatesFromTheBlockOrigin) {
  const ChrelXYZPixel a = Px(1000, 1000, 1000, 11),
                      b = Px(7000, 7000, 7000, 22);
  // 20 rows end in the middle of a block, so an incomplete block is covered as well.
  const uint32_t rows = 20, columns = 24;
  for (int32_t origin : {0, 5}) {
    std::vector<uint8_t> mask(rows * columns, 0);
    std::vector<ChrelXYZPixel> p(rows * columns, Px(3, 3, 3, 3));
    ChrelKernelCheckerMix(mask.data(), p.data(), rows, columns, origin, origin,
                          8, a, b);
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < columns; ++c) {
        // The origin shifts the pattern, not the buffer. With an origin of 5 the first change of
        // colour comes after 3 pixels, where 3 + 5 reaches 8.
        const uint32_t rr = r + uint32_t(origin), cc = c + uint32_t(origin);
        const bool second = ((rr / 8) + (cc / 8)) % 2 == 1;
        // A mask of 0 replaces the whole pixel, pad included, unlike the blended case below.
        EXPECT_TRUE(Same(p[r * columns + c], second ? b : a))
            << "whole pixel at " << r << "," << c;
      }
  }
  // Other masks blend toward the pixel by (mask·257 + 1) / 2.
  const uint8_t mask[2] = {128, 1};
  ChrelXYZPixel p[2] = {Px(9000, 0, 65535, 5), Px(9000, 0, 65535, 5)};
  ChrelKernelCheckerMix(mask, p, 1, 2, 0, 0, 8, a, b);
  // This is (32896 + 1) / 2 = 16448, a little over half, so x becomes 1000 + 4016 = 5016.
  const int32_t t = (128 * 257 + 1) >> 1;
  EXPECT_EQ(p[0].x, 1000 + ((t * (9000 - 1000) + 16384) >> 15));
  EXPECT_EQ(p[0].y, 1000 + ((t * (0 - 1000) + 16384) >> 15));
  EXPECT_EQ(p[0].pad, 5);
}

TEST(ChrelMixerKernels, TheTableHoldsTheMixerKernels) {
  // The table is set up before it is read. Comparing addresses then ties its slots to the very
  // functions that the tests above call directly.
  ChrelEnsureKernelSuite();
  EXPECT_EQ(ChrelKernelAt(kSlotSpotMix8),
            reinterpret_cast<ChrelKernelEntry>(&ChrelKernelSpotMix));
  EXPECT_EQ(ChrelKernelAt(kSlotSpotMix16),
            reinterpret_cast<ChrelKernelEntry>(&ChrelKernelSpotMix16));
  EXPECT_EQ(ChrelKernelAt(kSlotTintMix),
            reinterpret_cast<ChrelKernelEntry>(&ChrelKernelTintMix));
  EXPECT_EQ(ChrelKernelAt(kSlotAlphaMix),
            reinterpret_cast<ChrelKernelEntry>(&ChrelKernelAlphaMix));
  EXPECT_EQ(ChrelKernelAt(kSlotCheckerMix),
            reinterpret_cast<ChrelKernelEntry>(&ChrelKernelCheckerMix));
}

}  // namespace mixer_kernels_test
