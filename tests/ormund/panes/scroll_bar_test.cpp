// Native scroll bars as panes: how the model's numbers map onto the native
// range, page and position, the messages of arrow clicks and thumb drags,
// gestures left open by another bar, and layout sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/native/CScrollBar.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/scroll_bar.h"
#include "platform/ui/windows.h"
#include "tests/ormund/panes/native_fixture.h"

namespace scroll_bar_test {

using namespace Ormund;
using native_fixture::NativeControls;

// Checks native scroll bars in both directions: how a model of doubles is turned into native
// units, and how native scroll notifications come back as value messages. The tests send the
// notification to the window, which passes it to the bar, and the bar's messages are recorded by
// the window under its id. In the recorded codes 6 opens a gesture, 7 reports a changed value, 2
// the settled value and 8 closes the gesture. A bar is made by MakeBar inside a parent from the
// shared fixture.
const CObjID kBar("Test/ScrollBar");

// Takes the limits before the value, while the constructor wants value, minimum, maximum and page.
// Keep the reordering in mind when adding arguments.
CScrollBar* MakeBar(CView* parent, double minimum, double maximum, double value = 0,
                    double page = 0, CObjID id = kBar) {
  return new CScrollBar(parent, CRect(10, 10, 210, 26), 0, kBind_Fixed, id, kSlider_AutoOrient,
                        CNumber(value), CNumber(minimum), CNumber(maximum), CNumber(page));
}

class ScrollBars : public NativeControls {
 protected:
  // The notification as the window gets it from the bar.
  void Notify(CScrollBar* bar, uint16_t code, uint16_t position = 0) {
    (void)platform::SendMessageW(window->GetHandle(), platform::kWmHScroll,
                                 platform::WParam(code | (uint32_t(position) << 16)),
                                 platform::LParam(platform::HandleToParam(bar->GetNativeWindow())));
  }
  // Leaves out bars made with another id, so a test with two bars sees one bar's messages alone.
  std::vector<uint32_t> Codes() { return window->CodesOf(kBar); }
};

TEST_F(ScrollBars, TheModelMapsOntoTheNativeRangePageAndPosition) {
  CScrollBar* bar = MakeBar(window.get(), 0, 100000, 50000, 1000);
  // The range is held to 32767 units. The page is 1000 / 100000 of that, 327.67, rounded to 328.
  EXPECT_EQ(bar->ScrollRangeUnits(), 32767);
  EXPECT_EQ(bar->ScrollPageUnits(), 328);
  platform::ScrollInfo info;
  info.mask = platform::kSifAll;
  ASSERT_TRUE(platform::GetScrollInfo(bar->GetNativeWindow(), platform::kSbCtl, &info));
  // A native bar can reach at most max - page + 1. With 32767 + 328 - 1 = 33094 the last reachable
  // position is 32767, the full range. The value 50000 falls at 16383.5 and rounds to 16384.
  EXPECT_EQ(info.max, 33094);
  EXPECT_EQ(info.page, 328u);
  EXPECT_EQ(info.pos, 16384);
  EXPECT_TRUE(platform::IsWindowEnabled(bar->GetNativeWindow()));

  // A small range keeps one unit per whole value, and 10.5 gives 11 units, not 10.
  EXPECT_EQ(MakeBar(window.get(), 0, 10.5)->ScrollRangeUnits(), 11);
  CScrollBar* empty = MakeBar(window.get(), 0, 0);
  EXPECT_EQ(empty->ScrollRangeUnits(), 0);
  EXPECT_EQ(empty->ScrollPageUnits(), 0);
  // With minimum equal to maximum there is no range to divide by, and the position is simply 0.
  // The native bar is disabled as well.
  EXPECT_EQ(empty->ValueToScrollPos(CNumber(0)), 0);
  EXPECT_FALSE(platform::IsWindowEnabled(empty->GetNativeWindow()));
  // A range that is no number maps to nothing.
  empty->SetValueRangeAndPage(CNumber(0), CNumber(0),
                              CNumber(std::numeric_limits<double>::infinity()), CNumber(0));
  EXPECT_EQ(empty->ScrollRangeUnits(), 0);
}

TEST_F(ScrollBars, ALineDownAtTheMaximumBeginsAndEndsOnly) {
  CScrollBar* bar = MakeBar(window.get(), 0, 10, 10);
  Notify(bar, platform::kSbLineDown);
  // The value cannot go past 10, so neither a change (7) nor a settled value (2) is reported, and
  // all three numbers in the closing message stay at 10.
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6, 8}));
  const auto& last = window->values.back();
  EXPECT_EQ(last.number, 10);
  EXPECT_EQ(last.numberPrevious, 10);
  EXPECT_EQ(last.numberStart, 10);
}

TEST_F(ScrollBars, AnArrowClickReportsAtOnceAndTheEndScrollNothing) {
  CScrollBar* bar = MakeBar(window.get(), 0, 10, 5);
  Notify(bar, platform::kSbLineDown);
  // The click is a whole gesture in one notification: 5 becomes 6 and 8 has already been sent. The
  // end-scroll that follows finds nothing open and adds no message.
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6, 7, 2, 8}));
  EXPECT_EQ(bar->GetValue().fValue, 6);
  Notify(bar, platform::kSbEndScroll);
  EXPECT_EQ(Codes().size(), 4u);
  EXPECT_EQ(platform::GetScrollPos(bar->GetNativeWindow(), platform::kSbCtl),
            bar->ValueToScrollPos(CNumber(6)));
}

TEST_F(ScrollBars, AThumbDragBeginsOnceChangesPerValueAndEndsAtThePosition) {
  CScrollBar* bar = MakeBar(window.get(), 0, 10, 0);
  // The range is 0 to 10, so a native position equals the value. The first track both opens the
  // gesture and reports 2.
  Notify(bar, platform::kSbThumbTrack, 2);
  Notify(bar, platform::kSbThumbTrack, 2);  // the same value: nothing
  Notify(bar, platform::kSbThumbTrack, 4);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6, 7, 7}));
  Notify(bar, platform::kSbThumbPosition, 5);
  Notify(bar, platform::kSbEndScroll);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6, 7, 7, 7, 2, 8}));
  // Index 4 is the settled value, code 2. Its previous number is 0, the value before the drag
  // began, and not 4, the last one tracked.
  const auto& final = window->values[4];
  EXPECT_EQ(final.number, 5);
  EXPECT_EQ(final.numberPrevious, 0);
}

TEST_F(ScrollBars, AGestureLeftOpenByAnotherBarEnds) {
  CScrollBar* first = MakeBar(window.get(), 0, 10, 0, 0, CObjID("Test/First"));
  CScrollBar* second = MakeBar(window.get(), 0, 10, 3);
  Notify(first, platform::kSbThumbTrack, 4);  // its end never comes
  Notify(second, platform::kSbLineUp);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6, 7, 2, 8}));
  // The second bar's gesture starts from its own value, 3, although the first bar's drag was still
  // open.
  EXPECT_EQ(window->values.back().numberStart, 3);

  Notify(first, platform::kSbThumbTrack, 6);
  // The first bar is deleted in the middle of a drag. The next gesture must work without it, and
  // the record is cleared afterwards so that only the second bar's new click, from 2 to 1, is
  // checked.
  first->TearDown();
  window->CView::RemoveChild(first);
  delete first;
  window->values.clear();
  Notify(second, platform::kSbLineUp);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6, 7, 2, 8}));
  EXPECT_EQ(window->values.front().numberStart, 2);
}

TEST_F(ScrollBars, ABarMadeInAHiddenParentStaysHiddenWhenItHidesItself) {
  // A scroller hides an empty bar while its tab is not shown: the native
  // bar must not show on its own, now or when the tab comes back.
  auto* tab = new CPane(CPaneParent(window.get()), CRect(0, 0, 300, 100), 0, kBind_Fixed, CObjID());
  tab->Hide();
  CScrollBar* bar = MakeBar(tab, 0, 10);
  EXPECT_FALSE(platform::IsWindowVisible(bar->GetNativeWindow()));
  bar->Hide();
  tab->Show();
  EXPECT_FALSE(platform::IsWindowVisible(bar->GetNativeWindow()));
  // Showing the tab did not undo the bar's own hiding; the bar needs its own Show.
  bar->Show();
  EXPECT_TRUE(platform::IsWindowVisible(bar->GetNativeWindow()));
}

TEST_F(ScrollBars, LayoutSizesFollowTheOrientation) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 200) {"
      "  CScrollBar(view_id: 'Test/Bar/Auto');"
      "  CScrollBar(view_id: 'Test/Bar/Tall', slider_orientation: 2, width: 20);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* autoBar =
      dynamic_cast<CScrollBar*>(Ormund::testing::FindLayoutView(*built, "Test/Bar/Auto"));
  auto* tall = dynamic_cast<CScrollBar*>(Ormund::testing::FindLayoutView(*built, "Test/Bar/Tall"));
  ASSERT_NE(autoBar, nullptr);
  ASSERT_NE(tall, nullptr);
  // With no size and no orientation in the layout the bar is 16 by 16, and such a square counts as
  // horizontal.
  EXPECT_EQ(autoBar->GetFrame().GetSize(), CPoint(16, 16));
  EXPECT_FALSE(autoBar->IsVertical());
  EXPECT_EQ(tall->GetFrame().GetSize(), CPoint(20, 64));
  EXPECT_TRUE(tall->IsVertical());
  // The layout's width of 20 changes the frame, not the preferred size, which keeps its thickness
  // of 16.
  EXPECT_EQ(tall->GetPreferredSize(), CPoint(16, 64));
}

}  // namespace scroll_bar_test
