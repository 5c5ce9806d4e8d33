// One level of the luminance noise reduction: its class, direction and
// blend kernels in both forms, the directly called kernels, and the level
// procedure over a scratch buffer.
#include "fk/noise/fk_denoise_luma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/noise/fk_denoise_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/render/fk_kernel_assembly.h"
#include "noise_filter_test_support.h"
#include "pipe_test_support.h"

namespace denoise_luma_test {

using fktest::Plane16;
using namespace fk_denoise_kernels;

// A smooth ramp with a few hard edges and noise: every class and
// direction appears.
void FillStructured(Plane16& p, uint32_t seed, int32_t noise = 300) {
  // The generator is seeded per call, so a seed always gives the same plane and a failure can be
  // reproduced.
  std::mt19937 rng(seed);
  p.Fill([&](int32_t r, int32_t c) {
    // Worked at row 0, column 14: the ramp gives -20000 + 1260, the vertical edge beyond column 13
    // adds 9000, and the diagonal edge and the block pattern don't apply, leaving -9740 before
    // noise.
    int32_t v = -20000 + 90 * c + 40 * r;
    if (c > 13) v += 9000;
    if (r - c > 4) v -= 14000;
    if ((r / 3 + c / 5) % 7 == 0) v += 2500;
    // The modulus is 2 * noise + 1, so the noise covers -noise to +noise inclusive, -300 to 300 by
    // default.
    v += int32_t(rng() % uint32_t(2 * noise + 1)) - noise;
    // Callers pass noise up to 30000, which would wrap in 16 bits without the clamp. The clipped
    // samples also exercise the kernels at both ends of the range.
    return int16_t(std::clamp(v, -32768, 32767));
  });
}

// A class plane: mostly 0 with scattered marks of every class.
void FillClasses(Plane16& p, uint32_t seed, int32_t maxClass = 4) {
  std::mt19937 rng(seed);
  p.Fill([&](int32_t, int32_t) {
    // The second draw may give 0 as well, so with maxClass 4 about 68 percent of samples are
    // unmarked (0.6 + 0.4 / 5), and with maxClass 1 about 80 percent.
    const uint32_t u = rng() % 10;
    return int16_t(u < 6 ? 0 : int32_t(rng() % uint32_t(maxClass + 1)));
  });
}

// Compares the rows by cols interior only. `describe` is a callable so that the message is built
// just on failure. The fatal assertion leaves this helper, not the calling test, which carries on
// with its next kernel.
template <class F>
void ExpectSame(const Plane16& a, const Plane16& b, uint32_t rows,
                uint32_t cols, F describe) {
  for (int32_t y = 0; y < int32_t(rows); ++y)
    for (int32_t x = 0; x < int32_t(cols); ++x)
      ASSERT_EQ(*a.at(y, x), *b.at(y, x))
          << describe() << " at (" << y << ", " << x << ")";
}

// ---------------------------------------------------------------- kernels

TEST(DenoiseEdgeMap16, ClassesByTheLargestDifferenceAtDistanceThree) {
  // The last two kernel arguments are the strong threshold, 500, and the weak one, 100. Both
  // compare strictly: a difference of 501 gives class 4, 500 and 101 give 3, 100 gives 0. The sign
  // of the difference doesn't matter.
  Plane16 src(1, 1), dst(1, 1);
  struct Case {
    int row, col;  // offset of the one differing sample
    int32_t diff;
    int16_t want;
  } cases[] = {
      {-3, 0, 101, 3}, {0, 3, 100, 0},   {2, -2, 501, 4},
      {3, 0, -501, 4}, {-2, 2, -200, 3}, {1, 1, 30000, 0},  // not sampled
      {0, -3, 500, 3}, {-1, 0, 9000, 0},                    // not sampled
  };
  for (const Case& c : cases) {
    // Clearing the whole plane removes the mark of the previous case, which would otherwise still
    // be sampled.
    src.Fill([](int32_t, int32_t) { return int16_t(0); });
    *src.at(c.row, c.col) = int16_t(c.diff);
    // Kernels come in a portable and an SSE2 form that must agree to the bit, so the hand-worked
    // cases run through both.
    for (const fk_kernel_suite* k :
         {&PortableKernelSuite(), &SSE2KernelSuite()}) {
      k->DenoiseEdgeMap16(src.at(0, 0), dst.at(0, 0), 1, 1, src.Step(),
                          dst.Step(), 500, 100);
      EXPECT_EQ(*dst.at(0, 0), c.want)
          << "offset (" << c.row << ", " << c.col << ") diff " << c.diff;
    }
  }
}

// With the difference held at 32768, thresholds of 32767 and 32767 give class 4, raising the
// strong one to 32768 gives 3, and raising the weak one as well gives 0. Thresholds at the top of
// the range therefore switch the classes off.
TEST(DenoiseEdgeMap16, DifferencesSaturateAtSixteenBits) {
  // -32768 against 32767 differs by 65535, which counts as 32768.
  Plane16 src(1, 1), dst(1, 1);
  src.Fill([](int32_t, int32_t) { return int16_t(32767); });
  *src.at(0, 0) = -32768;
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    k->DenoiseEdgeMap16(src.at(0, 0), dst.at(0, 0), 1, 1, src.Step(),
                        dst.Step(), 32767, 32767);
    EXPECT_EQ(*dst.at(0, 0), 4);
    k->DenoiseEdgeMap16(src.at(0, 0), dst.at(0, 0), 1, 1, src.Step(),
                        dst.Step(), 32768, 32767);
    EXPECT_EQ(*dst.at(0, 0), 3);
    k->DenoiseEdgeMap16(src.at(0, 0), dst.at(0, 0), 1, 1, src.Step(),
                        dst.Step(), 32768, 32768);
    EXPECT_EQ(*dst.at(0, 0), 0);
  }
}

// A mark with no marked neighbour is dropped, and a gap with at least four of them is filled with
// class 3, whatever classes surround it. Counting uses the source plane, so the mark at (1, 1)
// still counts for (2, 2) although the output clears it.
TEST(DenoiseEdgeCleanup16, LoneMarksGoAndCrowdedGapsFill) {
  Plane16 src(5, 5), dst(5, 5);
  src.Fill([](int32_t, int32_t) { return int16_t(0); });
  *src.at(1, 1) = 4;  // alone: cleared
  // (3, 3) is unmarked with four marked neighbours: becomes 3.
  *src.at(2, 3) = 2;
  *src.at(4, 3) = 2;
  *src.at(3, 2) = 3;
  *src.at(3, 4) = 3;
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    k->DenoiseEdgeCleanup16(src.at(0, 0), dst.at(0, 0), 5, 5, src.Step(),
                            dst.Step());
    EXPECT_EQ(*dst.at(1, 1), 0);
    EXPECT_EQ(*dst.at(3, 3), 3);
    // Each side mark has two marked neighbours: kept.
    EXPECT_EQ(*dst.at(2, 3), 2);
    EXPECT_EQ(*dst.at(3, 2), 3);
    // Three marked neighbours is not enough to mark.
    EXPECT_EQ(*dst.at(2, 2), 0);
  }
}

// The result is the smallest of the distances 2, 3 and 4 whose square ring holds no mark, or 1
// when each has one. A mark at distance 1 is ignored; one at distance 2 moves the answer to 3,
// while marks at 3 or 4 leave ring 2 empty and the answer at 2.
TEST(DenoiseRingClass16, NearestEmptyRingOrOne) {
  Plane16 src(1, 1, 8), dst(1, 1, 8);
  struct Case {
    int d;  // Chebyshev distance of a marked sample, 0 for none
    int16_t want;
  } cases[] = {{0, 2}, {1, 2}, {2, 3}, {3, 2}, {4, 2}};
  for (const Case& c : cases) {
    src.Fill([](int32_t, int32_t) { return int16_t(0); });
    if (c.d) *src.at(-c.d, 1) = 3;
    for (const fk_kernel_suite* k :
         {&PortableKernelSuite(), &SSE2KernelSuite()}) {
      k->DenoiseRingClass16(src.at(0, 0), dst.at(0, 0), 1, 1, src.Step(),
                            dst.Step());
      EXPECT_EQ(*dst.at(0, 0), c.want) << "mark at distance " << c.d;
    }
  }
  // Rings 2, 3 and 4 all busy: 1.
  src.Fill([](int32_t, int32_t) { return int16_t(0); });
  *src.at(2, 0) = 1;
  *src.at(0, -3) = 1;
  *src.at(4, 4) = 1;
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    k->DenoiseRingClass16(src.at(0, 0), dst.at(0, 0), 1, 1, src.Step(),
                          dst.Step());
    EXPECT_EQ(*dst.at(0, 0), 1);
  }
}

// A ring value clears the class when it is greater than the distance to it: a 3 reaches two
// samples away but not three. Value 1 means no empty ring was found and is the exception: it
// doesn't clear even its own sample at distance 0.
TEST(DenoiseClearNearFlat16, ClearsWhenARingValueOutreachesItsDistance) {
  Plane16 rings(1, 1), classes(1, 1);
  struct Case {
    int d;
    int16_t ring;
    bool cleared;
  } cases[] = {{0, 1, false}, {0, 2, true},  {1, 2, true}, {2, 2, false},
               {2, 3, true},  {3, 3, false}, {3, 4, true}, {1, 1, false}};
  for (const Case& c : cases) {
    // Everything else is 1, so only the planted value can clear the class. Placing it on the
    // diagonal shows that distance is the larger of the row and column offsets.
    rings.Fill([](int32_t, int32_t) { return int16_t(1); });
    *rings.at(c.d, -c.d) = c.ring;
    for (const fk_kernel_suite* k :
         {&PortableKernelSuite(), &SSE2KernelSuite()}) {
      *classes.at(0, 0) = 3;
      k->DenoiseClearNearFlat16(rings.at(0, 0), classes.at(0, 0), 1, 1,
                                rings.Step(), classes.Step());
      EXPECT_EQ(*classes.at(0, 0), c.cleared ? 0 : 3)
          << "ring " << c.ring << " at distance " << c.d;
    }
  }
}

// With v = 4, unmarked samples touching a 4 become 3, and samples that already have a class keep
// it. The 3 at (2, 2) doesn't spread because only neighbours equal to v count.
TEST(DenoiseGrowClass16, ZerosNextToVTakeVMinusOne) {
  Plane16 src(3, 3), dst(3, 3);
  src.Fill([](int32_t, int32_t) { return int16_t(0); });
  *src.at(0, 0) = 4;
  *src.at(2, 2) = 3;
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    k->DenoiseGrowClass16(src.at(0, 0), dst.at(0, 0), 3, 3, src.Step(),
                          dst.Step(), 4);
    EXPECT_EQ(*dst.at(1, 1), 3);  // next to the 4
    EXPECT_EQ(*dst.at(0, 1), 3);
    EXPECT_EQ(*dst.at(0, 0), 4);  // marked samples keep theirs
    EXPECT_EQ(*dst.at(2, 2), 3);
    EXPECT_EQ(*dst.at(1, 2), 0);  // next to a 3 only
    EXPECT_EQ(*dst.at(2, 0), 0);
  }
}

// Directions 1 to 4 are horizontal, vertical, rising diagonal and falling diagonal. On a flat
// plane every direction fits equally well, so the answer 1 shows that the lowest number wins a
// tie.
TEST(DenoiseDirection16, FindsTheLineAndBreaksTiesLow) {
  Plane16 src(1, 1, 8), cls(1, 1, 8), dst(1, 1, 8);
  *cls.at(0, 0) = 3;
  struct Case {
    const char* what;
    std::function<int16_t(int32_t, int32_t)> f;
    int16_t want;
  } cases[] = {
      {"flat", [](int32_t, int32_t) { return int16_t(5); }, 1},
      {"horizontal line",
       [](int32_t r, int32_t) { return int16_t(r == 0 ? 1000 : -1000); }, 1},
      {"vertical line",
       [](int32_t, int32_t c) { return int16_t(c == 0 ? 1000 : -1000); }, 2},
      {"rising diagonal",
       [](int32_t r, int32_t c) { return int16_t(r + c == 0 ? 800 : 0); }, 3},
      {"falling diagonal",
       [](int32_t r, int32_t c) { return int16_t(r == c ? 800 : 0); }, 4},
  };
  for (const Case& c : cases) {
    src.Fill(c.f);
    for (const fk_kernel_suite* k :
         {&PortableKernelSuite(), &SSE2KernelSuite()}) {
      k->DenoiseDirection16(src.at(0, 0), src.Step(), cls.at(0, 0), cls.Step(),
                            dst.at(0, 0), dst.Step(), 1, 1);
      EXPECT_EQ(*dst.at(0, 0), c.want) << c.what;
    }
  }
  // Class 0 gives direction 0.
  *cls.at(0, 0) = 0;
  // The source still holds the falling diagonal of the last case, which gave direction 4; class 0
  // overrides it.
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    k->DenoiseDirection16(src.at(0, 0), src.Step(), cls.at(0, 0), cls.Step(),
                          dst.at(0, 0), dst.Step(), 1, 1);
    EXPECT_EQ(*dst.at(0, 0), 0);
  }
}

// k is the weight of the current value in units of 1/16384, so 0 yields the source and 16384
// leaves the destination alone. For source 1000, current -1000 and k 4096 the sum is 500.5 and the
// result 500.
TEST(BlendToward16, FixedPointMixOfSourceAndCurrent) {
  Plane16 src(1, 4), dst(1, 4);
  const int16_t s[4] = {-32768, 1000, 32767, -7};
  const int16_t d[4] = {32767, -1000, 32767, 9};
  for (int32_t k : {0, 1, 4096, 8192, 16383, 16384}) {
    for (const fk_kernel_suite* kk :
         {&PortableKernelSuite(), &SSE2KernelSuite()}) {
      // The kernel overwrites its destination, so both planes are set again for each form and each
      // k.
      for (int i = 0; i < 4; ++i) {
        *src.at(0, i) = s[i];
        *dst.at(0, i) = d[i];
      }
      kk->BlendToward16(src.at(0, 0), dst.at(0, 0), 1, 4, src.Step(),
                        dst.Step(), k);
      for (int i = 0; i < 4; ++i) {
        // The floor makes the expected value match a right shift on negative sums too, where a
        // cast alone would round toward zero.
        const int32_t want = int32_t(std::floor(
            (double(s[i]) * (16384 - k) + double(d[i]) * k + 8192) / 16384.0));
        EXPECT_EQ(*dst.at(0, i), want) << "k " << k << " sample " << i;
      }
    }
  }
}

// The seven table kernels agree between forms on structured noise, for
// widths that leave partial groups.
TEST(DenoiseKernels, SSE2FormsEqualThePortableOnes) {
  const fk_kernel_suite& p = PortableKernelSuite();
  const fk_kernel_suite& s = SSE2KernelSuite();
  // An SSE2 register holds eight 16-bit samples. Widths 8 and 24 fill whole groups, 1 and 7 never
  // fill one, and 13 and 37 end in a remainder.
  for (uint32_t cols : {1u, 7u, 8u, 13u, 24u, 37u}) {
    const uint32_t rows = 9;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      Plane16 src(rows, cols), cls(rows, cols), a(rows, cols), b(rows, cols);
      // Seed 3 uses noise strong enough to hit the clamp, so saturated differences are compared
      // between the forms as well.
      FillStructured(src, seed, seed == 3 ? 20000 : 300);
      auto what = [&] { return "cols " + std::to_string(cols); };

      p.DenoiseEdgeMap16(src.at(0, 0), a.at(0, 0), rows, cols, src.Step(),
                         a.Step(), 600, 150);
      s.DenoiseEdgeMap16(src.at(0, 0), b.at(0, 0), rows, cols, src.Step(),
                         b.Step(), 600, 150);
      ExpectSame(a, b, rows, cols, [&] { return "edge map " + what(); });

      FillClasses(cls, seed);
      p.DenoiseEdgeCleanup16(cls.at(0, 0), a.at(0, 0), rows, cols, cls.Step(),
                             a.Step());
      s.DenoiseEdgeCleanup16(cls.at(0, 0), b.at(0, 0), rows, cols, cls.Step(),
                             b.Step());
      ExpectSame(a, b, rows, cols, [&] { return "cleanup " + what(); });

      FillClasses(cls, seed + 10, 1);
      p.DenoiseRingClass16(cls.at(0, 0), a.at(0, 0), rows, cols, cls.Step(),
                           a.Step());
      s.DenoiseRingClass16(cls.at(0, 0), b.at(0, 0), rows, cols, cls.Step(),
                           b.Step());
      ExpectSame(a, b, rows, cols, [&] { return "ring " + what(); });

      Plane16 rings(rows, cols);
      std::mt19937 rng(seed);
      // Division follows the modulus, so the draws 0 to 2, 3 to 5 and 6 become ring values 1, 2
      // and 3.
      rings.Fill([&](int32_t, int32_t) { return int16_t(1 + rng() % 7 / 3); });
      FillClasses(a, seed + 20);
      // This kernel edits the classes in place. The copy has to be taken before the portable form
      // runs, or the SSE2 form would start from processed data.
      b.Fill([&](int32_t r, int32_t c) { return *a.at(r, c); });
      p.DenoiseClearNearFlat16(rings.at(0, 0), a.at(0, 0), rows, cols,
                               rings.Step(), a.Step());
      s.DenoiseClearNearFlat16(rings.at(0, 0), b.at(0, 0), rows, cols,
                               rings.Step(), b.Step());
      ExpectSame(a, b, rows, cols, [&] { return "near flat " + what(); });

      for (int32_t v = 2; v <= 4; ++v) {
        FillClasses(cls, seed + 30 + uint32_t(v));
        p.DenoiseGrowClass16(cls.at(0, 0), a.at(0, 0), rows, cols, cls.Step(),
                             a.Step(), v);
        s.DenoiseGrowClass16(cls.at(0, 0), b.at(0, 0), rows, cols, cls.Step(),
                             b.Step(), v);
        ExpectSame(a, b, rows, cols, [&] { return "grow " + what(); });
      }

      FillClasses(cls, seed + 40);
      p.DenoiseDirection16(src.at(0, 0), src.Step(), cls.at(0, 0), cls.Step(),
                           a.at(0, 0), a.Step(), rows, cols);
      s.DenoiseDirection16(src.at(0, 0), src.Step(), cls.at(0, 0), cls.Step(),
                           b.at(0, 0), b.Step(), rows, cols);
      ExpectSame(a, b, rows, cols, [&] { return "direction " + what(); });

      for (int32_t k : {1, 5000, 16000}) {
        FillStructured(a, seed + 50, 30000);
        // Blending also writes over its input, so b needs its copy of a before either call.
        b.Fill([&](int32_t r, int32_t c) { return *a.at(r, c); });
        p.BlendToward16(src.at(0, 0), a.at(0, 0), rows, cols, src.Step(),
                        a.Step(), k);
        s.BlendToward16(src.at(0, 0), b.at(0, 0), rows, cols, src.Step(),
                        b.Step(), k);
        ExpectSame(a, b, rows, cols, [&] { return "blend " + what(); });
      }
    }
  }
}

// Counts the nonzero values among the eight neighbours and takes the most frequent if it beats the
// count of the centre's own value. The centre isn't counted itself: in "majority" three 7s beat
// two 5s, which would be a tie if the centre's 5 took part.
TEST(DenoiseDirectionMode16, MajorityOfNeighboursWinsOnlyWhenMoreFrequent) {
  Plane16 src(1, 1), dst(1, 1);
  struct Case {
    const char* what;
    int16_t centre;
    std::vector<int16_t> ring;  // the eight neighbours
    int16_t want;
  } cases[] = {
      {"majority", 5, {7, 7, 7, 5, 5, 1, 2, 3}, 7},
      {"tie with own keeps own", 5, {7, 7, 5, 5, 1, 2, 3, 4}, 5},
      {"tie between others goes low", 9, {7, 7, 3, 3, 1, 2, 4, 6}, 3},
      {"zero stays zero", 0, {7, 7, 7, 7, 7, 7, 7, 7}, 0},
      {"zeros do not count", 4, {0, 0, 0, 0, 0, 0, 2, 4}, 4},
  };
  for (const Case& c : cases) {
    src.Fill([](int32_t, int32_t) { return int16_t(0); });
    *src.at(0, 0) = c.centre;
    int i = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dy || dx) *src.at(dy, dx) = c.ring[size_t(i++)];
    DenoiseDirectionMode16(src.at(0, 0), dst.at(0, 0), 1, 1, src.Step(),
                           dst.Step());
    EXPECT_EQ(*dst.at(0, 0), c.want) << c.what;
  }
}

// Each of the eight samples along the line is weighted by its difference from the centre, and the
// centre has weight 1. With this x a difference of 400 gives (1 - 0.2) cubed, or 0.512, and from
// about 894 on the weight is 0. Direction d uses table row d - 1; direction 0 copies the sample.
TEST(DenoiseDirectionalSmooth16, RangeWeightedMeanAlongTheDirection) {
  Plane16 src(1, 1, 8), dirs(1, 1, 8), dst(1, 1, 8);
  std::mt19937 rng(3);
  src.Fill([&](int32_t, int32_t) { return int16_t(rng() % 2001) - 1000; });
  const double x = -1.0 / (400.0 * 400.0);
  for (int16_t d = 0; d <= 16; ++d) {
    *dirs.at(0, 0) = d;
    DenoiseDirectionalSmooth16(src.at(0, 0), src.Step(), dirs.at(0, 0),
                               dirs.Step(), dst.at(0, 0), dst.Step(), 1, 1, x);
    if (d == 0) {
      EXPECT_EQ(*dst.at(0, 0), *src.at(0, 0));
      continue;
    }
    const double c = *src.at(0, 0);
    double sum = c, weight = 1;
    for (const DenoiseOffset& o : kDenoiseDirectionTable[d - 1]) {
      const double v = *src.at(o.row, o.col);
      const double b = 1 + 0.2 * x * (v - c) * (v - c);
      // The cube turns negative for large differences; the clamp makes such samples count for
      // nothing instead of pulling the mean the other way.
      const double w = std::clamp(b * b * b, 0.0, 1.0);
      sum += w * v;
      weight += w;
    }
    EXPECT_EQ(*dst.at(0, 0), int16_t(std::round(sum / weight)))
        << "direction " << d;
  }
}

// Entries i and 7 - i are opposite each other, so smoothing along a line doesn't shift the image.
// The limit of 4 also fixes the border a caller must provide around the area.
TEST(DenoiseDirectionTable, EveryDirectionIsAPointSymmetricLine) {
  for (int n = 0; n < 16; ++n) {
    for (int i = 0; i < 8; ++i) {
      const DenoiseOffset& o = kDenoiseDirectionTable[n][i];
      const DenoiseOffset& m = kDenoiseDirectionTable[n][7 - i];
      EXPECT_EQ(o.col, -m.col) << "direction " << n + 1;
      EXPECT_EQ(o.row, -m.row) << "direction " << n + 1;
      EXPECT_LE(std::max(std::abs(o.col), std::abs(o.row)), 4);
    }
  }
}

// Class 0 takes the range-weighted 9 by 9 mean e, class 4 keeps the earlier result r, and classes
// 1 to 3 keep one, two and three quarters of r. With e = 100 and r = 20000, class 1 gives 20302 >>
// 2 = 5075.
TEST(DenoiseCoarseCombine16, ClassSetsTheShareOfTheWideMean) {
  Plane16 src(1, 1, 8), cls(1, 1), res(1, 1);
  std::mt19937 rng(5);
  src.Fill([&](int32_t, int32_t) { return int16_t(rng() % 1001) - 500; });
  const double m = -1.0 / (300.0 * 300.0);
  const double c = *src.at(0, 0);
  double sum = 0, weight = 0;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      const double v = *src.at(dy, dx);
      const double b = 1 + 0.2 * m * (v - c) * (v - c);
      const double w = std::clamp(b * b * b, 0.0, 1.0);
      sum += w * v;
      weight += w;
    }
  const int32_t e = int32_t(std::round(sum / weight));
  // Far from e, which lies within 500 of zero, so a wrong share can't pass unnoticed.
  const int32_t r = 20000;
  const int32_t want[5] = {e, (r + 3 * e + 2) >> 2, (r + e + 1) >> 1,
                           (e + 3 * r + 2) >> 2, r};
  for (int16_t k = 0; k <= 4; ++k) {
    *cls.at(0, 0) = k;
    *res.at(0, 0) = int16_t(r);
    DenoiseCoarseCombine16(src.at(0, 0), src.Step(), cls.at(0, 0), cls.Step(),
                           res.at(0, 0), res.Step(), 1, 1, m);
    EXPECT_EQ(*res.at(0, 0), want[k]) << "class " << k;
  }
}

// The guide's share falls with the class: all, 7/8, 3/4, 1/2, 1/8. Even class 4 isn't left
// untouched. For guide 1000 and result -3000, class 1 gives 4004 >> 3 = 500 and class 4 gives
// -19996 >> 3 = -2500. The extreme pairs check that the intermediate sums don't overflow 16 bits.
TEST(DenoiseGuideCombine16, ClassSetsTheShareOfTheGuide) {
  Plane16 guide(1, 1), cls(1, 1), res(1, 1);
  struct Case {
    int32_t g, r;
  } cases[] = {{1000, -3000}, {-32768, -32768}, {32767, 32767}, {7, 8}};
  for (const Case& c : cases) {
    const int32_t want[5] = {c.g, (7 * c.g + c.r + 4) >> 3,
                             (c.r + 3 * c.g + 2) >> 2, (c.r + c.g + 1) >> 1,
                             (7 * c.r + c.g + 4) >> 3};
    for (int16_t k = 0; k <= 4; ++k) {
      *guide.at(0, 0) = int16_t(c.g);
      *cls.at(0, 0) = k;
      *res.at(0, 0) = int16_t(c.r);
      DenoiseGuideCombine16(guide.at(0, 0), guide.Step(), cls.at(0, 0),
                            cls.Step(), res.at(0, 0), res.Step(), 1, 1);
      EXPECT_EQ(*res.at(0, 0), std::clamp(want[k], -32768, 32767))
          << "class " << k << " guide " << c.g;
    }
  }
}

// ------------------------------------------------------- level procedure

// A scratch buffer of eight planes over an area, in exact memory.
class LumaLevelTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 48;
  // Plane 0 is the source; guide, maps and result live in other planes of the same buffer,
  // addressed by the kDenoise plane constants.
  LumaLevelTest()
      : fArea(0, 0, kSize, kSize),
        fBlock(
            fk_pipe_buffer_16::SpaceNeeded(dng_point_int32(kSize, kSize), 8)) {
    fWork.Initialize(fArea, 8, fBlock, true);
  }

  void FillSource(const std::function<int16_t(int32_t, int32_t)>& f) {
    for (int32_t r = 0; r < kSize; ++r)
      for (int32_t c = 0; c < kSize; ++c) *fWork.Signed(r, c, 0) = f(r, c);
  }
  void FillPlane(uint32_t p, int16_t v) {
    for (int32_t r = 0; r < kSize; ++r)
      for (int32_t c = 0; c < kSize; ++c) *fWork.Signed(r, c, p) = v;
  }
  int16_t At(int32_t r, int32_t c, uint32_t p) {
    return *fWork.Signed(r, c, p);
  }
  // Source and work buffer are the same object. A guide of -1 stands for the coarsest level, which
  // has none; otherwise it is the guide's plane index. The second range constant, from 600, is the
  // one the wide mean uses.
  void Run(double t, int32_t guide, bool fast, double strong = 2000,
           double weak = 1000) {
    DenoiseLumaLevel(fWork, 0, fWork, Inner(), strong, weak,
                     -1.0 / (500.0 * 500.0), -1.0 / (600.0 * 600.0), t, guide,
                     fast);
  }
  // Leaves 16 samples on each side for the neighbourhoods the level reads beyond its output area.
  static dng_rect_int32 Inner() { return dng_rect_int32(16, 16, 32, 32); }

  dng_rect_int32 fArea;
  // Must stay declared before fWork, whose samples live in it: members are built in this order and
  // destroyed in reverse.
  fktest::ExactBlock fBlock;
  fk_pipe_buffer_16 fWork;
};

TEST_F(LumaLevelTest, StrengthOutsideTheUnitRangeIsAProgramError) {
  FillSource([](int32_t, int32_t) { return int16_t(0); });
  // NaN fails every ordered comparison, so a check written only as "below 0 or above 1" would let
  // it through; it must be rejected too.
  for (double t : {1.5, -0.01, std::nan("")}) {
    try {
      Run(t, -1, false);
      ADD_FAILURE() << "no error for strength " << t;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_program);
    }
  }
}

// The preset 123 shows that the level writes its result inside the given area only.
TEST_F(LumaLevelTest, ZeroStrengthCopiesTheSource) {
  std::mt19937 rng(9);
  FillSource([&](int32_t, int32_t) { return int16_t(rng()); });
  FillPlane(kDenoiseResultPlane, 123);
  Run(0.0, -1, false);
  for (int32_t r = 0; r < kSize; ++r)
    for (int32_t c = 0; c < kSize; ++c) {
      const bool inside = r >= 16 && r < 32 && c >= 16 && c < 32;
      ASSERT_EQ(At(r, c, kDenoiseResultPlane), inside ? At(r, c, 0) : 123);
    }
}

TEST_F(LumaLevelTest, FlatAreaTakesTheWideMeanOnTheCoarsestLevel) {
  // Small noise below the weak threshold: every class and direction is 0.
  std::mt19937 rng(4);
  FillSource([&](int32_t, int32_t) { return int16_t(rng() % 301) - 150; });
  for (bool fast : {false, true}) {
    // At full strength nothing of the source is blended back, so the wide mean is visible
    // directly. Samples differ by at most 300, where the weight is still 0.95 cubed, about 0.857,
    // so each of the 81 contributes.
    Run(1.0, -1, fast);
    const dng_rect_int32 a = Inner();
    for (int32_t r = a.t; r < a.b; ++r)
      for (int32_t c = a.l; c < a.r; ++c) {
        ASSERT_EQ(At(r, c, kDenoiseMapPlaneA), 0);
        ASSERT_EQ(At(r, c, kDenoiseMapPlaneB), 0);
        const double m = -1.0 / (600.0 * 600.0);
        const double ctr = At(r, c, 0);
        double sum = 0, weight = 0;
        for (int dy = -4; dy <= 4; ++dy)
          for (int dx = -4; dx <= 4; ++dx) {
            const double v = At(r + dy, c + dx, 0);
            const double b = 1 + 0.2 * m * (v - ctr) * (v - ctr);
            const double w = std::clamp(b * b * b, 0.0, 1.0);
            sum += w * v;
            weight += w;
          }
        ASSERT_EQ(At(r, c, kDenoiseResultPlane),
                  int16_t(std::round(sum / weight)))
            << "fast " << fast << " at " << r << ", " << c;
      }
  }
}

// Class 0 takes the guide whole, so full strength must give exactly 4000. Strength 0.25 becomes a
// weight of 4096 out of 16384: a source of 100 gives 1075.
TEST_F(LumaLevelTest, FlatAreaTakesTheGuideOnFinerLevelsAndBlendsByStrength) {
  std::mt19937 rng(6);
  FillSource([&](int32_t, int32_t) { return int16_t(rng() % 301) - 150; });
  FillPlane(kDenoiseGuidePlane, 4000);
  for (bool fast : {false, true}) {
    Run(1.0, int32_t(kDenoiseGuidePlane), fast);
    const dng_rect_int32 a = Inner();
    for (int32_t r = a.t; r < a.b; ++r)
      for (int32_t c = a.l; c < a.r; ++c)
        ASSERT_EQ(At(r, c, kDenoiseResultPlane), 4000);
    // t = 0.25: a quarter of the way from the source to the guide.
    Run(0.25, int32_t(kDenoiseGuidePlane), fast);
    for (int32_t r = a.t; r < a.b; ++r)
      for (int32_t c = a.l; c < a.r; ++c)
        ASSERT_EQ(At(r, c, kDenoiseResultPlane),
                  (At(r, c, 0) * 12288 + 4000 * 4096 + 8192) >> 14);
  }
}

TEST_F(LumaLevelTest, StrongEdgesKeepTheirValues) {
  // A hard vertical step: samples beside it are class 4, smoothed only
  // along the edge, so they keep their side's level.
  FillSource([](int32_t, int32_t c) { return int16_t(c < 24 ? -8000 : 8000); });
  // The guide is 0, so its 1/8 share pulls the edge samples to -7000 and 7000. The step of 16000
  // is far above the strong threshold of 2000, and samples across it get no weight in the
  // smoothing.
  FillPlane(kDenoiseGuidePlane, 0);
  for (bool fast : {false, true}) {
    Run(1.0, int32_t(kDenoiseGuidePlane), fast);
    for (int32_t r = 16; r < 32; ++r) {
      // Class 4 keeps 7/8 of its own value.
      EXPECT_EQ(At(r, 23, kDenoiseResultPlane), (7 * -8000 + 4) >> 3);
      EXPECT_EQ(At(r, 24, kDenoiseResultPlane), (7 * 8000 + 4) >> 3);
    }
  }
}

TEST_F(LumaLevelTest, BothKernelTablesGiveTheSameLevel) {
  std::mt19937 rng(12);
  // Steps of 6000 and 4000 stand well above the strong threshold of 1500 passed below, and noise
  // of up to 800 either way falls on both sides of the weak one, 600, so the forms are compared
  // over mixed classes.
  FillSource([&](int32_t r, int32_t c) {
    return int16_t((c > 20 ? 6000 : 0) + (r > 27 ? -4000 : 0) +
                   int32_t(rng() % 1601) - 800);
  });
  std::mt19937 g(13);
  for (int32_t r = 0; r < kSize; ++r)
    for (int32_t c = 0; c < kSize; ++c)
      *fWork.Signed(r, c, kDenoiseGuidePlane) = int16_t(g() % 2001) - 1000;
  // The level procedure calls its kernels through this global table, so swapping it selects the
  // form. The copy is put back at the end for later tests; the comparison is a non-fatal EXPECT so
  // that a mismatch can't skip that step.
  const fk_kernel_suite saved = gFkKernels;
  for (bool fast : {false, true})
    for (int32_t guide : {-1, int32_t(kDenoiseGuidePlane)}) {
      std::vector<int16_t> results[2];
      for (int form = 0; form < 2; ++form) {
        gFkKernels = form ? SSE2KernelSuite() : PortableKernelSuite();
        Run(0.8, guide, fast, 1500, 600);
        for (int32_t r = 16; r < 32; ++r)
          for (int32_t c = 16; c < 32; ++c)
            results[form].push_back(At(r, c, kDenoiseResultPlane));
      }
      EXPECT_EQ(results[0], results[1])
          << "fast " << fast << " guide " << guide;
    }
  gFkKernels = saved;
}

}  // namespace denoise_luma_test
