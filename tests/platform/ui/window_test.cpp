/*
 * Checks the window layer's observable behaviour: frame geometry, message order, ownership, class
 * rules, stacking, maximising, shapes and titles. Windows come from the fixture's MakeWindow and
 * MakeChild, and messages sent to them pass through LoggingProc into the one shared Log before
 * they are answered. Tests that look at a single call clear the log's entries just before it, so
 * creation messages don't count. InOrder accepts other messages in between, so it fixes relative
 * order, while Count and Of check exact numbers and parameters.
 */
#include <gtest/gtest.h>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "platform/ui/input.h"
#include "platform/ui/monitors.h"
#include "platform/ui/window_paint.h"
#include "window_test_support.h"

namespace window_test {

using namespace platform;
using twtest::DeskTest;
using twtest::InOrder;
using twtest::Log;

using WindowTest = DeskTest;

TEST_F(WindowTest, SizableCaptionedWindowHasItsClientInsideAnEightAndThirtyPixelFrame) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  ASSERT_TRUE(w);
  Rect wr, cr;
  ASSERT_TRUE(GetWindowRect(w, &wr));
  // The client rectangle is relative to itself, so it starts at 0,0. Its size is the window's less
  // the frame: 400 - 8 - 8 = 384 wide and 300 - 30 - 8 = 262 high.
  ASSERT_TRUE(GetClientRect(w, &cr));
  EXPECT_EQ(wr, (Rect{100, 100, 500, 400}));
  EXPECT_EQ(cr, (Rect{0, 0, 384, 262}));
  Point origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(origin, (Point{108, 130}));
  DestroyWindow(w);
}

TEST_F(WindowTest, NonClientInsetsFollowTheStyle) {
  struct Case {
    uint32_t style, exStyle;
    // Four thicknesses (left, top, right, bottom), not a position and size. The top is the side
    // border plus the caption: 8 + 22 = 30 for a sizable window, 3 + 22 = 25 for a fixed one, and
    // 8 + 16 = 24 for a tool window with its lower caption.
    Rect insets;
  } cases[] = {
      {kWsOverlappedWindow, 0, {8, 30, 8, 8}},
      {kWsCaption | kWsSysMenu, 0, {3, 25, 3, 3}},
      {kWsCaption | kWsThickFrame, kWsExToolWindow, {8, 24, 8, 8}},
      {kWsPopup | kWsBorder, 0, {1, 1, 1, 1}},
      {kWsPopup | kWsDlgFrame, 0, {3, 3, 3, 3}},
      {kWsPopup, 0, {0, 0, 0, 0}},
      {kWsChild, kWsExClientEdge, {2, 2, 2, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(NonClientInsets(c.style, c.exStyle), c.insets);
}

TEST_F(WindowTest, CreationSendsTheSystemsMessagesInOrder) {
  // Passing the style without kWsVisible keeps the window hidden, so no showing or activation is
  // mixed into the creation messages.
  const WindowHandle w = MakeWindow(100, 100, 400, 300, kWsOverlappedWindow);
  ASSERT_TRUE(w);
  EXPECT_TRUE(InOrder(Log().To(w), {kWmNcCreate, kWmNcCalcSize, kWmCreate, kWmSize, kWmMove}));
  const auto size = Log().Of(kWmSize);
  ASSERT_EQ(size.size(), 1u);
  // The size message carries the client's size, not the window's 400 by 300, and the move message
  // below carries the client's corner on the screen, 100 + 8 and 100 + 30.
  EXPECT_EQ(XFromLParam(size[0].lParam), 384);
  EXPECT_EQ(YFromLParam(size[0].lParam), 262);
  const auto move = Log().Of(kWmMove);
  EXPECT_EQ(XFromLParam(move[0].lParam), 108);
  EXPECT_EQ(YFromLParam(move[0].lParam), 130);
  EXPECT_FALSE(IsWindowVisible(w));
  DestroyWindow(w);
}

TEST_F(WindowTest, FirstShowActivatesTheApplicationAndFocusesTheWindow) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300, kWsOverlappedWindow);
  Log().entries.clear();
  ShowWindow(w, kSwShow);
  EXPECT_TRUE(InOrder(Log().To(w),
                      {kWmShowWindow, kWmActivateApp, kWmNcActivate, kWmActivate, kWmSetFocus}));
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(GetFocus(), w);
  EXPECT_TRUE(IsApplicationActive());
  DestroyWindow(w);
}

TEST_F(WindowTest, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  const WindowHandle top = MakeWindow(0, 0, 300, 200);
  const WindowHandle child = MakeChild(top, 10, 10, 100, 50);
  const WindowHandle grandchild = MakeChild(child, 5, 5, 20, 20);
  Log().entries.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // Only the two destruction messages are kept, with their windows, so the comparison is exact.
  // The walk goes down the tree for the first message and back up for the second, which means a
  // parent is still a window while its children finish.
  std::vector<std::pair<WindowHandle, uint32_t>> seen;
  for (const auto& e : Log().entries)
    if (e.message == kWmDestroy || e.message == kWmNcDestroy) seen.push_back({e.window, e.message});
  const std::vector<std::pair<WindowHandle, uint32_t>> expected = {
      {top, kWmDestroy},          {child, kWmDestroy},   {grandchild, kWmDestroy},
      {grandchild, kWmNcDestroy}, {child, kWmNcDestroy}, {top, kWmNcDestroy}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowTest, OwnedWindowsGoBeforeTheirOwner) {
  const WindowHandle owner = MakeWindow(0, 0, 300, 200);
  // For a popup the parent argument names an owner. The popup is not inside the owner's client
  // area, yet it is destroyed along with it.
  const WindowHandle owned = MakeWindow(50, 50, 100, 100, kWsPopup | kWsVisible, owner);
  EXPECT_EQ(GetWindow(owned, kGwOwner), owner);
  EXPECT_EQ(GetParent(owned), owner);  // a popup's owner
  Log().entries.clear();
  DestroyWindow(owner);
  const auto order = Log().To();
  const auto ownedGone = std::find(order.begin(), order.end(), kWmNcDestroy);
  // Must stop the test here if nothing was logged, because the next check indexes the first entry.
  ASSERT_NE(ownedGone, order.end());
  EXPECT_EQ(Log().Of(kWmNcDestroy)[0].window, owned);
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, StaleHandlesFailWithError1400AndPostsToThemVanish) {
  const WindowHandle w = MakeWindow(0, 0, 200, 100);
  // This message is never pumped, so it is still queued when the window is destroyed.
  ASSERT_TRUE(PostMessageW(w, kWmUser, 1, 2));
  DestroyWindow(w);
  // Clears the error so that the code read below can only come from the failing post.
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(w, kWmUser, 1, 2));
  EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
  Rect r;
  EXPECT_FALSE(GetWindowRect(w, &r));
  EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
  EXPECT_EQ(SendMessageW(w, kWmUser, 0, 0), 0);
  Msg m;
  EXPECT_FALSE(PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove)) << "the post died with it";
  // A new window in the same slot is not reached through the old handle.
  const WindowHandle again = MakeWindow(0, 0, 200, 100);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(IsWindow(again));
  DestroyWindow(again);
}

TEST_F(WindowTest, WindowWordsArePointerSizedAndTheProcedureCanBeSwapped) {
  const WindowHandle w = MakeWindow(0, 0, 200, 100);
  // The fixture's class asks for 16 extra bytes, which makes two 8-byte words at offsets 0 and 8.
  // The setter returns the previous value, 0 for a new window.
  EXPECT_EQ(SetWindowLongPtrW(w, 0, intptr_t(0x1234567887654321)), 0);
  EXPECT_EQ(GetWindowLongPtrW(w, 0), intptr_t(0x1234567887654321));
  EXPECT_EQ(SetWindowLongPtrW(w, 8, -5), 0);
  EXPECT_EQ(GetWindowLongPtrW(w, 8), -5);
  SetLastError(0);
  // Offset 16 is just past the last extra byte. The error code is what tells this 0 from a stored
  // 0.
  EXPECT_EQ(GetWindowLongPtrW(w, 16), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidIndex);
  // Offset 4 lies within the 16 bytes but straddles both words. As both are non-zero by now, a 0
  // shows a refusal and not data.
  EXPECT_EQ(GetWindowLongPtrW(w, 4), 0) << "words are read whole";
  SetWindowLongPtrW(w, kGwlpUserData, 0x4D77696E);
  EXPECT_EQ(GetWindowLongPtrW(w, kGwlpUserData), 0x4D77696E);

  // Static because a lambda passed as a plain window procedure cannot capture. The counter is
  // reset by hand since it would otherwise carry over if the test is repeated in one process.
  static intptr_t previous = 0;
  static int seen = 0;
  seen = 0;
  previous = SetWindowLongPtrW(w, kGwlpWndProc,
                               ProcToLong([](WindowHandle h, uint32_t m, WParam wp, LParam lp) {
                                 if (m == kWmUser) ++seen;
                                 return CallWindowProcW(previous, h, m, wp, lp);
                               }));
  EXPECT_EQ(previous, ProcToLong(twtest::LoggingProc));
  Log().entries.clear();
  SendMessageW(w, kWmUser, 0, 0);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(Log().Count(kWmUser), 1u) << "the subclass passed it on";
  const uint32_t style = uint32_t(GetWindowLongPtrW(w, kGwlStyle));
  EXPECT_TRUE(style & kWsVisible);
  EXPECT_TRUE(style & kWsThickFrame);
  DestroyWindow(w);
}

TEST_F(WindowTest, ClassesRegisterOnceAndStayWhileWindowsUseThem) {
  WindowClass wc;
  wc.className = u"testwindow";
  wc.proc = twtest::LoggingProc;
  // The fixture has already registered TestWindow, so the lower-case spelling is a duplicate.
  EXPECT_EQ(RegisterClassW(wc), 0) << "names ignore case";
  EXPECT_EQ(GetLastError(), kErrorClassAlreadyExists);
  const WindowHandle w = MakeWindow(0, 0, 100, 100);
  EXPECT_FALSE(UnregisterClassW(u"TestWindow", nullptr));
  EXPECT_EQ(GetLastError(), kErrorClassHasWindows);
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassW(u"TESTWINDOW", nullptr));
  EXPECT_FALSE(CreateWindowExW(0, u"TestWindow", u"", 0, 0, 0, 10, 10, {}, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), kErrorCannotFindWindowClass);
}

TEST_F(WindowTest, CreateFailsWhenNcCreateOrCreateRefuse) {
  for (uint32_t refusing : {kWmNcCreate, kWmCreate}) {
    // LoggingProc logs a message before it asks this answer, so refused messages still show up in
    // the log. Refusal differs by message: 0 for kWmNcCreate, -1 for kWmCreate. The lambda refers
    // to the loop variable, so it must be removed once the loop ends.
    Log().answer = [&](WindowHandle, uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (m == refusing) return refusing == kWmCreate ? -1 : 0;
      return std::nullopt;
    };
    Log().entries.clear();
    EXPECT_FALSE(MakeWindow(0, 0, 100, 100));
    EXPECT_EQ(Log().Count(kWmNcDestroy), 1u);
  }
  Log().answer = nullptr;
}

TEST_F(WindowTest, ZOrderAndWindowFromPoint) {
  const WindowHandle a = MakeWindow(0, 0, 300, 300);
  const WindowHandle b = MakeWindow(100, 100, 300, 300);
  EXPECT_EQ(desk().Windows().front(), b);
  // The windows overlap from 100 to 300 on both axes, so 150,150 lies in both and the front one
  // wins, while 50,50 lies only in the first.
  EXPECT_EQ(WindowFromPoint(Point{150, 150}), b);
  EXPECT_EQ(WindowFromPoint(Point{50, 50}), a);
  EXPECT_FALSE(WindowFromPoint(Point{1000, 1000}));
  BringWindowToTop(a);
  EXPECT_EQ(WindowFromPoint(Point{150, 150}), a);
  const WindowHandle child = MakeChild(a, 10, 10, 50, 50);
  Point p{20, 20};
  ClientToScreen(a, &p);
  EXPECT_EQ(WindowFromPoint(p), child);
  EnableWindow(child, false);
  EXPECT_EQ(WindowFromPoint(p), a) << "a disabled child gives its parent";
  // The zero position and size are ignored because of the two flags; only the stacking changes.
  SetWindowPos(b, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
  BringWindowToTop(a);
  EXPECT_EQ(desk().Windows().front(), b) << "a topmost window stays above";
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(WindowTest, EnumThreadWindowsWalksTopLevelWindowsInZOrder) {
  const WindowHandle a = MakeWindow(0, 0, 100, 100);
  const WindowHandle b = MakeWindow(0, 0, 100, 100);
  // A child that must not turn up in the enumeration, which covers top-level windows only.
  MakeChild(a, 0, 0, 10, 10);
  static std::vector<WindowHandle> seen;
  seen.clear();
  EXPECT_TRUE(EnumThreadWindows(
      CurrentThreadId(),
      [](WindowHandle h, LParam) {
        seen.push_back(h);
        return true;
      },
      0));
  EXPECT_EQ(seen, (std::vector<WindowHandle>{b, a}));
  seen.clear();
  // Returning false from the callback ends the walk after one window, and the call itself then
  // returns false.
  EXPECT_FALSE(EnumThreadWindows(
      CurrentThreadId(),
      [](WindowHandle h, LParam) {
        seen.push_back(h);
        return false;
      },
      0));
  EXPECT_EQ(seen.size(), 1u);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(WindowTest, MaximisingFillsTheWorkAreaAndRestoringPutsTheWindowBack) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  Log().entries.clear();
  ShowWindow(w, kSwShowMaximized);
  EXPECT_TRUE(IsZoomed(w));
  Point origin{0, 0};
  ClientToScreen(w, &origin);
  Rect cr;
  GetClientRect(w, &cr);
  // The caption and client fill the work area; the frame lies beyond it.
  EXPECT_EQ(origin, (Point{0, 22}));
  // The frame hangs 8 pixels outside the work area, so of the 30 at the top only 22 remain
  // visible, leaving 1040 - 22 = 1018 rows for the client.
  EXPECT_EQ(cr, (Rect{0, 0, 1920, 1040 - 22}));
  const auto sizes = Log().Of(kWmSize);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wParam, kSizeMaximized);
  WindowPlacement p;
  GetWindowPlacement(w, &p);
  // While maximised, the placement still holds the rectangle to which restoring returns.
  EXPECT_EQ(p.normalPosition, (Rect{100, 100, 500, 400}));
  ShowWindow(w, kSwRestore);
  Rect wr;
  GetWindowRect(w, &wr);
  EXPECT_EQ(wr, (Rect{100, 100, 500, 400}));
  EXPECT_EQ(Log().Of(kWmSize).back().wParam, kSizeRestored);
  DestroyWindow(w);
}

TEST_F(WindowTest, MaximisingOnASecondMonitorUsesItsWorkArea) {
  MonitorInfo left, right;
  left.monitor = Rect{0, 0, 1920, 1080};
  left.work = Rect{0, 0, 1920, 1040};
  right.monitor = Rect{1920, 0, 3200, 1024};
  right.work = Rect{1920, 0, 3200, 1024};
  SetMonitors({left, right});
  // Spans x from 2000 to 2400, entirely on the right monitor, which begins at 1920.
  const WindowHandle w = MakeWindow(2000, 100, 400, 300);
  ShowWindow(w, kSwShowMaximized);
  Rect wr;
  GetWindowRect(w, &wr);
  EXPECT_EQ(wr, (Rect{1920 - 8, -8, 3200 + 8, 1024 + 8}));
  DestroyWindow(w);
}

TEST_F(WindowTest, SetWindowPosSendsChangingChangedThenMoveAndSize) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  Log().entries.clear();
  SetWindowPos(w, WindowHandle{}, 120, 110, 500, 300, kSwpNoZOrder);
  EXPECT_TRUE(InOrder(
      Log().To(w), {kWmWindowPosChanging, kWmNcCalcSize, kWmWindowPosChanged, kWmMove, kWmSize}));
  Log().entries.clear();
  // The zero size is ignored here, so the client size stays the same and no frame calculation or
  // size message follows.
  SetWindowPos(w, WindowHandle{}, 130, 110, 0, 0, kSwpNoZOrder | kSwpNoSize);
  EXPECT_EQ(Log().Count(kWmSize), 0u) << "only moved";
  EXPECT_EQ(Log().Count(kWmMove), 1u);
  EXPECT_EQ(Log().Count(kWmNcCalcSize), 0u);
  DestroyWindow(w);
}

TEST_F(WindowTest, HugeWindowsKeepAClampedFramebuffer) {
  const WindowHandle w = MakeWindow(0, 0, 40000, 100, kWsPopup | kWsVisible);
  Rect wr;
  GetWindowRect(w, &wr);
  EXPECT_EQ(wr.Width(), 40000);
  desk().PumpUntilIdle();
  // The window keeps its full width, but only columns 0 to 16383 have pixels. The popup has no
  // frame, so column 0 is already client area, and pumping first lets the erase happen.
  EXPECT_EQ(desk().WindowPixel(w, 16383, 0), 0xFFFFFFu) << "erased white";
  EXPECT_EQ(desk().WindowPixel(w, 16384, 0), 0xFFFFFFFFu) << "beyond the framebuffer";
  DestroyWindow(w);
}

TEST_F(WindowTest, WindowShapesClipHitTestsAndTheScreen) {
  const WindowHandle w = MakeWindow(100, 100, 200, 200, kWsPopup | kWsVisible);
  desk().PumpUntilIdle();
  // The region is measured from the window's corner: its x range 0 to 100 is 100 to 200 on the
  // screen. So 250,150 misses although the window's rectangle reaches 300.
  SetWindowRgn(w, CreateRectRgn(0, 0, 100, 200), true);
  EXPECT_EQ(WindowFromPoint(Point{150, 150}), w);
  EXPECT_FALSE(WindowFromPoint(Point{250, 150}));
  const RegionHandle copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(w, copy), RegionKind::kSimple);
  DeleteObject(copy);
  // A null region removes the shape, and the whole rectangle is hit again.
  SetWindowRgn(w, RegionHandle{}, true);
  EXPECT_EQ(WindowFromPoint(Point{250, 150}), w);
  DestroyWindow(w);
}

TEST_F(WindowTest, TitlesTravelThroughTheTextMessages) {
  const WindowHandle w = MakeWindow(0, 0, 200, 100, kWsOverlappedWindow, {}, u"First");
  EXPECT_EQ(GetWindowTextW(w), u"First");
  EXPECT_TRUE(SetWindowTextW(w, u"Second"));
  EXPECT_EQ(GetWindowTextLengthW(w), 6);
  // Reads the title from the desk's side, to show that the change reached it and not only the
  // window's own text.
  EXPECT_EQ(desk().Title(w), u"Second");
  DestroyWindow(w);
}

}  // namespace window_test
