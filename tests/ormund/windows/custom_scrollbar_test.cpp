// Framework-drawn scroll bars: the part geometry of the styles, hits and
// thumb-drag values, and presses on the desk (thumb drags, paging with an
// accelerating repeat on the virtual clock).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ormund/windows/controls/CCustomScrollbar.h"
#include "platform/ui/testing/desk.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace custom_scrollbar_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::Heard;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// Tests framework-drawn scroll bars from their arithmetic up to live input. The plain tests
// compute part rectangles from style, frame, range and page, then check that hits and thumb
// offsets agree with those rectangles. The desk tests place a bar in a window that records
// messages and play presses, drags and waits on the virtual clock. Positions there come from the
// same geometry, so a change to a style's metrics moves the points that the scripts have to press.
struct Parts {
  CRect track, thumb, arrow1, arrow2;
};

Parts PartsOf(const CCustomScrollbar& bar) {
  Parts p;
  // The rectangles come back in the order track, thumb, first arrow, second arrow, and the case
  // table below follows it.
  bar.GetCurrentPartRects(&p.track, &p.thumb, &p.arrow1, &p.arrow2);
  return p;
}

TEST(CustomScrollbar, PartGeometryByStyleAndNumbers) {
  struct Case {
    const char* name;
    int32_t style;
    CRect frame;
    double value, minimum, maximum, page;
    CRect track, thumb, arrow1, arrow2;
  };
  // The thumb takes page / (range + page) of the track. In the first case the track is 186 - 14 =
  // 172 long and 172 * 10 / 110 = 15.6 gives 16. Its start moves over what is left, 172 - 16 =
  // 156, so the maximum puts it at 14 + 156 = 170. In the Mini case the track is 100, the thumb
  // 100 * 100 / 200 = 50, and value 50 starts it at 8 + 25 = 33.
  const Case cases[] = {
      {"Trevane 15 x 200, page 10", kScrollbarStyle_Trevane, CRect(0, 0, 15, 200), 0, 0, 100, 10,
       CRect(0, 14, 15, 186), CRect(0, 14, 15, 30), CRect(0, 0, 15, 14), CRect(0, 186, 15, 200)},
      {"at the maximum the thumb ends the track", kScrollbarStyle_Trevane, CRect(0, 0, 15, 200),
       100, 0, 100, 10, CRect(0, 14, 15, 186), CRect(0, 170, 15, 186), CRect(0, 0, 15, 14),
       CRect(0, 186, 15, 200)},
      {"a page larger than the range: five sixths of the track", kScrollbarStyle_Default,
       CRect(0, 0, 16, 100), 3, 0, 10, 50, CRect(0, 18, 16, 82), CRect(0, 21, 16, 74),
       CRect(0, 0, 16, 18), CRect(0, 82, 16, 100)},
      {"horizontal Mini, a negative page counts as its size", kScrollbarStyle_TrevaneMini,
       CRect(0, 0, 116, 9), 50, 0, 100, -100, CRect(8, 0, 108, 9), CRect(33, 0, 83, 9),
       CRect(0, 0, 8, 9), CRect(108, 0, 116, 9)},
      {"a track shorter than the minimum thumb", kScrollbarStyle_Default, CRect(0, 0, 16, 40), 0, 0,
       100, 10, CRect(0, 18, 16, 22), CRect(0, 18, 16, 36), CRect(0, 0, 16, 18),
       CRect(0, 22, 16, 40)},
      {"no range: the track only", kScrollbarStyle_Trevane, CRect(0, 0, 15, 200), 5, 5, 5, 10,
       CRect(0, 0, 15, 200), CRect(), CRect(), CRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Orientation 0 lets the frame decide, so the 116 x 9 case comes out horizontal.
    CCustomScrollbar bar(nullptr, c.frame, 0, kBind_Fixed, CObjID("Test/Bar"), c.style, 0, c.value,
                         c.minimum, c.maximum, c.page, false);
    const Parts p = PartsOf(bar);
    EXPECT_EQ(p.track, c.track);
    // The thumb keeps its minimum length even on a track of 4, where it runs from 18 to 36 and
    // covers most of the far arrow. Code that hits or paints parts has to expect such an overlap.
    EXPECT_EQ(p.thumb, c.thumb);
    EXPECT_EQ(p.arrow1, c.arrow1);
    EXPECT_EQ(p.arrow2, c.arrow2);
  }
}

TEST(CustomScrollbar, HitsAndThumbOffsets) {
  CCustomScrollbar bar(nullptr, CRect(0, 0, 15, 200), 0, kBind_Fixed, CObjID("Test/Bar"),
                       kScrollbarStyle_Trevane, 2, 50, 0, 100, 10, true);
  // Thumb at 14 + round(156 / 2) = 92 .. 108.
  struct Hit {
    int32_t y, part;
  };
  // Parts include their first pixel and exclude their last edge: 91 still pages, 92 is the thumb,
  // 107 is its last pixel and 108 pages again. 200 is already past the frame.
  for (const Hit h :
       {Hit{0, kScrollPart_Arrow1}, Hit{13, kScrollPart_Arrow1}, Hit{14, kScrollPart_PageBefore},
        Hit{91, kScrollPart_PageBefore}, Hit{92, kScrollPart_Thumb}, Hit{107, kScrollPart_Thumb},
        Hit{108, kScrollPart_PageAfter}, Hit{186, kScrollPart_Arrow2},
        Hit{200, kScrollPart_None}}) {
    SCOPED_TRACE(h.y);
    EXPECT_EQ(bar.HitPart(CPoint(7, h.y)), h.part);
  }
  // Offsets count from the start of the track, not of the bar: 156 / 2 = 78, which the geometry
  // places at 14 + 78 = 92.
  EXPECT_EQ(bar.ValueToThumbOffset(50), 78);
  EXPECT_EQ(bar.ThumbOffsetToValue(156), CNumber(100));
  // Offsets outside 0..156 are held at the ends, so a drag beyond the bar can't leave the range.
  EXPECT_EQ(bar.ThumbOffsetToValue(999), CNumber(100));
  EXPECT_EQ(bar.ThumbOffsetToValue(-5), CNumber(0));
  // Whole numbers, half away from zero: 1 / 156 of 100 is 0.64.
  EXPECT_EQ(bar.ThumbOffsetToValue(1), CNumber(1));
  bar.SetValueRangeAndPage(50, 50, 150, 10);
  // The range starts at 50 here, so the conversion back has to add the minimum again: the full
  // travel gives 50 + 100 = 150.
  EXPECT_EQ(bar.ThumbOffsetToValue(bar.ValueToThumbOffset(150)), CNumber(150));
  bar.SetValueRangeAndPage(7, 7, 7, 10);
  EXPECT_FALSE(bar.IsScrollable());
  // Without a range there is nothing to divide by, and whatever the offset the answer is the one
  // value, 7.
  EXPECT_EQ(bar.ThumbOffsetToValue(40), CNumber(7));
  // The track fills the whole frame of a flat bar, so a hit inside it is the track and not an
  // arrow or a page area.
  EXPECT_EQ(bar.HitPart(CPoint(7, 100)), kScrollPart_Track);
}

TEST(CustomScrollbar, MetricsAndPreferredSizes) {
  EXPECT_EQ(GetScrollbarMetrics(kScrollbarStyle_Default).thickness, 16);
  EXPECT_EQ(GetScrollbarMetrics(kScrollbarStyle_Trevane).minimumThumb, 15);
  EXPECT_EQ(GetScrollbarMetrics(kScrollbarStyle_TrevaneMini).arrowLength, 8);
  // Orientation 0 decides from the frame.
  CCustomScrollbar tall(nullptr, CRect(0, 0, 9, 50), 0, kBind_Fixed, CObjID(), 3, 0, 0, 0, 1, 0,
                        false);
  CCustomScrollbar wide(nullptr, CRect(0, 0, 9, 50), 0, kBind_Fixed, CObjID(), 3, 1, 0, 0, 1, 0,
                        false);
  EXPECT_TRUE(tall.IsVertical());
  EXPECT_EQ(tall.GetPreferredSize(), CPoint(9, 64));
  // The frame is taller than it is wide, yet orientation 1 overrides it, and the preferred
  // thickness 9 and length 64 change places.
  EXPECT_TRUE(wide.IsHorizontal());
  EXPECT_EQ(wide.GetPreferredSize(), CPoint(64, 9));
}

// ---- On the desk ----

// A vertical Default bar 16 x 200 at (10, 10) of the client area (client at
// 100, 100): arrows 18, track 18..182 (164), thumb 18 long; the thumb at
// value v starts at client y 18 + round(1.46 v).
class ScrollbarsOnTheDesk : public WindowFixture {
 protected:
  ~ScrollbarsOnTheDesk() override {
    if (window) window->Close();
  }
  // The page is fixed at 10, so a page press moves the value by 10 and the thumb length depends on
  // the range alone.
  CCustomScrollbar& Build(double value, double minimum = 0, double maximum = 100) {
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 600, 400));
    bar =
        new CCustomScrollbar(nullptr, CRect(10, 10, 26, 210), 0, kBind_Fixed, CObjID("Test/Scroll"),
                             kScrollbarStyle_Default, 2, value, minimum, maximum, 10, false);
    window->AppendChild(bar);
    return *bar;
  }
  void Run(InputScript& script) { Desk().RunScript(script); }
  ListeningWindow* window = nullptr;
  CCustomScrollbar* bar = nullptr;
};

TEST_F(ScrollbarsOnTheDesk, PagingRepeatsFasterAndStopsUnderThePointer) {
  Build(0);
  InputScript script;
  // Screen y 260 is 260 - 110 = 150 on the bar. The thumb of value 0 covers 18..36, so the press
  // falls in the page area after it.
  script.MoveTo(118, 260).Press();
  script.Check([&] {
    EXPECT_EQ(bar->GetValue(), CNumber(10));
    EXPECT_EQ(bar->GetPressedPart(), kScrollPart_PageAfter);
  });
  // The first step comes with the press and the second has to wait: nothing more by 300
  // milliseconds, one more step by 350.
  script.Wait(300).Check([&] { EXPECT_EQ(bar->GetValue(), CNumber(10)); });
  script.Wait(50).Check([&] { EXPECT_EQ(bar->GetValue(), CNumber(20)); });
  // Far more time than the repeat needs, so it is the thumb's arrival that stops it. At 70 the
  // thumb covers 120..138 and 150 is still beyond it, while at 80 it covers 135..153.
  script.Wait(2000).Check([&] {
    // The thumb of 80 (135..153) lies under the pointer (160 - 100 - 10).
    EXPECT_EQ(bar->GetValue(), CNumber(80));
    EXPECT_EQ(bar->GetPressedPart(), kScrollPart_None);
  });
  script.Release();
  Run(script);
  // Guards the indexing below. The number of 7s in between isn't checked, just the first one and
  // the closing pair.
  ASSERT_GE(window->heard.size(), 3u);
  EXPECT_EQ(window->heard.front(), (Heard{6, 0, 0, 0}));
  EXPECT_EQ(window->heard[1], (Heard{7, 10, 0, 0}));
  const std::vector<Heard> tail(window->heard.end() - 2, window->heard.end());
  // The final value is sent on release, although the paging stopped earlier, and its last two
  // numbers are still the 0 from before the press.
  EXPECT_EQ(tail, (std::vector<Heard>{{2, 80, 0, 0}, {8, 80, 0, 0}}));
  EXPECT_EQ(bar->GetPressedPart(), kScrollPart_None);
}

TEST_F(ScrollbarsOnTheDesk, ThumbPressesAndDrags) {
  struct Case {
    const char* name;
    int32_t toY;
    double minimum, maximum, value;
    std::vector<uint32_t> codes;
  };
  // The thumb of 50..150 at 50 covers screen y 128..146.
  const Case cases[] = {
      {"a press without a move", 135, 50, 150, 50, {6, 8}},
      {"dragged past the far end", 400, 50, 150, 150, {6, 7, 2, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at the minimum, which puts the thumb at the top of the track, under the press at y
    // 135.
    Build(c.minimum, c.minimum, c.maximum);
    InputScript script;
    script.MoveTo(118, 135).Press().MoveTo(118, c.toY).Release();
    Run(script);
    EXPECT_EQ(bar->GetValue(), CNumber(c.value));
    EXPECT_EQ(window->Codes(), c.codes);
    window->Close();
    window = nullptr;
  }
}

TEST_F(ScrollbarsOnTheDesk, HoverFollowsThePointerAndAFlatBarIgnoresPresses) {
  Build(0);
  InputScript script;
  script.MoveTo(118, 112);
  script.Check([&] { EXPECT_EQ(bar->GetHoverPart(), kScrollPart_Arrow1); });
  script.MoveTo(118, 260);
  script.Check([&] { EXPECT_EQ(bar->GetHoverPart(), kScrollPart_PageAfter); });
  script.MoveTo(400, 300);
  Run(script);
  EXPECT_EQ(bar->GetHoverPart(), kScrollPart_None);
  // A flat bar reports no hover even where its first arrow used to be, and a press there doesn't
  // start a sequence, not even a begin.
  bar->SetValueRangeAndPage(5, 5, 5, 10);
  InputScript flat;
  flat.MoveTo(118, 112).Press().Release();
  Run(flat);
  EXPECT_EQ(bar->GetHoverPart(), kScrollPart_None);
  EXPECT_TRUE(window->heard.empty());
}

TEST_F(ScrollbarsOnTheDesk, OnAReversedRangeTheArrowsStepTheOtherWay) {
  // The model normalises a reversed range away; a bar that stores one
  // as given still steps the way its numbers run.
  struct Reversed : CCustomScrollbar {
    using CCustomScrollbar::CCustomScrollbar;
    // Stores value 50 with minimum 100 and maximum 0, going past the setter that would sort them.
    void Reverse() { StoreValueAndRange(50, 100, 0); }
  };
  window = &MakeOwn<ListeningWindow>(&harness.App());
  window->Open();
  window->SetClientRect(CRect(100, 100, 600, 400));
  auto* reversed =
      new Reversed(nullptr, CRect(10, 10, 26, 210), 0, kBind_Fixed, CObjID("Test/Scroll"),
                   kScrollbarStyle_Default, 2, 0, 0, 0, 10, false);
  window->AppendChild(reversed);
  // Comes after construction because the constructor's arguments go through the sorting; it is
  // given an empty range until then.
  reversed->Reverse();
  InputScript script;
  script.MoveTo(118, 305).Press().Release();                    // the down arrow
  script.MoveTo(118, 112).Press().Release().Press().Release();  // the up arrow, twice
  Run(script);
  // The down arrow steps towards the maximum 0, so 50 becomes 49, and two presses of the up arrow
  // then lead to 50 and 51.
  EXPECT_EQ(reversed->GetValue(), CNumber(51));
  const std::vector<Heard> first(window->heard.begin(), window->heard.begin() + 4);
  EXPECT_EQ(first, (std::vector<Heard>{
                       {6, 50, 50, 50}, {7, 49, 50, 50}, {2, 49, 50, 50}, {8, 49, 50, 50}}));
}

TEST_F(ScrollbarsOnTheDesk, TheDefaultStylePaintsItsPartsInFlatColours) {
  Build(0);
  // Takes coordinates within the bar and drops the pixel's top byte.
  auto at = [&](int32_t x, int32_t y) {
    const CPoint p = bar->LocalToScreen(CPoint(x, y));
    return Desk().ScreenPixel(p.x, p.y) & 0xFFFFFF;
  };
  struct Case {
    const char* name;
    int32_t hover, pressed;
    uint32_t arrow1, thumb, pageAfter, arrow2;
  };
  // Page areas are not painted: the track's yellow shows through.
  const Case cases[] = {
      {"at rest", 0, 0, 0x0000FF, 0xFF0000, 0xFFFF00, 0x0000FF},
      {"up pressed, down hovered", kScrollPart_Arrow2, kScrollPart_Arrow1, 0xFF00FF, 0xFF0000,
       0xFFFF00, 0x00FF00},
      {"thumb hovered", kScrollPart_Thumb, 0, 0x0000FF, 0x00FF00, 0xFFFF00, 0x0000FF},
      {"page pressed over its hover", kScrollPart_PageAfter, kScrollPart_PageAfter, 0x0000FF,
       0xFF0000, 0xFF00FF, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets hover and press directly, which allows pairs that one mouse couldn't easily produce.
    // The redraw is left to the next line.
    bar->SetParts(c.hover, c.pressed, false);
    bar->Redraw(true);
    // At value 0 the parts lie at 0..18, 18..36, 36..182 and 182..200, so y 5, 25, 100 and 195
    // each fall well inside one of them.
    EXPECT_EQ(at(8, 5), c.arrow1);
    EXPECT_EQ(at(8, 25), c.thumb);
    EXPECT_EQ(at(8, 100), c.pageAfter);
    EXPECT_EQ(at(8, 195), c.arrow2);
  }
}

}  // namespace custom_scrollbar_test
