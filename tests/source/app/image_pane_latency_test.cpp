// The cheaper roads of an edit's redraw show what the plain ones show: an
// image drawn through the render memory the pool hands out again (filled
// with a poison) is the picture a render in fresh memory makes, and a
// pointer move redraws only the wheel's marks and leaves the image and the
// kept disc alone, with the wheel then as a whole redraw draws it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fk/settings/fk_tone_curve.h"
#include "image_fixture.h"
#include "ormund/core/CGeometry.h"
#include "platform/ui/gdi.h"
#include "platform/ui/surface.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/RenderBlockPool.h"
#include "source/app/TWCommands.h"
#include "source/app/TWSlicePane.h"
#include "source/tw_recipe.h"

namespace image_pane_latency_test {

using image_fixture::Fixture;
using image_fixture::ImageAppTest;
using image_fixture::WriteFixture;
using Ormund::CPoint;
using Ormund::CRect;

// The composed screen's pixels over a rectangle of a view.
std::vector<uint32_t> ScreenPixels(platform::testing::TestDesk& desk,
                                   const Ormund::CView& view, CRect local) {
  const std::shared_ptr<platform::Surface> screen = desk.ComposedScreen();
  const int32_t left = platform::GetSystemMetrics(platform::kSmXVirtualScreen);
  const int32_t top = platform::GetSystemMetrics(platform::kSmYVirtualScreen);
  std::vector<uint32_t> pixels;
  for (int32_t y = local.top; y < local.bottom; ++y)
    for (int32_t x = local.left; x < local.right; ++x) {
      const CPoint at = view.LocalToScreen(CPoint(x, y));
      pixels.push_back(screen->GetColor(at.x - left, at.y - top) & 0xFFFFFFu);
    }
  return pixels;
}

std::vector<uint32_t> ImagePixels(platform::testing::TestDesk& desk,
                                  Project::PImagePane& pane) {
  CRect shown = pane.GetContentRect();
  EXPECT_TRUE(shown.IntersectWith(pane.GetBounds()));
  return ScreenPixels(desk, pane, shown);
}

class RestoredPool {
 public:
  RestoredPool() { Project::ImagePaneBlocks().Release(); }
  ~RestoredPool() { Project::ImagePaneBlocks().SetReuseFill(-1); }
};

TEST_F(ImageAppTest, AnEditDrawnInReusedRenderMemoryIsAFreshRender) {
  ASSERT_TRUE(folder.ok());
  RestoredPool restore;
  Project::RenderBlockPool& pool = Project::ImagePaneBlocks();
  pool.SetReuseFill(0xA5);
  Project::PImageDocument* document =
      Open(WriteFixture(folder, Fixture::kPlain));
  Project::PImageWindow& window = *document->GetImageWindow();
  Project::PImagePane& pane = *window.GetImagePane();
  // A small window keeps the renders short.
  const CRect frame = window.GetFrameRectInParent();
  window.SetFrameRect(
      CRect(frame.left, frame.top, frame.left + 240, frame.top + 200));
  harness.Pump();
  const std::vector<uint32_t> before = ImagePixels(harness.Desk(), pane);
  ASSERT_GT(pool.KeptBytes(), 0u);

  // Lifted mid-tones, drawn as an edit is: the recipe, then the images.
  const uint64_t reuses = pool.Reuses();
  fk_tone_curve curve;
  curve.fCount = 3;
  curve.fPoint[1] = {170, 96};
  curve.fPoint[2] = {255, 255};
  Recipe().SetToneCurve(curve);
  App().RefreshImageWindows(true);
  harness.Pump();
  EXPECT_GT(pool.Reuses(), reuses) << "the render did not reuse memory";
  const std::vector<uint32_t> edited = ImagePixels(harness.Desk(), pane);
  EXPECT_NE(edited, before) << "the edit did not show";

  // The same settings rendered again in memory the pool never handed out.
  pool.Release();
  pool.SetReuseFill(-1);
  pane.Redraw(true);
  harness.Pump();
  EXPECT_EQ(ImagePixels(harness.Desk(), pane), edited);

  // The kept memory is not held once no image is open.
  ASSERT_GT(pool.KeptBytes(), 0u);
  App().CloseAllImages();
  harness.Pump();
  EXPECT_EQ(pool.KeptBytes(), 0u);
}

// Whether a window's pending update region holds a point of a view.
bool Pending(platform::WindowHandle window, const Ormund::CView& view,
             CPoint local) {
  const platform::RegionHandle region = platform::CreateRectRgn(0, 0, 0, 0);
  (void)platform::GetUpdateRgn(window, region, false);
  const CPoint screen = view.LocalToScreen(local);
  platform::Point p{screen.x, screen.y};
  (void)platform::ScreenToClient(window, &p);
  const bool inside = platform::PtInRegion(region, p.x, p.y);
  (void)platform::DeleteObject(region);
  return inside;
}

TEST_F(ImageAppTest, APointerMoveRedrawsTheWheelsMarksOverTheKeptDisc) {
  ASSERT_TRUE(folder.ok());
  Project::PImageDocument* document =
      Open(WriteFixture(folder, Fixture::kPlain));
  Project::RecipeEditorWindow& editor = *App().EditorWindow();
  editor.GoToTab(Project::Commands().goToColorTable);
  harness.Pump();
  Project::TWSlicePane& wheel = *editor.SlicePane();
  const platform::WindowHandle imageWindow =
      document->GetImageWindow()->GetHandle();

  // The readouts of two colours under the pointer, one after the other.
  editor.ShowColorInfo({10, 10, 200, 120, 40, 60, 20, 60});
  harness.Pump();
  const int32_t hue = wheel.SampleHue(), sat = wheel.SampleSat();
  ASSERT_GT(hue, 0);
  ASSERT_GT(sat, 0);
  const uint64_t builds = wheel.DiscBuilds();
  editor.ShowColorInfo({12, 10, 40, 200, 100, 70, -60, 30});
  ASSERT_NE(wheel.SampleHue(), hue);

  // Pending: the old mark and the new one, not the rest of the disc, and
  // nothing of the image window.
  const CRect bounds = wheel.GetBounds();
  const CPoint centre((bounds.left + bounds.right) / 2,
                      (bounds.top + bounds.bottom) / 2);
  EXPECT_TRUE(
      Pending(editor.GetHandle(), wheel, wheel.HueSatToPoint(hue, sat)));
  EXPECT_TRUE(
      Pending(editor.GetHandle(), wheel,
              wheel.HueSatToPoint(wheel.SampleHue(), wheel.SampleSat())));
  EXPECT_FALSE(Pending(editor.GetHandle(), wheel, centre));
  EXPECT_FALSE(Pending(editor.GetHandle(), wheel,
                       CPoint(bounds.left + 2, bounds.top + 2)));
  platform::Rect r{};
  EXPECT_FALSE(platform::GetUpdateRect(imageWindow, &r, false));

  harness.Pump();
  EXPECT_EQ(wheel.DiscBuilds(), builds) << "the disc was computed again";
  const std::vector<uint32_t> marked =
      ScreenPixels(harness.Desk(), wheel, bounds);
  // A whole redraw of the wheel draws the same picture.
  wheel.Redraw(true);
  harness.Pump();
  EXPECT_EQ(ScreenPixels(harness.Desk(), wheel, bounds), marked);
}

}  // namespace image_pane_latency_test
