// Resizing images through the pipe: which stages a resize appends, and the
// samples of resized images with and without an encoding.
#include "fk/pipe/fk_resample_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_function.h"
#include "dng/image/dng_resample.h"
#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/lens/fk_fixed_point.h"
#include "fk/lens/fk_stage_skew.h"
#include "fk/pipe/fk_stage_pyramid.h"
#include "pipe_test_stages.h"

namespace resample_pipe_test {

using fktest::TestPipe;
using fktest::ThreadedHost;

// Appends the stages once, on construction, and keeps the pipe so that a test can inspect what was
// added. The host is declared before the pipe, so it is destroyed after it and outlives the stages
// held there.
struct Appended {
  ThreadedHost host;
  TestPipe pipe;
  Appended(dng_point_int32 src, dng_point_int32 dst, bool fast, bool pyramid) {
    AppendResampleStages(host, pipe, src, dst, 3, fast, pyramid);
  }
  // Gives null both for an index past the last stage and for a stage of another type, so a test
  // can use it to check that a stage is absent as well as present.
  template <class T>
  T* As(uint32_t i) const {
    return i < pipe.StageCount() ? dynamic_cast<T*>(pipe.Stage(i)) : nullptr;
  }
};

TEST(AppendResampleStages, LargeReductionStartsWithAPyramid) {
  Appended a({4000, 6000}, {1000, 1500}, true, true);
  ASSERT_EQ(a.pipe.StageCount(), 3u);
  // The factor is the reduction over 1.8, rounded: 4000 / 1800 and 6000 / 2700 are both 2.22,
  // giving 2 on each side.
  const auto* pyramid = a.As<fk_stage_pyramid>(0);
  ASSERT_NE(pyramid, nullptr);
  EXPECT_EQ(pyramid->RowFactor(), 2u);
  EXPECT_EQ(pyramid->ColFactor(), 2u);
  EXPECT_EQ(pyramid->MapArea(dng_rect_int32(0, 0, 4000, 6000)),
            dng_rect_int32(0, 0, 2000, 3000));
  // 2000 x 3000 to 1000 x 1500: a 0.5 scale in both passes.
  const auto* v = a.As<fk_stage_skew_v>(1);
  const auto* h = a.As<fk_stage_skew_h>(2);
  ASSERT_TRUE(v && h);
  EXPECT_EQ(v->Along(), RealToFixed32(2.0));
  EXPECT_EQ(h->Along(), RealToFixed32(2.0));
  // The upper bound is the extent each pass reads, taken after the pyramid: 2000 rows, then 3000
  // columns, not the original 4000 and 6000.
  EXPECT_EQ(v->High(), 2000);
  EXPECT_EQ(h->High(), 3000);
}

TEST(AppendResampleStages, PyramidNeedsBothFlagsAndAFactorOfTwo) {
  struct Case {
    dng_point_int32 src, dst;
    bool fast, pyramid;
    bool hasPyramid;
    uint32_t fv, fh;
    // Expected source steps per destination pixel, measured on what the pyramid leaves. An alongH
    // of 0 is a marker for no horizontal stage, not a real step. In the last case 100000 / 64 =
    // 1562.5 rows count as 1563, so a partial last block still yields a row, and 128 columns stay
    // 128.
    double alongV, alongH;
  } cases[] = {
      // No pyramid below a ratio of 2.7: round(1000 / 1080) = 1.
      {{1000, 1000}, {600, 600}, true, true, false, 1, 1, 1 / 0.6, 1 / 0.6},
      {{4000, 6000}, {1000, 1500}, true, false, false, 1, 1, 4.0, 4.0},
      {{4000, 6000}, {1000, 1500}, false, true, false, 1, 1, 4.0, 4.0},
      // One side only: round(2700 / 1800) = 2 rows, columns 1.
      {{2700, 1000},
       {1000, 900},
       true,
       true,
       true,
       2,
       1,
       1350.0 / 1000,
       1000.0 / 900},
      // Capped at 64: 100000 / 18 is far more.
      {{100000, 128}, {10, 128}, true, true, true, 64, 1, 1563.0 / 10, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src.v);
    Appended a(c.src, c.dst, c.fast, c.pyramid);
    // Advances past the pyramid only when one is expected, so the vertical stage is looked up at
    // index 1 or 0 accordingly.
    uint32_t i = 0;
    if (c.hasPyramid) {
      const auto* p = a.As<fk_stage_pyramid>(i++);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->RowFactor(), c.fv);
      EXPECT_EQ(p->ColFactor(), c.fh);
    } else {
      EXPECT_EQ(a.As<fk_stage_pyramid>(0), nullptr);
    }
    const auto* v = a.As<fk_stage_skew_v>(i++);
    ASSERT_NE(v, nullptr);
    // Compared with a tolerance because ratios such as 1 / 0.6 have no exact fixed-point form.
    EXPECT_NEAR(FixedToReal32(v->Along()), c.alongV, 1e-9);
    const auto* h = a.As<fk_stage_skew_h>(i);
    if (c.alongH == 0.0) {
      EXPECT_EQ(h, nullptr);
    } else {
      ASSERT_NE(h, nullptr);
      EXPECT_NEAR(FixedToReal32(h->Along()), c.alongH, 1e-9);
    }
  }
}

TEST(AppendResampleStages, EqualSizesAppendNothingAndEmptySizesFail) {
  Appended a({300, 200}, {300, 200}, true, true);
  EXPECT_EQ(a.pipe.StageCount(), 0u);
  ThreadedHost host;
  TestPipe pipe;
  // A zero side in the source and a negative side in the destination must each be refused, even
  // though the other sides are valid.
  EXPECT_THROW(AppendResampleStages(host, pipe, {0, 10}, {5, 5}, 1, 1, 1),
               dng_exception);
  EXPECT_THROW(AppendResampleStages(host, pipe, {10, 10}, {5, -1}, 1, 1, 1),
               dng_exception);
}

std::unique_ptr<dng_simple_image> Image(const dng_rect_int32& bounds,
                                        uint32_t planes, uint32_t type) {
  return std::make_unique<dng_simple_image>(bounds, planes, type,
                                            DefaultMemoryAllocator());
}

// Coordinates are in the image's own bounds, which need not start at zero. Anything that isn't
// 8-bit is read as 16-bit, so only those two sample types may be passed.
uint32_t Sample(const dng_simple_image& image, int32_t r, int32_t c,
                uint32_t p) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  return b.fPixelType == kPixelType_uint8 ? *b.ConstPixel_uint8(r, c, p)
                                          : *b.ConstPixel_uint16(r, c, p);
}

// The pixel buffer refers to the image's own memory, so the write lands in the image. The casts
// keep only the low 8 or 16 bits, so callers must pass values that fit.
void SetSample(dng_simple_image& image, int32_t r, int32_t c, uint32_t p,
               uint32_t v) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  if (b.fPixelType == kPixelType_uint8)
    *b.DirtyPixel_uint8(r, c, p) = uint8_t(v);
  else
    *b.DirtyPixel_uint16(r, c, p) = uint16_t(v);
}

TEST(ResampleImageThroughPipe, EncodedRampStaysMonotoneAndNearLinearLight) {
  // An 8-bit sRGB ramp halved in width: the filter runs on linear values.
  const dng_1d_function& srgb = dng_function_GammaEncode_sRGB::Get();
  const int32_t width = 256, rows = 6;
  auto src = Image(dng_rect_int32(0, 0, rows, width), 1, kPixelType_uint8);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < width; ++c) SetSample(*src, r, c, 0, uint32_t(c));
  auto dst = Image(dng_rect_int32(0, 0, rows, width / 2), 1, kPixelType_uint8);
  ThreadedHost host;
  ResampleImageThroughPipe(host, *src, *dst, true, true, &srgb);

  // The reference: Catmull-Rom stretched by 2, on exact linear values.
  const dng_resample_bicubic_general kernel(0.0, 0.5);
  // Clamping the index repeats the edge pixels, which gives the reference a value where the kernel
  // reaches past the ramp.
  auto linear = [&](int32_t c) {
    return srgb.EvaluateInverse(std::clamp(c, 0, width - 1) / 255.0);
  };
  for (int32_t r = 0; r < rows; ++r) {
    uint32_t previous = 0;
    for (int32_t j = 0; j < width / 2; ++j) {
      // Centre of destination pixel j in source coordinates: j = 0 gives 0.5, midway between
      // source pixels 0 and 1.
      const double x = (j + 0.5) * 2.0 - 0.5;
      double sum = 0.0, total = 0.0;
      // The cubic reaches 2 pixels, or 4 once stretched by 2. Ten samples around x = 0.5 run from
      // -4 to 5 and so cover it on both sides.
      for (int32_t i = int32_t(std::floor(x)) - 4;
           i <= int32_t(std::floor(x)) + 5; ++i) {
        const double w = kernel.Evaluate((i - x) * 0.5);
        sum += w * linear(i);
        total += w;
      }
      // Dividing by the weight sum keeps flat areas at their level. The clamp is needed because
      // the cubic's negative lobes can overshoot the 0 to 1 range.
      const double want =
          srgb.Evaluate(std::clamp(sum / total, 0.0, 1.0)) * 255.0;
      const uint32_t got = Sample(*dst, r, j, 0);
      ASSERT_LE(std::fabs(double(got) - want), 1.0) << r << " " << j;
      // The source rises along each row, so a falling output would show ringing or rounding
      // trouble that the one-code tolerance alone could let through.
      ASSERT_GE(got, previous) << r << " " << j;
      previous = got;
    }
  }
}

TEST(ResampleImageThroughPipe, EqualSizesCopyOrRoundTripTheEncoding) {
  auto src = Image(dng_rect_int32(0, 0, 20, 30), 3, kPixelType_uint16);
  // The sums reach 85452 and wrap at 65536, so the pattern holds both very dark and bright codes.
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 30; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        SetSample(*src, r, c, p,
                  uint32_t((r * 3001 + c * 977 + p * 50) % 65536));
  ThreadedHost host;
  for (bool encoded : {false, true}) {
    auto dst = Image(dng_rect_int32(0, 0, 20, 30), 3, kPixelType_uint16);
    ResampleImageThroughPipe(
        host, *src, *dst, true, true,
        encoded ? &dng_function_GammaEncode_sRGB::Get() : nullptr);
    for (int32_t r = 0; r < 20; ++r)
      for (int32_t c = 0; c < 30; ++c)
        for (uint32_t p = 0; p < 3; ++p) {
          const double want = Sample(*src, r, c, p);
          const double got = Sample(*dst, r, c, p);
          if (encoded) {
            // 16-bit linear values hold dark codes to within half a linear
            // step, times the encoding's slope there.
            const dng_1d_function& srgb = dng_function_GammaEncode_sRGB::Get();
            const double y = srgb.EvaluateInverse(want / 65535.0);
            // Output codes per 16-bit linear step, taken as a forward difference. In the sRGB toe
            // it is about 12.9, allowing an error near 8.5 codes; near white it is about 0.44,
            // allowing about 2.2.
            const double slope =
                (srgb.Evaluate(y + 1.0 / 65535.0) - srgb.Evaluate(y)) * 65535.0;
            ASSERT_NEAR(got, want, 2.0 + 0.5 * slope) << r << " " << c;
          } else {
            ASSERT_EQ(got, want) << r << " " << c;
          }
        }
  }
}

TEST(ResampleImageThroughPipe, ImagesAwayFromTheOriginResizeTheSame) {
  // Values depend on the offset from the image's top-left corner, so both sources hold the same
  // picture. The largest is 46730, which fits 16 bits.
  auto fill = [](dng_simple_image& image) {
    const dng_rect_int32 b = image.Bounds();
    for (int32_t r = b.t; r < b.b; ++r)
      for (int32_t c = b.l; c < b.r; ++c)
        for (uint32_t p = 0; p < 2; ++p)
          SetSample(
              image, r, c, p,
              uint32_t(20000 + 300 * (r - b.t) + 170 * (c - b.l) + 5000 * p));
  };
  auto at0 = Image(dng_rect_int32(0, 0, 40, 60), 2, kPixelType_uint16);
  auto away = Image(dng_rect_int32(10, -20, 50, 40), 2, kPixelType_uint16);
  fill(*at0);
  fill(*away);
  auto d0 = Image(dng_rect_int32(0, 0, 25, 33), 2, kPixelType_uint16);
  // Same 25 x 33 size as the other destination, but with an origin unlike its source's, so mixing
  // up the two offsets would change samples.
  auto dAway = Image(dng_rect_int32(-7, 100, 18, 133), 2, kPixelType_uint16);
  ThreadedHost host;
  ResampleImageThroughPipe(host, *at0, *d0, false, false);
  ResampleImageThroughPipe(host, *away, *dAway, false, false);
  for (int32_t r = 0; r < 25; ++r)
    for (int32_t c = 0; c < 33; ++c)
      for (uint32_t p = 0; p < 2; ++p)
        ASSERT_EQ(Sample(*dAway, r - 7, c + 100, p), Sample(*d0, r, c, p))
            << r << " " << c;
  // More planes than the source has is refused.
  auto wide = Image(dng_rect_int32(0, 0, 5, 5), 3, kPixelType_uint16);
  EXPECT_THROW(ResampleImageThroughPipe(host, *at0, *wide, false, false),
               dng_exception);
}

TEST(ResampleForNegativeCache, LargeReductionsAverageFineDetail) {
  // A one-pixel checkerboard reduced six times: the pyramid and the
  // filter leave mid-gray, where picking pixels would alias.
  auto src = Image(dng_rect_int32(0, 0, 300, 360), 1, kPixelType_uint16);
  for (int32_t r = 0; r < 300; ++r)
    for (int32_t c = 0; c < 360; ++c)
      SetSample(*src, r, c, 0, (r + c) % 2 ? 60000 : 5000);
  auto dst = Image(dng_rect_int32(0, 0, 50, 60), 1, kPixelType_uint16);
  ThreadedHost host;
  ResampleForNegativeCache(host, *src, *dst);
  // The mean of 5000 and 60000 is 32500. A picked pixel would miss it by 27500, far beyond the
  // tolerance, which leaves room for a small remaining ripple.
  for (int32_t r = 0; r < 50; ++r)
    for (int32_t c = 0; c < 60; ++c)
      ASSERT_NEAR(Sample(*dst, r, c, 0), 32500.0, 3500.0) << r << " " << c;
}

}  // namespace resample_pipe_test
