/*
 * Scripted mouse and keyboard input drives windows here, and the tests check what the default
 * window procedure makes of it: hit codes, move and size loops, closing, maximising, UI cues and
 * caption drawing. Scripts run through desk().RunScript, the messages they cause collect in the
 * shared Log, and each test compares that record, the window's state or its pixels with expected
 * values. Most tests pump pending messages first, so that those from creation do not mix with the
 * scripted ones.
 */
#include <gtest/gtest.h>

#include "font_test_support.h"
#include "platform/ui/input.h"
#include "window_test_support.h"

namespace def_window_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::DeskTest;
using twtest::InOrder;
using twtest::Log;

using DefWindowTest = DeskTest;

TEST_F(DefWindowTest, HitTestsFollowTheFrameCaptionAndButtons) {
  // The window covers x 100 to 499 and y 100 to 399, so 497 and 397 lie just inside the right and
  // bottom edges. A point near two edges at once must give the corner code, not a side.
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  struct Case {
    Point p;
    int32_t hit;
  } cases[] = {
      {{300, 250}, kHtClient},     {{300, 115}, kHtCaption},     {{102, 250}, kHtLeft},
      {{497, 250}, kHtRight},      {{300, 102}, kHtTop},         {{300, 397}, kHtBottom},
      {{102, 102}, kHtTopLeft},    {{497, 397}, kHtBottomRight}, {{497, 102}, kHtTopRight},
      {{102, 397}, kHtBottomLeft}, {{481, 119}, kHtClose},       {{459, 119}, kHtMaxButton},
      {{437, 119}, kHtMinButton},  {{115, 119}, kHtSysMenu},     {{50, 50}, kHtNowhere},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessageW(w, kWmNcHitTest, 0, PointToLParam(c.p)), c.hit) << c.p.x << "," << c.p.y;
  ShowWindow(w, kSwShowMaximized);
  // A maximised window hangs 8 pixels over the work area on each side, so x = 1915 is already
  // client, though a normal window would have its border that close to the edge.
  EXPECT_EQ(SendMessageW(w, kWmNcHitTest, 0, PointToLParam(Point{1915, 500})), kHtClient);
  EXPECT_EQ(SendMessageW(w, kWmNcHitTest, 0, PointToLParam(Point{1000, 10})), kHtCaption)
      << "no sizing borders when maximised";
  DestroyWindow(w);
}

TEST_F(DefWindowTest, ACaptionDragMovesTheWindowInsideTheSizeMoveBracket) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  Log().entries.clear();
  // From (300, 110) to (330, 120) is a shift of (30, 10), which takes the top left corner from
  // (100, 100) to (130, 110). Two moves are scripted so that each gives its own moving and move
  // pair.
  desk().RunScript(
      InputScript().MoveTo(300, 110).Press().MoveTo(315, 115).MoveTo(330, 120).Release());
  EXPECT_TRUE(InOrder(Log().To(w), {kWmNcLButtonDown, kWmSysCommand, kWmEnterSizeMove, kWmMoving,
                                    kWmMove, kWmMoving, kWmMove, kWmExitSizeMove}));
  // The system command carries the hit code in its low bits, so a handler that wants the bare
  // command must mask them off.
  EXPECT_EQ(Log().Of(kWmSysCommand).at(0).wParam, kScMove | kHtCaption);
  Rect r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r, (Rect{130, 110, 530, 410}));
  EXPECT_FALSE(GetCapture());
  EXPECT_EQ(Log().Count(kWmSize), 0u) << "moved, not sized";
  DestroyWindow(w);
}

TEST_F(DefWindowTest, ABorderDragSizesWithinTheMinMaxLimitsAndEscapePutsItBack) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  Log().answer = [](WindowHandle h, uint32_t m, WParam wp, LParam l) -> std::optional<LResult> {
    if (m != kWmGetMinMaxInfo) return std::nullopt;
    DefWindowProcW(h, m, wp, l);  // the system's values first
    auto* mm = reinterpret_cast<MinMaxInfo*>(l);
    mm->minTrackSize = Point{200, 150};
    mm->maxTrackSize = Point{600, 500};
    return 0;
  };
  // The right edge follows the pointer by 100 - 497 = -397, which would leave a width of 3; the
  // minimum of 200 stops it at x = 300.
  desk().RunScript(InputScript().MoveTo(497, 250).Press().MoveTo(100, 250).Release());
  Rect r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r, (Rect{100, 100, 300, 400})) << "held at the minimum width";
  // The pull of (700, 600) on the bottom right corner asks for 900 by 900 from 200 by 300; the
  // limits cut that to 600 by 500.
  desk().RunScript(InputScript().MoveTo(297, 397).Press().MoveTo(997, 997).Release());
  GetWindowRect(w, &r);
  EXPECT_EQ(r, (Rect{100, 100, 700, 600})) << "held at the maximum";
  desk().RunScript(InputScript().MoveTo(102, 250).Press().MoveTo(50, 250).Key(kVkEscape).Release());
  GetWindowRect(w, &r);
  EXPECT_EQ(r, (Rect{100, 100, 700, 600})) << "escape put it back";
  EXPECT_TRUE(Log().Count(kWmSizing) > 0);
  Log().answer = nullptr;
  DestroyWindow(w);
}

TEST_F(DefWindowTest, AltF4EndsInDestroy) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  Log().entries.clear();
  desk().RunScript(InputScript().Chord({kVkMenu, kVkF4}));
  EXPECT_TRUE(InOrder(Log().To(w), {kWmSysKeyDown, kWmSysCommand, kWmClose, kWmDestroy}));
  EXPECT_EQ(Log().Of(kWmSysCommand).at(0).wParam, kScClose);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(DefWindowTest, TheCloseBoxClosesOnlyWhenReleasedOverIt) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  desk().RunScript(InputScript().MoveTo(481, 119).Press().MoveTo(300, 200).Release());
  EXPECT_TRUE(IsWindow(w)) << "released elsewhere";
  // The pause keeps this press from pairing with the earlier one on the same spot.
  desk().RunScript(InputScript().Wait(600).ClickAt(481, 119));  // no double click
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(DefWindowTest, ADoubleClickOnTheCaptionMaximisesAndRestores) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  desk().RunScript(InputScript().MoveTo(300, 115).DoubleClick());
  EXPECT_TRUE(IsZoomed(w));
  desk().RunScript(InputScript().MoveTo(900, 10).DoubleClick());
  EXPECT_FALSE(IsZoomed(w));
  DestroyWindow(w);
}

TEST_F(DefWindowTest, KeyboardCuesStartHiddenAndAltShowsAccelerators) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const WindowHandle child = MakeChild(w, 0, 0, 10, 10);
  desk().PumpUntilIdle();
  EXPECT_EQ(SendMessageW(w, kWmQueryUIState, 0, 0), LResult(kUisfHideAccel | kUisfHideFocus));
  desk().RunScript(InputScript().Key(kVkMenu));
  EXPECT_EQ(SendMessageW(w, kWmQueryUIState, 0, 0), LResult(kUisfHideFocus));
  EXPECT_EQ(SendMessageW(child, kWmQueryUIState, 0, 0), LResult(kUisfHideFocus));
  Log().entries.clear();
  SendMessageW(child, kWmChangeUIState, MakeWParam(kUisClear, kUisfHideFocus), 0);
  EXPECT_EQ(SendMessageW(w, kWmQueryUIState, 0, 0), 0) << "a child's change goes up";
  // The child passes the change to its parent, and the top window then sends the update down, so
  // each message appears once per window.
  EXPECT_TRUE(InOrder(Log().To(),
                      {kWmChangeUIState, kWmChangeUIState, kWmUpdateUIState, kWmUpdateUIState}));
  DestroyWindow(w);
}

TEST_F(DefWindowTest, MinMaxDefaultsMaximiseOntoTheWorkAreaWithTheFrameBeyond) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  MinMaxInfo mm;
  DefWindowProcW(w, kWmGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mm));
  // With 8 pixels hanging over each edge, 1936 - 16 = 1920 by 1056 - 16 = 1040 remain visible,
  // which is the work area.
  EXPECT_EQ(mm.maxPosition, (Point{-8, -8}));
  EXPECT_EQ(mm.maxSize, (Point{1936, 1056}));
  EXPECT_EQ(mm.minTrackSize, (Point{112, 38}));
  DestroyWindow(w);
}

// A title wider than its caption ends in "..." after as much of it as
// fits; one that fits is drawn whole, the same as in a wide caption.
TEST_F(DefWindowTest, ATitleTooWideForItsCaptionEndsInAnEllipsis) {
  TW_REQUIRE_DEJAVU();
  const uint32_t style = kWsOverlappedWindow | kWsVisible;
  const int32_t width = 300;
  const int32_t room = twtest::CaptionTextRoom(style, 0, width);
  const std::u16string wide = u"colorchart.dng - a title far wider than its caption";
  const std::u16string fits = u"colorchart.dng";
  // Both premises rest on measured text, so they are proved first: one title must overflow the
  // room and the other must fit.
  ASSERT_GT(twtest::CaptionTextWidth(wide), room);
  ASSERT_LT(twtest::CaptionTextWidth(fits), room);
  const WindowHandle w = MakeWindow(100, 100, width, 200, style, {}, wide);
  desk().PumpUntilIdle();

  const size_t cut = twtest::CaptionCutWithEllipsis(desk(), w, wide, style, 0);
  ASSERT_GT(cut, 3u) << "the caption reads as no cut title with dots";
  // What shows is no clipped text: the cut with its dots fits the room.
  EXPECT_LE(twtest::CaptionTextWidth(wide.substr(0, cut) + u"..."), room);

  EXPECT_EQ(twtest::CaptionCutWithEllipsis(desk(), w, fits, style, 0), 0u);
  const std::vector<uint32_t> narrow = twtest::CaptionPixels(desk(), w, style, 0, room);
  // The window grows to 900 wide, but the same first `room` columns are read again, so the added
  // caption space stays out of the comparison.
  SetWindowPos(w, WindowHandle{}, 0, 0, 3 * width, 200, kSwpNoMove | kSwpNoZOrder);
  (void)SetWindowTextW(w, fits);
  EXPECT_EQ(twtest::CaptionPixels(desk(), w, style, 0, room), narrow);
  DestroyWindow(w);
}

}  // namespace def_window_test
