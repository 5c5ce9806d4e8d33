/*
 * Tests the negative as the holder of all that is known about a raw image: colour balance,
 * baseline values, profiles, crop, mosaic, linearisation and metadata. The early tests call
 * setters on an empty negative and check how values are normalised, rounded or refused. ParsedFile
 * then supplies a hand-made parse result, and ParseInfo followed by ParseMetadataBlocks carries
 * its contents into the negative, with variants for damaged or unsuitable input. One test does the
 * same with a camera file and goes on to compute stages 2 and 3. Images, profiles and the Exif
 * block change owner when they are handed over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng_test_util.h"
#include "xmp/XMPNamespaces.h"

namespace negative_test {

// The base matrix of the test profiles. Profile and Record shift its first entry, which is enough
// for two profiles to count as different data.
const dng_matrix_3by3 kMatrix(0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.1, 0.25,
                              0.55);

// Two calls with the same name and tweak give equal profiles, and a different tweak gives
// different data under any name. The replacement tests depend on both.
std::unique_ptr<dng_camera_profile> Profile(const char* name,
                                            double tweak = 0.0) {
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName(name);
  profile->SetCalibrationIlluminant1(21);
  dng_matrix m = kMatrix;
  m[0][0] += tweak;
  profile->SetColorMatrix1(m);
  return profile;
}

void ExpectVector(const dng_vector& v, std::initializer_list<double> expected) {
  // ASSERT leaves only this helper, so the loop cannot read past a short vector while the calling
  // test goes on.
  ASSERT_EQ(v.Count(), expected.size());
  uint32_t j = 0;
  for (double e : expected) EXPECT_DOUBLE_EQ(v[j++], e) << j;
}

TEST(Negative, MadeByTheHostWithItsDefaults) {
  dng_host host;
  std::unique_ptr<dng_negative> negative = host.MakeNegative();
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->DefaultScaleH(), dng_ratio_u32(1, 1));
  EXPECT_EQ(negative->DefaultCropOriginH(), dng_ratio_u32(0, 1));
  // Baseline values start as ratios over 100, so 1.0 is 100/100 and the exposure of zero is 0/100.
  EXPECT_EQ(negative->BaselineNoiseR(), dng_ratio_u32(100, 100));
  EXPECT_EQ(negative->BaselineExposureR(), dng_ratio_s32(0, 100));
  // With no image present the stage is 5, the same value as for a negative whose raw image is not
  // kept.
  EXPECT_EQ(negative->RawImageStage(), 5u);
  EXPECT_EQ(negative->Stage3Gain(), 1.0);
  EXPECT_EQ(negative->GetLinearizationInfo(), nullptr);
  EXPECT_EQ(negative->GetMosaicInfo(), nullptr);
  // Looking up a profile in an empty list gives null, and so does asking for the default.
  EXPECT_EQ(negative->ProfileByNameDigest(dng_profile_name_digest("x")),
            nullptr);
  EXPECT_EQ(negative->PickDefaultProfile(), nullptr);
  EXPECT_TRUE(negative->OpcodeList1().IsEmpty());
  EXPECT_EQ(negative->OpcodeList1().Stage(), 1u);
  EXPECT_EQ(negative->OpcodeList2().Stage(), 2u);
  EXPECT_EQ(negative->OpcodeList3().Stage(), 3u);
}

TEST(Negative, BalanceAndNeutralAreNormalised) {
  dng_host host;
  auto negative = host.MakeNegative();

  negative->SetAnalogBalance(dng_vector_3(2, 1, 4));
  ExpectVector(negative->AnalogBalanceVector(), {2, 1, 4});
  // The balance is divided by its smallest entry: 4, 2, 8 over 2 is 2, 1, 4. The earlier values
  // had a minimum of 1 and so stayed as they were.
  negative->SetAnalogBalance(dng_vector_3(4, 2, 8));
  ExpectVector(negative->AnalogBalanceVector(), {2, 1, 4});
  // An index beyond the stored entries gives the neutral factor 1.0, so callers need not check the
  // count.
  EXPECT_EQ(negative->AnalogBalance(3), 1.0);
  EXPECT_EQ(negative->AnalogBalanceRatio(2), dng_ratio_u32(4000000, 1000000));
  // An entry of zero cannot be normalised; the whole vector is cleared, and each lookup then falls
  // back to 1.0.
  negative->SetAnalogBalance(dng_vector_3(0, 1, 1));
  EXPECT_TRUE(negative->AnalogBalanceVector().IsEmpty());
  EXPECT_EQ(negative->AnalogBalance(0), 1.0);

  negative->SetCameraNeutral(dng_vector_3(0.5, 1, 0.25));
  ExpectVector(negative->CameraNeutral(), {0.5, 1, 0.25});
  // The neutral is scaled the other way, by its largest entry: 2, 4, 1 over 4 is 0.5, 1, 0.25.
  negative->SetCameraNeutral(dng_vector_3(2, 4, 1));
  ExpectVector(negative->CameraNeutral(), {0.5, 1, 0.25});
  EXPECT_EQ(negative->CameraNeutralRatio(2), dng_ratio_u32(250000, 1000000));
  // Entries are rounded to six decimals, which lets them be written exactly as ratios over
  // 1000000.
  negative->SetCameraNeutral(dng_vector_3(1.0 / 3.0, 1, 0.5));
  EXPECT_DOUBLE_EQ(negative->CameraNeutral()[0], 0.333333);
  // With a largest entry of zero there is nothing to scale by, so the neutral counts as not set.
  negative->SetCameraNeutral(dng_vector_3(0, 0, 0));
  EXPECT_FALSE(negative->HasCameraNeutral());

  // Rounded to six decimals like the neutral, so the value in memory is the one the ratio
  // 345679/1000000 gives.
  negative->SetCameraWhiteXY(dng_chroma_xy(0.34567891, 0.3585));
  EXPECT_DOUBLE_EQ(negative->CameraWhiteXY().x, 0.345679);
  dng_ratio_u32 x, y;
  negative->CameraWhiteXYRatios(x, y);
  EXPECT_EQ(x, dng_ratio_u32(345679, 1000000));
  EXPECT_EQ(y, dng_ratio_u32(358500, 1000000));
  // A chromaticity with y of zero has no meaning as a white and clears the earlier one.
  negative->SetCameraWhiteXY(dng_chroma_xy(0.3, 0.0));
  EXPECT_FALSE(negative->HasCameraWhiteXY());

  // Calibration matrices are rounded to four decimals: 1.00004 becomes 1.0 and 1.23456 becomes
  // 1.2346.
  negative->SetCameraCalibration1(
      dng_matrix_3by3(1.00004, 0, 0, 0, 0.99996, 0, 0, 0, 1.23456));
  EXPECT_DOUBLE_EQ(negative->CameraCalibration1()[0][0], 1.0);
  EXPECT_DOUBLE_EQ(negative->CameraCalibration1()[2][2], 1.2346);
}

TEST(Negative, BaselineValuesAreStoredOverOneHundred) {
  dng_host host;
  auto negative = host.MakeNegative();
  // -75.6 hundredths round to -76; cutting off the fraction would give -75.
  negative->SetBaselineExposure(-0.756);
  EXPECT_EQ(negative->BaselineExposureR(), dng_ratio_s32(-76, 100));
  negative->SetBaselineNoise(1.234);
  EXPECT_EQ(negative->BaselineNoiseR(), dng_ratio_u32(123, 100));
  negative->SetBaselineSharpness(2.0);
  EXPECT_EQ(negative->BaselineSharpnessR(), dng_ratio_u32(200, 100));
  negative->SetLinearResponseLimit(0.5);
  EXPECT_EQ(negative->LinearResponseLimitR(), dng_ratio_u32(50, 100));

  // Unlike the values above, this ratio is stored as given and not brought to a denominator of
  // 100.
  negative->SetShadowScale(dng_ratio_u32(1, 2));
  EXPECT_EQ(negative->ShadowScaleR(), dng_ratio_u32(1, 2));
  // A scale above 1, an undefined ratio and a zero are refused, and each leaves the earlier 1/2 in
  // place.
  for (const dng_ratio_u32 bad :
       {dng_ratio_u32(2, 1), dng_ratio_u32(0, 0), dng_ratio_u32(0, 5)}) {
    negative->SetShadowScale(bad);
    EXPECT_EQ(negative->ShadowScaleR(), dng_ratio_u32(1, 2));
  }
}

TEST(Negative, EqualEmbeddedProfileReplacesTheFirst) {
  dng_host host;
  auto negative = host.MakeNegative();
  auto first = Profile("");  // unnamed: becomes "Embedded"
  // This flag has to reach the replacement further down, so it is set on the old profile only.
  first->SetWasReadFromDNG(true);
  negative->AddProfile(std::move(first));
  negative->AddProfile(Profile("Other", 0.01));
  ASSERT_EQ(negative->ProfileCount(), 2u);
  EXPECT_STREQ(negative->ProfileByIndex(0).ProfileName().Text(), "Embedded");

  // The name matches what the unnamed profile was given on adding, and the matrix is the same, so
  // this one takes its place.
  auto second = Profile("Embedded");
  second->SetWasReadFromDisk(true);
  negative->AddProfile(std::move(second));
  ASSERT_EQ(negative->ProfileCount(), 2u);
  // The old entry is removed and the new one appended, so \"Other\" moves to the front.
  EXPECT_STREQ(negative->ProfileByIndex(0).ProfileName().Text(), "Other");
  const dng_camera_profile& added = negative->ProfileByIndex(1);
  EXPECT_STREQ(added.ProfileName().Text(), "Embedded");
  // The new profile never had this flag set; it takes it over from the entry it replaces.
  EXPECT_TRUE(added.WasReadFromDNG());
  // The old one was not read from disk, so neither is its replacement.
  EXPECT_FALSE(added.WasReadFromDisk());

  // A same-named profile with other data is kept beside it.
  negative->AddProfile(Profile("Other", 0.02));
  // The list is now Other (0.01), Embedded, Other (0.02).
  EXPECT_EQ(negative->ProfileCount(), 3u);
  // Same name and data: the earlier entry goes.
  negative->AddProfile(Profile("Other", 0.01));
  // The first entry equals the new one and is dropped, which leaves Embedded, Other (0.02), Other
  // (0.01). The count stays at three although a profile was added.
  ASSERT_EQ(negative->ProfileCount(), 3u);
  EXPECT_STREQ(negative->ProfileByIndex(0).ProfileName().Text(), "Embedded");

  // A null profile is ignored and leaves the list as it was.
  negative->AddProfile(nullptr);
  EXPECT_EQ(negative->ProfileCount(), 3u);
}

TEST(Negative, ProfileReferencesFindNameDigestAndNewestVersion) {
  dng_host host;
  auto negative = host.MakeNegative();
  // Three entries share the base name and differ in version, out of order, so the newest cannot be
  // found by position alone.
  negative->AddProfile(Profile("Neutral", 0.0));
  negative->AddProfile(Profile("Neutral v3", 0.01));
  negative->AddProfile(Profile("Neutral v1", 0.02));
  negative->AddProfile(Profile("Vivid", 0.03));

  auto name = [](const dng_camera_profile* p) {
    return std::string(p->ProfileName().Text());
  };

  // There is no v2, so the newest version under the same base name is taken: v3, ahead of v1 and
  // the unversioned one.
  EXPECT_EQ(name(negative->ProfileByNameDigest(
                dng_profile_name_digest("Neutral v2"))),
            "Neutral v3");
  // An exact name comes before the search for a newer version, so v1 is returned although v3
  // exists.
  EXPECT_EQ(name(negative->ProfileByNameDigest(
                dng_profile_name_digest("Neutral v1"))),
            "Neutral v1");

  const dng_md5_fingerprint vivid =
      negative->ProfileByIndex(3).GetFingerprint();
  dng_utf8_string renamed;
  renamed.AssignText("Renamed");
  // The name is unknown but the digest matches, so a profile that was renamed is still found.
  EXPECT_EQ(name(negative->ProfileByNameDigest(
                dng_profile_name_digest(renamed, vivid))),
            "Vivid");
  dng_utf8_string neutral;
  neutral.AssignText("Neutral");
  // No profile has both the name and the digest: the name wins.
  EXPECT_EQ(name(negative->ProfileByNameDigest(
                dng_profile_name_digest(neutral, vivid))),
            "Neutral");

  // When nothing matches, the default profile is returned; passing false as the second argument
  // turns this off and gives null.
  EXPECT_EQ(
      name(negative->ProfileByNameDigest(dng_profile_name_digest("Unknown"))),
      "Neutral");
  EXPECT_EQ(
      negative->ProfileByNameDigest(dng_profile_name_digest("Unknown"), false),
      nullptr);

  // Equal versions that differ in letter case: the earlier one.
  auto cased = host.MakeNegative();
  cased->AddProfile(Profile("Portrait v2", 0.0));
  cased->AddProfile(Profile("PORTRAIT v2", 0.01));
  // The base name is compared without regard to case. Both entries are version 2, so the position
  // in the list decides.
  EXPECT_EQ(
      name(cased->ProfileByNameDigest(dng_profile_name_digest("portrait v1"))),
      "Portrait v2");
}

TEST(Negative, DefaultProfileToEmbed) {
  dng_host host;
  auto negative = host.MakeNegative();
  auto never = Profile("Never", 0.0);
  never->SetEmbedPolicy(dng_camera_profile::kEmbedPolicyEmbedNever);
  negative->AddProfile(std::move(never));
  // A profile that may not be embedded is still the default when there is no other.
  EXPECT_STREQ(negative->PickDefaultProfile()->ProfileName().Text(), "Never");

  auto ifUsed = Profile("If used", 0.01);
  ifUsed->SetEmbedPolicy(dng_camera_profile::kEmbedPolicyEmbedIfUsed);
  negative->AddProfile(std::move(ifUsed));
  // A later profile that may be embedded goes ahead of the first one, which may not.
  EXPECT_STREQ(negative->PickDefaultProfile()->ProfileName().Text(), "If used");

  auto fromFile = Profile("From file", 0.02);
  // The strictest policy is set on purpose: having been read from a DNG outweighs it.
  fromFile->SetEmbedPolicy(dng_camera_profile::kEmbedPolicyEmbedNever);
  fromFile->SetWasReadFromDNG(true);
  negative->AddProfile(std::move(fromFile));
  EXPECT_STREQ(negative->PickDefaultProfile()->ProfileName().Text(),
               "From file");
}

TEST(Negative, ClearSelectedProfiles) {
  dng_host host;
  auto negative = host.MakeNegative();
  auto builtin = Profile("Builtin", 0.0);
  builtin->SetWasBuiltinMatrix(true);
  auto disk = Profile("Disk", 0.01);
  disk->SetWasReadFromDisk(true);
  negative->AddProfile(std::move(builtin));
  negative->AddProfile(std::move(disk));
  negative->AddProfile(Profile("Plain", 0.02));

  // Both flags are off, so nothing is removed. The first flag selects built-in matrix profiles,
  // the second those read from disk.
  negative->ClearSelectedProfiles(false, false);
  EXPECT_EQ(negative->ProfileCount(), 3u);
  negative->ClearSelectedProfiles(false, true);
  ASSERT_EQ(negative->ProfileCount(), 2u);
  // Removing the middle entry closes the gap, so \"Plain\" moves from index 2 to 1.
  EXPECT_STREQ(negative->ProfileByIndex(1).ProfileName().Text(), "Plain");
  negative->ClearSelectedProfiles(true, false);
  ASSERT_EQ(negative->ProfileCount(), 1u);
  EXPECT_STREQ(negative->ProfileByIndex(0).ProfileName().Text(), "Plain");
  negative->ClearProfiles();
  EXPECT_EQ(negative->ProfileCount(), 0u);
}

TEST(Negative, MakeColorSpecUsesTheReferencedProfile) {
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetColorChannels(3);
  negative->AddProfile(Profile("First", 0.0));
  // The different first matrix entry is what tells the two specs apart below.
  negative->AddProfile(Profile("Second", 0.05));
  auto spec = negative->MakeColorSpec(dng_profile_name_digest("Second"));
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->ColorMatrix1(), negative->ProfileByIndex(1).ColorMatrix1());
  // An empty reference leads to the default profile, here the first in the list.
  spec = negative->MakeColorSpec(dng_profile_name_digest());
  EXPECT_EQ(spec->ColorMatrix1(), negative->ProfileByIndex(0).ColorMatrix1());
}

TEST(Negative, DefaultCropGeometry) {
  dng_host host;
  auto negative = host.MakeNegative();
  // The setters take the horizontal value first, while the rectangles below are top, left, bottom,
  // right. The crop starts at row 5, column 10.5 and is 100 wide and 50 high.
  negative->SetDefaultCropOrigin(dng_ratio_u32(21, 2), dng_ratio_u32(5, 1));
  negative->SetDefaultCropSize(dng_ratio_u32(100, 1), dng_ratio_u32(50, 1));
  negative->SetDefaultScale(dng_ratio_u32(2, 1), dng_ratio_u32(1, 1));

  // Halves round away from zero: 10.5 -> 11.
  EXPECT_EQ(negative->DefaultCropArea(), dng_rect_int32(5, 11, 55, 111));
  // Half size: the top is 2.5 and rounds to 3, the left is 5.25 and rounds to 5. Adding 25 rows
  // and 50 columns gives 28 and 55.
  EXPECT_EQ(negative->DefaultCropArea(0.5, 0.5), dng_rect_int32(3, 5, 28, 55));
  // The output applies the default scale: 100 * 2 by 50 * 1. Its aspect ratio is thus 200 / 50 =
  // 4.
  EXPECT_EQ(negative->DefaultOutputWidth(), 200u);
  EXPECT_EQ(negative->DefaultOutputHeight(), 50u);
  // Here the width is the reference and the height makes up for pixels twice as wide as high: 50 /
  // 2 = 25.
  EXPECT_EQ(negative->ScaledDefaultCropWidth(1.0), 100u);
  EXPECT_EQ(negative->ScaledDefaultCropHeight(1.0), 25u);
  EXPECT_DOUBLE_EQ(negative->DefaultOutputAspectRatio(), 4.0);
  EXPECT_DOUBLE_EQ(negative->PixelAspectRatio(), 2.0);

  // A stage-3 image narrower than the crop's right edge: the crop slides
  // left and keeps its width.
  negative->SetStage3Image(
      host.MakeImage(dng_rect_int32(0, 0, 60, 105), 3, kPixelType_uint16));
  // The right edge 111 lies 6 beyond column 105, so left goes from 11 to 5. The vertical position
  // already fits in 60 rows.
  EXPECT_EQ(negative->DefaultCropArea(), dng_rect_int32(5, 5, 55, 105));
  negative->SetStage3Image(
      host.MakeImage(dng_rect_int32(0, 0, 52, 200), 3, kPixelType_uint16));
  // The same rule for rows: bottom 55 is 3 beyond 52, so top goes from 5 to 2, and left is back at
  // 11 because 200 columns are enough.
  EXPECT_EQ(negative->DefaultCropArea(), dng_rect_int32(2, 11, 52, 111));
}

TEST(Negative, MosaicSetters) {
  // The four cells are listed row by row, so cell j sits at row j / 2, column j % 2.
  struct Case {
    uint32_t phase;
    uint8_t cells[4];
  };
  // Keys R = 10, G = 20, B = 30.
  const Case cases[] = {{0, {20, 10, 30, 20}},
                        {1, {10, 20, 20, 30}},
                        {2, {30, 20, 20, 10}},
                        {3, {20, 30, 10, 20}}};
  for (const Case& c : cases) {
    dng_host host;
    auto negative = host.MakeNegative();
    negative->SetColorKeys(10, 20, 30, 40);
    negative->SetBayerMosaic(c.phase);
    const dng_mosaic_info& info = *negative->GetMosaicInfo();
    // Phases 0 to 3 only move the start of the same 2 by 2 pattern, so size, plane count and
    // layout are equal for each of them.
    EXPECT_EQ(info.fCFAPatternSize, dng_point_int32(2, 2));
    EXPECT_EQ(info.fColorPlanes, 3u);
    EXPECT_EQ(info.fCFALayout, 1u);
    for (uint32_t j = 0; j < 4; ++j)
      EXPECT_EQ(info.fCFAPattern[j / 2][j % 2], c.cells[j])
          << c.phase << " " << j;
  }

  dng_host host;
  auto fuji = host.MakeNegative();
  // With these keys a cell holds its own colour index, so the expected rows can be read directly.
  fuji->SetColorKeys(0, 1, 2, 3);
  fuji->SetFujiMosaic(1);
  const dng_mosaic_info& f = *fuji->GetMosaicInfo();
  // This pattern repeats after four columns, where the Bayer one needs two, and has its own layout
  // number.
  EXPECT_EQ(f.fCFAPatternSize, dng_point_int32(2, 4));
  EXPECT_EQ(f.fCFALayout, 2u);
  const uint8_t fujiRows[2][4] = {{2, 1, 0, 1}, {0, 1, 2, 1}};
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 4; ++c)
      EXPECT_EQ(f.fCFAPattern[r][c], fujiRows[r][c]);

  auto quad = host.MakeNegative();
  quad->SetColorKeys(5, 6, 7, 8);
  // Row 0: indices 0, 1; row 1: 2, 3; the pattern repeats every 2 rows.
  quad->SetQuadMosaic(0xE4E4E4E4u);
  // The reference is bound once and read again after each later setter, which works because the
  // setters change the existing object in place.
  const dng_mosaic_info& q = *quad->GetMosaicInfo();
  EXPECT_EQ(q.fCFAPatternSize, dng_point_int32(2, 2));
  EXPECT_EQ(q.fColorPlanes, 4u);
  EXPECT_EQ(q.fCFAPattern[0][0], 5);
  EXPECT_EQ(q.fCFAPattern[0][1], 6);
  EXPECT_EQ(q.fCFAPattern[1][0], 7);
  EXPECT_EQ(q.fCFAPattern[1][1], 8);
  // The low half repeats E4 and the high half 1B, so no period shorter than all 8 rows fits.
  quad->SetQuadMosaic(0x1B1BE4E4u);
  EXPECT_EQ(q.fCFAPatternSize, dng_point_int32(8, 2));
  // Both halves are equal but the two bytes within a half differ, so the period is 4 rows. Rows 2
  // and 3 come from byte 1, which is 0x1B with 3 in its lowest two bits.
  quad->SetQuadMosaic(0x1BE41BE4u);
  EXPECT_EQ(q.fCFAPatternSize, dng_point_int32(4, 2));
  EXPECT_EQ(q.fCFAPattern[2][0], 8);  // index 3 at bits 8-9

  quad->SetMosaicInfoMode(5);
  EXPECT_EQ(q.fBayerGreenSplit, 5u);
}

// Keys and pattern may come in either order; a pattern without keys names
// red, green and blue rather than one colour in every cell.
TEST(Negative, MosaicKeysAndPatternInEitherOrder) {
  dng_host host;
  auto keysLater = host.MakeNegative();
  keysLater->SetBayerMosaic(1);
  const dng_mosaic_info& info = *keysLater->GetMosaicInfo();
  // Phase 1 is red, green, green, blue, written with the indices that stand in while no keys are
  // set.
  const uint8_t rggb[4] = {0, 1, 1, 2};
  for (uint32_t j = 0; j < 4; ++j)
    EXPECT_EQ(info.fCFAPattern[j / 2][j % 2], rggb[j]) << j;
  EXPECT_EQ(info.fCFAPlaneColor[0], 0);
  EXPECT_EQ(info.fCFAPlaneColor[1], 1);
  EXPECT_EQ(info.fCFAPlaneColor[2], 2);

  // Setting the keys rewrites the pattern already stored, and `info` sees it because the object
  // stays the same.
  keysLater->SetColorKeys(10, 20, 30, 40);
  const uint8_t keyed[4] = {10, 20, 20, 30};
  for (uint32_t j = 0; j < 4; ++j)
    EXPECT_EQ(info.fCFAPattern[j / 2][j % 2], keyed[j]) << j;

  auto fuji = host.MakeNegative();
  fuji->SetFujiMosaic(0);
  fuji->SetColorKeys(5, 6, 7, 8);
  // Phase 0 begins with red and has blue two columns on, so these cells take the first and the
  // third key.
  EXPECT_EQ(fuji->GetMosaicInfo()->fCFAPattern[0][0], 5);
  EXPECT_EQ(fuji->GetMosaicInfo()->fCFAPattern[0][2], 7);

  auto quad = host.MakeNegative();
  quad->SetQuadMosaic(0xE4E4E4E4u);
  quad->SetColorKeys(5, 6, 7, 8);
  // The last cell has index 3, so the fourth key must be passed on to the pattern as well.
  EXPECT_EQ(quad->GetMosaicInfo()->fCFAPattern[1][1], 8);

  // Keys alone make no pattern.
  auto keysOnly = host.MakeNegative();
  keysOnly->SetColorKeys(1, 2, 3, 4);
  // The helper object exists after setting the keys, but its size of zero says that there is no
  // pattern.
  EXPECT_EQ(keysOnly->GetMosaicInfo()->fCFAPatternSize, dng_point_int32(0, 0));
}

TEST(Negative, LinearizationSetters) {
  dng_host host;
  auto negative = host.MakeNegative();
  const dng_rect_int32 areas[6] = {{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 3, 3},
                                   {3, 3, 4, 4}, {4, 4, 5, 5}, {5, 5, 6, 6}};
  // Six areas are offered and the first four are kept, which is the most the array takes here.
  negative->SetMaskedAreas(6, areas);
  // The four blacks fill a 2 by 2 cell row by row and apply to all planes, so row 1, column 0 is 3
  // for plane 3 too. 4.001 * 256 is 1024.256, stored as 1024 / 256 = 4.0.
  negative->SetQuadBlacks(1, 2, 3, 4.001);
  const dng_linearization_info& info = *negative->GetLinearizationInfo();
  EXPECT_EQ(info.fMaskedAreaCount, 4u);
  EXPECT_EQ(info.fMaskedArea[3], areas[3]);
  EXPECT_EQ(info.fBlackLevelRepeatRows, 2u);
  EXPECT_EQ(info.fBlackLevel[1][0][3], 3.0);
  EXPECT_EQ(info.fBlackLevel[1][1][0], 4.0);  // rounded to 1/256

  // A single level shrinks the repeat to one cell and is written to plane 2 alone; plane 1 keeps
  // the 1.0 it had in that cell.
  negative->SetBlackLevel(7.5, 2);
  EXPECT_EQ(info.fBlackLevelRepeatRows, 1u);
  EXPECT_EQ(info.fBlackLevel[0][0][2], 7.5);
  EXPECT_EQ(info.fBlackLevel[0][0][1], 1.0);

  const double deltas[] = {1.0, 2.0, 3.0};
  negative->SetColumnBlackDeltas(deltas, 3);
  EXPECT_EQ(info.ColumnBlackCount(), 3u);
  // Null with a count of zero removes the deltas, and asking for one then gives 0/1 where 1.0 was
  // stored before.
  negative->SetColumnBlackDeltas(nullptr, 0);
  EXPECT_EQ(info.ColumnBlackCount(), 0u);
  EXPECT_EQ(info.ColumnBlackRatio(0), dng_ratio_s32(0, 1));
}

TEST(Negative, ExpandToFourColorBayer) {
  dng_host host;
  auto negative = host.MakeNegative();
  // Without a mosaic there is nothing to expand, and the call reports this by returning false.
  EXPECT_FALSE(negative->ExpandToFourColorBayer());

  // Expansion works from three channels and a 2 by 2 Bayer pattern, so both are set up before the
  // second try.
  negative->SetColorChannels(3);
  negative->SetColorKeys(0, 1, 2, 3);
  negative->SetBayerMosaic(1);
  negative->SetCameraNeutral(dng_vector_3(0.5, 1, 0.7));
  negative->SetCameraCalibration1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  negative->SetCameraCalibrationSignature("sig");
  negative->AddProfile(Profile("Camera Standard"));

  ASSERT_TRUE(negative->ExpandToFourColorBayer());
  EXPECT_EQ(negative->ColorChannels(), 4u);
  // The second green gets the value of the first, so 1 is appended as the fourth entry.
  ExpectVector(negative->CameraNeutral(), {0.5, 1, 0.7, 1});
  // The 3 by 3 calibration is dropped with its signature and not widened to the four channels.
  EXPECT_TRUE(negative->CameraCalibration1().IsEmpty());
  EXPECT_TRUE(negative->CameraCalibrationSignature().IsEmpty());
  // Profiles are converted along with the negative, so their matrices have one row for each of the
  // four channels.
  EXPECT_EQ(negative->ProfileByIndex(0).ColorMatrix1().Rows(), 4u);
  EXPECT_EQ(negative->GetMosaicInfo()->fColorPlanes, 4u);
}

TEST(Negative, CameraFileOpensIntoANegative) {
  dng_host host;
  host.SetKeepOriginalFile(true);
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kMetadata);
  dng_stream& stream = camera->stream;
  dng_info& info = camera->info;
  std::unique_ptr<dng_negative>& negative = camera->negative;

  EXPECT_STREQ(negative->ModelName().Text(),
               info.fShared->fUniqueCameraModel.Text());
  ASSERT_NE(negative->Metadata().GetExif(), nullptr);
  EXPECT_STREQ(negative->Metadata().GetExif()->fMake.Text(), "Canon");
  EXPECT_EQ(negative->ColorChannels(), 3u);
  ASSERT_GE(negative->ProfileCount(), 1u);
  const dng_camera_profile& profile = negative->ProfileByIndex(0);
  EXPECT_TRUE(profile.WasReadFromDNG());
  EXPECT_STREQ(profile.ProfileName().Text(), "Embedded");
  // Compares addresses: the default must be the stored entry itself, not a copy of it.
  EXPECT_EQ(negative->PickDefaultProfile(), &profile);
  ASSERT_TRUE(negative->HasCameraNeutral());
  EXPECT_EQ(negative->CameraNeutral().MaxEntry(), 1.0);

  // The as-shot white gives a camera-to-XYZ matrix that takes the camera's
  // neutral to the D50 white.
  std::unique_ptr<dng_color_spec> spec =
      negative->MakeColorSpec(dng_profile_name_digest());
  // The white has to be set before the matrix and the camera white are read, because both depend
  // on it. The chromaticity is searched for with the camera's neutral as the target.
  spec->SetWhiteChromaticity(
      spec->NeutralToChromaticity(negative->CameraNeutral()));
  const dng_matrix& cameraToXYZ = spec->CameraToPCSMatrix();
  ASSERT_EQ(cameraToXYZ.Rows(), 3u);
  ASSERT_EQ(cameraToXYZ.Cols(), 3u);
  // Going from neutral to chromaticity and back must return the neutral, within the tolerance of
  // the search.
  for (uint32_t j = 0; j < 3; ++j)
    EXPECT_NEAR(spec->CameraWhiteVector()[j], negative->CameraNeutral()[j],
                1e-6)
        << j;
  const dng_vector xyz = cameraToXYZ * negative->CameraNeutral();
  const dng_xyz_value d50 = D50WhiteAsXYZ();
  EXPECT_NEAR(xyz[0], d50.X, 1e-5);
  EXPECT_NEAR(xyz[1], d50.Y, 1e-5);
  EXPECT_NEAR(xyz[2], d50.Z, 1e-5);

  // Stage images: the active area linearised, then demosaiced at a reduced
  // size (fast) and at full size.
  const dng_ifd& main = *info.MainIFD();
  const dng_rect_int32 active = main.fActiveArea;
  ASSERT_TRUE(active.NotEmpty());
  ASSERT_NE(negative->GetMosaicInfo(), nullptr);

  // The reduced size comes first and the full size, asked for with 0, second. Each pass reads
  // stage 1 from the stream again and rebuilds everything after it.
  for (uint32_t preferred : {400u, 0u}) {
    // The reduced pass marks the negative as a preview; without this reset the full-size pass
    // would inherit the mark and fail its check.
    negative->SetIsPreview(false);
    // Covers the whole stored image, including the masked borders; cutting it to the active area
    // is left to stage 2.
    auto stage1 =
        host.MakeImage(dng_rect_int32(0, 0, int32_t(main.fImageLength),
                                      int32_t(main.fImageWidth)),
                       main.fSamplesPerPixel, main.SampleTiffType());
    main.ReadImageInto(host, stream, *stage1);
    dng_pixel_buffer raw;
    static_cast<const dng_simple_image&>(*stage1).GetPixelBuffer(raw);
    negative->SetStage1Image(std::move(stage1));
    // Runs after stage 1 is in place and before stage 2 is built, so that the black and white
    // levels are complete when they are used.
    negative->GetLinearizationInfo()->FinishParse(host, *negative);
    negative->BuildStage2Image(host, kPixelType_uint16);
    const dng_image& stage2 = *negative->Stage2Image();
    // Stage 2 has its own origin at 0, 0, so positions in it differ from stage 1 by the corner of
    // the active area.
    EXPECT_EQ(stage2.Bounds(),
              dng_rect_int32(0, 0, int32_t(active.H()), int32_t(active.W())));

    // Stage 2 is stage 1 from the active area's corner on, black taken off
    // and scaled to the white.
    const dng_linearization_info& lin = *negative->GetLinearizationInfo();
    dng_pixel_buffer linear;
    static_cast<const dng_simple_image&>(stage2).GetPixelBuffer(linear);
    // The largest black level sets the range, so where the black pattern has smaller values the
    // scale is still the same for all cells.
    const double range = lin.fWhiteLevel[0] - lin.MaxBlackLevel(0);
    // The points cover both corners and two places inside, so a wrong offset or a wrong cell of
    // the black pattern would show.
    for (const dng_point_int32 p :
         {dng_point_int32(0, 0), dng_point_int32(5, 7),
          dng_point_int32(600, 901),
          dng_point_int32(int32_t(active.H()) - 1, int32_t(active.W()) - 1)}) {
      const double v = *raw.ConstPixel_uint16(p.v + active.t, p.h + active.l);
      // The black pattern is indexed from the corner of the active area, so p is used here without
      // the offset that the raw sample needs.
      const double black =
          lin.fBlackLevel[uint32_t(p.v) % lin.fBlackLevelRepeatRows]
                         [uint32_t(p.h) % lin.fBlackLevelRepeatCols][0];
      // Samples below black clamp to 0 and those above white to 65535; the tolerance of 1 allows
      // for rounding.
      const double expected =
          std::clamp((v - black) / range, 0.0, 1.0) * 65535.0;
      EXPECT_NEAR(*linear.ConstPixel_uint16(p.v, p.h), expected, 1.0)
          << p.v << "," << p.h;
    }

    // The sizes are set before the mosaic step, which chooses its reduction from them. The first
    // pass asks for 400 and accepts 200.
    host.SetPreferredSize(preferred);
    host.SetMinimumSize(preferred / 2);
    negative->GetMosaicInfo()->CompleteFromNegative(host, *negative);
    negative->BuildStage3Image(host, 0);
    const dng_image& stage3 = *negative->Stage3Image();
    EXPECT_EQ(stage3.Planes(), 3u);
    // Asks for the reduction again with the same sizes as the host has, so the expected size comes
    // from the rule and not from a fixed number.
    const dng_point_int32 downScale =
        negative->GetMosaicInfo()->ChooseDownScale(preferred / 2, preferred,
                                                   1.0);
    EXPECT_EQ(stage3.Size(), negative->GetMosaicInfo()->OutputSize(downScale));
    // A preferred size of 0 means no reduction, so stage 3 must match the active area exactly and
    // not count as a preview.
    if (preferred == 0) {
      EXPECT_EQ(stage3.Size(),
                dng_point_int32(int32_t(active.H()), int32_t(active.W())));
      EXPECT_FALSE(negative->IsPreview());
    } else {
      EXPECT_TRUE(negative->IsPreview());
      EXPECT_LT(stage3.Width(), active.W() / 2);
    }
    EXPECT_GT(negative->DefaultCropArea().W(), 0u);
  }
}

// A parsed file with a CFA main directory and camera-profile records for
// three colour planes; the stream holds 64 bytes of source raw data.
struct ParsedFile {
  // Must stay ahead of `stream`: members are built in this order, and the stream is constructed
  // from this buffer's address and size.
  std::vector<uint8_t> bytes;
  // Cut from position 1000 of a larger file.
  dng_stream stream;
  dng_info info;

  // The first 96 bytes hold their own offset, so a test can tell from a value where a block was
  // read: 40 means offset 40. The tail, used for XMP packets, always begins at 96.
  static std::vector<uint8_t> Bytes(const std::string& tail) {
    std::vector<uint8_t> b(96);
    for (uint32_t j = 0; j < b.size(); ++j) b[j] = uint8_t(j);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  }

  explicit ParsedFile(const std::string& tail = std::string())
      : bytes(Bytes(tail)), stream(bytes.data(), uint32_t(bytes.size()), 1000) {
    auto ifd = std::make_unique<dng_ifd>();
    // The TIFF value for colour filter array data, which goes with the pattern set below.
    ifd->fPhotometricInterpretation = 32803;
    ifd->fOrientation = 6;
    ifd->fCFARepeatPatternRows = 2;
    ifd->fCFARepeatPatternCols = 2;
    // Red, green, green, blue in the colour codes of the CFA tags.
    ifd->fCFAPattern[0][0] = 0;
    ifd->fCFAPattern[0][1] = 1;
    ifd->fCFAPattern[1][0] = 1;
    ifd->fCFAPattern[1][1] = 2;
    ifd->fDefaultCropSizeH = dng_ratio_u32(3000, 1);
    // `info` owns the directory and the shared block from here on; index 0 marks the directory as
    // the main image.
    info.fIFD[0] = std::move(ifd);
    info.fIFDCount = 1;
    info.fMainIndex = 0;

    info.fShared = std::make_unique<dng_shared>();
    dng_shared& shared = *info.fShared;
    shared.fUniqueCameraModel.AssignText("Test Camera");
    shared.fCameraProfile = Record("Main", 0.0);
    // One usable extra and two faulty ones, so the tests can see that the faulty ones are left out
    // without stopping the parse.
    shared.fExtraCameraProfiles.push_back(Record("Extra", 0.01));
    dng_camera_profile_record broken = Record("Broken", 0.02);
    // The count is in values, two for each curve point.
    broken.fToneCurveCount = 2 * 100000;  // more points than a curve may have
    shared.fExtraCameraProfiles.push_back(broken);
    dng_camera_profile_record fourRows = Record("Four rows", 0.03);
    // Four rows contradict the record's three colour planes.
    fourRows.fColorMatrix1 = dng_matrix(4, 3);
    shared.fExtraCameraProfiles.push_back(fourRows);
    // Neutral and white are both filled in, so each test can tell which of the two was taken.
    shared.fAsShotNeutral = dng_vector_3(0.5, 1.0, 0.8);
    shared.fAsShotWhiteXY = dng_chroma_xy(0.31, 0.33);
    shared.fBaselineExposure = dng_ratio_s32(-50, 100);
    shared.fShadowScale = dng_ratio_u32(3, 1);  // out of range: ignored
    // The source data covers bytes 16 to 79 and the private data 80 to 87, both inside the 96
    // fixed bytes and clear of the tail.
    shared.fOriginalRawFileDataCount = 64;
    shared.fOriginalRawFileDataOffset = 16;
    shared.fDNGPrivateDataCount = 8;
    shared.fDNGPrivateDataOffset = 80;
  }

  static dng_camera_profile_record Record(const char* name, double tweak) {
    dng_camera_profile_record record;
    record.fColorPlanes = 3;
    record.fProfileName.AssignText(name);
    record.fCalibrationIlluminant1 = 21;
    record.fColorMatrix1 = kMatrix;
    record.fColorMatrix1[0][0] += tweak;
    return record;
  }
};

TEST(Negative, ParseInfoTakesThePartsOfTheFile) {
  ParsedFile file;
  dng_md5_printer printer;
  // The same 64 bytes the negative will read, so the digest matches and the data counts as
  // undamaged.
  printer.AddBytes(file.bytes.data() + 16, 64);
  file.info.fShared->fOriginalRawFileDigest = printer.DigestResult();

  dng_host host;
  // Without this the source data would be noted but not loaded.
  host.SetKeepOriginalFile(true);
  auto negative = host.MakeNegative();
  // ParseInfo comes first, and ParseMetadataBlocks then completes the same negative from the same
  // stream.
  negative->ParseInfo(host, file.stream, file.info);
  negative->ParseMetadataBlocks(host, file.stream, file.info);

  EXPECT_STREQ(negative->ModelName().Text(), "Test Camera");
  EXPECT_EQ(negative->ColorChannels(), 3u);
  EXPECT_EQ(negative->DefaultCropSizeH(), dng_ratio_u32(3000, 1));
  EXPECT_EQ(negative->BaselineExposureR(), dng_ratio_s32(-50, 100));
  // The 3/1 in the file is out of range, so the default stays.
  EXPECT_EQ(negative->ShadowScaleR(), dng_ratio_u32(1, 1));

  // The broken and the four-row extra profiles are skipped.
  ASSERT_EQ(negative->ProfileCount(), 2u);
  EXPECT_STREQ(negative->ProfileByIndex(0).ProfileName().Text(), "Main");
  EXPECT_STREQ(negative->ProfileByIndex(1).ProfileName().Text(), "Extra");
  EXPECT_TRUE(negative->ProfileByIndex(1).WasReadFromDNG());

  // The neutral wins over the white.
  ExpectVector(negative->CameraNeutral(), {0.5, 1.0, 0.8});
  EXPECT_FALSE(negative->HasCameraWhiteXY());

  EXPECT_TRUE(negative->HasSourceRawFileData());
  ASSERT_NE(negative->SourceRawFileData(), nullptr);
  EXPECT_EQ(negative->SourceRawFileData()->ByteCount(), 64u);
  EXPECT_FALSE(negative->IsDamaged());
  // Private data is only kept when a DNG will be written.
  EXPECT_EQ(negative->PrivateData(), nullptr);

  ASSERT_NE(negative->GetLinearizationInfo(), nullptr);
  ASSERT_NE(negative->GetMosaicInfo(), nullptr);
  EXPECT_EQ(negative->GetMosaicInfo()->fCFAPatternSize, dng_point_int32(2, 2));
  EXPECT_EQ(negative->GetMosaicInfo()->fColorPlanes, 3u);
}

TEST(Negative, ParseInfoVariants) {
  {
    // A damaged source raw file keeps its stored digest; private data is
    // kept when saving DNG.
    ParsedFile file;
    const dng_md5_fingerprint stored =
        dng_md5_fingerprint::FromHexText("0123456789abcdef0123456789abcdef");
    // This is not the digest of the 64 bytes, so the block is read but the negative is marked as
    // damaged.
    file.info.fShared->fOriginalRawFileDigest = stored;
    dng_host host;
    host.SetKeepOriginalFile(true);
    host.SetSaveDNGVersion(0x01030000);
    auto negative = host.MakeNegative();
    negative->ParseInfo(host, file.stream, file.info);
    EXPECT_TRUE(negative->IsDamaged());
    EXPECT_EQ(negative->SourceRawFileDigest(), stored);
    ASSERT_NE(negative->PrivateData(), nullptr);
    // The private block starts at offset 80, where the byte is 80 too.
    EXPECT_EQ(negative->PrivateData()->Buffer_uint8()[0], 80);
  }
  {
    // Without the host keeping it, the source data is only noted.
    ParsedFile file;
    dng_host host;
    auto negative = host.MakeNegative();
    negative->ParseInfo(host, file.stream, file.info);
    EXPECT_TRUE(negative->HasSourceRawFileData());
    EXPECT_EQ(negative->SourceRawFileData(), nullptr);
  }
  {
    // A neutral of the wrong length is not taken; the white is.
    ParsedFile file;
    // Two entries do not fit three colour planes, so the white that the neutral would have hidden
    // comes into use.
    file.info.fShared->fAsShotNeutral = dng_vector(2);
    dng_host host;
    auto negative = host.MakeNegative();
    negative->ParseInfo(host, file.stream, file.info);
    negative->ParseMetadataBlocks(host, file.stream, file.info);
    EXPECT_FALSE(negative->HasCameraNeutral());
    EXPECT_EQ(negative->CameraWhiteXY(), dng_chroma_xy(0.31, 0.33));
  }
  {
    // Output-referred data is white-balanced to D50.
    ParsedFile file;
    file.info.fShared->fColorimetricReference = 1;
    dng_host host;
    auto negative = host.MakeNegative();
    negative->ParseInfo(host, file.stream, file.info);
    negative->ParseMetadataBlocks(host, file.stream, file.info);
    EXPECT_FALSE(negative->HasCameraNeutral());
    // The result is neither of the file's own values: the neutral is skipped and the white of
    // 0.31, 0.33 is replaced.
    EXPECT_EQ(negative->CameraWhiteXY(), D50WhiteAsXY());
  }
  {
    // A monochrome file gets neither profiles nor a white balance.
    ParsedFile file;
    file.info.fShared->fCameraProfile.fColorPlanes = 1;
    dng_host host;
    auto negative = host.MakeNegative();
    negative->ParseInfo(host, file.stream, file.info);
    negative->ParseMetadataBlocks(host, file.stream, file.info);
    // The extra profiles are not added either, although their own records still say three planes.
    EXPECT_EQ(negative->ProfileCount(), 0u);
    EXPECT_FALSE(negative->HasCameraNeutral());
    EXPECT_FALSE(negative->HasCameraWhiteXY());
  }
  {
    // An unusable main profile ends the parse.
    ParsedFile file;
    // The same fault in an extra profile is only skipped; in the main one it raises the malformed
    // error.
    file.info.fShared->fCameraProfile.fColorMatrix1 = dng_matrix(4, 3);
    dng_host host;
    auto negative = host.MakeNegative();
    try {
      negative->ParseInfo(host, file.stream, file.info);
      // Reached only if nothing was thrown. The catch block then checks the error code, which
      // EXPECT_THROW would not do.
      ADD_FAILURE() << "bad main profile accepted";
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_malformed);
    }
  }
  {
    // Source data beyond the stream: end of file before any allocation.
    ParsedFile file;
    // Added to the offset 16 this is exactly 2^32, so a sum kept in 32 bits would wrap to 0 and
    // seem to lie inside the stream.
    file.info.fShared->fOriginalRawFileDataCount = 0xFFFFFFF0u;
    dng_host host;
    host.SetKeepOriginalFile(true);
    auto negative = host.MakeNegative();
    try {
      negative->ParseInfo(host, file.stream, file.info);
      ADD_FAILURE() << "block past the end accepted";
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_past_end);
    }
  }
}

TEST(Negative, MetadataBlocksGoToTheMetadata) {
  const std::string packet =
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:format>image/x-test</dc:format></rdf:Description></rdf:RDF>";
  ParsedFile file(packet);
  dng_shared& shared = *file.info.fShared;
  shared.fMakerNoteCount = 8;
  shared.fMakerNoteOffset = 40;
  // The maker note is kept only because it is marked as safe; the variant test leaves this out.
  shared.fMakerNoteSafety = 1;
  shared.fIPTC_NAA_Count = 12;
  shared.fIPTC_NAA_Offset = 20;
  shared.fXMPCount = uint32_t(packet.size());
  // The packet is the tail, and the tail starts right after the 96 fixed bytes.
  shared.fXMPOffset = 96;
  file.info.fExif = std::make_unique<dng_exif>();
  file.info.fExif->fMake.AssignText("Maker");
  // Remembered before the parse, because the block changes owner: the metadata must hold this same
  // object, and `info` must be left with null.
  const dng_exif* exif = file.info.fExif.get();

  dng_host host;
  auto negative = host.MakeNegative();
  negative->ParseInfo(host, file.stream, file.info);
  negative->ParseMetadataBlocks(host, file.stream, file.info);

  const dng_metadata& metadata = negative->Metadata();
  // IFD 0's Orientation 6: a quarter turn clockwise.
  EXPECT_EQ(negative->Orientation(), dng_image_orientation::FromTiffValue(6));
  EXPECT_EQ(negative->Orientation().Code(), dng_image_orientation::kRotate90CW);
  EXPECT_EQ(metadata.GetExif(), exif);
  EXPECT_EQ(file.info.fExif, nullptr);

  EXPECT_TRUE(metadata.IsMakerNoteSafe());
  ASSERT_EQ(metadata.MakerNoteLength(), 8u);
  EXPECT_EQ(static_cast<const uint8_t*>(metadata.MakerNoteData())[0], 40);

  ASSERT_EQ(metadata.IPTCLength(), 12u);
  // Offset 20 plus index 11 is byte 31, the last one of the block, so the full length was read.
  EXPECT_EQ(static_cast<const uint8_t*>(metadata.IPTCData())[11], 31);
  // The offset is kept as a position in the larger file: 1000 where the stream begins, plus 20.
  EXPECT_EQ(metadata.IPTCOffset(), 1020u);

  EXPECT_TRUE(metadata.IsEmbeddedXMPValid());
  dng_utf8_string format;
  ASSERT_TRUE(metadata.GetXMP()->GetStringValue(kXMP_NS_DC, "format", format));
  EXPECT_STREQ(format.Text(), "image/x-test");

  // A clone is a separate copy.
  std::unique_ptr<dng_metadata> clone = negative->CloneMetadata();
  ASSERT_TRUE(clone);
  // The XMP must be a new object; the change to the clone below would otherwise reach the original
  // as well.
  EXPECT_NE(clone->GetXMP(), metadata.GetXMP());
  EXPECT_EQ(clone->IPTCLength(), 12u);
  EXPECT_STREQ(clone->GetExif()->fMake.Text(), "Maker");
  clone->GetXMP()->SetStringValue(kXMP_NS_DC, "format", "changed");
  ASSERT_TRUE(metadata.GetXMP()->GetStringValue(kXMP_NS_DC, "format", format));
  EXPECT_STREQ(format.Text(), "image/x-test");
}

TEST(Negative, MetadataBlockVariants) {
  {
    // An unsafe maker note is not kept; a broken packet is marked invalid.
    const std::string broken = "<rdf:RDF xmlns:rdf=";
    ParsedFile file(broken);
    dng_shared& shared = *file.info.fShared;
    shared.fMakerNoteCount = 8;
    // The safety mark is left unset here, so the block is dropped although it lies inside the
    // stream.
    shared.fMakerNoteOffset = 40;
    shared.fXMPCount = uint32_t(broken.size());
    shared.fXMPOffset = 96;
    dng_host host;
    auto negative = host.MakeNegative();
    negative->ParseInfo(host, file.stream, file.info);
    negative->ParseMetadataBlocks(host, file.stream, file.info);
    EXPECT_FALSE(negative->Metadata().IsMakerNoteSafe());
    EXPECT_EQ(negative->Metadata().MakerNoteLength(), 0u);
    EXPECT_FALSE(negative->Metadata().IsEmbeddedXMPValid());
  }
  {
    // A host that needs no metadata reads none of it, nor the white.
    ParsedFile file;
    file.info.fShared->fIPTC_NAA_Count = 12;
    file.info.fShared->fIPTC_NAA_Offset = 20;
    dng_host host;
    // The blocks and the neutral are present in the file, so their absence afterwards comes from
    // this setting.
    host.SetNeedsMeta(false);
    auto negative = host.MakeNegative();
    negative->ParseInfo(host, file.stream, file.info);
    negative->ParseMetadataBlocks(host, file.stream, file.info);
    EXPECT_EQ(negative->Metadata().IPTCLength(), 0u);
    EXPECT_FALSE(negative->HasCameraNeutral());
  }
  {
    // An IPTC block beyond the stream ends the read.
    ParsedFile file;
    // 20 + 100 is 120, past the 96 bytes of the stream.
    file.info.fShared->fIPTC_NAA_Count = 100;
    file.info.fShared->fIPTC_NAA_Offset = 20;
    dng_host host;
    auto negative = host.MakeNegative();
    // Outside the try on purpose: ParseInfo must get through, and the error has to come from the
    // metadata step.
    negative->ParseInfo(host, file.stream, file.info);
    try {
      negative->ParseMetadataBlocks(host, file.stream, file.info);
      ADD_FAILURE() << "block past the end accepted";
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_past_end);
    }
  }
}

}  // namespace negative_test
