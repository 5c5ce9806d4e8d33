// The radial-warp stage and the engine's WarpRectilinear opcode: set-up
// errors, tables, the kernel's edges and its SSE2 form, the generic path
// for tangential warps, agreement with the DNG layer's warp, and the
// host's opcode factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_host.h"
#include "fk/lens/kernels/fk_radial_warp_kernels.h"
#include "fk/lens/warp/fk_radial_warp.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "tests/dng/opcode_test_util.h"
#include "tests/fk/analysis_test_negative.h"

namespace radial_warp_test {

using optest::Bytes;
using optest::OpcodeStream;
using twtest::ErrorOf;

dng_warp_params_rectilinear RadialParams(uint32_t planes, double k0, double k1,
                                         double t0 = 0, double cv = 0.5,
                                         double ch = 0.5) {
  dng_vector radial[4], tangential[4];
  // Planes past the count stay zero until spread.
  for (uint32_t p = 0; p < 4; ++p) {
    radial[p] = dng_vector(4);
    tangential[p] = dng_vector(2);
    if (p >= planes) continue;
    radial[p][0] = k0;
    radial[p][1] = k1;
    tangential[p][0] = t0;
  }
  return dng_warp_params_rectilinear(planes, radial, tangential,
                                     dng_point_real64(cv, ch));
}

std::unique_ptr<dng_warp_params> Owned(const dng_warp_params_rectilinear& p) {
  return p.Clone();
}

// value(r, c, p) in a 16-bit image.
template <class F>
std::unique_ptr<dng_image> Image16(dng_host& host, int32_t rows, int32_t cols,
                                   uint32_t planes, F value) {
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, rows, cols), planes, kPixelType_uint16,
      host.Allocator());
  dng_pixel_buffer b;
  image->GetPixelBuffer(b);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < planes; ++p)
        *b.DirtyPixel_uint16(r, c, p) = uint16_t(value(r, c, p));
  return image;
}

uint16_t PixelAt(const dng_image& image, int32_t r, int32_t c, uint32_t p) {
  uint16_t value = 0;
  dng_pixel_buffer b;
  b.fArea = dng_rect_int32(r, c, r + 1, c + 1);
  b.fPlane = p;
  b.fPlanes = 1;
  b.fRowStep = b.fColStep = b.fPlaneStep = 1;
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = &value;
  image.FetchPixels(b);
  return value;
}

int32_t Noise(int32_t r, int32_t c, uint32_t p) {
  return int32_t((uint32_t(r) * 7919u + uint32_t(c) * 104729u + p * 31u) %
                 60000u) +
         2000;
}

// Kernel arguments over a 12 x 12 signed source and a 4 x 4 destination
// about the centre (6, 6), one plane.
struct KernelCase {
  std::vector<int16_t> src = std::vector<int16_t>(12 * 12, 0);
  std::vector<int16_t> dst = std::vector<int16_t>(4 * 4, 0);
  std::vector<float> table = std::vector<float>(8192, 1.0f);
  std::vector<int16_t> weights;
  fk_radial_warp_args a;
  KernelCase() {
    // One phase pair: weights 4 x 4, all at phase 0.
    weights.assign(16, 0);
    weights[5] = 16384;  // tap (1, 1): the pixel itself
    a.src = src.data();
    a.dst = dst.data();
    a.tables[0] = table.data();
    a.weights = weights.data();
    a.rowStart = -2, a.rowEnd = 2, a.colStart = -2, a.colEnd = 2;
    a.planes = 1;
    a.srcRowStep = 12, a.dstRowStep = 4;
    a.rowPhaseStep = 0, a.colPhaseStep = 0;
    a.taps = 4;
    a.maxIndex = 8191;
    a.indexScale = 1.0f;
    a.baseRow = 6 - 2 + 1, a.baseCol = 6 - 2 + 1;
    a.srcTop = 0, a.srcLeft = 0, a.srcBottom = 12, a.srcRight = 12;
  }
};

}  // namespace radial_warp_test

using namespace radial_warp_test;

TEST(RadialWarp, SetUpErrors) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  const dng_rect_int32 b(0, 0, 40, 60);
  auto make = [&](uint32_t planes, const dng_warp_params_rectilinear& p) {
    return ErrorOf(
        [&] { fk_stage_radial_warp(b, planes, *negative, Owned(p)); });
  };
  // Each of these is a program error; the texts are for diagnosis only.
  EXPECT_EQ(make(0, RadialParams(1, 1, 0)), dng_error_program);
  EXPECT_EQ(make(5, RadialParams(1, 1, 0)), dng_error_program);
  EXPECT_EQ(make(3, RadialParams(2, 1, 0)), dng_error_program);
  EXPECT_EQ(make(3, RadialParams(1, 1, 0, 0.01)), dng_error_program);
  EXPECT_EQ(make(3, RadialParams(1, 0.98, 0.02)), 0);

  // A warped radius that falls somewhere on [0, 1] has no tables.
  fk_stage_radial_warp folding(b, 3, *negative, Owned(RadialParams(1, 1, -2)));
  EXPECT_EQ(ErrorOf([&] { folding.BuildTables(host); }),
            dng_error_unsupported_pixels);
}

TEST(RadialWarp, TablesSpreadAndGeometry) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  fk_stage_radial_warp stage(dng_rect_int32(0, 0, 40, 60), 3, *negative,
                             Owned(RadialParams(1, 0.98, 0.02, 0, 0.25, 0.5)));
  stage.BuildTables(host);
  EXPECT_EQ(stage.CenterRow(), 10);
  EXPECT_EQ(stage.CenterCol(), 30);
  EXPECT_NEAR(stage.MaxRadius(), std::hypot(30.0, 30.0), 1e-9);
  EXPECT_FLOAT_EQ(stage.IndexScale(), float(8192 / 1800.0));
  // One plane's coefficients reach all three planes.
  for (uint32_t p = 0; p < 3; ++p) {
    EXPECT_FLOAT_EQ(stage.Table(p)[0], 0.98f);
    EXPECT_FLOAT_EQ(stage.Table(p)[8191], 1.0f);
    EXPECT_FLOAT_EQ(stage.Table(p)[4000], float(0.98 + 0.02 * 4000 / 8191.0));
  }
  // Every source area a tile needs fits the source tile asked for, also
  // for a tile around the optical centre, whose source spreads both ways.
  for (const dng_point_int32 tile : {dng_point_int32(16, 24), {40, 60}}) {
    const dng_point_int32 need = stage.SrcTileSize(tile, {});
    for (int32_t t : {0, 12, 24})
      for (int32_t l : {0, 18, 36}) {
        const dng_rect_int32 s =
            stage.SrcArea(dng_rect_int32(t, l, t + tile.v, l + tile.h));
        EXPECT_LE(int32_t(s.H()), need.v) << t << ", " << l;
        EXPECT_LE(int32_t(s.W()), need.h) << t << ", " << l;
      }
  }
}

TEST(RadialWarp, KernelEdges) {
  for (auto* kernel : {&RadialWarp16, +[](const fk_radial_warp_args& a) {
                         fk_kernel_suite suite{};
                         AddRadialWarpKernelsSSE2(suite);
                         suite.RadialWarp16(a);
                       }}) {
    {
      // Ratio 0 past the table's end: every index is held at 8191, and
      // every pixel reads the centre.
      KernelCase k;
      k.table[8191] = 0;
      k.a.indexScale = 1e6f;
      k.src[6 * 12 + 6] = 1234;
      kernel(k.a);
      for (int i = 0; i < 16; ++i) EXPECT_EQ(k.dst[i], 1234) << i;
    }
    {
      // The identity reproduces the source; weighted sums at or above 2^29
      // give 32767, shifted sums of -32768 or less give -32768.
      KernelCase k;
      for (int i = 0; i < 144; ++i) k.src[i] = int16_t(i * 97 - 7000);
      kernel(k.a);
      EXPECT_EQ(k.dst[2 * 4 + 2], k.src[6 * 12 + 6]);
      EXPECT_EQ(k.dst[0], k.src[4 * 12 + 4]);
      k.weights[5] = 32767;
      k.src[6 * 12 + 6] = 32767;
      k.src[5 * 12 + 5] = -32768;
      kernel(k.a);
      EXPECT_EQ(k.dst[2 * 4 + 2], 32767);
      EXPECT_EQ(k.dst[1 * 4 + 1], -32768);
    }
  }
}

TEST(RadialWarp, SSE2MatchesPortableButForIndexTies) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  fk_stage_radial_warp stage(dng_rect_int32(0, 0, 50, 70), 3, *negative,
                             Owned(RadialParams(1, 0.93, 0.07, 0, 0.45, 0.55)));
  stage.BuildTables(host);
  std::vector<int16_t> src(60 * 80 * 3);
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = int16_t(Noise(int32_t(i / 80), int32_t(i % 80), 0) - 32768);
  std::vector<int16_t> a(50 * 70 * 3), b(a.size());
  fk_radial_warp_args args;
  args.src = src.data();
  args.dst = a.data();
  for (uint32_t p = 0; p < 3; ++p) args.tables[p] = stage.Table(p);
  dng_resample_weights_2d weights;
  weights.Build(*MakeResampleFunction(1.0), host.Allocator());
  args.weights = weights.Weights16(dng_point_int32(0, 0));
  args.rowStart = -stage.CenterRow(), args.rowEnd = 50 - stage.CenterRow();
  args.colStart = -stage.CenterCol(), args.colEnd = 70 - stage.CenterCol();
  args.planes = 3;
  args.srcRowStep = 80, args.dstRowStep = 70;
  args.srcPlaneStep = 60 * 80, args.dstPlaneStep = 50 * 70;
  args.rowPhaseStep = weights.RowStep(),
  args.colPhaseStep = weights.EntryStep();
  args.taps = 4, args.maxIndex = 8191, args.indexScale = stage.IndexScale();
  args.baseRow = float(stage.CenterRow() - 1);
  args.baseCol = float(stage.CenterCol() - 1);
  args.srcTop = -5, args.srcLeft = -5, args.srcBottom = 55, args.srcRight = 75;
  RadialWarp16(args);
  fk_kernel_suite suite{};
  AddRadialWarpKernelsSSE2(suite);
  args.dst = b.data();
  suite.RadialWarp16(args);
  int ties = 0;
  for (int32_t y = args.rowStart; y < args.rowEnd; ++y)
    for (int32_t x = args.colStart; x < args.colEnd; ++x) {
      const float q =
          args.indexScale * (float(x) * float(x) + float(y) * float(y));
      const bool tie = q - std::floor(q) == 0.5f;
      ties += tie;
      for (uint32_t p = 0; p < 3; ++p) {
        const size_t i = size_t(p) * 3500 + size_t(y - args.rowStart) * 70 +
                         size_t(x - args.colStart);
        if (!tie) {
          EXPECT_EQ(a[i], b[i]) << y << ", " << x << " plane " << p;
        }
      }
    }
  EXPECT_LT(ties, 20);
}

TEST(RadialWarp, OpcodeAgreesWithTheGenericWarp) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  const int32_t rows = 800, cols = 1200;
  auto ramp = [](int32_t r, int32_t c, uint32_t) { return 24 * (r + c); };
  std::unique_ptr<dng_image> fast = Image16(host, rows, cols, 3, ramp);
  std::unique_ptr<dng_image> generic = Image16(host, rows, cols, 3, ramp);
  const dng_warp_params_rectilinear p = RadialParams(1, 0.98, 0.02);
  fk_opcode_WarpRectilinear(p, 0).Apply(host, *negative, fast);
  dng_opcode_WarpRectilinear(p, 0).Apply(host, *negative, generic);
  // Cubic -0.75 there, Catmull-Rom here: a ramp reads the same through
  // both, while a one-pixel error in the mapping shows as 24.
  int worst = 0, over3 = 0, samples = 0;
  for (int32_t r = 4; r < rows - 4; r += 3)
    for (int32_t c = 4; c < cols - 4; c += 3)
      for (uint32_t q = 0; q < 3; ++q) {
        const int d = std::abs(int(PixelAt(*fast, r, c, q)) -
                               int(PixelAt(*generic, r, c, q)));
        worst = std::max(worst, d);
        over3 += d > 3;
        ++samples;
      }
  // Single-precision positions put the odd pixel that lies on a phase
  // boundary in the next phase: 3/4 LSB more there.
  EXPECT_LE(worst, 4);
  EXPECT_LE(over3, samples / 10000);
  // The pixel at the optical centre is the source's.
  std::unique_ptr<dng_image> noise = Image16(host, 41, 61, 3, Noise);
  fk_opcode_WarpRectilinear(RadialParams(1, 0.9, 0.1), 0)
      .Apply(host, *negative, noise);
  for (uint32_t q = 0; q < 3; ++q)
    EXPECT_EQ(PixelAt(*noise, 21, 31, q), Noise(21, 31, q));
}

TEST(RadialWarp, TangentialWarpsTakeTheGenericPath) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  const dng_warp_params_rectilinear p = RadialParams(1, 0.97, 0.03, 0.002);
  std::unique_ptr<dng_image> a = Image16(host, 30, 40, 3, Noise);
  std::unique_ptr<dng_image> b = Image16(host, 30, 40, 3, Noise);
  fk_opcode_WarpRectilinear(p, 0).Apply(host, *negative, a);
  dng_opcode_WarpRectilinear(p, 0).Apply(host, *negative, b);
  for (int32_t r = 0; r < 30; ++r)
    for (int32_t c = 0; c < 40; ++c)
      ASSERT_EQ(PixelAt(*a, r, c, 1), PixelAt(*b, r, c, 1)) << r << ", " << c;
}

TEST(RadialWarp, HostMakesTheEngineOpcodeForRectilinearOnly) {
  fk_host host;
  Bytes rect;
  rect.U32(0).U32(0).U32(20 + 48).U32(1);
  for (double v : {0.98, 0.02, 0.0, 0.0, 0.0, 0.0}) rect.F64(v);
  rect.F64(0.5).F64(0.5);
  OpcodeStream s(rect);
  std::unique_ptr<dng_opcode> made =
      host.MakeOpcode(dngOpcode_WarpRectilinear, *s.stream);
  EXPECT_TRUE(dynamic_cast<fk_opcode_WarpRectilinear*>(made.get()));

  Bytes fish;
  fish.U32(0).U32(0).U32(20 + 32).U32(1);
  for (double v : {1.0, 0.0, 0.0, 0.0}) fish.F64(v);
  fish.F64(0.5).F64(0.5);
  OpcodeStream f(fish);
  made = host.MakeOpcode(dngOpcode_WarpFisheye, *f.stream);
  EXPECT_TRUE(dynamic_cast<dng_opcode_WarpFisheye*>(made.get()));
}
