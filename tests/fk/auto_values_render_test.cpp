// Automatic values in a render: settings that leave exposure, the tone
// values or the gray mix to be worked out render like the defaults on the
// shared camera DNG; the work is done once per set and kept with the
// negative's caches; a value the settings give is never replaced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "dng/base/dng_rect.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_file_stream.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/host/fk_render_caches.h"
#include "fk/render/fk_render_negative.h"
#include "fk/settings/fk_params.h"
#include "tests/dng/dng_test_util.h"
#include "tests/outside_data.h"

namespace auto_values_render_test {

// Mean of every 8-bit sample of a quarter-size render.
double MeanOfRender(fk_host& host, const fk_negative& negative,
                    const fk_params& settings) {
  const dng_point_int32 size(1156 / 4, 1734 / 4);
  const std::unique_ptr<dng_image> image =
      fk_render_negative::RenderNegativeAtSize(host, negative, settings, size,
                                               0);
  const dng_rect_int32 b = image->Bounds();
  const uint32_t planes = image->Planes();
  std::vector<uint8_t> samples(size_t(b.H()) * b.W() * planes);
  dng_pixel_buffer buffer;
  buffer.fArea = b;
  buffer.fPlanes = planes;
  buffer.fPixelType = kPixelType_uint8;
  buffer.fPixelSize = 1;
  buffer.fPlaneStep = 1;
  buffer.fColStep = int32_t(planes);
  buffer.fRowStep = int32_t(b.W() * planes);
  buffer.fData = samples.data();
  image->ReadPixels(buffer);
  double sum = 0;
  for (uint8_t v : samples) sum += v;
  const double count = double(samples.size());
  return sum / count;
}

// A 16 x 16 corner of the same render, for renders whose samples nobody
// reads: the pipe is built (and automatic values resolved) as for the whole
// image, but its stages run on the corner only.
void RenderCorner(fk_host& host, const fk_negative& negative,
                  const fk_params& settings) {
  const dng_point_int32 size(1156 / 4, 1734 / 4);
  (void)fk_render_negative::RenderNegativeToNewImage(
      host, negative, settings, size, dng_rect_int32(0, 0, 16, 16), 0);
}

class AutoValuesRender : public ::testing::Test {
 protected:
  void SetUp() override {
    TW_REQUIRE_FILE(twtest::CameraDngPath());
    dng_file_stream stream(twtest::CameraDngPath().c_str());
    negative = ReadNegative(host, stream);
    negative->MakeDefaultAdjustSet(defaults.fAdjust);
    for (uint32_t i = kAdjustGrayMixerFirst; i < kAdjustGrayMixerFirst + 8; ++i)
      defaults.fAdjust.SetParam(i, 0);
  }

  fk_host host;
  std::unique_ptr<fk_negative> negative;
  fk_params defaults;
};

TEST_F(AutoValuesRender, AutomaticSettingsRenderNearTheDefaults) {
  const double plain = MeanOfRender(host, *negative, defaults);
  ASSERT_GT(plain, 20.0);

  fk_params autoExposure = defaults;
  autoExposure.fAdjust.SetParam(kAdjustExposure, kAdjustUnset);
  autoExposure.fAdjust.SetAutoMark(kAdjustExposure, true);
  fk_params autoTone = defaults;
  autoTone.fAdjust.SetAutoTone();
  // Unresolved, the marker rendered these black and white. Resolved, the
  // automatic tone brightens this dark chart somewhat (exposure +0.50,
  // brightness 79): well within half to twice the default.
  for (const fk_params* settings : {&autoExposure, &autoTone}) {
    const double mean = MeanOfRender(host, *negative, *settings);
    EXPECT_GT(mean, 0.5 * plain);
    EXPECT_LT(mean, 2.0 * plain);
  }

  fk_params gray = defaults;
  gray.fAdjust.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  const double fixedMix = MeanOfRender(host, *negative, gray);
  fk_params autoGray = gray;
  autoGray.fAdjust.SetAutoGrayscaleMix();
  EXPECT_NEAR(MeanOfRender(host, *negative, autoGray), fixedMix,
              0.2 * fixedMix);
}

TEST_F(AutoValuesRender, WorkedOutOncePerSetAndExplicitValuesStay) {
  fk_auto_cache& cache = negative->AutoCache();
  fk_params settings = defaults;
  settings.fAdjust.SetAutoTone();
  settings.fAdjust.SetParam(kAdjustContrast, 33);  // given: stays
  const uint32_t before = cache.AutoValueComputations();
  const double first = MeanOfRender(host, *negative, settings);
  const uint32_t once = cache.AutoValueComputations();
  EXPECT_GT(once, before);
  EXPECT_EQ(MeanOfRender(host, *negative, settings), first);
  EXPECT_EQ(cache.AutoValueComputations(), once);

  const fk_adjust_set resolved =
      cache.ResolveAutoValues(host, *negative, settings.fAdjust);
  EXPECT_EQ(cache.AutoValueComputations(), once);
  EXPECT_EQ(resolved.Param(kAdjustContrast), 33);
  for (uint32_t i : {kAdjustExposure, kAdjustShadows, kAdjustBrightness,
                     kAdjustFillLight, kAdjustHighlightRecovery})
    EXPECT_NE(resolved.Param(i), kAdjustUnset) << i;
  EXPECT_EQ(resolved.Param(kAdjustExposure) % 5, 0);

  settings.fAdjust.SetParam(kAdjustSaturation, 20);
  RenderCorner(host, *negative, settings);
  EXPECT_GT(cache.AutoValueComputations(), once);

  // Settings without automatic values never reach the analysis.
  const uint32_t now = cache.AutoValueComputations();
  RenderCorner(host, *negative, defaults);
  EXPECT_EQ(cache.AutoValueComputations(), now);
}

}  // namespace auto_values_render_test
