// The Bayer gain stage and the hot-pixel repair: quantisation, rounding,
// clipping, the site tests and repairs, and both kernel forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_simple_image.h"
#include "fk/demosaic/fk_bayer_gain.h"
#include "fk/demosaic/fk_bayer_hot_pixel.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"
#include "pipe_test_support.h"

namespace bayer_prep_test {

using fktest::Vec3;

// Checks two steps that prepare a Bayer mosaic: a fixed-point gain for each colour and the repair
// of hot or dark sites. Gains become whole numbers with fewer fraction bits the larger they are;
// they are applied to the single mosaic plane and taken back by an inverse stage on three planes.
// The repair weighs a site against its neighbours and replaces it when it stands out alone. Both
// steps are tested directly on their row kernels and through a small tiled pipe. The pipe tests
// that cover both kernel forms swap the global gFkKernels and have to restore it.
TEST(BayerGain, ForwardUsesFifteenBitsAndTheInverseThirteenWithClipping) {
  const fk_stage_bayer_gain fwd(Vec3(1, 0.4, 0.6667), 1, false);
  EXPECT_EQ(fwd.Bits(), 15u);
  EXPECT_FALSE(fwd.Clips());
  EXPECT_EQ(fwd.FixedGain(0), 32768u);
  EXPECT_EQ(fwd.FixedGain(1), 13107u);
  EXPECT_EQ(fwd.FixedGain(2), 21846u);
  // Inverting 0.4 gives 2.5, which at 14 bits would be 40960; at 13 bits it is 20480 and stays
  // under 32768. Gains above 1 can push a sample past full scale, hence the clipping.
  const fk_stage_bayer_gain inv(Vec3(1, 0.4, 0.6667), 3, true);
  EXPECT_EQ(inv.Bits(), 13u);
  EXPECT_TRUE(inv.Clips());
  EXPECT_EQ(inv.FixedGain(0), 8192u);
  EXPECT_NEAR(inv.WorkingGains()[1], 2.5, 1e-3);

  // 64 * 512 is 32768, the same fixed value that a gain of 1 has at 15 bits: six doublings of the
  // gain cost six bits.
  const fk_stage_bayer_gain big(Vec3(64, 1, 1), 1, false);
  EXPECT_EQ(big.Bits(), 9u);
}

TEST(BayerGain, RejectsBadPlanesGainsAndBits) {
  struct Case {
    dng_vector gains;
    uint32_t planes;
  };
  // In turn: a plane count of 2, a zero gain, two gains over a limit that lies somewhere from the
  // accepted 64 up to 100, a vector with too few entries, and a negative gain.
  const Case cases[] = {{Vec3(1, 1, 1), 2},   {Vec3(0, 1, 1), 1},
                        {Vec3(1, 128, 1), 3}, {Vec3(100, 1, 1), 1},
                        {dng_vector(2), 1},   {Vec3(1, -1, 1), 1}};
  for (const Case& c : cases) {
    try {
      fk_stage_bayer_gain stage(c.gains, c.planes, false);
      // Reached only when the constructor accepts the case without throwing.
      FAIL() << c.planes;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_program);
    }
  }
}

// Runs image -> gain stages -> image on one thread.
std::unique_ptr<dng_simple_image> RunGains(
    const dng_image& in, const std::vector<std::pair<uint32_t, bool>>& passes,
    const dng_vector& gains) {
  fktest::ThreadedHost host;
  auto out = std::make_unique<dng_simple_image>(
      in.Bounds(), in.Planes(), kPixelType_uint16, host.Allocator());
  fktest::TestPipe pipe(2);
  // Tiles of 32 split the 37 by 43 images used here, so the gain has to follow image coordinates
  // and not start anew in each tile.
  pipe.fTileSize = 32;
  fk_stage_get_image get(in);
  fk_stage_put_image put(*out, false);
  pipe.Append(&get, false);
  // Stages are appended in list order between reader and writer; a pair holds the plane count and
  // whether the gain is inverted.
  for (auto [planes, inverse] : passes)
    AppendBayerGainStage(pipe, gains, planes, inverse);
  pipe.Append(&put, false);
  pipe.Run(host, in.Bounds());
  return out;
}

// Puts one kernel form into the global table for a test, SSE2 when the parameter is true. The old
// table returns in TearDown, which runs even after an ASSERT has ended the test early.
class KernelForms : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    saved_ = gFkKernels;
    gFkKernels = GetParam() ? SSE2KernelSuite() : PortableKernelSuite();
  }
  void TearDown() override { gFkKernels = saved_; }
  fk_kernel_suite saved_{};
};

TEST_P(KernelForms, MosaicGainFollowsThePhaseAndInverseGainComesBack) {
  fktest::ThreadedHost host;
  // Starting at column 1 makes the first site of row 0 green, so a phase counted from the edge of
  // the image would fail.
  const dng_rect_int32 bounds(0, 1, 37, 44);
  dng_simple_image in(bounds, 1, kPixelType_uint16, host.Allocator());
  std::mt19937 rng(3);
  for (int32_t r = bounds.t; r < bounds.b; ++r)
    for (int32_t c = bounds.l; c < bounds.r; ++c)
      *fktest::Pixels(in).DirtyPixel_uint16(r, c) = uint16_t(rng());
  const dng_vector gains = Vec3(1, 0.4, 0.6667);
  auto fwd = RunGains(in, {{1, false}}, gains);
  const uint32_t fixed[3] = {32768, 13107, 21846};
  for (int32_t r = bounds.t; r < bounds.b; ++r)
    for (int32_t c = bounds.l; c < bounds.r; ++c) {
      // Green where row plus column is odd; otherwise channel 2 on odd rows and channel 0 on even
      // ones.
      const uint32_t ch = ((r + c) & 1) ? 1 : ((r & 1) ? 2 : 0);
      const uint32_t v = *fktest::Pixels(in).ConstPixel_uint16(r, c);
      // 16384 is half of 1 << 15 and rounds to nearest: 1000 on a green site gives (13107000 +
      // 16384) >> 15 = 400.
      ASSERT_EQ(*fktest::Pixels(*fwd).ConstPixel_uint16(r, c),
                (v * fixed[ch] + 16384) >> 15);
    }
  // Forward on one plane, then the inverse on three copies of it.
  dng_simple_image three(bounds, 3, kPixelType_uint16, host.Allocator());
  // All three planes get the same mosaic, but the inverse scales each by its own gain, so a site
  // returns to its input value in the plane of its own channel.
  for (uint32_t p = 0; p < 3; ++p)
    fktest::Pixels(three).CopyAreaFrom(fktest::Pixels(*fwd), bounds, 0, p, 1);
  auto back = RunGains(three, {{3, true}}, gains);
  for (int32_t r = bounds.t; r < bounds.b; ++r)
    for (int32_t c = bounds.l; c < bounds.r; ++c) {
      const uint32_t ch = ((r + c) & 1) ? 1 : ((r & 1) ? 2 : 0);
      const int32_t v = *fktest::Pixels(in).ConstPixel_uint16(r, c);
      // Within 2; near full scale the quantised gains' product (1.5 x
      // 0.666687 for blue) adds up to one more.
      ASSERT_NEAR(*fktest::Pixels(*back).ConstPixel_uint16(r, c, ch), v,
                  v < 49152 ? 2 : 3)
          << r << " " << c;
    }
  // The inverse gain of 2.5 clips at 65535.
  dng_simple_image white(bounds, 3, kPixelType_uint16, host.Allocator());
  for (int32_t r = bounds.t; r < bounds.b; ++r)
    for (int32_t c = bounds.l; c < bounds.r; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        *fktest::Pixels(white).DirtyPixel_uint16(r, c, p) = 65535;
  auto clipped = RunGains(white, {{3, true}}, gains);
  // Plane 0 has a gain of 1 and just keeps full scale. Plane 1 would reach about 163838, which
  // without clipping would wrap to a much darker 16-bit value.
  for (uint32_t p = 0; p < 3; ++p)
    EXPECT_EQ(*fktest::Pixels(*clipped).ConstPixel_uint16(5, 5, p), 65535);
}

TEST(BayerGainKernels, BothFormsAgreeIncludingClipping) {
  std::mt19937 rng(8);
  // Counts below, at and past the eight 16-bit samples of an SSE2 vector, so leftovers are covered
  // as well.
  for (uint32_t count : {1u, 7u, 8u, 29u}) {
    // As numbers over two to the power of bits, these are gains of 1 and 0.4, then 1 and 2.5, then
    // 64 and 1.
    for (auto [g0, g1, bits, clip] : {std::tuple{32768u, 13107u, 15u, false},
                                      std::tuple{8192u, 20480u, 13u, true},
                                      std::tuple{32768u, 512u, 9u, true}}) {
      // Eight samples of slack follow the counted ones and are left out of the comparisons.
      std::vector<uint16_t> a(count + 8), b, c, d;
      for (auto& v : a) v = uint16_t(rng());
      // The kernels work in place, so each run needs its own copy of the same input.
      b = a;
      c = a;
      d = a;
      PortableKernelSuite().BayerGainRow(a.data(), count, g0, g1, bits, clip);
      SSE2KernelSuite().BayerGainRow(b.data(), count, g0, g1, bits, clip);
      EXPECT_TRUE(std::equal(a.begin(), a.begin() + count, b.begin()));
      std::vector<uint16_t> c2 = c, d2 = d;
      PortableKernelSuite().BayerGainTwoPlanes(c.data(), c2.data(), count, g0,
                                               g1, bits, clip);
      SSE2KernelSuite().BayerGainTwoPlanes(d.data(), d2.data(), count, g0, g1,
                                           bits, clip);
      EXPECT_TRUE(std::equal(c.begin(), c.begin() + count, d.begin()));
      EXPECT_TRUE(std::equal(c2.begin(), c2.begin() + count, d2.begin()));
    }
  }
}

// A 9 by 16 mosaic of `fill` with one site changed; returns the repaired
// value of that site from the row kernel at (4, 8) (a red/blue site) or
// (4, 7) (green).
struct Mosaic {
  explicit Mosaic(uint16_t fill) {
    for (auto& row : rows) row.assign(24, fill);
  }
  std::vector<uint16_t> rows[9];
  uint16_t Run(const fk_kernel_suite& k, int32_t col) {
    std::vector<uint16_t> out(24 + 8);
    const uint16_t* s[5];
    // Five rows centred on row 4, each pointer moved to column 2. That leaves two columns on the
    // left for neighbours and six on the right after the 16 sites.
    for (int i = 0; i < 5; ++i) s[i] = rows[2 + i].data() + 2;
    // The destination row starts at column 2; the first site is green
    // when row 4 + column 2 is odd.
    k.BayerHotPixelRow(s[0], s[1], s[2], s[3], s[4], out.data(), 16, false);
    return out[size_t(col - 2)];
  }
};

TEST(BayerHotPixel, HotAndDarkSitesAreRepairedOrKept) {
  struct Case {
    const char* what;
    uint16_t fill;
    int32_t col;
    uint16_t centre;
    bool directNeighboursToo;
    uint16_t want;
  };
  // Column 8 makes an even sum with row 4 and so a red/blue site, column 7 a green one. The cases
  // bracket the dark rule: a site of 100 is repaired among 7000 but kept among 6100.
  const Case cases[] = {
      {"hot red/blue", 1000, 8, 30000, false, 1000},
      {"hot green", 1000, 7, 30000, false, 1000},
      {"7000 is not hot", 0, 8, 7000, false, 7000},
      {"dark among 7000", 7000, 8, 100, false, 7000},
      {"dark among 6100 kept", 6100, 8, 100, false, 100},
      {"green peak shared by its neighbours", 1000, 7, 30000, true, 30000},
  };
  for (const Case& c : cases) {
    for (int form = 0; form < 2; ++form) {
      SCOPED_TRACE(std::string(c.what) + (form ? " sse2" : " portable"));
      Mosaic m(c.fill);
      m.rows[4][size_t(c.col)] = c.centre;
      // The direct neighbours of a green site have the other colours; a peak they share is treated
      // as picture detail and kept.
      if (c.directNeighboursToo) {
        m.rows[3][size_t(c.col)] = m.rows[5][size_t(c.col)] = c.centre;
        m.rows[4][size_t(c.col - 1)] = m.rows[4][size_t(c.col + 1)] = c.centre;
      }
      EXPECT_EQ(m.Run(form ? SSE2KernelSuite() : PortableKernelSuite(), c.col),
                c.want);
    }
  }
}

TEST(BayerHotPixel, ReplacementIsTheMeanOfTheNearestSameColourSites) {
  Mosaic m(1000);
  // The nearest sites of the same colour are two rows or two columns away. Their sum is 5001, and
  // (5001 + 2) / 4 gives 1250; the 40000 of the site itself plays no part.
  m.rows[2][8] = 1100;
  m.rows[6][8] = 1200;
  m.rows[4][6] = 1300;
  m.rows[4][10] = 1401;
  m.rows[4][8] = 40000;
  EXPECT_EQ(m.Run(PortableKernelSuite(), 8),
            (1100 + 1200 + 1300 + 1401 + 2) / 4);
  // The detail test: Q = 4 * 30000 - 2 * (1000 + 1000) against
  // P = (3 * (30000 - 1000) + 2) >> 2.
  Mosaic g(1000);
  g.rows[4][7] = g.rows[3][7] = g.rows[5][7] = g.rows[4][6] = g.rows[4][8] =
      30000;
  // These pointers start at column 0, unlike those in Run, so 7 below is the true column.
  const uint16_t* rows[5];
  for (int i = 0; i < 5; ++i) rows[i] = g.rows[2 + i].data();
  int32_t mV = 0, mH = 0;
  BayerSiteMedians(rows, 7, mV, mH);
  EXPECT_EQ(mV, 1000);
  EXPECT_EQ(mH, 1000);
  // Q is 116000 and P is 21750, so the site counts as detail and keeps its 30000, although both
  // medians are 1000.
  EXPECT_EQ(RepairBayerSite(rows, 7, true, +1), 30000);
}

TEST(BayerHotPixel, Medians) {
  // Sorted, these are 1, 2, 3, 5, 8 and 9; the middle two are averaged to 4, with a half rounded
  // up.
  const int32_t six[6] = {9, 1, 5, 3, 8, 2};
  EXPECT_EQ(MedianOf6(six), (3 + 5 + 1) >> 1);
  const int32_t nine[9] = {9, 1, 5, 3, 8, 2, 7, 4, 6};
  EXPECT_EQ(MedianOf9(nine), 5);
}

TEST(BayerHotPixel, BothFormsAgreeOnNoisyMosaicsThroughTheStage) {
  fktest::ThreadedHost host;
  const dng_rect_int32 bounds(0, 0, 40, 61);
  dng_simple_image in(bounds, 1, kPixelType_uint16, host.Allocator());
  std::mt19937 rng(12);
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 61; ++c) {
      // About four sites in a hundred are hot, from 40000 to 59999, and four are dark, below 6000,
      // on a background of 20000 to 22999.
      const uint32_t roll = rng() % 100;
      uint16_t v = uint16_t(20000 + rng() % 3000);
      if (roll < 4) v = uint16_t(40000 + rng() % 20000);
      if (roll >= 96) v = uint16_t(rng() % 6000);
      *fktest::Pixels(in).DirtyPixel_uint16(r, c) = v;
    }
  std::unique_ptr<dng_simple_image> outs[2];
  const fk_kernel_suite saved = gFkKernels;
  for (int form = 0; form < 2; ++form) {
    gFkKernels = form ? SSE2KernelSuite() : PortableKernelSuite();
    outs[form] = std::make_unique<dng_simple_image>(
        bounds, 1, kPixelType_uint16, host.Allocator());
    fktest::TestPipe pipe(3);
    // Tiles of 16 put many sites next to a seam, where neighbours two sites away belong to another
    // tile.
    pipe.fTileSize = 16;
    fk_stage_cfa_get_image get(in, 0, 2, 2);
    fk_stage_bayer_hot_pixel hot;
    fk_stage_put_image put(*outs[form], false);
    pipe.Append(&get, false);
    pipe.Append(&hot, false);
    pipe.Append(&put, false);
    pipe.Run(host, bounds);
  }
  // Restored before the checks, because a failing ASSERT returns from the test at once.
  gFkKernels = saved;
  uint32_t changed = 0;
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 61; ++c) {
      ASSERT_EQ(*fktest::Pixels(*outs[0]).ConstPixel_uint16(r, c),
                *fktest::Pixels(*outs[1]).ConstPixel_uint16(r, c));
      changed += *fktest::Pixels(*outs[0]).ConstPixel_uint16(r, c) !=
                 *fktest::Pixels(in).ConstPixel_uint16(r, c);
    }
  // Two forms that both left the mosaic alone would agree too, so some sites must have changed.
  EXPECT_GT(changed, 10u);
}

// Bool() supplies false and true, so the fixture's test runs once with the portable kernels and
// once with SSE2.
INSTANTIATE_TEST_SUITE_P(BothForms, KernelForms, testing::Bool());

}  // namespace bayer_prep_test
