/*
 * Checks the radial vignette opcode from its gain polynomial, through parsing and the fixed-point
 * gain table, to corrected pixels. Terms and VignetteBytes supply the same parameters as an object
 * and as a byte stream, so building and reading can be held to the same limits. Tests of the
 * table, the bits or the steps call Prepare before reading them, while tests of pixel values call
 * Apply on an image. Refusals are compared as error codes caught by ErrorOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "dng/opcodes/dng_vignette.h"
#include "opcode_test_util.h"

using namespace optest;

namespace vignette_test {

// The centre is given as v, then h, in fractions of the image size. The number of terms is left
// free so that a test can pass too few.
dng_radial_vignette_terms Terms(std::vector<double> k, double v = 0.5,
                                double h = 0.5) {
  return dng_radial_vignette_terms(k, dng_point_real64(v, h));
}

// Prepares an opcode for an image as the in-place task would.
void Prepare(dng_opcode_FixVignetteRadial& opcode, Fixture& f,
             const dng_rect_int32& bounds, uint32_t planes = 1) {
  // The pixel type has to be the signed one: PlanesUpToFour shows that kPixelType_uint16 is
  // refused.
  opcode.PrepareBuffers(*f.negative, 1, dng_point_int32(256, 256), bounds,
                        planes, kPixelType_int16, f.host.Allocator());
}

// size is written as given, not worked out from values, so the caller must keep the two in step.
// Five terms and two centre coordinates make the accepted 56 bytes.
Bytes VignetteBytes(uint32_t size, std::vector<double> values) {
  Bytes b;
  b.U32(0).U32(0).U32(size);
  for (double x : values) b.F64(x);
  return b;
}

TEST(DngVignette, TermsAndFunction) {
  dng_radial_vignette_terms zero;
  EXPECT_TRUE(zero.IsValid());
  EXPECT_TRUE(zero.AllTermsZero());
  EXPECT_EQ(zero.fCentre, dng_point_real64(0.5, 0.5));

  const dng_vignette_radial_function g(Terms({1, 2, 3, 4, 5}));
  // The argument is the squared radius, so k[0] weighs r^2 and k[1] weighs r^4. At 1 the gain is 1
  // + 1 + 2 + 3 + 4 + 5 = 16.
  EXPECT_DOUBLE_EQ(g.Evaluate(0.0), 1.0);
  EXPECT_DOUBLE_EQ(g.Evaluate(1.0), 16.0);
  EXPECT_DOUBLE_EQ(g.Evaluate(0.5),
                   1 + 0.5 + 2 * 0.25 + 3 * 0.125 + 4 * 0.0625 + 5 * 0.03125);

  const dng_vignette_radial_function four(Terms({1, 2, 3, 4}));
  EXPECT_EQ(ErrorOf([&] { four.Evaluate(0.5); }), dng_error_program);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Terms({1, 2, 3, 4}).IsValid());
  EXPECT_FALSE(Terms({0, 0, 0, 0, 0}, -0.1).IsValid());
  EXPECT_FALSE(Terms({0, 0, 0, 0, 0}, 0.5, 1.5).IsValid());
  EXPECT_FALSE(Terms({0, 0, 0, 0, 0}, nan).IsValid());
  EXPECT_FALSE(Terms({0, nan, 0, 0, 0}).IsValid());
  EXPECT_FALSE(
      Terms({0, 0, std::numeric_limits<double>::infinity(), 0, 0}).IsValid());
  EXPECT_TRUE(Terms({0, 0, 0, 0, 0}, 1.0, 0.0).IsValid());
}

TEST(DngVignette, ReadingChecksSizeAndTerms) {
  struct Case {
    uint32_t size;
    std::vector<double> values;
    int32_t error;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Apart from the 48, the sizes are right, so those refusals come from the values: a centre
  // outside 0 to 1, or a term that is not a number.
  const Case cases[] = {
      {56, {0.1, 0, 0, 0, 0, 0.5, 0.5}, 0},
      {48, {0.1, 0, 0, 0, 0, 0.5}, dng_error_malformed},
      {56, {0.1, 0, 0, 0, 0, -0.1, 0.5}, dng_error_malformed},
      {56, {0.1, 0, 0, 0, 0, 0.5, 1.01}, dng_error_malformed},
      {56, {nan, 0, 0, 0, 0, 0.5, 0.5}, dng_error_malformed},
  };
  for (const Case& c : cases) {
    OpcodeStream s(VignetteBytes(c.size, c.values));
    EXPECT_EQ(ErrorOf([&] { dng_opcode_FixVignetteRadial x(*s.stream); }),
              c.error)
        << c.size;
  }
  // Centre h comes first in the file.
  OpcodeStream s(VignetteBytes(56, {1, 2, 3, 4, 5, 0.25, 0.75}));
  dng_opcode_FixVignetteRadial opcode(*s.stream);
  EXPECT_EQ(opcode.Terms().fCentre, dng_point_real64(0.75, 0.25));
  // The comparison starts 8 bytes in, past the two leading 32-bit words, so the size word is the
  // first thing compared.
  const std::vector<uint8_t> written = ParametersOf(opcode);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), s.bytes.begin() + 8));

  EXPECT_EQ(ErrorOf([&] {
              dng_opcode_FixVignetteRadial x(Terms({0, 0, 0, 0, 0}, 2.0), 0);
            }),
            dng_error_malformed);
}

TEST(DngVignette, AllZeroTermsAreSkipped) {
  Fixture f;
  dng_opcode_FixVignetteRadial opcode(dng_radial_vignette_terms(), 0);
  EXPECT_TRUE(opcode.HasNoEffect());
  EXPECT_FALSE(opcode.ShouldApply(f.host, *f.negative));
  dng_opcode_FixVignetteRadial some(Terms({0, 0, 0, 0, 0.5}), 0);
  EXPECT_TRUE(some.ShouldApply(f.host, *f.negative));
}

TEST(DngVignette, OutputBitsFollowTheLargestEndGain) {
  Fixture f;
  struct Case {
    std::vector<double> k;
    uint32_t bits;
  };
  // The bits are the fraction bits of a 16-bit gain. The ends are g(0) = 1 and g(1) = 1 + k[0]; a
  // largest end gain of 1 leaves 15 bits, 2 leaves 14 and 4 leaves 13, where 4 * 8192 = 32768
  // still fits. A gain falling to 0.5 keeps 15 because g(0) is still 1.
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 15},
      {{-0.5, 0, 0, 0, 0}, 15},
      {{1, 0, 0, 0, 0}, 14},
      {{3, 0, 0, 0, 0}, 13},
  };
  for (const Case& c : cases) {
    dng_opcode_FixVignetteRadial opcode(Terms(c.k), 0);
    Prepare(opcode, f, dng_rect_int32(0, 0, 10, 10));
    EXPECT_EQ(opcode.TableOutputBits(), c.bits);
  }
  dng_opcode_FixVignetteRadial opcode(Terms({1, 0, 0, 0, 0}), 0);
  Prepare(opcode, f, dng_rect_int32(0, 0, 10, 10));
  // With 14 fraction bits a gain of 1 is 16384. Entry i stands for a squared radius of i / 65536,
  // so the middle entry is 1.5 * 16384 = 24576.
  EXPECT_EQ(opcode.GainTable()[0], 16384);
  EXPECT_EQ(opcode.GainTable()[32768], 24576);
  EXPECT_EQ(opcode.GainTable()[65536], 32768);
}

TEST(DngVignette, GainsBeyondSixteenBitsSaturate) {
  Fixture f;
  // g(x) = 1 + 1e6 x (1 - x): 1 at both ends, huge in between.
  dng_opcode_FixVignetteRadial opcode(Terms({1e6, -1e6, 0, 0, 0}), 0);
  Prepare(opcode, f, dng_rect_int32(0, 0, 10, 10));
  EXPECT_EQ(opcode.TableOutputBits(), 15u);
  EXPECT_EQ(opcode.GainTable()[0], 32768);
  // The middle gain is 1 + 1000000 * 0.25 = 250001. The bits follow from the ends alone, so this
  // entry has to be held at 65535 instead of wrapping.
  EXPECT_EQ(opcode.GainTable()[32768], 65535);
  EXPECT_EQ(opcode.GainTable()[65536], 32768);
}

TEST(DngVignette, Geometry) {
  Fixture f;
  dng_opcode_FixVignetteRadial opcode(Terms({1, 0, 0, 0, 0}), 0);
  // 3000 x 4000 centred: the normalising radius is 2500 pixels.
  Prepare(opcode, f, dng_rect_int32(0, 0, 3000, 4000));
  // Steps are fixed point with 32 fraction bits: one pixel is 1/2500 of the radius, about 1717987
  // units. The origin is the left edge, 2000 pixels from the centre, plus half a step to reach the
  // first pixel's centre.
  const int64_t step = int64_t(std::llround(4294967296.0 / 2500.0));
  EXPECT_EQ(opcode.StepH(), step);
  EXPECT_EQ(opcode.StepV(), step);
  EXPECT_EQ(
      opcode.OriginH(),
      int64_t(std::llround(-2000.0 / 2500.0 * 4294967296.0)) + (step >> 1));

  // The same shape a hundred times smaller, checked against the squared
  // radius of each pixel's centre.
  auto image = f.Image(30, 40);
  image->FillConstant(10000, image->Bounds());
  opcode.Apply(f.host, *f.negative, image);
  // The radius is 25 here. Pixel (0, 0) has offsets -14.5 and -19.5, so its squared radius is
  // 0.3364 + 0.6084 = 0.9448 and 10000 becomes 19448.
  auto want = [](int32_t r, int32_t c) {
    const double y = (r + 0.5 - 15.0) / 25.0;
    const double x = (c + 0.5 - 20.0) / 25.0;
    return 10000.0 * (1.0 + x * x + y * y);
  };
  for (auto [r, c] : {std::pair{0, 0}, {29, 39}, {15, 20}, {15, 0}, {3, 31}})
    EXPECT_NEAR(Get16(*image, r, c), want(r, c), 2.0) << r << "," << c;
}

TEST(DngVignette, PixelAspectRatioStretchesRows) {
  Fixture f;
  // Pixels twice as wide as high: rows count half.
  f.negative->SetDefaultScale(dng_ratio_u32(2, 1), dng_ratio_u32(1, 1));
  ASSERT_DOUBLE_EQ(f.negative->PixelAspectRatio(), 2.0);
  dng_opcode_FixVignetteRadial opcode(Terms({1, 0, 0, 0, 0}), 0);
  Prepare(opcode, f, dng_rect_int32(0, 0, 100, 100));
  EXPECT_NEAR(double(opcode.StepV()) / double(opcode.StepH()), 0.5, 1e-7);
}

TEST(DngVignette, SaturatesAndScalesSamples) {
  // A one-pixel image with the centre at its corner: the pixel centre sits
  // at a squared radius of 1/4.
  struct Case {
    double k0;
    uint16_t sample;
    uint16_t want;
    int tolerance;
  };
  const Case cases[] = {
      {2.0, 60000, 65535, 0},   // gain 1.5
      {-0.4, 60000, 54000, 3},  // gain 0.9
      {2.0, 20000, 30000, 3},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The far corner has a squared distance of 2 and the pixel centre one of 0.5, which gives the
    // 1/4. With k0 = 2 the gain is 1.5: 20000 becomes 30000, while 60000 would reach 90000 and
    // stops at 65535.
    dng_opcode_FixVignetteRadial opcode(Terms({c.k0, 0, 0, 0, 0}, 0, 0), 0);
    auto image = f.Image(1, 1);
    Set16(*image, 0, 0, c.sample);
    opcode.Apply(f.host, *f.negative, image);
    EXPECT_NEAR(Get16(*image, 0, 0), c.want, c.tolerance) << c.k0;
  }
}

TEST(DngVignette, PlanesUpToFour) {
  Fixture f;
  dng_opcode_FixVignetteRadial opcode(Terms({1, 0, 0, 0, 0}), 0);
  auto image = f.Image(8, 8, 4);
  image->FillConstant(1000, image->Bounds());
  opcode.Apply(f.host, *f.negative, image);
  for (uint32_t p = 0; p < 4; ++p)
    EXPECT_EQ(Get16(*image, 0, 0, p), Get16(*image, 0, 0, 0));
  // Equal planes would also result if nothing had been applied, so the last plane is checked for a
  // change.
  EXPECT_GT(Get16(*image, 0, 0, 3), 1000);

  EXPECT_EQ(ErrorOf([&] { Prepare(opcode, f, dng_rect_int32(0, 0, 8, 8), 5); }),
            dng_error_program);
  EXPECT_EQ(ErrorOf([&] {
              opcode.PrepareBuffers(*f.negative, 1, dng_point_int32(8, 8),
                                    dng_rect_int32(0, 0, 8, 8), 1,
                                    kPixelType_uint16, f.host.Allocator());
            }),
            dng_error_malformed);
}

}  // namespace vignette_test
