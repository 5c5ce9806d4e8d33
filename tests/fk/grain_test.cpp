// Grain: the generator and its tables, the sample helpers, the parameters,
// the two grain stages in pipes, the installer and the negative's cached
// grain pattern.
#include "fk/render/fk_grain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_render_caches.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/pipe_test_support.h"

namespace grain_test {

using fktest::Pixels;

// Coordinates are absolute: the loops start at the top and left of `r`, so a rectangle that does
// not begin at (0, 0) is still filled completely, and readers must use the same coordinates.
std::unique_ptr<dng_simple_image> Image16(dng_host& host,
                                          const dng_rect_int32& r,
                                          uint32_t planes, uint16_t value) {
  auto image = std::make_unique<dng_simple_image>(r, planes, kPixelType_uint16,
                                                  host.Allocator());
  dng_pixel_buffer b = Pixels(*image);
  for (int32_t y = r.t; y < r.b; ++y)
    for (int32_t x = r.l; x < r.r; ++x)
      for (uint32_t p = 0; p < planes; ++p)
        *b.DirtyPixel_uint16(y, x, p) = value;
  return image;
}

uint16_t At(const dng_simple_image& image, int32_t y, int32_t x,
            uint32_t p = 0) {
  return *Pixels(image).ConstPixel_uint16(y, x, p);
}

// Runs get-image, `stage`, put-image over `area` with the given tile side.
std::unique_ptr<dng_simple_image> RunStage(dng_host& host, const dng_image& src,
                                           std::unique_ptr<fk_pipe_stage> stage,
                                           const dng_rect_int32& area,
                                           int32_t tile = 0) {
  // The result has the bounds of the whole source, but the pipe runs over `area` only. Tests must
  // therefore compare samples inside the area they rendered.
  auto dst = std::make_unique<dng_simple_image>(
      src.Bounds(), src.Planes(), kPixelType_uint16, host.Allocator());
  fk_pipe pipe;
  pipe.fTileSize = tile;
  pipe.Append(std::make_unique<fk_stage_get_image>(src));
  pipe.Append(std::move(stage));
  // This stage lives on the stack, unlike the two handed over as unique pointers. It is appended
  // by address with `false` so that the pipe does not take ownership, and it must stay alive until
  // Run returns.
  fk_stage_put_image put(*dst, false);
  pipe.Append(&put, false);
  pipe.Run(host, area);
  return dst;
}

// The three values are on the 0 to 100 scale of the settings. They are stored here as given;
// pinning happens later in SetFromValues, which is why a test can pass 150 or -10.
fk_adjust_set GrainSet(int32_t amount, int32_t size, int32_t frequency) {
  fk_adjust_set set;
  set.SetParam(kAdjustGrainAmount, amount);
  set.SetParam(kAdjustGrainSize, size);
  set.SetParam(kAdjustGrainFrequency, frequency);
  return set;
}

// The argument order differs from SetFromValues: here the diagonal comes before level and scale
// because tests vary it most often, and there it comes last. All three are plain numbers, so a
// swap would compile silently.
fk_grain_params Params(const fk_adjust_set& set, uint32_t mode,
                       const dng_rect_int32& area, double diagonal = 1000.0,
                       uint32_t level = 0, double scale = 1.0) {
  fk_grain_params p;
  p.SetFromValues(set, mode, level, scale, area, diagonal);
  return p;
}

// The reference multiplies in 64 bits because the product reaches about 3.6e13, far beyond 32
// bits. The seed 0xDEADBEEF is larger than the modulus 2147483647, so the first step also covers
// an input outside the generator's own range; later inputs are remainders below the modulus.
TEST(GrainRandom, MatchesWideReferenceForAMillionSteps) {
  uint64_t ref = 0xDEADBEEFu;
  uint32_t x = 0xDEADBEEFu;
  for (uint32_t i = 0; i < 1000000; ++i) {
    ref = (ref * 16807u) % 2147483647u;
    x = NextMinStdRandom(x);
    ASSERT_EQ(uint64_t(x), ref) << "step " << i;
  }
  // The ends of the exact range.
  EXPECT_EQ(NextMinStdRandom(1), 16807u);
  // The largest state equals -1 modulo 2147483647, so the next value is 2147483647 - 16807 =
  // 2147466840.
  EXPECT_EQ(NextMinStdRandom(2147483646u),
            uint32_t((2147483646ull * 16807u) % 2147483647u));
}

TEST(GrainRandom, HelpersOnTheirEdges) {
  EXPECT_EQ(Random28ToUnit(0), 0.0f);
  // 0x0FFFFFFF needs 28 significant bits and a float holds 24, so the value becomes 2^28 on
  // conversion. Code that uses the result must accept exactly 1 and not assume a half-open range.
  EXPECT_EQ(Random28ToUnit(0x0FFFFFFFu), 1.0f);  // rounds up to 1
  EXPECT_EQ(Random28ToUnit(0xF0000000u), 0.0f);  // high bits ignored
  EXPECT_EQ(Random28ToUnit(0x08000000u), 0.5f);

  struct Case {
    dng_rect_int32 r;
    double d;
  };
  // Rectangles are given as top, left, bottom, right. An empty or inverted side counts as length
  // 0, not as a negative length: (0, 9, 4, 0) has height 4 and width 0, so its diagonal is 4,
  // while (5, 5, 0, 0) is inverted both ways and gives 0.
  for (const Case& c : {Case{dng_rect_int32(0, 0, 3, 4), 5.0},
                        Case{dng_rect_int32(10, 10, 10, 20), 10.0},
                        Case{dng_rect_int32(5, 5, 0, 0), 0.0},
                        Case{dng_rect_int32(0, 9, 4, 0), 4.0}})
    EXPECT_DOUBLE_EQ(AreaDiagonal(c.r), c.d);
}

TEST(GrainRandom, SampleConversions) {
  struct Case {
    double x;
    int32_t s;
  };
  // The unit range maps to 0..65535 and then shifts down by 32768. For 0.5 that is 32767.5,
  // rounded to 32768, hence 0; one step of 1/65535 gives -32767. Inputs outside 0..1 are pinned to
  // the ends.
  for (const Case& c :
       {Case{0.0, -32768}, Case{1.0, 32767}, Case{0.5, 0}, Case{-3.0, -32768},
        Case{7.0, 32767}, Case{1.0 / 65535.0, -32767}})
    EXPECT_EQ(UnitToOffset16(c.x), c.s) << c.x;
  // NaN fails every ordered comparison, so pinning has to send it to a definite end; the low end
  // is the expected one.
  EXPECT_EQ(UnitToOffset16(std::numeric_limits<double>::quiet_NaN()), -32768);
  EXPECT_EQ(Offset16ToUnit(-32768), 0.0f);
  EXPECT_EQ(Offset16ToUnit(32767), 1.0f);
  EXPECT_EQ(PinInt16Range(40000), 32767);
  EXPECT_EQ(PinInt16Range(-40000), -32768);
  EXPECT_EQ(PinInt16Range(-5), -5);
  EXPECT_EQ(PinUnitFloat32(-0.5f), 0.0f);
  EXPECT_EQ(PinUnitFloat32(1.5f), 1.0f);
  EXPECT_EQ(PinUnitFloat64(0.25), 0.25);
  // Ties go to the even neighbour, so 2.5 gives 2 and -1.5 gives -2. A value too large for the
  // integer saturates instead of wrapping.
  EXPECT_EQ(RoundFloat32ToInt32(2.5f), 2);
  EXPECT_EQ(RoundFloat32ToInt32(-1.5f), -2);
  EXPECT_EQ(RoundFloat32ToInt32(1e20f), INT32_MAX);
}

// Four threads ask for the tables at once and must all receive the same address. Each writes its
// own slot of `seen`, and the slots are read only after the joins, so the test itself has no data
// race.
TEST(GrainTables, BuiltOnceAndShapedAsGaussianNoise) {
  const fk_grain_noise_tables* seen[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&seen, i] { seen[i] = &GetGrainNoiseTables(); });
  for (auto& t : threads) t.join();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(seen[i], seen[0]);

  const fk_grain_noise_tables& t = GetGrainNoiseTables();
  double sum = 0, sq = 0;
  for (uint32_t i = 0; i < fk_grain_noise_tables::kSize; ++i) {
    sum += t.gauss[i];
    sq += double(t.gauss[i]) * t.gauss[i];
    ASSERT_LT(t.rand[i], 2147483647u);
  }
  const double n = fk_grain_noise_tables::kSize;
  EXPECT_NEAR(sum / n, 0.0, 100.0);  // 0.5 sits at offset 0
  // The entries are offsets in 16-bit steps, so a deviation of 0.1 in unit terms is 6553.5 here.
  EXPECT_NEAR(std::sqrt(sq / n - (sum / n) * (sum / n)), 0.1 * 65535, 150.0);

  // The first entry follows from the seed by three steps.
  const uint32_t b = NextMinStdRandom(0xDEADBEEFu);
  // Two generator values are drawn before the first `rand` entry. Adding or removing a draw ahead
  // of it would change the tables and with them every rendered grain pattern.
  const uint32_t c = NextMinStdRandom(b);
  EXPECT_EQ(t.rand[0], NextMinStdRandom(c));
}

// Weights are fixed-point with 16384 standing for 1. The table holds one half of a symmetric
// kernel: the centre counts once and every other entry twice. The function returns the radius, and
// this, not the table size, limits the entries that are summed.
TEST(GrainWeights, BadWidthsThrowAndGoodOnesSumToOne) {
  std::vector<int16_t> table;
  for (double w : {-1.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(twtest::ErrorOf([&] { MakeGrainWeights(w, table); }),
              dng_error_program);
  // Width 0 is valid and means no blur: radius 0 and a single weight of 1.
  EXPECT_EQ(MakeGrainWeights(0.0, table), 0u);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0], 16384);
  const uint32_t r = MakeGrainWeights(1.0, table);
  EXPECT_EQ(table.size(), 5u);  // capacity int(4.5)
  int32_t sum = table[0];
  for (uint32_t i = 1; i <= r; ++i) sum += 2 * table[i];
  EXPECT_EQ(sum, 16384);
}

TEST(GrainParams, TrapezoidWidthsAndSoftening) {
  const fk_grain_params p =
      Params(GrainSet(50, 60, 30), fk_grain_params::kColor,
             dng_rect_int32(7, 9, 100, 200), 1500.0);
  EXPECT_DOUBLE_EQ(p.fAmount, 0.5);
  EXPECT_DOUBLE_EQ(p.fStrength, 1.0);
  EXPECT_DOUBLE_EQ(p.fRiseSlope, 20.0);
  EXPECT_EQ(p.fRiseIntercept, 0.0);
  // The rise and fall lines reach 1 at 0.05 and 0.95. Slope and intercept of the fall carry the
  // same rounding error, so they cancel exactly at 1.0 and pure white gets weight 0. The exact
  // comparison guards that.
  EXPECT_EQ(p.fFallSlope, -19.999999999999982);
  EXPECT_EQ(p.fFallIntercept, 19.999999999999982);
  // With diagonal 1500 and size 0.6 this is 0.3 + (0.75 - 0.3) * 0.6 = 0.57, so the widths are
  // 0.57, 1.17 and 0.67.
  const double r = 0.3 + (0.0005 * 1500.0 - 0.3) * 0.6;
  EXPECT_DOUBLE_EQ(p.fWidthA, r);
  EXPECT_DOUBLE_EQ(p.fWidthB, r + 0.6);
  EXPECT_DOUBLE_EQ(p.fWidthC, r + 0.1);
  // S > 0.5: G + (D/750 - G) * 2 (S - 0.5), G = 0.5 (2 - 0.7) + 0.7.
  EXPECT_NEAR(p.fSoften, 0.5 * (1.35 + (2.0 - 1.35) * 0.2), 1e-12);
  // The offsets are the negated top-left corner of the area, so adding them to a pixel position
  // counts from that corner.
  EXPECT_EQ(p.fRowOffset, -7);
  EXPECT_EQ(p.fColOffset, -9);

  // Overlay: halved per level and scaled below 1; offsets are zero.
  const fk_grain_params o =
      Params(GrainSet(50, 60, 30), fk_grain_params::kOverlay,
             dng_rect_int32(7, 9, 100, 200), 1500.0, 2, 0.5);
  // Level 2 halves the softening twice and scale 0.5 halves it again: 0.74 * 0.25 * 0.5 = 0.0925.
  EXPECT_NEAR(o.fSoften, p.fSoften * 0.25 * 0.5, 1e-12);
  EXPECT_EQ(o.fRowOffset, 0);

  // Values outside 0..100 are pinned.
  const fk_grain_params q =
      Params(GrainSet(150, -10, 100), fk_grain_params::kPattern,
             dng_rect_int32(), 1000.0);
  EXPECT_DOUBLE_EQ(q.fAmount, 1.0);
  EXPECT_DOUBLE_EQ(q.fSize, 0.0);
}

// Without softening the stage must report radius 0. With it, the margin must cover at least the
// blur radius, or pixels at a tile edge would lack neighbours.
TEST(GrainParams, SmallSizeGivesNoSoftening) {
  for (int32_t size : {0, 10, 25}) {
    const fk_grain_params p =
        Params(GrainSet(80, size, 50), fk_grain_params::kColor,
               dng_rect_int32(0, 0, 10, 10), 5000.0);
    EXPECT_EQ(p.fSoften, 0.0) << size;
    fk_stage_grain stage(p);
    EXPECT_EQ(stage.RadiusD(), 0u) << size;
  }
  fk_stage_grain soft(Params(GrainSet(80, 90, 50), fk_grain_params::kColor,
                             dng_rect_int32(0, 0, 10, 10), 5000.0));
  EXPECT_GT(soft.RadiusD(), 0u);
  EXPECT_GE(soft.Margin(), soft.RadiusD());
}

TEST(GrainStage, PatternDoesNotDependOnTheInput) {
  dng_host host;
  const dng_rect_int32 r(0, 0, 40, 50);
  // An empty area has its corner at (0, 0), so the offsets are zero.
  const fk_grain_params p =
      Params(GrainSet(5, 40, 50), fk_grain_params::kPattern, dng_rect_int32());
  auto a = RunStage(host, *Image16(host, r, 1, 0),
                    std::make_unique<fk_stage_grain>(p), r);
  auto b =
      RunStage(host, *twtest::PatternImage(host, 40, 50, 1, kPixelType_uint16),
               std::make_unique<fk_stage_grain>(p), r);
  double sum = 0;
  uint32_t distinct = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 50; ++x) {
      ASSERT_EQ(At(*a, y, x), At(*b, y, x));
      sum += At(*a, y, x);
      // This counts the samples that differ from the first one, not the number of different
      // values. It rules out a flat result, which would pass the equality check above.
      distinct += At(*a, y, x) != At(*a, 0, 0);
    }
  // Grain around 0 is mid-grey when stored unsigned.
  EXPECT_NEAR(sum / 2000.0, 32768.0, 2000.0);
  EXPECT_GT(distinct, 1000u);
}

// Grain must depend on the pixel position alone, not on where a render starts or how it is tiled.
// The two areas start at different corners and use tiles of 32 and 48, so tile borders fall on
// different pixels within the overlap of rows 30 to 69 and columns 25 to 79.
TEST(GrainStage, OverlappingRendersGiveTheSameGrain) {
  dng_host host;
  const dng_rect_int32 bounds(0, 0, 90, 110);
  auto src = twtest::PatternImage(host, 90, 110, 3, kPixelType_uint16);
  const fk_grain_params p =
      Params(GrainSet(60, 60, 40), fk_grain_params::kColor, bounds, 3000.0);
  auto one = RunStage(host, *src, std::make_unique<fk_stage_grain>(p),
                      dng_rect_int32(0, 0, 70, 80), 32);
  auto two = RunStage(host, *src, std::make_unique<fk_stage_grain>(p),
                      dng_rect_int32(30, 25, 90, 110), 48);
  uint32_t changed = 0;
  for (int32_t y = 30; y < 70; ++y)
    for (int32_t x = 25; x < 80; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        ASSERT_EQ(At(*one, y, x, c), At(*two, y, x, c)) << y << "," << x;
        // Equality would also hold if no grain were added, so the samples that moved away from the
        // source are counted too.
        changed += At(*one, y, x, c) != At(*src, y, x, c);
      }
  EXPECT_GT(changed, 1000u);
}

TEST(GrainStage, BlackAndWhiteKeepTheirValuesMidtonesGetFullGrain) {
  dng_host host;
  const dng_rect_int32 r(0, 0, 24, 24);
  const fk_grain_params p =
      Params(GrainSet(20, 20, 50), fk_grain_params::kColor, r);
  std::vector<std::unique_ptr<dng_simple_image>> out;
  // The last three levels are 0.2, about 0.5 and 0.8 of full scale. They lie well inside the flat
  // part of the weight and far enough from both ends that grain at strength 0.4 is not clipped,
  // which would break the equal differences checked below.
  const uint16_t levels[] = {0, 65535, 13107, 32768, 52428};
  for (uint16_t v : levels)
    out.push_back(RunStage(host, *Image16(host, r, 3, v),
                           std::make_unique<fk_stage_grain>(p), r));
  uint32_t moved = 0;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        ASSERT_EQ(At(*out[0], y, x, c), 0);
        ASSERT_EQ(At(*out[1], y, x, c), 65535);
        // Between 0.05 and 0.95 the weight is 1: the same grain everywhere.
        const int32_t d = int32_t(At(*out[3], y, x, c)) - 32768;
        ASSERT_EQ(int32_t(At(*out[2], y, x, c)) - 13107, d);
        ASSERT_EQ(int32_t(At(*out[4], y, x, c)) - 52428, d);
        moved += d != 0;
      }
  EXPECT_GT(moved, 1000u);
}

TEST(GrainStage, OverlayAddsTheResampledPatternScaledByAmount) {
  dng_host host;
  // A flat pattern image of +1000 (offset) resampled to twice its size.
  const dng_rect_int32 gr(0, 0, 20, 30);
  auto grain = Image16(host, gr, 1, 32768 + 1000);
  const dng_rect_int32 area(0, 0, 40, 60);
  const fk_grain_params p =
      Params(GrainSet(25, 20, 50), fk_grain_params::kOverlay, area);
  // The stage receives a clone, which leaves `grain` available for the second stage further down.
  auto stage =
      std::make_unique<fk_stage_overlay_grain>(host, grain->Clone(), p);
  // These queries come before the run because the stage is then moved into the pipe and the
  // pointer is empty afterwards.
  EXPECT_TRUE(stage->Resamples());
  EXPECT_EQ(stage->RadiusD(), 0u);
  auto out = RunStage(host, *Image16(host, area, 3, 32768), std::move(stage),
                      area, 32);
  // Amount 0.25: strength 0.5, so +500 on every midtone sample.
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(At(*out, y, x, c), 32768 + 500) << y << "," << x;

  // Same bounds: no resampling, black stays black.
  auto same = std::make_unique<fk_stage_overlay_grain>(
      host, grain->Clone(),
      Params(GrainSet(25, 20, 50), fk_grain_params::kOverlay, gr));
  // Resampling is decided by comparing the pattern's bounds with the area in the parameters, which
  // are equal here.
  EXPECT_FALSE(same->Resamples());
  auto black = RunStage(host, *Image16(host, gr, 3, 0), std::move(same), gr);
  EXPECT_EQ(At(*black, 5, 5, 1), 0);
}

TEST(GrainStage, OverlaySoftensBeforeAddingAndKeepsFlatBlack) {
  dng_host host;
  const dng_rect_int32 gr(0, 0, 30, 40);
  auto grain = Image16(host, gr, 1, 32768 + 2000);
  const dng_rect_int32 area(0, 0, 45, 60);
  const fk_grain_params p =
      Params(GrainSet(100, 100, 50), fk_grain_params::kOverlay, area, 20000.0);
  auto stage =
      std::make_unique<fk_stage_overlay_grain>(host, grain->Clone(), p);
  // Without a positive radius the test would pass without ever reaching the blur.
  ASSERT_GT(stage->RadiusD(), 0u);
  auto black =
      RunStage(host, *Image16(host, area, 3, 0), std::move(stage), area, 16);
  // The first stage was moved into its pipe, so the second run needs a new one. A flat pattern
  // keeps its value through resampling and blur only if the weights sum exactly to 1, also at the
  // borders of the 16-pixel tiles.
  auto mid = RunStage(
      host, *Image16(host, area, 3, 32768),
      std::make_unique<fk_stage_overlay_grain>(host, grain->Clone(), p), area,
      16);
  for (int32_t y = 0; y < 45; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      ASSERT_EQ(At(*black, y, x, 2), 0);
      // Strength 2: +4000 on a flat midtone, blurred or not.
      ASSERT_EQ(At(*mid, y, x, 0), 32768 + 4000);
    }
}

// A 3-plane negative of rows x cols with that default crop and levels.
std::unique_ptr<fk_negative> GrainNegative(dng_host& host, uint32_t rows,
                                           uint32_t cols) {
  auto negative = fk_negative::Make(host);
  // The crop size takes the horizontal size first, while this helper and PatternImage take rows
  // first.
  negative->SetDefaultCropSize(cols, rows);
  negative->SetStage3Image(
      twtest::PatternImage(host, rows, cols, 3, kPixelType_uint16));
  // The levels derive from the stage 3 image, so this call has to come after it is set.
  negative->BuildLevelImages(host);
  return negative;
}

// Amount 0 must leave the pipe untouched. Otherwise three stages are appended with the grain stage
// in the middle, and the `detail` flag chooses between generating grain in place and overlaying a
// pattern.
TEST(GrainInstaller, NoAmountNoStagesElseGammaWrapped) {
  dng_host host;
  auto negative = GrainNegative(host, 40, 60);
  fk_render_geometry geometry;
  geometry.area = dng_rect_int32(0, 0, 40, 60);
  {
    fk_params params;
    params.fAdjust.SetParam(kAdjustGrainAmount, 0);
    fk_pipe pipe;
    fk_render_context context(host, pipe, *negative, params, 0);
    AppendGrainStage(context, true, 1.0, geometry);
    EXPECT_EQ(pipe.StageCount(), 0u);
  }
  for (bool detail : {true, false}) {
    fk_params params;
    params.fAdjust.SetParam(kAdjustGrainAmount, 30);
    fk_pipe pipe;
    fk_render_context context(host, pipe, *negative, params, 0);
    AppendGrainStage(context, detail, 1.0, geometry);
    ASSERT_EQ(pipe.StageCount(), 3u);
    if (detail)
      EXPECT_NE(dynamic_cast<fk_stage_grain*>(pipe.Stage(1)), nullptr);
    else
      EXPECT_NE(dynamic_cast<fk_stage_overlay_grain*>(pipe.Stage(1)), nullptr);
  }
}

// Amount only scales the pattern when it is applied, so it is not part of the cache key, while
// size and frequency shape the pattern and are. The build counter therefore goes 1, 1, 2, 3 over
// the four requests.
TEST(GrainCache, AmountKeepsThePatternSizeRebuildsIt) {
  dng_host host;
  auto negative = GrainNegative(host, 30, 50);
  fk_prerender_cache& cache = negative->PrerenderCache();
  auto first = negative->GrainImage(host, GrainSet(20, 40, 50));
  EXPECT_EQ(cache.GrainBuilds(), 1u);
  EXPECT_EQ(first->Bounds(), dng_rect_int32(0, 0, 30, 50));
  EXPECT_EQ(first->Planes(), 1u);
  auto again = negative->GrainImage(host, GrainSet(70, 40, 50));
  EXPECT_EQ(cache.GrainBuilds(), 1u);
  // The casts are unchecked and rely on the cache handing out simple images.
  auto a = Pixels(static_cast<const dng_simple_image&>(*first));
  auto b = Pixels(static_cast<const dng_simple_image&>(*again));
  EXPECT_EQ(*a.ConstPixel_uint16(10, 10), *b.ConstPixel_uint16(10, 10));
  negative->GrainImage(host, GrainSet(70, 60, 50));
  EXPECT_EQ(cache.GrainBuilds(), 2u);
  negative->GrainImage(host, GrainSet(70, 60, 20));
  EXPECT_EQ(cache.GrainBuilds(), 3u);
}

// The cache holds a current and a previous entry. After One and Two are set, asking for One makes
// it current and Two previous, so setting Three drops Two. Lookups can thus change which entry is
// lost next, and the order of calls in this test matters.
TEST(AutoCache, KeepsTwoProfilesAndSwapsOnThePrevious) {
  fk_auto_cache cache;
  const dng_profile_name_digest p1("One"), p2("Two"), p3("Three");
  cache.SetAutoWhite(dng_chroma_xy(0.31, 0.32), p1);
  cache.SetAutoWhite(dng_chroma_xy(0.34, 0.35), p2);
  // A third profile: nothing, both entries kept.
  const dng_chroma_xy none = cache.GetAutoWhite(p3);
  // A miss is reported as (0, 0), which IsValid rejects, and not by an exception.
  EXPECT_EQ(none.x, 0.0);
  EXPECT_EQ(none.y, 0.0);
  EXPECT_EQ(cache.GetAutoWhite(p2).x, 0.34);
  // The previous one swaps in.
  EXPECT_EQ(cache.GetAutoWhite(p1).x, 0.31);
  // Now p2 is the older entry: the next estimate replaces it.
  cache.SetAutoWhite(dng_chroma_xy(0.40, 0.41), p3);
  EXPECT_EQ(cache.GetAutoWhite(p3).x, 0.40);
  EXPECT_EQ(cache.GetAutoWhite(p1).x, 0.31);
  EXPECT_FALSE(cache.GetAutoWhite(p2).IsValid());
}

TEST(RenderCaches, PlainLevelsAreTheNegativesOwn) {
  dng_host host;
  auto negative = GrainNegative(host, 130, 140);
  fk_params params;
  for (uint32_t level = 0; level < 3; ++level) {
    auto image = negative->RetouchedLevelImage(host, params, level);
    ASSERT_NE(negative->LevelImage(level), nullptr);
    // The caller gets an image object of its own, yet its bounds and samples match the negative's
    // level.
    EXPECT_NE(image.get(), negative->LevelImage(level));
    EXPECT_EQ(image->Bounds(), negative->LevelBounds(level));
    auto a = Pixels(static_cast<const dng_simple_image&>(*image));
    dng_pixel_buffer b;
    static_cast<const dng_simple_image*>(negative->LevelImage(level))
        ->GetPixelBuffer(b);
    EXPECT_EQ(*a.ConstPixel_uint16(3, 4, 2), *b.ConstPixel_uint16(3, 4, 2));
  }
  // A level that is out of range throws a program error instead of returning null.
  EXPECT_EQ(
      twtest::ErrorOf([&] { negative->RetouchedLevelImage(host, params, 6); }),
      dng_error_program);
}

}  // namespace grain_test
