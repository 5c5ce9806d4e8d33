// The settings the image pane draws a document with.
#include <gtest/gtest.h>

#include <memory>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "source/tw_image_document.h"

namespace image_document_test {

using namespace Project;

// Picks values that the pane has to override or leave out: sRGB and 8 bits against its own
// ProPhoto and 16, and an exposure of 150. The profile is named, but no negative is attached, so
// the settings must also work without one.
ImageDocumentRecord EditedDocument() {
  ImageDocumentRecord document;
  fk_params& p = document.params;
  p.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.33, 0.35));
  p.fAdjust.fCameraProfile = dng_profile_name_digest("Preview");
  p.fAdjust.SetParam(kAdjustExposure, 150);
  p.fOutputSpace = dng_color_space_type_sRGB;
  p.fBitDepth = 8;
  return document;
}

TEST(ImagePaneSettings, ShowClippingTurnsOnBothWarnings) {
  const ImageDocumentRecord document = EditedDocument();
  for (bool apply : {false, true}) {
    for (bool clipping : {false, true}) {
      // Names the failing combination, apply first and clipping second.
      SCOPED_TRACE(testing::Message() << apply << clipping);
      const fk_params s = ImagePaneSettings(document, apply, clipping);
      EXPECT_EQ(s.fRenderOptions.fClipping.shadowWarning, clipping);
      EXPECT_EQ(s.fRenderOptions.fClipping.highlightWarning, clipping);
      // The threshold flags stay off even when the warnings are on.
      EXPECT_FALSE(s.fRenderOptions.fClipping.shadowThreshold);
      EXPECT_FALSE(s.fRenderOptions.fClipping.highlightThreshold);
      // Always a 16-bit ProPhoto draft, whatever the document asks.
      EXPECT_EQ(s.fOutputSpace, dng_color_space_type_ProPhoto);
      EXPECT_EQ(s.fBitDepth, 16);
      EXPECT_TRUE(s.fRenderOptions.fFast);
      EXPECT_FALSE(s.fRenderOptions.fFullDetail);
      // White balance and profile always come along; the rest only when
      // the adjustments apply.
      EXPECT_EQ(s.fAdjust.fWhiteBalance.Mode(), fk_white_balance::kCustom);
      EXPECT_EQ(s.fAdjust.fCameraProfile,
                document.params.fAdjust.fCameraProfile);
      // Without the adjustments the exposure is that of a fresh adjust set, not the document's
      // 150.
      EXPECT_EQ(s.fAdjust.Param(kAdjustExposure),
                apply ? 150 : fk_adjust_set().Param(kAdjustExposure));
    }
  }
}

TEST(ImagePaneSettings, AProfileWithoutDefaultBlackRenderingStartsAtZero) {
  ImageDocumentRecord document = EditedDocument();
  dng_host host;
  document.negative = host.MakeNegative();
  dng_camera_profile profile;
  // This must be the name whose digest EditedDocument stores, as that is how the settings refer to
  // a profile.
  profile.SetProfileName("Preview");
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  dng_profile_extra_tags extra;
  extra.fDefaultBlackRender = 1;
  profile.SetExtraTags(extra);
  document.negative->AddProfile(std::make_unique<dng_camera_profile>(profile));
  // A value other than 0, so the document's own setting can be told from the profile's zero start.
  document.params.fAdjust.SetParam(kAdjustShadows, 9);
  const int32_t standard =
      fk_params(kAdjustDefaultsStandard).fAdjust.Param(kAdjustShadows);
  // If the standard value were 0, the two profile variants would give the same result and the test
  // would prove nothing.
  ASSERT_NE(standard, 0);
  // With the adjustments off and the tag at 1, shadows start at 0 in place of the standard value.
  EXPECT_EQ(
      ImagePaneSettings(document, false, false).fAdjust.Param(kAdjustShadows),
      0);
  // The document's own settings keep their value.
  EXPECT_EQ(
      ImagePaneSettings(document, true, false).fAdjust.Param(kAdjustShadows),
      9);

  extra.fDefaultBlackRender = 0;
  profile.SetExtraTags(extra);
  // The negative owns a copy of the profile, so changing the tag here does not reach it. The old
  // copy is removed first to leave just one profile of that name.
  document.negative->ClearProfiles();
  document.negative->AddProfile(std::make_unique<dng_camera_profile>(profile));
  // With the tag at 0 the standard shadows value stays.
  EXPECT_EQ(
      ImagePaneSettings(document, false, false).fAdjust.Param(kAdjustShadows),
      standard);
}

}  // namespace image_document_test
