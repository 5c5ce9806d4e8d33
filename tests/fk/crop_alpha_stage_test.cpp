// The crop-alpha stage: black and transparent outside the transformed
// crop, opaque inside, alpha ramps over slanted edges.
#include "fk/lens/fk_stage_crop_alpha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/color/dng_matrix.h"
#include "pipe_test_stages.h"

namespace crop_alpha_stage_test {

using fktest::Pattern;
using fktest::PatternSource;
using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;

// Renders a known pattern through the crop-alpha stage and compares single pixels with values
// worked out by hand. Render builds a pipe of pattern source, stage and recording sink, runs it
// over an area and returns the recorded samples; the colour planes come first and alpha is the
// plane with index kPlanes. Pixels are judged at their centres, so row 5 is taken at 5.5. One test
// skips the pipe and inspects the edge chains the stage builds from the transformed corners.
constexpr uint32_t kPlanes = 3;

// Rows map as v' = v + dv, h' = shear * v + h.
dng_matrix Shear(double shear, double dv = 0.0) {
  dng_matrix m(3, 3);
  m[0][0] = 1;
  m[0][2] = dv;
  // With shear 3, a left edge at 20 crosses row 5 at 3 * 5.5 + 20 = 36.5, the figure used in the
  // slope tests below.
  m[1][0] = shear;
  m[1][1] = 1;
  m[2][2] = 1;
  return m;
}

// The owner keeps the sink alive and the raw pointer is for reading; both must refer to the same
// object once Render returns.
struct Result {
  std::unique_ptr<RecordingSink> owner;
  RecordingSink* sink = nullptr;
  uint16_t at(int32_t r, int32_t c, uint32_t p) const {
    return sink->fSamples.at(RecordingSink::Key(r, c, p));
  }
};

Result Render(const dng_matrix& m, const dng_rect_int32& crop,
              const dng_rect_int32& area, uint32_t threads = 1) {
  ThreadedHost host;
  TestPipe pipe(threads);
  pipe.Append(new PatternSource(kPlanes, true, false), true);
  AppendCropAlphaStage(host, pipe, m, crop, kPlanes);
  Result res;
  res.sink = new RecordingSink(kPlanes + 1, true, false);
  pipe.Append(res.sink, true);
  pipe.fTileSize = 16;
  pipe.Run(host, area, 1);
  // The sink must have received each sample of the area, alpha included: 10 rows of 14 columns
  // make 10 * 14 * 4 = 560.
  EXPECT_EQ(res.sink->fSamples.size(),
            size_t(area.H()) * area.W() * (kPlanes + 1));
  // The pipe owns the sink; keep the pipe's samples by moving them out.
  auto* copy = new RecordingSink(kPlanes + 1, true, false);
  copy->fSamples = res.sink->fSamples;
  res.owner.reset(copy);
  res.sink = copy;
  return res;
}

uint16_t AlphaOf(double a) {
  // Rounds to nearest after clamping: 0.25 gives 16383.75 + 0.5, cut to 16384.
  return uint16_t(std::clamp(a, 0.0, 1.0) * 65535.0 + 0.5);
}

bool IsBlack(const Result& r, int32_t row, int32_t col) {
  // The loop runs up to and including kPlanes, so alpha has to be 0 as well; KeepsColour stops
  // before it.
  for (uint32_t p = 0; p <= kPlanes; ++p)
    if (r.at(row, col, p) != 0) return false;
  return true;
}

bool KeepsColour(const Result& r, int32_t row, int32_t col) {
  for (uint32_t p = 0; p < kPlanes; ++p)
    if (r.at(row, col, p) != Pattern(row, col, p)) return false;
  return true;
}

TEST(CropAlphaStage, UnrotatedWholePixelCrop) {
  const dng_rect_int32 crop(2, 3, 8, 10), area(0, 0, 10, 14);
  for (uint32_t threads : {1u, 3u}) {
    const Result r = Render(Shear(0), crop, area, threads);
    for (int32_t row = 0; row < 10; ++row)
      for (int32_t col = 0; col < 14; ++col) {
        SCOPED_TRACE(::testing::Message() << row << "," << col);
        const bool insideRows = row >= 2 && row < 8;
        if (insideRows && col >= 3 && col < 10) {
          EXPECT_TRUE(KeepsColour(r, row, col));
          EXPECT_EQ(r.at(row, col, kPlanes), 65535);
        } else if (insideRows && col == 10) {
          // The right band: colour kept, alpha 0.
          EXPECT_TRUE(KeepsColour(r, row, col));
          // Taking a band one pixel wide around the edge at 10, the alpha is 1 at centre 9.5 and 0
          // at centre 10.5. Column 10 is therefore still in the band and keeps its colour.
          EXPECT_EQ(r.at(row, col, kPlanes), 0);
        } else {
          EXPECT_TRUE(IsBlack(r, row, col));
        }
      }
  }
}

TEST(CropAlphaStage, ChainsAndSlopes) {
  // Top-right corner higher: the chains start from it.
  dng_matrix m(3, 3);
  m[0][0] = 1;
  // Each column to the right lifts a point by half a row, so the top-right corner (0, 4) lands on
  // (-2, 4) and the bottom-right (10, 4) on (8, 4).
  m[0][1] = -0.5;
  m[1][1] = 1;
  m[2][2] = 1;
  fk_stage_crop_alpha s(m, dng_rect_int32(0, 0, 10, 4), 3);
  EXPECT_EQ(s.fDstPlanes, 4u);
  EXPECT_FALSE(s.fInPlace);
  EXPECT_FALSE(s.fAcceptsUnsigned16);
  EXPECT_EQ(s.LeftChain()[0], dng_point_real64(-2, 4));
  EXPECT_EQ(s.LeftChain()[1], dng_point_real64(0, 0));
  EXPECT_EQ(s.LeftChain()[2], dng_point_real64(10, 0));
  EXPECT_EQ(s.RightChain()[1], dng_point_real64(8, 4));
  // Slopes are columns per row: from (-2, 4) to (0, 0) the left edge moves -4 columns in 2 rows,
  // which is -2.
  EXPECT_DOUBLE_EQ(s.LeftSlopes()[0], -2.0);
  EXPECT_DOUBLE_EQ(s.LeftSlopes()[1], 0.0);
  EXPECT_DOUBLE_EQ(s.RightSlopes()[0], 0.0);
  EXPECT_DOUBLE_EQ(s.RightSlopes()[1], -2.0);
}

TEST(CropAlphaStage, SlopeThreeGivesAFourPixelBand) {
  const Result r = Render(Shear(3), dng_rect_int32(0, 20, 10, 60),
                          dng_rect_int32(0, 0, 10, 100));
  // Row 5: the left edge crosses at 36.5 with a band 4 wide.
  EXPECT_TRUE(IsBlack(r, 5, 34));
  // The band runs from 34.5 to 38.5, so centre 35.5 is a quarter of the way in and 38.5 is at the
  // end.
  const uint16_t ramp[] = {AlphaOf(0.25), AlphaOf(0.5), AlphaOf(0.75),
                           AlphaOf(1.0)};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r.at(5, 35 + k, kPlanes), ramp[k]) << k;
    EXPECT_TRUE(KeepsColour(r, 5, 35 + k));
  }
  EXPECT_EQ(r.at(5, 39, kPlanes), 65535);
}

TEST(CropAlphaStage, OverlappingBandsMultiplyAndNeverReachFull) {
  const Result r = Render(Shear(3), dng_rect_int32(0, 20, 10, 22),
                          dng_rect_int32(0, 0, 10, 60));
  // Row 5: left edge at 36.5, right edge at 38.5, both bands 4 wide.
  const double xL = 36.5, xR = 38.5, w = 4.0;
  // The product peaks at column 37, where both ramps are 0.75 and the alpha is 0.5625. At column
  // 40 the right ramp has already reached 0.
  for (int32_t col = 35; col < 41; ++col) {
    const double x = col + 0.5;
    const double aL = std::clamp(1 - ((xL + w / 2) - x) / w, 0.0, 1.0);
    const double aR = std::clamp(1 - (x - (xR - w / 2)) / w, 0.0, 1.0);
    EXPECT_EQ(r.at(5, col, kPlanes), AlphaOf(aL * aR)) << col;
    EXPECT_LT(r.at(5, col, kPlanes), 65535) << col;
  }
  EXPECT_TRUE(IsBlack(r, 5, 34));
  EXPECT_TRUE(IsBlack(r, 5, 41));
}

TEST(CropAlphaStage, RowOnTheTopVertexIsOutside) {
  // The crop's top lands on 2.5, the centre of row 2.
  const Result r = Render(Shear(0, 0.5), dng_rect_int32(2, 3, 8, 10),
                          dng_rect_int32(0, 0, 10, 14));
  // A centre exactly on the top vertex counts as outside, so the row is black across its width,
  // including the columns within the crop.
  for (int32_t col = 0; col < 14; ++col) EXPECT_TRUE(IsBlack(r, 2, col));
  EXPECT_EQ(r.at(3, 5, kPlanes), 65535);
}

TEST(CropAlphaStage, AreaOutsideTheCropIsAllBlack) {
  const Result r = Render(Shear(0.2), dng_rect_int32(0, 0, 10, 10),
                          dng_rect_int32(20, 30, 40, 45));
  for (int32_t row = 20; row < 40; ++row)
    for (int32_t col = 30; col < 45; ++col)
      ASSERT_TRUE(IsBlack(r, row, col)) << row << "," << col;
}

}  // namespace crop_alpha_stage_test
