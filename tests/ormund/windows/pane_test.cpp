// Panes in a window on the test desk: the region model with and without a
// frame border, invalidation of what a pane shows, border replacement, the
// focus ring, shortcut registration, tab order through the parent, wheel
// bubbling, and the tracker taking over a pane's drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CFrameBorder.h"
#include "ormund/windows/views/CPane.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"
#include "window_fixture.h"

namespace pane_test {

using namespace Ormund;
using windowtest::kSizableDocument;

// A pane that logs what reaches it.
class LogPane : public CPane {
 public:
  LogPane(CView* parent, const CRect& frame, uint32_t options = kView_Bullseye)
      : CPane(CPaneParent(parent), frame, options, kBind_Fixed, CObjID()) {}
  void DrawFrame(const CDrawArea& area) override {
    log.push_back("frame");
    CPane::DrawFrame(area);
  }
  void FrameMouseDown(const CMouseButtonEvent&) override { log.push_back("frame down"); }
  // Answers without calling the base class, so a press is only logged and no tracking starts.
  bool PrimaryMouseDown(const CMouseButtonEvent&) override {
    log.push_back("down");
    return true;
  }
  // The base call is kept so that the shortcut has its usual effect, which a test sees as the pane
  // becoming the target.
  bool ActivateByShortcut(CKeyboardMessage* message) override {
    log.push_back("shortcut");
    return CPane::ActivateByShortcut(message);
  }
  bool DoWheelScroll(const CMouseEvent& event, int32_t, int32_t) override {
    if (!scrolls) return false;
    wheelAt = event.GetPoint();
    return true;
  }
  bool scrolls = false;
  // Starts at a point no test sends, so an unchanged value means the wheel event was never
  // accepted here.
  CPoint wheelAt{-1, -1};
  std::vector<std::string> log;
};

CRegion RegionOf(const CRect& r) { return CRegion(r); }

bool SameRegion(const CRegion& a, const CRegion& b) { return a.Equals(b); }

class Panes : public windowtest::WindowFixture {
 protected:
  // An open, active document with a 200 by 120 interior.
  CWindow& OpenWindow() {
    CWindow& w = Make(kWin_Document, kSizableDocument | kWin_CanBullseye);
    w.SetFrameSize(200, 120);
    w.Open();
    w.Select();
    return w;
  }
  // Drops what is pending, so a test sees only what it invalidates.
  static void Settle(CWindow& w) {
    // The rectangle reaches far beyond the 200 by 120 interior, so nothing pending is left in it.
    CRegion all(CRect(-1000, -1000, 1000, 1000));
    w.ValidateRegion(all);
  }
  // The pending pixels of the window, counted one by one.
  static int PendingPixels(CWindow& w, const CRect& within) {
    CRegion pending;
    w.GetUpdateRegion(pending);
    // Right and bottom are exclusive, as in the regions themselves. Each pixel adds 1 if it is
    // pending, so the result can be compared with plain area sums.
    int n = 0;
    for (int32_t y = within.top; y < within.bottom; ++y)
      for (int32_t x = within.left; x < within.right; ++x) n += pending.ContainsPoint(CPoint(x, y));
    return n;
  }
  static CMouseButtonEvent Down(CPoint p) {
    return CMouseButtonEvent(p, CModifierKeys(), 0, PrimaryMouseButtonID(),
                             FrameworkIDs().fMouseDown);
  }
};

TEST_F(Panes, WithoutABorderOuterAndInteriorAreTheBoundsAndTheFrameIsEmpty) {
  CWindow& w = OpenWindow();
  auto* pane = new LogPane(&w, CRect(10, 10, 40, 30));
  CRegion outer, interior, frame;
  pane->GetOuterRegion(outer);
  pane->GetInteriorRegion(interior);
  pane->GetFrameRegion(frame);
  EXPECT_TRUE(SameRegion(outer, RegionOf(CRect(0, 0, 30, 20))));
  EXPECT_TRUE(SameRegion(interior, outer));
  EXPECT_TRUE(frame.IsEmpty());
  // Without a border there is nothing to draw. The log compared below holds three presses and no
  // "frame" entry, which confirms it.
  pane->RedrawFrame(true);
  Settle(w);
  pane->InvalidateFrame();
  EXPECT_EQ(PendingPixels(w, CRect(0, 0, 200, 120)), 0);
  // (29,19) is the last pixel inside the 30 by 20 bounds, so these points cover both extreme
  // corners and the middle.
  for (CPoint p : {CPoint(0, 0), CPoint(29, 19), CPoint(15, 10)}) pane->PaneMouseDown(Down(p));
  EXPECT_EQ(pane->log, (std::vector<std::string>{"down", "down", "down"}));

  // With a border the ring around the bounds is the frame: presses there
  // reach the frame handler, and it draws.
  pane->log.clear();
  pane->SetFrameBorder(new CFrameBorder(kFrameSolidDark), false);
  // One pixel left of the bounds is outside the interior but inside the ring, which is one pixel
  // wide for this border.
  pane->PaneMouseDown(Down(CPoint(-1, 5)));
  pane->RedrawFrame(true);
  EXPECT_EQ(pane->log, (std::vector<std::string>{"frame down", "frame"}));
}

TEST_F(Panes, ASiblingInFrontCoversWithItsOuterRegion) {
  CWindow& w = OpenWindow();
  auto* back = new LogPane(&w, CRect(10, 10, 50, 40));
  // Built without a parent and then inserted at index 0, which places it in front of back. Passing
  // the window to the constructor would leave the position to the default.
  auto* front = new LogPane(nullptr, CRect(30, 20, 60, 50));
  w.InsertChildAt(0, front);
  front->SetFrameBorder(new CFrameBorder(kFrameSolidDark), false);
  Settle(w);
  back->InvalidateOuter();
  // The back pane's 40 x 30 less the front's outer rectangle (29,19)-(61,51).
  const int covered = (50 - 29) * (40 - 19);
  // The overlap is 21 by 21, or 441 pixels, so 1200 - 441 = 759 remain pending. The border counts
  // as cover: without its one-pixel ring the overlap would be 20 by 20.
  EXPECT_EQ(PendingPixels(w, CRect(0, 0, 200, 120)), 40 * 30 - covered);
  CRegion exposed;
  back->GetExposedRegion(exposed);
  EXPECT_FALSE(exposed.ContainsPoint(CPoint(19, 9)));  // (29,19) in the window
  EXPECT_TRUE(exposed.ContainsPoint(CPoint(18, 9)));
}

TEST_F(Panes, ReplacingTheBorder) {
  CWindow& w = OpenWindow();
  auto* pane = new LogPane(&w, CRect(10, 10, 50, 40));
  auto* border = new CFrameBorder(kFrameTargetRing);
  pane->SetFrameBorder(border, false);
  EXPECT_EQ(border->GetPane(), pane);
  Settle(w);
  pane->SetFrameBorder(border, true);  // the same one: nothing at all
  EXPECT_EQ(pane->GetFrameBorder(), border);
  EXPECT_EQ(PendingPixels(w, CRect(0, 0, 200, 120)), 0);

  // A visible pane invalidates the ring that went.
  pane->SetFrameBorder(nullptr, false);
  // This border is two pixels wide on each side, so the ring is 1496 - 1200 = 296 pixels.
  EXPECT_EQ(PendingPixels(w, CRect(0, 0, 200, 120)), 44 * 34 - 40 * 30);

  // A hidden one swaps silently.
  pane->Hide();
  // Hiding may itself invalidate what the pane covered, so that is dropped before the swap is
  // measured.
  Settle(w);
  pane->SetFrameBorder(new CFrameBorder(kFrameSolidDark), false);
  EXPECT_EQ(PendingPixels(w, CRect(0, 0, 200, 120)), 0);
  CRegion outer;
  pane->GetOuterRegion(outer);
  // The swap did take effect although nothing was invalidated: the bounds have grown by the one
  // pixel of the new border.
  EXPECT_EQ(outer.GetBoundsRect(), CRect(-1, -1, 41, 31));
}

TEST_F(Panes, TheTargetRingShowsWhileTargetInAnActiveWindow) {
  CWindow& w = OpenWindow();
  auto* pane = new LogPane(&w, CRect(10, 10, 50, 40), kView_TabStop | kView_TargetRing);
  // The window is made inactive first, so the pane becomes the target without a ring and Activate
  // alone has to bring it.
  w.Deactivate();
  ASSERT_TRUE(pane->BecomeTarget(true));
  EXPECT_EQ(pane->GetFrameBorder(), nullptr);
  w.Activate();
  ASSERT_NE(pane->GetFrameBorder(), nullptr);
  CRegion outer, interior;
  pane->GetOuterRegion(outer);
  pane->GetInteriorRegion(interior);
  EXPECT_EQ(outer.GetBoundsRect(), CRect(-2, -2, 42, 32));
  // The ring lies wholly outside the bounds, so showing it does not shrink the interior.
  EXPECT_EQ(interior.GetBoundsRect(), CRect(0, 0, 40, 30));
  w.Deactivate();
  EXPECT_EQ(pane->GetFrameBorder(), nullptr);
  w.Activate();
  ASSERT_NE(pane->GetFrameBorder(), nullptr);
  // Leaving the target chain takes it away; the ring replaced any border.
  auto* other = new LogPane(&w, CRect(60, 10, 80, 30), kView_TabStop);
  ASSERT_TRUE(other->BecomeTarget(true));
  EXPECT_EQ(pane->GetFrameBorder(), nullptr);
}

TEST_F(Panes, AShortcutKeyIsRegisteredOnceWhileItIsSet) {
  CWindow& w = OpenWindow();
  w.ShowKeyboardCues(true);
  auto* pane = new LogPane(&w, CRect(10, 10, 50, 40));
  // Sends the character as a system-key press and returns whether some view in the window took it.
  auto press = [&](char c) {
    CKeyboardMessage key(platform::kWmSysChar, static_cast<uintptr_t>(c), 0, false);
    return w.HandleMnemonic(&key);
  };
  pane->SetShortcutKey('a');
  // Setting a second key must drop the first, otherwise 'a' would still reach the pane.
  pane->SetShortcutKey('b');
  EXPECT_FALSE(press('a'));
  EXPECT_TRUE(press('b'));
  EXPECT_EQ(pane->log, (std::vector<std::string>{"shortcut"}));
  EXPECT_TRUE(pane->IsCurrentTarget());
  // Zero removes the shortcut without setting another.
  pane->SetShortcutKey(0);
  EXPECT_FALSE(press('b'));
  // Registered again, then gone with the pane: the window forgets it.
  pane->SetShortcutKey('c');
  // Deleted while its key is still registered. If the window kept the entry, the next press would
  // call into a destroyed pane.
  delete pane;
  EXPECT_FALSE(press('c'));
}

TEST_F(Panes, TabOrderContinuesInTheParent) {
  CWindow& w = OpenWindow();
  auto* before = new LogPane(&w, CRect(0, 0, 10, 10), kView_TabStop);
  auto* group = new LogPane(&w, CRect(20, 0, 60, 40), kView_TabStop);
  auto* first = new LogPane(group, CRect(0, 0, 10, 10), kView_TabStop);
  auto* second = new LogPane(group, CRect(10, 0, 20, 10), kView_TabStop);
  // Nothing precedes first inside the group, so the backward search arrives at the group itself,
  // which is a tab stop at this point.
  EXPECT_EQ(group->FindTabStop(first, false), group);
  EXPECT_EQ(group->FindTabStop(first, true), second);
  EXPECT_EQ(group->FindTabStop(second, false), first);
  // A group that is no tab stop hands the search to its parent.
  group->SetTargetOptions(true, true, false);
  EXPECT_EQ(group->FindTabStop(first, false), before);
}

TEST_F(Panes, AnUnhandledWheelClimbsToTheNearestAncestorThatScrolls) {
  CWindow& w = OpenWindow();
  auto* outer = new LogPane(&w, CRect(10, 10, 150, 110));
  auto* middle = new LogPane(outer, CRect(5, 6, 100, 90));
  auto* inner = new LogPane(middle, CRect(7, 8, 50, 50));
  outer->scrolls = true;
  const CMouseEvent event(CPoint(2, 3), CModifierKeys(), 0);
  EXPECT_TRUE(inner->WheelScroll(event, 0, 1));
  // The point is converted at each step up: (2,3) in inner is (9,11) in middle after adding (7,8),
  // and (14,17) in outer after adding (5,6).
  EXPECT_EQ(outer->wheelAt, CPoint(14, 17));
  EXPECT_EQ(middle->wheelAt, CPoint(-1, -1));
}

// Records which pass-throughs ran, and redraws its pane while it tracks.
class DrawingTracker : public CTracker {
 public:
  DrawingTracker(CPane* pane) : CTracker(pane, 0), fPane(pane) {}
  void DrawContent(const CDrawArea& area) override {
    hooks.push_back("content");
    CTracker::DrawContent(area);
  }
  void DrawFrame(const CDrawArea& area) override {
    hooks.push_back("frame");
    CTracker::DrawFrame(area);
  }
  // The first step redraws the pane from inside the tracking loop and then releases the button so
  // that tracking can end. The step count keeps later steps from redrawing again and adding
  // further hook entries.
  bool TrackStep(const CMouseEvent& event) override {
    const bool answer = CTracker::TrackStep(event);
    if (++steps == 1) {
      fPane->RedrawOuter(true);
      fPane->RedrawFrame(true);
      platform::InjectMouseButton(platform::MouseButton::kLeft, false);
    }
    return answer;
  }
  std::vector<std::string> hooks;
  int steps = 0;

 private:
  CPane* fPane;
};

TEST_F(Panes, ATrackerTakesOverThePanesDrawingWhileItTracks) {
  CWindow& w = OpenWindow();
  auto* pane = new LogPane(&w, CRect(10, 10, 50, 40));
  pane->SetFrameBorder(new CFrameBorder(kFrameSolidDark), false);
  // The button has to be down before Track starts, since the release injected in the first step is
  // what finishes it.
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  DrawingTracker tracker(pane);
  tracker.Track(Down(CPoint(5, 5)));
  // The whole pane goes to the content hand-over (whose default draws
  // the interior and hands the frame on), then the frame alone.
  EXPECT_EQ(tracker.hooks, (std::vector<std::string>{"content", "frame", "frame"}));
  // The tracker's defaults pass the frame on to the pane, so its own DrawFrame still runs once for
  // each redraw.
  EXPECT_EQ(pane->log, (std::vector<std::string>{"frame", "frame"}));
  tracker.hooks.clear();
  // Tracking is over, so the same redraw must no longer pass through the tracker, which is still
  // alive here.
  pane->RedrawOuter(true);
  EXPECT_TRUE(tracker.hooks.empty());
}

TEST_F(Panes, TearingDownTellsTheSupervisorAndLeavesTheParent) {
  CWindow& w = OpenWindow();
  struct Listener : LogPane {
    using LogPane::LogPane;
    bool DoCommand(CCommandMessage* message) override {
      if (message->GetKind() == FrameworkIDs().fDisposePane)
        disposed.push_back(message->GetSender());
      return true;
    }
    std::vector<CMessenger*> disposed;
  };
  auto* parent = new Listener(&w, CRect(0, 0, 100, 100));
  auto* child = new LogPane(parent, CRect(0, 0, 10, 10));
  // Converted while the child still exists. After the delete the pointer is only compared, never
  // followed.
  CMessenger* sender = child;
  delete child;
  EXPECT_EQ(parent->CountChildren(), 0);
  EXPECT_EQ(parent->disposed, (std::vector<CMessenger*>{sender}));
}

TEST_F(Panes, GroupFramesDrawWhatLiesBehindThemFirst) {
  CWindow& w = OpenWindow();
  struct Backdrop : LogPane {
    using LogPane::LogPane;
    // Counts draws of the parent, which is how the test sees that a border asked for its
    // background.
    void Draw(const CDrawArea& area) override {
      ++drawn;
      LogPane::Draw(area);
    }
    int drawn = 0;
  };
  auto* back = new Backdrop(&w, CRect(0, 0, 100, 100));
  auto* pane = new LogPane(back, CRect(10, 10, 50, 40));
  struct Case {
    int32_t kind;
    bool behind;
  };
  for (const Case& c : {Case{kFramePrimaryGroup, true}, Case{kFramePlacard, true},
                        Case{kFrameSolidDark, false}, Case{kFrameTargetRing, false}}) {
    pane->SetFrameBorder(new CFrameBorder(c.kind), false);
    // Reset after the border swap, so only drawing caused by RedrawFrame is counted.
    back->drawn = 0;
    pane->RedrawFrame(true);
    EXPECT_EQ(back->drawn > 0, c.behind) << c.kind;
  }
}

TEST(FrameBorder, WidthsGrowTheOuterRegionAndLeaveTheInterior) {
  struct Case {
    int32_t kind;
    CRect outer;
  };
  const CRect r(10, 10, 30, 20);
  for (const Case& c :
       {Case{kFrameTargetRing, CRect(8, 8, 32, 22)}, Case{kFrameSolidDark, CRect(9, 9, 31, 21)},
        Case{kDividerLeft, CRect(8, 10, 30, 20)}, Case{kDividerTopBottom, CRect(10, 8, 30, 22)},
        Case{kFrameEmpty, r}, Case{99, r}}) {
    // A divider grows only the sides it names: the left one moves 10 to 8 and leaves the rest, the
    // top-bottom one moves 10 to 8 and 20 to 22. Kind 99 matches no border and behaves like the
    // empty one.
    CFrameBorder border(c.kind);
    CRegion outer, inner, frame;
    border.GetOuterRegion(outer, r);
    border.GetInnerRegion(inner, r);
    border.GetBorderRegion(frame, r);
    EXPECT_EQ(outer.GetBoundsRect(), c.outer) << c.kind;
    EXPECT_EQ(inner.GetBoundsRect(), r) << c.kind;
    // The frame is what the outer region has beyond the inner one, so it is empty exactly when the
    // outer bounds equal the original rectangle.
    EXPECT_EQ(frame.IsEmpty(), c.outer == r) << c.kind;
  }
}

}  // namespace pane_test
