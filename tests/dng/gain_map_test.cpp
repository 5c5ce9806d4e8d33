/*
 * Checks the gain grid, the sampler that walks it along a row, and the opcode that multiplies
 * image samples by the interpolated gains. Grids are either built by Grid or parsed from the bytes
 * of GainMapBytes, and parsing happens in the opcode's constructor, so that is what the error
 * tests wrap. Spacing and origin are fractions of the bounds, and a pixel is evaluated at its
 * centre, (col + 0.5) / width. Gain reads the sampler's current column and Step moves it on by
 * one; InterpolatedGain computes the same value afresh and serves as the reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "dng/opcodes/dng_gain_map.h"
#include "opcode_test_util.h"

using namespace optest;

namespace gain_map_test {

// The gains are given row by row and copied straight into the grid's buffer without a check, so
// the list must not hold more than rows * cols * planes values.
std::unique_ptr<dng_gain_grid> Grid(dng_host& host, int32_t rows, int32_t cols,
                                    uint32_t planes, dng_point_real64 spacing,
                                    dng_point_real64 origin,
                                    std::initializer_list<float> gains) {
  auto grid = std::make_unique<dng_gain_grid>(
      host.Allocator(), dng_point_int32(rows, cols), spacing, origin, planes);
  float* g = grid->Gains();
  for (float x : gains) *g++ = x;
  return grid;
}

// A grid's parameter bytes with its area, count first.
Bytes GainMapBytes(int32_t pointsV, int32_t pointsH, double spacingV,
                   double spacingH, double originV, double originH,
                   uint32_t planes, uint32_t gainCount) {
  Bytes b;
  // The second word holds the flags and the third the size of the parameters: 32 bytes of area, 8
  // for the two point counts, 32 for the four doubles and 4 for the plane count make 76, followed
  // by 4 per gain.
  b.U32(0).U32(0).U32(76 + 4 * gainCount).Area(0, 0, 0, 0);
  b.U32(uint32_t(pointsV)).U32(uint32_t(pointsH));
  b.F64(spacingV).F64(spacingH).F64(originV).F64(originH).U32(planes);
  // The gains count up from 1, so the first point always has gain 1.
  for (uint32_t i = 0; i < gainCount; ++i) b.F32(1.0f + float(i));
  return b;
}

TEST(DngGainGrid, TwoColumnsInterpolateAcrossTheWidth) {
  dng_host host;
  auto grid = Grid(host, 1, 2, 1, {1, 1}, {0, 0}, {1.0f, 3.0f});
  const dng_rect_int32 bounds(0, 0, 10, 100);
  dng_gain_grid_sampler sampler(*grid, bounds, 4, 0, 0);
  // The centre of column 0 is at 0.5 / 100 = 0.005 of the way from gain 1 to gain 3.
  EXPECT_NEAR(sampler.Gain(), 1.0 + 0.005 * 2.0, 1e-6);
  float previous = sampler.Gain();
  for (int32_t col = 1; col < 100; ++col) {
    // The sampler already stands on column 0 when built, so it steps before each later column is
    // read.
    sampler.Step();
    EXPECT_NEAR(sampler.Gain() - previous, 2.0 / 100.0, 1e-5) << col;
    previous = sampler.Gain();
    EXPECT_NEAR(sampler.Gain(), grid->InterpolatedGain(4, col, 0, bounds),
                1e-5);
  }
  // The last column's centre is at 99.5 / 100 = 0.995.
  EXPECT_NEAR(previous, 1.0 + 0.995 * 2.0, 1e-5);
}

TEST(DngGainGrid, OutsideTheGridHoldsTheBorderGains) {
  dng_host host;
  // Columns at 0.25 and 0.5 of the width; rows at 0.5 and 0.75.
  auto grid =
      Grid(host, 2, 2, 1, {0.25, 0.25}, {0.5, 0.25}, {1.0f, 2.0f, 3.0f, 4.0f});
  // Pixel n lies at (n + 0.5) / 100. Row 62 is at 0.625, halfway between the grid rows at 0.5 and
  // 0.75, so at the left edge its gain is 1 + 0.5 * 2 = 2.
  const dng_rect_int32 bounds(0, 0, 100, 100);
  // Above and left of the grid: gain (0, 0).
  EXPECT_FLOAT_EQ(grid->InterpolatedGain(0, 0, 0, bounds), 1.0f);
  // Below and right: gain (1, 1).
  EXPECT_FLOAT_EQ(grid->InterpolatedGain(99, 99, 0, bounds), 4.0f);
  // Left of the grid on the middle row interpolates the rows only.
  EXPECT_NEAR(grid->InterpolatedGain(62, 3, 0, bounds),
              1.0 + (62.5 / 100 - 0.5) / 0.25 * 2.0, 1e-5);

  // A sampler walking the row meets the same values as fresh evaluations.
  dng_gain_grid_sampler sampler(*grid, bounds, 62, 0, 0);
  // The walk starts left of the grid, crosses it between 0.25 and 0.5 and ends right of it, so
  // Step has to handle both borders.
  for (int32_t col = 0; col < 100; ++col, sampler.Step())
    EXPECT_NEAR(sampler.Gain(), grid->InterpolatedGain(62, col, 0, bounds),
                1e-5)
        << col;
}

TEST(DngGainGrid, SinglePointIgnoresPlacement) {
  Fixture f;
  // A negative or zero spacing is malformed in a larger grid, as the next test shows. With one
  // point there is nothing to space, so the values are accepted and replaced by spacing 1 and
  // origin 0.
  OpcodeStream s(GainMapBytes(1, 1, -7.0, 0.0, 1e9, -3.0, 1, 1));
  dng_opcode_GainMap opcode(f.host, *s.stream);
  EXPECT_EQ(opcode.Grid().Spacing(), dng_point_real64(1.0, 1.0));
  EXPECT_EQ(opcode.Grid().Origin(), dng_point_real64(0.0, 0.0));
  const dng_rect_int32 bounds(0, 0, 50, 50);
  for (int32_t r : {0, 25, 49})
    EXPECT_FLOAT_EQ(opcode.Grid().InterpolatedGain(r, r, 0, bounds), 1.0f);
}

TEST(DngGainGrid, ReadRejectsUnusableGrids) {
  const double inf = std::numeric_limits<double>::infinity();
  // NaN compares false with everything, so a check for spacing <= 0 alone would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int32_t pv, ph;
    double sv, sh, ov, oh;
    uint32_t planes;
    int32_t error;
  };
  // The first row is valid, and error 0 means that parsing succeeded. Each other row changes a
  // single field of it, so a failure points to the check for that field.
  const Case cases[] = {
      {2, 2, 0.5, 0.5, 0.0, 0.0, 1, 0},
      {0, 2, 0.5, 0.5, 0.0, 0.0, 1, dng_error_malformed},
      {2, 2, 0.5, 0.0, 0.0, 0.0, 1, dng_error_malformed},
      {2, 2, 0.5, 0.5, 0.0, 0.0, 0, dng_error_malformed},
      {2, 2, -0.5, 0.5, 0.0, 0.0, 1, dng_error_malformed},
      // Placement must be finite.
      {2, 2, inf, 0.5, 0.0, 0.0, 1, dng_error_malformed},
      {2, 2, 0.5, nan, 0.0, 0.0, 1, dng_error_malformed},
      {2, 2, 0.5, 0.5, nan, 0.0, 1, dng_error_malformed},
      {2, 2, 0.5, 0.5, 0.0, -inf, 1, dng_error_malformed},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The gain data matches the stated dimensions, which leaves the bad field, and not a size
    // mismatch, as the reason for rejection. Negative dimensions count as 0.
    const uint32_t count =
        uint32_t(std::max(c.pv, 0) * std::max(c.ph, 0)) * c.planes;
    OpcodeStream s(
        GainMapBytes(c.pv, c.ph, c.sv, c.sh, c.ov, c.oh, c.planes, count));
    EXPECT_EQ(ErrorOf([&] { dng_opcode_GainMap x(f.host, *s.stream); }),
              c.error)
        << c.pv << " " << c.sh << " " << c.ov;
  }

  // A parameter count one byte longer than the grid.
  Fixture f;
  Bytes longer = GainMapBytes(1, 2, 1, 1, 0, 0, 1, 2);
  // Byte 11 is the low byte of the big-endian parameter size, which goes from 84 to 85. The two
  // bytes appended next make sure the stream really holds the extra one.
  longer.fData[11] += 1;
  longer.U16(0);
  OpcodeStream ls(longer);
  EXPECT_EQ(ErrorOf([&] { dng_opcode_GainMap x(f.host, *ls.stream); }),
            dng_error_malformed);

  // A grid larger than 4 GB, or than the bytes there are.
  OpcodeStream huge(GainMapBytes(65536, 65536, 1, 1, 0, 0, 1, 0));
  // 65536 * 65536 is 2^32 points, which wraps to 0 in 32 bits and would then agree with the
  // declared size of 76. The size has to be computed in a wider type.
  EXPECT_EQ(ErrorOf([&] { dng_opcode_GainMap x(f.host, *huge.stream); }),
            dng_error_malformed);
  // This grid needs 4,000,000 bytes of gains, but the declared size covers none.
  OpcodeStream big(GainMapBytes(1000, 1000, 1, 1, 0, 0, 1, 0));
  EXPECT_EQ(ErrorOf([&] { dng_opcode_GainMap x(f.host, *big.stream); }),
            dng_error_malformed);
}

TEST(DngGainGrid, FarAwayGridsStayDefined) {
  // Finite but extreme placements put grid coordinates far outside 32 bits.
  dng_host host;
  const dng_rect_int32 bounds(0, 0, 8, 8);
  // (0.5 + 1e300) / 1e-300 overflows even a double, and converting such a value to an integer
  // without clamping it first is undefined.
  auto right = Grid(host, 2, 2, 1, {1e-300, 1e-300}, {-1e300, -1e300},
                    {1.0f, 2.0f, 3.0f, 4.0f});
  auto left = Grid(host, 2, 2, 1, {1e-300, 1e-300}, {1e300, 1e300},
                   {1.0f, 2.0f, 3.0f, 4.0f});
  dng_gain_grid_sampler a(*right, bounds, 3, 0, 0);
  dng_gain_grid_sampler b(*left, bounds, 3, 0, 0);
  for (int32_t col = 0; col < 8; ++col, a.Step(), b.Step()) {
    // Seen from the first grid every pixel lies beyond the last point, gain (1, 1); from the
    // second, before the first point, gain (0, 0).
    EXPECT_FLOAT_EQ(a.Gain(), 4.0f);
    EXPECT_FLOAT_EQ(b.Gain(), 1.0f);
  }
}

TEST(DngGainMap, MultipliesSelectedSamples) {
  Fixture f;
  // One gain plane serves all three image planes.
  dng_opcode_GainMap opcode(dng_opcode_area(dng_rect_int32(), 0, 3, 1, 1),
                            Grid(f.host, 1, 1, 1, {1, 1}, {0, 0}, {2.0f}));
  auto image = f.Image(2, 2, 3, kPixelType_real32);
  // A gain of 2 turns 0.6 into 1.2, which is pinned to 1.0, and 0.3 into 0.6, so one image covers
  // both outcomes.
  FillWith<float>(*image, [](int32_t, int32_t c, uint32_t) {
    return c == 0 ? 0.6f : 0.3f;
  });
  // The opcode's area has an empty rectangle, which stands for the whole image: all four pixels
  // are expected to change.
  opcode.Apply(f.host, *f.negative, image);
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = 0; r < 2; ++r) {
      EXPECT_FLOAT_EQ(GetF(*image, r, 0, p), 1.0f);
      EXPECT_FLOAT_EQ(GetF(*image, r, 1, p), 0.6f);
    }

  // A gain of a half.
  dng_opcode_GainMap half(dng_opcode_area(),
                          Grid(f.host, 1, 1, 1, {1, 1}, {0, 0}, {0.5f}));
  auto single = f.Image(1, 1, 1, kPixelType_real32);
  SetF(*single, 0, 0, 0.6f);
  half.Apply(f.host, *f.negative, single);
  EXPECT_FLOAT_EQ(GetF(*single, 0, 0), 0.3f);
}

TEST(DngGainMap, ColumnPitchKeepsTheGainOfEachColumn) {
  Fixture f;
  auto withPitch = [&](uint32_t pitch) {
    // A column's gain depends on its place in the image, not on how many columns were treated
    // before it. With a pitch of 3 the sampler has to advance past the two skipped columns as
    // well.
    dng_opcode_GainMap opcode(
        dng_opcode_area(dng_rect_int32(0, 0, 1, 40), 0, 1, 1, pitch),
        Grid(f.host, 1, 3, 1, {1, 0.5}, {0, 0}, {0.5f, 1.0f, 0.25f}));
    auto image = f.Image(1, 40, 1, kPixelType_real32);
    // With no gain above 1 the products stay at or below 0.5, so pinning cannot hide a wrong gain.
    FillWith<float>(*image, [](int32_t, int32_t, uint32_t) { return 0.5f; });
    opcode.Apply(f.host, *f.negative, image);
    return image;
  };
  auto all = withPitch(1);
  auto every3 = withPitch(3);
  for (int32_t c = 0; c < 40; ++c) {
    if (c % 3 == 0)
      EXPECT_FLOAT_EQ(GetF(*every3, 0, c), GetF(*all, 0, c)) << c;
    else
      EXPECT_FLOAT_EQ(GetF(*every3, 0, c), 0.5f) << c;
  }
}

TEST(DngGainMap, WritesWhatItRead) {
  Fixture f;
  Bytes b;
  // The 12 gains are 2 rows * 3 columns * 2 planes. The corners of the area differ from one
  // another, so swapped fields would show.
  b.U32(0).U32(1).U32(76 + 4 * 12).Area(2, 3, 40, 50, 1, 2, 2, 3);
  b.U32(2).U32(3).F64(0.5).F64(0.25).F64(0.1).F64(-0.2).U32(2);
  for (int i = 0; i < 12; ++i) b.F32(0.5f + float(i) / 8);
  OpcodeStream s(b);
  dng_opcode_GainMap opcode(f.host, *s.stream);
  EXPECT_EQ(opcode.Flags(), 1u);
  EXPECT_EQ(opcode.Area(),
            dng_opcode_area(dng_rect_int32(2, 3, 40, 50), 1, 2, 2, 3));
  // The last point of the last plane is the twelfth gain, index 11: 0.5 + 11/8 = 1.875.
  EXPECT_FLOAT_EQ(opcode.Grid().Gain(1, 2, 1), 0.5f + 11.0f / 8);
  const std::vector<uint8_t> written = ParametersOf(opcode);
  // The written form starts at the parameter size, so the first two words of the input, 8 bytes,
  // are left out of the comparison.
  EXPECT_TRUE(std::equal(written.begin(), written.end(), b.fData.begin() + 8));
  // std::equal stops where the written bytes end, so this check is what catches truncated output.
  EXPECT_EQ(written.size(), b.fData.size() - 8);
}

}  // namespace gain_map_test
