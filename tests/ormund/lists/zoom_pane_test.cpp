// Scale and zoom panes: the zoom ladder and its limits, anchored zooming,
// fitting, print size, the Option wheel, hover and cursors, and the panes
// a layout builds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "ormund/core/CResourceFile.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/zoom/CZoomPane.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/cursors/CCursor.h"
#include "platform/ui/cursors.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/panes/native_fixture.h"

namespace zoom_pane_test {

using namespace Ormund;
using native_fixture::NativeControls;

class CountingZoomPane : public CZoomPane {
 public:
  using CZoomPane::CZoomPane;
  // Counts the notifications, which lets a test tell a zoom that changed something from one that
  // had no effect. The base class's version is not called.
  void ZoomChanged() override { ++changes; }
  int changes = 0;
};

class ZoomPanes : public NativeControls {
 protected:
  // A scrolling pane of 200 × 100 showing a width × height image at 72 dpi.
  CountingZoomPane* Make(int32_t width, int32_t height, double zoom = 1, double zoomMin = 0.001,
                         double zoomMax = 16, const CRect& frame = CRect(0, 0, 200, 100)) {
    // The context takes the place of a layout: it carries the frame and the scroll binding that
    // the pane's constructor reads.
    CMapBuildContext context;
    context.Set("view_binding", "768");  // both axes scroll
    context.SetViewFrame(frame);
    return new CountingZoomPane(window.get(), context, width, height, 72, zoom, zoomMin, zoomMax);
  }
  // The modifiers are the part of the event that varies. The position stays at (10, 10) and the
  // time at 0.
  static CMouseEvent Wheel(uint32_t modifiers) {
    return CMouseEvent(CPoint(10, 10), CModifierKeys(modifiers), 0);
  }
};

// Checks the ladder's neighbours first, then that zooming stops at the limits without sending
// further notifications.
TEST_F(ZoomPanes, TheLadderStepsAndStopsAtTheLimits) {
  CountingZoomPane* pane = Make(2048, 2048);
  EXPECT_DOUBLE_EQ(pane->GetMinZoom(), 0.001);
  // The requested maximum of 16 would make 2048 pixels 32768 long, so the size limit wins: 32000 /
  // 2048 = 15.625.
  EXPECT_DOUBLE_EQ(pane->GetMaxZoom(), 15.625);  // 32000 pixels on the longer side
  struct Step {
    double from, up, down;
  };
  // A value between two rungs, such as 0.3, goes to the nearest rung on either side. The rung
  // above 12 is given as 16 although the pane's maximum is 15.625: NextZoomUp does not clamp it,
  // the clamping happens when the zoom is set. At 15.625 itself there is no way up.
  const Step steps[] = {
      {1, 2, 2.0 / 3},        {12, 16, 10},          {0.3, 1.0 / 3, 0.25},
      {0.0625, 0.125, 0.025}, {0.004, 0.005, 0.001}, {15.625, 15.625, 12},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.from);
    EXPECT_EQ(pane->NextZoomUp(s.from), s.up);
    EXPECT_EQ(pane->NextZoomDown(s.from), s.down);
  }
  EXPECT_EQ(pane->NextZoomDown(0.001), 0.001);  // at the minimum

  pane->SetZoom(12, nullptr);
  // The next rung is 16, which is cut to the maximum of 15.625.
  pane->ZoomIn(nullptr);
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 15.625);
  // Taken at the maximum, so that the next two calls, which would go beyond it, can be shown to
  // send no notification.
  const int changes = pane->changes;
  pane->ZoomIn(nullptr);
  EXPECT_EQ(pane->changes, changes);
  pane->SetZoom(100, nullptr);  // clamped to the maximum it already has
  EXPECT_EQ(pane->changes, changes);

  // An empty image: fitting scales of 1 on both axes.
  CountingZoomPane* empty = Make(0, 0, 1, 0.0625, 16);
  // Both limits become 1, whatever was passed: neither the 0.0625 nor the 16 survives for an image
  // without a size.
  EXPECT_EQ(empty->GetMinZoom(), 1);
  EXPECT_EQ(empty->GetMaxZoom(), 1);
}

TEST_F(ZoomPanes, ZoomingScalesTheContentAroundTheAnchor) {
  CountingZoomPane* pane = Make(400, 400);
  EXPECT_EQ(pane->GetContentRect(), CRect(0, 0, 400, 400));
  // The pane already has this zoom, so nothing is sent.
  pane->SetZoom(1, nullptr);
  EXPECT_EQ(pane->changes, 0);

  const CPoint anchor(150, 120);
  // The anchor is an image point. At zoom 2 it lies at (300, 240) of the 800 × 800 content, so
  // centring it in a 200 × 100 view scrolls to (200, 190), well within the scroll range.
  pane->SetZoom(2, &anchor);
  EXPECT_EQ(pane->changes, 1);
  EXPECT_EQ(pane->GetScale(), CRealPoint(2, 2));
  EXPECT_EQ(pane->GetContentRect(), CRect(0, 0, 800, 800));
  // The anchor lands at the centre of what the pane shows.
  const CRect shown = pane->GetBounds();
  EXPECT_EQ(pane->ImageToView(anchor, nullptr),
            CPoint(shown.left + shown.Width() / 2, shown.top + shown.Height() / 2));

  // Unanchored: the image point at the centre stays there.
  const CPoint centre(shown.left + 100, shown.top + 50);
  // The image point under the centre is still (150, 120). At zoom 3 it lies at (450, 360), and the
  // view has to scroll to (350, 310) to keep it in the middle.
  const CPoint before = pane->ViewToImage(centre, std::floor);
  pane->SetZoom(3, nullptr);
  const CRect after = pane->GetBounds();
  EXPECT_EQ(pane->ViewToImage(CPoint(after.left + 100, after.top + 50), std::floor), before);

  // An anchor outside the image counts as its last column and first row.
  const CPoint outside(INT_MAX, INT_MIN);
  // The content is now 1600 × 1600. Column 399 lies at 1596, and centring it would need a scroll
  // of 1496, beyond the largest of 1400, so x stops at its maximum. Row 0 would need -50 and stops
  // at 0.
  pane->SetZoom(4, &outside);
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(pane->GetMaxScrollX(), 0));
}

TEST_F(ZoomPanes, FittingInViewNeverEnlargesButFittingOnScreenDoes) {
  // A 50 × 25 image fits the 200 × 100 view four times over on both axes. FitInView stops at 1,
  // whereas FitOnScreen takes the full 4.
  CountingZoomPane* small = Make(50, 25);
  small->FitInView();
  EXPECT_EQ(small->GetZoom(), 1);
  EXPECT_DOUBLE_EQ(small->GetFitZoom(), 4);
  small->FitOnScreen();
  EXPECT_DOUBLE_EQ(small->GetZoom(), 4);
  EXPECT_EQ(small->GetContentRect(), CRect(0, 0, 200, 100));

  CountingZoomPane* large = Make(800, 200);
  large->FitInView();
  // The tighter axis decides: 200 / 800 = 0.25 across against 100 / 200 = 0.5 down.
  EXPECT_DOUBLE_EQ(large->GetZoom(), 0.25);
  EXPECT_FALSE(large->IsFitting());  // the zoom operations leave fit mode alone

  // A dragged rectangle of a quarter of the width fills the frame.
  large->SetZoom(1, nullptr);
  large->ZoomToRect(CRect(0, 0, 200, 50), false);
  // The rectangle is as wide as the view, so 200 / 200 = 1 wins over 100 / 50 = 2 and the zoom
  // stays. Half that width gives 2 on both axes.
  EXPECT_DOUBLE_EQ(large->GetZoom(), 1);
  large->ZoomToRect(CRect(0, 0, 100, 50), false);
  EXPECT_DOUBLE_EQ(large->GetZoom(), 2);
  // The rectangle has height but no width, so there is no scale to derive from it and the zoom is
  // left as it was.
  large->ZoomToRect(CRect(5, 5, 5, 40), false);  // empty: nothing
  EXPECT_DOUBLE_EQ(large->GetZoom(), 2);
}

TEST_F(ZoomPanes, FitModeFollowsTheFrameUntilAScaleIsSet) {
  CountingZoomPane* pane = Make(400, 400);
  pane->StartFitting();
  EXPECT_TRUE(pane->IsFitting());
  EXPECT_DOUBLE_EQ(pane->GetScale().x, 0.25);  // the height limits
  pane->SetFrameSize(200, 200);
  // In fit mode this works the scale out again from the new frame: 200 / 400 = 0.5 on both axes.
  pane->AdjustToParentResize(CRect());
  EXPECT_DOUBLE_EQ(pane->GetScale().x, 0.5);
  // A scale set by hand ends fit mode, so later resizes no longer override it.
  pane->SetScale(CRealPoint(1, 1));
  EXPECT_FALSE(pane->IsFitting());
  EXPECT_EQ(pane->GetContentRect(), CRect(0, 0, 400, 400));

  // An empty image has no size to divide by, so the scale falls back to 1.
  EXPECT_EQ(CScalePane::FitScale(CRect(0, 0, 100, 100), CRect(), CRealPoint(72, 72),
                                 CRealPoint(72, 72), 0),
            1);
  // The cushion is taken off both sides: 100 - 2 · 50 = 0 leaves no room, and again 1 is returned
  // in place of a zero scale.
  EXPECT_EQ(CScalePane::FitScale(CRect(0, 0, 100, 100), CRect(0, 0, 10, 10), CRealPoint(72, 72),
                                 CRealPoint(72, 72), 50),
            1);  // the cushion leaves nothing
}

TEST_F(ZoomPanes, PrintSizeAndActualPixels) {
  CMapBuildContext context;
  context.Set("view_binding", "768");
  context.SetViewFrame(CRect(0, 0, 200, 100));
  // Built by hand because Make fixes the resolution at 72 dpi, where print size and actual pixels
  // would be the same.
  auto* pane = new CountingZoomPane(window.get(), context, 300, 300, 144, 1, 0.001, 16);
  pane->SetPrintSize(true);
  EXPECT_TRUE(pane->IsPrintSize());
  EXPECT_EQ(pane->GetContentRect(), CRect(0, 0, 150, 150));  // 72 of 144 dpi
  // Switching to print size counts as a zoom change, although no other zoom was asked for.
  EXPECT_EQ(pane->changes, 1);
  // Leaves print size as well as setting the zoom to 1; otherwise the image would stay at half its
  // pixels.
  pane->ActualPixels();
  EXPECT_FALSE(pane->IsPrintSize());
  EXPECT_EQ(pane->GetContentRect(), CRect(0, 0, 300, 300));
  EXPECT_EQ(pane->GetZoom(), 1);
}

TEST_F(ZoomPanes, TheOptionWheelZoomsByTenthsOfAStep) {
  CountingZoomPane* pane = Make(400, 400);
  // Makes sure the pane is enabled and active before the wheel is tried, so that a failure below
  // is not down to its state.
  ASSERT_TRUE(pane->IsViewEnabled() && pane->IsActive());
  EXPECT_TRUE(pane->DoWheelScroll(Wheel(kModOption), 0, 1));
  // The rung below 1 is 2/3, so a tenth of the step is 0.0333.
  EXPECT_NEAR(pane->GetZoom(), 0.9667, 1e-4);
  EXPECT_TRUE(pane->DoWheelScroll(Wheel(kModOption), 0, 1));
  // The second tick takes off the same 0.0333, because the step is measured between the rungs 1
  // and 2/3. A tenth of the way from 0.9667 to 2/3 would give 0.9367.
  EXPECT_NEAR(pane->GetZoom(), 0.9333, 1e-4);
  pane->SetZoom(1, nullptr);
  EXPECT_TRUE(pane->DoWheelScroll(Wheel(kModOption), 0, -1));
  // Upwards the next rung is 2, so a tenth of the step is 0.1.
  EXPECT_NEAR(pane->GetZoom(), 1.1, 1e-12);
  // Page steps go a whole step.
  pane->SetZoom(1, nullptr);
  EXPECT_TRUE(pane->DoWheelScroll(Wheel(kModOption | kModPageScroll), 0, 1));
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 2.0 / 3);
  // Without Option the wheel scrolls.
  pane->SetZoom(1, nullptr);
  EXPECT_TRUE(pane->DoWheelScroll(Wheel(0), 0, 1));
  EXPECT_EQ(pane->GetZoom(), 1);
  EXPECT_GT(pane->GetScrollY(), 0);
}

TEST_F(ZoomPanes, HoverFreesTheSpaceBarAndPicksTheCursor) {
  // The count is shared between panes, so the test compares it with its starting value instead of
  // with 0.
  const int32_t before = ZoomPaneHoverCount();
  CountingZoomPane* pane = Make(400, 400);
  pane->MouseEntered(CPoint(5, 5));
  // Moving on inside the pane reports an entry again, and the pane must count itself once. In the
  // same way a second MouseLeft below must not take the count down twice.
  pane->MouseEntered(CPoint(6, 5));
  EXPECT_EQ(ZoomPaneHoverCount(), before + 1);
  pane->MouseLeft();
  EXPECT_EQ(ZoomPaneHoverCount(), before);
  pane->MouseLeft();
  EXPECT_EQ(ZoomPaneHoverCount(), before);
  pane->MouseEntered(CPoint(5, 5));
  // A pane deleted under the mouse gets no MouseLeft, so its destructor has to give the count
  // back.
  delete pane;
  EXPECT_EQ(ZoomPaneHoverCount(), before);

  const ResourceModuleHandle old = ResourceModule();
  // The cursors are looked up in the program's resources, so the module is swapped for this part
  // and put back afterwards.
  SetResourceModule(&ProgramResources());
  CountingZoomPane* shown = Make(400, 400);
  shown->MouseEntered(CPoint(5, 5));
  struct Case {
    uint32_t modifiers;
    CSystemCursor* (*cursor)();
  };
  // Option with Control has a cursor of its own and must not be taken for Control alone. The table
  // holds functions, so the cursors are not fetched until the loop runs, after the module has been
  // swapped.
  const Case cases[] = {
      {kModOption | kModControl, GetSystemCursor25009},
      {kModControl, GetSystemCursor25008},
      {kModSpace, GetSystemCursor25005},
      {0, GetSystemCursor25004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifiers);
    shown->AdjustCursor(CMouseEvent(CPoint(5, 5), CModifierKeys(c.modifiers), 0));
    EXPECT_EQ(platform::GetCursor(), c.cursor()->GetHandle());
  }
  SetResourceModule(old);
  // A context click stops at the pane.
  EXPECT_TRUE(shown->ContextMouseDown(CMouseButtonEvent()));
}

TEST_F(ZoomPanes, TheLayoutBuildsPanesWithTheirScaleAndZoom) {
  (void)RegisterListBuilders();
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 400, height: 300) {"
      "  CScalePane(view_id: 'T/Scale', width: 100, height: 80, view_binding: kBind_Scrollable, "
      "view_bounds_width: 50, view_bounds_height: 40, scale: 2, scale_y: 3, "
      "base_resolution: 144, local_resolution_x: 288);"
      "  CScalePane(view_id: 'T/Zero', width: 100, height: 80, view_binding: kBind_Scrollable, "
      "view_bounds_width: 50, view_bounds_height: 40, scale: 0, base_resolution: 0, "
      "local_resolution: -1);"
      "  CZoomPane(view_id: 'T/Zoom', width: 100, height: 80, view_binding: kBind_Scrollable, "
      "view_bounds_width: 50, view_bounds_height: 40, scale: 2, zoom: '0.5', zoom_min: '0.125');"
      "  CZoomPane(view_id: 'T/Fit', width: 100, height: 80, view_binding: kBind_Scrollable, "
      "view_bounds_width: 50, view_bounds_height: 40, fit_in_view: true, "
      "fit_in_view_cushion: 10);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  // An id that is missing and a view of another class both give null, and the assertion below then
  // prints the tree that was built. The zoom panes pass this cast too, being scale panes.
  auto find = [&](const char* id) {
    return dynamic_cast<CScalePane*>(Ormund::testing::FindLayoutView(*built, id));
  };
  CScalePane* scale = find("T/Scale");
  CScalePane* zero = find("T/Zero");
  auto* zoom = dynamic_cast<CZoomPane*>(find("T/Zoom"));
  auto* fit = dynamic_cast<CZoomPane*>(find("T/Fit"));
  ASSERT_TRUE(scale && zero && zoom && fit) << Ormund::testing::DescribeLayoutTree(*built);

  EXPECT_EQ(scale->GetImageRect(), CRect(0, 0, 50, 40));
  EXPECT_EQ(scale->GetContentRect(), CRect(0, 0, 200, 60));  // 50·2·288/144, 40·3·72/144
  // The factor is scale · local / base for each axis. The layout gives scale_y for y, but no local
  // resolution there, so y keeps the default of 72.
  EXPECT_EQ(scale->GetFactor(), CRealPoint(4, 1.5));

  // Values of 0 or less keep the defaults instead of dividing by zero.
  EXPECT_EQ(zero->GetContentRect(), CRect(0, 0, 50, 40));
  EXPECT_EQ(zero->GetBaseResolution(), CRealPoint(72, 72));
  EXPECT_EQ(zero->GetLocalResolution(), CRealPoint(72, 72));

  // The scale keeps the layout's until the zoom changes.
  EXPECT_EQ(zoom->GetZoom(), 0.5);
  EXPECT_EQ(zoom->GetScale(), CRealPoint(2, 2));
  EXPECT_EQ(zoom->GetMinZoom(), 0.125);
  zoom->SetZoom(1, nullptr);
  EXPECT_EQ(zoom->GetContentRect(), CRect(0, 0, 50, 40));

  EXPECT_TRUE(fit->IsFitting());
  // The width would allow (100 - 20) / 50 = 1.6, so the height decides.
  EXPECT_DOUBLE_EQ(fit->GetScale().x, 1.5);  // (80 - 20) / 40
}

}  // namespace zoom_pane_test
