// Profiles from device models: a model that is CIE L*a*b* becomes a Lab
// colour-space profile with an identity lut8; narrower Lab ranges give an
// input profile whose tables clamp; curves-and-matrix models become
// matrix/TRC profiles, one-channel models grey ones, grid models luts (their
// own grid when it holds Lab or XYZ). Little CMS reads each back.
#include "chrel/profiles/chrel_device_model_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chrel/core/chrel_lightness.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/postscript/chrel_profile_entry_points.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_writer.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace device_model_profiles_test {

using namespace chrel;
using chreltest::Big16;
using chreltest::Big32;
using chreltest::FindTag;
using chreltest::TagElement;

// The array reference of five chars accepts literals of exactly four characters plus the
// terminator, so short signatures must carry their trailing blank: "Lab " compiles and "Lab" does
// not.
constexpr uint32_t C(const char (&text)[5]) { return ChrelFourCC(text); }

// CIEBasedABC as the Lab space (the usual PostScript form), with L* in
// 0..lMax and a*, b* in -abMax..abMax (the standard space: 100, 128/127).
struct LabModel {
  // The curves of model are given the addresses of these arrays, so a LabModel has to stay alive,
  // and in place, for as long as its model is in use.
  double l[256], a[256], b[256], inv[3][256];
  ChrelDeviceModel model;

  LabModel(double lMin, double lMax, double abMin, double abMax) {
    static constexpr double kWhite[3] = {0.9642, 1, 0.8249};
    for (int i = 0; i < 256; ++i) {
      const double t = i / 255.0;
      l[i] = (lMin + t * (lMax - lMin) + 16) / 116;
      a[i] = (abMin + t * (abMax - abMin)) / 500;
      b[i] = (abMin + t * (abMax - abMin)) / 200;
      // The inverse of the CIE f function: a cube above 6/29 and a straight line below it. Both
      // branches give 0.008856 at 6/29, so the table has no jump, and the max cuts the line to 0
      // below 4/29.
      const double f = t > 6.0 / 29
                           ? t * t * t
                           : std::max(0.0, 108.0 / 841 * (t - 4.0 / 29));
      for (int c = 0; c < 3; ++c) inv[c][i] = kWhite[c] * f;
    }
    model.kind = kChrelModelCurves;
    model.deviceRanges[0] = {lMin, lMax};
    model.deviceRanges[1] = model.deviceRanges[2] = {abMin, abMax};
    model.inputCurves[0] = {kChrelCurveTable256, l};
    model.inputCurves[1] = {kChrelCurveTable256, a};
    model.inputCurves[2] = {kChrelCurveTable256, b};
    // Three numbers per input: L* goes into all of X, Y and Z, a* only into X, and b* only into Z
    // with its sign turned. That gives f(X) = l + a, f(Y) = l and f(Z) = l - b.
    const double first[9] = {1, 1, 1, 1, 0, 0, 0, 0, -1};
    std::copy(first, first + 9, model.first);
    for (int c = 0; c < 3; ++c) {
      model.outputCurves[c] = {kChrelCurveTable256, inv[c]};
      model.white[c] = kWhite[c];
    }
  }
};

// In the element the type signature is at 0, the character count at 8 and the text at 12. The
// count includes the closing zero, hence n - 1. A missing or foreign element, a count of zero or
// one running past the end all give an empty string, which then fails the name checks of the
// caller.
std::string DescriptionText(const std::vector<uint8_t>& p) {
  const std::vector<uint8_t> e = TagElement(p, C("desc"));
  if (e.size() < 12 || Big32(e, 0) != C("desc")) return {};
  const uint32_t n = Big32(e, 8);
  if (n == 0 || 12 + size_t(n) > e.size()) return {};
  return std::string(e.begin() + 12, e.begin() + 12 + n - 1);
}

class DeviceModelProfileTest : public chreltest::ChrelContextTest {};

TEST_F(DeviceModelProfileTest, StandardLabIsAnIdentityLut8ColourSpace) {
  LabModel lab(0, 100, -128, 127);
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, lab.model, 0, nullptr);
  // 128 bytes of header and the 4-byte tag count; the fixed offsets below may not be read from
  // anything shorter.
  ASSERT_GE(p.size(), 132u);
  EXPECT_EQ(Big32(p, 0), p.size());
  EXPECT_EQ(Big32(p, 4), C("NLVO"));
  // Version 2.1 in the header's packed form.
  EXPECT_EQ(Big32(p, 8), 0x02100000u);
  EXPECT_EQ(Big32(p, 12), C("spac"));
  EXPECT_EQ(Big32(p, 16), C("Lab "));
  EXPECT_EQ(Big32(p, 20), C("Lab "));
  // The date field starts at byte 24 with two bytes each for year, month, day, hour, minute and
  // second, so the low half of the word at 28 is the hour. With the time of day zero, two profiles
  // made moments apart can be equal byte for byte, as the last check of this test expects.
  EXPECT_EQ(Big32(p, 28) & 0xFFFF, 0u) << "hours";
  EXPECT_EQ(Big32(p, 32), 0u) << "minutes and seconds";
  EXPECT_EQ(Big32(p, 36), C("acsp"));
  EXPECT_EQ(Big32(p, 48), 0u) << "no manufacturer";
  // The D50 illuminant as 16.16 fixed point: 0xF6D6 / 65536 = 0.9642, then 1, then 0xD32D / 65536
  // = 0.8249.
  EXPECT_EQ(Big32(p, 68), 0x0000F6D6u);
  EXPECT_EQ(Big32(p, 72), 0x00010000u);
  EXPECT_EQ(Big32(p, 76), 0x0000D32Du);
  EXPECT_EQ(Big32(p, 80), C("NLVO"));

  const auto a2b = FindTag(p, C("A2B0"));
  const auto b2a = FindTag(p, C("B2A0"));
  ASSERT_TRUE(a2b.found);
  ASSERT_TRUE(b2a.found);
  // An identity is its own inverse, so both directions can point at the same bytes.
  EXPECT_EQ(a2b.offset, b2a.offset) << "one element for both";
  const std::vector<uint8_t> lut = TagElement(p, C("A2B0"));
  // A 48-byte head, three input tables, 2 x 2 x 2 nodes of three bytes and three output tables: 48
  // + 768 + 24 + 768 = 1608.
  ASSERT_EQ(lut.size(), 48u + 3 * 256 + 2 * 2 * 2 * 3 + 3 * 256);
  EXPECT_EQ(Big32(lut, 0), C("mft1"));
  // Bytes 8, 9 and 10 hold the input channels, the output channels and the grid points per side.
  EXPECT_EQ(lut[8], 3);
  EXPECT_EQ(lut[9], 3);
  EXPECT_EQ(lut[10], 2);
  for (int c = 0; c < 3; ++c)
    for (int i : {0, 1, 128, 200, 255}) EXPECT_EQ(lut[48 + 256 * c + i], i);

  const std::vector<uint8_t> white = TagElement(p, C("wtpt"));
  // Eight bytes of type signature and reserve, then X, Y and Z of four bytes each.
  ASSERT_EQ(white.size(), 20u);
  EXPECT_EQ(Big32(white, 8), 0x0000F6D6u);
  EXPECT_EQ(Big32(white, 12), 0x00010000u);
  EXPECT_TRUE(FindTag(p, C("cprt")).found);

  const std::string name = DescriptionText(p);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(name.rfind("Profile ", 0), 0u) << name;
  EXPECT_NE(name.find(" from PostScript CSA"), std::string::npos) << name;
  // The number is a checksum of the bytes: the same model, the same name.
  EXPECT_EQ(ChrelMakeDeviceModelProfile(context_, lab.model, 0, nullptr), p);
}

// With L* in 0..50 and a*, b* in -50..50 the device range covers only part of the Lab encoding, so
// the input tables have to hold values at its edges. Such tables cannot be run backwards, and the
// profile is expected as an input profile with no B2A0.
TEST_F(DeviceModelProfileTest, NarrowLabClampsThroughItsInputTables) {
  LabModel lab(0, 50, -50, 50);
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, lab.model, 0, nullptr);
  ASSERT_GE(p.size(), 132u);
  EXPECT_EQ(Big32(p, 12), C("scnr"));
  EXPECT_FALSE(FindTag(p, C("B2A0")).found);
  const std::vector<uint8_t> lut = TagElement(p, C("A2B0"));
  ASSERT_GE(lut.size(), 48u + 3 * 256);
  // L* is encoded as L* x 2.55 and 50 gives 127.5, which is expected as 127, not 128. For a* the
  // code is a* + 128, so -50 and 50 become 78 and 178 in the second table, which starts 256 bytes
  // after the first.
  EXPECT_EQ(lut[48 + 255], 127) << "L* stops at 50";
  EXPECT_EQ(lut[48 + 256 + 0], 78) << "a* starts at -50";
  EXPECT_EQ(lut[48 + 256 + 255], 178);
}

// The sRGB-like curves of the models below (a pure 2.2 gamma).
double gGamma22[256];
// Filled by FillCurves, not at start-up: a test may compare against this table only after
// GrayModel or RGBModel has run.
double gSquare[256];

// Both model builders call this. It writes the same values each time, so models built earlier that
// point at the tables are not disturbed.
void FillCurves() {
  for (int i = 0; i < 256; ++i) {
    gGamma22[i] = std::pow(i / 255.0, 2.2);
    gSquare[i] = (i / 255.0) * (i / 255.0);
  }
}

// Equal to the sum of the three colorants in RGBModel (X: 0.4124 + 0.3576 + 0.1805 = 0.9505), so
// full red, green and blue together give exactly this white.
constexpr double kD65[3] = {0.9505, 1, 1.089};

// CIEBasedABC of an RGB display: 2.2 curves, then the sRGB primaries.
ChrelDeviceModel RGBModel() {
  FillCurves();
  // Ordered by input: X, Y, Z of red, then of green, then of blue.
  static const double colorants[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152,
                                      0.1192, 0.1805, 0.0722, 0.9505};
  ChrelDeviceModel m;
  m.kind = kChrelModelCurves;
  // One table serves all three channels; it is global, so the model can be returned and copied
  // freely.
  for (auto& c : m.inputCurves) c = {kChrelCurveTable256, gGamma22};
  std::copy(colorants, colorants + 9, m.second);
  std::copy(kD65, kD65 + 3, m.white);
  return m;
}

// The model's colour as D50 Lab, the way a profile made from it answers.
void ModelLab(const ChrelDeviceModel& m, const double d[4], double lab[3]) {
  // This is the reference for the Little CMS comparisons. The model is evaluated to XYZ, adapted
  // in place from its own white to D50 and then converted to Lab against D50. It reads four device
  // values whatever the model's kind, so callers pad the unused ones with 0.
  double xyz[3];
  ChrelEvaluateDeviceModel(xyz, d[0], d[1], d[2], d[3], true, m);
  ChrelMatrix3by4 adapt;
  EXPECT_TRUE(MakeBradfordAdaptation(adapt, m.white, kChrelD50White));
  adapt.Apply(xyz);
  ChrelXYZToLab(lab, kChrelD50White, xyz);
}

void ExpectKind(const std::vector<uint8_t>& p, uint32_t deviceClass,
                uint32_t space, uint32_t pcs) {
  // A failed ASSERT leaves this helper only; the calling test carries on after it.
  ASSERT_GE(p.size(), 132u);
  EXPECT_EQ(Big32(p, 12), deviceClass);
  EXPECT_EQ(Big32(p, 16), space);
  EXPECT_EQ(Big32(p, 20), pcs);
}

// CIEBasedA: Y follows the square of the value, on the D50 white.
ChrelDeviceModel GrayModel() {
  FillCurves();
  ChrelDeviceModel gray;
  gray.kind = kChrelModelGray;
  gray.inputCurves[0] = {kChrelCurveTable256, gSquare};
  // The single value is copied to all three components, and the second matrix then scales them by
  // the D50 white. An input of 128/255 therefore gives Y = 0.252 with X and Z in the proportions
  // of D50, a neutral grey.
  const double first[9] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
  std::copy(first, first + 9, gray.first);
  const double second[9] = {kChrelD50White[0], 0, 0, 0, 1, 0, 0, 0,
                            kChrelD50White[2]};
  std::copy(second, second + 9, gray.second);
  std::copy(kChrelD50White, kChrelD50White + 3, gray.white);
  return gray;
}

// Reads a signed 16.16 number. The cast to int32_t comes before the division so that a set top bit
// means a negative value: 0xFFFF0000 reads as -1, not 65535.
double S15(const std::vector<uint8_t>& e, size_t at) {
  return int32_t(Big32(e, at)) / 65536.0;
}

TEST_F(DeviceModelProfileTest, CurvesAndMatrixGiveAMatrixTRCDisplay) {
  const ChrelDeviceModel model = RGBModel();
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, model, 1, nullptr);
  ExpectKind(p, C("mntr"), C("RGB "), C("XYZ "));
  // Tags in the order written: cprt, wtpt, the curves, the colorants.
  const uint32_t order[] = {C("cprt"), C("wtpt"), C("rTRC"),
                            C("gTRC"), C("bTRC"), C("rXYZ"),
                            C("gXYZ"), C("bXYZ"), C("desc")};
  // The count at 128 is followed by 12-byte entries of signature, offset and size, so entry i has
  // its signature at 132 + 12 * i.
  ASSERT_EQ(Big32(p, 128), 9u);
  for (uint32_t i = 0; i < 9; ++i)
    EXPECT_EQ(Big32(p, 132 + 12 * i), order[i]) << i;
  const std::vector<uint8_t> trc = TagElement(p, C("gTRC"));
  // A curve element has its signature and reserve, the entry count at 8, then 256 entries of two
  // bytes: 12 + 512. Entry 128 should hold (128/255)^2.2, about 0.2195.
  ASSERT_EQ(trc.size(), 12u + 512);
  EXPECT_EQ(Big32(trc, 8), 256u);
  EXPECT_NEAR(Big16(trc, 12 + 2 * 128) / 65535.0, std::pow(128 / 255.0, 2.2),
              1e-4);
  // The colorants are adapted from D65 to D50 and add up to D50.
  ChrelMatrix3by4 adapt;
  ASSERT_TRUE(MakeBradfordAdaptation(adapt, kD65, kChrelD50White));
  // Adapting the model's red here gives the expected column independently of the writer. The
  // values in an XYZ element are at 8, 12 and 16.
  double red[3] = {0.4124, 0.2126, 0.0193};
  adapt.Apply(red);
  const std::vector<uint8_t> r = TagElement(p, C("rXYZ"));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(S15(r, 8 + 4 * k), red[k], 1e-4);
  double sum[3] = {};
  for (uint32_t tag : {C("rXYZ"), C("gXYZ"), C("bXYZ")}) {
    const std::vector<uint8_t> e = TagElement(p, tag);
    for (int k = 0; k < 3; ++k) sum[k] += S15(e, 8 + 4 * k);
  }
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(sum[k], kChrelD50White[k], 2e-3);
}

TEST_F(DeviceModelProfileTest, DiagonalXYZIsWrittenWithPlainCurves) {
  ChrelDeviceModel xyz;
  // No curves and no matrices are set, so only the ranges and the white differ from a default
  // model. The white is D50 already, which leaves the colorants free of any adaptation.
  xyz.kind = kChrelModelCurves;
  xyz.deviceRanges[0] = {0, 0.5};  // the diagonal divides by the maxima
  std::copy(kChrelD50White, kChrelD50White + 3, xyz.white);
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, xyz, 0, nullptr);
  ExpectKind(p, C("scnr"), C("XYZ "), C("XYZ "));
  const std::vector<uint8_t> trc = TagElement(p, C("rTRC"));
  ASSERT_EQ(trc.size(), 12u + 512);
  // Multiplying by 257 stretches a byte evenly over 16 bits (51 becomes 13107, 255 becomes 65535),
  // so this is a straight ramp from end to end.
  for (int i : {0, 51, 255})
    EXPECT_EQ(Big16(trc, 12 + 2 * i), uint16_t(i * 257)) << i;
  const std::vector<uint8_t> r = TagElement(p, C("rXYZ"));
  const std::vector<uint8_t> g = TagElement(p, C("gXYZ"));
  // The narrower X range does not show in the colorant: 0.5 over its maximum of 0.5 is 1. The Y
  // share of the first colorant stays 0, and Y itself, whose range was left alone, gets 1.
  EXPECT_NEAR(S15(r, 8), 0.5 / 0.5, 1e-4);
  EXPECT_NEAR(S15(r, 12), 0, 1e-4);
  EXPECT_NEAR(S15(g, 12), 1, 1e-4);
}

TEST_F(DeviceModelProfileTest, OneChannelGivesAGreyOutputProfile) {
  const ChrelDeviceModel gray = GrayModel();
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, gray, 0, nullptr);
  ExpectKind(p, C("prtr"), C("GRAY"), C("XYZ "));
  const std::vector<uint8_t> k = TagElement(p, C("kTRC"));
  ASSERT_EQ(k.size(), 12u + 512);
  // The grey curve holds the luminance itself, so entry 128 is 0.252, the square of 128/255.
  for (int i : {0, 64, 128, 255})
    EXPECT_NEAR(Big16(k, 12 + 2 * i) / 65535.0, gSquare[i], 1e-4) << i;
}

TEST_F(DeviceModelProfileTest, AbsoluteIntentTakesTheBrightestColourAsWhite) {
  ChrelDeviceModel model = RGBModel();
  // Only the colorants are dimmed; model.white stays at D65. The brightest colour is then 0.8 of
  // that white, which lets the test tell which of the two went into wtpt.
  for (double& v : model.second) v *= 0.8;  // a dim display
  const std::vector<uint8_t> relative =
      ChrelMakeDeviceModelProfile(context_, model, 1, nullptr);
  const std::vector<uint8_t> absolute =
      ChrelMakeDeviceModelProfile(context_, model, 3, nullptr);
  const std::vector<uint8_t> w1 = TagElement(relative, C("wtpt"));
  const std::vector<uint8_t> w3 = TagElement(absolute, C("wtpt"));
  // Intent 1 writes the D50 white, while intent 3 writes the unadapted XYZ of full red, green and
  // blue: 0.7604, 0.8 and 0.8712.
  EXPECT_EQ(Big32(w1, 8), 0x0000F6D6u) << "D50 otherwise";
  EXPECT_NEAR(S15(w3, 8), 0.8 * 0.9505, 1e-4);
  EXPECT_NEAR(S15(w3, 12), 0.8, 1e-4);
  EXPECT_NEAR(S15(w3, 16), 0.8 * 1.089, 1e-4);
  EXPECT_EQ(Big32(absolute, 64), 3u);
  // The device white is scaled onto D50 before the adaptation.
  double sum = 0;
  // Offset 12 is the Y of each colorant. The factor 0.8 must be gone from the sum, because the
  // device white has been scaled up.
  for (uint32_t tag : {C("rXYZ"), C("gXYZ"), C("bXYZ")})
    sum += S15(TagElement(absolute, tag), 12);
  ChrelMatrix3by4 adapt;
  ASSERT_TRUE(MakeBradfordAdaptation(adapt, kD65, kChrelD50White));
  // The expected sum is the Y of D50 after it has passed through the D65 to D50 adaptation, about
  // 1.005 and not exactly 1.
  double d50[3] = {kChrelD50White[0], 1, kChrelD50White[2]};
  adapt.Apply(d50);
  EXPECT_NEAR(sum, d50[1], 2e-3);
}

// A DEF model whose grid holds its inputs: the sampled lut form.
struct GridModel {
  // The model reaches the grid through two levels of pointers: grid3 into pointers, and those into
  // planes. A copy of model alone still uses these buffers, so the GridModel must outlive it.
  std::vector<std::vector<uint8_t>> planes;
  std::vector<const uint8_t*> pointers;
  ChrelDeviceModel model;

  // Each node stores its own coordinates as bytes, so the grid passes its input through to the RGB
  // curves and matrix behind it. With g = 5, index 3 is stored as 191 (191.25 rounded). The
  // division by g - 1 requires g to be at least 2.
  explicit GridModel(uint32_t g) {
    model = RGBModel();
    model.kind = kChrelModelGrid3;
    planes.assign(g, std::vector<uint8_t>(g * g * 3));
    for (uint32_t i = 0; i < g; ++i) {
      for (uint32_t j = 0; j < g; ++j)
        for (uint32_t k = 0; k < g; ++k) {
          // The first input picks the plane, the second the row and the third the position in the
          // row, which therefore varies fastest.
          uint8_t* s = &planes[i][(j * g + k) * 3];
          s[0] = uint8_t(ChrelRoundToInt32(i * 255.0 / (g - 1)));
          s[1] = uint8_t(ChrelRoundToInt32(j * 255.0 / (g - 1)));
          s[2] = uint8_t(ChrelRoundToInt32(k * 255.0 / (g - 1)));
        }
      pointers.push_back(planes[i].data());
    }
    // Taken only after the loop, since push_back may move the array while it grows.
    model.grid3 = pointers.data();
    model.gridSize[0] = model.gridSize[1] = model.gridSize[2] = g;
  }
};

TEST_F(DeviceModelProfileTest, OtherGridsAreSampledIntoALut) {
  GridModel grid(5);
  // Nine differs from the grid's own five, so the size read back shows which of them was used.
  grid.model.gridPoints = 9;
  grid.model.precision = 2;
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, grid.model, 0, nullptr);
  ExpectKind(p, C("scnr"), C("RGB "), C("Lab "));
  const std::vector<uint8_t> lut = TagElement(p, C("A2B0"));
  // A lut16 head is 52 bytes, the 48 of a lut8 and two 16-bit table lengths.
  ASSERT_GE(lut.size(), 52u);
  EXPECT_EQ(Big32(lut, 0), C("mft2"));
  EXPECT_EQ(lut[10], 9) << "the grid the model asks for";

  grid.model.precision = 0;
  grid.model.gridPoints = 100;  // outside 3..64: 33
  const std::vector<uint8_t> p8 =
      ChrelMakeDeviceModelProfile(context_, grid.model, 0, nullptr);
  const std::vector<uint8_t> lut8 = TagElement(p8, C("A2B0"));
  EXPECT_EQ(Big32(lut8, 0), C("mft1"));
  EXPECT_EQ(lut8[10], 33);

  ChrelDeviceModel dark = grid.model;
  // A white of zero leaves nothing to adapt from; the call is expected to fail with an error code
  // rather than produce a profile.
  dark.white[0] = dark.white[1] = dark.white[2] = 0;
  EXPECT_EQ(chreltest::CodeOf([&] {
              (void)ChrelMakeDeviceModelProfile(context_, dark, 0, nullptr);
            }),
            kChrelBadParameter);
}

// A DEF model whose grid holds 8-bit Lab (L* x 2.55, a* + 128, b* + 128)
// and whose decoding behind the grid is the Lab space on 0..1.
struct LabGridModel {
  static constexpr uint32_t kG = 5;
  std::vector<std::vector<uint8_t>> planes;
  std::vector<const uint8_t*> pointers;
  // Both decode and the planes are referred to by address from model, so this object too has to
  // outlive every copy of it.
  double decode[3][256];
  double offsets[3];
  ChrelDeviceModel model;

  LabGridModel() {
    model.kind = kChrelModelGrid3;
    planes.assign(kG, std::vector<uint8_t>(kG * kG * 3));
    for (uint32_t i = 0; i < kG; ++i) {
      for (uint32_t j = 0; j < kG; ++j)
        for (uint32_t k = 0; k < kG; ++k) {
          uint8_t* s = &planes[i][(j * kG + k) * 3];
          // The steps keep all nodes inside a byte: 40 to 200 for L*, 64 to 192 for a*, and 200
          // down to 80 for b*. The directions differ so that swapped channels or a reversed axis
          // show up in the corner nodes.
          s[0] = uint8_t(40 + 40 * i);
          s[1] = uint8_t(64 + 32 * j);
          s[2] = uint8_t(200 - 30 * k);
        }
      pointers.push_back(planes[i].data());
    }
    model.grid3 = pointers.data();
    model.gridSize[0] = model.gridSize[1] = model.gridSize[2] = kG;
    // u (0..1) to f(X), f(Y), f(Z) less their offsets.
    const double first[9] = {100.0 / 116, 100.0 / 116, 100.0 / 116,
                             256.0 / 500, 0,           0,
                             0,           0,           -256.0 / 200};
    std::copy(first, first + 9, model.first);
    // The constant parts, 16/116 and the -128 of a* and b*, cannot be put in a matrix; they are
    // added when the decode tables are filled.
    offsets[0] = 16.0 / 116 - 128.0 / 500;
    offsets[1] = 16.0 / 116;
    offsets[2] = 16.0 / 116 + 128.0 / 200;
    // Ranges whose table nodes fall on the kinks at f = 16/116, where the
    // decoding is cut to 0, so the sampled curves follow it closely.
    const ChrelRange ranges[3] = {
        {0, 255 * 0.256 / 47},
        {0, 100.0 / 116},
        {-256.0 / 200, -256.0 / 200 + 255 * 0.64 / 76}};
    // For X the step is 0.256/47, so node 47 is 0.256, and with the offset f is exactly 16/116.
    // For Z, node 76 is -0.64 and lands there too; for Y it is node 0. The upper ends, about 1.389
    // and 0.867, still cover the largest matrix results, 1.374 and 0.862.
    for (int c = 0; c < 3; ++c) {
      model.white[c] = kChrelD50White[c];
      model.outputRanges[c] = ranges[c];
      for (int i = 0; i < 256; ++i) {
        const double f = ranges[c].min +
                         (ranges[c].max - ranges[c].min) * i / 255.0 +
                         offsets[c];
        // 116f - 16 is f expressed as a lightness; below 0 it is cut, so no component goes
        // negative. The white is applied afterwards by the second matrix.
        decode[c][i] = ChrelLightnessInverse(std::max(116 * f - 16, 0.0));
      }
      model.outputCurves[c] = {kChrelCurveTable256, decode[c]};
    }
    const double second[9] = {kChrelD50White[0], 0, 0, 0, 1, 0, 0, 0,
                              kChrelD50White[2]};
    std::copy(second, second + 9, model.second);
  }
};

TEST_F(DeviceModelProfileTest, GridsOfLabOrXYZAreWrittenAsTheyAre) {
  LabGridModel lab;
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, lab.model, 0, nullptr);
  EXPECT_EQ(Big32(p, 20), C("Lab "));
  std::vector<uint8_t> lut = TagElement(p, C("A2B0"));
  ASSERT_GE(lut.size(), 48u + 3 * 256 + 125 * 3);
  EXPECT_EQ(Big32(lut, 0), C("mft1")) << "8-bit grid, bytes as they are";
  EXPECT_EQ(lut[10], 5);
  const size_t grid = 48 + 3 * 256;
  // The first and last of the 125 nodes must hold the model's bytes unchanged: 40, 64, 200 and
  // 200, 192, 80. Together they show that neither the values nor the order of the nodes was
  // altered.
  EXPECT_EQ(lut[grid + 0], 40);
  EXPECT_EQ(lut[grid + 1], 64);
  EXPECT_EQ(lut[grid + 2], 200);
  const size_t last = grid + 124 * 3;
  EXPECT_EQ(lut[last + 0], 200);
  EXPECT_EQ(lut[last + 1], 192);
  EXPECT_EQ(lut[last + 2], 80);

  lab.model.precision = 2;
  const std::vector<uint8_t> p16 =
      ChrelMakeDeviceModelProfile(context_, lab.model, 0, nullptr);
  lut = TagElement(p16, C("A2B0"));
  EXPECT_EQ(Big32(lut, 0), C("mft2"));
  const size_t grid16 = 52 + 2 * 3 * 256;
  // In the lut16 form L* = 100 is 0xFF00, which is 255 x 256, so a Lab byte is widened by 256 and
  // not by 257.
  EXPECT_EQ(Big16(lut, grid16), 40 * 256);
  // Output table: the a* channel scaled by 256/255 over its identity.
  const size_t out16 = grid16 + 2 * 125 * 3;
  EXPECT_EQ(Big16(lut, out16 + 2 * 255), 65535);
  // Entry 128 is 33025 where a plain identity would have 32896. The first table's last entry,
  // checked above, ends at 65535.
  EXPECT_EQ(Big16(lut, out16 + 2 * 256 + 2 * 128),
            uint16_t(ChrelRoundToInt32(65535.0 * 256 / 255 * 128 / 255)));

  // The same grid as XYZ in lut16 encoding behind the identity.
  ChrelDeviceModel xyz = lab.model;
  // The copy still uses the grid inside lab. Default curves, 0..1 ranges and an identity matrix
  // take away the Lab decoding, so the bytes go straight to the second matrix.
  for (int c = 0; c < 3; ++c) {
    xyz.outputCurves[c] = {};
    xyz.outputRanges[c] = {0, 1};
  }
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, xyz.first);
  // In 16-bit XYZ encoding 32768 stands for 1.0, so a full value of 65535 is 65535/32768, just
  // under 2. This diagonal makes the model's result match that encoding.
  const double two[9] = {65535.0 / 32768, 0, 0, 0, 65535.0 / 32768, 0, 0, 0,
                         65535.0 / 32768};
  std::copy(two, two + 9, xyz.second);
  const std::vector<uint8_t> px =
      ChrelMakeDeviceModelProfile(context_, xyz, 0, nullptr);
  EXPECT_EQ(Big32(px, 20), C("XYZ "));
  lut = TagElement(px, C("A2B0"));
  EXPECT_EQ(Big32(lut, 0), C("mft2")) << "XYZ grids are always 16-bit";
  // Y of the first node. An XYZ byte fills the whole 16-bit range, so it is widened by 257, unlike
  // the Lab bytes above.
  EXPECT_EQ(Big16(lut, grid16 + 2), 64 * 257);
}

TEST_F(DeviceModelProfileTest, FourDimensionalXYZGridKeepsItsOrder) {
  constexpr uint32_t kG = 3;
  // All three levels get their full size before any address is taken, so the pointers stored in
  // the loop stay valid. cubes has one block for each pair (i, j), rows points at the blocks, and
  // planes[i] at the kG rows of i.
  std::vector<std::vector<uint8_t>> cubes(kG * kG,
                                          std::vector<uint8_t>(kG * kG * 3));
  std::vector<const uint8_t*> rows(kG * kG);
  std::vector<const uint8_t* const*> planes(kG);
  for (uint32_t i = 0; i < kG; ++i) {
    for (uint32_t j = 0; j < kG; ++j) {
      std::vector<uint8_t>& cube = cubes[i * kG + j];
      for (uint32_t k = 0; k < kG; ++k)
        for (uint32_t l = 0; l < kG; ++l) {
          uint8_t* s = &cube[(k * kG + l) * 3];
          // The first byte spells out i and j, the second k and l, so a node's value names its
          // place in the grid.
          s[0] = uint8_t(10 * i + j);
          s[1] = uint8_t(10 * k + l);
          s[2] = 50;
        }
      rows[i * kG + j] = cube.data();
    }
    planes[i] = &rows[i * kG];
  }
  ChrelDeviceModel model;
  model.kind = kChrelModelGrid4;
  model.grid4 = planes.data();
  for (uint32_t d = 0; d < 4; ++d) model.gridSize[d] = kG;
  const double two[9] = {65535.0 / 32768, 0, 0, 0, 65535.0 / 32768, 0, 0, 0,
                         65535.0 / 32768};
  std::copy(two, two + 9, model.second);
  std::copy(kChrelD50White, kChrelD50White + 3, model.white);
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, model, 0, nullptr);
  EXPECT_EQ(Big32(p, 20), C("XYZ "));
  const std::vector<uint8_t> lut = TagElement(p, C("A2B0"));
  ASSERT_GE(lut.size(), 52u);
  EXPECT_EQ(Big32(lut, 0), C("mft2"));
  EXPECT_EQ(lut[8], 4);
  EXPECT_EQ(lut[10], kG);
  const size_t grid = 52 + 2 * 4 * 256;
  // Node (0, 1, 2, 0): the first input outermost.
  const size_t node = ((0 * kG + 1) * kG + 2) * kG + 0;
  EXPECT_EQ(Big16(lut, grid + 6 * node), 1 * 257);
  EXPECT_EQ(Big16(lut, grid + 6 * node + 2), 20 * 257);
  EXPECT_EQ(Big16(lut, grid + 6 * node + 4), 50 * 257);
}

TEST_F(DeviceModelProfileTest, GridsTooLargeForALutAreSampled) {
  // 256 points do not fit the lut's one-byte grid size: the model is
  // sampled instead (every plane shares one buffer).
  constexpr uint32_t kG = 256;
  std::vector<uint8_t> plane(kG * kG * 3);
  for (uint32_t j = 0; j < kG; ++j)
    for (uint32_t k = 0; k < kG; ++k) {
      plane[(j * kG + k) * 3 + 0] = 128;
      plane[(j * kG + k) * 3 + 1] = uint8_t(j);
      plane[(j * kG + k) * 3 + 2] = uint8_t(k);
    }
  // All 256 pointers lead to the same plane, which takes 196608 bytes instead of 256 times that.
  // The first input then has no effect on the colour.
  std::vector<const uint8_t*> planes(kG, plane.data());
  // Used only for its model settings; its own small grid is replaced on the next lines.
  GridModel grid(2);
  grid.model.grid3 = planes.data();
  for (uint32_t d = 0; d < 3; ++d) grid.model.gridSize[d] = kG;
  grid.model.gridPoints = 5;
  // Behind the grid: XYZ in the lut16 encoding, which a smaller grid would
  // have kept as it is.
  for (ChrelCurveFunction& curve : grid.model.inputCurves) curve = {};
  const double two[9] = {65535.0 / 32768, 0, 0, 0, 65535.0 / 32768, 0, 0, 0,
                         65535.0 / 32768};
  std::copy(two, two + 9, grid.model.second);
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, grid.model, 0, nullptr);
  // The Lab connection space and the five grid points show that the model was sampled, since a
  // kept XYZ grid would give "XYZ " here.
  ExpectKind(p, C("scnr"), C("3CLR"), C("Lab "));
  const std::vector<uint8_t> lut = TagElement(p, C("A2B0"));
  ASSERT_GE(lut.size(), 48u);
  EXPECT_EQ(lut[10], 5);
}

TEST_F(DeviceModelProfileTest, FlatEntryPoint) {
  const ChrelDeviceModel model = RGBModel();
  EXPECT_EQ(
      ChrelCreateDeviceModelProfile(context_, nullptr, &model, -1, nullptr),
      kChrelBadParameter);
  // A non-null start value makes it visible that the failing call clears the result.
  ChrelProfile* result = reinterpret_cast<ChrelProfile*>(1);
  EXPECT_EQ(
      ChrelCreateDeviceModelProfile(context_, &result, nullptr, -1, nullptr),
      kChrelBadParameter);
  EXPECT_EQ(result, nullptr);
  ChrelDeviceModel bad = model;
  bad.kind = 9;
  EXPECT_EQ(ChrelCreateDeviceModelProfile(context_, &result, &bad, -1, nullptr),
            kChrelBadParameter);
  ASSERT_EQ(
      ChrelCreateDeviceModelProfile(context_, &result, &model, -1, nullptr),
      0u);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->DeviceClass(), C("mntr"));
  EXPECT_EQ(result->Header().intent, 1u) << "-1 is relative colorimetric";
  // The caller owns the returned profile and gives it up here.
  result->Release();
}

#ifdef TW_HAVE_LCMS2
// Device values as doubles in 0..1 (no ink scaling) to D50 Lab.
class LittleCMS {
 public:
  // If the profile cannot be opened, transform_ stays null and ok() reports it, while the
  // destructor still closes lab_. BYTES_SH(0) with FLOAT_SH(1) is how Little CMS denotes doubles,
  // and NOOPTIMIZE keeps it from replacing the profile's own tables with a resampled version.
  LittleCMS(const std::vector<uint8_t>& bytes, uint32_t channels) {
    profile_ =
        cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    lab_ = cmsCreateLab4Profile(nullptr);
    if (!profile_) return;
    transform_ = cmsCreateTransform(
        profile_,
        FLOAT_SH(1) | COLORSPACE_SH(PT_ANY) | CHANNELS_SH(channels) |
            BYTES_SH(0),
        lab_, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  }
  ~LittleCMS() {
    if (transform_) cmsDeleteTransform(transform_);
    if (profile_) cmsCloseProfile(profile_);
    cmsCloseProfile(lab_);
  }
  bool ok() const { return transform_ != nullptr; }
  // Call only when ok() is true. It reads as many doubles as the channels given to the
  // constructor, so a longer array, such as the four values used below, is fine.
  cmsCIELab Lab(const double* device) const {
    cmsCIELab out;
    cmsDoTransform(transform_, device, &out, 1);
    return out;
  }

 private:
  cmsHPROFILE profile_ = nullptr;
  cmsHPROFILE lab_ = nullptr;
  cmsHTRANSFORM transform_ = nullptr;
};

// The plain Euclidean distance in Lab (CIE 1976).
double DeltaE(const cmsCIELab& a, const double b[3]) {
  return std::sqrt((a.L - b[0]) * (a.L - b[0]) + (a.a - b[1]) * (a.a - b[1]) +
                   (a.b - b[2]) * (a.b - b[2]));
}

TEST_F(DeviceModelProfileTest, LittleCMSReadsEveryFormAsTheModel) {
  // Declared outside the case list because the copy of its model there still points into this
  // grid.
  GridModel sampled(5);
  sampled.model.precision = 2;
  sampled.model.gridPoints = 33;
  const struct {
    const char* what;
    ChrelDeviceModel model;
    double tolerance;
  } cases[] = {
      {"matrix/TRC", RGBModel(), 0.5},
      {"sampled lut16", sampled.model, 1.0},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> p =
        ChrelMakeDeviceModelProfile(context_, c.model, 1, nullptr);
    LittleCMS cms(p, 3);
    ASSERT_TRUE(cms.ok()) << c.what;
    // Mostly values off the grid nodes, so interpolation is tested too; that is why the sampled
    // lut gets twice the tolerance of the matrix form.
    for (double r : {0.0, 0.3, 0.7, 1.0})
      for (double g : {0.0, 0.5, 1.0})
        for (double b : {0.1, 0.6, 1.0}) {
          const double d[4] = {r, g, b, 0};
          double want[3];
          ModelLab(c.model, d, want);
          EXPECT_LT(DeltaE(cms.Lab(d), want), c.tolerance)
              << c.what << " " << r << " " << g << " " << b;
        }
  }
}

TEST_F(DeviceModelProfileTest, LittleCMSReadsGreyAndLabGrids) {
  const ChrelDeviceModel gray = GrayModel();
  {
    const std::vector<uint8_t> p =
        ChrelMakeDeviceModelProfile(context_, gray, 1, nullptr);
    LittleCMS cms(p, 1);
    ASSERT_TRUE(cms.ok());
    for (double v : {0.1, 0.5, 0.9}) {
      const double d[4] = {v, 0, 0, 0};
      double want[3];
      ModelLab(gray, d, want);
      EXPECT_LT(DeltaE(cms.Lab(d), want), 0.5) << v;
    }
  }
  LabGridModel lab;
  for (int32_t precision : {1, 2}) {
    lab.model.precision = precision;
    const std::vector<uint8_t> p =
        ChrelMakeDeviceModelProfile(context_, lab.model, 1, nullptr);
    LittleCMS cms(p, 3);
    ASSERT_TRUE(cms.ok());
    // At the grid nodes whose colours the model's XYZ can hold (it cuts
    // negative components); a lut8 holds its Lab in whole steps.
    const double tolerance = precision == 1 ? 1.0 : 0.5;
    // Quarters fall exactly on the five nodes, so no interpolation error enters. For i = 1, j = 3,
    // k = 4 the bytes are 80, 160 and 80, which the model decodes to about L* 31.4, a* 32.6, b*
    // -47.7.
    for (uint32_t i : {1u, 2u, 4u})
      for (uint32_t j : {0u, 3u})
        for (uint32_t k : {1u, 4u}) {
          const double d[4] = {i / 4.0, j / 4.0, k / 4.0, 0};
          double want[3];
          ModelLab(lab.model, d, want);
          EXPECT_LT(DeltaE(cms.Lab(d), want), tolerance)
              << precision << ": " << i << " " << j << " " << k;
        }
  }
}
#endif

}  // namespace device_model_profiles_test
