// Fill light: the camera-to-gray kernels and their SSE2 forms, the gray
// histogram's tails and the stretch table, the gain curve, the installer's
// choices and the 16-bit and float stages against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_bilateral.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/pipe/fk_render_stage_kernels.h"
#include "fk/render/fk_fill_light.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/color_test_support.h"

namespace fill_light_test {

// Feeds small made-up images and histograms through the fill-light code and compares the results
// with values worked out by hand, or one implementation with another. BufferOver describes a
// caller's array as a planar buffer, and the image helpers use it to move arrays into and out of
// images. It neither copies nor owns the array, which therefore has to outlive the buffer, and it
// sizes pixels as two bytes for 16-bit data and four for anything else. Stage tests build the gain
// table first, then put the stage in a pipe between a source and a sink and run it.
dng_pixel_buffer BufferOver(const dng_rect_int32& r, uint32_t planes,
                            uint32_t type, void* data) {
  dng_pixel_buffer b;
  b.fArea = r;
  b.fPlanes = planes;
  b.fColStep = 1;
  b.fRowStep = r.W();
  b.fPlaneStep = r.W() * r.H();
  b.fPixelType = type;
  b.fPixelSize = type == kPixelType_uint16 ? 2 : 4;
  b.fData = data;
  return b;
}

// Expects the planes one after another, each row by row, W x H x planes values in total.
std::unique_ptr<dng_image> Image16(dng_host& host, const dng_rect_int32& r,
                                   uint32_t planes,
                                   const std::vector<uint16_t>& data) {
  auto image = host.MakeImage(r, planes, kPixelType_uint16);
  // BufferOver takes a pointer to writable data, so the constant input is copied first.
  std::vector<uint16_t> copy(data);
  image->StorePixels(BufferOver(r, planes, kPixelType_uint16, copy.data()));
  return image;
}

// Returns the layout that Image16 takes, so input and output can be compared index by index.
std::vector<uint16_t> Read16(const dng_image& image) {
  const dng_rect_int32 r = image.Bounds();
  // The cast makes the product size_t from the start, so it does not overflow 32 bits.
  std::vector<uint16_t> out(size_t(r.W()) * r.H() * image.Planes());
  dng_pixel_buffer b =
      BufferOver(r, image.Planes(), kPixelType_uint16, out.data());
  image.FetchPixels(b);
  return out;
}

TEST(CameraToGray, ClippedRedCountsAsWhite) {
  // Red doubled by its gain: 40000 would be 80000, and counts 65535.
  const uint16_t red[8] = {40000, 30000}, green[8] = {0, 0}, blue[8] = {0, 0};
  const uint16_t* src[3] = {red, green, blue};
  const int32_t gains[2] = {8192, 4096};
  // Gains and weights are fixed-point numbers with 4096 as one; this weight makes gray equal to
  // red after its gain.
  const int32_t weights[3] = {4096, 0, 0};
  uint16_t out[8] = {};
  // One row of two pixels; the steps of 8 are the lengths of the arrays.
  fk_render_stage_kernels::CameraToGray3(src, out, 1, 2, 8, 8, gains, weights);
  EXPECT_EQ(out[0], 65535);
  // 30000 x 8192 / 4096 = 60000, still below the limit and so not clipped.
  EXPECT_EQ(out[1], 60000);
  // Negative weights floor at 0.
  const int32_t negative[3] = {-4096, 0, 0};
  fk_render_stage_kernels::CameraToGray3(src, out, 1, 2, 8, 8, gains, negative);
  EXPECT_EQ(out[0], 0);
}

TEST(CameraToGray, SSE2MatchesPortable) {
  // The plane count also seeds the noise and picks the kernel.
  for (uint32_t planes : {3u, 4u}) {
    // 37 is no multiple of 4, 8 or 16, so a vector loop is left with spare pixels at the end of a
    // row, which have to match too.
    const uint32_t rows = 6, cols = 37;
    fktest::Planes<uint16_t> in(planes, rows, cols), a(1, rows, cols),
        b(1, rows, cols);
    fktest::Noise n(planes);
    for (uint32_t p = 0; p < planes; ++p)
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) in.At(p, r, c) = uint16_t(n.Next());
    const uint16_t* src[4] = {in.Plane(0), in.Plane(1), in.Plane(2),
                              planes == 4 ? in.Plane(3) : nullptr};
    // The first gain is about 2.2, so inputs above roughly 29800 clip and the clipping path is
    // compared as well.
    const int32_t gains[3] = {9000, 5000, 4200};
    // The negative weight can pull sums below 0. With four planes the weights add up to 4300, more
    // than one, so sums can also pass the upper end.
    const int32_t weights[4] = {1800, 2900, -700, planes == 4 ? 300 : 0};
    const fk_kernel_suite& p = PortableKernelSuite();
    const fk_kernel_suite& s = SSE2KernelSuite();
    // Both suites get the same arguments. The row step of a serves for b as well, since the two
    // have the same shape.
    auto run = [&](const fk_kernel_suite& k, uint16_t* out) {
      (planes == 3 ? k.CameraToGray3 : k.CameraToGray4)(
          src, out, rows, cols, in.RowStep(), a.RowStep(), gains, weights);
    };
    run(p, a.Plane(0));
    run(s, b.Plane(0));
    // Equality is exact: the vector form may not differ from the portable one by even a single
    // level.
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        ASSERT_EQ(a.At(0, r, c), b.At(0, r, c))
            << planes << " " << r << " " << c;
  }
}

TEST(CameraToGray, SetupOrdersByGainAndWeighsToGray) {
  fk_stage_CameraToGray stage;
  dng_matrix m(3, 3);
  // Camera = XYZ (D50 white): gray weights are the Y row.
  m[0][0] = 1;
  m[1][1] = 1;
  m[2][2] = 1;
  // A gain is one divided by the white value, in units of 4096: 0.5 gives 8192, 1.0 gives 4096 and
  // 0.25 gives 16384.
  dng_vector white(3);
  white[0] = 0.5;
  white[1] = 1.0;
  white[2] = 0.25;
  stage.Setup(m, white);
  EXPECT_EQ(stage.Gain(0), 8192);
  EXPECT_EQ(stage.Gain(1), 4096);
  EXPECT_EQ(stage.Gain(2), 16384);
  // Channels are ordered by falling gain: 2 with 16384, 0 with 8192, then 1 with 4096, which is a
  // gain of one.
  EXPECT_EQ(stage.Order(0), 2u);
  EXPECT_EQ(stage.Order(1), 0u);
  EXPECT_EQ(stage.Order(2), 1u);
  // Y weighs the camera's second channel alone, times its white.
  EXPECT_NEAR(stage.Weight(0), 0, 40);
  EXPECT_NEAR(stage.Weight(2), 0, 40);
  EXPECT_NEAR(stage.Weight(1), 4096, 80);
}

TEST(FillLightGray, TailsOfAMillionPixelsClip) {
  // 1000 values, 1000 pixels each: the 1 % tails are the first and last
  // ten values.
  std::vector<uint32_t> histogram(65536, 0);
  // The values run from 1000 in steps of 60 up to 60940, and the million pixels match the total
  // passed below.
  for (uint32_t i = 0; i < 1000; ++i) histogram[1000 + i * 60] = 1000;
  std::vector<uint16_t> table(65536);
  // The identity curve keeps tone mapping out of the result, leaving the stretch itself to be
  // tested.
  MakeFillLightStretchTable(histogram.data(), 1000000, 0.01,
                            dng_1d_identity::Get(), table.data());
  // lo is 1540, the tenth value from the bottom, and hi is 60400, the tenth from the top. Both
  // belong to their tails, while their inner neighbours 1600 and 60340 must stay off the ends.
  const uint32_t lo = 1000 + 9 * 60, hi = 1000 + 990 * 60;
  EXPECT_EQ(table[1000], 0);
  EXPECT_EQ(table[lo], 0);
  EXPECT_GT(table[lo + 60], 0);
  EXPECT_EQ(table[hi], 65535);
  EXPECT_LT(table[hi - 60], 65535);
  // No pixel has this value, yet its entry is filled, so the table can be applied to any 16-bit
  // input.
  EXPECT_EQ(table[65535], 65535);
}

TEST(FillLightGray, OneValuedHistogramStaysInRange) {
  std::vector<uint32_t> histogram(65536, 0);
  histogram[30000] = 4096;
  std::vector<uint16_t> table(65536);
  // The tail share of 4096 pixels is about 0.4 of a pixel, and low and high end meet at one value,
  // leaving no range to stretch over.
  MakeFillLightStretchTable(histogram.data(), 4096, 0.0001,
                            dng_1d_identity::Get(), table.data());
  // The value is then expected to get its plain sRGB encoding, with no stretch.
  const double e =
      dng_function_GammaEncode_sRGB::Get().Evaluate(30000.0 / 65535.0);
  EXPECT_EQ(table[30000], uint16_t(std::floor(65535.0 * e + 0.5)));
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[65535], 65535);
  // A falling step would swap dark and bright, so the table may stay level or rise but not drop.
  for (uint32_t i = 1; i < 65536; ++i) ASSERT_GE(table[i], table[i - 1]);
}

TEST(FillLightGray, OnePlaneImageSkipsCameraToGray) {
  dng_host host;
  const dng_rect_int32 r(0, 0, 20, 30);
  std::vector<uint16_t> data(600);
  // The ramp ends at 59900 and so fits 16 bits without wrapping.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint16_t(i * 100);
  auto source = Image16(host, r, 1, data);
  // No camera-to-gray stage is given: a one-plane source needs none.
  auto gray = MakeFillLightGrayImage(host, *source, nullptr,
                                     dng_1d_identity::Get(), 0.01);
  ASSERT_EQ(gray->Planes(), 1u);
  const std::vector<uint16_t> out = Read16(*gray);
  // One percent of 600 is six pixels at either end, so the first and last pixels lie inside the
  // tails and reach the limits.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out.back(), 65535);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i], out[i - 1]);
}

TEST(FillLightFunction, GainsOfFillLight50) {
  fk_fill_light_function f(50, 0);
  // The result is a gain, not a pixel value: black is raised about 3.67 times, and the gain has
  // come down to one at white.
  EXPECT_NEAR(f.Evaluate(0.0), 3.6667, 1e-3);
  EXPECT_NEAR(f.Evaluate(1.0), 1.0, 1e-12);
  fk_fill_light_function none(0, 0);
  for (double x : {0.0, 0.1, 0.5, 1.0})
    EXPECT_NEAR(none.Evaluate(x), 1.0, 1e-12);
  // With 1.0 as second argument the input comes back unchanged, bit for bit.
  EXPECT_EQ(fk_fill_light_function::CompressHighlights(0.5, 1.0), 0.5);
}

TEST(FillLightStage, GainTablesOfFillLight50) {
  dng_host host;
  fk_adjust_set set;
  set.SetParam(kAdjustFillLight, 50);
  // The pixel values do not matter here; the tables are read and no pipe is run.
  std::vector<uint16_t> data(16, 0);
  fk_stage_fill_light s16(Image16(host, dng_rect_int32(0, 0, 4, 4), 1, data));
  s16.BuildGainTable(host, set, 0, 0);
  // With 14 fraction bits a gain of one is 16384. The largest gain, 3.6667, becomes about 60075
  // and fits 16 bits; with 15 bits it would not.
  EXPECT_EQ(s16.Bits(), 14u);
  EXPECT_NEAR(s16.Table()[0] / 16384.0, 3.6667, 1e-3);
  EXPECT_EQ(s16.Table()[65535], 16384);
  // The table can be built without a fill image, as null is passed for it here.
  fk_stage_fill_light_32 s32(host.Allocator(), fk_local_corrections(),
                             fk_mask_set(dng_rect_int32(0, 0, 4, 4), 1.0),
                             nullptr);
  s32.BuildGainTable(host, set, 0, 0);
  // The float table stores gains as they are, with no scaling to undo.
  EXPECT_NEAR(s32.Table()[0], 3.6667, 1e-3);
  EXPECT_NEAR(s32.Table()[65535], 1.0, 1e-6);
}

TEST(FillLightStage, InstallerAppendsNothingWithoutWork) {
  dng_host host;
  std::unique_ptr<fk_negative> negative = fk_negative::Make(host);
  fk_params params;
  params.fAdjust.SetParam(kAdjustFillLight, 0);
  fk_pipe pipe;
  fk_render_context context(host, pipe, *negative, params, 0);
  AppendFillLightStage(context, 0, 0);
  // With fill light at 0 and no local corrections, the call must leave the pipe empty and set up
  // no channel cache either.
  EXPECT_EQ(pipe.StageCount(), 0u);
  EXPECT_FALSE(context.HasChannelCache());
}

// One local exposure correction (its mask is never rendered here).
fk_local_corrections OneExposureCorrection() {
  fk_local_corrections c;
  fk_local_correction correction;
  // Makes the correction count as exposure work. The 0.5 does not set the factor expected below,
  // as ConstantExposure supplies the mask amount itself.
  correction.SetParameter(0, 0.5f);
  c.List(fk_local_corrections::kPaintBased).Append(correction);
  return c;
}

// Answers the mask question with one fixed amount for whatever area is asked, so local exposure
// can be tested without a rendered mask. A null fill image leaves fill light out.
class ConstantExposure : public fk_stage_fill_light_32 {
 public:
  ConstantExposure(dng_memory_allocator& a, std::unique_ptr<dng_image> fill,
                   float amount)
      : fk_stage_fill_light_32(a, OneExposureCorrection(),
                               fk_mask_set(dng_rect_int32(0, 0, 1, 1), 1.0),
                               std::move(fill)),
        fAmount(amount) {}
  bool MaskAmountInArea(uint32_t, const dng_rect_int32&,
                        float& amount) const override {
    amount = fAmount;
    return true;
  }
  float fAmount;
};

// Takes the data by value, which gives BufferOver a writable array; the image has three planes
// whatever the caller does.
std::unique_ptr<dng_image> ImageFloat(dng_host& host, const dng_rect_int32& r,
                                      std::vector<float> data) {
  auto image = host.MakeImage(r, 3, kPixelType_real32);
  image->StorePixels(BufferOver(r, 3, kPixelType_real32, data.data()));
  return image;
}

TEST(FillLightStage, LocalExposureOfAQuarterDoublesAndCaps) {
  dng_host host;
  const dng_rect_int32 r(0, 0, 3, 5);
  std::vector<float> in(45);
  // Three planes of 15 pixels, each a ramp from 0 to 1 in steps of 1/14.
  for (size_t i = 0; i < in.size(); ++i) in[i] = float(i % 15) / 14.0f;
  auto source = ImageFloat(host, r, in);
  auto dst = host.MakeImage(r, 3, kPixelType_real32);
  fk_adjust_set set;
  set.SetParam(kAdjustFillLight, 0);
  for (float amount : {0.25f, 0.0f}) {
    fk_pipe pipe;
    pipe.Append(std::make_unique<fk_stage_get_image>(*source));
    auto stage =
        std::make_unique<ConstantExposure>(host.Allocator(), nullptr, amount);
    stage->BuildGainTable(host, set, 0, 0);
    // Without a fill image the stage still has work to do, and that work is local exposure alone.
    EXPECT_FALSE(stage->HasFill());
    EXPECT_TRUE(stage->LocalExposure());
    pipe.Append(std::move(stage));
    // A local object, so it is appended without handing ownership to the pipe.
    fk_stage_put_image put(*dst, false);
    pipe.Append(&put, false);
    // Asks for float buffers at both ends, so the values are not rounded to 16 bits on the way.
    pipe.Run(host, r, kPipeBufferKind32, kPipeBufferKind32);
    std::vector<float> out(45);
    dng_pixel_buffer b = BufferOver(r, 3, kPixelType_real32, out.data());
    dst->FetchPixels(b);
    const float factor = amount == 0.25f ? 2.0f : 1.0f;
    // Doubling is exact in binary floats, so equality can be demanded. At step 7 of the ramp 0.5
    // becomes 1, and the steps after it are held at 1. An amount of 0 must return the input
    // untouched.
    for (size_t i = 0; i < in.size(); ++i)
      EXPECT_EQ(out[i], std::fmin(in[i] * factor, 1.0f)) << i;
  }
}

TEST(FillLightStage, SixteenBitAndFloatStagesAgree) {
  dng_host host;
  const dng_rect_int32 r(0, 0, 24, 40);
  std::vector<uint16_t> fill(24 * 40), rgb(3 * 24 * 40);
  fktest::Noise n(5);
  // The last value is 959 x 68 = 65212, so the ramp covers nearly the whole gray range without
  // wrapping.
  for (size_t i = 0; i < fill.size(); ++i) fill[i] = uint16_t(i * 68);
  // Staying below 40000 leaves room for gains up to about 1.6 before the 16-bit limit is met.
  for (uint16_t& v : rgb) v = uint16_t(n.Next() % 40000);
  auto source = Image16(host, r, 3, rgb);
  fk_adjust_set set;
  set.SetParam(kAdjustFillLight, 50);
  std::vector<uint16_t> results[2];
  for (int kind = 0; kind < 2; ++kind) {
    auto dst = host.MakeImage(r, 3, kPixelType_uint16);
    fk_pipe pipe;
    pipe.Append(std::make_unique<fk_stage_get_image>(*source));
    if (kind == 0) {
      auto s = std::make_unique<fk_stage_fill_light>(Image16(host, r, 1, fill));
      s->BuildGainTable(host, set, 0, 0);
      pipe.Append(std::move(s));
    } else {
      // No local corrections are given, so fill light is the one effect to be compared with the
      // 16-bit stage.
      auto s = std::make_unique<fk_stage_fill_light_32>(
          host.Allocator(), fk_local_corrections(), fk_mask_set(r, 1.0),
          Image16(host, r, 1, fill));
      s->BuildGainTable(host, set, 0, 0);
      pipe.Append(std::move(s));
    }
    fk_stage_put_image put(*dst, false);
    pipe.Append(&put, false);
    pipe.Run(host, r);
    results[kind] = Read16(*dst);
  }
  int lifted = 0;
  for (size_t i = 0; i < rgb.size(); ++i) {
    // The two round at different points, so a difference of up to two levels is accepted.
    ASSERT_NEAR(results[0][i], results[1][i], 2) << i;
    if (results[0][i] > rgb[i]) ++lifted;
  }
  // Guards against both stages agreeing because neither did anything: more than 100 of the 2880
  // samples must have become brighter.
  EXPECT_GT(lifted, 100);
}

TEST(ProcessVersion, ModernFromFiveSevenOn) {
  fk_params a, b;
  a.fAdjust.fProcessVersion.SetWord(0x05070000);
  b.fAdjust.fProcessVersion.SetWord(0x05000000);
  EXPECT_TRUE(fk_params::HasModernProcessVersion(a));
  EXPECT_FALSE(fk_params::HasModernProcessVersion(b));
  EXPECT_TRUE(ProcessVersionClassChanged(a, b));
  // The largest possible word is not modern, so a bare comparison with the lower limit would not
  // be enough.
  b.fAdjust.fProcessVersion.SetWord(0xFFFFFFFF);
  EXPECT_FALSE(fk_params::HasModernProcessVersion(b));
  // The two versions differ but fall in the same class, and that does not count as a change.
  b.fAdjust.fProcessVersion.SetWord(0x06000000);
  EXPECT_FALSE(ProcessVersionClassChanged(a, b));
}

TEST(FillLightGray, AffectedAreaIsTheBilateralReach) {
  dng_host host;
  // The rectangle is top, left, bottom, right: 100 high and 500 wide, so the width below is 0.02 x
  // 500 = 10.
  auto image =
      host.MakeImage(dng_rect_int32(0, 0, 100, 500), 1, kPixelType_uint16);
  const dng_rect_int32 area(50, 50, 60, 60);
  const dng_rect_int32 a = FillLightAffectedArea(*image, area);
  // Spatial width 0.02 x the longer side.
  EXPECT_EQ(a, BilateralAffectedArea(*image, area, 10.0));
  // The intersection equals the area only if the result contains it.
  EXPECT_EQ(IntersectRects(a, area), area);
  EXPECT_GT(a.W(), area.W());
  // Starting from the whole image, the reach is cut off at the image bounds.
  EXPECT_EQ(FillLightAffectedArea(*image, dng_rect_int32(0, 0, 100, 500)),
            image->Bounds());
}

TEST(FillLightGray, SmoothingKeepsFlatAreasAndEdgesAndRemovesGrain) {
  dng_host host;
  const dng_rect_int32 bounds(0, 0, 120, 200);
  dng_simple_image gray(bounds, 1, kPixelType_uint16, DefaultMemoryAllocator());
  dng_simple_image smooth(bounds, 1, kPixelType_uint16,
                          DefaultMemoryAllocator());
  dng_pixel_buffer in;
  // Gives direct access to the image's own memory, so the loops below fill the image itself.
  gray.GetPixelBuffer(in);
  // Left half dark with a fine checker of +-1000, right half bright.
  for (int32_t r = 0; r < 120; ++r)
    for (int32_t c = 0; c < 200; ++c)
      *in.DirtyPixel_uint16(r, c) =
          c < 100 ? uint16_t(10000 + ((r + c) % 2 ? 1000 : -1000)) : 50000;
  SmoothFillLightImage(host, gray, smooth, bounds);
  dng_pixel_buffer out;
  smooth.GetPixelBuffer(out);
  // The grain is gone inside the dark half, the bright half stays flat and
  // the edge between them keeps most of its height.
  for (int32_t r = 40; r < 80; ++r) {
    // Columns 50 and 51 hold opposite checker values, 9000 and 11000, and both have to settle near
    // their mean of 10000. They lie far from the edge at column 100, so the bright half has no
    // part in it.
    EXPECT_NEAR(*out.ConstPixel_uint16(r, 50), 10000, 150) << r;
    EXPECT_NEAR(*out.ConstPixel_uint16(r, 51), 10000, 150) << r;
    EXPECT_NEAR(*out.ConstPixel_uint16(r, 150), 50000, 150) << r;
    // Compares columns close to either side of the edge. The step was 40000 high, and three
    // quarters of it must remain.
    EXPECT_GT(int32_t(*out.ConstPixel_uint16(r, 102)) -
                  int32_t(*out.ConstPixel_uint16(r, 97)),
              30000)
        << r;
  }
}

}  // namespace fill_light_test
