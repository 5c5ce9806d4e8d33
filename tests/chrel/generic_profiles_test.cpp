/*
 * Builds ICC profiles from parameters and checks the resulting bytes: header fields, tag order,
 * shared tags and single numbers inside tags. Most tests fill a parameter struct, call a maker
 * with the fixture's context and fixed date, then read the bytes back through Big16, Big32,
 * FindTag and TagElement at offsets set by the ICC layouts. Two tags with the same offset share
 * one stored element. The video curve test works on the curve parameters directly, and the failure
 * cases compare the code of the thrown error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_video_profiles.h"
#include "chrel/text/chrel_string.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"

namespace generic_profiles_test {

using namespace chrel;
using chreltest::Big16;
using chreltest::Big32;
using chreltest::CodeOf;
using chreltest::FindTag;
using chreltest::TagElement;

class GenericProfilesTest : public chreltest::ChrelContextTest {
 protected:
  // Converts the sRGB primaries to XYZ first and then sets the gammas, so tests can spoil one
  // field of an otherwise valid display. The check is an EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  ChrelRGBDisplayParameters Display(double g0, double g1, double g2) {
    ChrelRGBPrimaries srgb = chreltest::SRGBPrimaries();
    ChrelRGBDisplayParameters p;
    EXPECT_TRUE(PrimariesToXYZ(srgb, p));
    p.gamma[0] = g0, p.gamma[1] = g1, p.gamma[2] = g2;
    return p;
  }
  // A fixed creation time lets two calls with equal parameters be compared byte for byte.
  ChrelCalendarTime date_{2026, 12, 16, 10, 0, 0};
};

TEST_F(GenericProfilesTest, RGBDisplaySharesEqualCurves) {
  auto shared = ChrelMakeRGBDisplayProfile(context_, Display(2.2, 2.2, 2.2), 1,
                                           nullptr, &date_);
  EXPECT_EQ(Big32(shared, 12), ChrelFourCC("mntr"));
  EXPECT_EQ(Big32(shared, 128), 9u);  // cprt desc wtpt 3 XYZ 3 TRC
  auto r = FindTag(shared, ChrelFourCC("rTRC"));
  auto b = FindTag(shared, ChrelFourCC("bTRC"));
  EXPECT_EQ(r.offset, b.offset);
  // A curve element has 12 bytes before its entries, so 14 bytes means a single entry, which ICC
  // reads as a gamma.
  EXPECT_EQ(r.size, 14u);
  auto desc = TagElement(shared, ChrelFourCC("desc"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&desc[12])),
            "RGB Display Profile");
  auto cprt = TagElement(shared, ChrelFourCC("cprt"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cprt[8])),
            "Copyright 2026 Tintwell");

  // The gammas must differ after rounding to 1/256 steps too: 2.2 is stored as 563 and 2.21 as
  // 566.
  auto apart = ChrelMakeRGBDisplayProfile(context_, Display(2.2, 2.2, 2.21), 1,
                                          nullptr, &date_);
  EXPECT_NE(FindTag(apart, ChrelFourCC("rTRC")).offset,
            FindTag(apart, ChrelFourCC("bTRC")).offset);

  // A black proportional to the white, colorants adding up to the white:
  // equal black components, so one curve again, sampled.
  ChrelRGBDisplayParameters grey = Display(2.2, 2.2, 2.2);
  for (int i = 0; i < 3; ++i) grey.black[i] = 0.01 * grey.white[i];
  auto withBlack =
      ChrelMakeRGBDisplayProfile(context_, grey, 1, nullptr, &date_);
  auto rb = FindTag(withBlack, ChrelFourCC("rTRC"));
  EXPECT_EQ(rb.offset, FindTag(withBlack, ChrelFourCC("gTRC")).offset);
  // 12 bytes of header and 256 two-byte samples; a single gamma entry cannot express a raised
  // black.
  EXPECT_EQ(rb.size, 524u);

  // The same call gives the same bytes.
  EXPECT_EQ(shared, ChrelMakeRGBDisplayProfile(context_, Display(2.2, 2.2, 2.2),
                                               1, nullptr, &date_));
}

TEST_F(GenericProfilesTest, RGBDisplayFailures) {
  ChrelRGBDisplayParameters singular = Display(2.2, 2.2, 2.2);
  // Equal red and green colorants make two columns of the RGB to XYZ matrix the same, so it has no
  // inverse.
  std::copy(singular.red, singular.red + 3, singular.green);
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelMakeRGBDisplayProfile(context_, singular, 1, nullptr,
                                               &date_);
            }),
            kChrelBadParameter);
  ChrelRGBDisplayParameters dark = Display(2.2, 2.2, 2.2);
  dark.white[0] = dark.white[1] = dark.white[2] = 0;
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelMakeRGBDisplayProfile(context_, dark, 1, nullptr,
                                               &date_);
            }),
            kChrelBadParameter);
  ChrelRGBPrimaries flat;
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelMakeRGBDisplayProfileFromPrimaries(context_, flat, 1,
                                                            nullptr, &date_);
            }),
            kChrelBadParameter);
}

TEST_F(GenericProfilesTest, DescriptionFromTheCaller) {
  ChrelString* name = ChrelMakeStringFromTexts(context_, "My display", nullptr);
  auto bytes = ChrelMakeRGBDisplayProfile(context_, Display(2.2, 2.2, 2.2), 1,
                                          name, &date_);
  // The test holds its own reference, to be dropped only after the maker has used the string.
  name->Release();
  auto desc = TagElement(bytes, ChrelFourCC("desc"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&desc[12])),
            "My display");
}

TEST_F(GenericProfilesTest, BlackOutputLevel) {
  uint8_t full[2] = {0, 255}, lifted[2] = {10, 255};
  ChrelBlackOutputParameters p;
  p.white[1] = 1;
  p.black[1] = 0.03;
  // The fields are bytes per entry, entry count and data. This curve starts at 0, so the level is
  // the black Y over the white Y, 0.03 / 1.
  p.toneCurve = {1, 2, full};
  EXPECT_NEAR(ChrelBlackOutputLevel(p), 0.03, 1e-12);
  // This curve starts at 10 / 255, about 0.039, already above the black's 0.03, and the level is
  // 0.
  p.toneCurve = {1, 2, lifted};
  EXPECT_DOUBLE_EQ(ChrelBlackOutputLevel(p), 0.0);

  p.toneCurve = {1, 2, full};
  auto bytes = ChrelMakeBlackOutputProfile(context_, p, 1, nullptr, &date_);
  EXPECT_EQ(Big32(bytes, 12), ChrelFourCC("prtr"));
  auto k = TagElement(bytes, ChrelFourCC("kTRC"));
  ASSERT_EQ(k.size(), 16u);
  // The level becomes the first of the two curve entries: 0.03 * 65535 + 0.5 = 1966.55, cut to
  // 1966.
  EXPECT_EQ(Big16(k, 12), uint16_t(0.03 * 65535 + 0.5));
  EXPECT_EQ(Big16(k, 14), 65535);
}

TEST_F(GenericProfilesTest, GrayLabAndCMYKModelProfiles) {
  ChrelGrayDisplayParameters gray;
  gray.gamma = 2.2;
  gray.white[0] = 0.9505, gray.white[1] = 1, gray.white[2] = 1.089;
  auto g = ChrelMakeGrayDisplayProfile(context_, gray, 1, nullptr, &date_);
  EXPECT_EQ(Big32(g, 16), ChrelFourCC("GRAY"));
  EXPECT_EQ(FindTag(g, ChrelFourCC("kTRC")).size, 14u);

  ChrelLabProfileParameters lab;
  lab.white[0] = 0.9642, lab.white[1] = 1, lab.white[2] = 0.8249;
  auto l = ChrelMakeLabProfile(context_, lab, 1, nullptr, &date_);
  auto lut = TagElement(l, ChrelFourCC("A2B0"));
  EXPECT_EQ(FindTag(l, ChrelFourCC("A2B0")).offset,
            FindTag(l, ChrelFourCC("B2A0")).offset);
  // An 8-bit lut: 48 header bytes, 3 * 256 input entries, 2^3 * 3 grid bytes and 3 * 256 output
  // entries make 1608, so the grid has two points per axis.
  ASSERT_EQ(lut.size(), 1608u);
  for (int j : {0, 77, 255}) EXPECT_EQ(lut[48 + 256 + j], j);  // a* 0..1
  lab.aMin = -50;
  auto narrow =
      TagElement(ChrelMakeLabProfile(context_, lab, 1, nullptr, &date_),
                 ChrelFourCC("A2B0"));
  // The a* table follows the 256 bytes for L*. 8-bit Lab stores a* with 128 added, so the new
  // minimum of -50 puts 78 in the first entry.
  EXPECT_EQ(narrow[48 + 256], 78);

  ChrelCMYKModel model;
  for (auto& corner : model.corners) {
    corner[0] = 0.1, corner[1] = 0.1, corner[2] = 0.1;
  }
  // Corner 0 is the paper without ink and takes the D50 white; the other corners keep the dark
  // value from the loop.
  model.corners[0][0] = 0.9642, model.corners[0][1] = 1,
  model.corners[0][2] = 0.8249;
  // A one-entry ICC curve is a gamma in 1/256 units, so 0x0100 means 1.0. The tables point at this
  // local, which has to outlive the maker call.
  uint16_t one = 0x0100;
  for (auto& t : model.inputTables) t = {2, 1, &one};
  model.gamma = 1.8;  // forced to 1 by the one-entry tables
  model.white[1] = 1;
  auto c = ChrelMakeCMYKModelProfile(context_, model, 0, nullptr, &date_);
  EXPECT_EQ(Big32(c, 12), ChrelFourCC("scnr"));
  auto a2b0 = TagElement(c, ChrelFourCC("A2B0"));
  EXPECT_EQ(Big16(a2b0, 50), 2);                      // output entries
  // Skips the 52-byte header, four input tables of two 2-byte entries, and the X of the first grid
  // node. In 16-bit XYZ, 1.0 is stored as 32768.
  EXPECT_EQ(Big16(a2b0, 52 + 4 * 2 * 2 + 2), 32768);  // no ink: Y 1
}

TEST_F(GenericProfilesTest, XYZAndLabD50Profiles) {
  auto flat = ChrelMakeXYZProfile(context_, true, 0, nullptr, &date_);
  auto a2b0 = TagElement(flat, ChrelFourCC("A2B0"));
  // The lut matrix starts at byte 12. 0xF6D6 / 65536 is 0.9642, the D50 X, so the flat profile
  // scales by the white; B2A0 must hold the reciprocal, and the plain XYZ profile below holds 1.0.
  EXPECT_EQ(Big32(a2b0, 12), 0x0000F6D6u);
  auto b2a0 = TagElement(flat, ChrelFourCC("B2A0"));
  EXPECT_EQ(Big32(b2a0, 12), uint32_t(std::lround(65536 / 0.964202880859375)));
  auto desc = TagElement(flat, ChrelFourCC("desc"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&desc[12])), "Flat XYZ");
  auto pcs = ChrelMakeXYZProfile(context_, false, 0, nullptr, &date_);
  EXPECT_EQ(Big32(TagElement(pcs, ChrelFourCC("A2B0")), 12), 0x10000u);

  auto lab8 = ChrelMakeLabD50Profile(context_, false, 0, nullptr, &date_);
  EXPECT_EQ(Big32(TagElement(lab8, ChrelFourCC("A2B0")), 0),
            ChrelFourCC("mft1"));
  auto lab16 = ChrelMakeLabD50Profile(context_, true, 0, nullptr, &date_);
  EXPECT_EQ(Big32(TagElement(lab16, ChrelFourCC("B2A0")), 0),
            ChrelFourCC("mft2"));
}

double gLabOf[4];
// Only black ink counts: K 0.25 gives L* 75 with a* and b* at 0.
void RecordingDeviceToLab(const double device[4], double lab[3]) {
  std::copy(device, device + 4, gLabOf);
  lab[0] = 100 * (1 - device[3]), lab[1] = 0, lab[2] = 0;
}
// Inverts RecordingDeviceToLab on the neutral axis: L* 75 gives K 0.25. It clears inGamut for a*
// above 100 but does not set it otherwise, so the caller must preset the flag.
void InkOfLab(const double lab[3], double device[4], uint8_t* inGamut) {
  device[0] = device[1] = device[2] = 0;
  device[3] = 1 - lab[0] / 100;
  if (lab[1] > 100) *inGamut = 0;
}

TEST_F(GenericProfilesTest, CMYKProfilesFromFunctions) {
  ChrelCMYKProfileParameters p;
  p.deviceToLab = RecordingDeviceToLab;
  p.forwardGridPoints = 3;
  p.inverseGridPoints = 3;
  p.white[1] = 1;
  // With no labToDevice function the result is an input profile without B2A tags; setting it below
  // turns the same parameters into a printer profile.
  auto input = ChrelMakeCMYKProfile(context_, p, 0, nullptr, &date_);
  EXPECT_EQ(Big32(input, 12), ChrelFourCC("scnr"));
  EXPECT_EQ(Big32(input, 20), ChrelFourCC("Lab "));
  EXPECT_FALSE(FindTag(input, ChrelFourCC("B2A0")).found);
  EXPECT_EQ(TagElement(input, ChrelFourCC("A2B0"))[10], 3);

  p.labToDevice = InkOfLab;
  auto output = ChrelMakeCMYKProfile(context_, p, 0, nullptr, &date_);
  EXPECT_EQ(Big32(output, 12), ChrelFourCC("prtr"));
  EXPECT_EQ(FindTag(output, ChrelFourCC("A2B1")).offset,
            FindTag(output, ChrelFourCC("A2B2")).offset);
  auto b2a = TagElement(output, ChrelFourCC("B2A1"));
  // In a lut element byte 9 is the number of output channels and byte 10 the grid points per axis.
  EXPECT_EQ(b2a[9], 4);
  EXPECT_EQ(Big16(b2a, 48), 258);  // input entries without tables
  // L* at entry 256 of 257 reaches 1 with the 257/256 scale.
  EXPECT_EQ(Big16(b2a, 52 + 2 * 256), 65535);
  auto gamt = TagElement(output, ChrelFourCC("gamt"));
  EXPECT_EQ(Big32(gamt, 0), ChrelFourCC("mft1"));
  EXPECT_EQ(gamt[9], 1);
}

TEST_F(GenericProfilesTest, VideoCurves) {
  double p[7];
  // The order is g, a, b, c, d, e, f. The segments meet at 0.081, which is 4.5 * 0.018.
  ChrelVideoForwardCurve(ChrelFourCC("r7hf"), p);
  EXPECT_DOUBLE_EQ(p[0], 1 / 0.45);
  EXPECT_DOUBLE_EQ(p[1], 1 / 1.099);
  EXPECT_DOUBLE_EQ(p[2], 0.099 / 1.099);
  EXPECT_DOUBLE_EQ(p[3], 1 / 4.5);
  EXPECT_DOUBLE_EQ(p[4], 0.081);
  EXPECT_DOUBLE_EQ(p[6], 0);

  // Type 4: Y = (aX + b)^g + e for X >= d, else cX + f.
  auto curve = [](const double q[7], double x) {
    return x >= q[4] ? std::pow(q[1] * x + q[2], q[0]) + q[5] : q[3] * x + q[6];
  };
  ChrelVideoForwardCurve(ChrelFourCC("r6ns"), p);
  // This curve carries the narrow video range in itself: code 16 of 255 is black and code 235 is
  // white.
  EXPECT_NEAR(curve(p, 16.0 / 255), 0, 1e-12);
  EXPECT_NEAR(curve(p, 235.0 / 255), 1, 1e-12);
  double q[7];
  ChrelVideoInverseCurve(ChrelFourCC("r6ns"), q);
  for (double x : {0.0, 0.01, 0.3, 1.0}) {
    // The inverse runs first and the forward curve must bring back x, so both have to switch
    // segments at matching points.
    EXPECT_NEAR(curve(p, curve(q, x)), x, 1e-9) << x;
  }
  EXPECT_EQ(ChrelVideoProfileDescription(ChrelFourCC("r6pS")),
            std::string("SDTV PAL 64-940"));
  // An unknown code gives a null pointer here, while ChrelMakeVideoProfile throws for one.
  EXPECT_EQ(ChrelVideoProfileDescription(ChrelFourCC("r8xx")), nullptr);
}

TEST_F(GenericProfilesTest, VideoProfiles) {
  auto v = ChrelMakeVideoProfile(context_, ChrelFourCC("r7hf"));
  EXPECT_EQ(Big32(v, 0), v.size());
  EXPECT_EQ(Big32(v, 8), 0x04200000u);
  // Bytes 24 and 25 hold the creation year. The maker takes no date, so the year is fixed and
  // repeated calls can match.
  EXPECT_EQ(Big16(v, 24), 2007);
  EXPECT_EQ(Big32(v, 40), 0u);
  EXPECT_EQ(Big32(v, 128), 12u);
  const char* order[] = {"cprt", "desc", "wtpt", "A2B0", "A2B2", "A2B1",
                         "B2A0", "B2A2", "B2A1", "chad", "tech", "ciis"};
  // Tag entries are 12 bytes each and start at byte 132, after the tag count. ChrelFourCC wants a
  // five-char array, so the cast restores the type the literal lost in the pointer array; each
  // name must have exactly four letters.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Big32(v, 132 + 12 * i),
              ChrelFourCC(*reinterpret_cast<const char(*)[5]>(order[i])));
  }
  // Perceptual and colorimetric differ only in the matrix.
  auto perceptual = TagElement(v, ChrelFourCC("A2B0"));
  auto colorimetric = TagElement(v, ChrelFourCC("A2B1"));
  ASSERT_EQ(perceptual.size(), colorimetric.size());
  // Byte 16 of the element holds the offset of its matrix: nine coefficients and then three
  // offsets, 12 four-byte numbers or 48 bytes. The X offset is therefore at matrixAt + 36.
  uint32_t matrixAt = Big32(perceptual, 16);
  for (size_t i = 0; i < perceptual.size(); ++i) {
    if (i >= matrixAt && i < matrixAt + 48) continue;
    ASSERT_EQ(perceptual[i], colorimetric[i]) << i;
  }
  // RGB 0 goes to the perceptual black in the lut encoding.
  EXPECT_EQ(Big32(perceptual, matrixAt + 36),
            ChrelEncodeS15Fixed16(0.00336 * 32768 / 65535));
  // Colorimetric keeps RGB 0 at zero, with no lift to the perceptual black.
  EXPECT_EQ(Big32(colorimetric, matrixAt + 36), 0u);

  auto again = ChrelMakeVideoProfile(context_, ChrelFourCC("r7hf"));
  EXPECT_EQ(v, again);
  bool anyID = false;
  // Bytes 84 to 99 of the header are the profile ID, where all zeros means that none was computed.
  for (int i = 84; i < 100; ++i) anyID |= v[i] != 0;
  EXPECT_TRUE(anyID);
  EXPECT_NE(v, ChrelMakeVideoProfile(context_, ChrelFourCC("r7hs")));
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelMakeVideoProfile(context_, ChrelFourCC("r7hx"));
            }),
            kChrelBadParameter);
}

TEST_F(GenericProfilesTest, PrintingDensityStandIn) {
  auto p = ChrelMakePrintingDensityProfile(context_);
  EXPECT_EQ(Big32(p, 8), 0x04200000u);
  EXPECT_EQ(Big32(p, 12), ChrelFourCC("scnr"));
  EXPECT_EQ(Big32(p, 16), ChrelFourCC("RGB "));
  EXPECT_EQ(Big32(p, 20), ChrelFourCC("XYZ "));
  const char* order[] = {"cprt", "desc", "A2B0", "A2B2", "A2B1",
                         "B2A0", "B2A2", "B2A1", "wtpt", "tech"};
  ASSERT_EQ(Big32(p, 128), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Big32(p, 132 + 12 * i),
              ChrelFourCC(*reinterpret_cast<const char(*)[5]>(order[i])));
  }
  // A version 4 profile stores its description as multi-localized text, so the byte 12 reading
  // used for the display profiles does not apply.
  EXPECT_EQ(Big32(TagElement(p, ChrelFourCC("desc")), 0), ChrelFourCC("mluc"));
  EXPECT_EQ(Big32(TagElement(p, ChrelFourCC("A2B1")), 0), ChrelFourCC("mAB "));
  EXPECT_EQ(Big32(TagElement(p, ChrelFourCC("B2A1")), 0), ChrelFourCC("mBA "));
  EXPECT_EQ(p, ChrelMakePrintingDensityProfile(context_));
}

}  // namespace generic_profiles_test
