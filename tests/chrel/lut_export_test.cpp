// Luts read back out of profiles: the leading curves become input tables,
// the trailing ones output tables and the rest a grid; the lut-form
// modified profiles built from them; grey profiles whose lightness falls
// as their value rises, read through 1 - x.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_profile_analysis.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_modified_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_transform_tag.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace lut_export_test {

using namespace chrel;
using chreltest::Big16;
using chreltest::Big32;
using chreltest::BytesOf;
using chreltest::FindTag;
using chreltest::TagElement;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t C(const char (&text)[5]) { return ChrelFourCC(text); }

class LutExportTest : public chreltest::ChrelHoldingTest {
 protected:
  ChrelProfile* Shared(const char* name) {
    const Bytes bytes = chreltest::SharedICCBytes(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return Hold(ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                           uint32_t(bytes.size())));
  }
  ChrelProfile* FromBytes(const Bytes& bytes) {
    return Hold(ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                           uint32_t(bytes.size())));
  }
};

uint16_t Entry(const ChrelCurveTable& t, uint32_t i) {
  return static_cast<const uint16_t*>(t.data)[i];
}

uint16_t Sample(const ChrelLutDescription& d, uint32_t n, uint32_t o) {
  return static_cast<const uint16_t*>(d.samples)[n * d.outputs + o];
}

TEST_F(LutExportTest, MatrixProfileToPCSKeepsItsCurvesInTheInputTables) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelLutDescription d(context_);
  ASSERT_TRUE(ChrelExportLutFromProfile(*srgb, 1, true, d));
  EXPECT_EQ(d.inputSpace, C("RGB "));
  EXPECT_EQ(d.outputSpace, C("XYZ "));
  EXPECT_EQ(d.inputs, 3u);
  EXPECT_EQ(d.outputs, 3u);
  EXPECT_EQ(d.precision, 2);
  EXPECT_EQ(d.gridPoints, 17u) << "a matrix remains";
  for (int c = 0; c < 3; ++c) {
    ASSERT_NE(d.inputTables[c].data, nullptr) << c;
    const ChrelCurveTable& t = d.inputTables[c];
    EXPECT_EQ(Entry(t, 0), 0);
    EXPECT_EQ(Entry(t, t.count - 1), 65535);
    // sRGB's curve at one half.
    const double mid = Entry(t, (t.count - 1) / 2) / 65535.0;
    EXPECT_NEAR(mid, 0.2140, 0.002) << c;
    EXPECT_EQ(d.outputTables[c].data, nullptr) << "nothing after the matrix";
  }
  // White lands on D50 in the 16-bit XYZ encoding (1.0 = 32768).
  const uint32_t last = 17 * 17 * 17 - 1;
  EXPECT_NEAR(Sample(d, last, 0), 0.9642 * 32768, 40);
  EXPECT_NEAR(Sample(d, last, 1), 32768, 40);
  EXPECT_NEAR(Sample(d, last, 2), 0.8249 * 32768, 40);
  EXPECT_EQ(Sample(d, 0, 1), 0);
}

TEST_F(LutExportTest, FromPCSPutsTheMatrixFirstAndTheInverseCurvesLast) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v2-micro.icc");
  ChrelLutDescription d(context_);
  ASSERT_TRUE(ChrelExportLutFromProfile(*srgb, 1, false, d));
  EXPECT_EQ(d.inputSpace, C("XYZ "));
  EXPECT_EQ(d.outputSpace, C("RGB "));
  // The inverse colorant matrix in the lut's own matrix: X to red is
  // about 3.13 on D50 XYZ, 6.27 on the 16-bit encoding (1.0 = 32768), and
  // nothing is left for the grid.
  EXPECT_NEAR(d.matrix[0], 2 * 3.13, 0.1);
  EXPECT_LT(d.matrix[1], 0);
  EXPECT_EQ(d.gridPoints, 2u);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(d.inputTables[c].data, nullptr);
    ASSERT_NE(d.outputTables[c].data, nullptr);
    const ChrelCurveTable& t = d.outputTables[c];
    EXPECT_NEAR(Entry(t, (t.count - 1) / 2) / 65535.0, 0.7354, 0.003);
  }

  // A version 4 perceptual lut lifts the PCS black first: the matrix
  // stays in the grid, which XYZ inputs sample on 32 points.
  ChrelProfile* v4 = Shared("sRGB-v4.icc");
  ChrelLutDescription relative(context_), perceptual(context_);
  ASSERT_TRUE(ChrelExportLutFromProfile(*v4, 1, false, relative));
  ASSERT_TRUE(ChrelExportLutFromProfile(*v4, 0, false, perceptual));
  EXPECT_EQ(perceptual.gridPoints, 32u);
  EXPECT_EQ(perceptual.matrix[0], 1);
  // PCS black: device 0 in the relative lut, above 0 in the perceptual one.
  EXPECT_EQ(Sample(relative, 0, 0), 0);
  EXPECT_GT(Sample(perceptual, 0, 0), 0);
}

TEST_F(LutExportTest, LabInputsReadTheLegacyEncoding) {
  ChrelProfile* lab = Hold(ChrelLabD50Profile(context_, true));
  ASSERT_NE(lab, nullptr);
  ChrelLutDescription d(context_);
  ASSERT_TRUE(ChrelExportLutFromProfile(*lab, 1, false, d));
  EXPECT_EQ(d.inputSpace, C("Lab "));
  // 258 entries that read the legacy encoding into the working one, then
  // through the lut's own input curves (which go back to the legacy one).
  for (int c = 0; c < 3; ++c) {
    ASSERT_EQ(d.inputTables[c].count, 258u);
    EXPECT_EQ(Entry(d.inputTables[c], 0), 0);
    for (uint32_t i = 1; i < 258; ++i)
      ASSERT_GE(Entry(d.inputTables[c], i), Entry(d.inputTables[c], i - 1));
  }
  EXPECT_NEAR(Entry(d.inputTables[0], 128), 32640, 130) << "L* 50";
  EXPECT_GE(Entry(d.inputTables[0], 257), 65279);
  // Only curves remain, and a neutral a*/b* lands on a grid node.
  EXPECT_EQ(d.gridPoints, 3u);

  ChrelLutDescription back(context_);
  ASSERT_TRUE(ChrelExportLutFromProfile(*lab, 1, true, back));
  EXPECT_EQ(back.outputSpace, C("Lab "));
  // The legacy encoding: L* 100 is 65280, never 65535.
  uint16_t highest = 0;
  const uint32_t n = uint32_t(std::pow(back.gridPoints, 3));
  for (uint32_t i = 0; i < n; ++i) {
    highest = std::max(highest, Sample(back, i, 0));
  }
  if (back.outputTables[0].data) {
    const ChrelCurveTable& t = back.outputTables[0];
    highest = std::max(highest, Entry(t, t.count - 1));
  }
  EXPECT_EQ(highest, 65280);
}

TEST_F(LutExportTest, Version4PerceptualBlackIsScaled) {
  TW_REQUIRE_SHARED("icc");
  // The version 4 perceptual black (L* 3.1373) goes to 0 on the way out,
  // so everything dark gets darker and the black stays 0.
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelLutDescription relative(context_), perceptual(context_);
  ASSERT_TRUE(ChrelExportLutFromProfile(*srgb, 1, true, relative));
  ASSERT_TRUE(ChrelExportLutFromProfile(*srgb, 0, true, perceptual));
  EXPECT_EQ(Sample(perceptual, 0, 1), 0);
  const uint32_t grey = (8 * 17 + 8) * 17 + 8;  // the middle node
  EXPECT_LT(Sample(perceptual, grey, 1), Sample(relative, grey, 1));
  EXPECT_GT(Sample(perceptual, grey, 1), Sample(relative, grey, 1) * 0.9);
  EXPECT_FALSE(relative.Equals(perceptual));
  ChrelLutDescription saturation(context_);
  ASSERT_TRUE(ChrelExportLutFromProfile(*srgb, 2, true, saturation));
  EXPECT_TRUE(saturation.Equals(perceptual));
}

TEST_F(LutExportTest, ModifiedOutputProfileSharesEqualLuts) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* v2 = Shared("sRGB-v2-micro.icc");
  const Bytes p = ChrelMakeModifiedOutputProfile(context_, *v2);
  EXPECT_EQ(Big32(p, 8), 0x02100000u) << "the source's version 2.1";
  EXPECT_EQ(Big32(p, 12), C("prtr"));
  EXPECT_EQ(Big32(p, 16), C("RGB "));
  EXPECT_EQ(Big32(p, 20), C("XYZ "));
  const auto a0 = FindTag(p, C("A2B0")), a1 = FindTag(p, C("A2B1")),
             a2 = FindTag(p, C("A2B2"));
  ASSERT_TRUE(a0.found && a1.found && a2.found);
  EXPECT_EQ(a0.offset, a1.offset);
  EXPECT_EQ(a0.offset, a2.offset);
  const auto b0 = FindTag(p, C("B2A0")), b2 = FindTag(p, C("B2A2"));
  ASSERT_TRUE(b0.found && b2.found);
  EXPECT_EQ(b0.offset, b2.offset);
  const Bytes gamut = TagElement(p, C("gamt"));
  ASSERT_GE(gamut.size(), 52u);
  EXPECT_EQ(Big32(gamut, 0), C("mft2"));
  EXPECT_EQ(gamut[8], 3);
  EXPECT_EQ(gamut[9], 1);
  EXPECT_EQ(gamut[10], 17);
  EXPECT_TRUE(FindTag(p, C("NL01")).found);
  const Bytes desc = TagElement(p, C("desc"));
  ASSERT_GE(desc.size(), 21u);
  EXPECT_EQ(std::string(desc.begin() + 12, desc.begin() + 21), "Modified ");

  // A version 4 source: the perceptual and saturation luts carry the
  // version 2 black and differ from the relative one.
  ChrelProfile* v4 = Shared("sRGB-v4.icc");
  const Bytes q = ChrelMakeModifiedOutputProfile(context_, *v4);
  EXPECT_EQ(Big32(q, 8), 0x02400000u);
  EXPECT_EQ(Big32(q, 84), 0u) << "no identifier";
  const auto q0 = FindTag(q, C("A2B0")), q1 = FindTag(q, C("A2B1")),
             q2 = FindTag(q, C("A2B2"));
  ASSERT_TRUE(q0.found && q1.found && q2.found);
  EXPECT_NE(q0.offset, q1.offset);
  EXPECT_EQ(q0.offset, q2.offset);
}

TEST_F(LutExportTest, InputLutProfileAndRefusals) {
  ChrelProfile* lab = Hold(ChrelLabD50Profile(context_, true));
  ChrelProfileBytes p;
  ASSERT_TRUE(ChrelMakeModifiedInputLutProfile(*lab, p));
  EXPECT_EQ(Big32(p, 12), C("scnr"));
  EXPECT_EQ(Big32(p, 20), C("Lab "));
  EXPECT_TRUE(FindTag(p, C("A2B0")).found);
  EXPECT_FALSE(FindTag(p, C("B2A0")).found);

  // The Lab built-in can be a destination: an output profile.
  const Bytes out = ChrelMakeModifiedOutputProfile(context_, *lab);
  EXPECT_EQ(Big32(out, 12), C("prtr"));
  EXPECT_TRUE(FindTag(out, C("gamt")).found);
}

// A grey output profile whose tone curve falls: lightness goes down as the
// grey value rises.
Bytes InvertedGray(ChrelGlobals* context, uint16_t (&entries)[256]) {
  for (int i = 0; i < 256; ++i)
    entries[i] = uint16_t(std::lround(std::pow(1 - i / 255.0, 2.2) * 65535));
  ChrelBlackOutputParameters p;
  p.toneCurve = {2, 256, entries};
  p.white[0] = 0.9642, p.white[1] = 1, p.white[2] = 0.8249;
  return ChrelMakeBlackOutputProfile(context, p, 1, nullptr, nullptr);
}

TEST_F(LutExportTest, InvertedGreyIsReadThroughOneMinusX) {
  uint16_t entries[256];
  ChrelProfile* gray = FromBytes(InvertedGray(context_, entries));
  ASSERT_TRUE(gray->IsInvertedGray(0, 0));
  ChrelGrayAnalysis analysis;
  (void)ChrelAnalyzeGrayProfile(*gray, analysis);
  EXPECT_NEAR(analysis.gamma, 2.2, 0.02);
  EXPECT_NEAR(analysis.white[1], 1, 0.01) << "grey 1 read as 0: paper white";

  ChrelGrayTRCData trc;
  ASSERT_TRUE(ChrelMakeGrayTRCFromProfile(*gray, 1, trc));
  ASSERT_EQ(trc.curve.count, 1u) << "a pure gamma after the inversion";
  EXPECT_NEAR(Entry(trc.curve, 0) / 256.0, 2.2, 0.02);
  FreeToneCurves(context_, &trc.curve, 1);

  uint16_t sampled[16];
  ChrelGrayToneRecord record;
  record.table = {2, 16, sampled};
  (void)ChrelSampleGrayProfile(*gray, record);
  EXPECT_EQ(sampled[0], 0);
  EXPECT_EQ(sampled[15], 65535);
  EXPECT_LT(sampled[5], sampled[10]) << "rising after the inversion";
}

#ifdef TW_HAVE_LCMS2
TEST_F(LutExportTest, LittleCMSConvertsModifiedLutProfilesAsTheSource) {
  TW_REQUIRE_SHARED("icc");
  // Display P3's red has a slightly negative Z on D50, which a lut cannot
  // hold: its saturated reds are cut to Z = 0.
  const struct {
    const char* name;
    double tolerance;
  } cases[] = {{"sRGB-v4.icc", 0.5},
               {"sRGB-v2-micro.icc", 0.5},
               {"DisplayP3-v4.icc", 2.5}};
  for (const auto& c : cases) {
    const char* name = c.name;
    ChrelProfile* source = Shared(name);
    const Bytes a = BytesOf(*source);
    const Bytes b = ChrelMakeModifiedOutputProfile(context_, *source);
    cmsHPROFILE pa = cmsOpenProfileFromMem(a.data(), cmsUInt32Number(a.size()));
    cmsHPROFILE pb = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    ASSERT_TRUE(pa && pb) << name;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM ta = cmsCreateTransform(pa, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                          INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM tb = cmsCreateTransform(pb, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                          INTENT_RELATIVE_COLORIMETRIC, 0);
    // And back: Lab to the copy's device values.
    cmsHTRANSFORM back = cmsCreateTransform(lab, TYPE_Lab_DBL, pb, TYPE_RGB_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(ta && tb && back) << name;
    for (int r = 0; r < 256; r += 51)
      for (int g = 0; g < 256; g += 51)
        for (int bl = 0; bl < 256; bl += 51) {
          const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(bl)};
          cmsCIELab x, y;
          cmsDoTransform(ta, rgb, &x, 1);
          cmsDoTransform(tb, rgb, &y, 1);
          // Elsewhere within 0.5, and within 1 near P3's red.
          const double limit =
              c.tolerance > 0.5 && r >= 153 && g <= 51 && bl == 0 ? c.tolerance
                                                                  : 0.5;
          EXPECT_LT(cmsDeltaE(&x, &y), limit)
              << name << ": " << r << " " << g << " " << bl;
          double device[3];
          cmsDoTransform(back, &x, device, 1);
          EXPECT_NEAR(device[0] * 255, r, 2) << name << " " << r;
          EXPECT_NEAR(device[1] * 255, g, 2) << name << " " << g;
          EXPECT_NEAR(device[2] * 255, bl, 2) << name << " " << bl;
        }
    cmsDeleteTransform(ta);
    cmsDeleteTransform(tb);
    cmsDeleteTransform(back);
    cmsCloseProfile(lab);
    cmsCloseProfile(pa);
    cmsCloseProfile(pb);
  }
}
#endif

}  // namespace lut_export_test
