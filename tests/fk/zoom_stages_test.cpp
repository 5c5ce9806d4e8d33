// The 32.32 fixed-point helpers, the nearest-pixel zoom stages and their
// row kernel.
#include "fk/lens/fk_stage_zoom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/lens/fk_fixed_point.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"

namespace zoom_stages_test {

using fktest::Pattern;
using fktest::PatternSource;
using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;

// Works from plain arithmetic up to whole pipes. The fixed-point conversions come first, then the
// mapping from a destination pixel to its source pixel, the areas and tile sizes derived from it,
// and the kernel that copies rows by it. CheckPipe then compares a pipe's output with the stage's
// own SourceIndex, so it relies on the mapping test, which holds SourceIndex to literal numbers.
// Positions are 64-bit integers whose upper 32 bits are the pixel and whose lower 32 bits are the
// fraction.
constexpr int64_t kOne = int64_t(1) << 32;

TEST(FixedPoint, ConversionsAndPins) {
  struct Case {
    double real;
    int64_t fixed;
  };
  const Case cases[] = {
      {0.0, 0},
      {1.0, kOne},
      {-1.0, -kOne},
      {0.5, kOne / 2},
      {-0.25, -kOne / 4},
      {3.75, 3 * kOne + kOne * 3 / 4},
      // Half a unit of the last place rounds away from zero.
      {0.5 / 4294967296.0, 1},
      {-0.5 / 4294967296.0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealToFixed32(c.real), c.fixed) << c.real;
    EXPECT_DOUBLE_EQ(FixedToReal32(c.fixed), double(c.fixed) / 4294967296.0);
  }
  // -7.125 is a whole number of eighths, so it has an exact 32.32 form and the round trip loses
  // nothing.
  EXPECT_DOUBLE_EQ(FixedToReal32(RealToFixed32(-7.125)), -7.125);
  EXPECT_EQ(FixedMin(-3, 2), -3);
  EXPECT_EQ(FixedMax(-3, 2), 2);
  // The arguments are low bound, value, high bound; swapping the first two would still compile.
  EXPECT_EQ(FixedPin(0, -5, 10), 0);
  EXPECT_EQ(FixedPin(0, 15, 10), 10);
  EXPECT_EQ(FixedPin(0, 7, 10), 7);
  EXPECT_EQ(FixedAbs(-kOne), kOne);
  EXPECT_EQ(FixedAbs(kOne), kOne);
}

TEST(ZoomStages, AppendSkipsExactlyOneOnly) {
  struct Case {
    double v, h;
    uint32_t stages;
  };
  // The comparison with 1.0 has no tolerance: a ratio of 1.0000001 still gets its stage.
  const Case cases[] = {
      {1.0, 1.0, 0}, {1.0, 1.0000001, 1}, {1.0000001, 1.0, 1}, {2.0, 0.5, 2}};
  // The order is top, left, bottom, right with exclusive ends, so the rows are 10 to 109 and the
  // columns 20 to 219.
  const dng_rect_int32 bounds(10, 20, 110, 220);
  for (const Case& c : cases) {
    ThreadedHost host;
    fk_pipe pipe;
    AppendZoomStages(host, pipe, dng_point_real64(c.v, c.h), bounds, 3);
    ASSERT_EQ(pipe.StageCount(), c.stages) << c.v << " " << c.h;
    if (c.stages == 2) {
      // Columns first, then rows.
      auto* h = dynamic_cast<fk_stage_zoom_h*>(pipe.Stage(0));
      auto* v = dynamic_cast<fk_stage_zoom_v*>(pipe.Stage(1));
      // A failed cast gives null, so this stops the test before the pointers are used if the
      // stages come in the other order.
      ASSERT_TRUE(h && v);
      EXPECT_EQ(h->Low(), int64_t(20) << 32);
      // High is the last source pixel itself, not the end of the range: 220 - 1 = 219.
      EXPECT_EQ(h->High(), int64_t(219) << 32);
      EXPECT_EQ(v->Low(), int64_t(10) << 32);
      EXPECT_EQ(v->High(), int64_t(109) << 32);
      EXPECT_EQ(v->fDstPlanes, 3u);
    }
  }
}

TEST(ZoomStages, CapabilitiesAndBadRatios) {
  fk_stage_zoom_h h(2.0, 0, 10, 4);
  EXPECT_TRUE(h.fSupports16);
  EXPECT_FALSE(h.fSupports32);
  EXPECT_TRUE(h.fAcceptsSigned16);
  EXPECT_FALSE(h.fAcceptsUnsigned16);
  EXPECT_FALSE(h.fInPlace);
  EXPECT_EQ(h.fDstPlanes, 4u);
  // The step is the inverse of the ratio. For 1e-12 it would be 1e12, far above the 2^31 that the
  // whole part of a signed 32.32 number can hold.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), 1e-12})
    EXPECT_THROW(fk_stage_zoom_v(bad, 0, 10, 1), dng_exception) << bad;
  // Bounds from 5 to 5 hold no pixel, so there is no edge to pin positions to.
  EXPECT_THROW(fk_stage_zoom_h(2.0, 5, 5, 1), dng_exception);
}

TEST(ZoomStages, MappingOfRatiosTwoAndHalf) {
  fk_stage_zoom_h up(2.0, 0, 100, 1);
  EXPECT_EQ(up.Step(), kOne / 2);
  // The phase is half a step, which samples at destination pixel centres: pixel 1 reads 0.25 + 0.5
  // = 0.75, so source 0, and pixel 2 reads 1.25, so source 1.
  EXPECT_EQ(up.Phase(), kOne / 4);
  const int32_t expectUp[] = {0, 0, 1, 1, 2, 2};
  for (int32_t d = 0; d < 6; ++d) EXPECT_EQ(up.SourceIndex(d), expectUp[d]);

  fk_stage_zoom_v down(0.5, 0, 100, 1);
  EXPECT_EQ(down.Step(), 2 * kOne);
  EXPECT_EQ(down.Phase(), kOne);
  // Pixel 3 reads 1 + 3 * 2 = 7. The last one tested, 48, reads 97 and is still inside the bounds.
  for (int32_t d = 0; d < 49; ++d) EXPECT_EQ(down.SourceIndex(d), 2 * d + 1);
  // Beyond the bounds the edge pixels repeat.
  EXPECT_EQ(down.SourceIndex(60), 99);
  // -5 maps to 1 - 10 = -9 and is pinned to 0, as 60 maps to 121 and is pinned to 99.
  EXPECT_EQ(down.SourceIndex(-5), 0);
}

TEST(ZoomStages, AreasAndTileSizes) {
  fk_stage_zoom_h h(2.0, 0, 50, 1);
  // Only the columns change. Destination columns 4 and 9 read 2.25 and 4.75, so sources 2 to 4,
  // with 5 as the exclusive end.
  EXPECT_EQ(h.SrcArea(dng_rect_int32(3, 4, 9, 10)), dng_rect_int32(3, 2, 9, 5));
  // The inverse maps the first and last source columns' left edges.
  EXPECT_EQ(h.MapArea(dng_rect_int32(0, 2, 1, 5)), dng_rect_int32(0, 3, 1, 8));
  fk_stage_zoom_v v(0.5, 0, 50, 1);
  // Rows 2 and 3 read sources 5 and 7, which makes the exclusive end 8.
  EXPECT_EQ(v.SrcArea(dng_rect_int32(2, 0, 4, 7)), dng_rect_int32(5, 0, 8, 7));
  const dng_rect_int32 area(0, 0, 100, 100);
  EXPECT_EQ(h.SrcTileSize(dng_point_int32(1, 1), area), dng_point_int32(1, 3));
  EXPECT_EQ(v.SrcTileSize(dng_point_int32(1, 1), area), dng_point_int32(3, 1));
  // The four sizes on the zoomed axis fit the whole part of (n - 1) * step, plus 3: here 31 + 3 =
  // 34, and for the vertical stage 126 + 3 = 129.
  EXPECT_EQ(h.SrcTileSize(dng_point_int32(8, 64), area),
            dng_point_int32(8, 34));
  EXPECT_EQ(v.SrcTileSize(dng_point_int32(64, 8), area),
            dng_point_int32(129, 8));
}

TEST(ZoomRowsNearest, ClampedAndUnclampedLoopsAgree) {
  const std::vector<int16_t> src = {10, 11, 12, 13, 14, 15, 16, 17};
  struct Case {
    int64_t start, step;
    std::vector<int16_t> expect;
  };
  // Positions are pinned to pixels 1 to 6, values 11 to 16. The case starting at -1 with step 1
  // visits -1, 0 and 1, which all give 11, and ends on 6, 7 and 8, which all give 16.
  const int64_t low = 1 * kOne, high = 6 * kOne;
  const Case cases[] = {
      // Inside the bounds: no clamp needed.
      {kOne + kOne / 4, kOne / 2, {11, 11, 12, 12, 13, 13}},
      // Starting before low and running past high repeat the edges.
      {-kOne, kOne, {11, 11, 11, 12, 13, 14, 15, 16, 16, 16}},
      {3 * kOne, 2 * kOne, {13, 15, 16, 16}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> dst(c.expect.size() * 2, -1);
    // Two rows, the second reading the same source row.
    ZoomRowsNearest16(src.data(), dst.data(), 2, uint32_t(c.expect.size()), 0,
                      int32_t(c.expect.size()), c.start, c.step, low, high);
    for (size_t j = 0; j < c.expect.size(); ++j) {
      EXPECT_EQ(dst[j], c.expect[j]) << j;
      EXPECT_EQ(dst[j + c.expect.size()], c.expect[j]) << j;
    }
  }
  // No rows or no columns: nothing is touched.
  int16_t guard = 42;
  ZoomRowsNearest16(src.data(), &guard, 0, 5, 0, 0, 0, kOne, 0, kOne);
  ZoomRowsNearest16(src.data(), &guard, 5, 0, 0, 0, 0, kOne, 0, kOne);
  EXPECT_EQ(guard, 42);
  // Ties the checks above to the suite: its entry is the very function called here.
  EXPECT_EQ(PortableKernelSuite().ZoomRowsNearest16, &ZoomRowsNearest16);
}

// Runs a pattern through the stage and checks every sample against the
// nearest-pixel mapping on both axes.
void CheckPipe(bool horizontal, double ratio, const dng_rect_int32& bounds,
               const dng_rect_int32& dstArea, uint32_t threads) {
  SCOPED_TRACE(::testing::Message() << (horizontal ? "h " : "v ") << ratio
                                    << " threads " << threads);
  ThreadedHost host;
  TestPipe pipe(threads);
  pipe.Append(new PatternSource(2, true, false), true);
  // Both branches of the conditional need one type, so the first is cast to the base class and the
  // second converts to it.
  fk_stage_zoom* zoom = horizontal
                            ? static_cast<fk_stage_zoom*>(new fk_stage_zoom_h(
                                  ratio, bounds.l, bounds.r, 2))
                            : new fk_stage_zoom_v(ratio, bounds.t, bounds.b, 2);
  pipe.Append(zoom, true);
  auto* sink = new RecordingSink(2, true, false);
  pipe.Append(sink, true);
  pipe.fTileSize = 24;
  pipe.Run(host, dstArea, 1);
  // The loop below looks up only keys inside dstArea; the count also catches samples delivered
  // outside it.
  ASSERT_EQ(sink->fSamples.size(), size_t(dstArea.H()) * dstArea.W() * 2);
  for (int32_t r = dstArea.t; r < dstArea.b; ++r)
    for (int32_t c = dstArea.l; c < dstArea.r; ++c)
      for (uint32_t p = 0; p < 2; ++p) {
        // Only the zoomed axis goes through the mapping; the other coordinate must arrive
        // unchanged.
        const int32_t sr = horizontal ? r : zoom->SourceIndex(r);
        const int32_t sc = horizontal ? zoom->SourceIndex(c) : c;
        ASSERT_EQ(sink->fSamples[RecordingSink::Key(r, c, p)],
                  Pattern(sr, sc, p))
            << r << "," << c << "," << p;
      }
}

TEST(ZoomStages, PipesSampleTheNearestPixel) {
  // Far enough from 0 that the destination stays at non-negative
  // coordinates, which the recording sink's keys need.
  const dng_rect_int32 bounds(20, 20, 60, 80);
  // 1/1.37 and 1/0.3 have no exact binary fraction, so these ratios also test rounded steps,
  // unlike 2 and 0.5.
  for (uint32_t threads : {1u, 3u})
    for (double ratio : {2.0, 0.5, 1.37, 0.3})
      for (bool horizontal : {true, false}) {
        // The destination reaches past the scaled bounds on both sides.
        const double lo = horizontal ? bounds.l : bounds.t;
        const double hi = horizontal ? bounds.r : bounds.b;
        // For columns 20 to 80 at ratio 0.5 the destination runs from 7 to 43. Column 7 reads 15,
        // pinned to 20, and column 42 reads 85, pinned to 79.
        const int32_t first = int32_t(lo * ratio) - 3;
        const int32_t end = int32_t(hi * ratio) + 3;
        const dng_rect_int32 dst = horizontal
                                       ? dng_rect_int32(0, first, 17, end)
                                       : dng_rect_int32(first, 1, end, 30);
        CheckPipe(horizontal, ratio, bounds, dst, threads);
      }
}

}  // namespace zoom_stages_test
