/*
 * Plays scripted mouse and keyboard input into a desktop of test windows and checks which messages
 * their procedures log, in what order, and what the state calls answer. A typical test makes its
 * windows, pumps until idle so that creation messages are out of the way, clears the shared log,
 * runs a script and then queries the log. Log().answer lets a test reply in a window procedure's
 * place; it outlives the statement that sets it, so tests clear it before their windows go. The
 * expected numbers rest on the frame's size: a window at (100, 100) has its client origin at (108,
 * 130). The last test needs no desktop and checks the keyboard tables directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/ui/cursors.h"
#include "platform/ui/input.h"
#include "platform/ui/presentation.h"
#include "platform/ui/system_metrics.h"
#include "window_test_support.h"

namespace input_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::DeskTest;
using twtest::InOrder;
using twtest::Log;

using InputTest = DeskTest;

TEST_F(InputTest, AButtonIsPhysicallyDownWhileTheMoveAfterThePressIsHandled) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  Log().entries.clear();
  desk().RunScript(InputScript().MoveTo(200, 200).Press().MoveTo(210, 205).Release());
  const auto moves = Log().Of(kWmMouseMove);
  // Exactly two, so neither the press nor the release adds a move of its own.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_FALSE(moves[0].buttonDown);
  EXPECT_TRUE(moves[1].buttonDown) << "the release had not happened yet";
  EXPECT_TRUE(moves[1].wParam & kMkLButton);
  // The log holds client coordinates: 210 - 108 = 102 across and 205 - 130 = 75 down.
  EXPECT_EQ(XFromLParam(moves[1].lParam), 210 - 108);
  EXPECT_EQ(YFromLParam(moves[1].lParam), 205 - 130);
  // InOrder lets other messages stand between or around those listed: the first move is logged too
  // but not named here.
  EXPECT_TRUE(InOrder(Log().To(w), {kWmLButtonDown, kWmMouseMove, kWmLButtonUp}));
  // The high bit of the state means down, which makes the signed value negative; after the release
  // it must be clear.
  EXPECT_FALSE(GetAsyncKeyState(kVkLButton) < 0);
  DestroyWindow(w);
}

TEST_F(InputTest, ACapturedPressLeftOfTheClientHasANegativeX) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  // x = 103 lies on the left border (100 to 107), where a press would be a non-client one. Capture
  // sends it to w as a client message instead.
  SetCapture(w);
  Log().entries.clear();
  desk().RunScript(InputScript().MoveTo(103, 200).Click());
  const auto downs = Log().Of(kWmLButtonDown);
  ASSERT_EQ(downs.size(), 1u);
  // 103 - 108 = -5, so the coordinate must be read from its word as signed; read as unsigned it
  // would be 65531.
  EXPECT_EQ(XFromLParam(downs[0].lParam), -5);
  EXPECT_EQ(YFromLParam(downs[0].lParam), 70);
  EXPECT_EQ(Log().Count(kWmNcLButtonDown), 0u);
  ReleaseCapture();
  DestroyWindow(w);
}

TEST_F(InputTest, ControlWithALetterGivesItsControlCharacter) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  Log().entries.clear();
  // M is the 13th letter, so Control+M types 13 (0x0D), the same character that Return gives at
  // the end.
  desk().RunScript(InputScript().Chord({kVkControl, 'M'}).Text(u"Hi!").Key(kVkReturn));
  std::u16string typed;
  for (const auto& e : Log().Of(kWmChar)) typed += char16_t(e.wParam);
  EXPECT_EQ(typed, std::u16string(u"\x0D") + u"Hi!\x0D");
  DestroyWindow(w);
}

TEST_F(InputTest, KeyStateFollowsTheMessagesTakenAndAsyncStateTheKeys) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  std::vector<std::pair<bool, bool>> seen;  // (sync, async) of 'A' at each key message
  // Both states are sampled inside the window procedure, while the key message is being handled.
  // Returning nullopt leaves the message to its usual handling, so the key still has its normal
  // effect.
  Log().answer = [&](WindowHandle, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m == kWmKeyDown || m == kWmKeyUp)
      seen.push_back({GetKeyState('A') < 0, GetAsyncKeyState('A') < 0});
    return std::nullopt;
  };
  desk().RunScript(InputScript().KeyDown('A').KeyUp('A'));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(true, true));
  EXPECT_EQ(seen[1], std::make_pair(false, false));
  // The hook holds a reference to the local vector and would go on adding to it during the key
  // presses below.
  Log().answer = nullptr;
  // Caps lock toggles.
  desk().RunScript(InputScript().Key(kVkCapital));
  // The low bit is the toggle, apart from the high "down" bit, so it stays set after the key is
  // released.
  EXPECT_EQ(GetKeyState(kVkCapital) & 1, 1);
  Log().entries.clear();
  desk().RunScript(InputScript().Key('Q'));
  ASSERT_EQ(Log().Count(kWmChar), 1u);
  // Caps lock is still on from the script before, so Q without Shift types a capital.
  EXPECT_EQ(Log().Of(kWmChar)[0].wParam, u'Q');
  DestroyWindow(w);
}

TEST_F(InputTest, AltKeysBecomeSystemKeysAndTheirCharactersSystemCharacters) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  Log().entries.clear();
  desk().RunScript(InputScript().Chord({kVkMenu, 'X'}));
  // Alt is a system key itself, so the chord gives two downs and two ups, with the character
  // straight after X's down.
  EXPECT_TRUE(
      InOrder(Log().To(w), {kWmSysKeyDown, kWmSysKeyDown, kWmSysChar, kWmSysKeyUp, kWmSysKeyUp}));
  const auto down = Log().Of(kWmSysKeyDown);
  ASSERT_EQ(down.size(), 2u);
  // down[0] is Alt and down[1] is X; bit 29 says that Alt was held when the key went down.
  EXPECT_TRUE(uintptr_t(down[1].lParam) & (1u << 29)) << "the context bit";
  EXPECT_EQ(Log().Of(kWmSysChar)[0].wParam, u'x');
  DestroyWindow(w);
}

TEST_F(InputTest, DisabledWindowsGetNoInput) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const WindowHandle child = MakeChild(w, 10, 10, 50, 50);
  desk().PumpUntilIdle();
  EnableWindow(child, false);
  // EnableWindow sends the child a message of its own, which would spoil the check that the child
  // hears nothing, so the log is cleared after it.
  Log().entries.clear();
  // (20, 20) in the parent's client area, inside the child, which covers 10 to 59 both ways.
  desk().RunScript(InputScript().ClickAt(108 + 20, 130 + 20));
  EXPECT_EQ(Log().To(child).size(), 0u);
  EXPECT_EQ(Log().Of(kWmLButtonDown).at(0).window, w) << "the parent takes it";
  EnableWindow(w, false);
  Log().entries.clear();
  // (300, 300) is outside the child, so only w could take this click; the key checks that keyboard
  // input is held back as well.
  desk().RunScript(InputScript().ClickAt(300, 300).Key('A'));
  EXPECT_EQ(Log().Count(kWmLButtonDown), 0u);
  EXPECT_EQ(Log().Count(kWmKeyDown), 0u);
  DestroyWindow(w);
}

// A window waiting for its modal dialog: a press on it or on an enabled
// child of it is no input; its dialog comes forward and stays above it.
TEST_F(InputTest, APressOnADisabledTreeBringsItsDialogForward) {
  const WindowHandle owner = MakeWindow(100, 100, 400, 300);
  const WindowHandle child = MakeChild(owner, 10, 10, 50, 50);
  const WindowHandle dialog =
      MakeWindow(300, 150, 150, 100, kWsPopup | kWsCaption | kWsVisible, owner);
  const WindowHandle other = MakeWindow(600, 100, 200, 200);
  desk().PumpUntilIdle();
  EnableWindow(owner, false);
  // The press has to change the active window. Had the dialog been active already, the check after
  // the click would prove nothing.
  ASSERT_EQ(desk().Active(), other);
  ASSERT_TRUE(IsWindowEnabled(child));  // only its parent is disabled
  Log().entries.clear();
  desk().RunScript(InputScript().ClickAt(108 + 20, 130 + 20));
  EXPECT_EQ(Log().Count(kWmLButtonDown), 0u);
  EXPECT_EQ(Log().Count(kWmMouseActivate), 0u);
  EXPECT_EQ(desk().Active(), dialog);
  // However the owner is activated, the dialog stays above it.
  SetActiveWindow(owner);
  std::vector<WindowHandle> order;  // top first
  for (const PresentedWindow& p : PresentedWindows()) order.push_back(p.window);
  // Compares positions in the top-first list. A dialog missing from it would get the list's size
  // as its position and fail the check.
  EXPECT_LT(std::find(order.begin(), order.end(), dialog) - order.begin(),
            std::find(order.begin(), order.end(), owner) - order.begin());
  DestroyWindow(other);
  DestroyWindow(owner);
}

TEST_F(InputTest, AClickOnAnInactiveWindowActivatesItUnlessItSaysOtherwise) {
  const WindowHandle a = MakeWindow(0, 0, 300, 300);
  const WindowHandle b = MakeWindow(400, 0, 300, 300);
  desk().PumpUntilIdle();
  ASSERT_EQ(desk().Active(), b);
  Log().entries.clear();
  desk().RunScript(InputScript().ClickAt(100, 100));
  EXPECT_EQ(desk().Active(), a);
  EXPECT_EQ(desk().Focus(), a);
  // Activation and focus are settled before the press is delivered, so the handler of the button
  // message already finds its window active.
  EXPECT_TRUE(InOrder(Log().To(), {kWmMouseActivate, kWmNcActivate, kWmActivate, kWmSetFocus,
                                   kWmSetCursor, kWmLButtonDown}));
  EXPECT_TRUE(InOrder(Log().To(b), {kWmNcActivate, kWmActivate, kWmKillFocus}));
  // This answer activates the window but discards the press that did it. Only the press is
  // dropped: the release still arrives.
  Log().answer = [](WindowHandle, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m == kWmMouseActivate) return kMaActivateAndEat;
    return std::nullopt;
  };
  Log().entries.clear();
  desk().RunScript(InputScript().ClickAt(500, 100));
  EXPECT_EQ(desk().Active(), b);
  EXPECT_EQ(Log().Count(kWmLButtonDown), 0u) << "eaten";
  EXPECT_EQ(Log().Count(kWmLButtonUp), 1u);
  Log().answer = nullptr;
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(InputTest, SwappedButtonsSwapTheMessagesButNotThePhysicalState) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  // The call returns the setting it replaces, so false means the buttons were not swapped before.
  EXPECT_FALSE(SwapMouseButton(true));
  EXPECT_EQ(GetSystemMetrics(kSmSwapButton), 1);
  Log().entries.clear();
  bool physicalLeft = false;
  // The state is read between press and release, while the button is held; after the script it
  // would be up again.
  desk().RunScript(InputScript()
                       .MoveTo(200, 200)
                       .Press(MouseButton::kLeft)
                       .Check([&] { physicalLeft = GetAsyncKeyState(kVkLButton) < 0; })
                       .Release(MouseButton::kLeft));
  EXPECT_TRUE(physicalLeft);
  EXPECT_EQ(Log().Count(kWmRButtonDown), 1u);
  EXPECT_EQ(Log().Count(kWmLButtonDown), 0u);
  // The swap is a setting of the system and not of w, so destroying the window would not undo it.
  SwapMouseButton(false);
  DestroyWindow(w);
}

TEST_F(InputTest, DoubleClicksNeedTheClassStyleAndTheDoubleClickTime) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  Log().entries.clear();
  desk().RunScript(InputScript().MoveTo(200, 200).DoubleClick());
  // The second press comes as the double click message in place of a button down, so two presses
  // give one of each.
  EXPECT_EQ(Log().Count(kWmLButtonDblClk), 1u);
  EXPECT_EQ(Log().Count(kWmLButtonDown), 1u);
  Log().entries.clear();
  SetDoubleClickTime(200);
  // The wait is one past the limit of 200. The first press follows a double click at the same
  // point, yet it starts a new count and arrives as a plain down.
  desk().RunScript(InputScript().Click().Wait(201).Click());
  EXPECT_EQ(Log().Count(kWmLButtonDblClk), 0u);
  EXPECT_EQ(Log().Count(kWmLButtonDown), 2u);
  Log().entries.clear();
  // x = 110 is past the 8 pixel border and y = 105 is above the client's top at 130, so both
  // presses are non-client ones.
  desk().RunScript(InputScript().MoveTo(110, 105).DoubleClick());
  EXPECT_EQ(Log().Count(kWmNcLButtonDblClk), 1u) << "the caption always counts them";
  DestroyWindow(w);
}

TEST_F(InputTest, WheelAndXButtonsCarryTheirWords) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  SetWheelScrollLines(-1);
  uint32_t lines = 0;
  EXPECT_TRUE(SystemParametersInfo(kSpiGetWheelScrollLines, 0, &lines));
  // -1 read back as an unsigned 32-bit value has every bit set, which in Win32 means scrolling by
  // a page.
  EXPECT_EQ(lines, 0xFFFFFFFFu);
  Log().entries.clear();
  // Shift is held for the wheel only. -240 is two notches of 120, turned towards the user.
  desk().RunScript(
      InputScript().MoveTo(200, 210).KeyDown(kVkShift).Wheel(-240).KeyUp(kVkShift).Click(
          MouseButton::kX2));
  const auto wheel = Log().Of(kWmMouseWheel);
  ASSERT_EQ(wheel.size(), 1u);
  // The high word is the signed distance and the low word the keys held, so the two are read
  // separately.
  EXPECT_EQ(WheelDelta(wheel[0].wParam), -240);
  EXPECT_TRUE(LoWord(wheel[0].wParam) & kMkShift);
  // Unlike button and move messages, which would give 200 - 108 = 92 here.
  EXPECT_EQ(XFromLParam(wheel[0].lParam), 200) << "screen coordinates";
  const auto x = Log().Of(kWmXButtonDown);
  ASSERT_EQ(x.size(), 1u);
  // Both X buttons share one message; the high word tells them apart.
  EXPECT_EQ(HiWord(x[0].wParam), kXButton2);
  SetWheelScrollLines(3);
  DestroyWindow(w);
}

TEST_F(InputTest, CaptureChangesAreToldAndDisablingCancelsTheMode) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const WindowHandle other = MakeWindow(0, 0, 50, 50);
  SetCapture(w);
  Log().entries.clear();
  // The window that loses the capture is the one told. The log is read with no pumping in between,
  // so the message must be sent at once and not queued.
  SetCapture(other);
  EXPECT_EQ(Log().Of(kWmCaptureChanged).at(0).window, w);
  Log().entries.clear();
  EnableWindow(other, false);
  // The mode is cancelled and the capture given up before the window hears that it is disabled.
  EXPECT_TRUE(InOrder(Log().To(other), {kWmCancelMode, kWmCaptureChanged, kWmEnable}));
  EXPECT_FALSE(GetCapture());
  DestroyWindow(w);
  DestroyWindow(other);
}

TEST_F(InputTest, FocusMovesBetweenChildrenWithKillAndSetFocus) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const WindowHandle a = MakeChild(w, 0, 0, 10, 10);
  const WindowHandle b = MakeChild(w, 20, 0, 10, 10);
  SetFocus(a);
  Log().entries.clear();
  EXPECT_EQ(SetFocus(b), a);
  // Exactly two: w stays active throughout, so moving the focus between its children brings no
  // activation messages.
  ASSERT_EQ(Log().entries.size(), 2u);
  EXPECT_EQ(Log().entries[0].message, kWmKillFocus);
  EXPECT_EQ(Log().entries[0].window, a);
  // Each message names the other side: the kill carries the window gaining the focus, the set the
  // one that lost it.
  EXPECT_EQ(WindowFromParam(Log().entries[0].wParam), b);
  EXPECT_EQ(Log().entries[1].message, kWmSetFocus);
  EXPECT_EQ(WindowFromParam(Log().entries[1].wParam), a);
  // b holds the focus here. Its sibling a does not inherit it, and w stays active without any
  // window having the focus.
  DestroyWindow(b);
  EXPECT_FALSE(GetFocus()) << "the focus went with its window";
  EXPECT_EQ(GetActiveWindow(), w);
  DestroyWindow(w);
  EXPECT_FALSE(GetActiveWindow());
}

TEST_F(InputTest, DeactivatingTheApplicationTellsEveryWindow) {
  const WindowHandle a = MakeWindow(0, 0, 100, 100);
  // This style has no kWsVisible, so b is made hidden and a keeps the activation and the focus.
  const WindowHandle b = MakeWindow(0, 0, 100, 100, kWsOverlappedWindow);
  Log().entries.clear();
  DeactivateApplication();
  EXPECT_FALSE(IsApplicationActive());
  EXPECT_FALSE(GetActiveWindow());
  // The hidden window hears of it too, though only a had an activation to lose.
  EXPECT_EQ(Log().Of(kWmActivateApp).size(), 2u);
  EXPECT_TRUE(InOrder(Log().To(a), {kWmNcActivate, kWmActivate, kWmKillFocus, kWmActivateApp}));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(InputTest, TheCursorComesFromTheClassInsideAndTheFrameOutside) {
  WindowClass wc;
  wc.className = u"Beam";
  wc.proc = twtest::LoggingProc;
  wc.cursor = LoadCursorW(nullptr, NumericResourceKey(kIdcIBeam));
  ASSERT_NE(RegisterClassW(wc), 0);
  const WindowHandle w = CreateWindowExW(0, u"Beam", u"", kWsOverlappedWindow | kWsVisible, 100,
                                         100, 400, 300, {}, 0, nullptr, nullptr);
  desk().PumpUntilIdle();
  desk().RunScript(InputScript().MoveTo(300, 300));
  EXPECT_EQ(desk().CursorId(), kIdcIBeam);
  desk().RunScript(InputScript().MoveTo(300, 110));
  EXPECT_EQ(desk().CursorId(), kIdcArrow) << "the caption";
  desk().RunScript(InputScript().MoveTo(103, 250));
  EXPECT_EQ(desk().CursorId(), kIdcSizeWE) << "the left border";
  // Three pixels short of the window's corner at (500, 400), so within both the right and the
  // bottom border: the diagonal size cursor.
  desk().RunScript(InputScript().MoveTo(497, 397));
  EXPECT_EQ(desk().CursorId(), kIdcSizeNWSE);
  // A parent that answers WM_SETCURSOR decides for its children.
  const WindowHandle child = MakeChild(w, 0, 0, 100, 100);
  // Only w answers. The child covers (108, 130) to (207, 229), so the pointer at (120, 140) is
  // over it, and its default handling asks the parent first. The 1 ends the matter before a class
  // cursor is set.
  Log().answer = [&](WindowHandle h, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m == kWmSetCursor && h == w) {
      SetCursor(LoadCursorW(nullptr, NumericResourceKey(kIdcHand)));
      return 1;
    }
    return std::nullopt;
  };
  desk().RunScript(InputScript().MoveTo(120, 140));
  EXPECT_EQ(desk().CursorId(), kIdcHand);
  Log().answer = nullptr;
  DestroyWindow(child);
  DestroyWindow(w);
}

TEST(Keyboard, TheUsLayoutMapsKeysScanCodesAndCharacters) {
  struct Case {
    uint8_t vk;
    uint32_t scan;
    // 0 stands for no character. With Control a letter gives its place in the alphabet, A 1 and M
    // 13, and the brackets and backslash go on from 27.
    char16_t plain, shifted, control;
  } cases[] = {
      {'A', 30, u'a', u'A', 1},         {'M', 50, u'm', u'M', 13},
      {'1', 2, u'1', u'!', 0},          {kVkOem4, 26, u'[', u'{', 27},
      {kVkOem5, 43, u'\\', u'|', 28},   {kVkOem6, 27, u']', u'}', 29},
      {kVkReturn, 28, 13, 13, 10},      {kVkBack, 14, 8, 8, 127},
      {kVkSpace, 57, u' ', u' ', u' '}, {kVkOem7, 40, u'\'', u'"', 0},
      {kVkEscape, 1, 27, 27, 27},       {kVkF1, 59, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The codes are printed as int because a uint8_t would come out as a character. Scan code and
    // key are checked both ways.
    EXPECT_EQ(MapVirtualKeyW(c.vk, kMapVkVkToVsc), c.scan) << int(c.vk);
    EXPECT_EQ(MapVirtualKeyW(c.scan, kMapVkVscToVk), c.vk) << int(c.vk);
    EXPECT_EQ(CharFromKey(c.vk, false, false, false), c.plain) << int(c.vk);
    EXPECT_EQ(CharFromKey(c.vk, true, false, false), c.shifted) << int(c.vk);
    EXPECT_EQ(CharFromKey(c.vk, false, true, false), c.control) << int(c.vk);
  }
  // This mapping gives the key's capital letter whatever the shift state, unlike CharFromKey,
  // which gives a small one without Shift.
  EXPECT_EQ(MapVirtualKeyW('A', kMapVkVkToChar), uint32_t('A'));
  EXPECT_EQ(CharFromKey('A', true, false, true), u'a') << "shift undoes caps lock";
  uint8_t vk = 0;
  bool shift = false;
  // The reverse lookup gives the key and whether Shift is needed: '?' is the shifted character of
  // its key.
  EXPECT_TRUE(KeyFromChar(u'?', &vk, &shift));
  EXPECT_EQ(vk, kVkOem2);
  EXPECT_TRUE(shift);
  // The US layout has no key for this letter, so the lookup fails.
  EXPECT_FALSE(KeyFromChar(u'\u00e9', &vk, &shift));
}

}  // namespace input_test
