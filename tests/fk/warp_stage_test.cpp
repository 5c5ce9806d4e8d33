// The combined warp and the warp stage: chaining, the builder's links,
// resampling through a transform, source areas and tiles, per-plane
// passes, and the portable and SSE2 warp kernels side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_resample.h"
#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_render_caches.h"
#include "fk/lens/kernels/fk_warp_kernels.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_crop_warp_source.h"
#include "fk/lens/warp/fk_lens_profile_warp.h"
#include "fk/lens/warp/fk_manual_lens_transforms.h"
#include "fk/lens/warp/fk_perspective_transform.h"
#include "fk/lens/warp/fk_stage_warp.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/analysis_test_negative.h"
#include "tests/fk/dot_grid_negative.h"
#include "tests/fk/fk_test_support.h"

namespace warp_stage_test {

using fktest::DotLens;

// Source = destination + (dv, dh) in pixels, clamped to the source
// bounds; fixed figures for the chain's arithmetic.
class shift_warp : public fk_warp_transform {
 public:
  // The step and the drift are only reported, through MaxSrcStep and MaxCrossDrift. Neither has to
  // agree with the shift, so a test can hand a chain or a stage the bounds it wants to see
  // handled.
  shift_warp(double dv, double dh, double step = 1, fk_cross_drift drift = {},
             bool perPlane = false)
      : fk_warp_transform(1.5),
        fDv(dv),
        fDh(dh),
        fStep(step),
        fDrift(drift),
        fPerPlane(perPlane) {}
  std::unique_ptr<fk_warp_transform> Clone() const override {
    return std::make_unique<shift_warp>(*this);
  }
  // Only the shift is compared. Two warps that differ in step, drift or plane flag count as equal,
  // and the cast also accepts a class derived from this one.
  bool IsEqual(const fk_warp_transform& o) const override {
    const auto* s = dynamic_cast<const shift_warp*>(&o);
    return s && s->fDv == fDv && s->fDh == fDh;
  }
  void WriteFingerprint(dng_stream&) const override {}
  bool IsPlaneDependent() const override { return fPerPlane; }
  void Prepare(dng_host&, const dng_rect_int32& src, const dng_rect_int32&,
               const dng_rect_int32&, const dng_rect_int32&,
               const dng_rect_int32&, const dng_rect_int32&, bool) override {
    fSrc = src;
  }
  double MaxSrcStep() const override { return fStep; }
  fk_cross_drift MaxCrossDrift() const override { return fDrift; }
  void MapBlock(float* rows, float* cols, uint32_t n, uint32_t m, int32_t step,
                int32_t plane) const override {
    // Records the plane argument of each call for the tests to inspect. The set is mutable because
    // MapBlock is const, and repeated blocks of one plane leave a single entry.
    fPlanes.insert(plane);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = 0; j < m; ++j) {
        // Rows lie step floats apart, which may exceed m. Widening i to ptrdiff_t first keeps the
        // product signed; uint32_t times int32_t would be worked out unsigned.
        float& r = rows[ptrdiff_t(i) * step + j];
        float& c = cols[ptrdiff_t(i) * step + j];
        // The coordinates are changed in place, so a second link can carry on from the same
        // arrays. The area is half open, so the last valid row is b - 1.
        r = std::clamp(float(r + fDv), float(fSrc.t), float(fSrc.b - 1));
        c = std::clamp(float(c + fDh), float(fSrc.l), float(fSrc.r - 1));
      }
  }

  double fDv, fDh, fStep;
  fk_cross_drift fDrift;
  bool fPerPlane;
  dng_rect_int32 fSrc{-100000, -100000, 100000, 100000};
  mutable std::set<int32_t> fPlanes;
};

TEST(CombinedWarp, ChainFigures) {
  fk_concatenated_warp_transform chain(
      std::make_unique<shift_warp>(0, 0, 1.4, fk_cross_drift{0.8, 0.8}),
      std::make_unique<shift_warp>(0, 0, 1.1, fk_cross_drift{0.1, 0.2}));
  // Steps multiply: 1.4 * 1.1 = 1.54. The drifts expected below fit (1 + a)(1 + b) - 1, that is
  // 1.8 * 1.1 - 1 = 0.98 for columns per row and 1.8 * 1.2 - 1 = 1.16 for rows per column.
  EXPECT_NEAR(chain.MaxSrcStep(), 1.54, 1e-12);
  EXPECT_NEAR(chain.MaxCrossDrift().fColumnPerRow, 0.98, 1e-12);
  EXPECT_NEAR(chain.MaxCrossDrift().fRowPerColumn, 1.16, 1e-12);
  EXPECT_TRUE(chain.Clone()->IsEqual(chain));

  std::unique_ptr<fk_warp_transform> built;
  AppendWarp(built, nullptr);
  EXPECT_FALSE(built);
  AppendWarp(built, std::make_unique<shift_warp>(1, 0));
  EXPECT_TRUE(dynamic_cast<shift_warp*>(built.get()));
  AppendWarp(built, std::make_unique<shift_warp>(0, 2));
  const dng_point_real64 p = built->MapDstToSrc({0.5, 0.5});
  EXPECT_EQ(p, dng_point_real64(0.5, 0.5));  // the base maps are identity
  float r[1] = {10}, c[1] = {10};
  built->MapBlock(r, c, 1, 1, 1, -1);
  EXPECT_EQ(r[0], 11);
  EXPECT_EQ(c[0], 12);
}

TEST(CombinedWarp, ManualDistortionFitsCornersThroughTheChain) {
  // A preceding link that pulls the corners in to 0.8 of their distance.
  class shrink : public shift_warp {
   public:
    shrink() : shift_warp(0, 0) {}
    dng_point_real64 MapSrcToDst(const dng_point_real64& p) const override {
      return {0.5 + (p.v - 0.5) * 0.8, 0.5 + (p.h - 0.5) * 0.8};
    }
  } before;
  // A corner lies 0.5 from the centre on each axis and arrives at 0.4, so a fit of 0.5 / 0.4 =
  // 1.25 brings it back to the edge. With no preceding link there is nothing to make up for and
  // the fit is 1.
  const fk_manual_distortion_transform t(1.5, 1, 40, &before);
  EXPECT_NEAR(t.CornerFit(), 1.25, 1e-12);
  EXPECT_EQ(fk_manual_distortion_transform(1.5, 1, 40, nullptr).CornerFit(), 1);
}

TEST(CombinedWarp, BuilderLinks) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  fk_adjust_set set;
  // With nothing set the builder returns null rather than an identity warp, so callers have to
  // test the pointer.
  EXPECT_FALSE(MakeCombinedWarpTransform(*negative, set, false));

  set.SetParam(kAdjustPerspectiveScale, 90);
  auto one = MakeCombinedWarpTransform(*negative, set, false);
  EXPECT_TRUE(dynamic_cast<fk_perspective_transform*>(one.get()));

  set.SetParam(kAdjustChromaticAberrationR, 100);
  auto two = MakeCombinedWarpTransform(*negative, set, false);
  auto* chain = dynamic_cast<fk_concatenated_warp_transform*>(two.get());
  ASSERT_TRUE(chain);
  // Aberration has to be the first link although it was set last: the builder fixes the order in
  // the chain, not the order of the SetParam calls.
  EXPECT_TRUE(dynamic_cast<const fk_manual_ca_transform*>(&chain->First()));
  EXPECT_TRUE(two->IsPlaneDependent());
  // Left out when asked, or when the negative says so.
  EXPECT_TRUE(dynamic_cast<fk_perspective_transform*>(
      MakeCombinedWarpTransform(*negative, set, true).get()));
  negative->SetWarpSkipsManualCA(true);
  EXPECT_TRUE(dynamic_cast<fk_perspective_transform*>(
      MakeCombinedWarpTransform(*negative, set, false).get()));

  // Two planes: no aberration link.
  auto mono = fktest::AnalysisNegative(host, 0, 0, 2);
  fk_adjust_set caOnly;
  caOnly.SetParam(kAdjustChromaticAberrationR, 100);
  EXPECT_FALSE(MakeCombinedWarpTransform(*mono, caOnly, false));
}

std::unique_ptr<dng_simple_image> SmoothImage(dng_host& host, int32_t rows,
                                              int32_t cols, uint32_t planes) {
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, rows, cols), planes, kPixelType_uint16,
      host.Allocator());
  dng_pixel_buffer b;
  image->GetPixelBuffer(b);
  // The values stay between 21000 and 39000, far enough from both ends of the 16-bit range that
  // bicubic overshoot is not clipped. The plane shifts the phase of the sine, so a mix-up of
  // planes shows in the comparison.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < planes; ++p)
        *b.DirtyPixel_uint16(r, c, p) = uint16_t(std::lround(
            30000 + 9000 * std::sin(r * 0.11 + p) * std::cos(c * 0.07)));
  return image;
}

// Reads one sample through a buffer that describes the local variable as a 1 x 1 area of plane p.
// With a single pixel the size of the steps makes no difference.
uint16_t At(const dng_image& image, int32_t r, int32_t c, uint32_t p) {
  uint16_t value = 0;
  dng_pixel_buffer b;
  b.fArea = dng_rect_int32(r, c, r + 1, c + 1);
  b.fPlane = p;
  b.fPlanes = 1;
  b.fRowStep = b.fColStep = b.fPlaneStep = 1;
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = &value;
  image.ReadPixels(b);
  return value;
}

TEST(WarpStage, WholePixelShiftCopies) {
  dng_host host;
  auto src = SmoothImage(host, 40, 60, 3);
  shift_warp shift(3, -2);
  // Output (r, c) shows source (r + 3, c - 2). At c = 3 the window covers source columns 0 to 3,
  // and at r = 33 rows 35 to 38, so it stays inside the 40 x 60 image.
  auto out = WarpImage(shift, host, *src, src->Bounds(), false);
  // Away from the edges, where the 4 x 4 window fits, an exact copy.
  for (int32_t r = 1; r < 34; ++r)
    for (int32_t c = 3; c < 57; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(At(*out, r, c, p), At(*src, r + 3, c - 2, p)) << r << c;
  EXPECT_EQ(shift.fPlanes, std::set<int32_t>{-1});
}

double Cubic(double x) {  // B 0, C 0.5
  x = std::fabs(x);
  if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
  if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
  return 0;
}

TEST(WarpStage, FractionalShiftMatchesDoubleBicubic) {
  dng_host host;
  auto src = SmoothImage(host, 40, 60, 1);
  shift_warp shift(0.25, 0.5);
  auto out = WarpImage(shift, host, *src, src->Bounds(), false);
  int worst = 0;
  for (int32_t r = 2; r < 36; ++r)
    for (int32_t c = 2; c < 56; ++c) {
      // The output lies at row r + 0.25, column c + 0.5 of the source, so the sample a rows down
      // is a - 0.25 away. For a = 0 the row weight is Cubic(0.25) = 0.867, and the four column
      // weights are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1.
      double sum = 0;
      for (int a = -1; a <= 2; ++a)
        for (int b = -1; b <= 2; ++b)
          sum += Cubic(a - 0.25) * Cubic(b - 0.5) * At(*src, r + a, c + b, 0);
      worst = std::max(
          worst, std::abs(int(At(*out, r, c, 0)) - int(std::lround(sum))));
    }
  EXPECT_LE(worst, 2);
}

TEST(WarpStage, PlanePassesAndTiles) {
  dng_host host;
  auto src = SmoothImage(host, 20, 30, 3);
  shift_warp perPlane(0, 0, 1, {}, true);
  WarpImage(perPlane, host, *src, src->Bounds(), false);
  EXPECT_EQ(perPlane.fPlanes, (std::set<int32_t>{0, 1, 2}));
  // A last argument of true forces one shared pass, even for a warp that depends on the plane.
  shift_warp single(0, 0, 1, {}, true);
  WarpImage(single, host, *src, src->Bounds(), true);
  EXPECT_EQ(single.fPlanes, std::set<int32_t>{-1});

  const dng_rect_int32 bounds(0, 0, 50, 70);
  // At 40 source pixels a step, a tile of 64 would ask for about 2560 rows. The tile must instead
  // stop at the source size plus 5, the 2 pixels before and 3 after that SrcArea also adds.
  shift_warp wild(0, 0, 40, fk_cross_drift{30, 30});
  wild.fSrc = bounds;
  const fk_stage_warp stage(host, wild, bounds, 3, false);
  const dng_point_int32 tile = stage.SrcTileSize({64, 64}, bounds);
  EXPECT_LE(tile.v, 50 + 5);
  EXPECT_LE(tile.h, 70 + 5);
  // The last output row is 19, so the area ends at 19 + 3 = 22, exclusive, just taking in row 21,
  // the last one its 4 x 4 window needs. At the top the window needs row 9 and the area starts one
  // earlier.
  const dng_rect_int32 area = stage.SrcArea(dng_rect_int32(10, 10, 20, 30));
  EXPECT_EQ(area, dng_rect_int32(10 - 2, 10 - 2, 19 + 3, 29 + 3));
}

TEST(WarpKernels, SSE2MatchesPortable) {
  const fk_kernel_suite& p = PortableKernelSuite();
  const fk_kernel_suite& s = SSE2KernelSuite();
  // Grids: bit for bit, rows starting off a 16-byte boundary.
  alignas(16) float g1[2][64], g2[2][64];
  // Clearing both arrays lets memcmp cover all of them, so a write outside the 3 x 13 block by
  // only one kernel shows up as well.
  std::memset(g1, 0, sizeof g1);
  std::memset(g2, 0, sizeof g2);
  p.WarpGrid32(g1[0] + 1, g1[1] + 1, 3, 13, 20, -5, 7);
  s.WarpGrid32(g2[0] + 1, g2[1] + 1, 3, 13, 20, -5, 7);
  EXPECT_EQ(std::memcmp(g1, g2, sizeof g1), 0);

  // Coordinate kernels: within the last bits.
  std::vector<float> table(4098);
  // The table falls from 1 at entry 0 to 0.9 at entry 4096. Entry 4097 repeats the last value, so
  // interpolating between an entry and the next still has one to read at the top.
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = 1.0f - 0.1f * float(std::min<size_t>(i, 4096)) / 4096;
  const float m[9] = {1.01f, 0.02f, -3, -0.01f, 0.98f, 2, 1e-4f, 2e-4f, 1};
  for (int kernel = 0; kernel < 4; ++kernel) {
    std::vector<float> r1(7 * 16), c1(7 * 16);
    // Rows run from -9 to 100.5 against limits of 0 and 99, and columns start at -15, so the
    // clamps are put to work. The NaN sits inside the block that is mapped; EXPECT_NEAR fails on
    // NaN, so both kernels must turn it into nearly the same number.
    for (size_t i = 0; i < r1.size(); ++i) {
      r1[i] = float(i % 16) * 7.3f - 9;
      c1[i] = float(i / 16) * 21.1f - 15 + (i == 5 ? NAN : 0);
    }
    std::vector<float> r2 = r1, c2 = c1;
    // Nine columns make two full SSE2 vectors of four floats and one float left over, so whole
    // vectors and the tail are both compared.
    auto run = [&](const fk_kernel_suite& k, float* r, float* c) {
      // Rows of 9 starting one float in.
      switch (kernel) {
        case 0:
          k.WarpCalculatorRow32(r + 1, c + 1, 7, 9, 16, 0, 99, 0, 149, 74.5f,
                                49.5f, 0.01f, 0.01f, 100, 100, table.data(),
                                4096);
          break;
        case 1:
          k.WarpPerspective32(r + 1, c + 1, 7, 9, 16, 0, 99, 0, 149, m, 0.2f,
                              5);
          break;
        case 2:
          k.WarpManualDistortion32(r + 1, c + 1, 7, 9, 16, 0, 99, 0, 149, 1.4f,
                                   -0.4f / 8000, 74.5f, 49.5f, 74.5f, 49.5f, 1,
                                   8000);
          break;
        default:
          k.WarpManualCA32(r + 1, c + 1, 7, 9, 16, 0, 99, 0, 149, 1.002f, 74.5f,
                           49.5f, 70, 50);
      }
    };
    run(p, r1.data(), c1.data());
    run(s, r2.data(), c2.data());
    for (size_t i = 0; i < r1.size(); ++i) {
      EXPECT_NEAR(r1[i], r2[i], 2e-3) << kernel << " " << i;
      EXPECT_NEAR(c1[i], c2[i], 2e-3) << kernel << " " << i;
    }
  }

  // Resampling: bit for bit, one and three planes, odd widths.
  dng_host host;
  dng_resample_weights_2d w;
  w.Build(dng_resample_bicubic_general(0, 0.5), host.Allocator());
  const int32_t sRows = 20, sCols = 24, planes = 3;
  std::vector<int16_t> source(size_t(sRows) * sCols * planes + 16);
  // 7919 is odd, so the 1456 samples all differ modulo 65536 and spread over the signed 16-bit
  // range: -32768, then -24849, and so on.
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = int16_t((i * 7919) % 65536 - 32768);
  for (uint32_t np : {1u, 3u}) {
    std::vector<float> rows(3 * 12), cols(3 * 12);
    for (size_t i = 0; i < rows.size(); ++i) {
      // The source area starts at row 5, column 3, while the coordinates start near -3 and -2.
      // Many windows therefore reach over the top and left edges, where the two kernels must agree
      // as well.
      rows[i] = float(i % 12) * 1.73f - 3 + 0.01f * i;
      cols[i] = float(i / 12) * 9.37f + 0.3f * float(i % 5) - 2;
    }
    std::vector<int16_t> d1(3 * 11 * 3 + 8), d2(d1.size());
    // Planes lie one after another: 20 * 24 = 480 source samples and 3 * 11 = 33 output samples
    // each. The coordinate arrays have their own row step of 12.
    for (auto [k, d] : {std::pair{&p, &d1}, std::pair{&s, &d2}})
      k->WarpResampleRow16(
          rows.data() + 1, cols.data() + 1, source.data(), d->data() + 1, 3, 11,
          12, sCols, 11, np, sRows * sCols, 33, w.Weights16({0, 0}), 4, -1,
          w.RowStep(), w.EntryStep(), 32, 5, 3, 5 + sRows, 3 + sCols);
    EXPECT_EQ(d1, d2) << np;
  }
}

TEST(WarpStage, LevelsAreWarpedAsTheSettingsAsk) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 64, 3);
  fk_params params;
  auto plain = negative->RetouchedLevelImage(host, params, 0);
  EXPECT_EQ(At(*plain, 20, 10, 1), At(*negative->LevelImage(0), 20, 10, 1));
  // Scale 50: the middle keeps its place, the image shrinks to half.
  params.fAdjust.SetParam(kAdjustPerspectiveScale, 50);
  auto warped = negative->RetouchedLevelImage(host, params, 0);
  ASSERT_EQ(warped->Bounds(), plain->Bounds());
  const int centre = At(*plain, 20, 32, 1);
  EXPECT_NEAR(At(*warped, 20, 32, 1), centre, 600);
  // Ten columns from the middle it shows what lay twenty from it.
  EXPECT_NEAR(At(*warped, 20, 42, 1), At(*plain, 20, 52, 1), 600);
}

TEST(WarpStage, ColourAndFillLightLevelsFollowTheWarp) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 64, 3);
  fk_params params;
  auto color = negative->ColorLevelImage(host, params, 0);
  auto fill = negative->FillLightLevelImage(host, params, 0);
  ASSERT_TRUE(color && fill);
  params.fAdjust.SetParam(kAdjustPerspectiveScale, 50);
  for (int pass = 0; pass < 2; ++pass) {  // the second from the cache
    auto warpedColor = negative->ColorLevelImage(host, params, 0);
    auto warpedFill = negative->FillLightLevelImage(host, params, 0);
    ASSERT_EQ(warpedColor->Bounds(), color->Bounds());
    ASSERT_EQ(warpedFill->Bounds(), fill->Bounds());
    // Ten columns from the middle each shows what lay twenty from it.
    for (uint32_t p = 0; p < 3; ++p)
      EXPECT_NEAR(At(*warpedColor, 20, 42, p), At(*color, 20, 52, p), 300);
    // The fill light bends the ramp: between its neighbours' values.
    const uint16_t a = At(*fill, 20, 51, 0), b = At(*fill, 20, 53, 0);
    const uint16_t lo = std::min(a, b), hi = std::max(a, b);
    EXPECT_GE(At(*warpedFill, 20, 42, 0), lo);
    EXPECT_LE(At(*warpedFill, 20, 42, 0), hi);
  }
  // The colour level was built once, for the first call, and the warped calls start from that
  // build. A count of 2 would mean that changing the scale had forced the level to be made again.
  EXPECT_EQ(negative->PrerenderCache().ColorLevelBuilds(), 1u);
  // Back to no warp: the plain levels again.
  params.fAdjust.SetParam(kAdjustPerspectiveScale, 100);
  auto plain = negative->ColorLevelImage(host, params, 0);
  EXPECT_EQ(At(*plain, 20, 42, 1), At(*color, 20, 42, 1));
}

// Only stored columns 0.1 to 0.9 have a source: a wide crop constrained to
// it shrinks when the orientation keeps columns as columns.
class stretch_warp final : public fk_warp_transform {
 public:
  stretch_warp() : fk_warp_transform(1.0) {}
  std::unique_ptr<fk_warp_transform> Clone() const override {
    return std::make_unique<stretch_warp>();
  }
  bool IsEqual(const fk_warp_transform& o) const override {
    return dynamic_cast<const stretch_warp*>(&o) != nullptr;
  }
  void WriteFingerprint(dng_stream&) const override {}
  // Column 0.1 goes to 0.5 - 0.4 * 1.25 = 0 and column 0.9 to 1; anything farther out falls
  // outside the source. Rows pass through unchanged.
  dng_point_real64 MapDstToSrc(const dng_point_real64& p) const override {
    return dng_point_real64(p.v, 0.5 + (p.h - 0.5) * 1.25);
  }
  void Prepare(dng_host&, const dng_rect_int32&, const dng_rect_int32&,
               const dng_rect_int32&, const dng_rect_int32&,
               const dng_rect_int32&, const dng_rect_int32&, bool) override {}
  double MaxSrcStep() const override { return 1; }
  fk_cross_drift MaxCrossDrift() const override { return {}; }
  void MapBlock(float*, float*, uint32_t, uint32_t, int32_t,
                int32_t) const override {}
};

TEST(CropWarp, TheConstraintFollowsTheOrientation) {
  struct Case {
    int32_t orientation;
    // The crop starts as rows 0.25 to 0.75 over the full width. Where columns stay columns, the
    // width drops to 0.8 and the height by the same factor, from 0.5 to 0.4, giving 0.3 to 0.7.
    // After a quarter turn the full width lies along stored rows, which have no limit, and 0.25 to
    // 0.75 fits within 0.1 to 0.9, so nothing changes.
    double top, left, bottom, right;
  } cases[] = {{dng_image_orientation::kNormal, 0.3, 0.1, 0.7, 0.9},
               {dng_image_orientation::kRotate180, 0.3, 0.1, 0.7, 0.9},
               {dng_image_orientation::kRotate90CW, 0.25, 0.0, 0.75, 1.0},
               {dng_image_orientation::kMirror90CW, 0.25, 0.0, 0.75, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const dng_image_orientation o(c.orientation);
    for (const dng_point_real64 p :
         {dng_point_real64(0.1, 0.3), dng_point_real64(0.7, 0.9)}) {
      const dng_point_real64 back = StoredToUpright(o, UprightToStored(o, p));
      EXPECT_DOUBLE_EQ(back.v, p.v);
      EXPECT_DOUBLE_EQ(back.h, p.h);
    }
    const fk_crop_warp_from_transform warp(std::make_unique<stretch_warp>(), o);
    fk_crop_params crop;
    crop.SetFull();
    crop.fTop = 0.25;
    crop.fBottom = 0.75;
    crop.ConstrainToWarp(1.0, warp);
    EXPECT_NEAR(crop.fTop, c.top, 1e-6);
    EXPECT_NEAR(crop.fLeft, c.left, 1e-6);
    EXPECT_NEAR(crop.fBottom, c.bottom, 1e-6);
    EXPECT_NEAR(crop.fRight, c.right, 1e-6);
  }
}

// The lens-profile warp made from a node: every plane's dots sit where the
// model says the corrected image has them.
TEST(WarpGeometry, DotGridLandsOnTheModel) {
  dng_host host;
  DotLens lens{300, 450, -0.08, {0.0004, 0, -0.0004}, {1.001, 1, 1 / 1.001}};
  const dng_rect_int32 bounds(0, 0, lens.rows, lens.cols);
  // First radial term k, scale factor `scale`.
  auto model = [](double k, double scale) {
    fk_lens_distortion_profile m;
    m.fCommon.fFocalLengthX = m.fCommon.fFocalLengthY = 0.7;
    m.fScaleFactor = scale;
    m.fRadial[0] = k;
    return m;
  };
  fk_lens_profile_warp::source src;
  src.fNode.fFocalLength = 35;
  src.fNode.fDistortion = model(lens.k1, 1);
  // Plane 1 repeats the master's distortion, so it carries no aberration of its own; planes 0 and
  // 2 take their own radial term and scale from the lens.
  for (int p = 0; p < 3; ++p)
    src.fNode.fLateralCA.fPlanes[p] =
        p == 1 ? model(lens.k1, 1) : model(lens.c1[p], lens.scale[p]);
  src.fResolution.fBounds = bounds;
  src.fCropArea = bounds;
  src.fDistortionScale = 100;
  src.fCAScale = 100;
  auto warp = fk_lens_profile_warp::Make(src);
  ASSERT_TRUE(warp);
  // The scale comes from the finished warp and must be stored before Picture and Check are called
  // on the lens.
  lens.s = warp->Master()->Scale();
  auto out = WarpImage(*warp, host, *lens.Picture(host), bounds, false);
  double worst = 0, onGreen = 0;
  lens.Check(*out, worst, onGreen);
  EXPECT_LT(worst, 0.2);
  EXPECT_LT(onGreen, 0.2);
}

// A camera file written by our writer, its profile found in the folder by
// the lens-profile database, corrected by the render's warp of its level.
class WrittenDng : public ::testing::Test {
 protected:
  void SetUp() override {
    fktest::InstallDotCameraLcp();
    fk_lens_profile_manager::Initialize();
  }
  void TearDown() override { fk_lens_profile_manager::Terminate(); }

  std::unique_ptr<fk_negative> WriteAndRead(const dng_image& picture) {
    return fktest::WriteAndReadDotDng(host, picture, "Dot Camera");
  }

  fktest::EngineFolders folders;
  fk_host host;
};

TEST_F(WrittenDng, DotGridIsCorrectedThroughItsMatchedProfile) {
  DotLens lens{300, 450, -0.08, {0, 0, 0}, {1.001, 1, 0.999}};
  fk_params params;
  params.fAdjust.SetParam(kAdjustLensProfileEnable, 1);

  // The master's scale depends on the geometry alone: a blank file of the
  // same size gives it.
  dng_simple_image blank(dng_rect_int32(0, 0, lens.rows, lens.cols), 3,
                         kPixelType_uint16, host.Allocator());
  blank.FillConstant(2000, blank.Bounds());
  auto first = WriteAndRead(blank);
  fk_lens_profile_match_key key;
  // The settings matched here are used again for the second file, which has the same size and is
  // written under the same camera name.
  key.FromNegative(*first);
  ASSERT_TRUE(params.fAdjust.fLensProfile.SetAuto(key));
  ASSERT_STREQ(
      params.fAdjust.fLensProfile.Current().fProfile.fProfileName.Text(),
      "Dots");
  auto master = MakeLensProfileWarp(*first, params.fAdjust, false);
  ASSERT_TRUE(master);
  EXPECT_EQ(master->CAScale(), 100);  // scales alone make the aberration
  lens.s = master->Master()->Scale();

  auto negative = WriteAndRead(*lens.Picture(host));
  auto out = negative->RetouchedLevelImage(host, params, 0);
  double worst = 0, onGreen = 0;
  lens.Check(*out, worst, onGreen);
  EXPECT_LT(worst, 0.2);
  EXPECT_LT(onGreen, 0.2);
}

}  // namespace warp_stage_test
