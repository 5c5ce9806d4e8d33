// Size bars on the desk: a bar between two panes named by id, dragged,
// double-clicked and animated, and drawn with its bevel and grip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/controls/CSizeBar.h"
#include "platform/clock.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace size_bar_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// Records the bar's position and the clock each time it places the first
// pane.
class RecordingBar : public CVerticalSizeBar {
 public:
  using CVerticalSizeBar::CVerticalSizeBar;
  void ResizePane(CView* pane, const CRect& frame) override {
    if (pane && pane == FindFirstPane()) steps.push_back({platform::TickCount64(), GetPosition()});
    CVerticalSizeBar::ResizePane(pane, frame);
  }
  struct Step {
    uint64_t time;
    int32_t position;
  };
  std::vector<Step> steps;
};

class SizeBarsOnTheDesk : public WindowFixture {
 protected:
  // The bar's cursors are the program's own.
  SizeBarsOnTheDesk() { SetResourceModule(&ProgramResources()); }
  ~SizeBarsOnTheDesk() override { Close(); }
  void Close() {
    if (window) window->Close();
    window = nullptr;
  }
  // Client area at (100, 100) on the screen, 500 by 300: the left pane
  // 200 wide, the bar 7, the right pane 293.
  RecordingBar& Build(CSizeBarSettings s, bool realIDs = true) {
    Close();
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 600, 400));
    left = new CPane(CPaneParent(window), CRect(0, 0, 200, 300), 0, kBind_Fixed,
                     CObjID("Test/SizeBar/Left"));
    if (realIDs) {
      s.firstID = CObjID("Test/SizeBar/Left");
      s.secondID = CObjID("Test/SizeBar/Right");
    }
    bar = new RecordingBar(window, CObjID(), CRect(200, 0, 207, 300), 0, kBind_Fixed, s);
    right = new CPane(CPaneParent(window), CRect(207, 0, 500, 300), 0, kBind_Fixed,
                      CObjID("Test/SizeBar/Right"));
    return *bar;
  }
  static CSizeBarSettings Soft(int32_t leftMin, int32_t limit = kSizeBar_LimitSoft,
                               int32_t snap = kSizeBar_SnapNone) {
    CSizeBarSettings s;
    s.limitKind = limit;
    s.firstMinimum = leftMin;
    s.snapDirection = snap;
    return s;
  }
  // Presses the bar, drags it so the left pane would be `width` wide and
  // releases; `during` reads the left pane's width before the release.
  void DragLeftTo(int32_t width, int32_t* during = nullptr) {
    InputScript script;
    script.MoveTo(303, 250).Press().MoveTo(303 + width - 200, 250);
    if (during) script.Check([this, during] { *during = LeftWidth(); });
    script.Release();
    Desk().RunScript(script);
  }
  // On the bar wherever it is now.
  void DoubleClickBar() {
    const CPoint p = bar->LocalToScreen(CPoint(3, 150));
    InputScript script;
    script.MoveTo(p.x, p.y).DoubleClick();
    Desk().RunScript(script);
  }
  int32_t LeftWidth() const { return left->IsShown() ? left->GetFrame().Width() : 0; }
  // Everything fits together: bar after the left pane, right pane after it.
  void ExpectJoined() const {
    EXPECT_EQ(bar->GetFrame().left, left->GetFrame().right);
    EXPECT_EQ(right->GetFrame().left, bar->GetFrame().right);
    EXPECT_EQ(right->GetFrame().right, 500);
  }

  ListeningWindow* window = nullptr;
  CPane* left = nullptr;
  CPane* right = nullptr;
  RecordingBar* bar = nullptr;
};

TEST_F(SizeBarsOnTheDesk, ALeftMinimumSnapsCollapsesAndSettlesAtTheRelease) {
  struct Case {
    int32_t limit;
    int32_t target, during, after;
  };
  const Case cases[] = {
      {kSizeBar_LimitSoft, 95, 100, 100},   {kSizeBar_LimitSoft, 108, 100, 100},
      {kSizeBar_LimitSoft, 8, 0, 0},        {kSizeBar_LimitSoft, 50, 50, 100},
      {kSizeBar_LimitSoft, 40, 40, 0},      {kSizeBar_LimitSoft, 150, 150, 150},
      {kSizeBar_LimitNone, 95, 100, 100},   {kSizeBar_LimitHard, 95, 100, 100},
      {kSizeBar_LimitHard, 50, 100, 100},   {kSizeBar_LimitHard, 3, 100, 100},
      {kSizeBar_LimitHard, -200, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << " to " << c.target);
    Build(Soft(100, c.limit));
    int32_t during = -1;
    DragLeftTo(c.target, &during);
    EXPECT_EQ(during, c.during);
    EXPECT_EQ(LeftWidth(), c.after);
    EXPECT_EQ(left->IsShown(), c.after > 0);
    ExpectJoined();
  }
}

TEST_F(SizeBarsOnTheDesk, DoubleClicksCollapseAndRestoreTheSnapSide) {
  // Left: the bar goes to the left pane's left edge.
  Build(Soft(0, kSizeBar_LimitSoft, kSizeBar_SnapLeft));
  DoubleClickBar();
  EXPECT_TRUE(bar->IsSnapped());
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_FALSE(left->IsShown());
  ExpectJoined();
  DoubleClickBar();
  EXPECT_FALSE(bar->IsSnapped());
  EXPECT_EQ(LeftWidth(), 200);
  EXPECT_TRUE(left->IsShown());
  ExpectJoined();

  // Right: the right pane collapses against the window's edge.
  Build(Soft(0, kSizeBar_LimitSoft, kSizeBar_SnapRight));
  bar->ToggleSnap();
  EXPECT_EQ(bar->GetFrame().right, 500);
  EXPECT_FALSE(right->IsShown());
  bar->ToggleSnap();
  EXPECT_EQ(right->GetFrame(), CRect(207, 0, 500, 300));
  EXPECT_TRUE(right->IsShown());

  // Without a snap direction nothing happens.
  Build(Soft(0));
  DoubleClickBar();
  EXPECT_EQ(LeftWidth(), 200);
  EXPECT_FALSE(bar->IsSnapped());
}

TEST_F(SizeBarsOnTheDesk, DraggingTheSnapSideShutMarksTheBarSnapped) {
  Build(Soft(0, kSizeBar_LimitSoft, kSizeBar_SnapLeft));
  DragLeftTo(0);
  EXPECT_EQ(LeftWidth(), 0);
  EXPECT_TRUE(bar->IsSnapped());
  EXPECT_EQ(bar->GetSnapAmount(), 200);
  DoubleClickBar();
  EXPECT_EQ(LeftWidth(), 200);
  ExpectJoined();
}

TEST_F(SizeBarsOnTheDesk, ADragThatLeavesThePaneOpenClearsTheSnap) {
  Build(Soft(0, kSizeBar_LimitSoft, kSizeBar_SnapLeft));
  DoubleClickBar();
  ASSERT_TRUE(bar->IsSnapped());
  // Dragged out from the edge to 150: no longer snapped, so the next
  // double click snaps again instead of restoring 200.
  InputScript script;
  script.MoveTo(103, 250).Press().MoveTo(253, 250).Release();
  Desk().RunScript(script);
  EXPECT_EQ(LeftWidth(), 150);
  EXPECT_FALSE(bar->IsSnapped());
  DoubleClickBar();
  EXPECT_EQ(LeftWidth(), 0);
  EXPECT_EQ(bar->GetSnapAmount(), 150);
}

TEST_F(SizeBarsOnTheDesk, OnlyAClickCountOfTwoToggles) {
  Build(Soft(0, kSizeBar_LimitSoft, kSizeBar_SnapLeft));
  // The second click snaps; the third must not restore.
  InputScript script;
  script.MoveTo(303, 250).Click().Click().MoveTo(103, 250).Click();
  Desk().RunScript(script);
  EXPECT_TRUE(bar->IsSnapped());
  EXPECT_EQ(LeftWidth(), 0);
  EXPECT_FALSE(bar->PrimaryMultiClick(CMouseButtonEvent(), 3));
  EXPECT_TRUE(bar->IsSnapped());
}

TEST_F(SizeBarsOnTheDesk, PanesThatAreNotThereLeaveTheBarInert) {
  CSizeBarSettings s = Soft(100, kSizeBar_LimitSoft, kSizeBar_SnapLeft);
  s.firstID = CObjID("Test/SizeBar/Nowhere");
  s.secondID = CObjID("Test/SizeBar/Neither");
  Build(s, false);
  DragLeftTo(150);
  DoubleClickBar();
  bar->SetPosition(50);
  EXPECT_EQ(bar->GetFrame(), CRect(200, 0, 207, 300));
  EXPECT_EQ(LeftWidth(), 200);
  EXPECT_FALSE(bar->IsSnapped());
  EXPECT_TRUE(bar->steps.empty());
}

TEST_F(SizeBarsOnTheDesk, TheSnapAnimationEasesOverATenthOfASecond) {
  for (int32_t direction : {kSizeBar_SnapLeft, kSizeBar_SnapRight}) {
    SCOPED_TRACE(direction);
    CSizeBarSettings s = Soft(0, kSizeBar_LimitSoft, direction);
    s.animated = true;
    Build(s);
    const int32_t start = bar->GetPosition();
    const int32_t target = direction == kSizeBar_SnapLeft ? 0 : 493;
    const int32_t span = std::abs(target - start);
    const uint64_t begun = platform::TickCount64();
    bar->ToggleSnap();
    ASSERT_GE(bar->steps.size(), 3u);
    // Every frame but the last lies within the tenth of a second and on
    // the eased curve; the last is exactly at the target.
    for (size_t i = 0; i + 1 < bar->steps.size(); ++i) {
      const uint64_t e = bar->steps[i].time - begun;
      EXPECT_LT(e, 100u);
      const int32_t eased = EaseBetween(0, span, double(e) / 100.0);
      EXPECT_EQ(bar->steps[i].position, target < start ? start - eased : start + eased) << i;
    }
    EXPECT_EQ(bar->steps.back().position, target);
    EXPECT_EQ(bar->GetPosition(), target);
    // Restoring animates too and ends where the bar began.
    bar->steps.clear();
    bar->ToggleSnap();
    EXPECT_GE(bar->steps.size(), 3u);
    EXPECT_EQ(bar->GetPosition(), start);
  }
}

TEST_F(SizeBarsOnTheDesk, TheBevelAndGripArePaintedAcrossTheBar) {
  Build(Soft(0));
  window->UpdateNow();
  CDrawTools* tools = CDrawTools::Instance(true);
  ASSERT_NE(tools, nullptr);
  auto rgb = [](const CColor* c) { return c->GetValue() & 0xFFFFFF; };
  const uint32_t dark = rgb(tools->GetDarkShadowColor());
  const uint32_t high = rgb(tools->GetBevelHighlightColor());
  const uint32_t light = rgb(tools->GetLightColor());
  const uint32_t face = rgb(tools->GetFaceColor());
  const uint32_t shadow = rgb(tools->GetShadowColor());
  auto at = [&](int32_t x, int32_t y) {
    const CPoint p = bar->LocalToScreen(CPoint(x, y));
    return Desk().ScreenPixel(p.x, p.y) & 0xFFFFFF;
  };
  // 7 wide, 300 high: centre column 3, centre row 150.
  const uint32_t away[7] = {dark, high, high, light, face, face, dark};
  const uint32_t grip[7] = {dark, high, shadow, light, shadow, face, dark};
  for (int32_t x = 0; x < 7; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(at(x, 20), away[x]);
    EXPECT_EQ(at(x, 145), grip[x]);
    EXPECT_EQ(at(x, 155), grip[x]);
    EXPECT_EQ(at(x, 156), away[x]);
  }
  // A disabled bar has no grip.
  bar->Disable();
  window->UpdateNow();
  EXPECT_EQ(at(2, 150), high);
  EXPECT_EQ(at(4, 150), face);
}

TEST_F(SizeBarsOnTheDesk, SizeAndOptionsOfABarMadeInCode) {
  Build(Soft(0));
  EXPECT_EQ(bar->GetPreferredSize(), CPoint(7, 11));
  EXPECT_TRUE(bar->GetViewFlags() & kViewInvalidOnActivate);
  CSizeBarSettings s;
  s.orientation = kSizeBar_Vertical;  // the subclass fixes it
  CHorizontalSizeBar across(nullptr, CObjID(), CRect(0, 0, 11, 7), 0, kBind_Fixed, s);
  EXPECT_FALSE(across.IsVertical());
  EXPECT_EQ(across.GetPreferredSize(), CPoint(11, 7));
}

}  // namespace size_bar_test
