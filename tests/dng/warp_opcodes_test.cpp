/*
 * Checks the rectilinear and fisheye warp opcodes at three levels: the parameter maths, the
 * reading and writing of parameters, and the filter that resamples an image. Rectilinear and
 * RectilinearBytes supply settings as an object and as a stream. Position tests ask
 * dng_filter_warp directly where a pixel is sampled, while image tests run Apply on ramps or
 * constant fills, whose values show what was read. The last tests cover source positions a hair
 * below a whole number, where splitting into pixel and fraction needs care.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dng/opcodes/dng_warp_opcodes.h"
#include "opcode_test_util.h"

namespace warp_opcodes_test {

using namespace optest;

dng_vector Vec(std::initializer_list<double> values) {
  dng_vector v(uint32_t(values.size()));
  uint32_t i = 0;
  for (double x : values) v[i++] = x;
  return v;
}

// The four slots get the same coefficients whatever planes says; planes is just the count passed
// on. With kt0 at 0, a radius r maps to kr0 * r + kr1 * r^3.
dng_warp_params_rectilinear Rectilinear(double kr0, double kr1 = 0.0,
                                        double kt0 = 0.0, uint32_t planes = 1,
                                        dng_point_real64 centre = {0.5, 0.5}) {
  dng_vector rad[4], tan[4];
  for (uint32_t p = 0; p < 4; ++p) {
    rad[p] = Vec({kr0, kr1, 0.0, 0.0});
    tan[p] = Vec({kt0, 0.0});
  }
  return dng_warp_params_rectilinear(planes, rad, tan, centre);
}

// WarpRectilinear parameters after the id, as a list stores them.
Bytes RectilinearBytes(uint32_t planes, double centreH = 0.5,
                       double centreV = 0.5, int32_t sizeDelta = 0) {
  Bytes b;
  b.U32(dngVersion_1_3_0_0).U32(0);  // version, flags
  // The size counts 4 bytes for the plane count, 48 for each plane's six doubles and 16 for the
  // centre, so 68 for one plane. sizeDelta changes the stated size but not the data that follows.
  b.U32(uint32_t(int32_t(20 + 48 * planes) + sizeDelta)).U32(planes);
  for (uint32_t p = 0; p < planes; ++p)
    b.F64(1.0).F64(0.0).F64(0.0).F64(0.0).F64(0.0).F64(0.0);
  b.F64(centreH).F64(centreV);
  return b;
}

TEST(WarpParams, IdentityAndNoEffect) {
  const dng_opcode_WarpRectilinear identity(Rectilinear(1.0), 0);
  EXPECT_TRUE(identity.HasNoEffect());
  EXPECT_EQ(identity.MinVersion(), dngVersion_1_3_0_0);

  EXPECT_FALSE(dng_opcode_WarpRectilinear(Rectilinear(1.01), 0).HasNoEffect());
  EXPECT_FALSE(
      dng_opcode_WarpRectilinear(Rectilinear(1.0, 0.0, 0.01), 0).HasNoEffect());

  const dng_warp_params_fisheye fisheye;
  EXPECT_FALSE(fisheye.IsIdentityAll());
  EXPECT_TRUE(fisheye.HasNoTangentialAll());
  // The fisheye model has no tangential part, and asking for its shift is a program error rather
  // than a shift of zero.
  EXPECT_EQ(ErrorOf([&] {
              fisheye.TangentialShift(0, 0.1, {0.1, 0.1}, {0.01, 0.01});
            }),
            dng_error_program);
}

TEST(WarpParams, StepsAndInverse) {
  const dng_warp_params_rectilinear identity;
  EXPECT_NEAR(identity.MaxSourceRadiusStep(0.1), 0.1, 1e-12);
  EXPECT_NEAR(identity.InverseRadius(0, 0.3), 0.3, 1e-9);

  // F(r) = r + 0.5 r^3 grows fastest at the end: F(1) - F(0.9).
  const dng_warp_params_rectilinear barrel = Rectilinear(1.0, 0.5);
  // The slope 1 + 1.5 r^2 rises with r, so the last interval is stretched most: 1.5 - 1.2645 =
  // 0.2355, against 0.1 without distortion.
  EXPECT_NEAR(barrel.MaxSourceRadiusStep(0.1),
              barrel.SourceRadius(0, 1.0) - barrel.SourceRadius(0, 0.9), 1e-12);
  EXPECT_NEAR(barrel.SourceRadius(0, barrel.InverseRadius(0, 0.7)), 0.7, 1e-9);

  const dng_warp_params_fisheye fisheye;
  EXPECT_EQ(ErrorOf([&] { fisheye.MaxSourceRadiusStep(0.0); }),
            dng_error_program);
}

TEST(WarpOpcodes, ReadWriteAndMalformedParameters) {
  {
    OpcodeStream s(RectilinearBytes(2, 0.25, 0.75));
    dng_opcode_WarpRectilinear op(*s.stream);
    EXPECT_EQ(op.Params().fPlanes, 2u);
    EXPECT_EQ(op.Params().fCentre.h, 0.25);
    EXPECT_EQ(op.Params().fCentre.v, 0.75);
    // Written back byte for byte.
    const std::vector<uint8_t> written = ParametersOf(op);
    EXPECT_EQ(written,
              std::vector<uint8_t>(s.bytes.begin() + 8, s.bytes.end()));
  }
  // The stated size matches the plane count except in the last case, so five planes and no planes
  // are refused for the count itself. A centre of exactly 1.0 is still inside the limits.
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"centre 1.0", RectilinearBytes(1, 1.0, 1.0), true},
      {"centre 1.0001", RectilinearBytes(1, 1.0001, 0.5), false},
      {"five planes", RectilinearBytes(5), false},
      {"no planes", RectilinearBytes(0), false},
      {"size one short", RectilinearBytes(1, 0.5, 0.5, -1), false},
  };
  for (const Case& c : cases) {
    OpcodeStream s(c.bytes);
    const int32_t error =
        ErrorOf([&] { dng_opcode_WarpRectilinear op(*s.stream); });
    EXPECT_EQ(error, c.ok ? 0 : dng_error_malformed) << c.name;
  }

  // The list reader builds the class for both ids.
  {
    Fixture f;
    // A list is a count, then each opcode's id followed by its parameters. A fisheye plane has
    // four radial doubles and no tangential ones, hence 32 bytes where a rectilinear plane takes
    // 48.
    Bytes list;
    Bytes fisheye;
    fisheye.U32(dngVersion_1_3_0_0)
        .U32(0)
        .U32(20 + 32)
        .U32(1)
        .F64(0.9)
        .F64(0)
        .F64(0)
        .F64(0)
        .F64(0.5)
        .F64(0.5);
    list.U32(2).U32(dngOpcode_WarpRectilinear).Append(RectilinearBytes(1));
    list.U32(dngOpcode_WarpFisheye).Append(fisheye);
    dng_stream stream(list.fData.data(), uint32_t(list.fData.size()));
    dng_opcode_sequence seq(1);
    seq.ReadFromStream(f.host, stream, uint32_t(list.fData.size()), 0);
    ASSERT_EQ(seq.Count(), 2u);
    EXPECT_NE(dynamic_cast<dng_opcode_WarpRectilinear*>(&seq.OpcodeAt(0)),
              nullptr);
    EXPECT_NE(dynamic_cast<dng_opcode_WarpFisheye*>(&seq.OpcodeAt(1)), nullptr);
  }
}

TEST(WarpOpcodes, CoefficientsMustBeFinite) {
  const double bad[] = {std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  // Both ways to make an opcode are tried, from parameters and from a stream. The rest of the data
  // is valid, so the refusal must come from x.
  for (double x : bad) {
    EXPECT_EQ(
        ErrorOf([&] { dng_opcode_WarpRectilinear op(Rectilinear(1.0, x), 0); }),
        dng_error_malformed);
    Bytes b;
    b.U32(dngVersion_1_3_0_0)
        .U32(0)
        .U32(20 + 32)
        .U32(1)
        .F64(x)
        .F64(0)
        .F64(0)
        .F64(0)
        .F64(0.5)
        .F64(0.5);
    OpcodeStream s(b);
    EXPECT_EQ(ErrorOf([&] { dng_opcode_WarpFisheye op(*s.stream); }),
              dng_error_malformed);
  }
}

TEST(FilterWarp, NormRadiusAndRadiusClamp) {
  Fixture f;
  f.negative->SetColorChannels(1);
  auto src = f.Image(3000, 4000);
  auto dst = f.Image(3000, 4000);
  dng_filter_warp warp(*src, *dst, *f.negative, Rectilinear(1.01).Clone());
  EXPECT_DOUBLE_EQ(warp.NormRadius(), 2500.0);
  EXPECT_DOUBLE_EQ(warp.Centre().v, 1500.0);
  EXPECT_DOUBLE_EQ(warp.Centre().h, 2000.0);

  // Pixel (0, 0) lies at normalised radius 1: 1.01 times its offset.
  const dng_point_real64 p = warp.SourcePosition({0.0, 0.0}, 0);
  // The offset from the centre is what gets scaled, so v is 1500 - 1515 = -15 and h is 2000 - 2020
  // = -20. A source position may therefore lie outside the image.
  EXPECT_NEAR(p.v, 1500.0 - 1.01 * 1500.0, 1e-9);
  EXPECT_NEAR(p.h, 2000.0 - 1.01 * 2000.0, 1e-9);

  // Beyond radius 1 the ratio stops at r2 = 1 while the offset keeps its
  // length.
  dng_filter_warp offCentre(*src, *dst, *f.negative,
                            Rectilinear(1.0, 0.1, 0.0, 1, {0.0, 0.0}).Clone());
  // With the centre at a corner the radius reaches the opposite corner, sqrt(3000^2 + 4000^2) =
  // 5000. The point asked for below is 10000 away, at normalised radius 2; without the clamp its
  // ratio would be 1 + 0.1 * 4 = 1.4 instead of 1.1.
  EXPECT_DOUBLE_EQ(offCentre.NormRadius(), 5000.0);
  const dng_point_real64 q = offCentre.SourcePosition({6000.0, 8000.0}, 0);
  EXPECT_NEAR(q.v, 1.1 * 6000.0, 1e-6);
  EXPECT_NEAR(q.h, 1.1 * 8000.0, 1e-6);
}

TEST(FilterWarp, PlaneCountMustSuitTheNegative) {
  Fixture f;
  f.negative->SetColorChannels(3);
  auto image = f.Image(8, 8, 3);
  // One plane of parameters can serve the three channels and three can match them one to one; two
  // can do neither.
  for (uint32_t planes : {1u, 3u}) {
    dng_opcode_WarpRectilinear op(Rectilinear(1.01, 0.0, 0.0, planes), 0);
    EXPECT_TRUE(op.AcceptsNegative(*f.negative)) << planes;
  }
  dng_opcode_WarpRectilinear two(Rectilinear(1.01, 0.0, 0.0, 2), 0);
  EXPECT_FALSE(two.AcceptsNegative(*f.negative));
  EXPECT_EQ(ErrorOf([&] { two.Apply(f.host, *f.negative, image); }),
            dng_error_malformed);

  dng_opcode_sequence list(3);
  list.Add(std::make_unique<dng_opcode_WarpRectilinear>(
      Rectilinear(1.01, 0.0, 0.0, 2), 0));
  EXPECT_EQ(ErrorOf([&] { list.ApplyAll(f.host, *f.negative, image); }),
            dng_error_malformed);
}

TEST(FilterWarp, ApplyScalesAboutTheCentre) {
  Fixture f;
  f.negative->SetColorChannels(1);
  const int32_t n = 41;
  auto image = f.Image(n, n);
  // A horizontal ramp: the warp's source column shows in the value.
  FillWith<uint16_t>(
      *image, [](int32_t, int32_t c, uint32_t) { return 1000 + c * 100; });

  dng_opcode_WarpRectilinear op(Rectilinear(1.25), 0);
  std::unique_ptr<dng_image> out = std::move(image);
  op.Apply(f.host, *f.negative, out);

  // Centre at column 20.5; column c samples 20.5 + 1.25 (c - 20.5).
  for (int32_t c : {10, 16, 20, 24, 30}) {
    // Column 10 samples 7.375, so about 1737.5 is expected. The chosen columns keep the kernel
    // inside the image, where the ramp is still linear.
    const double srcCol = 20.5 + 1.25 * (c - 20.5);
    EXPECT_NEAR(Get16(*out, 20, c), 1000 + srcCol * 100, 5.0) << c;
  }
  // Far columns read the repeated edge.
  EXPECT_EQ(Get16(*out, 20, 0), Get16(*out, 20, 1));
}

TEST(FilterWarp, HugeCoefficientsStayInsideTheImageWindow) {
  Fixture f;
  f.negative->SetColorChannels(1);
  auto src = f.Image(16, 16);
  auto dst = f.Image(16, 16);
  // A factor of 1e200 gives positions far beyond the range of an int32, so they have to be limited
  // before they become pixel bounds. The window reaches 2 pixels before and 3 after, hence the 5
  // extra in the tile size.
  dng_filter_warp warp(*src, *dst, *f.negative, Rectilinear(1e200).Clone());
  const dng_rect_int32 area = warp.SourceAreaFor(dng_rect_int32(0, 0, 4, 4));
  // At most the image plus the kernel window around it.
  EXPECT_GE(area.t, -2);
  EXPECT_GE(area.l, -2);
  EXPECT_LE(area.b, 16 + 3);
  EXPECT_LE(area.r, 16 + 3);
  const dng_point_int32 tile = warp.SourceTileSizeFor(dng_point_int32(4, 4));
  EXPECT_LE(tile.v, 16 + 5);
  EXPECT_LE(tile.h, 16 + 5);

  std::unique_ptr<dng_image> image = std::move(src);
  // A constant image gives 777 wherever the limited positions land, so this checks that the run
  // completes with usable weights, not where it samples.
  FillWith<uint16_t>(*image, [](int32_t, int32_t, uint32_t) { return 777; });
  dng_opcode_WarpRectilinear op(Rectilinear(1e200), 0);
  op.Apply(f.host, *f.negative, image);
  EXPECT_EQ(Get16(*image, 0, 0), 777);
  EXPECT_EQ(Get16(*image, 8, 8), 777);
}

}  // namespace warp_opcodes_test

namespace warp_opcodes_test {

TEST(FilterWarp, OnePlaneParametersServeEveryPlane) {
  optest::Fixture f;
  f.negative->SetColorChannels(3);
  auto image = f.Image(21, 21, 3);
  optest::FillWith<uint16_t>(*image, [](int32_t r, int32_t c, uint32_t p) {
    return 500 * (p + 1) + r * 40 + c * 90;
  });
  dng_opcode_WarpRectilinear op(Rectilinear(0.8), 0);
  std::unique_ptr<dng_image> out = std::move(image);
  op.Apply(f.host, *f.negative, out);
  ASSERT_EQ(out->Planes(), 3u);
  // The same mapping in each plane: planes keep their constant offsets.
  for (int32_t r : {3, 10, 17}) {
    for (int32_t c : {2, 10, 18}) {
      const int v0 = optest::Get16(*out, r, c, 0);
      EXPECT_NEAR(optest::Get16(*out, r, c, 1) - v0, 500, 1) << r << "," << c;
      EXPECT_NEAR(optest::Get16(*out, r, c, 2) - v0, 1000, 1) << r << "," << c;
    }
  }
  // Centre (10.5, 10.5): (10, 18) samples (10.1, 16.5).
  EXPECT_NEAR(optest::Get16(*out, 10, 18, 0), 500 + 40 * 10.1 + 90 * 16.5, 4);
}

}  // namespace warp_opcodes_test

namespace warp_opcodes_test {

// A list found by fuzzing: a rectilinear warp whose centre lies a hair
// from 0, so source positions fall a hair below 0 (as small as -9.4e-323),
// where the fraction rounds to 1.0; then an opcode of unknown id.
const char kTinyNegativeWarp[] =
    "0000000200000001010300000000000000000044000000013ff0000000000000"
    "00006e47ae147ba96d2d00506100000000000000000000000000020000000200"
    "0000013fae147b000000000000ae7e7b0000010000000000013800ff00000000"
    "0000000000000000";

// A lone last digit is ignored, since p[1] is then the terminator. p[0] is tested first, so the
// loop does not read past the end when the digits come in pairs.
std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> out;
  for (const char* p = hex; p[0] && p[1]; p += 2)
    out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

TEST(FilterWarp, PositionsJustBelowZeroStayInsideTheWeightTable) {
  const std::vector<uint8_t> bytes = FromHex(kTinyNegativeWarp);
  // 2 x 1 with four planes is where fuzzing met it.
  for (uint32_t planes : {1u, 3u, 4u}) {
    for (int32_t rows : {1, 2, 7, 64}) {
      for (int32_t cols : {1, 5, 64}) {
        SCOPED_TRACE(testing::Message()
                     << planes << " " << rows << "x" << cols);
        Fixture f;
        f.negative->SetColorChannels(planes);
        dng_opcode_sequence list(3);
        dng_stream stream(bytes.data(), uint32_t(bytes.size()));
        list.ReadFromStream(f.host, stream, uint32_t(bytes.size()), 0);
        // The opcode of unknown id is kept in the list and counted; just the first one, the warp,
        // is run below.
        ASSERT_EQ(list.Count(), 2u);
        auto image = f.Image(rows, cols, planes);
        FillWith<uint16_t>(*image, [](int32_t r, int32_t c, uint32_t p) {
          return 1000 + 10 * r + 7 * c + 100 * p;
        });
        // The floor of such a position is -1, and its fraction in double arithmetic is exactly
        // 1.0. Used as it stands, that fraction would select a weight phase one past the last.
        EXPECT_EQ(ErrorOf([&] {
                    list.OpcodeAt(0).Apply(f.host, *f.negative, image);
                  }),
                  0);
      }
    }
  }
}

TEST(FilterWarp, CarriedPhaseSamplesTheNextPixel) {
  // Centre at the top-left corner and a distortion too small to move
  // anything: every pixel samples itself, from positions that may land a
  // hair below a whole number.
  Fixture f;
  f.negative->SetColorChannels(1);
  auto image = f.Image(9, 9);
  FillWith<uint16_t>(*image, [](int32_t r, int32_t c, uint32_t) {
    return 500 + 40 * r + 3 * c;
  });
  // A fraction of 1.0 has to carry into the next pixel: floor -1 with a full fraction means pixel
  // 0 at phase 0. Landing one pixel off would change the value by 3 across columns or 40 across
  // rows, well over the tolerance of 1.
  dng_opcode_WarpRectilinear op(
      Rectilinear(1.0, 1e-300, 0.0, 1, dng_point_real64(1e-300, 1e-300)), 0);
  std::unique_ptr<dng_image> out = std::move(image);
  op.Apply(f.host, *f.negative, out);
  // Away from the last row and column, where the kernel window is pinned.
  for (int32_t r : {0, 1, 4, 6})
    for (int32_t c : {0, 1, 4, 6})
      EXPECT_NEAR(Get16(*out, r, c), 500 + 40 * r + 3 * c, 1) << r << "," << c;
}

}  // namespace warp_opcodes_test
