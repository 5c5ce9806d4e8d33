// The zoom marquee and the hand, dragged by a user on the desk: the marquee
// each drag spans, its moving dashes, the view left clean after the
// release, and panning on one axis or up to the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ormund/lists/zoom/CZoomPane.h"
#include "ormund/lists/zoom/CZoomTrackers.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/events/InputQueries.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/desk.h"
#include "tests/ormund/panes/native_fixture.h"

namespace zoom_tracker_test {

using namespace Ormund;
using native_fixture::NativeControls;
using platform::testing::InputScript;

class CountingPanner : public CPanner {
 public:
  using CPanner::CPanner;
  bool ContinuePanning() override {
    ++steps;
    return true;
  }
  int steps = 0;
};

// Records what the pane was asked to zoom to instead of zooming.
class RecordingPane : public CZoomPane {
 public:
  using CZoomPane::CZoomPane;
  void ZoomToRect(const CRect& r, bool) override { rects.push_back(r); }
  void ZoomIn(const CPoint* anchor) override { clicks.push_back(anchor ? *anchor : CPoint()); }
  void Pan(const CMouseButtonEvent& event) override {
    CountingPanner panner(this, kPan_Horizontal | kPan_Vertical);
    panner.Track(event);
    panSteps += panner.steps;
  }
  std::vector<CRect> rects;
  std::vector<CPoint> clicks;
  int panSteps = 0;
};

class ZoomTrackers : public NativeControls {
 protected:
  // A 200 × 100 pane at (10, 10) of the window showing a width × height
  // image at zoom 1.
  RecordingPane* Make(int32_t width, int32_t height) {
    CMapBuildContext context;
    context.Set("view_binding", "768");
    context.SetViewFrame(CRect(10, 10, 210, 110));
    pane = new RecordingPane(window.get(), context, width, height, 72, 1, 0.001, 16);
    pane->Redraw(true);
    harness.Pump();
    return pane;
  }
  platform::Point Screen(int32_t x, int32_t y) const {
    const CPoint p = pane->LocalToScreen(CPoint(x, y));
    return platform::Point{p.x, p.y};
  }
  InputScript& MoveTo(InputScript& script, int32_t x, int32_t y) const {
    const platform::Point p = Screen(x, y);
    return script.MoveTo(p.x, p.y);
  }
  // A Control-drag in view coordinates; the marquee as the tracker held it
  // just before the release.
  CRect Drag(CPoint from, CPoint to) {
    CRect during;
    InputScript script;
    script.KeyDown(platform::kVkControl);
    MoveTo(script, from.x, from.y).Press();
    MoveTo(script, to.x, to.y);
    script.Check([&during] {
      if (auto* tracker = dynamic_cast<CZoomTracker*>(CTracker::Current()))
        tracker->GetMarquee(during);
    });
    script.Release().KeyUp(platform::kVkControl);
    harness.Desk().RunScript(std::move(script));
    return during;
  }
  // The pane's pixels in the window's client area.
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out;
    for (int32_t y = 10; y < 110; ++y)
      for (int32_t x = 10; x < 210; ++x)
        out.push_back(harness.Desk().Pixel(window->GetHandle(), x, y));
    return out;
  }
  RecordingPane* pane = nullptr;
};

TEST_F(ZoomTrackers, TheMarqueeSpansThePressAndThePointer) {
  Make(400, 400);
  struct Case {
    CPoint from, to;
    CRect marquee;
  };
  const Case cases[] = {
      {{10, 10}, {13, 12}, {10, 10, 14, 13}},  // both end points inside
      {{50, 40}, {45, 30}, {45, 30, 51, 41}},  // left of and above the press
      {{50, 40}, {60, 30}, {50, 30, 61, 41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marquee.left);
    EXPECT_EQ(Drag(c.from, c.to), c.marquee);
  }
}

TEST_F(ZoomTrackers, SmallMarqueesAreClicksAndLargerOnesAreZoomedTo) {
  Make(400, 400);
  InputScript click;
  click.KeyDown(platform::kVkControl);
  MoveTo(click, 30, 20).Click().KeyUp(platform::kVkControl);
  harness.Desk().RunScript(std::move(click));
  (void)Drag(CPoint(40, 40), CPoint(43, 43));  // 4 × 4
  (void)Drag(CPoint(20, 20), CPoint(24, 21));  // 5 × 2
  ASSERT_EQ(pane->clicks.size(), 2u);
  EXPECT_EQ(pane->clicks[0], pane->ViewToImage(CPoint(30, 20), nullptr));
  EXPECT_EQ(pane->clicks[1], pane->ViewToImage(CPoint(40, 40), nullptr));
  ASSERT_EQ(pane->rects.size(), 1u);
  EXPECT_EQ(pane->rects[0], CRect(20, 20, 25, 22));
}

TEST_F(ZoomTrackers, TheDashesMoveOnlyWhileThePointerRestsAndLeaveNoTrace) {
  Make(100, 60);  // narrower than the pane: a frame and the workspace around it
  const std::vector<uint32_t> plain = Pixels();
  std::vector<uint32_t> first, second;
  int32_t phaseBefore = -1, phaseAfter = -1, early = -1;
  CRect ring;
  InputScript script;
  script.KeyDown(platform::kVkControl);
  MoveTo(script, 0, 0).Press();
  MoveTo(script, 30, 25);
  script.Check([&] {
    auto* tracker = dynamic_cast<CZoomTracker*>(CTracker::Current());
    ASSERT_NE(tracker, nullptr);
    ring = tracker->GetDrawnMarquee();
    phaseBefore = tracker->GetPhase();
    first = Pixels();
  });
  // The pointer rests: the loop's idle passes, at the desk's virtual time.
  script.Check([&] {
    auto* tracker = dynamic_cast<CZoomTracker*>(CTracker::Current());
    harness.Desk().Advance(40);
    tracker->IdleEvent(GetTickSeconds());
    early = tracker->GetPhase();
    harness.Desk().Advance(10);
    tracker->IdleEvent(GetTickSeconds());
    phaseAfter = tracker->GetPhase();
    second = Pixels();
  });
  script.Release().KeyUp(platform::kVkControl);
  harness.Desk().RunScript(std::move(script));

  EXPECT_EQ(early, phaseBefore);
  EXPECT_EQ(phaseAfter, (phaseBefore + 1) % 8);
  ASSERT_EQ(first.size(), second.size());
  // The ring, in the window's client coordinates.
  const CPoint corner = pane->LocalToContext(CPoint(ring.left, ring.top));
  const CRect outer(corner.x, corner.y, corner.x + ring.Width(), corner.y + ring.Height());
  const CRect inner(outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1);
  int changedOnRing = 0, changedElsewhere = 0, drawnDifferently = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    const CPoint p(10 + int32_t(i % 200), 10 + int32_t(i / 200));
    const bool onRing = outer.ContainsPoint(p) && !inner.ContainsPoint(p);
    if (first[i] != second[i]) ++(onRing ? changedOnRing : changedElsewhere);
    if (!onRing && first[i] != plain[i]) ++drawnDifferently;
  }
  EXPECT_GT(changedOnRing, 0);
  EXPECT_EQ(changedElsewhere, 0);
  EXPECT_EQ(drawnDifferently, 0);
  EXPECT_EQ(Pixels(), plain);  // after the release
}

TEST_F(ZoomTrackers, TheHandPansOnTheAxesShiftAllows) {
  Make(800, 800);
  struct Case {
    uint8_t key;  // held with Shift, 0 for Shift alone, 1 for none
    CPoint after;
  };
  const Case cases[] = {
      {1, {70, 90}},
      {0, {70, 100}},
      {platform::kVkControl, {100, 90}},
      {platform::kVkMenu, {70, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    pane->ScrollTo(CPoint(100, 100), true, false);
    harness.Pump();
    const CRect shown = pane->GetBounds();
    InputScript script;
    script.KeyDown(platform::kVkSpace);
    MoveTo(script, shown.left + 50, shown.top + 40).Press();
    if (c.key != 1) script.KeyDown(platform::kVkShift);
    if (c.key > 1) script.KeyDown(c.key);
    MoveTo(script, shown.left + 80, shown.top + 50);
    script.Release();
    if (c.key > 1) script.KeyUp(c.key);
    if (c.key != 1) script.KeyUp(platform::kVkShift);
    script.KeyUp(platform::kVkSpace);
    harness.Desk().RunScript(std::move(script));
    EXPECT_EQ(pane->GetScrollPosition(), c.after);
  }
}

TEST_F(ZoomTrackers, APanStopsAtTheEnd) {
  Make(400, 400);
  pane->ScrollTo(CPoint(10, 0), true, false);
  harness.Pump();
  const CRect shown = pane->GetBounds();
  InputScript script;
  script.KeyDown(platform::kVkSpace);
  MoveTo(script, shown.left + 50, shown.top + 40).Press();
  MoveTo(script, shown.left + 70, shown.top + 40);  // 10 past the left end
  MoveTo(script, shown.left + 90, shown.top + 40);  // further that way
  script.Release().KeyUp(platform::kVkSpace);
  harness.Desk().RunScript(std::move(script));
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(0, 0));
  EXPECT_EQ(pane->panSteps, 1);
}

}  // namespace zoom_tracker_test
