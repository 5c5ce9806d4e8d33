// Pixmap scaling: the spans of both axis modes, the row and plane kernels
// at the three sample widths, the stepped scaler and its entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/pixmaps/scaling/CPixScaler.h"
#include "ormund/pixmaps/scaling/ScaleKernels.h"

using Ormund::CMemoryPixmap;
using Ormund::CPixmapScaler;
using Ormund::CRect;
using Ormund::CScaleSpan;

namespace pixmap_scaling_test {

// Weights are fractions such as 1/3 and are compared with float tolerance. The sample indices have
// to match exactly.
void ExpectSpan(const CScaleSpan& s, float w0, float w1, int32_t first, int32_t last) {
  EXPECT_FLOAT_EQ(s.firstWeight, w0);
  EXPECT_FLOAT_EQ(s.lastWeight, w1);
  EXPECT_EQ(s.first, first);
  EXPECT_EQ(s.last, last);
}

// Addresses sample 0 of a row, with y counted from the top row and not from the pixmap's origin.
// The 64-bit cast keeps the row offset from overflowing. The pointer is writable although the
// pixmap is const.
template <class T>
T* Row(const CMemoryPixmap& p, int32_t plane, int32_t y) {
  return reinterpret_cast<T*>(p.GetBaseAddress() + plane * p.GetPlaneStrideBytes() +
                              int64_t{y} * p.GetRowBytes());
}

// A one-row pixmap holding the samples.
template <class T>
CMemoryPixmap RowPixmap(const std::vector<T>& samples, int32_t planes = 1) {
  // The depth follows from the sample type. Rows are padded to 4 bytes, so a row of two bytes
  // occupies four and only the samples themselves are copied in.
  CMemoryPixmap p(int32_t(sizeof(T) * 8), int32_t(samples.size()), 1, planes, 4, 0);
  for (int32_t q = 0; q < planes; ++q)
    std::memcpy(Row<T>(p, q, 0), samples.data(), samples.size() * sizeof(T));
  return p;
}

// Copies exactly the width of the pixmap, which keeps the padding at the row's end out of
// comparisons.
template <class T>
std::vector<T> RowOf(const CMemoryPixmap& p, int32_t plane = 0, int32_t y = 0) {
  const T* r = Row<T>(p, plane, y);
  return std::vector<T>(r, r + p.GetWidth());
}

// Each destination sample covers 5 / 2 = 2.5 source samples, so source sample 2 is shared half and
// half by both spans. Samples strictly between first and last count with weight 1, and the factor
// 2 / 5 turns the sum into a mean.
TEST(PixmapScaling, ReduceSpansFiveToTwo) {
  std::vector<CScaleSpan> spans;
  const float factor = Ormund::BuildReduceSpans(2, 5, 0, spans);
  EXPECT_FLOAT_EQ(factor, 0.4f);
  ASSERT_EQ(spans.size(), 2u);
  ExpectSpan(spans[0], 1.0f, 0.5f, 0, 2);
  ExpectSpan(spans[1], 0.5f, 1.0f, 2, 4);
  const uint8_t s[] = {10, 20, 30, 40, 50};
  uint8_t d[2];
  // Gives (10 + 20 + 0.5 x 30) x 0.4 = 18 and (0.5 x 30 + 40 + 50) x 0.4 = 42.
  Ormund::scaling::ReduceRow8(d, s, spans.data(), factor, 2);
  EXPECT_EQ(d[0], 18);
  EXPECT_EQ(d[1], 42);
}

// The span borders fall at 4/3 and 8/3, so the middle sample takes two thirds of source samples 1
// and 2.
TEST(PixmapScaling, ReduceSpansFourToThreeKeepFloatWeights) {
  std::vector<CScaleSpan> spans;
  EXPECT_EQ(Ormund::BuildReduceSpans(3, 4, 0, spans), 0.75f);
  ASSERT_EQ(spans.size(), 3u);
  ExpectSpan(spans[0], 1.0f, float(1.0 / 3), 0, 1);
  ExpectSpan(spans[1], float(2.0 / 3), float(2.0 / 3), 1, 2);
  ExpectSpan(spans[2], float(1.0 / 3), 1.0f, 2, 3);
  // Each destination sample covers 4/3 of the source.
  for (const CScaleSpan& s : spans) {
    // Sums the two partial ends and the whole samples between them. Because the sum is 4/3 and the
    // factor 3/4, an even area keeps its value.
    const double sum = s.firstWeight + (s.last - s.first - 1) + s.lastWeight;
    EXPECT_NEAR(sum, 4.0 / 3, 1e-6);
  }
}

// The first and last samples of both rows coincide, so the step is (source - 1) / (destination -
// 1): 1/4 for two samples to five, which yields 0, 25, 50, 75 and 100.
TEST(PixmapScaling, LinearSpansAlignTheEnds) {
  std::vector<CScaleSpan> spans;
  Ormund::BuildLinearSpans(5, 2, 0, spans);
  const uint8_t s[] = {0, 100};
  uint8_t d[5];
  Ormund::scaling::LinearRow8(d, s, spans.data(), 5);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 5), (std::vector<uint8_t>{0, 25, 50, 75, 100}));

  // The third argument shifts the source indices. With a step of 2/3 the positions are 10, 10 2/3,
  // 11 1/3 and 12. A position that falls on a sample has first equal to last, so the final span
  // does not reach for sample 13.
  Ormund::BuildLinearSpans(4, 3, 10, spans);
  ASSERT_EQ(spans.size(), 4u);
  ExpectSpan(spans[0], 1.0f, 0.0f, 10, 10);
  ExpectSpan(spans[1], float(1.0 / 3), float(2.0 / 3), 10, 11);
  ExpectSpan(spans[2], float(2.0 / 3), float(1.0 / 3), 11, 12);
  ExpectSpan(spans[3], 1.0f, 0.0f, 12, 12);
}

TEST(PixmapScaling, FloatsGrowWithoutRounding) {
  CMemoryPixmap src = RowPixmap<float>({0.25f, 0.75f});
  CMemoryPixmap dst(32, 3, 1, 1, 4, 0);
  Ormund::ScalePixmap(dst, src, Ormund::kScaleDepth32, 0, -1, 0, -1);
  // Exact comparison is possible because these values have exact binary forms. A rounding half, as
  // the integer kernels add, would show at once.
  EXPECT_EQ(RowOf<float>(dst), (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

// The kernels apply weights and factor as given, so keeping results in range is up to whoever
// builds the spans.
TEST(PixmapScaling, RowKernelsTruncateWithoutClamping) {
  // Weights that overshoot 255 wrap rather than saturate.
  const CScaleSpan span{1.0f, 1.0f, 0, 1};
  const uint8_t s[] = {200, 200};
  uint8_t d;
  Ormund::scaling::ReduceRow8(&d, s, &span, 1.0f, 1);
  EXPECT_EQ(d, uint8_t(400 - 256));
  double acc[2];
  uint16_t d16[2];
  const uint16_t a16[] = {1, 3}, b16[] = {3, 4};
  // The two flags mark the first and the last source row. The first call starts the sums, so acc
  // needs no initial value, and only the last call applies its factor and stores the result. The
  // sums live in acc between the calls, so the rows of one group must share it.
  Ormund::scaling::AccumulateRow16(d16, a16, acc, 0.5f, 1.0f, 2, true, false);
  Ormund::scaling::AccumulateRow16(d16, b16, acc, 1.0f, 0.5f, 2, false, true);
  EXPECT_EQ(d16[0], 2);  // (0.5 + 3) x 0.5 + 0.5 = 2.25
  EXPECT_EQ(d16[1], 3);  // (1.5 + 4) x 0.5 + 0.5 = 3.25
  // Blending a row with itself copies it.
  uint8_t out[2];
  Ormund::scaling::BlendRows8(out, s, s, 0.5f, 0.5f, 2);
  EXPECT_EQ(out[0], 200);
  float f;
  const float fa = 1.0f, fb = 2.0f;
  // Float samples are blended without a rounding half: 0.25 x 1 + 0.75 x 2 = 1.75.
  Ormund::scaling::BlendRows32(&f, &fa, &fb, 0.25f, 0.75f, 1);
  EXPECT_EQ(f, 1.75f);
}

// Fills two planes with repeatable noise and expects a scale to the same size to reproduce each
// row. At 300 pixels the raster is wider than one 128-pixel cell, so the seams between cells are
// compared too. For bytes the cast keeps the low 8 bits of the random value. It must return void,
// since ASSERT_EQ leaves the function without a value.
template <class T>
void ExpectCopyAtDepth(int32_t depthMode) {
  std::mt19937 rng(7);
  CMemoryPixmap src(int32_t(sizeof(T) * 8), 300, 140, 2, 4, 0);
  CMemoryPixmap dst(int32_t(sizeof(T) * 8), 300, 140, 2, 4, 0);
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t y = 0; y < 140; ++y)
      for (int32_t x = 0; x < 300; ++x) Row<T>(src, p, y)[x] = T(rng() % 60000);
  Ormund::ScalePixmap(dst, src, depthMode, 0, -1, 0, -1);
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t y = 0; y < 140; ++y) ASSERT_EQ(RowOf<T>(dst, p, y), RowOf<T>(src, p, y));
}

TEST(PixmapScaling, EqualSizesCopyAtEveryDepth) {
  ExpectCopyAtDepth<uint8_t>(Ormund::kScaleDepth8);
  ExpectCopyAtDepth<uint16_t>(Ormund::kScaleDepth16);
  ExpectCopyAtDepth<float>(Ormund::kScaleDepth32);
}

// The horizontal count is the shrink ratio rounded up to a power of two: 384 / 128 = 3 gives 4. It
// stops at 128, as the ratio of 1000 shows, and is 1 when the width stays or grows. Steps per cell
// are the product of both directions.
TEST(PixmapScaling, SubdivisionsFollowTheShrinkRatio) {
  struct Case {
    int32_t sourceWidth, h;
  } cases[] = {{256, 2}, {384, 4}, {128000, 128}, {128, 1}, {64, 1}};
  for (const Case& c : cases) {
    CMemoryPixmap src(8, c.sourceWidth, 1, 1, 1, 0);
    CMemoryPixmap dst(8, 128, 1, 1, 1, 0);
    CPixmapScaler scaler(dst, src, Ormund::kScaleDepth8, 0, -1, 0, -1);
    EXPECT_EQ(scaler.GetHSubdivisions(), c.h) << c.sourceWidth;
    EXPECT_EQ(scaler.GetVSubdivisions(), 1);
    EXPECT_EQ(scaler.GetStepsPerCell(), c.h);
  }
}

TEST(PixmapScaling, AreasOutsideTheirPixmapsChangeNothing) {
  CMemoryPixmap src = RowPixmap<uint8_t>({1, 2, 3, 4});
  CMemoryPixmap dst = RowPixmap<uint8_t>({9, 9});
  // The destination area ends at x = 3 in a pixmap two wide. It is not clipped: the whole request
  // is dropped and no cell is set up, so finishing takes 0 steps.
  CPixmapScaler scaler(dst, src, CRect(1, 0, 3, 1), CRect(0, 0, 4, 1), Ormund::kScaleDepth8, 0, -1,
                       0, -1);
  EXPECT_FALSE(scaler.HasCells());
  EXPECT_EQ(scaler.FinishAll(), 0);
  Ormund::ScalePlanes(dst, src, CRect(1, 0, 3, 1), CRect(0, 0, 4, 1), Ormund::kScaleDepth8, 0, -1,
                      0, -1);
  EXPECT_EQ(RowOf<uint8_t>(dst), (std::vector<uint8_t>{9, 9}));
  // Mismatched depths are left alone rather than read past their rows.
  CMemoryPixmap wide(16, 2, 1, 1, 4, 0);
  // A known fill makes a stray write visible, since all samples must still read 0xABAB afterwards.
  std::memset(wide.GetBaseAddress(), 0xAB, size_t(wide.GetByteCount()));
  Ormund::ScalePixmap(wide, src, Ormund::kScaleDepth16, 0, -1, 0, -1);
  EXPECT_EQ(RowOf<uint16_t>(wide), (std::vector<uint16_t>{0xABAB, 0xABAB}));
  // A source with fewer planes than the destination fills only as many.
  CMemoryPixmap two(8, 2, 1, 2, 4, 0);
  std::memset(two.GetBaseAddress(), 5, size_t(two.GetByteCount()));
  Ormund::ScalePixmap(two, src, Ormund::kScaleDepth8, 0, -1, 0, -1);
  // The means 1.5 and 3.5 round up to 2 and 4. The source has no second plane, so plane 1 keeps
  // its fill of 5.
  EXPECT_EQ(RowOf<uint8_t>(two, 0), (std::vector<uint8_t>{2, 4}));
  EXPECT_EQ(RowOf<uint8_t>(two, 1), (std::vector<uint8_t>{5, 5}));
}

TEST(PixmapScaling, StepsCountSubBlocksOutsideTheDestination) {
  // 200 x 10 from 600 x 30: two columns of cells, four sub-blocks per cell
  // across; the second cell is 72 wide, so its last sub-block is empty.
  CMemoryPixmap src(8, 600, 30, 1, 4, 0);
  CMemoryPixmap dst(8, 200, 10, 1, 4, 0);
  CPixmapScaler scaler(dst, src, Ormund::kScaleDepth8, 0, -1, 0, -1);
  ASSERT_EQ(scaler.GetColumns(), 2);
  ASSERT_EQ(scaler.GetStepsPerCell(), 4 * 4);
  // Both cells count their full 4 x 4 sub-blocks, 32 in total. Steps whose sub-block lies beyond
  // the destination's edge are counted too, so the total depends only on cells and subdivisions.
  EXPECT_EQ(scaler.FinishAll(), 32);
  EXPECT_EQ(scaler.RemainingAll(), 0);
  // The same areas again keep the counters.
  scaler.SetAreas(dst.GetBounds(), src.GetBounds());
  EXPECT_EQ(scaler.RemainingAll(), 0);
  // New areas restart: one cell, a ratio of 6 across gives 8 x 4 steps.
  scaler.SetAreas(CRect(0, 0, 100, 10), src.GetBounds());
  EXPECT_EQ(scaler.RemainingAll(), 32);
  scaler.ClearSetup();
  EXPECT_FALSE(scaler.HasCells());
}

// The separable reference: each destination sample the coverage-weighted
// mean of its source area, or the linear blend of its neighbours.
double ReferenceAxis(const std::vector<CScaleSpan>& spans, int32_t j,
                     const std::function<double(int32_t)>& at, float factor, bool reduce) {
  const CScaleSpan& s = spans[size_t(j)];
  // Linear spans with first equal to last stand for one sample taken as it is. The factor plays no
  // part in this mode.
  if (!reduce)
    return s.first < s.last ? s.firstWeight * at(s.first) + s.lastWeight * at(s.last) : at(s.first);
  // When a reduced span lies within one source sample, only the first weight counts. Adding the
  // last as well would take the same sample twice.
  double a = s.firstWeight * at(s.first);
  if (s.first < s.last) {
    for (int32_t k = s.first + 1; k < s.last; ++k) a += at(k);
    a += s.lastWeight * at(s.last);
  }
  return a * factor;
}

// The cases pair the modes of the two axes: both shrinking, both growing, one of each in either
// direction, and an unchanged width with a height that shrinks or grows.
TEST(PixmapScaling, CombinedModesMatchTheSeparableReference) {
  struct Case {
    int32_t sw, sh, dw, dh;
  } cases[] = {{300, 260, 97, 131}, {90, 70, 251, 200},  {300, 70, 97, 200},
               {90, 260, 251, 131}, {130, 129, 130, 40}, {130, 40, 130, 129}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh);
    CMemoryPixmap src(32, c.sw, c.sh, 1, 4, 0);
    for (int32_t y = 0; y < c.sh; ++y)
      for (int32_t x = 0; x < c.sw; ++x) Row<float>(src, 0, y)[x] = float(rng() % 1000) / 7;
    CMemoryPixmap dst(32, c.dw, c.dh, 1, 4, 0);
    Ormund::ScalePixmap(dst, src, Ormund::kScaleDepth32, 0, -1, 0, -1);

    // This scaler never scales anything. It only supplies spans, modes and factors for the
    // reference, so the comparison checks the kernels and the stepping and takes the spans
    // themselves as given.
    Ormund::CPixScaler spans(Ormund::kScaleDepth32);
    spans.SetAreas(dst.GetBounds(), src.GetBounds());
    const bool hr = spans.GetHMode() == Ormund::kScaleReduce;
    const bool vr = spans.GetVMode() == Ormund::kScaleReduce;
    for (int32_t y = 0; y < c.dh; y += 7) {
      for (int32_t x = 0; x < c.dw; x += 5) {
        // Evaluates the vertical axis for one source column. The horizontal axis then uses this
        // function as its sampler, so each expected value is computed in double from the source
        // pixels, without intermediate rows.
        auto column = [&](int32_t sx) {
          auto sample = [&](int32_t sy) { return double(Row<float>(src, 0, sy)[sx]); };
          if (spans.GetVMode() == Ormund::kScaleCopy) return sample(y);
          return ReferenceAxis(spans.GetVSpans(), y, sample, spans.GetVFactor(), vr);
        };
        const double expected =
            spans.GetHMode() == Ormund::kScaleCopy
                ? column(x)
                : ReferenceAxis(spans.GetHSpans(), x, column, spans.GetHFactor(), hr);
        ASSERT_NEAR(Row<float>(dst, 0, y)[x], expected, 1e-3) << x << "," << y;
      }
    }
  }
}

TEST(PixmapScaling, PlaneRangesAndAreasOfBothPixmaps) {
  // Plane 1 of the source's (2, 0) ... (6, 1) into plane 0 of the
  // destination's (1, 0) ... (3, 1); plane 1 of the destination stays.
  CMemoryPixmap src(8, 8, 2, 2, 4, 0);
  for (int32_t x = 0; x < 8; ++x) {
    Row<uint8_t>(src, 1, 0)[x] = uint8_t(x * 10);
    Row<uint8_t>(src, 1, 1)[x] = uint8_t(x * 10 + 100);
  }
  CMemoryPixmap dst(8, 4, 1, 2, 4, 0);
  std::memset(dst.GetBaseAddress(), 7, size_t(dst.GetByteCount()));
  // After the depth come the destination's first plane and count, then those of the source: 0, 1
  // and 1, 1.
  Ormund::ScalePlanes(dst, src, CRect(1, 0, 3, 1), CRect(2, 0, 6, 2), Ormund::kScaleDepth8, 0, 1, 1,
                      1);
  // Each averages a 2 x 2 block: (20 + 30 + 120 + 130) / 4 = 75, then 95.
  EXPECT_EQ(RowOf<uint8_t>(dst, 0), (std::vector<uint8_t>{7, 75, 95, 7}));
  EXPECT_EQ(RowOf<uint8_t>(dst, 1), (std::vector<uint8_t>{7, 7, 7, 7}));
}

TEST(PixmapScaling, NamedPlaneKernelsMatchTheDispatch) {
  // 3 x 2 to 2 x 3 through (enlarge V, reduce H), by name and by modes.
  const uint16_t src[2][3] = {{100, 200, 300}, {1000, 2000, 3000}};
  Ormund::CPixScaler spans(Ormund::kScaleDepth16);
  spans.SetAreas(CRect(0, 0, 2, 3), CRect(0, 0, 3, 2));
  ASSERT_EQ(spans.GetVMode(), Ormund::kScaleEnlarge);
  ASSERT_EQ(spans.GetHMode(), Ormund::kScaleReduce);
  // Maps a destination area to the source samples it needs, rounded outward. Column 1 covers 1.5
  // to 3 and so needs samples 1 and 2. Rows 1 and 2 draw on both source rows.
  EXPECT_EQ(spans.MapRect(CRect(1, 1, 2, 3)), CRect(1, 0, 3, 2));
  uint16_t byName[3][2], byModes[3][2], a[2], b[2];
  double acc[2];
  // The arguments only point at memory owned here: acc, a and b are work rows of one destination
  // width and must outlive both calls. No vertical factor is set, because growing vertically
  // blends rows with the span weights alone.
  Ormund::scaling::ScalePlaneArgs args;
  args.source = reinterpret_cast<const uint8_t*>(src);
  args.sourceRowBytes = sizeof src[0];
  args.destinationRowBytes = sizeof byName[0];
  args.width = 2;
  args.height = 3;
  args.hSpans = spans.GetHSpans().data();
  args.vSpans = spans.GetVSpans().data();
  args.hFactor = spans.GetHFactor();
  args.acc = acc;
  args.rowA = a;
  args.rowB = b;
  // Only the destination differs between the two calls, so any difference in the output comes from
  // the choice of kernel.
  args.destination = reinterpret_cast<uint8_t*>(byName);
  Ormund::scaling::ScaleEnlargeVReduceH16(args);
  args.destination = reinterpret_cast<uint8_t*>(byModes);
  Ormund::scaling::ScalePlane16(Ormund::kScaleEnlarge, Ormund::kScaleReduce, args);
  EXPECT_EQ(std::memcmp(byName, byModes, sizeof byName), 0);
  // Row 0: 100 and 0.5 x 200 averaged over 1.5, then 200 x 0.5 and 300.
  EXPECT_EQ(byName[0][0], 133);
  EXPECT_EQ(byName[0][1], 267);
  EXPECT_EQ(byName[2][0], 1333);
  // The middle row blends the two reduced rows half and half.
  EXPECT_EQ(byName[1][0], (133 + 1333 + 1) / 2);
}

}  // namespace pixmap_scaling_test
