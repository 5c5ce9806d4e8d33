// The negative's render caches: the white balance a settings set resolves
// to and the colour record made with it, the colour levels, the
// fill-light levels, the blurred luminance of Clarity, and sampling
// rendered areas. Each product is made once per key and never handed to
// settings it was not made for, and a cancelled render leaves none half
// brought up to date.
#include "fk/host/fk_render_caches.h"
#include "fk/render/fk_render_caches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_simple_image.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/detail/fk_local_contrast.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_stage_warp.h"
#include "fk/pipe/fk_auto_white.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_color_mask.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_fill_light.h"
#include "fk/render/fk_render_negative.h"
#include "fk/settings/fk_engine_color.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_white_balance_values.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/pipe_test_support.h"

namespace render_caches_test {

using fktest::Pixels;

// A raw three-colour negative with one profile whose stage 3 is the shared
// test pattern (kept below clipping), with its reduced levels.
std::unique_ptr<fk_negative> CacheNegative(dng_host& host, uint32_t rows,
                                           uint32_t cols) {
  // The steps build on one another: the profile and the stage 3 image go in first, and
  // BuildLevelImages comes last because the reduced levels are made from that image. The white
  // balance tests rely on no camera white or neutral being set here.
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(3);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Cache Test");
  profile->SetCalibrationIlluminant1(21);
  // EachModeFindsItsWhite multiplies a white by this same matrix to make its camera neutral. A
  // change here has to be repeated there, or the round trip no longer gives the white back.
  profile->SetColorMatrix1(
      dng_matrix_3by3(0.9, 0.1, 0.0, 0.2, 0.8, 0.1, 0.0, 0.1, 0.9));
  negative->AddProfile(std::move(profile));
  // The crop size takes columns first, while this helper and PatternImage take rows first.
  negative->SetDefaultCropSize(cols, rows);
  negative->SetStage3Image(
      twtest::PatternImage(host, rows, cols, 3, kPixelType_uint16, 0x7FFF));
  negative->BuildLevelImages(host);
  return negative;
}

// A clone spot at pixel (v, h) of a 128-pixel square, radius 6, its source
// 30 columns right.
fk_retouch_spot CloneSpot(double v, double h) {
  // Spot positions and the radius are fractions of the image side, so this helper fits only the
  // tests whose negative is 128 by 128. CloneSpot(64, 30) gives the centre (0.5, 0.234), the
  // source column 60 / 128 = 0.469 and the radius 6 / 128 = 0.047.
  constexpr double kSide = 128;
  fk_retouch_spot s(dng_point_real64(v / kSide, h / kSide), 6 / kSide,
                    fk_retouch_spot::kClone);
  s.fSourceState = fk_retouch_spot::kSourceSetExplicitly;
  s.fSource = dng_point_real64(v / kSide, (h + 30) / kSide);
  return s;
}

// Settings that keep the chain short and predictable.
fk_params Plain() {
  // Smoothing, noise reduction and sharpening are set to zero so that a test sees the effect of
  // the one value it changes. The explicit white keeps the settings independent of the automatic
  // estimate.
  fk_params settings;
  settings.fAdjust.SetParam(kAdjustLuminanceSmoothing, 0);
  settings.fAdjust.SetParam(kAdjustColorNoiseReduction, 0);
  settings.fAdjust.SetParam(kAdjustSharpness, 0);
  settings.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.3457, 0.3585));
  return settings;
}

// The downcast is unchecked, so the image must really be a dng_simple_image, as those made through
// a plain dng_host are. WarpedLevels works with an fk_host and compares through Same instead.
const dng_simple_image& Simple(const dng_image& image) {
  return static_cast<const dng_simple_image&>(image);
}

// Equality is exact, with no tolerance, and samples are read as 16-bit values without looking at
// the pixel type, so both images must hold 16-bit samples. The bounds and planes are compared
// first because the loops index both buffers by the bounds of the first image.
bool SameSamples(const dng_image& a, const dng_image& b) {
  if (a.Bounds() != b.Bounds() || a.Planes() != b.Planes()) return false;
  const dng_pixel_buffer pa = Pixels(Simple(a));
  const dng_pixel_buffer pb = Pixels(Simple(b));
  const dng_rect_int32 r = a.Bounds();
  for (int32_t y = r.t; y < r.b; ++y)
    for (int32_t x = r.l; x < r.r; ++x)
      for (uint32_t p = 0; p < a.Planes(); ++p)
        if (*pa.ConstPixel_uint16(y, x, p) != *pb.ConstPixel_uint16(y, x, p))
          return false;
  return true;
}

// ---------------------------------------------------------------------------
// White balance and the colour record.

TEST(ResolveWhiteBalance, EachModeFindsItsWhite) {
  dng_host host;
  auto negative = CacheNegative(host, 40, 60);
  const dng_chroma_xy custom(0.33, 0.34);

  fk_adjust_set set;
  set.SetCustomWhiteBalance(custom);
  // Clearing the effective white first means the check below passes only if ResolveWhiteBalance
  // fills it in from the custom value.
  set.fWhiteBalance.SetEffective(dng_chroma_xy());
  negative->ResolveWhiteBalance(host, set);
  EXPECT_EQ(set.fWhiteBalance.EffectiveWhite().x, custom.x);

  // The loop counts through the mode numbers, so it depends on the presets lying in one unbroken
  // run from kDaylight to kFlash.
  for (int32_t mode = fk_white_balance::kDaylight;
       mode <= fk_white_balance::kFlash; ++mode) {
    set.fWhiteBalance.SetMode(mode);
    negative->ResolveWhiteBalance(host, set);
    const dng_chroma_xy preset = PresetWhiteBalance(uint32_t(mode));
    EXPECT_EQ(set.fWhiteBalance.EffectiveWhite().x, preset.x) << mode;
    EXPECT_EQ(set.fWhiteBalance.EffectiveWhite().y, preset.y) << mode;
  }

  // As shot with the camera's white point: snapped to the controls' steps.
  negative->SetCameraWhiteXY(dng_chroma_xy(0.3101, 0.3302));
  set.fWhiteBalance.SetMode(fk_white_balance::kAsShot);
  negative->ResolveWhiteBalance(host, set);
  const dng_chroma_xy snapped =
      SnapWhiteBalance(dng_chroma_xy(0.3101, 0.3302), false);
  EXPECT_EQ(set.fWhiteBalance.EffectiveWhite().x, snapped.x);

  // A camera neutral goes through the profile's colour model: the neutral
  // its one colour matrix makes of a white gives that white back, snapped
  // like the camera's white point.
  const double wx = 0.33, wy = 0.345;
  // The chromaticity becomes XYZ with Y set to 1: X = 0.33 / 0.345 = 0.957 and Z = 0.325 / 0.345 =
  // 0.942. The profile's matrix turns this into a neutral of about (0.961, 1.086, 0.948).
  dng_vector white(3);
  white[0] = wx / wy;
  white[1] = 1.0;
  white[2] = (1.0 - wx - wy) / wy;
  const dng_vector neutral =
      dng_matrix_3by3(0.9, 0.1, 0.0, 0.2, 0.8, 0.1, 0.0, 0.1, 0.9) * white;
  // The camera white point set earlier is still different from the white behind this neutral, so
  // the checks also show that the neutral decides once both have been given.
  negative->SetCameraNeutral(neutral);
  negative->ResolveWhiteBalance(host, set);
  const dng_chroma_xy back = SnapWhiteBalance(dng_chroma_xy(wx, wy), false);
  // Going through the matrix and back is floating-point work, so this compares within 1e-6 where
  // the cases above compare exactly.
  EXPECT_NEAR(set.fWhiteBalance.EffectiveWhite().x, back.x, 1e-6);
  EXPECT_NEAR(set.fWhiteBalance.EffectiveWhite().y, back.y, 1e-6);
}

// The estimate is stored under the digest of the camera profile. The test first compares the
// stored value with one computed directly, then swaps the stored value to tell a cache hit from a
// second estimate that would happen to agree.
TEST(ResolveWhiteBalance, AutoIsEstimatedOncePerProfileAndKept) {
  dng_host host;
  auto negative = CacheNegative(host, 40, 60);
  fk_adjust_set set;
  set.fWhiteBalance.SetMode(fk_white_balance::kAuto);
  // The digest has to be that of the name CacheNegative gives its profile, since it selects the
  // profile for the estimate and is also the key in the cache.
  set.fCameraProfile = dng_profile_name_digest("Cache Test");
  negative->ResolveWhiteBalance(host, set);
  const dng_chroma_xy estimate =
      ComputeAutoWhiteBalance(host, *negative, set.fCameraProfile);
  // Without this, two failed estimates would compare equal and the checks after it would prove
  // nothing.
  ASSERT_TRUE(estimate.IsValid());
  EXPECT_EQ(set.fWhiteBalance.EffectiveWhite().x, estimate.x);
  EXPECT_EQ(negative->AutoCache().GetAutoWhite(set.fCameraProfile).x,
            estimate.x);

  // A white planted in the cache is what the next request gets: nothing
  // is estimated again for a profile the cache knows.
  const dng_chroma_xy planted(0.30, 0.31);
  negative->AutoCache().SetAutoWhite(planted, set.fCameraProfile);
  negative->ResolveWhiteBalance(host, set);
  EXPECT_EQ(set.fWhiteBalance.EffectiveWhite().x, planted.x);

  // As shot without any camera white falls back to auto.
  set.fWhiteBalance.SetMode(fk_white_balance::kAsShot);
  // Getting the planted white back, not the estimate, shows that the fallback goes through the
  // same cache entry as the auto mode.
  negative->ResolveWhiteBalance(host, set);
  EXPECT_EQ(set.fWhiteBalance.EffectiveWhite().x, planted.x);
}

TEST(MakeColorSpec, WhiteIsTheResolvedOneAndTheSetStaysAsItWas) {
  dng_host host;
  auto negative = CacheNegative(host, 40, 60);
  fk_adjust_set set;
  set.fWhiteBalance.SetMode(fk_white_balance::kTungsten);
  const auto spec = negative->MakeColorSpec(host, set);
  ASSERT_NE(spec, nullptr);
  const dng_chroma_xy tungsten = PresetWhiteBalance(kWhiteBalanceTungsten);
  EXPECT_EQ(spec->WhiteChromaticity().x, tungsten.x);
  EXPECT_EQ(spec->WhiteChromaticity().y, tungsten.y);
  // The set was never resolved by the test, so its effective white must still be invalid.
  // MakeColorSpec finds the white without writing it into the caller's set.
  EXPECT_FALSE(set.fWhiteBalance.EffectiveWhite().IsValid());

  // The render's colour record is the same one.
  fk_params params;
  params.fAdjust = set;
  const auto render = MakeRenderColorSpec(host, *negative, params);
  EXPECT_EQ(render->WhiteChromaticity().x, tungsten.x);
  EXPECT_EQ(SettingsWhite(host, *negative, set).y, tungsten.y);

  // A white balance that resolves to nothing keeps the matrices regular.
  set.fWhiteBalance.SetUndefined();
  // An undefined mode offers no white at all. Both the colour record and SettingsWhite then fall
  // back to D50, whose x is 0.3457, so that there is still a usable white to build the matrices
  // from.
  EXPECT_EQ(negative->MakeColorSpec(host, set)->WhiteChromaticity().x, 0.3457);
  EXPECT_EQ(SettingsWhite(host, *negative, set).x, D50WhiteAsXY().x);
}

// ---------------------------------------------------------------------------
// Colour levels.

TEST(ColorLevels, MadeOncePerLevelWithTheDefaultProfilesAutoWhite) {
  dng_host host;
  auto negative = CacheNegative(host, 130, 150);
  fk_prerender_cache& cache = negative->PrerenderCache();
  fk_params a = Plain();
  fk_params b = Plain();
  // Exposure and white balance differ between a and b on purpose. The colour levels take the
  // default profile's automatic white and not that of the settings, so neither change may lead to
  // another build.
  b.fAdjust.SetParam(kAdjustExposure, 150);
  b.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.40, 0.40));

  // The empty digest in the comparison below stands for the default profile. The white is kept
  // here because the direct build of each level needs the same one.
  const dng_chroma_xy white = cache.DefaultProfileAutoWhite(host);
  EXPECT_EQ(
      white.x,
      ComputeAutoWhiteBalance(host, *negative, dng_profile_name_digest()).x);
  for (uint32_t level = 0; level < 3; ++level) {
    ASSERT_TRUE(negative->HasLevel(level));
    auto first = negative->ColorLevelImage(host, a, level);
    // Asking with b after a has made the level would show up either as a different image or as an
    // extra build if the settings were part of the key.
    auto second = negative->ColorLevelImage(host, b, level);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Bounds(), negative->LevelBounds(level));
    EXPECT_EQ(first->Planes(), 3u);
    EXPECT_TRUE(SameSamples(*first, *second));
    // This builds the level without the cache, from the negative's own level image, to show that
    // the cached one holds the right samples and not merely the same ones twice.
    auto direct = MakeColorMaskLevelImage(host, *negative,
                                          *negative->LevelImage(level), white);
    EXPECT_TRUE(SameSamples(*first, *direct));
  }
  // Six requests over three levels have led to three builds.
  EXPECT_EQ(cache.ColorLevelBuilds(), 3u);
  // A level the negative does not have gives a null image and not an exception, so callers must
  // check the result.
  EXPECT_EQ(negative->ColorLevelImage(host, a, 6), nullptr);

  // The colour-mask samples of a render read these levels.
  fk_color_mask_data data(host, *negative, a);
  // Levels 0 to 2 are taken from the cache. The count rises from 3 to 4 if the negative has a
  // level 3 and stays at 3 if it does not, so the sample data reads no level beyond that.
  EXPECT_EQ(cache.ColorLevelBuilds(), negative->HasLevel(3) ? 4u : 3u);
}

TEST(ColorLevels, ARenderedImageUsesD50) {
  dng_host host;
  auto negative = CacheNegative(host, 40, 60);
  // With this reference the negative counts as an already rendered image, so D50 is taken as it is
  // and no white is estimated. That is why exact comparison with the constants works.
  negative->SetColorimetricReference(1);
  const dng_chroma_xy white =
      negative->PrerenderCache().DefaultProfileAutoWhite(host);
  EXPECT_EQ(white.x, 0.3457);
  EXPECT_EQ(white.y, 0.3585);
}

// ---------------------------------------------------------------------------
// Fill light.

TEST(FillLightLevels, FollowTheLevelsAndAreMadeOncePerProcessFamily) {
  dng_host host;
  auto negative = CacheNegative(host, 150, 170);
  fk_prerender_cache& cache = negative->PrerenderCache();
  fk_params params = Plain();
  params.fAdjust.SetParam(kAdjustFillLight, 40);

  // The loop runs past the levels the negative may have, so it covers both answers: an image with
  // the bounds of its level, or null where there is no such level.
  for (uint32_t level = 0; level < 6; ++level) {
    auto image = negative->FillLightLevelImage(host, params, level);
    if (!negative->HasLevel(level)) {
      EXPECT_EQ(image, nullptr) << level;
      continue;
    }
    ASSERT_NE(image, nullptr) << level;
    EXPECT_EQ(image->Planes(), 1u);
    EXPECT_EQ(image->Bounds(), negative->LevelBounds(level)) << level;
  }
  EXPECT_EQ(negative->FillLightLevelImage(host, params, 6), nullptr);
  // One build makes the whole set of levels, so asking for them one after another still counts as
  // 1.
  EXPECT_EQ(cache.FillLightBuilds(), 1u);

  // The amount and everything else but the process family leave it.
  params.fAdjust.SetParam(kAdjustFillLight, 90);
  params.fAdjust.SetParam(kAdjustExposure, -50);
  auto again = negative->FillLightLevelImage(host, params, 0);
  EXPECT_EQ(cache.FillLightBuilds(), 1u);

  fk_params legacy = params;
  legacy.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  // Told to keep what it has, it does even across the family.
  legacy.fRenderOptions.fKeepPrerendered = true;
  // The keep flag has an effect here because levels already exist from the requests above.
  // UpdateFillLight is called directly since only the build count matters, not an image.
  negative->UpdateFillLight(host, legacy);
  EXPECT_EQ(cache.FillLightBuilds(), 1u);
  legacy.fRenderOptions.fKeepPrerendered = false;
  // With the flag cleared, the same settings no longer match the family the levels were made for,
  // and the count goes to 2.
  auto older = negative->FillLightLevelImage(host, legacy, 0);
  EXPECT_EQ(cache.FillLightBuilds(), 2u);
  // The two families stretch the gray image by different tails.
  EXPECT_FALSE(SameSamples(*again, *older));
  // Going back to the newer process builds a third time, which shows that one family's levels are
  // held at a time. The samples must still equal those of the first build.
  auto back = negative->FillLightLevelImage(host, params, 0);
  EXPECT_EQ(cache.FillLightBuilds(), 3u);
  EXPECT_TRUE(SameSamples(*again, *back));
}

TEST(FillLightLevels, RendersShareThemAndLevelZeroIsTheSmoothedGray) {
  dng_host host;
  auto negative = CacheNegative(host, 90, 120);
  fk_params params = Plain();
  params.fAdjust.SetParam(kAdjustFillLight, 60);
  params.fBitDepth = 16;
  // The size equals that of the negative, so the renders are not scaled down.
  const dng_point_int32 size(90, 120);
  auto first = fk_render_negative::RenderNegativeAtSize(host, *negative, params,
                                                        size, 0);
  params.fAdjust.SetParam(kAdjustFillLight, 20);
  auto second = fk_render_negative::RenderNegativeAtSize(host, *negative,
                                                         params, size, 0);
  // The amount changed from 60 to 20 between the renders, yet the levels were made once. The
  // amount is applied while rendering, which is why the two results still differ.
  EXPECT_EQ(negative->PrerenderCache().FillLightBuilds(), 1u);
  EXPECT_FALSE(SameSamples(*first, *second));

  // The expected level is made by hand in two steps, the gray image and then its smoothing into a
  // separate destination. The amount in these settings has no effect on either.
  auto gray = MakeFillLightGrayImage(host, *negative, params);
  auto smooth = host.MakeImage(gray->Bounds(), 1, kPixelType_uint16);
  SmoothFillLightImage(host, *gray, *smooth, gray->Bounds());
  EXPECT_TRUE(
      SameSamples(*negative->FillLightLevelImage(host, params, 0), *smooth));
}

TEST(FillLightLevels, FollowTheSpotsOverWhatTheyChange) {
  dng_host host;
  auto negative = CacheNegative(host, 128, 128);
  fk_prerender_cache& cache = negative->PrerenderCache();
  fk_params params = Plain();
  params.fAdjust.SetParam(kAdjustFillLight, 40);
  // The levels have to exist without the spot before it is added. Otherwise the spot would be part
  // of the first build and no update would be counted.
  auto plain = negative->FillLightLevelImage(host, params, 0);
  params.fAdjust.fRetouch.Add(CloneSpot(64, 30));
  // This negative first sees the settings with the spot already in them, so its levels are
  // complete builds to hold the partly updated ones against.
  auto fresh = CacheNegative(host, 128, 128);
  for (uint32_t level = 0; negative->HasLevel(level); ++level) {
    auto touched = negative->FillLightLevelImage(host, params, level);
    EXPECT_TRUE(
        SameSamples(*touched, *fresh->FillLightLevelImage(host, params, level)))
        << level;
    // The image kept from before the spot is level 0, so this level alone can be compared with it.
    if (level == 0) {
      EXPECT_FALSE(SameSamples(*touched, *plain));
    }
  }
  // Brought up to date over the spot, not made again.
  EXPECT_EQ(cache.FillLightBuilds(), 1u);
  EXPECT_EQ(cache.FillLightUpdates(), 1u);
  // Without the spot again: the plain levels.
  params.fAdjust.fRetouch.Clear();
  // Taking the spot away also changes the levels over its area, so it counts as a second update
  // and must restore the original samples exactly.
  EXPECT_TRUE(
      SameSamples(*negative->FillLightLevelImage(host, params, 0), *plain));
  EXPECT_EQ(cache.FillLightUpdates(), 2u);
}

// ---------------------------------------------------------------------------
// Retouched and warped levels.

TEST(RetouchedLevels, ChangedSpotsUpdateEveryLevelAsAFreshBuildWould) {
  dng_host host;
  auto negative = CacheNegative(host, 128, 128);
  fk_prerender_cache& cache = negative->PrerenderCache();
  fk_params params = Plain();
  params.fAdjust.fRetouch.Add(CloneSpot(40, 40));
  // Making the colour levels now, with the first spot, is what turns the later requests into
  // updates of existing levels. The build count at the end depends on it.
  for (uint32_t level = 0; negative->HasLevel(level); ++level)
    ASSERT_NE(negative->ColorLevelImage(host, params, level), nullptr);
  // A second spot and a moved first one: the retouched and colour levels
  // are brought up to date where they changed.
  fk_retouch_info changed;
  // The first spot moves from row 40 to row 50 and another appears at (90, 70). An update must
  // therefore cover the place a spot has left as well as the places now touched.
  changed.Add(CloneSpot(50, 40));
  changed.Add(CloneSpot(90, 70));
  params.fAdjust.fRetouch = changed;
  auto fresh = CacheNegative(host, 128, 128);
  // The counter is declared outside the loop because it ends as the number of levels, which the
  // build counts and the second loop use.
  uint32_t levels = 0;
  for (; negative->HasLevel(levels); ++levels) {
    SCOPED_TRACE(levels);
    auto touched = negative->RetouchedLevelImage(host, params, levels);
    EXPECT_TRUE(SameSamples(*touched,
                            *fresh->RetouchedLevelImage(host, params, levels)));
    // Comparing with the untouched level rules out that both negatives agree merely because
    // neither applied the spots.
    EXPECT_FALSE(SameSamples(*touched, *negative->LevelImage(levels)));
    EXPECT_TRUE(SameSamples(*negative->ColorLevelImage(host, params, levels),
                            *fresh->ColorLevelImage(host, params, levels)));
  }
  // One build per level was counted before the spots changed. The same number here means that the
  // change was handled by updating and not by building again.
  EXPECT_EQ(cache.ColorLevelBuilds(), levels);

  // No spots: the negative's own levels, and colour levels made from them.
  params.fAdjust.fRetouch.Clear();
  auto clean = CacheNegative(host, 128, 128);
  for (uint32_t level = 0; level < levels; ++level) {
    EXPECT_TRUE(SameSamples(*negative->RetouchedLevelImage(host, params, level),
                            *negative->LevelImage(level)));
    EXPECT_TRUE(SameSamples(*negative->ColorLevelImage(host, params, level),
                            *clean->ColorLevelImage(host, params, level)));
  }
  EXPECT_EQ(cache.ColorLevelBuilds(), levels);
}

// Equal samples, whatever kind of image each is.
bool Same(const dng_image& a, const dng_image& b) {
  // The order of the conditions matters: the areas are compared only once bounds and planes are
  // known to agree. AreasEqual reads through the image interface, so no cast to a particular image
  // class is needed.
  return a.Bounds() == b.Bounds() && a.Planes() == b.Planes() &&
         a.AreasEqual(b, a.Bounds(), 0, a.Planes());
}

TEST(WarpedLevels, KeptPerWarpAndPerSource) {
  // The engine's host: the perspective reads the engine's EXIF record.
  fk_host host;
  auto negative = CacheNegative(host, 128, 128);
  fk_prerender_cache& cache = negative->PrerenderCache();
  fk_params params = Plain();
  // A perspective scale of 100 leaves the image unwarped, as the comparison settings further down
  // use it, so 80 is enough to call for a warp.
  params.fAdjust.SetParam(kAdjustPerspectiveScale, 80);
  // The lambda captures the settings by reference and makes its warp anew at each call. After the
  // scale is changed to 90 below, the expected images follow without any change here.
  auto warpOf = [&](const dng_image& image) {
    auto warp = MakeCombinedWarpTransform(*negative, params.fAdjust, false);
    return WarpImage(*warp, host, image, negative->LevelCropArea(1, 1, 0),
                     false);
  };
  auto plain = negative->RetouchedLevelImage(host, params, 0);
  EXPECT_TRUE(Same(*plain, *warpOf(*negative->LevelImage(0))));
  EXPECT_TRUE(Same(*negative->RetouchedLevelImage(host, params, 0), *plain));
  EXPECT_EQ(cache.WarpedLevelBuilds(), 1u);

  // Spots: warped from the retouched level.
  params.fAdjust.fRetouch.Add(CloneSpot(64, 40));
  // This copy has the spot but the neutral scale, so it asks for the retouched level before
  // warping, which is the source the warped one must have been made from. Such a request adds
  // nothing to the count of warped builds.
  fk_params unwarped = params;
  unwarped.fAdjust.SetParam(kAdjustPerspectiveScale, 100);
  auto touched = negative->RetouchedLevelImage(host, params, 0);
  EXPECT_TRUE(Same(*touched,
                   *warpOf(*negative->RetouchedLevelImage(host, unwarped, 0))));
  EXPECT_FALSE(Same(*touched, *plain));
  // The warp is the same as before and the source is new, so the spot alone brings the count from
  // 1 to 2.
  EXPECT_EQ(cache.WarpedLevelBuilds(), 2u);

  // Another warp, then back to no spots: each made once, the plain source
  // again without the spots.
  params.fAdjust.SetParam(kAdjustPerspectiveScale, 90);
  auto other = negative->RetouchedLevelImage(host, params, 0);
  EXPECT_TRUE(
      Same(*other, *warpOf(*negative->RetouchedLevelImage(host, unwarped, 0))));
  // The result is dropped on purpose. This repeats the request with the same warp and spots, and
  // the count must stay at 3.
  negative->RetouchedLevelImage(host, params, 0);
  EXPECT_EQ(cache.WarpedLevelBuilds(), 3u);
  params.fAdjust.fRetouch.Clear();
  EXPECT_TRUE(Same(*negative->RetouchedLevelImage(host, params, 0),
                   *warpOf(*negative->LevelImage(0))));
  // The plain image made first had scale 80, so the one without spots at scale 90 is a fourth
  // build.
  EXPECT_EQ(cache.WarpedLevelBuilds(), 4u);
}

// ---------------------------------------------------------------------------
// The blurred luminance of Clarity.

TEST(LocalContrastImage, IsTheBlurredLuminanceOfASmallRendering) {
  dng_host host;
  auto negative = CacheNegative(host, 300, 400);
  fk_params params = Plain();
  auto image = negative->LocalContrastImage(host, params);
  ASSERT_NE(image, nullptr);
  // The rendering is fitted to 256 pixels on its long side: 400 columns become 256, and 300 rows
  // become 300 * 256 / 400 = 192. The rectangle is given as top, left, bottom, right.
  EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 192, 256));
  EXPECT_EQ(image->Planes(), 1u);
  EXPECT_EQ(image->PixelType(), kPixelType_uint16);

  // The same made by hand: the key rendered at that size (level 1 is
  // below 256 on its long side, so level 0), luminance, blur 5.12.
  const fk_params key =
      fk_prerender_cache_impl::LocalContrastKey(*negative, params);
  auto rendered = fk_render_negative::RenderNegativeAtSize(
      host, *negative, key, dng_point_int32(192, 256), 0);
  // The luminance is formed from the colour planes, so the rendering has to have three before it
  // enters the pipe.
  ASSERT_EQ(rendered->Planes(), 3u);
  auto expected = host.MakeImage(rendered->Bounds(), 1, kPixelType_uint16);
  // The stages run in the order they are appended: read the rendering, reduce it to luminance,
  // blur that one plane, write the result.
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(*rendered));
  AppendLocalContrastYStage(host, pipe);
  const double width = 5.12;
  AppendBlurStage(host, pipe, 1, &width);
  // The put stage lives on the stack and is passed with false, so the pipe must not take ownership
  // of it. It has to stay alive until Run has returned.
  fk_stage_put_image put(*expected, false);
  pipe.Append(&put, false);
  pipe.Run(host, rendered->Bounds());
  EXPECT_TRUE(SameSamples(*image, *expected));
}

TEST(LocalContrastImage, RebuiltOnlyForWhatTheLuminanceDependsOn) {
  dng_host host;
  auto negative = CacheNegative(host, 120, 160);
  fk_prerender_cache& cache = negative->PrerenderCache();
  const fk_params base = Plain();
  auto first = negative->LocalContrastImage(host, base);
  EXPECT_EQ(cache.LocalContrastBuilds(), 1u);

  // Values the luminance does not follow: no new image.
  struct Case {
    uint32_t index;
    int32_t value;
  };
  for (const Case& c :
       {Case{kAdjustClarity, 60}, Case{kAdjustContrast, 40},
        Case{kAdjustBrightness, 80}, Case{kAdjustGrainAmount, 30},
        Case{kAdjustVibrance, 25}}) {
    // Starting from a new copy of the base settings makes sure that one value at a time differs
    // from what the cached image was made with.
    fk_params p = base;
    p.fAdjust.SetParam(c.index, c.value);
    auto image = negative->LocalContrastImage(host, p);
    EXPECT_EQ(cache.LocalContrastBuilds(), 1u) << c.index;
    EXPECT_TRUE(SameSamples(*image, *first)) << c.index;
  }
  // Output options and render options are fixed in the key.
  {
    fk_params p = base;
    p.fBitDepth = 8;
    p.fOutputSpace = dng_color_space_type_sRGB;
    p.fRenderOptions.fFast = true;
    // These options change a normal render, but the key overwrites them, so the request finds the
    // image already there.
    negative->LocalContrastImage(host, p);
    EXPECT_EQ(cache.LocalContrastBuilds(), 1u);
  }

  // Values it follows: a new image that differs, and back again.
  uint32_t builds = 1;
  // Each case adds two builds, one for the changed value and one for the return to the base
  // settings. The count goes from 1 to 3, 5 and 7, because the cache holds one image and the base
  // has been replaced each time.
  for (const Case& c : {Case{kAdjustExposure, 120}, Case{kAdjustShadows, 40},
                        Case{kAdjustFillLight, 50}}) {
    fk_params p = base;
    p.fAdjust.SetParam(c.index, c.value);
    auto image = negative->LocalContrastImage(host, p);
    EXPECT_EQ(cache.LocalContrastBuilds(), ++builds) << c.index;
    EXPECT_FALSE(SameSamples(*image, *first)) << c.index;
    auto again = negative->LocalContrastImage(host, base);
    EXPECT_EQ(cache.LocalContrastBuilds(), ++builds) << c.index;
    EXPECT_TRUE(SameSamples(*again, *first)) << c.index;
  }

  // A crop moves what the luminance covers.
  fk_params cropped = base;
  // The crop keeps half the rows and three quarters of the columns, 60 by 120 out of 120 by 160.
  // That is 2:1 where the whole image is 4:3, so the fitted image has different bounds.
  cropped.fCrop.fTop = 0.25;
  cropped.fCrop.fLeft = 0.25;
  cropped.fCrop.fBottom = 0.75;
  cropped.fCrop.fRight = 1.0;
  ASSERT_TRUE(cropped.fCrop.IsValid());
  auto crop = negative->LocalContrastImage(host, cropped);
  EXPECT_EQ(cache.LocalContrastBuilds(), ++builds);
  EXPECT_NE(crop->Bounds(), first->Bounds());

  // Told to keep what it has, it hands that out whatever changed.
  fk_params keep = base;
  keep.fAdjust.SetParam(kAdjustExposure, -200);
  keep.fRenderOptions.fKeepPrerendered = true;
  auto kept = negative->LocalContrastImage(host, keep);
  EXPECT_EQ(cache.LocalContrastBuilds(), builds);
  // The image handed out is the one last made, that of the crop, although the settings asking for
  // it have no crop and a different exposure.
  EXPECT_TRUE(SameSamples(*kept, *crop));
}

TEST(LocalContrastImage, KeyKeepsOnlyWhatTheLuminanceFollows) {
  dng_host host;
  auto negative = CacheNegative(host, 40, 60);
  fk_params params = Plain();
  // Exposure is mixed with values that should drop out of the key. If one of those survived,
  // changing it would cause a needless build.
  params.fBitDepth = 8;
  params.fOutputSpace = dng_color_space_type_sRGB;
  params.fAdjust.SetParam(kAdjustExposure, 35);
  params.fAdjust.SetParam(kAdjustClarity, 50);
  params.fAdjust.SetParam(kAdjustSharpness, 70);
  params.fAdjust.SetParam(kAdjustGrayMixerRed, 30);
  params.fAdjust.SetFlag(kFlagEnableDetail, kFlagFalse);
  params.fAdjust.fToneCurve.SetStandard();
  // One correction carries both local exposure and local Clarity, so the key has to clear a single
  // parameter inside it and cannot just drop the whole correction.
  fk_local_correction local(nullptr, fk_local_exposure, 0.5f);
  local.SetParameter(fk_local_clarity, 0.4f);
  params.fAdjust.fLocalCorrections.List(0).Append(local);

  fk_params key = fk_prerender_cache_impl::LocalContrastKey(*negative, params);
  // This is a reference into key and not a copy. The assignments to key further down change what
  // it shows, so the later checks read key.fAdjust directly.
  const fk_adjust_set& a = key.fAdjust;
  // Depth and colour spaces have fixed values in the key, so settings that differ in output alone
  // share one image.
  EXPECT_EQ(key.fBitDepth, 16);
  EXPECT_EQ(key.fOutputSpace, dng_color_space_type_ProPhoto_Linear);
  EXPECT_EQ(key.fGrayOutputSpace, dng_color_space_type_ProPhoto_Linear);
  EXPECT_FALSE(key.fRenderOptions.fFullDetail);
  EXPECT_EQ(a.Param(kAdjustExposure), 35);
  EXPECT_EQ(a.Param(kAdjustClarity), 0);
  EXPECT_EQ(a.Param(kAdjustSharpness), 0);
  EXPECT_EQ(a.Param(kAdjustGrayMixerRed), 0);
  EXPECT_EQ(a.Flag(kFlagEnableDetail), kFlagTrue);
  EXPECT_TRUE(a.fToneCurve.IsDefault());
  // Local exposure stays; local Clarity cannot be part of its own source.
  EXPECT_TRUE(a.UsesLocalParameter(fk_local_exposure));
  EXPECT_FALSE(a.UsesLocalParameter(fk_local_clarity));

  // The gray mixer counts in a grayscale conversion.
  params.fAdjust.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  key = fk_prerender_cache_impl::LocalContrastKey(*negative, params);
  // The same value of 30 came out as 0 above, when the conversion to grayscale was off.
  EXPECT_EQ(key.fAdjust.Param(kAdjustGrayMixerRed), 30);

  // Sharpening values of the older process take the negative's defaults.
  params.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  key = fk_prerender_cache_impl::LocalContrastKey(*negative, params);
  fk_adjust_set defaults;
  negative->MakeDefaultAdjustSet(defaults);
  EXPECT_EQ(key.fAdjust.Param(kAdjustSharpness),
            defaults.Param(kAdjustSharpness));
}

// ---------------------------------------------------------------------------
// Sampling rendered areas.

TEST(SampleRenderedArea, EqualsTheMeanOfAFullRender) {
  dng_host host;
  auto negative = CacheNegative(host, 90, 130);
  struct Case {
    int32_t space;
    int32_t exposure;
    bool grayscale;
  };
  for (const Case& c : {Case{dng_color_space_type_sRGB, 0, false},
                        Case{dng_color_space_type_ProPhoto_Linear, 60, false},
                        Case{dng_color_space_type_GrayGamma22, -40, false},
                        Case{dng_color_space_type_sRGB, 30, true}}) {
    fk_params params = Plain();
    params.fOutputSpace = c.space;
    params.fAdjust.SetParam(kAdjustExposure, c.exposure);
    params.fAdjust.SetParam(kAdjustSaturation, 20);
    if (c.grayscale) {
      params.fAdjust.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
      params.fGrayOutputSpace = dng_color_space_type_GrayGamma18;
    }
    // The reference render needs 16 bits because its samples are read as such. The settings passed
    // to the sampling keep their own depth, which must not affect the mean.
    fk_params full = params;
    full.fBitDepth = 16;
    auto image = fk_render_negative::RenderNegativeAtSize(
        host, *negative, full, dng_point_int32(90, 130), 0);
    const dng_pixel_buffer b = Pixels(Simple(*image));
    // The three areas lie inside the image, cover it exactly, and reach beyond it. The last is cut
    // to rows 70 to 90 and columns 100 to 130, so its mean is taken over 20 * 30 = 600 pixels.
    for (const dng_rect_int32& area :
         {dng_rect_int32(10, 20, 30, 50), dng_rect_int32(0, 0, 90, 130),
          dng_rect_int32(70, 100, 200, 300)}) {
      const dng_vector mean = negative->SampleRenderedArea(host, params, area);
      // The mean has one entry for each plane of the render, so its length depends on the output
      // space and the caller cannot assume three.
      ASSERT_EQ(mean.Count(), image->Planes()) << c.space;
      const dng_rect_int32 r = IntersectRects(area, image->Bounds());
      for (uint32_t p = 0; p < image->Planes(); ++p) {
        double sum = 0.0;
        for (int32_t y = r.t; y < r.b; ++y)
          for (int32_t x = r.l; x < r.r; ++x)
            sum += *b.ConstPixel_uint16(y, x, p);
        // Dividing by 65535 brings the 16-bit mean to the range 0 to 1 in which the sampled values
        // are given. The tolerance below is one step of that scale.
        const double expected = sum / (double(r.H()) * r.W()) / 65535.0;
        EXPECT_NEAR(mean[p], expected, 1.0 / 65535.0)
            << c.space << " plane " << p;
      }
    }
  }
}

TEST(SampleRenderedArea, KeepsItsRenderForTheSameSettingsOnly) {
  dng_host host;
  auto negative = CacheNegative(host, 60, 80);
  fk_sample_cache& cache = negative->SampleCache();
  fk_params params = Plain();
  const dng_rect_int32 area(5, 5, 25, 35);
  const dng_vector a = negative->SampleRenderedArea(host, params, area);
  // Another area of the same settings is averaged from the render already held, since the area is
  // not part of what identifies it.
  negative->SampleRenderedArea(host, params, dng_rect_int32(0, 0, 10, 10));
  const dng_vector again = negative->SampleRenderedArea(host, params, area);
  EXPECT_EQ(cache.RenderBuilds(), 1u);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(a[p], again[p]);

  // The output bit depth is fixed at 16 for sampling.
  params.fBitDepth = 16;
  negative->SampleRenderedArea(host, params, area);
  EXPECT_EQ(cache.RenderBuilds(), 1u);

  fk_params brighter = params;
  brighter.fAdjust.SetParam(kAdjustExposure, 100);
  const dng_vector b = negative->SampleRenderedArea(host, brighter, area);
  EXPECT_EQ(cache.RenderBuilds(), 2u);
  // The means must really come from the brighter render. The build count alone would not show that
  // the old pixels were left behind.
  EXPECT_GT(b[1], a[1]);
  const dng_vector back = negative->SampleRenderedArea(host, params, area);
  // The brighter settings replaced the first render, so returning to the first ones renders a
  // third time and must give the same mean.
  EXPECT_EQ(cache.RenderBuilds(), 3u);
  EXPECT_EQ(back[1], a[1]);

  // Rows and columns from 100 on lie wholly outside the 60 by 80 image, which leaves no pixel to
  // average. This is an error, while an area that merely sticks out is cut to the image.
  EXPECT_EQ(twtest::ErrorOf([&] {
              negative->SampleRenderedArea(host, params,
                                           dng_rect_int32(100, 100, 120, 120));
            }),
            dng_error_program);
}

// Cancels at its n-th poll, counting from 1, and at no other.
class CancellingSniffer : public dng_abort_sniffer {
 public:
  explicit CancellingSniffer(uint32_t n) : fAt(n) {}
  void CheckForAbort() override {
    // The comparison is for equality, so polls after the cancelled one pass and cannot throw a
    // second time while the render is being unwound.
    if (++fPolls == fAt) ThrowCancelled();
  }

 private:
  const uint32_t fAt;
  // The counter is atomic because a render may poll from several threads. Each poll then gets its
  // own number and exactly one of them matches.
  std::atomic<uint32_t> fPolls{0};
};

// An edit's render cancelled at any poll, the retouch and fill-light levels
// half way through following new spots among them: the next renders, at
// full size and from a reduced level, are those of a fresh negative.
TEST(RenderCaches, ARenderCancelledAnywhereLeavesNoLevelHalfUpdated) {
  constexpr int32_t kRows = 128, kCols = 128;
  constexpr uint32_t kColorLevels = 2;
  // The first size is the full one and the second is 32 by 32, small enough to be rendered from a
  // reduced level.
  const dng_point_int32 sizes[] = {{kRows, kCols}, {kRows / 4, kCols / 4}};
  fk_params before = Plain();
  before.fBitDepth = 16;
  before.fAdjust.SetParam(kAdjustFillLight, 40);
  before.fAdjust.fRetouch.Add(CloneSpot(40, 40));
  // The edit moves one spot by 10 rows and adds another, so the cached levels need updating in
  // more than one place and a cancellation can fall between them.
  fk_params after = before;
  after.fAdjust.fRetouch.Clear();
  after.fAdjust.fRetouch.Add(CloneSpot(50, 40));
  after.fAdjust.fRetouch.Add(CloneSpot(90, 70));

  dng_host host;
  // The reference negative renders the new settings without ever having seen the old ones, so
  // nothing in its caches was updated from an earlier state.
  auto fresh = CacheNegative(host, kRows, kCols);
  std::vector<std::unique_ptr<dng_image>> expected;
  for (const dng_point_int32& size : sizes)
    expected.push_back(
        fk_render_negative::RenderNegativeAtSize(host, *fresh, after, size, 0));
  std::vector<std::unique_ptr<dng_image>> colorLevels;
  for (uint32_t level = 0; level < kColorLevels; ++level)
    colorLevels.push_back(fresh->ColorLevelImage(host, after, level));

  // The cancellation point moves one poll further each time. The loop ends when a render finishes
  // before its n-th poll, and that last complete render goes through the same comparisons.
  bool finished = false;
  for (uint32_t n = 1; !finished; ++n) {
    SCOPED_TRACE(n);
    // One render makes every retouched and fill-light level.
    auto negative = CacheNegative(host, kRows, kCols);
    // The caches must first hold the products of the old settings. Without this render the edit
    // would build everything from nothing and no update could be interrupted.
    fk_render_negative::RenderNegativeAtSize(host, *negative, before, sizes[0],
                                             0);
    for (uint32_t level = 0; level < kColorLevels; ++level)
      negative->ColorLevelImage(host, before, level);

    // A new sniffer starts counting at zero for each round, and it is declared before the host
    // that refers to it, so it outlives that host.
    CancellingSniffer sniffer(n);
    dng_host cancelling(nullptr, &sniffer);
    const int32_t error = twtest::ErrorOf([&] {
      fk_render_negative::RenderNegativeAtSize(cancelling, *negative, after,
                                               sizes[0], 0);
    });
    // ErrorOf gives zero when nothing was thrown. Any other error than a cancellation fails the
    // test below.
    finished = error == 0;
    if (!finished) {
      ASSERT_EQ(error, dng_error_cancelled);
    }

    // These renders use the same negative as the cancelled one but a host that does not cancel, so
    // anything left half changed in its caches would show in the samples.
    for (size_t i = 0; i < std::size(sizes); ++i)
      ASSERT_TRUE(SameSamples(*fk_render_negative::RenderNegativeAtSize(
                                  host, *negative, after, sizes[i], 0),
                              *expected[i]))
          << i;
    // The colour levels are asked for separately, so they are checked whether or not the render
    // itself reads them.
    for (uint32_t level = 0; level < kColorLevels; ++level)
      ASSERT_TRUE(SameSamples(*negative->ColorLevelImage(host, after, level),
                              *colorLevels[level]))
          << level;
  }
}

TEST(RenderCaches, ThreadsAskingTogetherShareOneProductEach) {
  // The shared negative starts with empty caches, so the threads compete to make each product for
  // the first time.
  dng_host host;
  auto negative = CacheNegative(host, 120, 160);
  fk_params params = Plain();
  params.fAdjust.SetParam(kAdjustFillLight, 30);
  std::unique_ptr<dng_image> luminance[4];
  std::unique_ptr<dng_image> fill[4];
  dng_vector samples[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own host and writes to its own array slot. The index is captured by
      // value because the loop goes on changing it while the threads run.
      dng_host own;
      luminance[t] = negative->LocalContrastImage(own, params);
      fill[t] = negative->FillLightLevelImage(own, params, 1);
      samples[t] = negative->SampleRenderedArea(own, params,
                                                dng_rect_int32(10, 10, 50, 70));
    });
  // The results and the build counts are read after the join, when no thread can still be writing
  // them.
  for (std::thread& t : threads) t.join();
  const fk_prerender_cache& cache = negative->PrerenderCache();
  EXPECT_EQ(cache.LocalContrastBuilds(), 1u);
  EXPECT_EQ(cache.FillLightBuilds(), 1u);
  for (int t = 1; t < 4; ++t) {
    EXPECT_TRUE(SameSamples(*luminance[t], *luminance[0]));
    EXPECT_TRUE(SameSamples(*fill[t], *fill[0]));
    for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(samples[t][p], samples[0][p]);
  }
}

// Threads asking with different keys at once each get the product of their
// own key, never one another thread has just made or is replacing.
TEST(RenderCaches, ThreadsAskingWithOtherKeysGetTheirOwnProducts) {
  dng_host host;
  // The two settings differ in a value that matters to each product: exposure for the luminance,
  // the process version for the fill light and the grain size for the grain. The fill-light amount
  // is the same in both because it would not change the levels.
  fk_params settings[2] = {Plain(), Plain()};
  settings[0].fAdjust.SetParam(kAdjustFillLight, 30);
  settings[1].fAdjust.SetParam(kAdjustFillLight, 30);
  settings[1].fAdjust.SetParam(kAdjustExposure, 80);
  settings[1].fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  settings[0].fAdjust.SetParam(kAdjustGrainSize, 30);
  settings[1].fAdjust.SetParam(kAdjustGrainSize, 70);

  // What each key gives when asked alone.
  std::unique_ptr<dng_image> luminance[2], fill[2], grain[2];
  // A separate negative for each key means the reference products cannot come from a cache that
  // has already served the other key.
  for (int k = 0; k < 2; ++k) {
    auto alone = CacheNegative(host, 80, 110);
    luminance[k] = alone->LocalContrastImage(host, settings[k]);
    fill[k] = alone->FillLightLevelImage(host, settings[k], 0);
    grain[k] = alone->GrainImage(host, settings[k].fAdjust);
  }
  // If the two keys gave equal products, a thread handed the wrong one would go unnoticed, so the
  // test stops here in that case.
  ASSERT_FALSE(SameSamples(*luminance[0], *luminance[1]));
  ASSERT_FALSE(SameSamples(*fill[0], *fill[1]));
  ASSERT_FALSE(SameSamples(*grain[0], *grain[1]));

  auto negative = CacheNegative(host, 80, 110);
  constexpr int kThreads = 4, kRounds = 4;
  // Each thread counts its mismatches in its own slot, and the expectations are checked on the
  // main thread after the join.
  int wrong[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      dng_host own;
      for (int i = 0; i < kRounds; ++i) {
        // Neighbouring threads ask with opposite settings in the same round, and each thread
        // switches from round to round. Thread 0 goes 0, 1, 0, 1 while thread 1 goes 1, 0, 1, 0,
        // so the cached products keep being replaced while others ask for them.
        const int k = (t + i) % 2;
        if (!SameSamples(*negative->LocalContrastImage(own, settings[k]),
                         *luminance[k]))
          ++wrong[t];
        if (!SameSamples(*negative->FillLightLevelImage(own, settings[k], 0),
                         *fill[k]))
          ++wrong[t];
        if (!SameSamples(*negative->GrainImage(own, settings[k].fAdjust),
                         *grain[k]))
          ++wrong[t];
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

TEST(RenderChannelCache, MadeOnceAndShared) {
  dng_host host;
  auto negative = CacheNegative(host, 20, 20);
  const auto cache = negative->RenderChannelCache();
  // This compares what the two calls return and not any contents, so a second cache that merely
  // looked alike would fail.
  EXPECT_EQ(negative->RenderChannelCache(), cache);
}

}  // namespace render_caches_test
