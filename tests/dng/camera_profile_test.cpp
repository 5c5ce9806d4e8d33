/*
 * Exercises camera profiles from construction to fingerprint, mostly by building one known-good
 * profile, changing one thing on a copy and comparing the two. The reference profile ties the
 * tests together: its digest is fixed as a literal, so editing any of its fingerprinted values
 * breaks that check. The fingerprint is computed on demand, cached, and carried along by copies,
 * so the order of setters and fingerprint reads matters throughout. Other tests cover matrix
 * normalisation and validity, blending of hue/saturation maps by colour temperature, name parsing,
 * embedding rules, stubs, and the write-only MD5 stream underneath the fingerprint.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_temperature.h"
#include "dng/io/dng_md5_stream.h"
#include "dng_test_util.h"

namespace camera_profile_test {

using HSB = dng_hue_sat_map::HSBModify;

using twtest::ErrorOf;

dng_matrix_3by3 DiagonalMatrix(double a, double b, double c) {
  return dng_matrix_3by3(a, b, c);
}

// Points as (input, output).
dng_curve_point_list Curve(
    std::initializer_list<std::pair<double, double>> points) {
  dng_curve_point_list curve;
  curve.Clear();
  // The point type takes the vertical coordinate first, so the pair is swapped: input goes to the
  // horizontal axis and output to the vertical one.
  for (const auto& p : points) curve.Add(dng_point_real64(p.second, p.first));
  return curve;
}

// Builds a 2x2x1 map in which only one entry depends on the argument, so two maps made with
// different hues differ in that single shift. Entry (0, 0, 0) is not written here. The reference
// digest covers this map, so changing any constant below changes the expected fingerprint.
dng_hue_sat_map SmallMap(float hue) {
  dng_hue_sat_map map;
  map.SetDivisions(2, 2, 1);
  map.SetDelta(0, 1, 0, HSB{hue, 1.5f, 0.5f});
  map.SetDelta(1, 0, 0, HSB{0, 1, 1});
  map.SetDelta(1, 1, 0, HSB{-3, 0.75f, 1.25f});
  return map;
}

// The profile whose fingerprint was computed by hand from the byte layout.
dng_camera_profile ReferenceProfile() {
  dng_camera_profile p;
  p.SetCalibrationIlluminant1(21);
  p.SetColorMatrix1(DiagonalMatrix(0.9, 1.0, 0.8));
  // The rows sum to 0.9643, 1.0 and 0.8251, the XYZ of D50 white. Validity checks require a
  // forward matrix to send equal camera values to that white, so an edit must keep these sums.
  p.SetForwardMatrix1(
      dng_matrix_3by3(0.5, 0.3, 0.1643, 0.2, 0.7, 0.1, 0, 0.1, 0.7251));
  p.SetProfileName("Test");
  p.SetProfileCalibrationSignature("org.tintw");
  p.SetEmbedPolicy(1);
  p.SetProfileCopyright("CC0");
  p.SetHueSatDeltas1(SmallMap(2));
  p.SetToneCurve(Curve({{0, 0}, {0.5, 0.6}, {1, 1}}));
  return p;
}

TEST(DngCameraProfile, ColorMatrixNormalisation) {
  const dng_xyz_value d50 = D50WhiteAsXYZ();

  // Peak 0.995: no scaling, only rounding.
  dng_camera_profile p;
  p.SetColorMatrix1(DiagonalMatrix(0.5, 0.995 + 0.000012, 0.3));
  EXPECT_DOUBLE_EQ(p.ColorMatrix1()[1][1], 0.9950);
  EXPECT_DOUBLE_EQ(p.ColorMatrix1()[0][0], 0.5);

  // Peak 1.2: divided by 1.2, then rounded to 4 decimals.
  dng_matrix m = DiagonalMatrix(0.7, 1.2, 0.5);
  m[0][1] = 0.123456;
  p.SetColorMatrix1(m);
  const double peak = 0.7 * d50.X + 0.123456 * d50.Y;  // row 0 response
  // Confirms that the off-diagonal entry did not make row 0 the largest response. Row 1 gives 1.2
  // * Y = 1.2 for D50, so 1.2 is the divisor: 0.7 becomes 0.5833 and 0.123456 becomes 0.1029.
  ASSERT_LT(peak, 1.2);
  EXPECT_DOUBLE_EQ(p.ColorMatrix1()[1][1], 1.0);
  EXPECT_DOUBLE_EQ(p.ColorMatrix1()[0][0],
                   RoundToNearestInt(0.7 / 1.2 * 10000) / 10000.0);
  EXPECT_DOUBLE_EQ(p.ColorMatrix1()[0][1],
                   RoundToNearestInt(0.123456 / 1.2 * 10000) / 10000.0);

  // Forward and reduction matrices are rounded, never scaled.
  p.SetForwardMatrix1(DiagonalMatrix(2.000049, 1, 1));
  EXPECT_DOUBLE_EQ(p.ForwardMatrix1()[0][0], 2.0);

  p.SetColorMatrix2(dng_matrix());
  EXPECT_FALSE(p.HasColorMatrix2());
}

TEST(DngCameraProfile, ValidityForChannels) {
  dng_camera_profile p;
  EXPECT_FALSE(p.HasColorMatrix1());
  EXPECT_FALSE(p.IsValidForChannels(3));
  // A single-channel profile needs no colour matrix, so an empty one passes for 1 channel while it
  // fails for 3.
  EXPECT_TRUE(p.IsValidForChannels(1));

  p.SetColorMatrix1(DiagonalMatrix(0.9, 1.0, 0.8));
  EXPECT_TRUE(p.HasColorMatrix1());
  EXPECT_TRUE(p.IsValidForChannels(3));
  EXPECT_FALSE(p.IsValidForChannels(4));

  dng_camera_profile mixed = p;
  // The second matrix has four rows against three in the first. It is then not reported as
  // present, yet it still makes the whole profile invalid instead of being ignored.
  mixed.SetColorMatrix2(dng_matrix_4by3(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0));
  EXPECT_FALSE(mixed.HasColorMatrix2());
  EXPECT_FALSE(mixed.IsValidForChannels(3));

  dng_camera_profile singular;
  // Rows 0 and 1 are identical, so the matrix cannot be inverted. That matters for three channels
  // but not for one.
  singular.SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 1, 0, 0, 0, 0, 1));
  EXPECT_FALSE(singular.IsValidForChannels(3));
  EXPECT_TRUE(singular.IsValidForChannels(1));

  dng_camera_profile badForward = p;
  // The identity sends (1, 1, 1) to (1, 1, 1) instead of D50 white, so this optional matrix alone
  // spoils an otherwise valid profile.
  badForward.SetForwardMatrix1(DiagonalMatrix(1, 1, 1));
  EXPECT_FALSE(badForward.IsValidForChannels(3));
  dng_matrix forward = DiagonalMatrix(0.5, 2, 1);
  forward[0][1] = 0.25;
  // Rescaling brings the row sums to D50 white, here from 0.75, 2 and 1, after which the same
  // profile is accepted.
  NormalizeForwardMatrix(forward);
  EXPECT_TRUE(IsValidForwardMatrix(forward));
  badForward.SetForwardMatrix1(forward);
  EXPECT_TRUE(badForward.IsValidForChannels(3));
  // An empty forward matrix counts as valid because the matrix is optional.
  EXPECT_TRUE(IsValidForwardMatrix(dng_matrix()));
}

TEST(DngCameraProfile, FingerprintOfTheByteLayout) {
  const dng_camera_profile p = ReferenceProfile();
  EXPECT_EQ(p.GetFingerprint().ToHexText(), "DF1F911840F611B63CBB2488C518420B");

  dng_camera_profile empty;
  empty.SetProfileName("Has a name but no matrix");
  empty.SetHueSatDeltas1(SmallMap(1));
  EXPECT_EQ(empty.GetFingerprint().ToHexText(),
            "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(DngCameraProfile, FingerprintInputs) {
  const dng_camera_profile base = ReferenceProfile();
  // Reading the fingerprint here fills the cache of the base profile, and the copies below inherit
  // it. A case expecting a change therefore passes only if its setter clears the cache and the new
  // value also reaches the digest.
  const dng_md5_fingerprint f = base.GetFingerprint();

  struct Change {
    const char* what;
    std::function<void(dng_camera_profile&)> apply;
    bool changes;
  } changes[] = {
      {"restriction",
       [](dng_camera_profile& p) {
         p.SetUniqueCameraModelRestriction("Some Camera");
       },
       false},
      {"name", [](dng_camera_profile& p) { p.SetProfileName("Other"); }, true},
      {"copyright",
       [](dng_camera_profile& p) { p.SetProfileCopyright("Other"); }, true},
      {"embed policy", [](dng_camera_profile& p) { p.SetEmbedPolicy(3); },
       true},
      {"deltas 2 without matrix 2",
       [](dng_camera_profile& p) { p.SetHueSatDeltas2(SmallMap(7)); }, false},
      {"one-point curve",
       [](dng_camera_profile& p) {
         p.SetToneCurve(Curve({{0.5, 0.5}}));
       },
       true},
      {"look table", [](dng_camera_profile& p) { p.SetLookTable(SmallMap(5)); },
       true},
      {"illuminant",
       [](dng_camera_profile& p) { p.SetCalibrationIlluminant1(17); }, true},
  };
  for (const Change& c : changes) {
    dng_camera_profile p = base;
    c.apply(p);
    EXPECT_EQ(p.GetFingerprint() != f, c.changes) << c.what;
  }

  // Curves that are not valid are left out, so they match having none.
  dng_camera_profile none = base;
  none.SetToneCurve(dng_curve_point_list());
  none.SetToneCurve(Curve({}));
  dng_camera_profile onePoint = base;
  onePoint.SetToneCurve(Curve({{0.5, 0.5}}));
  dng_camera_profile outside = base;
  // The last point has an output of 1.5, beyond the 0 to 1 range, which disqualifies the whole
  // curve and not just that point.
  outside.SetToneCurve(Curve({{0, 0}, {1, 1.5}}));
  EXPECT_EQ(onePoint.GetFingerprint(), none.GetFingerprint());
  EXPECT_EQ(outside.GetFingerprint(), none.GetFingerprint());

  // Deltas 2 count once colour matrix 2 is there.
  dng_camera_profile two = base;
  two.SetCalibrationIlluminant2(17);
  two.SetColorMatrix2(DiagonalMatrix(0.8, 1.0, 0.9));
  // Taken after matrix 2 is set, so the comparison below isolates the effect of the second deltas.
  const dng_md5_fingerprint withoutDeltas2 = two.GetFingerprint();
  two.SetHueSatDeltas2(SmallMap(7));
  EXPECT_NE(two.GetFingerprint(), withoutDeltas2);
}

TEST(DngCameraProfile, FingerprintIsCached) {
  dng_camera_profile p = ReferenceProfile();
  const dng_md5_fingerprint first = p.GetFingerprint();
  const dng_camera_profile copy = p;  // copies carry the cache
  EXPECT_EQ(copy.GetFingerprint(), first);

  // The two non-clearing setters leave a stale cache in place.
  p.SetProfileCalibrationSignature("other.sig");
  EXPECT_EQ(p.GetFingerprint(), first);
  p.SetEmbedPolicy(1);                   // same value, but the cache is cleared
  EXPECT_NE(p.GetFingerprint(), first);  // now it covers the new signature

  const dng_profile_name_digest digest = p.NameDigest();
  EXPECT_STREQ(digest.fName.Text(), "Test");
  // The name digest pairs the profile name with the same fingerprint, so it follows the cache as
  // well.
  EXPECT_EQ(digest.fDigest, p.GetFingerprint());
}

TEST(DngCameraProfile, InterpolatedHueSatMap) {
  dng_camera_profile p;
  p.SetColorMatrix1(DiagonalMatrix(0.9, 1.0, 0.8));
  p.SetColorMatrix2(DiagonalMatrix(0.8, 1.0, 0.9));
  // With no deltas at all the result is null, so callers must check before dereferencing.
  EXPECT_EQ(p.InterpolatedHueSatMap(D50WhiteAsXY()), nullptr);

  dng_hue_sat_map m1, m2;
  m1.SetDivisions(1, 2, 1);
  m2.SetDivisions(1, 2, 1);
  // The maps differ only in this hue shift, 0 against 10, so the blended shift divided by 10 reads
  // directly as the weight of deltas 2.
  m1.SetDelta(0, 1, 0, HSB{0, 1, 1});
  m2.SetDelta(0, 1, 0, HSB{10, 1, 1});
  p.SetHueSatDeltas1(m1);
  p.SetHueSatDeltas2(m2);

  const dng_chroma_xy white4000 =
      dng_temperature_tint(4000, 0).ToChromaticity();
  ASSERT_NEAR(dng_temperature_tint(white4000).Temperature(), 4000, 0.01);
  // Weight of the 2850 K map at 4000 K. Blending is linear in reciprocal temperature: 0.00009615 /
  // 0.00019703 is about 0.488, whereas plain kelvin would give 2500 / 3650, about 0.685.
  const double w = 0.48801369863;  // (1/4000 - 1/6500) / (1/2850 - 1/6500)

  // Code 17 stands for 2850 K and 21 for 6500 K, so deltas 2 gets the remaining 0.512 and the
  // expected shift is about 5.12.
  p.SetCalibrationIlluminant1(17);
  p.SetCalibrationIlluminant2(21);
  auto blended = p.InterpolatedHueSatMap(white4000);
  EXPECT_NEAR(blended->GetDelta(0, 1, 0).fHueShift, 10 * (1 - w), 1e-4);

  // Reversed illuminants give deltas 1 the weight 1 - g.
  p.SetCalibrationIlluminant1(21);
  p.SetCalibrationIlluminant2(17);
  blended = p.InterpolatedHueSatMap(white4000);
  EXPECT_NEAR(blended->GetDelta(0, 1, 0).fHueShift, 10 * w, 1e-4);

  // Outside the range one map wins outright: deltas 2 is the 2850 K one.
  blended =
      p.InterpolatedHueSatMap(dng_temperature_tint(2000, 0).ToChromaticity());
  EXPECT_FLOAT_EQ(blended->GetDelta(0, 1, 0).fHueShift, 10);
  blended =
      p.InterpolatedHueSatMap(dng_temperature_tint(9000, 0).ToChromaticity());
  EXPECT_FLOAT_EQ(blended->GetDelta(0, 1, 0).fHueShift, 0);

  // Without a second temperature, a plain copy of deltas 1.
  p.SetCalibrationIlluminant2(0);
  blended = p.InterpolatedHueSatMap(white4000);
  EXPECT_TRUE(*blended == m1);

  // Maps of different divisions cannot blend.
  p.SetCalibrationIlluminant2(17);
  dng_hue_sat_map other;
  other.SetDivisions(2, 2, 1);
  p.SetHueSatDeltas2(other);
  EXPECT_EQ(ErrorOf([&] { p.InterpolatedHueSatMap(white4000); }),
            dng_error_program);
}

// A result of 0 means the code has no known temperature. Interpolation relies on that value to
// fall back to deltas 1, so unknown codes must not return a guess.
TEST(DngCameraProfile, IlluminantTemperatures) {
  const struct {
    uint32_t code;
    double kelvin;
  } cases[] = {{0, 0},     {1, 5500},  {2, 4150},  {3, 2850},  {4, 5500},
               {5, 0},     {8, 0},     {9, 5500},  {10, 6500}, {11, 7500},
               {12, 6400}, {13, 5050}, {14, 4150}, {15, 3525}, {16, 2925},
               {17, 2850}, {18, 5500}, {19, 6500}, {20, 5500}, {21, 6500},
               {22, 7500}, {23, 5000}, {24, 3200}, {25, 0},    {255, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(IlluminantToTemperature(c.code), c.kelvin) << c.code;
}

// The version is 100 times the digit after "v", and a beta subtracts 10 and adds its own number:
// "v3 beta 4" gives 300 - 10 + 4 = 294. A beta thus sorts below its release. Only one digit is
// accepted, so "v10" stays part of the base name.
TEST(DngCameraProfile, NameVersions) {
  const struct {
    const char* name;
    const char* base;
    int32_t version;
  } cases[] = {
      {"Camera Standard v2", "Camera Standard", 200},
      {"Camera Standard V2", "Camera Standard", 200},
      {"Camera Standard v2 beta", "Camera Standard", 190},
      {"Camera Standard v3 beta 4", "Camera Standard", 294},
      {"Camera Standard BETA", "Camera Standard", -10},
      {"Camera Standard beta 2", "Camera Standard", -8},
      {"Camera Standard v10", "Camera Standard v10", 0},
      {"Camera Standard", "Camera Standard", 0},
      {" v2", " v2", 0},  // too short for a version
      {"a v2", "a", 200},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    dng_utf8_string name, base;
    name.AssignText(c.name);
    // A value no case expects, so the parser must write 0 itself when the name carries no version.
    int32_t version = 12345;
    ParseProfileNameVersion(name, base, version);
    EXPECT_STREQ(base.Text(), c.base) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
  }
}

TEST(DngCameraProfile, EmbeddingAndEquality) {
  dng_camera_profile p = ReferenceProfile();
  for (uint32_t policy : {0u, 1u, 3u}) {
    p.SetEmbedPolicy(policy);
    EXPECT_TRUE(p.IsLegalToEmbed()) << policy;
  }
  for (uint32_t policy : {2u, 4u}) {
    p.SetEmbedPolicy(policy);
    EXPECT_FALSE(p.IsLegalToEmbed()) << policy;
  }
  // The policy is still 4 here, which was refused just above. Having been read from a DNG
  // overrides the policy.
  p.SetWasReadFromDNG();
  EXPECT_TRUE(p.IsLegalToEmbed());

  dng_camera_profile renamed = ReferenceProfile();
  renamed.SetProfileName("Embedded");
  renamed.SetProfileCopyright("x");
  renamed.SetUniqueCameraModelRestriction("y");
  EXPECT_TRUE(renamed.EqualsData(ReferenceProfile()));
  renamed.SetProfileCalibrationSignature("z");
  EXPECT_FALSE(renamed.EqualsData(ReferenceProfile()));
  dng_camera_profile curved = ReferenceProfile();
  curved.SetToneCurve(Curve({{0, 0}, {1, 0.9}}));
  EXPECT_FALSE(curved.EqualsData(ReferenceProfile()));
}

TEST(DngCameraProfile, FourColorExpansionAndStub) {
  dng_camera_profile p = ReferenceProfile();
  p.SetColorMatrix2(DiagonalMatrix(0.8, 1.0, 0.9));
  p.SetCalibrationIlluminant2(17);
  const dng_md5_fingerprint before = p.GetFingerprint();

  dng_camera_profile expanded = p;
  expanded.ExpandForFourColorBayer();
  ASSERT_EQ(expanded.ColorMatrix1().Rows(), 4u);
  ASSERT_EQ(expanded.ColorMatrix2().Rows(), 4u);
  for (uint32_t c = 0; c < 3; c++) {
    // The added fourth row repeats row 1, because a four-colour Bayer sensor treats its second
    // green as a separate channel.
    EXPECT_EQ(expanded.ColorMatrix1()[3][c], p.ColorMatrix1()[1][c]);
    EXPECT_EQ(expanded.ColorMatrix1()[2][c], p.ColorMatrix1()[2][c]);
  }
  EXPECT_FALSE(expanded.ForwardMatrix1().HasEntries());
  // Expansion requires three-row matrices, so a second call on the already expanded profile fails.
  EXPECT_EQ(ErrorOf([&] { expanded.ExpandForFourColorBayer(); }),
            dng_error_program);

  dng_camera_profile stub = p;
  // The copy inherited a cached fingerprint. Clearing it forces stripping to compute the digest
  // before it discards the deltas and curve; otherwise the last check would pass on the inherited
  // value.
  stub.ClearFingerprint();
  stub.StripToStub();
  EXPECT_TRUE(stub.WasStubbed());
  EXPECT_FALSE(stub.HasHueSatDeltas());
  EXPECT_TRUE(stub.ToneCurve().IsNull());
  EXPECT_EQ(stub.GetFingerprint(), before);
}

TEST(DngMd5PrinterStream, DigestsWhatIsWritten) {
  dng_md5_printer_stream s;
  // Splitting the data across calls of different kinds must not matter: the digest is that of the
  // three bytes "abc".
  s.WriteBytes("ab", 2);
  s.WriteU8('c');
  EXPECT_EQ(s.Result().ToHexText(), "900150983CD24FB0D6963F7D28E17F72");

  dng_md5_printer_stream r;
  r.WriteBytes("abc", 3);
  r.FlushWriteBuffer();
  EXPECT_EQ(ErrorOf([&] {
              r.SeekForReading(0);
              r.ReadU8();
            }),
            dng_error_program);

  dng_md5_printer_stream gap;
  gap.WriteBytes("abc", 3);
  // Flushing pushes the first three bytes into the digest, so the next write after the seek is
  // checked against position 3.
  gap.FlushWriteBuffer();
  // Skipping from 3 to 10 leaves bytes that were never supplied, and a running digest cannot go
  // back for them. The seek and the buffered write themselves succeed; the error appears only at
  // the flush.
  gap.Seek(10);
  gap.WriteBytes("d", 1);
  EXPECT_EQ(ErrorOf([&] { gap.FlushWriteBuffer(); }), dng_error_program);
}

}  // namespace camera_profile_test
