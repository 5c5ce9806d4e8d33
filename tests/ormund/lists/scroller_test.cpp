// Scrollers: where the bars, the corner box and the gaps go, bars hiding
// when there is nothing to scroll, and bar values, keys and the pane's
// scroll messages moving the pane and the bars together.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/scroller/CScroller.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/window/CSizeBox.h"
#include "tests/ormund/panes/native_fixture.h"

namespace scroller_test {

using namespace Ormund;
using native_fixture::NativeControls;

// A 200 by 150 scroller is built in the fixture's window, usually with a pane sized to the
// interior the scroller reports, and the tests check that pane and bars agree. Control runs both
// ways: bar values and keys given to the scroller move the pane, while a scroll or a new content
// size on the pane updates the bars. With bars 16 pixels thick the pane gets 184 by 134, and the
// expected ranges and positions follow from that. The pane has to be a direct child of the
// scroller for this link to exist. One test makes the pane fail halfway through a layout change to
// see which state survives.
const CObjID kPane("Test/Scroller/Pane");

class Scrollers : public NativeControls {
 protected:
  CScroller* Make(uint32_t attributes, const CRect& gaps = CRect(), int32_t barStyle = 0) {
    return new CScroller(window.get(), CRect(0, 0, 200, 150), 0, kBind_Fixed, CObjID(), gaps,
                         attributes, 0, barStyle);
  }
  // The area is asked for first, so the pane starts out clear of the bars. The content size comes
  // last, when the pane is already in the scroller and the bars can react to it.
  static CScrollPane* AddPane(CScroller* scroller, const CRect& extent) {
    CRect area;
    scroller->GetInteriorRect(area, kInterior_ScrollerPane);
    auto* pane =
        new CScrollPane(scroller, area, 0, kBind_Scrollable, area.Width(), area.Height(), kPane);
    pane->SetContentRect(extent, false);
    return pane;
  }
  // Needs a bar that exists and is a view as well; the cast result is used without a check.
  static CRect FrameOf(CScrollbarControl* bar) { return dynamic_cast<CView*>(bar)->GetFrame(); }
};

TEST_F(Scrollers, WhichControlsExistAndWhereTheyGo) {
  CScroller* none = Make(kScroller_NoControls);
  EXPECT_EQ(none->CountChildren(), 0);
  EXPECT_EQ(none->GetPaneInsets(), CRect());

  CScroller* xOnly = Make(kScroller_XBar);
  ASSERT_NE(xOnly->GetHorizontalBar(), nullptr);
  // Alone, the bar takes the full width of 200. With a vertical bar beside it, it has to end at
  // 184.
  EXPECT_EQ(FrameOf(xOnly->GetHorizontalBar()), CRect(0, 134, 200, 150));
  EXPECT_EQ(xOnly->GetSizeBox(), nullptr);
  // The insets are given per side, and the bottom one is the 16 pixels of the bar.
  EXPECT_EQ(xOnly->GetPaneInsets(), CRect(0, 0, 0, 16));

  CScroller* both = Make(kScroller_XBar | kScroller_YBar);
  ASSERT_NE(both->GetSizeBox(), nullptr);
  // Two bars without a size box of their own still leave a corner, which a filler covers. With all
  // controls requested the corner holds a real size box.
  EXPECT_TRUE(both->GetSizeBox()->IsFiller());
  EXPECT_EQ(both->GetSizeBox()->GetFrame(), CRect(184, 134, 200, 150));
  EXPECT_EQ(FrameOf(both->GetVerticalBar()), CRect(184, 0, 200, 134));
  EXPECT_FALSE(Make(kScroller_AllControls)->GetSizeBox()->IsFiller());

  CScroller* gapped = Make(kScroller_XBar | kScroller_YBar, CRect(40, 0, 0, 0));
  // The left gap moves the start of the bar to 40; its right end stays at 184, where the corner
  // begins.
  EXPECT_EQ(FrameOf(gapped->GetHorizontalBar()), CRect(40, 134, 184, 150));
  CRect gap;
  gapped->GetInteriorRect(gap, kInterior_ScrollerGapLeft);
  EXPECT_EQ(gap, CRect(0, 134, 40, 150));

  CScroller* mini = Make(kScroller_YBar, CRect(), kScrollbarStyle_TrevaneMini);
  EXPECT_EQ(FrameOf(mini->GetVerticalBar()).Width(), 9);
}

TEST_F(Scrollers, BarsFollowThePaneAndHideWithNothingToScroll) {
  CScroller* scroller = Make(kScroller_XBar | kScroller_YBar | kScroller_AutoHideScrollBars);
  CScrollPane* pane = AddPane(scroller, CRect(0, 0, 184, 400));
  ASSERT_EQ(scroller->GetScrollPane(), pane);
  auto* xBar = dynamic_cast<CView*>(scroller->GetHorizontalBar());
  // The content is 184 wide, exactly the width beside the vertical bar, so there is nothing to
  // scroll sideways.
  EXPECT_FALSE(xBar->IsShown());
  EXPECT_EQ(pane->GetBoundsHeight(), 150);
  // The pane has grown from 134 to 150 over the hidden bar's place, and the range follows the new
  // height: 400 - 150 = 250.
  EXPECT_EQ(scroller->GetVerticalBar()->GetMaximum(), CNumber(250));

  pane->SetContentRect(CRect(0, 0, 500, 400), false);
  EXPECT_TRUE(xBar->IsShown());
  // The bar is back and takes its 16 pixels from the pane again. With both bars showing, the
  // corner box shows too.
  EXPECT_EQ(pane->GetBoundsHeight(), 134);
  EXPECT_TRUE(scroller->GetSizeBox()->IsShown());

  pane->SetContentRect(CRect(0, 0, 100, 100), false);
  EXPECT_FALSE(xBar->IsShown());
  EXPECT_FALSE(dynamic_cast<CView*>(scroller->GetVerticalBar())->IsShown());
  EXPECT_FALSE(scroller->GetSizeBox()->IsShown());
}

TEST_F(Scrollers, BarValuesKeysAndScrollMessagesMoveThePane) {
  CScroller* scroller = Make(kScroller_AllControls);
  CScrollPane* pane = AddPane(scroller, CRect(0, 0, 500, 400));
  scroller->ScrollPageUp();
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(0, 0));

  const CFrameworkIDs& ids = FrameworkIDs();
  // The message has no sender, so the bar is told by its ID alone. The value 12.5 lies halfway
  // between two pixels and is rounded up to 13.
  CValMsg<CNumber> value(nullptr, ids.fScrollerVerticalBar, 1, CNumber(12.5));
  EXPECT_TRUE(scroller->DoValue(&value));
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(0, 13));

  // The pane is at y 13 already, so this changes x alone, and the horizontal bar is the one that
  // gets a new value.
  pane->ScrollTo(CPoint(30, 13), true, false);
  EXPECT_EQ(scroller->GetHorizontalBar()->GetValue(), CNumber(30));
  EXPECT_EQ(scroller->GetVerticalBar()->GetValue(), CNumber(0));  // the value message left it

  CKeyboardMessage pageDown(0x100, 0x22, 0, false);  // Page Down
  EXPECT_TRUE(scroller->DoKey(&pageDown));
  // A page is the pane's height less 16: 13 + 134 - 16 = 131, well short of the end at 400 - 134 =
  // 266.
  EXPECT_EQ(pane->GetScrollPosition().y, 13 + pane->GetBoundsHeight() - 16);

  scroller->ScrollToEnd();
  EXPECT_EQ(pane->GetScrollPosition(), pane->GetMaxScroll());
  EXPECT_EQ(scroller->GetVerticalBar()->GetValue(), CNumber(pane->GetMaxScrollY()));
  scroller->ScrollToTop();
  // Going to the top also takes the horizontal position back to 0.
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(0, 0));

  // Without a pane the bars' values are still taken.
  CScroller* empty = Make(kScroller_AllControls);
  EXPECT_TRUE(empty->DoValue(&value));
}

TEST_F(Scrollers, OnlyADirectChildIsTheScrolledPane) {
  CScroller* scroller = Make(kScroller_AllControls);
  auto* holder = new CPane(CPaneParent(scroller), CRect(0, 0, 100, 100), 0, kBind_Fixed, CObjID());
  auto* pane = new CScrollPane(holder, CRect(0, 0, 50, 50), 0, kBind_Scrollable, 50, 50, kPane);
  // The pane finds the scroller two levels up, but the scroller does not take it as its own pane.
  EXPECT_EQ(pane->FindScroller(true), scroller);
  EXPECT_EQ(scroller->GetScrollPane(), nullptr);
}

TEST_F(Scrollers, TheBuilderSizesTheScrollerFromItsBorderBarsAndGaps) {
  (void)RegisterListBuilders();
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 400, height: 300) {"
      "  CScroller(view_id: 'T/Scroller', frame_style: kFrameSolidGray, scroller_gap_left: 40, "
      "vertical: align_top, horizontal: align_left) {"
      "    CScrollPane(view_id: 'T/Pane', horizontal: align_fill, vertical: align_fill); }"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* scroller = dynamic_cast<CScroller*>(Ormund::testing::FindLayoutView(*built, "T/Scroller"));
  ASSERT_NE(scroller, nullptr) << Ormund::testing::DescribeLayoutTree(*built);
  // The border adds 1 on each side. The left gap adds 40 to the width alone, which gives 106 by
  // 66.
  EXPECT_EQ(scroller->GetFrame().GetSize(), CPoint(1 + 64 + 40 + 1, 1 + 64 + 1));
  ASSERT_NE(scroller->GetScrollPane(), nullptr);
  // The margins keep the pane inside the border and clear of both bars.
  const CRect pane = scroller->GetScrollPane()->GetFrame();
  // The gap lies beside the horizontal bar and does not push the pane to the right.
  EXPECT_EQ(pane.left, 1);
  EXPECT_EQ(pane.top, 1);
  EXPECT_EQ(scroller->GetFrame().Width() - pane.right, 1 + 16);
  EXPECT_EQ(scroller->GetFrame().Height() - pane.bottom, 1 + 16);
}

// Fails the growth that follows hiding a bar, once armed.
class FailingPane : public CScrollPane {
 public:
  using CScrollPane::CScrollPane;
  // Positive right or bottom deltas mean that the frame grows. The throw comes before the base
  // class is called, so the pane keeps its old frame.
  void AdjustFrameBy(const CRect& deltas) override {
    if (armed && (deltas.right > 0 || deltas.bottom > 0)) throw std::runtime_error("no room");
    CScrollPane::AdjustFrameBy(deltas);
  }
  // Off at first, so that building the pane and its first layout go through normally.
  bool armed = false;
};

TEST_F(Scrollers, AFailureWhileHidingABarClearsOnlyThatBarsHidingState) {
  CScroller* scroller = Make(kScroller_XBar | kScroller_YBar | kScroller_AutoHideScrollBars);
  CRect area;
  scroller->GetInteriorRect(area, kInterior_ScrollerPane);
  auto* pane =
      new FailingPane(scroller, area, 0, kBind_Scrollable, area.Width(), area.Height(), kPane);
  pane->SetContentRect(CRect(0, 0, 500, 400), false);
  ASSERT_EQ(scroller->GetState(), 0u);
  pane->armed = true;
  // A width of 100 no longer needs the horizontal bar. Hiding it makes the pane 16 pixels taller,
  // which is the growth that fails, and the exception reaches the caller of SetContentRect.
  EXPECT_THROW(pane->SetContentRect(CRect(0, 0, 100, 400), false), std::runtime_error);
  EXPECT_EQ(scroller->GetState() & (kScrollerXHiding | kScrollerYHiding), 0u);
  // The 400 high content still needs the vertical bar, so the failure must not mark it as hidden.
  EXPECT_EQ(scroller->GetState() & kScrollerYHidden, 0u);
  // The next adjustment goes on from there.
  pane->armed = false;
  pane->SetContentRect(CRect(0, 0, 500, 400), false);
  // Both bars are needed again, and no flag is left over from the failed attempt.
  EXPECT_EQ(scroller->GetState(), 0u);
  EXPECT_TRUE(dynamic_cast<CView*>(scroller->GetHorizontalBar())->IsShown());
}

TEST_F(Scrollers, TheScrollMessageRedrawsOnlyTheBarThatMoved) {
  CScroller* scroller = Make(kScroller_AllControls, CRect(), kScrollbarStyle_TrevaneMini);
  CScrollPane* pane = AddPane(scroller, CRect(0, 0, 500, 400));
  // Draws everything that is pending now; a later paint of old damage could wipe the markers and
  // spoil the result.
  window->UpdateNow();
  auto* xBar = dynamic_cast<CView*>(scroller->GetHorizontalBar());
  auto* yBar = dynamic_cast<CView*>(scroller->GetVerticalBar());
  // Taken in the window's coordinates, because the markers are painted through the window and not
  // through the bars.
  const CRect xArea = xBar->LocalRectToContext(xBar->GetBounds());
  const CRect yArea = yBar->LocalRectToContext(yBar->GetBounds());
  constexpr uint32_t kMarker = 0xFF00FF;
  {
    // Marks both bars on the screen, behind the framework's back.
    CPortStateSaver saver(*window);
    // Origin and clip are reset so that these coordinates fit and the paint reaches the bars'
    // places. The saver puts both back at the end of the block.
    window->SetOrigin(CPoint());
    window->ResetClip();
    const CInk magenta(CColor::ConstructFromRGB(255, 0, 255));
    window->PaintRect(xArea, magenta);
    window->PaintRect(yArea, magenta);
  }
  // Samples the middle pixel of a bar, which is enough to tell whether the bar was painted over.
  auto marked = [&](const CRect& r) {
    return harness.Desk().Pixel(window->GetHandle(), (r.left + r.right) / 2,
                                (r.top + r.bottom) / 2) == kMarker;
  };
  // Makes sure that the markers did reach the screen; without them the checks after the scroll
  // would prove nothing.
  ASSERT_TRUE(marked(xArea) && marked(yArea));
  pane->ScrollTo(CPoint(30, 0), true, false);
  EXPECT_FALSE(marked(xArea));
  // Only x changed, from 0 to 30, so the vertical bar keeps its marker.
  EXPECT_TRUE(marked(yArea));
}

}  // namespace scroller_test
