// The shared chart photograph in the image pane: a hue edit made on the
// Color Tables tab by a click on the red patch keeps the neighbouring
// magenta patch as smooth as before (portable and SSE2 kernels), and the
// rendered readout is the pane's pixel for a profile that asks for no
// default black rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dng/base/dng_rect.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_color_space.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/render/fk_render.h"
#include "image_fixture.h"
#include "ormund/core/CNumber.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "source/app/BufferWriter.h"
#include "source/app/PChartSampler.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/TWCommands.h"
#include "source/tw_image_document.h"
#include "tests/outside_data.h"
#include "tests/source/recipe_test_util.h"

namespace image_pane_chart_test {

using Ormund::CPoint;
using Ormund::CRealPoint;
using Project::PImagePane;

// The chart's corner patches in the photograph (level-0 image points,
// vertical then horizontal): dark skin, white, black, bluish green.
CRealPoint PatchCentre(int32_t row, int32_t column) {
  const auto grid = Project::ChartPatchGrid(
      CRealPoint(628, 717), CRealPoint(930, 705), CRealPoint(918, 1255),
      CRealPoint(610, 1255), 4, 6);
  return (*grid)[size_t(row * 6 + column)];
}

class ChartPaneTest : public image_fixture::ImageAppTest {
 protected:
  // Opens the chart and draws it in full quality; false without it.
  bool OpenChart() {
    const std::string path = ChartPath();
    if (path.empty()) return false;
    document = Open(path);
    pane = document->GetImageWindow()->GetImagePane();
    pane->Redraw(true);
    harness.Pump();
    EXPECT_TRUE(pane->LastRender().has_value());
    if (!pane->LastRender()) return false;
    record = *pane->LastRender();
    EXPECT_FALSE(record.fast);
    return true;
  }
  // The pane's local point over a level-0 image point.
  CPoint ViewPoint(const CRealPoint& point) const {
    return pane->NegativeToView(point.x, point.y);
  }
  // A square of the pane's render (view pixels, `radius` round `centre`)
  // as the pane draws it now: 16-bit ProPhoto RGB, three samples a pixel.
  std::vector<uint16_t> PaneRender(const CPoint& centre, int32_t radius) {
    const Ormund::CRect content = pane->GetContentRect();
    const int32_t row = centre.y - content.top;
    const int32_t col = centre.x - content.left;
    const dng_rect_int32 area(row - radius, col - radius, row + radius + 1,
                              col + radius + 1);
    EXPECT_EQ(IntersectRects(area, record.area), area) << "not in view";
    return image_fixture::RenderAsThePaneDoes(App(), *document, record, area);
  }

  Project::PImageDocument* document = nullptr;
  PImagePane* pane = nullptr;
  PImagePane::RenderRecord record;
};

// The mean of the channels' standard deviations.
double Spread(const std::vector<uint16_t>& samples) {
  const size_t n = samples.size() / 3;
  double spread = 0.0;
  for (size_t c = 0; c < 3; ++c) {
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double v = samples[i * 3 + c];
      sum += v;
      squares += v * v;
    }
    const double mean = sum / double(n);
    spread += std::sqrt(std::max(0.0, squares / double(n) - mean * mean));
  }
  return spread / 3.0;
}

std::array<double, 3> Mean(const std::vector<uint16_t>& samples) {
  std::array<double, 3> mean{};
  const size_t n = samples.size() / 3;
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) mean[c] += samples[i * 3 + c];
  for (double& m : mean) m /= double(n) * 65535.0;
  return mean;
}

// The HSV hue in degrees of each pixel, from linear ProPhoto RGB.
std::vector<double> Hues(const std::vector<uint16_t>& samples) {
  const dng_1d_function& curve = dng_space_ProPhoto::Get().GammaFunction();
  std::vector<double> hues;
  for (size_t i = 0; i + 2 < samples.size(); i += 3) {
    double rgb[3];
    for (size_t c = 0; c < 3; ++c)
      rgb[c] = curve.EvaluateInverse(samples[i + c] / 65535.0);
    const double hi = std::max({rgb[0], rgb[1], rgb[2]});
    const double d = hi - std::min({rgb[0], rgb[1], rgb[2]});
    double h = 0.0;
    if (d > 0.0) {
      if (hi == rgb[0])
        h = (rgb[1] - rgb[2]) / d;
      else if (hi == rgb[1])
        h = 2.0 + (rgb[2] - rgb[0]) / d;
      else
        h = 4.0 + (rgb[0] - rgb[1]) / d;
    }
    hues.push_back(60.0 * h);
  }
  return hues;
}

// A click on the red patch on the Color Tables tab and Hue 14 for the edit
// it makes turn the red patch; the magenta patch beside it turns with it,
// smoothly: its pixels all turn alike and keep their spread. (On an sRGB
// monitor the patch then looks speckled: the turn lifts its green from
// below the display's gamut to just inside it, where the display's curve
// is steepest and shows the photograph's own noise.)
TEST_F(ChartPaneTest, AHueEditOnTheRedPatchLeavesTheMagentaPatchSmooth) {
  if (!OpenChart()) TW_SKIP_OR_FAIL_IN_CI("no " + twtest::CameraDngPath());
  const CPoint red = ViewPoint(PatchCentre(2, 2));
  const CPoint magenta = ViewPoint(PatchCentre(2, 4));
  const CPoint next = ViewPoint(PatchCentre(2, 5));
  // A third of the patches' pitch each way: well inside the patch.
  const int32_t radius = std::max(2, (next.x - magenta.x) / 3);

  const fk_kernel_suite live = gFkKernels;
  auto render = [&](const fk_kernel_suite& suite) {
    gFkKernels = suite;
    std::vector<uint16_t> samples = PaneRender(magenta, radius);
    gFkKernels = live;
    return samples;
  };
  const std::vector<uint16_t> plainPortable = render(PortableKernelSuite());
  const std::vector<uint16_t> plainSSE2 = render(SSE2KernelSuite());

  App().EditorWindow()->GoToTab(Project::Commands().goToColorTable);
  harness.Pump();
  Project::Recipe& recipe = Recipe();
  const int32_t illuminant = App().EditorWindow()->GetEditedIlluminant();
  ASSERT_EQ(recipe.ColorEditCount(illuminant), 0);
  ASSERT_TRUE(pane->PrimaryMouseDown(Ormund::CMouseButtonEvent(
      red, Ormund::CModifierKeys(0), 0, Ormund::PrimaryMouseButtonID(),
      Ormund::FrameworkIDs().fMouseDown)));
  ASSERT_EQ(recipe.ColorEditCount(illuminant), 1);
  Ormund::CValMsg<Ormund::CNumber> hue(
      nullptr, Ormund::CObjID("Project/LooksPanel/Sliders/Hue"), 2,
      Ormund::CNumber(14));
  ASSERT_TRUE(App().EditorWindow()->DoValue(&hue));
  harness.Pump();
  ASSERT_EQ(recipe.ColorEditAt(0)->HueAdjust, 14);

  for (const auto& [name, suite, plain] :
       {std::tuple{"portable", &PortableKernelSuite(), &plainPortable},
        std::tuple{"SSE2", &SSE2KernelSuite(), &plainSSE2}}) {
    SCOPED_TRACE(name);
    const std::vector<uint16_t> edited = render(*suite);
    const double unedited = Spread(*plain);
    const double spread = Spread(edited);
    EXPECT_LE(spread, 1.1 * unedited) << "unedited " << unedited;
    // Each pixel's turn, in degrees: the edit reaches the pane and turns
    // every pixel alike.
    const std::vector<double> from = Hues(*plain);
    const std::vector<double> to = Hues(edited);
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < from.size(); ++i) {
      const double turn = std::remainder(to[i] - from[i], 360.0);
      sum += turn;
      squares += turn * turn;
    }
    const double mean = sum / double(from.size());
    const double deviation =
        std::sqrt(std::max(0.0, squares / double(from.size()) - mean * mean));
    EXPECT_GT(mean, 5.0);
    EXPECT_LE(deviation, 2.0) << "mean turn " << mean;
    RecordProperty(std::string("magenta_") + name,
                   "spread " + std::to_string(unedited) + " -> " +
                       std::to_string(spread) + ", turn " +
                       std::to_string(mean) + " sd " +
                       std::to_string(deviation));
  }
}

// With a base profile that asks for no default black rendering, the pane
// starts the shadows at 0; the rendered readout shows the pane's pixel,
// on dark patches too, where the shadows tell (by 3 to 10 codes).
TEST_F(ChartPaneTest, TheReadoutIsThePanesPixelWithoutDefaultBlack) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  const dng_camera_profile d850 = twtest::ReadDcp("NIKON D850.dcp");
  ASSERT_EQ(d850.ExtraTags().fDefaultBlackRender, 1u);
  Recipe().SetBaseProfile(twtest::MakeEntry(d850, "Camera D"), true);
  if (!OpenChart()) TW_SKIP_OR_FAIL_IN_CI("no " + twtest::CameraDngPath());
  ASSERT_EQ(Project::ImagePaneSettings(*document, false, false)
                .fAdjust.Param(kAdjustShadows),
            0);
  ASSERT_FALSE(App().ApplyFennickAdjustments());

  for (const auto& [row, column] :
       {std::pair{3, 5}, std::pair{3, 3}, std::pair{2, 2}}) {
    SCOPED_TRACE(std::to_string(row) + ", " + std::to_string(column));
    const CPoint at = ViewPoint(PatchCentre(row, column));
    // About the pick's square (7 x 7 image pixels) on the pane's smaller
    // image: the full-size render behind the readout keeps more noise,
    // clipped at black, so the darkest channels may read a little higher.
    const auto shown = Mean(PaneRender(at, 2));
    const PImagePane::ColorValues values =
        pane->RenderedValues(pane->SampleRectAt(at));
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(values[c], shown[c] * 255.0, 2.5) << "channel " << c;
  }
}

}  // namespace image_pane_chart_test
