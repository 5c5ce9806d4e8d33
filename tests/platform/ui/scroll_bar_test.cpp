// Stand-alone scroll bars: the range, page and position they keep, and the
// WM_VSCROLL and WM_HSCROLL codes a user's presses, drags and keys send.
#include "platform/ui/widgets/scroll_bar.h"

#include <gtest/gtest.h>

#include "platform/ui/input.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/widgets/widgets.h"
#include "window_test_support.h"

namespace scroll_bar_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;

// (code, signed position word) of every scroll message the parent got.
using Codes = std::vector<std::pair<uint16_t, int16_t>>;

// Puts a vertical bar in a parent window and plays scripted input on it. What the bar tells its
// parent is read back from the shared log, so tests clear the log before the step they measure.
class ScrollBarTest : public twtest::DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    ASSERT_TRUE(RegisterWidgetClasses());
    parent_ = MakeWindow(100, 100, 300, 300);
    // A vertical bar 16 x 100: arrows 16 long, a trough of 68.
    bar_ = CreateWindowExW(0, kScrollBarClass, u"", kWsChild | kWsVisible | kSbsVert, 10, 10, 16,
                           100, parent_, 5, nullptr, nullptr);
    ASSERT_TRUE(bar_);
    // With a page of 10 the last position is 100 - 10 + 1 = 91, a figure the drag tests rely on.
    Set(0, 100, 10, 0);
    // Creation is allowed to settle and its messages are dropped, so each test starts with an
    // empty log.
    desk().PumpUntilIdle();
    Log().entries.clear();
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    DeskTest::TearDown();
  }
  // Sets range, page and position in one call; extra adds further mask bits, such as the one that
  // disables a bar with nothing to scroll.
  void Set(int32_t min, int32_t max, uint32_t page, int32_t pos, uint32_t extra = 0) {
    ScrollInfo si;
    si.mask = kSifRange | kSifPage | kSifPos | extra;
    si.min = min;
    si.max = max;
    si.page = page;
    si.pos = pos;
    SetScrollInfo(bar_, kSbCtl, si, true);
  }
  // Scripts move the pointer in screen coordinates, while the tests reason in the bar's own.
  Point At(int32_t x, int32_t y) {
    Point p{x, y};
    ClientToScreen(bar_, &p);
    return p;
  }
  // Checks that each vertical message names this bar as its sender. The position word is read as
  // signed, so a value above 32767 would show up as negative.
  Codes Got() {
    Codes out;
    for (const auto& e : Log().Of(kWmVScroll)) {
      EXPECT_EQ(WindowFromParam(uintptr_t(e.lParam)), bar_);
      out.push_back({LoWord(e.wParam), int16_t(HiWord(e.wParam))});
    }
    return out;
  }
  // The parent scrolls as a real one would: it moves the position.
  void FollowScrolls() {
    Log().answer = [this](WindowHandle, uint32_t m, WParam w, LParam) -> std::optional<LResult> {
      if (m != kWmVScroll) return std::nullopt;
      const int32_t pos = GetScrollPos(bar_, kSbCtl);
      const int32_t step[] = {-1, 1, -10, 10};
      // The codes up to kSbPageDown index the step table: line up, line down, page up, page down.
      // Thumb and end codes lie beyond it and move nothing.
      if (LoWord(w) <= kSbPageDown) SetScrollPos(bar_, kSbCtl, pos + step[LoWord(w)], true);
      return 0;
    };
  }
  WindowHandle parent_, bar_;
};

TEST_F(ScrollBarTest, AHeldArrowRepeatsAfterTheDelayAndEndsOnRelease) {
  // y = 92 lies in the lower arrow, which covers 84..100.
  const Point down = At(8, 92);
  size_t atPress = 0, beforeDelay = 0, afterDelay = 0, later = 0;
  // Makes a script step that stores how many messages have arrived by the moment it runs.
  auto count = [&](size_t* into) { return [this, into] { *into = Got().size(); }; };
  // One message comes with the press, none during the first delay, a second when it ends, and two
  // more over two further intervals. The half interval keeps each check well away from the moment
  // a timer fires.
  desk().RunScript(InputScript()
                       .MoveTo(down.x, down.y)
                       .Press()
                       .Check(count(&atPress))
                       .Wait(kScrollFirstRepeat - 1)
                       .Check(count(&beforeDelay))
                       .Wait(1 + kScrollRepeat / 2)  // timers go after input
                       .Check(count(&afterDelay))
                       .Wait(kScrollRepeat * 2)
                       .Check(count(&later))
                       .Release());
  EXPECT_EQ(atPress, 1u);
  EXPECT_EQ(beforeDelay, 1u);
  EXPECT_EQ(afterDelay, 2u);
  EXPECT_EQ(later, 4u);
  // Line codes carry position 0, and the release adds the closing code.
  Codes want(4, {kSbLineDown, 0});
  want.push_back({kSbEndScroll, 0});
  EXPECT_EQ(Got(), want);
  // Off the arrow the repeat pauses; back on it goes on.
  Log().entries.clear();
  // y = 50 is in the trough. The button stays down there for longer than the first delay and three
  // intervals, yet nothing more is sent until the release.
  const Point away = At(8, 50);
  desk().RunScript(InputScript()
                       .MoveTo(down.x, down.y)
                       .Press()
                       .MoveTo(away.x, away.y)
                       .Wait(kScrollFirstRepeat + kScrollRepeat * 3)
                       .Release());
  EXPECT_EQ(Got(), (Codes{{kSbLineDown, 0}, {kSbEndScroll, 0}}));
}

TEST_F(ScrollBarTest, AThumbDragTracksEachMoveThenReportsItsPositionAndEnds) {
  // Range 0..100, page 10: a thumb of 68 * 10 / 101 = 6, raised to 8; it
  // travels 60 pixels over 91 positions.
  const Point thumb = At(8, 18);
  InputScript s;
  // The thumb covers 16..24 at position 0, so y = 18 grabs it rather than paging.
  s.MoveTo(thumb.x, thumb.y).Press();
  for (int32_t dy : {10, 20, 30}) s.MoveTo(thumb.x, thumb.y + dy);
  // Read while the button is still down, since the tracked position belongs to the drag.
  ScrollInfo during;
  during.mask = kSifTrackPos | kSifPos;
  s.Check([&] { GetScrollInfo(bar_, kSbCtl, &during); }).Release();
  desk().RunScript(s);
  const Codes got = Got();
  // Three moves give three track messages, followed by the final position and the end.
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i].first, kSbThumbTrack);
  EXPECT_LT(got[0].second, got[1].second);
  EXPECT_LT(got[1].second, got[2].second);
  // Half of the 60 pixel travel is half of 91 positions, 45.5; adding 30 before the division
  // rounds it to 46.
  EXPECT_EQ(got[2].second, int16_t((30 * 91 + 30) / 60));
  EXPECT_EQ(got[3], std::make_pair(kSbThumbPosition, got[2].second));
  EXPECT_EQ(got[4].first, kSbEndScroll);
  EXPECT_EQ(during.trackPos, got[2].second);
  EXPECT_EQ(during.pos, 0) << "the bar only reports; the parent moves it";
}

TEST_F(ScrollBarTest, PositionsAboveTheSixteenBitWordNeverAppear) {
  Set(0, 100000, 0, 0);
  // The thumb starts at 16, so y = 20 lies on it. The second move goes far past the end of the
  // bar, which must hold the drag at the maximum.
  const Point thumb = At(8, 20);
  ScrollInfo during;
  during.mask = kSifTrackPos;
  desk().RunScript(InputScript()
                       .MoveTo(thumb.x, thumb.y)
                       .Press()
                       .MoveTo(thumb.x, thumb.y + 40)
                       .MoveTo(thumb.x, thumb.y + 200)
                       .Check([&] { GetScrollInfo(bar_, kSbCtl, &during); })
                       .Release());
  EXPECT_EQ(during.trackPos, 100000) << "the full position is still readable";
  const Codes got = Got();
  ASSERT_FALSE(got.empty());
  for (const auto& [code, pos] : got) EXPECT_GE(pos, 0) << "code " << code;
  // The entry before the closing code is the final position, capped at 32767 because 100000 does
  // not fit the message's signed word.
  EXPECT_EQ(got[got.size() - 2], std::make_pair(kSbThumbPosition, int16_t(32767)));
}

TEST_F(ScrollBarTest, APressOnAPageAreaRepeatsUntilTheThumbReachesThePointer) {
  FollowScrolls();
  // Pointer near the bottom of the trough; each page moves the thumb down.
  const Point page = At(8, 76);
  // The button is held much longer than the paging needs, so it is the thumb's arrival and not the
  // release that stops the repeat.
  desk().RunScript(InputScript().MoveTo(page.x, page.y).Press().Wait(3000).Release());
  const Codes got = Got();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.back().first, kSbEndScroll);
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].first, kSbPageDown);
  const int32_t pos = GetScrollPos(bar_, kSbCtl);
  EXPECT_LT(pos, 91) << "it stopped before the end, under the pointer";
  // The thumb now covers the pointer: a press there grabs it.
  Log().entries.clear();
  // The parent stops following, so the next press is judged with the thumb where it stands.
  Log().answer = nullptr;
  // The pointer has not moved since the last script; the press lands on the thumb, and the drag
  // makes it report.
  desk().RunScript(InputScript().Press().MoveTo(page.x, page.y - 10).Release());
  ASSERT_FALSE(Got().empty());
  EXPECT_EQ(Got().front().first, kSbThumbTrack);
}

TEST_F(ScrollBarTest, TheThumbFollowsThePageButNeverShrinksBelowTheMinimum) {
  // The trough runs from 16 to 84; a press just inside the thumb grabs it,
  // one just past it pages.
  const int32_t minimum = GetSystemMetrics(kSmCyVThumb) / 2;
  struct Case {
    int32_t max;
    uint32_t page;
    int32_t y;
    uint16_t first;
  };
  // With page 50 of 100 positions the thumb is 68 * 50 / 100 = 34 long and covers 16..50, so y =
  // 49 grabs it and y = 51 pages. Page 1 of 10001 would be less than a pixel and gets the minimum;
  // page 0 gets the full system thumb length.
  const Case cases[] = {
      {99, 50, 16 + 33, kSbThumbTrack},  // half the trough: 34 pixels
      {99, 50, 16 + 35, kSbPageDown},
      {10000, 1, 16 + minimum - 1, kSbThumbTrack},
      {10000, 1, 16 + minimum + 1, kSbPageDown},
      {99, 0, 16 + GetSystemMetrics(kSmCyVThumb) - 1, kSbThumbTrack},  // no page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "max " << c.max << " page " << c.page << " y " << c.y);
    Set(0, c.max, c.page, 0);
    Log().entries.clear();
    const Point p = At(8, c.y);
    // A press on the thumb shows itself through the move that follows, a press on the trough at
    // once, so the first code tells the two apart.
    desk().RunScript(InputScript().MoveTo(p.x, p.y).Press().MoveTo(p.x, p.y + 5).Release());
    ASSERT_FALSE(Got().empty());
    EXPECT_EQ(Got().front().first, c.first);
  }
}

TEST_F(ScrollBarTest, ScrollInfoIsKeptWithinItsRange) {
  struct Case {
    int32_t min, max;
    uint32_t page;
    int32_t pos;
    int32_t wantMax;
    uint32_t wantPage;
    int32_t wantPos;
  };
  // The position is held between min and max - page + 1. In the fourth row the page 50 is cut to
  // the 10 positions of 0..9, which leaves 9 - 10 + 1 = 0 as the only position; with page 0 the
  // position may go up to max itself.
  const Case cases[] = {
      {0, 100, 10, 95, 100, 10, 91},  // the page's last position is the end
      {0, 100, 10, -5, 100, 10, 0},  {10, 5, 0, 7, 10, 0, 10},  // max below min becomes min
      {0, 9, 50, 3, 9, 10, 0},                                  // the page no larger than the range
      {-50, 50, 0, -20, 50, 0, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " page " << c.page);
    Set(c.min, c.max, c.page, c.pos);
    ScrollInfo got;
    got.mask = kSifAll;
    ASSERT_TRUE(GetScrollInfo(bar_, kSbCtl, &got));
    EXPECT_EQ(got.max, c.wantMax);
    EXPECT_EQ(got.page, c.wantPage);
    EXPECT_EQ(got.pos, c.wantPos);
  }
  // The call returns the position it replaces, here the -20 left by the last row of the table.
  EXPECT_EQ(SetScrollPos(bar_, kSbCtl, 30, true), -20);
  EXPECT_EQ(GetScrollPos(bar_, kSbCtl), 30);
  ScrollInfo none;
  none.mask = kSifAll;
  EXPECT_FALSE(GetScrollInfo(bar_, kSbVert, &none)) << "only stand-alone bars are ours";
}

TEST_F(ScrollBarTest, WithNothingToScrollDisableNoScrollDrawsGreyAndSendsNothing) {
  // Looks for the button text colour in the upper arrow. A ColorRef keeps red in its low byte and
  // a surface pixel keeps blue there, so the two are swapped before comparing.
  auto dark = [this] {
    const ColorRef c = GetSysColor(kColorBtnText);
    const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x)
        if (desk().Pixel(bar_, x, y) == rgb) return true;
    return false;
  };
  desk().PumpUntilIdle();
  EXPECT_TRUE(dark()) << "an enabled arrow is black";
  // The range 0..0 has a single position, and the extra flag turns the bar grey instead of hiding
  // it.
  Set(0, 0, 0, 0, kSifDisableNoScroll);
  desk().PumpUntilIdle();
  EXPECT_FALSE(dark()) << "a disabled one grey";
  const Point up = At(8, 8), trough = At(8, 50), down = At(8, 92);
  desk().RunScript(InputScript()
                       .ClickAt(up.x, up.y)
                       .ClickAt(trough.x, trough.y)
                       .ClickAt(down.x, down.y)
                       .Key(kVkDown));
  EXPECT_TRUE(Got().empty());
  // A range again enables it.
  Set(0, 100, 10, 0, kSifDisableNoScroll);
  desk().RunScript(InputScript().ClickAt(down.x, down.y));
  EXPECT_EQ(Got(), (Codes{{kSbLineDown, 0}, {kSbEndScroll, 0}}));
}

TEST_F(ScrollBarTest, AFocusedBarScrollsByKeys) {
  SetFocus(bar_);
  EXPECT_EQ(SendMessageW(bar_, kWmGetDlgCode, 0, 0), LResult(kDlgcWantArrows));
  // Focusing and the query above may have logged something; only the keys are to be counted.
  Log().entries.clear();
  desk().RunScript(
      InputScript().Key(kVkDown).Key(kVkUp).Key(kVkNext).Key(kVkHome).Key(kVkEnd).Key(kVkRight));
  // Each key sends its code and then the end code, just as a click does. The right arrow key
  // counts as line down even on a vertical bar.
  EXPECT_EQ(Got(), (Codes{{kSbLineDown, 0},
                          {kSbEndScroll, 0},
                          {kSbLineUp, 0},
                          {kSbEndScroll, 0},
                          {kSbPageDown, 0},
                          {kSbEndScroll, 0},
                          {kSbTop, 0},
                          {kSbEndScroll, 0},
                          {kSbBottom, 0},
                          {kSbEndScroll, 0},
                          {kSbLineDown, 0},
                          {kSbEndScroll, 0}}));
}

TEST_F(ScrollBarTest, AHorizontalBarTellsItsParentWithHScroll) {
  const WindowHandle h = CreateWindowExW(0, kScrollBarClass, u"", kWsChild | kWsVisible | kSbsHorz,
                                         10, 150, 100, 16, parent_, 6, nullptr, nullptr);
  ScrollInfo si;
  // Only the range is set, so the bar has no page.
  si.mask = kSifRange;
  si.max = 10;
  SetScrollInfo(h, kSbCtl, si, false);
  // The right arrow covers 84..100 of the bar's width.
  Point right{92, 8};
  ClientToScreen(h, &right);
  desk().RunScript(InputScript().ClickAt(right.x, right.y));
  const auto notes = Log().Of(kWmHScroll);
  // One click gives the line code and the end code, and nothing may arrive as a vertical message.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(LoWord(notes[0].wParam), kSbLineRight);
  EXPECT_EQ(WindowFromParam(uintptr_t(notes[0].lParam)), h);
  EXPECT_TRUE(Log().Of(kWmVScroll).empty());
}

}  // namespace scroll_bar_test
