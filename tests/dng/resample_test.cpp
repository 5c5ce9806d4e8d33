/*
 * Checks image resizing from the bottom up: filter kernels, then the coordinate and weight tables
 * built from them, then images passed through ResampleImageArea. Source positions are held in
 * units of 1/128 pixel, and the fraction of a position picks one of 128 weight rows. 16-bit
 * weights use 16384 for 1.0. A fault in a kernel or table therefore tends to show in the image
 * tests too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_resample.h"
#include "dng/image/dng_simple_image.h"
#include "dng_test_util.h"

namespace resample_test {

using twtest::ErrorOf;

const dng_resample_function& Bicubic() { return dng_resample_bicubic::Get(); }

// Callers pass the row's full step, so padding entries are summed too and a stray value there
// would upset the total of 16384.
int32_t Sum16(const int16_t* w, uint32_t count) {
  int32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) total += w[i];
  return total;
}

std::unique_ptr<dng_simple_image> Image(const dng_rect_int32& bounds,
                                        uint32_t planes, uint32_t type) {
  return std::make_unique<dng_simple_image>(bounds, planes, type,
                                            DefaultMemoryAllocator());
}

TEST(DngResample, BicubicKernel) {
  const dng_resample_function& k = Bicubic();
  EXPECT_EQ(k.Extent(), 2.0);
  EXPECT_EQ(k.Evaluate(0.0), 1.0);
  EXPECT_EQ(k.Evaluate(1.0), 0.0);
  EXPECT_EQ(k.Evaluate(-2.0), 0.0);
  EXPECT_EQ(k.Evaluate(3.0), 0.0);
  // One point on each cubic piece: 0.59375 at 0.5 and -0.09375 at 1.5. The negative argument also
  // shows that the sign is dropped.
  EXPECT_DOUBLE_EQ(k.Evaluate(0.5), (1.25 * 0.5 - 2.25) * 0.25 + 1.0);
  EXPECT_DOUBLE_EQ(k.Evaluate(-1.5),
                   ((-0.75 * 1.5 + 3.75) * 1.5 - 6) * 1.5 + 3);
  EXPECT_EQ(&dng_resample_bicubic::Get(), &k);
}

TEST(DngResample, LanczosKernel) {
  const dng_resample_function& k = dng_resample_lanczos::Get();
  EXPECT_EQ(&dng_resample_lanczos::Get(), &k);
  EXPECT_EQ(k.Extent(), 4.0);
  EXPECT_EQ(k.Evaluate(0.0), 1.0);
  // sin(pi x) leaves a tiny remainder at whole numbers, so these zeros need a tolerance; at the
  // extent and beyond the result is exactly 0.
  for (double x : {1.0, 2.0, 3.0, -1.0, -3.0})
    EXPECT_NEAR(k.Evaluate(x), 0.0, 1e-15) << x;
  EXPECT_EQ(k.Evaluate(4.0), 0.0);
  EXPECT_EQ(k.Evaluate(-4.5), 0.0);
  // sinc(pi / 2) sinc(pi / 8).
  EXPECT_NEAR(k.Evaluate(0.5), 0.620, 0.001);
  EXPECT_DOUBLE_EQ(k.Evaluate(-0.5), k.Evaluate(0.5));
  EXPECT_LT(k.Evaluate(1.5), 0.0);
}

TEST(DngResample, GeneralBicubicKernel) {
  // B = 0 and C = 0.5. At 0.5 the inner piece gives 1.5 * 0.125 - 2.5 * 0.25 + 1 = 0.5625.
  const dng_resample_bicubic_general catmullRom(0.0, 0.5);
  EXPECT_EQ(catmullRom.Extent(), 2.0);
  struct Case {
    double x, expect;
  } cases[] = {{0.0, 1.0},     {1.0, 0.0},      {-1.0, 0.0},   {2.0, 0.0},
               {1.5, -0.0625}, {-1.5, -0.0625}, {0.5, 0.5625}, {3.0, 0.0}};
  for (const Case& c : cases)
    EXPECT_NEAR(catmullRom.Evaluate(c.x), c.expect, 1e-15) << c.x;

  // The one-parameter form is the cubic convolution kernel: -0.75 gives
  // the DNG layer's bicubic.
  const dng_resample_bicubic_general keys(-0.75);
  EXPECT_EQ(keys.B(), 0.0);
  EXPECT_EQ(keys.C(), 0.75);
  for (double x : {0.0, 0.3, 0.9, 1.0, 1.2, 1.8, 2.5})
    EXPECT_NEAR(keys.Evaluate(x), Bicubic().Evaluate(x), 1e-14) << x;

  // Mitchell: 8/9 at 0, 1/18 at 1.
  const dng_resample_bicubic_general mitchell(1.0 / 3.0, 1.0 / 3.0);
  // With B above 0 the kernel blurs: a pixel keeps 8/9 of its value and the two neighbours add
  // 1/18 each, which still sums to 1.
  EXPECT_NEAR(mitchell.Evaluate(0.0), 8.0 / 9.0, 1e-15);
  EXPECT_NEAR(mitchell.Evaluate(1.0), 1.0 / 18.0, 1e-15);
}

TEST(DngResample, ResampleFunctionFollowsTheScale) {
  // B is 0 up to a scale of 2, climbs in a straight line to 0.5 at 8 and is held there. At 5 that
  // is (5 - 2) / 12 = 0.25, and C = (1 - B) / 2 = 0.375. The second argument makes no difference.
  struct Case {
    double scale, b, c;
  } cases[] = {{0.5, 0.0, 0.5},     {1.0, 0.0, 0.5},  {2.0, 0.0, 0.5},
               {5.0, 0.25, 0.375},  {8.0, 0.5, 0.25}, {20.0, 0.5, 0.25},
               {3.5, 0.125, 0.4375}};
  for (const Case& c : cases) {
    for (uint32_t option : {0u, 1u, 7u}) {
      const auto f = MakeResampleFunction(c.scale, option);
      ASSERT_NE(f, nullptr);
      EXPECT_NEAR(f->B(), c.b, 1e-15) << c.scale;
      EXPECT_NEAR(f->C(), c.c, 1e-15) << c.scale;
      EXPECT_NEAR(f->B() + 2.0 * f->C(), 1.0, 1e-15);
    }
  }
}

TEST(DngResample, HalvingAndDoublingCoordinatesAndWeights) {
  dng_memory_allocator& a = DefaultMemoryAllocator();
  dng_resample_coords coords;
  coords.Build(0, 0, 100, 50, a);
  // Pixel centres are matched: destination 0 maps to source (0 + 0.5) * 2 - 0.5 = 0.5, which is 64
  // in 1/128 units.
  EXPECT_EQ(coords.Coords(0)[0], 64);
  for (int32_t i = 0; i < 50; ++i)
    EXPECT_EQ(coords.Coords(0)[i], RoundToNearestInt((2 * i + 0.5) * 128));
  // Padded to 56 entries with copies of the last.
  EXPECT_EQ(coords.Coords(0)[55], coords.Coords(0)[49]);

  dng_resample_weights half;
  half.Build(0.5, Bicubic(), a);
  // Halving widens the kernel to 2 / 0.5 = 4 source pixels each way, hence 8 weights.
  EXPECT_EQ(half.Radius(), 4u);
  EXPECT_EQ(half.Width(), 8u);
  EXPECT_EQ(half.WeightStep(), 8u);

  coords.Build(0, 0, 50, 100, a);
  // Positions can be negative: 0.5 * 0.5 - 0.5 = -0.25 pixel, or -32.
  EXPECT_EQ(coords.Coords(0)[0], -32);
  dng_resample_weights twice;
  twice.Build(2.0, Bicubic(), a);
  EXPECT_EQ(twice.Radius(), 2u);
  EXPECT_EQ(twice.Width(), 4u);
  EXPECT_EQ(twice.WeightStep(), 8u);
  // Rows of 4 weights are padded to a step of 8; the padding must be 0 so that code working in
  // whole steps adds nothing from it.
  for (uint32_t j = 4; j < 8; ++j) EXPECT_EQ(twice.Weights16(37)[j], 0);

  // Origins: entries are indexed by destination position.
  coords.Build(10, 20, 30, 30, a);
  EXPECT_EQ(coords.Coords(20)[0], 10 * 128);
  EXPECT_EQ(*coords.Coords(25), 15 * 128);
}

TEST(DngResample, IntegerWeightRowsSumToOne) {
  for (double scale : {0.01, 0.37, 0.5, 1.0, 1.7, 2.0, 5.0}) {
    dng_resample_weights w;
    w.Build(scale, Bicubic(), DefaultMemoryAllocator());
    for (uint32_t phase = 0; phase < 128; ++phase) {
      // Weights rounded one by one could leave a row a few units off, which would shift flat
      // areas, so the integer sum must be exact in each phase.
      ASSERT_EQ(Sum16(w.Weights16(phase), w.WeightStep()), 16384)
          << scale << " phase " << phase;
      double total = 0.0;
      for (uint32_t j = 0; j < w.Width(); ++j) total += w.Weights32(phase)[j];
      EXPECT_NEAR(total, 1.0, 1e-5);
    }
  }
  EXPECT_EQ(ErrorOf([] {
              dng_resample_weights w;
              w.Build(0.0, Bicubic(), DefaultMemoryAllocator());
            }),
            dng_error_program);

  dng_resample_weights_2d w2;
  // The 2D table has 32 phases per axis and 4 x 4 weights per entry. Steps count weights, so a row
  // of phases spans 512.
  w2.Build(Bicubic(), DefaultMemoryAllocator());
  EXPECT_EQ(w2.Radius(), 2u);
  EXPECT_EQ(w2.EntryStep(), 16u);
  EXPECT_EQ(w2.RowStep(), 32u * 16u);
  for (int32_t i = 0; i < 32; ++i)
    for (int32_t j = 0; j < 32; ++j)
      ASSERT_EQ(Sum16(w2.Weights16(dng_point_int32(i, j)), 16), 16384)
          << i << "," << j;
  // Phase (0, 0) lands on a pixel: all weight on row 1, column 1.
  EXPECT_EQ(w2.Weights16(dng_point_int32(0, 0))[1 * 4 + 1], 16384);
}

TEST(DngResample, EqualSizesUseWholePixels) {
  dng_resample_coords coords;
  coords.Build(0, 0, 40, 40, DefaultMemoryAllocator());
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(coords.Coords(0)[i], 128 * i);

  dng_resample_weights w;
  w.Build(1.0, Bicubic(), DefaultMemoryAllocator());
  // The window starts Radius() - 1 pixels before the position, so with radius 2 the pixel itself
  // is entry 1.
  const int16_t* phase0 = w.Weights16(0);
  EXPECT_EQ(phase0[w.Radius() - 1], 16384);  // the pixel itself
  EXPECT_EQ(Sum16(phase0, w.WeightStep()), 16384);
}

TEST(DngResample, TileSizeLimitFollowsTheScale) {
  auto src = Image(dng_rect_int32(0, 0, 400, 100), 1, kPixelType_uint16);
  auto dst = Image(dng_rect_int32(0, 0, 4, 400), 1, kPixelType_uint16);
  dng_resample_task task(*src, *dst, src->Bounds(), dst->Bounds(), Bicubic());
  // The vertical value comes first. Rows shrink from 400 to 4, so each output row needs many
  // source rows and tiles are held to 8; columns grow fourfold and may use 256.
  EXPECT_EQ(task.TileSizeLimit(), dng_point_int32(8, 256));  // 0.01 and 4
  EXPECT_EQ(task.UnitCell(), dng_point_int32(8, 8));
}

TEST(DngResample, SameSizeReproducesTheImage) {
  const dng_rect_int32 bounds(0, 0, 37, 53);
  for (uint32_t type : {kPixelType_uint16, kPixelType_real32}) {
    auto src = Image(bounds, 2, type);
    auto dst = Image(bounds, 2, type);
    dng_pixel_buffer all;
    // The buffer refers to the image's own memory, so filling it fills src.
    src->GetPixelBuffer(all);
    for (uint32_t p = 0; p < 2; ++p)
      for (int32_t r = 0; r < 37; ++r)
        for (int32_t c = 0; c < 53; ++c) {
          // Neighbouring rows, columns and planes differ, so a shift or swap would show. The
          // largest value is 50623, and dividing by 65536 is exact in float, which allows an exact
          // comparison.
          const uint32_t v = (r * 997 + c * 131 + p * 7919) % 65536;
          if (type == kPixelType_uint16)
            *all.DirtyPixel_uint16(r, c, p) = uint16_t(v);
          else
            *all.DirtyPixel_real32(r, c, p) = float(v) / 65536.0f;
        }
    dng_host host;
    ResampleImageArea(host, *src, *dst, bounds, bounds, Bicubic());
    EXPECT_TRUE(dst->AreasEqual(*src, bounds, 0, 2)) << type;
  }
}

TEST(DngResample, ResizingKeepsFlatAndSmoothImages) {
  // A constant stays constant through 16-bit and float paths, and a smooth
  // ramp stays close to the ramp at the mapped positions.
  struct Case {
    dng_rect_int32 src;
    dng_rect_int32 dst;
    uint32_t srcType;
    uint32_t dstType;
  };
  // Halving, then doubling into a destination that does not start at 0, then enlarging rows while
  // shrinking columns with a change from 16-bit to float.
  const Case cases[] = {
      {dng_rect_int32(0, 0, 100, 120), dng_rect_int32(0, 0, 50, 60),
       kPixelType_uint16, kPixelType_uint16},
      {dng_rect_int32(0, 0, 30, 40), dng_rect_int32(5, 7, 65, 87),
       kPixelType_uint8, kPixelType_uint8},
      {dng_rect_int32(0, 0, 64, 64), dng_rect_int32(0, 0, 300, 17),
       kPixelType_uint16, kPixelType_real32},
  };
  for (const Case& k : cases) {
    auto src = Image(k.src, 1, k.srcType);
    auto dst = Image(k.dst, 1, k.dstType);
    const uint32_t value = k.srcType == kPixelType_uint8 ? 100 : 30000;
    src->FillConstant(value, k.src);
    dng_host host;
    ResampleImageArea(host, *src, *dst, k.src, k.dst, Bicubic());
    dng_pixel_buffer out;
    dst->GetPixelBuffer(out);
    for (int32_t r = k.dst.t; r < k.dst.b; ++r)
      for (int32_t c = k.dst.l; c < k.dst.r; ++c) {
        if (k.dstType == kPixelType_real32)
          ASSERT_NEAR(*out.ConstPixel_real32(r, c), 30000.0f / 65535.0f, 1e-5);
        else if (k.dstType == kPixelType_uint8)
          ASSERT_EQ(*out.ConstPixel_uint8(r, c), value);
        else
          ASSERT_EQ(*out.ConstPixel_uint16(r, c), value);
      }
  }

  // Halving a horizontal ramp: destination column j sits at source 2j + 0.5.
  auto ramp = Image(dng_rect_int32(0, 0, 16, 100), 1, kPixelType_uint16);
  dng_pixel_buffer in;
  ramp->GetPixelBuffer(in);
  for (int32_t r = 0; r < 16; ++r)
    for (int32_t c = 0; c < 100; ++c)
      *in.DirtyPixel_uint16(r, c) = uint16_t(1000 + 100 * c);
  auto half = Image(dng_rect_int32(0, 0, 8, 50), 1, kPixelType_uint16);
  dng_host host;
  ResampleImageArea(host, *ramp, *half, ramp->Bounds(), half->Bounds(),
                    Bicubic());
  dng_pixel_buffer out;
  half->GetPixelBuffer(out);
  // Column 10 sits at 20.5, so 1000 + 2050 = 3050 is expected. The kernel reaches 4 source pixels
  // each way, so near the borders it would take in repeated pixels that bend the ramp.
  for (int32_t c = 3; c < 47; ++c)  // away from the repeated edges
    EXPECT_NEAR(*out.ConstPixel_uint16(4, c), 1000 + 100 * (2 * c + 0.5), 2.0)
        << c;
}

}  // namespace resample_test
