// tw-unity: alone
// The image pane's pixels on the composed screen against Little CMS's
// conversion of the engine's own render of the same area, from ProPhoto
// RGB to the sRGB display profile the test sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dng/color/dng_color_space.h"
#include "fk/render/fk_render.h"
#include "image_fixture.h"
#include "platform/display_profile.h"
#include "source/app/BufferWriter.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/tw_image_document.h"
#include "tests/env_guard.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace image_pane_colour_test {

using image_fixture::ImageAppTest;

TEST_F(ImageAppTest, ThePanesPixelsAreTheEnginesRenderOnTheMonitor) {
#ifndef TW_HAVE_LCMS2
  TW_SKIP_OR_FAIL_IN_CI("Little CMS (liblcms2-dev) is not installed");
#else
  const std::string path = ChartPath();
  if (path.empty()) TW_SKIP_OR_FAIL_IN_CI("no " + twtest::CameraDngPath());
  const std::string srgb = std::string(TW_SHARED_DATA_DIR) + "/icc/sRGB-v4.icc";
  twtest::ScopedEnv display(platform::kDisplayProfileVariable, srgb.c_str());
  Project::PImageDocument* document = Open(path);
  Project::PImagePane& pane = *document->GetImageWindow()->GetImagePane();
  pane.Redraw(true);
  harness.Pump();
  ASSERT_TRUE(pane.LastRender());
  const Project::PImagePane::RenderRecord record = *pane.LastRender();
  ASSERT_FALSE(record.fast);

  // The engine's render of the same area.
  const dng_rect_int32 area = record.area;
  const std::vector<uint16_t> rendered =
      image_fixture::RenderAsThePaneDoes(App(), *document, record, area);

  // Little CMS takes it to the display, unoptimised so that its own
  // shortcuts do not blur the comparison.
  uint32_t size = 0;
  const uint8_t* data = nullptr;
  ASSERT_TRUE(dng_space_ProPhoto::Get().ICCProfileData(size, data));
  cmsHPROFILE from = cmsOpenProfileFromMem(data, size);
  cmsHPROFILE to = cmsOpenProfileFromFile(srgb.c_str(), "r");
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  cmsHTRANSFORM transform =
      cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_RGB_16, INTENT_PERCEPTUAL,
                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(transform, nullptr);
  std::vector<uint16_t> expected(rendered.size());
  cmsDoTransform(transform, rendered.data(), expected.data(),
                 cmsUInt32Number(rendered.size() / 3));
  cmsDeleteTransform(transform);
  cmsCloseProfile(from);
  cmsCloseProfile(to);

  // A grid of points over the image, read back from the window.
  const Ormund::CRect content = pane.GetContentRect();
  const auto window = document->GetImageWindow()->GetHandle();
  int compared = 0;
  for (int gy = 1; gy <= 5; ++gy) {
    for (int gx = 1; gx <= 7; ++gx) {
      const int32_t x = area.W() * gx / 8, y = area.H() * gy / 6;
      const Ormund::CPoint at = pane.LocalToContext(
          Ormund::CPoint(content.left + area.l + x, content.top + area.t + y));
      const uint32_t pixel = harness.Desk().Pixel(window, at.x, at.y);
      ASSERT_NE(pixel, 0xFFFFFFFFu) << x << "," << y;
      const size_t i = (size_t(y) * area.W() + x) * 3;
      const int want[3] = {expected[i] >> 8, expected[i + 1] >> 8,
                           expected[i + 2] >> 8};
      const int got[3] = {int(pixel >> 16) & 0xFF, int(pixel >> 8) & 0xFF,
                          int(pixel) & 0xFF};
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], 2) << x << "," << y << " channel " << c;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 35);
#endif
}

}  // namespace image_pane_colour_test
