/*
 * Checks how a device colour model turns device values into XYZ, how models are classified, and
 * when one can be reduced to curves and a matrix. A test fills a ChrelDeviceModel by hand with
 * ranges, input curves, a matrix, output curves or grids, then compares the library's answers with
 * values worked out from the same tables. Fields left alone keep defaults that act as identities,
 * so a test sets just what it is about. Models hold plain pointers to their tables, so a table has
 * to outlive each model that uses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_device_model.h"
#include "tests/chrel/chrel_fixture.h"

namespace device_model_test {

using namespace chrel;
using chreltest::CodeOf;

// sRGB-like colorants (columns red, green, blue of XYZ), D65 white.
constexpr double kColorants[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152,
                                  0.1192, 0.1805, 0.0722, 0.9505};
// This is the row sum of the colorants: X is 0.4124 + 0.3576 + 0.1805 = 0.9505, and Y and Z add up
// to 1.0 and 1.089. Full device values therefore land on the white, which the white search below
// depends on.
constexpr double kD65[3] = {0.9505, 1.0, 1.089};

// Shared by the models that RGBModel returns, whose curves point here. Each call writes the same
// values again, so models made earlier stay valid.
double gGamma[256];

// Output curves, ranges and the second matrix are left at their defaults, so XYZ is the colorant
// matrix applied to the 2.2 power of the device values.
ChrelDeviceModel RGBModel() {
  for (int i = 0; i < 256; ++i) gGamma[i] = std::pow(i / 255.0, 2.2);
  ChrelDeviceModel m;
  m.kind = kChrelModelCurves;
  for (auto& c : m.inputCurves) c = {kChrelCurveTable256, gGamma};
  for (int i = 0; i < 9; ++i) m.first[i] = kColorants[i];
  for (int i = 0; i < 3; ++i) m.white[i] = kD65[i];
  return m;
}

TEST(DeviceModel, CurveFunctionEnds) {
  double table[256];
  for (int i = 0; i < 256; ++i) table[i] = 10.0 + i;
  ChrelCurveFunction f{kChrelCurveTable256, table};
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveFunction(0.2, 0.8, 0.8, f), 265.0);
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveFunction(0.2, 0.8, 0.1, f), 10.0);
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveFunction(0.2, 0.8, 0.5, f), 137.5);
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveFunction(0.5, 0.5, 0.9, f), 10.0);
  // A curve function without a table is the identity, but its argument is still limited to the
  // range: 1.5 becomes 1 and -1 becomes 0.
  ChrelCurveFunction none;
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveFunction(0, 1, 1.5, none), 1.0);
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveFunction(0, 1, -1, none), 0.0);
  ChrelCurveFunction bad{3, table};
  EXPECT_EQ(CodeOf([&] { (void)ChrelEvaluateCurveFunction(0, 1, 0, bad); }),
            kChrelBadParameter);
}

TEST(DeviceModel, LabConversions) {
  double white[3] = {0.9642, 1, 0.8249}, lab[3];
  ChrelXYZToLab(lab, white, white);
  EXPECT_NEAR(lab[0], 100, 1e-9);
  EXPECT_NEAR(lab[1], 0, 1e-9);
  EXPECT_NEAR(lab[2], 0, 1e-9);
  // Below 216/24389 the linear segment.
  double dark[3] = {0.001 * 0.9642, 0.001, 0.001 * 0.8249};
  // With Y = 0.001 the expected L* is 24389 / 27 x 0.001, about 0.903; a cube root here would miss
  // it.
  ChrelXYZToLab(lab, white, dark);
  EXPECT_NEAR(lab[0], 24389.0 / 27.0 * 0.001, 1e-9);

  double xyz[3];
  // With L* 0 and a* -200, f(X) is 16/116 - 200/500, about -0.26. The linear segment would give a
  // negative X, so the result has to be cut to exactly 0.
  double far[3] = {0, -200, 0};
  ChrelLabToXYZ(far, xyz, white);
  EXPECT_EQ(xyz[0], 0.0);
  // A colour inside the normal range must survive the way to XYZ and back, which ties the two
  // conversions to each other.
  double mid[3] = {50, 20, -30};
  ChrelLabToXYZ(mid, xyz, white);
  ChrelXYZToLab(lab, white, xyz);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(lab[i], mid[i], 1e-9);
}

// The curve falls from 1 at device 0 to 0 at device 1, so white sits at device 0. A search that
// took the top device value for white would return black.
TEST(DeviceModel, GrayModelWhiteIsTheBrighterEnd) {
  double falling[256];
  for (int i = 0; i < 256; ++i) falling[i] = 1.0 - i / 255.0;
  ChrelDeviceModel m;
  m.kind = kChrelModelGray;
  m.inputCurves[0] = {kChrelCurveTable256, falling};
  // The second matrix is cleared and its first column set to the white, so the one gray value
  // scales all of XYZ and the other two columns add nothing.
  for (double& v : m.second) v = 0;
  m.second[0] = 0.9642, m.second[1] = 1, m.second[2] = 0.8249;
  double xyz[3];
  ChrelEvaluateDeviceModel(xyz, 0.25, 0.9, 0.9, 0, true, m);
  EXPECT_NEAR(xyz[1], 0.75, 1e-9);  // the other channels never count
  ChrelFindDeviceWhite(xyz, m);
  EXPECT_NEAR(xyz[1], 1.0, 1e-9);
  EXPECT_EQ(ChrelClassifyDeviceModel(m), ChrelFourCC("GRAY"));
}

// The range -1 to 1 spreads device 0.25 to -1 + 0.25 x 2 = -0.5 and 0.75 to 0.5. With identity
// matrices these arrive as X directly.
TEST(DeviceModel, NegativeXYZIsCutAndRangesSpread) {
  ChrelDeviceModel m;
  m.kind = kChrelModelCurves;
  m.deviceRanges[0] = {-1, 1};
  double xyz[3];
  ChrelEvaluateDeviceModel(xyz, 0.25, 0, 0, 0, true, m);
  EXPECT_EQ(xyz[0], 0.0);  // -0.5 is cut
  ChrelEvaluateDeviceModel(xyz, 0.75, 0, 0, 0, true, m);
  EXPECT_NEAR(xyz[0], 0.5, 1e-12);
  m.kind = 7;
  EXPECT_EQ(CodeOf([&] { ChrelEvaluateDeviceModel(xyz, 0, 0, 0, 0, true, m); }),
            kChrelBadParameter);
}

TEST(DeviceModel, GridModelsInterpolateAndCheckTheirGrids) {
  // A 2 x 2 x 2 grid holding the device value itself (0 or 255).
  std::vector<uint8_t> planes[2];
  // The model's grid3 points at this array, which in turn points into the two vectors, so all
  // three must stay alive while the model is evaluated.
  const uint8_t* pointers[2];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        for (int v : {i, j, k}) planes[i].push_back(uint8_t(v * 255));
    pointers[i] = planes[i].data();
  }
  ChrelDeviceModel m;
  m.kind = kChrelModelGrid3;
  m.grid3 = pointers;
  m.gridSize[0] = m.gridSize[1] = m.gridSize[2] = 2;
  double xyz[3];
  // The three inputs differ, so a mix-up of the channel order would show: 0.25 lies a quarter of
  // the way between the planes and must come out as X.
  ChrelEvaluateDeviceModel(xyz, 0.25, 0.5, 1.0, 0, true, m);
  EXPECT_NEAR(xyz[0], 0.25, 1e-12);
  EXPECT_NEAR(xyz[1], 0.5, 1e-12);
  EXPECT_NEAR(xyz[2], 1.0, 1e-12);

  struct Case {
    const char* what;
    void (*spoil)(ChrelDeviceModel&);
  } cases[] = {
      {"grid dimension of 1", [](ChrelDeviceModel& b) { b.gridSize[1] = 1; }},
      {"no grid", [](ChrelDeviceModel& b) { b.grid3 = nullptr; }},
      {"empty normalisation",
       [](ChrelDeviceModel& b) {
         b.gridNormRanges[2] = {0.5, 0.5};
       }},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh copy of the working model, so the error can come only from that one
    // change.
    ChrelDeviceModel bad = m;
    c.spoil(bad);
    EXPECT_EQ(CodeOf([&] {
                ChrelEvaluateDeviceModel(xyz, 0.5, 0.5, 0.5, 0, true, bad);
              }),
              kChrelBadParameter)
        << c.what;
  }
}

// The two checks differ at the very top of the range. The identity test passes although the last
// entry is 0.5, while the shift test looks at that entry as well and refuses the curve until it is
// put back to 1.
TEST(DeviceModel, IdentityCurvesSkipTheTopShiftsDoNot) {
  // Identity everywhere except at x = hi.
  double table[256];
  for (int i = 0; i < 256; ++i) table[i] = i / 255.0;
  table[255] = 0.5;
  ChrelCurveFunction curves[3] = {{kChrelCurveTable256, table}, {}, {}};
  ChrelRange ranges[3];
  EXPECT_TRUE(ChrelAreIdentityCurves(curves, ranges));
  double shifts[3];
  EXPECT_FALSE(ChrelCurvesAreShifts(curves, ranges, shifts));
  table[255] = 1.0;
  ChrelRange shifted[3] = {{0.5, 1.5}, {0, 1}, {0, 1}};
  // x - lo on [0.5, 1.5] is x - 0.5: the table 0..1 is that shift.
  EXPECT_TRUE(ChrelCurvesAreShifts(curves, shifted, shifts));
  EXPECT_DOUBLE_EQ(shifts[0], -0.5);
  EXPECT_DOUBLE_EQ(shifts[1], 0.0);
}

// The space is told from how a model behaves, not from a stored label. The long middle part builds
// a Lab model from curves and a matrix, because the Lab check has to recognise such a model by the
// colours it gives.
TEST(DeviceModel, ClassifiesRGBXYZAndLabModels) {
  ChrelDeviceModel rgb = RGBModel();
  EXPECT_EQ(ChrelClassifyDeviceModel(rgb), ChrelFourCC("RGB "));
  double white[3];
  ChrelFindDeviceWhite(white, rgb);
  EXPECT_NEAR(white[1], 1.0, 1e-4);

  ChrelDeviceModel xyz;
  xyz.kind = kChrelModelCurves;
  xyz.white[0] = xyz.white[1] = xyz.white[2] = 1;
  EXPECT_EQ(ChrelClassifyDeviceModel(xyz), ChrelFourCC("XYZ "));

  // CIEBasedABC as a Lab space, the usual PostScript form: linear decode
  // curves to f(Y), a*/500, b*/200, then f inverse sampled on 0..1.
  static constexpr double kWhite[3] = {0.9642, 1, 0.8249};
  // The model keeps pointers to these arrays: l, a and b decode the three device channels, and inv
  // turns the f values back into XYZ.
  static double l[256], a[256], b[256], inv[3][256];
  for (int i = 0; i < 256; ++i) {
    double t = i / 255.0;
    // At t = 1 this is L* 100, giving f(Y) = 116 / 116 = 1. The a and b tables use t x 255 - 128,
    // which runs over their device range of -128 to 127.
    l[i] = (t * 100 + 16) / 116;
    a[i] = (t * 255 - 128) / 500;
    b[i] = (t * 255 - 128) / 200;
    // The inverse of f cubes above 6/29 and is linear below. Under 4/29 the linear part turns
    // negative, so it is held at 0.
    double f =
        t > 6.0 / 29 ? t * t * t : std::max(0.0, 108.0 / 841 * (t - 4.0 / 29));
    for (int c = 0; c < 3; ++c) inv[c][i] = kWhite[c] * f;
  }
  ChrelDeviceModel lab;
  lab.kind = kChrelModelCurves;
  lab.deviceRanges[0] = {0, 100};
  lab.deviceRanges[1] = lab.deviceRanges[2] = {-128, 127};
  lab.inputCurves[0] = {kChrelCurveTable256, l};
  lab.inputCurves[1] = {kChrelCurveTable256, a};
  lab.inputCurves[2] = {kChrelCurveTable256, b};
  double first[9] = {1, 1, 1, 1, 0, 0, 0, 0, -1};
  for (int i = 0; i < 9; ++i) lab.first[i] = first[i];
  // The white in the output curves: the second matrix stays the identity.
  for (int c = 0; c < 3; ++c) {
    lab.outputCurves[c] = {kChrelCurveTable256, inv[c]};
    lab.white[c] = kWhite[c];
  }
  bool exact = false;
  uint8_t tables[768];
  ASSERT_TRUE(ChrelIsLabModel(lab, exact, tables));
  EXPECT_TRUE(exact);
  EXPECT_EQ(tables[255], 255);  // L* 0..100 is 0..255
  // The a* and b* tables are offset by 128, so device 0, a* -128, becomes 0 and device 255, b*
  // 127, becomes 255.
  EXPECT_EQ(tables[256 + 0], 0);
  EXPECT_EQ(tables[512 + 255], 255);
  ChrelFindDeviceWhite(white, lab);
  EXPECT_NEAR(white[0], 0.9642, 1e-4);
  EXPECT_NEAR(white[2], 0.8249, 1e-4);

  // Narrower ranges (with curves to match): the tables clamp
  // into them, and the model is no longer exact.
  static double l2[256], a2[256], b2[256];
  for (int i = 0; i < 256; ++i) {
    l2[i] = (i / 255.0 * 50 + 16) / 116;
    a2[i] = (i / 255.0 * 100 - 50) / 500;
    b2[i] = (i / 255.0 * 100 - 50) / 200;
  }
  ChrelDeviceModel narrow = lab;
  narrow.deviceRanges[0] = {0, 50};
  narrow.deviceRanges[1] = narrow.deviceRanges[2] = {-50, 50};
  narrow.inputCurves[0] = {kChrelCurveTable256, l2};
  narrow.inputCurves[1] = {kChrelCurveTable256, a2};
  narrow.inputCurves[2] = {kChrelCurveTable256, b2};
  ASSERT_TRUE(ChrelIsLabModel(narrow, exact, tables));
  EXPECT_FALSE(exact);
  EXPECT_EQ(tables[255], 127);  // 50 x 2.55 falls just below 127.5
  // With the same offset of 128, -50 becomes 78 and 50 becomes 178.
  EXPECT_EQ(tables[256 + 0], 78);
  EXPECT_EQ(tables[256 + 255], 178);
  // A model that gives other colours is not Lab.
  narrow.inputCurves[1] = {kChrelCurveTable256, a};
  EXPECT_FALSE(ChrelIsLabModel(narrow, exact, nullptr));

  // Not Lab: other kinds, and a model giving other colours.
  ChrelDeviceModel gray;
  gray.kind = kChrelModelGray;
  EXPECT_FALSE(ChrelIsLabModel(gray, exact, nullptr));
  EXPECT_FALSE(ChrelIsLabModel(rgb, exact, nullptr));
}

TEST(DeviceModel, ExtractsMatrixAndCurvesThatReproduceTheModel) {
  ChrelDeviceModel rgb = RGBModel();
  ChrelMatrixTRC result;
  ASSERT_TRUE(ChrelExtractMatrixTRC(rgb, ChrelFourCC("RGB "), result));
  for (double s : result.scales) EXPECT_DOUBLE_EQ(s, 1.0);

  // Curves reaching 2 at the top: written halved, the matrix doubles.
  static double doubled[256];
  for (int i = 0; i < 256; ++i) doubled[i] = 2 * gGamma[i];
  ChrelDeviceModel big = rgb;
  for (auto& c : big.inputCurves) c = {kChrelCurveTable256, doubled};
  ASSERT_TRUE(ChrelExtractMatrixTRC(big, ChrelFourCC("RGB "), result));
  // The three channels get different values, for 0.2 they are 0.2, 0.8 and 0.1, so swapped curves
  // or matrix columns would show. Dividing each curve value by its scale before the matrix has to
  // give back what the model itself computes.
  for (double d : {0.2, 0.7, 1.0}) {
    double want[3], got[3];
    ChrelEvaluateDeviceModel(want, d, 1 - d, d / 2, 0, true, big);
    double in[3] = {d, 1 - d, d / 2};
    for (int c = 0; c < 3; ++c) {
      got[c] = ChrelEvaluateCurveFunction(0, 1, in[c], result.curves[c]) /
               result.scales[c];
    }
    result.matrix.Apply(got);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-9);
  }

  // Output curves that shift by the range's start become tables.
  ChrelDeviceModel shifted = rgb;
  static double shiftTable[256];
  for (int i = 0; i < 256; ++i) shiftTable[i] = i / 255.0;
  for (int c = 0; c < 3; ++c) {
    // On 0.1 to 1.1 the table 0 to 1 means x - 0.1, a plain shift that the extraction can absorb.
    shifted.outputRanges[c] = {0.1, 1.1};
    shifted.outputCurves[c] = {kChrelCurveTable256, shiftTable};
  }
  // Identity input curves with an identity first matrix take branch 2 only
  // with unit output ranges; here the shift branch runs.
  ASSERT_TRUE(ChrelExtractMatrixTRC(shifted, ChrelFourCC("RGB "), result));
  EXPECT_EQ(result.curves[0].kind, kChrelCurveTable256);

  // A device range other than 0 to 1 is refused for RGB, and so is asking for a space that the
  // model does not have.
  ChrelDeviceModel ranged = rgb;
  ranged.deviceRanges[1] = {0, 2};
  EXPECT_FALSE(ChrelExtractMatrixTRC(ranged, ChrelFourCC("RGB "), result));
  EXPECT_FALSE(ChrelExtractMatrixTRC(rgb, ChrelFourCC("CMYK"), result));

  ChrelDeviceModel dim = rgb;
  static double low[256];
  // A blue curve that peaks at only 0.05 is too low for the extraction, which refuses the whole
  // model.
  for (int i = 0; i < 256; ++i) low[i] = 0.05 * gGamma[i];
  dim.inputCurves[2] = {kChrelCurveTable256, low};
  EXPECT_FALSE(ChrelExtractMatrixTRC(dim, ChrelFourCC("RGB "), result));

  ChrelDeviceModel xyz;
  xyz.kind = kChrelModelCurves;
  // X spans 0 to 2 on both sides while Y and Z keep their default ranges, so the two diagonal
  // entries checked below show that the range of X is divided out again.
  xyz.deviceRanges[0] = xyz.outputRanges[0] = {0, 2};
  ASSERT_TRUE(ChrelExtractMatrixTRC(xyz, ChrelFourCC("XYZ "), result));
  EXPECT_DOUBLE_EQ(result.matrix.c[0][0], 1.0);  // W.X 2 over max 2
  EXPECT_DOUBLE_EQ(result.matrix.c[1][1], 1.0);
}

}  // namespace device_model_test
