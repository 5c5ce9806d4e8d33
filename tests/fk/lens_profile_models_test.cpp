// Lens-profile models and nodes: which values they write, reading back,
// fingerprints and the focal-length-aware blends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_md5_stream.h"
#include "fk/lens/profiles/fk_lens_profile_node.h"
#include "settings_test_support.h"

namespace lens_profile_models_test {

using fktest::SettingsRecordTest;

// The vector's length is that of the list, so a test can also build one of a length that a model
// does not accept.
dng_vector Vec(std::initializer_list<double> values) {
  dng_vector v(uint32_t(values.size()));
  uint32_t i = 0;
  for (double x : values) v[i++] = x;
  return v;
}

// The byte order is fixed before anything is written, so the digest does not depend on the
// machine. Two nodes compare equal here when Fingerprint writes the same bytes for both.
dng_md5_fingerprint Print(const fk_lens_profile_node& node) {
  dng_md5_printer_stream md5;
  md5.SetLittleEndian();
  node.Fingerprint(md5);
  return md5.Result();
}

class LensModels : public SettingsRecordTest {};

TEST_F(LensModels, RadialVectorWritesUpToItsLastNonZeroEntry) {
  struct Case {
    std::initializer_list<double> radial;
    const char* written;  // '1' where RadialDistortParam<n> exists
  };
  // Zeros before the last non-zero entry are written and zeros after it are dropped: {0, 0, 0.2}
  // needs all three names, {0.1, 0, 0} only the first.
  const Case cases[] = {
      {{0.1, 0, 0}, "100"}, {{0, 0, 0.2}, "111"}, {{0, 0, 0}, "000"}};
  for (const Case& c : cases) {
    // All cases share one XMP packet. Without clearing it, the all-zero case would still find the
    // three values of the case before it.
    xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
    fk_lens_distortion_profile p;
    p.fRadial = Vec(c.radial);
    p.Write(writer);
    std::string got;
    for (int n = 1; n <= 3; ++n)
      got += reader.HasValue(("RadialDistortParam" + std::to_string(n)).c_str())
                 ? '1'
                 : '0';
    EXPECT_EQ(got, c.written);
  }
  fk_lens_distortion_profile third;
  third.fRadial = Vec({0, 0, 0.2});
  third.Write(writer);
  // The gap is written as an explicit 0, so the value is present and not merely implied.
  EXPECT_EQ(Value("RadialDistortParam2"), "0");
  // Centre (0.5, 0.5) and unset focal lengths write no head values.
  for (const char* name : {"ImageXCenter", "ImageYCenter", "FocalLengthX",
                           "ScaleFactor", "TangentialDistortParam1"})
    EXPECT_FALSE(reader.HasValue(name)) << name;

  fk_lens_profile_common head;
  // A focal length of 0 counts as unset, and each axis is judged alone: X is left out while Y is
  // written.
  head.fFocalLengthX = 0;
  head.fFocalLengthY = 0.7;
  head.fImageXCenter = 0.52;
  head.Write(writer);
  EXPECT_FALSE(reader.HasValue("FocalLengthX"));
  EXPECT_EQ(Value("FocalLengthY"), "0.7");
  EXPECT_EQ(Value("ImageYCenter"), "0.5");  // both, as one differs
}

TEST_F(LensModels, FisheyeWritesRadialNamesAndReadsThemBack) {
  fk_lens_distortion_profile p;
  p.fModelType = fk_lens_distortion_profile::kFisheye;
  // The fisheye terms go into their own vector but are written under the names of the radial ones.
  // The value names alone therefore do not tell the two models apart.
  p.fFisheye = Vec({0.3, -0.04});
  p.fScaleFactor = 1.25;
  p.Write(writer);
  EXPECT_EQ(Value("RadialDistortParam1"), "0.3");
  EXPECT_EQ(Value("RadialDistortParam2"), "-0.04");
  EXPECT_FALSE(reader.HasValue("FisheyeModelParam1"));

  fk_lens_distortion_profile back;
  // The caller passes the model type because it decides which vector the RadialDistortParam values
  // fill. The other vector stays zero, as the check on fRadial shows.
  ASSERT_TRUE(back.Read(reader, fk_lens_distortion_profile::kFisheye));
  EXPECT_TRUE(back == p);
  EXPECT_EQ(back.fRadial[0], 0.0);

  // The older names are read when the radial ones are absent.
  xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
  // The second of the older names alone is enough for the read to succeed.
  writer.SetReal("FisheyeModelParam2", 0.5, 6, true, false);
  ASSERT_TRUE(back.Read(reader, fk_lens_distortion_profile::kFisheye));
  EXPECT_EQ(back.fFisheye[1], 0.5);

  fk_lens_distortion_profile untouched = back;
  // An unknown model type is refused before anything is stored, so the profile keeps its earlier
  // values.
  EXPECT_FALSE(back.Read(reader, 2));  // unknown model type
  EXPECT_TRUE(back == untouched);
}

TEST_F(LensModels, VignettingReadsOnlyWithAParameter) {
  fk_lens_vignetting_profile v;
  v.fParams = Vec({-0.5, 0, 0.1});
  v.fCommon.fFocalLengthX = v.fCommon.fFocalLengthY = 0.8;
  fk_lens_vignetting_profile back;
  // Nothing has been written yet, so no vignetting parameter exists and the read reports that the
  // model is absent.
  EXPECT_FALSE(back.Read(reader));
  v.Write(writer);
  ASSERT_TRUE(back.Read(reader));
  EXPECT_TRUE(back == v);
  EXPECT_FALSE(back.IsIdentity());
}

TEST_F(LensModels, IdentitiesAndUsableNodes) {
  fk_lens_profile_node node;
  EXPECT_FALSE(node.IsUsable());
  node.fLateralCA.fPlanes[0].fRadial[0] = 1e-4;
  EXPECT_TRUE(node.HasLateralCA());
  // The non-zero term in plane 0 is still there, but a count of 2 makes the whole model invalid,
  // and an invalid model counts as no correction.
  node.fLateralCA.fPlaneCount = 2;  // not valid: absent
  EXPECT_FALSE(node.HasLateralCA());
  node.fLateralCA.fPlaneCount = 3;
  node.fLateralCA.fPlanes[0].fRadial[0] = 0;
  EXPECT_FALSE(node.HasLateralCA());
  node.fLateralCA.fPlanes[2].fScaleFactor = 0.999;  // a scale alone corrects
  EXPECT_TRUE(node.HasLateralCA());
  // Resetting the scale leaves the lateral CA an identity again before the distortion is examined.
  node.fLateralCA.fPlanes[2].fScaleFactor = 1;
  node.fDistortion.fTangential[1] = 0.01;
  EXPECT_TRUE(node.HasDistortion());
  node.fDistortion.fScaleFactor = 0;  // invalid: identity
  EXPECT_FALSE(node.HasDistortion());
  // The first entry is not zero, but a vector of two entries is not a usable vignetting model.
  node.fVignetting.fParams = Vec({0.1, 0});
  EXPECT_FALSE(node.HasVignetting());
  // A plane index of 4 is treated as an error by the caller and throws, unlike missing data, which
  // a read reports by returning false.
  EXPECT_THROW(node.fLateralCA.WritePlane(writer, 4), dng_exception);
  EXPECT_THROW((void)node.fLateralCA.ReadPlane(reader, 0, 4), dng_exception);
}

TEST(LensModelTests, BlendsScaleRadialTermsWithFocalLength) {
  fk_lens_distortion_profile a, b;
  a.fCommon.fFocalLengthX = a.fCommon.fFocalLengthY = 1;
  b.fCommon.fFocalLengthX = b.fCommon.fFocalLengthY = 2;
  a.fRadial = Vec({0.1, 0.01, 0.001});
  b.fRadial = Vec({0.2, 0.02, 0.002});
  a.fCommon.fResidualMeanError = 0.3;

  // The focal length blends linearly to g = 1.5. In 1/g that is (1/1.5 - 1/2) / (1 - 1/2) = 1/3,
  // and the radial weight is sqrt(1 - 1/3), about 0.8165.
  const fk_lens_distortion_profile r =
      fk_lens_distortion_profile::Blend(a, b, 0.5, 24, 70);
  // Weight sqrt(2/3) on the radial terms normalised by g^2, g^4, g^6.
  const double w = std::sqrt(2.0 / 3.0);
  // Normalised, the terms are 0.1 and 0.2 / 4 = 0.05. The blend gives about 0.0592, and scaling
  // back by 1.5 squared gives 0.1331.
  EXPECT_NEAR(r.fRadial[0], (0.1 + w * (0.2 / 4 - 0.1)) * 2.25, 1e-12);
  EXPECT_NEAR(r.fRadial[0], 0.1331441, 1e-7);
  EXPECT_NEAR(r.fRadial[1], 0.0144568, 1e-7);
  EXPECT_NEAR(r.fRadial[2], 0.0023809, 1e-7);
  EXPECT_EQ(r.fCommon.fFocalLengthX, 1.5);

  fk_lens_vignetting_profile va, vb;
  va.fCommon = a.fCommon;
  vb.fCommon = b.fCommon;
  va.fParams = a.fRadial;
  vb.fParams = b.fRadial;
  const fk_lens_vignetting_profile vr =
      fk_lens_vignetting_profile::Blend(va, vb, 0.5, 24, 70);
  // Vignetting is normalised in the same way but keeps the plain weight 0.5, without the square
  // root: (0.1 + 0.5 * (0.05 - 0.1)) * 2.25 = 0.16875.
  EXPECT_NEAR(vr.fParams[0], 0.16875, 1e-9);
  EXPECT_NEAR(vr.fParams[1], 0.0284766, 1e-7);
  EXPECT_NEAR(vr.fParams[2], 0.0058733, 1e-7);

  const fk_lens_distortion_profile at0 =
      fk_lens_distortion_profile::Blend(a, b, 0, 24, 70);
  EXPECT_EQ(at0.fRadial, a.fRadial);
  // Residuals describe the fit of one measured model, so they are not blended. Even at weight 0,
  // where the terms equal those of a, its 0.3 becomes the unset value -1.
  EXPECT_EQ(at0.fCommon.fResidualMeanError, -1);
  EXPECT_EQ(at0.fCommon.fResidualStandardDeviation, -1);
  const fk_lens_distortion_profile at1 =
      fk_lens_distortion_profile::Blend(a, b, 1, 24, 70);
  // At weight 1 the terms pass through the division and the scaling back, which can leave a
  // rounding error, hence a tolerance where weight 0 is compared exactly.
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_NEAR(at1.fRadial[i], b.fRadial[i], 1e-15);

  // Heads without focal lengths fall back to the nodes' millimetres.
  fk_lens_distortion_profile c = a, d = b;
  // Clearing X alone is enough to reject the heads' focal lengths, although Y is still 1 and 2.
  c.fCommon.fFocalLengthX = d.fCommon.fFocalLengthX = 0;
  // The fallback focal lengths are 0 and 70. A focal length of 0 has no reciprocal, so the terms
  // blend directly: 0.1 + 0.25 * (0.2 - 0.1) = 0.125.
  const fk_lens_distortion_profile mm =
      fk_lens_distortion_profile::Blend(c, d, 0.25, 0, 70);
  EXPECT_NEAR(mm.fRadial[0], 0.125, 1e-12);  // linear: a focal length is 0
}

TEST(LensModelTests, BlendsRefuseMismatches) {
  fk_lens_distortion_profile rect, fish;
  fish.fModelType = fk_lens_distortion_profile::kFisheye;
  // A try block is used here because the error code is checked too, which EXPECT_THROW cannot do.
  try {
    (void)fk_lens_distortion_profile::Blend(rect, fish, 0.5, 24, 70);
    FAIL();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);  // "Mismatch warp type!"
  }
  // Vectors of different lengths have no matching entries to blend, so they are refused and not
  // padded.
  EXPECT_THROW(BlendVector(dng_vector(2), dng_vector(3), 0.5), dng_exception);
  fk_lens_lateral_ca_profile ca3, ca2;
  ca2.fPlaneCount = 2;
  EXPECT_THROW(fk_lens_lateral_ca_profile::Blend(ca3, ca2, 0.5, 24, 70),
               dng_exception);
}

TEST(LensModelTests, FingerprintsSkipAbsentValuesAlike) {
  fk_lens_profile_node a, b;
  // Both 0 and -1 mean that no focal length is known. The value is left out of the digest in both
  // cases, so the nodes are equal in print although the fields differ.
  a.fFocalLength = 0;
  b.fFocalLength = -1;
  EXPECT_EQ(Print(a), Print(b));
  b.fFocalLength = 24;
  EXPECT_NE(Print(a), Print(b));
  // Residuals are not part of it.
  fk_lens_profile_node c = a;
  // Residuals do not change how an image is corrected, so nodes that differ only in them must
  // share a digest.
  c.fDistortion.fCommon.fResidualMeanError = 0.2;
  EXPECT_EQ(Print(a), Print(c));
  // The last vignetting term is changed, so a digest that covered only the leading terms would
  // fail here.
  c.fVignetting.fParams[2] = 0.01;
  EXPECT_NE(Print(a), Print(c));
}

}  // namespace lens_profile_models_test
