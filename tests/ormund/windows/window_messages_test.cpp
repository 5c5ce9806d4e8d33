// Native messages reaching a framework window's handlers on the desk:
// signed mouse points, the wheel, key routing with repeat counting and
// swallowed characters, the close keys, Enter and Escape, size limits, the
// resize and move notifications, trackers and painting.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/core/CTrackerBase.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/tools/CColor.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindowParts.h"
#include "ormund/windows/window/WindowMessageState.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"
#include "tests/ormund/windows/window_fixture.h"
#include "tests/test_start.h"

namespace window_messages_test {

using namespace Ormund;
using windowtest::kSizableDocument;
using windowtest::TestButton;
using windowtest::WindowFixture;

using platform::kVkControl, platform::kVkF4, platform::kVkMenu;

// A window that records the points of mouse moves, its notifications and
// the key-downs left to default processing, and answers its own minimum
// size.
class RecordingWindow : public CWindow {
 public:
  RecordingWindow(CExecutable* parent, int32_t style, uint32_t features)
      : CWindow(parent, style, features, CWindowState(), CObjID(), false) {}
  // Notes the point first and then passes the event on, so the window still handles the move as
  // usual.
  void DispatchMouseMoved(const CMouseEvent& event) override {
    moves.push_back(event.GetPoint());
    CWindow::DispatchMouseMoved(event);
  }
  // Notes the value and leaves the answer to CWindow, so the window's normal handling of its own
  // notifications still runs under test.
  bool DoValue(CValueMessage* message) override {
    if (message->GetKind() == FrameworkIDs().fWindowResize) resizes.push_back(message->GetValue());
    if (message->GetKind() == FrameworkIDs().fWindowMove) moves2.push_back(message->GetValue());
    return CWindow::DoValue(message);
  }
  // Both limits come from plain fields, so a test can change them on an open window and the next
  // size query gets the new values.
  CPoint GetMinimumSize() const override { return minimum; }
  CPoint GetMaximumSize() const override { return maximum; }
  // A key nobody handled goes on to the system.
  LResult DefaultProcessing(const Record& r) override {
    if (r.message == platform::kWmKeyDown) ++unhandledKeyDowns;
    return CWindow::DefaultProcessing(r);
  }
  std::vector<CPoint> moves;
  std::vector<uint32_t> resizes;
  // Values of the window's move notifications, in order of arrival; the similarly named moves
  // holds mouse points.
  std::vector<uint32_t> moves2;
  CPoint minimum{16, 16};
  // The largest 32-bit signed value, which amounts to no limit until a test sets a smaller one.
  CPoint maximum{0x7FFFFFFF, 0x7FFFFFFF};
  int unhandledKeyDowns = 0;
};

// A pane that takes the target, records keys, wheel steps and draws.
class ProbePane : public CPane {
 public:
  ProbePane(CWindow& window, const CRect& frame)
      : CPane(nullptr, frame, kView_Bullseye, kBind_Fixed) {
    window.AppendChild(this);
  }
  // Adds one entry to keys and one to repeats per message, so equal indexes belong together until
  // a test clears just one of them. The returned handleKeys tells the window whether the key was
  // used, which decides what happens to the character that follows.
  bool DoKey(CKeyboardMessage* message) override {
    keys.push_back(message->GetKind());
    repeats.push_back(message->IsAutoRepeat());
    return handleKeys;
  }
  // Keeps the last step only, so a test must check the fields before it sends the next wheel
  // message. Returning true ends the search for a view that scrolls.
  bool DoWheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) override {
    wheelAxis = axis;
    wheelAmount = amount;
    wheelModifiers = event.GetModifiers().GetFlags();
    return true;
  }
  void Draw(const CDrawArea& area) override {
    ++draws;
    CPane::Draw(area);
  }
  std::vector<CObjID> keys;
  std::vector<bool> repeats;
  bool handleKeys = true;
  int32_t wheelAxis = 0;
  int32_t wheelAmount = 0;
  uint32_t wheelModifiers = 0;
  int draws = 0;
};

class WindowMessages : public WindowFixture {
 protected:
  // The repeat record and the handled flag live outside the window and outlast it. Without the
  // reset, a key left down by an earlier test would count as held here, or the first character
  // could be swallowed.
  WindowMessages() {
    KeyRepeatRecord() = CKeyRepeatRecord();
    LastKeyHandled() = false;
  }
  // The client area ends up at (100, 100) and is 300 by 200, so client point (15, 15) is screen
  // point (115, 115). Tests with fixed coordinates rely on this. Setting the rectangle also sends
  // resize and move notifications, so tests that count those must clear the lists first.
  RecordingWindow& OpenRecording(int32_t style = kWin_Document,
                                 uint32_t features = kSizableDocument | kWin_CanBullseye) {
    auto& w = MakeOwn<RecordingWindow>(&harness.App(), style, features);
    w.Open();
    w.SetClientRect(CRect(100, 100, 400, 300));
    return w;
  }
  // SendMessageW returns after the window has handled the message, so a test can check the effects
  // on the next line without pumping the queue.
  platform::LResult Send(CWindow& w, uint32_t message, platform::WParam wParam,
                         platform::LParam lParam) {
    return platform::SendMessageW(w.GetHandle(), message, wParam, lParam);
  }
};

TEST_F(WindowMessages, MousePointsAreSignedSixteenBitValues) {
  RecordingWindow& w = OpenRecording();
  platform::SetCapture(w.GetHandle());
  // The low word holds -5 as 0xFFFB. Read as unsigned it would be 65531; a captured mouse left of
  // or above the client area really gives such points.
  Send(w, platform::kWmMouseMove, 0, platform::MakeLParam(-5, 12));
  platform::ReleaseCapture();
  ASSERT_EQ(w.moves.size(), 1u);
  EXPECT_EQ(w.moves[0], CPoint(-5, 12));
}

TEST_F(WindowMessages, WheelWithPageScrollingStepsOneLineAsPages) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new ProbePane(w, CRect(10, 10, 200, 150));
  // The setting -1 asks for a page per notch instead of a number of lines.
  platform::SetWheelScrollLines(-1);
  struct Case {
    uint32_t keys;
    int32_t delta;
    int32_t axis;
    int32_t amount;
    uint32_t modifiers;  // of interest: shift 0x8, control 0x4, pages 0x40
  };
  // One notch is a delta of 120. Turning forward gives a negative amount, so 120 becomes -1 and
  // -240 becomes 2. Shift changes the axis from 2 to 1 and adds its own bit: 0x40 | 0x8 = 0x48.
  const Case cases[] = {
      {0, 120, 2, -1, 0x40},
      {platform::kMkShift, 120, 1, -1, 0x48},
      {0, -240, 2, 2, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The key flags go in the low word and the delta in the high word. Wheel points are in screen
    // coordinates: the pane covers (110, 110) to (300, 250), so (150, 150) hits it.
    Send(w, platform::kWmMouseWheel, platform::MakeWParam(c.keys, c.delta),
         platform::MakeLParam(150, 150));
    EXPECT_EQ(pane->wheelAxis, c.axis);
    EXPECT_EQ(pane->wheelAmount, c.amount);
    // The mask 0x4C is 0x8 | 0x4 | 0x40, so other modifier bits cannot disturb the comparison.
    EXPECT_EQ(pane->wheelModifiers & 0x4C, c.modifiers);
  }
  // Three lines a notch; Control scrolls pages again.
  platform::SetWheelScrollLines(3);
  Send(w, platform::kWmMouseWheel, platform::MakeWParam(0, 120), platform::MakeLParam(150, 150));
  EXPECT_EQ(pane->wheelAmount, -3);
  EXPECT_EQ(pane->wheelModifiers & 0x40, 0u);
  Send(w, platform::kWmMouseWheel, platform::MakeWParam(platform::kMkControl, 120),
       platform::MakeLParam(150, 150));
  // With Control the three lines no longer count: a notch is one page, and the modifiers carry
  // both the control and the page bit.
  EXPECT_EQ(pane->wheelAmount, -1);
  EXPECT_EQ(pane->wheelModifiers & 0x44, 0x44u);
}

TEST_F(WindowMessages, ACharacterAfterAHandledKeyDownIsSwallowed) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new ProbePane(w, CRect(10, 10, 60, 40));
  ASSERT_TRUE(pane->BecomeTarget(true));
  const auto& ids = FrameworkIDs();
  Send(w, platform::kWmKeyDown, 'A', 0);
  Send(w, platform::kWmChar, 'a', 0);
  // The pane handled the key-down, so the 'a' that came after it must not show up in the list.
  EXPECT_EQ(pane->keys, (std::vector<CObjID>{ids.fKeyDown}));
  Send(w, platform::kWmKeyUp, 'A', 0);
  Send(w, platform::kWmChar, 'a', 0);
  // The pane handled the key-up as well, yet this character arrives: only a handled key-down
  // swallows, and the key-up ends it.
  EXPECT_EQ(pane->keys, (std::vector<CObjID>{ids.fKeyDown, ids.fKeyUp, ids.fKeyChar}));
  // An unhandled key-down lets its character through.
  pane->handleKeys = false;
  pane->keys.clear();
  Send(w, platform::kWmKeyDown, 'B', 0);
  Send(w, platform::kWmChar, 'b', 0);
  // The same two messages as at the start of the test; the only difference is that DoKey now
  // answers false.
  EXPECT_EQ(pane->keys, (std::vector<CObjID>{ids.fKeyDown, ids.fKeyChar}));
}

TEST_F(WindowMessages, AHeldKeyRepeatsAfterItsFirstKeyDown) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new ProbePane(w, CRect(10, 10, 60, 40));
  ASSERT_TRUE(pane->BecomeTarget(true));
  // Each message has an lParam of 0, so nothing in it says that the key was already down. The
  // repeat must come from comparing the key with the record of the last one.
  for (int i = 0; i < 3; ++i) Send(w, platform::kWmKeyDown, 'X', 0);
  Send(w, platform::kWmKeyDown, 'Y', 0);
  EXPECT_EQ(pane->repeats, (std::vector<bool>{false, true, true, false}));
  // Another key replaces the record and starts again at 1, which is why the fourth entry above is
  // false although X was not released.
  EXPECT_EQ(KeyRepeatRecord().key, platform::WParam('Y'));
  EXPECT_EQ(KeyRepeatRecord().count, 1u);
  Send(w, platform::kWmKeyUp, 'Y', 0);
  // The key-up sets the count to 0, so the next press of the same key counts as a first one.
  EXPECT_EQ(KeyRepeatRecord().count, 0u);
  Send(w, platform::kWmKeyDown, 'Y', 0);
  EXPECT_FALSE(pane->repeats.back());
}

TEST_F(WindowMessages, TheCloseKeyDependsOnTheParentHandle) {
  CWindow& document = Make(kWin_Document, kSizableDocument);
  document.Open();
  // The three windows cover the cases: the palette has a parent handle, the document has none, and
  // the dialog has no close box because its features lack kWin_CanClose.
  CWindow& palette = Make(kWin_Palette, kWin_CanClose, CWindowState(), &document);
  palette.Open();
  CWindow& fixed = Make(kWin_Dialog, kWin_CanMove);
  fixed.Open();
  ASSERT_TRUE(palette.GetParentHandle());
  ASSERT_FALSE(document.GetParentHandle());
  ASSERT_FALSE(fixed.GetWindowFlags() & kWindowHasCloseBox);
  struct Case {
    CWindow* window;
    uint8_t modifier;  // held while F4 goes down
    bool closes;
  };
  // With a parent handle Control+F4 closes, without one Alt+F4 does, and the other modifier does
  // nothing. The dialog refuses both, since it has no close box.
  const Case cases[] = {
      {&palette, kVkMenu, false},  {&document, kVkControl, false}, {&fixed, kVkMenu, false},
      {&fixed, kVkControl, false}, {&palette, kVkControl, true},   {&document, kVkMenu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "modifier " << int(c.modifier));
    bool handled = false;
    // The script holds the modifier on the desk's keyboard while the check runs, and releases it
    // afterwards so that it does not leak into the next case.
    Desk().RunScript(platform::testing::InputScript()
                         .KeyDown(c.modifier)
                         .Check([&] {
                           CKeyboardMessage f4(platform::kWmKeyDown, kVkF4, 0, false);
                           // Clears the done flag so that it can only come from this key. The
                           // message is built inside the check because the modifier is down only
                           // at that point of the script.
                           c.window->SetDone(false);
                           // Both conditions count: the key must be reported as handled and must
                           // have marked the window as done. The window itself stays open, so
                           // later cases can use it again.
                           handled = c.window->DoKey(&f4) && c.window->IsDone();
                         })
                         .KeyUp(c.modifier));
    EXPECT_EQ(handled, c.closes);
  }
}

TEST_F(WindowMessages, EnterPressesTheFocusedButtonUnlessItCancels) {
  RecordingWindow& w = OpenRecording();
  auto* ok = new TestButton(w, CRect(10, 10, 60, 30), true);
  auto* cancel = new TestButton(w, CRect(70, 10, 120, 30), true);
  auto* other = new TestButton(w, CRect(130, 10, 180, 30), true);
  w.MarkDefaultButton(ok);
  w.MarkCancelButton(cancel);
  // The target is a push button that is neither default nor cancel, so Enter must press it and
  // leave the default button alone.
  ASSERT_TRUE(other->BecomeTarget(true));
  Send(w, platform::kWmKeyDown, 0x0D, 0);
  EXPECT_EQ(other->presses, 1);
  EXPECT_EQ(ok->presses, 0);
  ASSERT_TRUE(cancel->BecomeTarget(true));
  Send(w, platform::kWmKeyDown, 0x0D, 0);
  // With the cancel button as target Enter goes to the default button instead, so Enter does not
  // cancel by way of the focus.
  EXPECT_EQ(ok->presses, 1);
  EXPECT_EQ(cancel->presses, 0);
  // Escape presses the cancel button.
  Send(w, platform::kWmKeyUp, 0x0D, 0);
  // Escape acts as a character here, not as a key-down. The key-up before it ends the swallowing
  // that the handled Enter started; without it this character could be dropped.
  Send(w, platform::kWmChar, 0x1B, 0);
  EXPECT_EQ(cancel->presses, 1);
}

TEST_F(WindowMessages, SizeLimitsStayWithinOneAndTheLargestTrackSize) {
  auto& w = MakeOwn<RecordingWindow>(&harness.App(), kWin_ToolPopup, 0u);
  // Set before Open so that size queries sent while the native window is being created already get
  // this minimum.
  w.minimum = CPoint(0, 0);
  w.Open();
  // Without a frame nothing is added to the minimum of 0, so the lower bound of 1 below has to
  // come from the limit itself.
  ASSERT_EQ(w.GetWindowFrameInsets(), CRect());
  platform::MinMaxInfo info;
  info.maxSize = {1000, 800};
  // 40000 does not fit a signed 16-bit value and must come down to 32767 or less; 16400 is already
  // below that.
  info.maxTrackSize = {40000, 16400};
  Send(w, platform::kWmGetMinMaxInfo, 0, reinterpret_cast<platform::LParam>(&info));
  EXPECT_GE(info.minTrackSize.x, 1);
  EXPECT_GE(info.minTrackSize.y, 1);
  EXPECT_LE(info.maxTrackSize.x, 32767);
  EXPECT_LE(info.maxTrackSize.y, 32767);
  // A limited window's maximised and tracked sizes stop at its maximum.
  w.maximum = CPoint(500, 400);
  Send(w, platform::kWmGetMinMaxInfo, 0, reinterpret_cast<platform::LParam>(&info));
  // The same structure goes in again: its maximised size of 1000 by 800 is cut to the window's
  // maximum, and as there is no frame the client maximum is the whole size.
  EXPECT_EQ(info.maxSize.x, 500);
  EXPECT_EQ(info.maxSize.y, 400);
  EXPECT_EQ(info.maxTrackSize.x, 500);
  EXPECT_EQ(info.maxTrackSize.y, 400);
  // The minimum client size grows by the frame.
  RecordingWindow& framed = OpenRecording();
  const CRect insets = framed.GetWindowFrameInsets();
  platform::MinMaxInfo framedInfo;
  framedInfo.maxTrackSize = {3000, 3000};
  Send(framed, platform::kWmGetMinMaxInfo, 0, reinterpret_cast<platform::LParam>(&framedInfo));
  // With insets of 8, 30, 8 and 8 this asks for at least 16+8+8 = 32 across and 16+30+8 = 54 down.
  // The insets are read from the window, so the check holds for other frames too.
  EXPECT_GE(framedInfo.minTrackSize.x, 16 + insets.left + insets.right);
  EXPECT_GE(framedInfo.minTrackSize.y, 16 + insets.top + insets.bottom);
}

TEST_F(WindowMessages, ACodeResizeSendsBeginStepEndAndDone) {
  RecordingWindow& w = OpenRecording();
  // Drops the notifications that OpenRecording caused when it set the client rectangle.
  w.resizes.clear();
  w.SetSize(250, 150);
  // A change made by code runs through the whole sequence of begin 6, step 7, end 8 and done 2,
  // just as a drag does, so handlers need not tell the two apart. The move below gives the same
  // values.
  EXPECT_EQ(w.resizes, (std::vector<uint32_t>{6, 7, 8, 2}));
  w.moves2.clear();
  w.MoveBy(CPoint(10, 0));
  EXPECT_EQ(w.moves2, (std::vector<uint32_t>{6, 7, 8, 2}));
}

TEST_F(WindowMessages, ACaptionDragSendsOneBeginStepsAndOneEnd) {
  RecordingWindow& w = OpenRecording();
  w.moves2.clear();
  const CRect frame = w.GetFrameRect();
  // The point lies within the 30 pixel top inset, 10 pixels down, and so in the caption. That
  // makes the press start a move rather than a resize or a click in the client area.
  const int32_t x = frame.left + 60;
  const int32_t y = frame.top + 10;
  Desk().RunScript(platform::testing::InputScript()
                       .MoveTo(x, y)
                       .Press()
                       .MoveTo(x + 10, y + 5)
                       .MoveTo(x + 20, y + 10)
                       .Release());
  // At least begin, one step, end and done. It is an ASSERT because the index size() - 2 below
  // needs a list that long.
  ASSERT_GE(w.moves2.size(), 4u);
  EXPECT_EQ(w.moves2.front(), 6u);
  EXPECT_EQ(std::count(w.moves2.begin(), w.moves2.end(), 6u), 1);
  EXPECT_EQ(std::count(w.moves2.begin(), w.moves2.end(), 8u), 1);
  EXPECT_EQ(w.moves2[w.moves2.size() - 2], 8u);
  EXPECT_EQ(w.moves2.back(), 2u);
  // The number of steps is left open, since it depends on how many mouse moves the drag turns into
  // notifications; begin and end are counted exactly.
  EXPECT_GE(std::count(w.moves2.begin(), w.moves2.end(), 7u), 1);
  EXPECT_FALSE(w.IsMoving());
}

// While it starts, sends a mouse move and a cursor request to its window.
class ProbingTracker : public CTracker {
 public:
  ProbingTracker(CView* view, RecordingWindow& window) : CTracker(view, 0), fWindow(window) {}
  // The messages are sent from inside the start hook, so the window handles them while the tracker
  // counts as running.
  bool StartTracking() override {
    const platform::WindowHandle h = fWindow.GetHandle();
    platform::SendMessageW(h, platform::kWmMouseMove, 0, platform::MakeLParam(20, 20));
    // A cursor request carries the window in wParam and the hit-test code in the low word of
    // lParam. The client area code is used because there the window would otherwise choose the
    // cursor itself.
    cursorAnswer = platform::SendMessageW(h, platform::kWmSetCursor, platform::HandleToParam(h),
                                          platform::MakeLParam(platform::kHtClient, 0));
    return false;
  }
  RecordingWindow& fWindow;
  platform::LResult cursorAnswer = 0;
};

TEST_F(WindowMessages, WhileATrackerRunsMovesAreIgnoredAndTheCursorStays) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new ProbePane(w, CRect(10, 10, 60, 40));
  ProbingTracker tracker(pane, w);
  CMouseButtonEvent press(CPoint(115, 115), CModifierKeys(), 0, PrimaryMouseButtonID(),
                          FrameworkIDs().fMouseDown);
  tracker.Track(press);
  EXPECT_TRUE(w.moves.empty());
  // A non-zero answer tells the system that the cursor is settled, so it does not put the class
  // cursor back while the tracker runs.
  EXPECT_EQ(tracker.cursorAnswer, 1);
  // Without a tracker the move reaches the view tree.
  Send(w, platform::kWmMouseMove, 0, platform::MakeLParam(20, 20));
  // The same message as the tracker sent, so the empty list above was due to the tracker and not
  // to the point or the window.
  EXPECT_EQ(w.moves.size(), 1u);
}

// While it starts, presses the right button in its window.
class PressedTracker : public CTracker {
 public:
  PressedTracker(CView* view, uint32_t options, RecordingWindow& window)
      : CTracker(view, options), fWindow(window) {}
  // The right button goes down in client coordinates at (20, 30), from inside the start hook, so
  // the tracker is running when the window gets it.
  bool StartTracking() override {
    platform::SendMessageW(fWindow.GetHandle(), platform::kWmRButtonDown, 0,
                           platform::MakeLParam(20, 30));
    return false;
  }
  // Keeps the button and the point as they arrive, so the test can check how the native message
  // was translated.
  bool HandleMouseDown(const CMouseButtonEvent& event) override {
    presses.push_back({event.GetButton(), event.GetPoint()});
    return true;
  }
  RecordingWindow& fWindow;
  std::vector<std::pair<CObjID, CPoint>> presses;
};

TEST_F(WindowMessages, APressGoesToTheRunningTrackerOnlyWhenItTakesPresses) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new ProbePane(w, CRect(10, 10, 60, 40));
  const CMouseButtonEvent start(CPoint(115, 115), CModifierKeys(), 0, PrimaryMouseButtonID(),
                                FrameworkIDs().fMouseDown);
  PressedTracker taking(pane, kTrack_MouseDowns, w);
  taking.Track(start);
  // In screen coordinates.
  ASSERT_EQ(taking.presses.size(), 1u);
  // The native right button must arrive as the framework's context button, not as the primary
  // button that started the tracking.
  EXPECT_EQ(taking.presses[0].first, ContextMouseButtonID());
  CPoint screen(20, 30);
  screen += w.GetClientOrigin();
  // The tracker works in screen coordinates, so the client point (20, 30) must arrive as (120,
  // 130) with the client origin at (100, 100).
  EXPECT_EQ(taking.presses[0].second, screen);
  // Without kTrack_MouseDowns the press must not reach the tracker, although the same message is
  // sent at the same moment.
  PressedTracker other(pane, 0, w);
  other.Track(start);
  EXPECT_TRUE(other.presses.empty());
}

// Takes presses and keys; once its loop has finished, its last hook gets a
// press and a key in its window (as a popup it opens there would).
class FinishedTracker : public CTracker {
 public:
  // Asks for both presses and keys, so if neither arrives it is because the tracker has finished
  // and not because of its options.
  FinishedTracker(CView* view, RecordingWindow& window)
      : CTracker(view, kTrack_MouseDowns | kTrack_Keys), fWindow(window) {}
  void TrackingDone() override {
    // Records that the tracker had stopped running before the two messages are sent; otherwise the
    // test would prove nothing about a finished one.
    finishedFirst = !IsRunning();
    const platform::WindowHandle h = fWindow.GetHandle();
    platform::SendMessageW(h, platform::kWmRButtonDown, 0, platform::MakeLParam(20, 30));
    platform::SendMessageW(h, platform::kWmKeyDown, 'A', 1);
  }
  bool HandleMouseDown(const CMouseButtonEvent&) override {
    ++presses;
    return true;
  }
  bool HandleKey(CKeyboardMessage*) override {
    ++keys;
    return true;
  }
  RecordingWindow& fWindow;
  bool finishedFirst = false;
  int presses = 0;
  int keys = 0;
};

TEST_F(WindowMessages, AFinishedTrackerTakesNoFurtherPressOrKey) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new ProbePane(w, CRect(10, 10, 60, 40));
  // The button is not down: the loop's first pass finishes it.
  FinishedTracker tracker(pane, w);
  tracker.Track(CMouseButtonEvent(CPoint(115, 115), CModifierKeys(), 0, PrimaryMouseButtonID(),
                                  FrameworkIDs().fMouseDown));
  // The flag starts as false, so this also fails if the last hook was not called and no message
  // was sent. The two zero counts would then mean nothing, hence ASSERT.
  ASSERT_TRUE(tracker.finishedFirst);
  EXPECT_EQ(tracker.presses, 0);
  EXPECT_EQ(tracker.keys, 0);
}

// While it starts, presses a key in its window.
class KeyedTracker : public CTracker {
 public:
  KeyedTracker(CView* view, uint32_t options, RecordingWindow& window)
      : CTracker(view, options), fWindow(window) {}
  // Sends the key from inside the start hook, while the tracker is running. The view and the
  // options given to the constructor then decide who gets it.
  bool StartTracking() override {
    platform::SendMessageW(fWindow.GetHandle(), platform::kWmKeyDown, 'A', 1);
    return false;
  }
  bool HandleKey(CKeyboardMessage*) override {
    ++keys;
    return true;
  }
  RecordingWindow& fWindow;
  int keys = 0;
};

TEST_F(WindowMessages, WhileATrackerRunsAKeyReachesItOrNobody) {
  RecordingWindow& w = OpenRecording();
  auto* target = new ProbePane(w, CRect(10, 10, 60, 40));
  auto* other = new ProbePane(w, CRect(70, 10, 120, 40));
  ASSERT_TRUE(target->BecomeTarget(true));
  // A tracker gets the key if it asked for keys and its view is the target or it has no view. With
  // another view, or without kTrack_Keys, the key goes to nobody, not even to the target.
  const struct {
    const char* what;
    CView* view;
    uint32_t options;
    int trackerKeys;
  } cases[] = {
      {"wants keys, its view is the target", target, kTrack_Keys, 1},
      {"wants keys, without a view", nullptr, kTrack_Keys, 1},
      {"wants keys, another view is the target", other, kTrack_Keys, 0},
      {"takes no keys", target, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The window and panes are shared by the cases, so the target's list and the counter start
    // afresh in each one. The other pane's list is not cleared, as it has to stay empty
    // throughout.
    target->keys.clear();
    w.unhandledKeyDowns = 0;
    KeyedTracker tracker(c.view, c.options, w);
    tracker.Track(CMouseButtonEvent(CPoint(115, 115), CModifierKeys(), 0, PrimaryMouseButtonID(),
                                    FrameworkIDs().fMouseDown));
    EXPECT_EQ(tracker.keys, c.trackerKeys);
    // A key the tracker does not take goes to no view, and is unhandled.
    EXPECT_TRUE(target->keys.empty());
    EXPECT_TRUE(other->keys.empty());
    // A key the tracker takes must not reach default processing, and one it refuses must get there
    // exactly once.
    EXPECT_EQ(w.unhandledKeyDowns, c.trackerKeys == 0 ? 1 : 0);
  }
}

TEST_F(WindowMessages, PaintingCollectsTheUpdateRegionAndDrawsThroughTheContext) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new ProbePane(w, CRect(10, 10, 60, 40));
  // Paints whatever opening left pending, so that the count from here on belongs to the rectangles
  // invalidated below.
  platform::UpdateWindow(w.GetHandle());
  pane->draws = 0;
  // In client coordinates, and wholly within the pane's (10, 10) to (60, 40).
  const platform::Rect inside{20, 20, 30, 30};
  platform::InvalidateRect(w.GetHandle(), &inside, false);
  platform::UpdateWindow(w.GetHandle());
  // UpdateWindow paints before it returns, so the count can be checked at once: one update gives
  // one draw.
  EXPECT_EQ(pane->draws, 1);
  platform::Rect left;
  // Painting has to validate the region as well. If it stayed invalid, the system would go on
  // asking for the same paint.
  EXPECT_FALSE(platform::GetUpdateRect(w.GetHandle(), &left, false));
  // A region away from the pane draws the window only.
  const platform::Rect away{200, 150, 220, 170};
  platform::InvalidateRect(w.GetHandle(), &away, false);
  platform::UpdateWindow(w.GetHandle());
  // Still 1 from the first update: the rectangle does not touch the pane, so drawing the window
  // skips it.
  EXPECT_EQ(pane->draws, 1);
}

// Fills itself with one colour.
class FillPane : public CPane {
 public:
  FillPane(CWindow& window, const CRect& frame)
      : CPane(nullptr, frame, kView_Bullseye, kBind_Fixed) {
    window.AppendChild(this);
  }
  // The colour is read at drawing time, so a change of red appears on the screen only after the
  // pane has been drawn again.
  void Draw(const CDrawArea& area) override {
    CInk ink(CColor::ConstructFromRGB(red, 0x40, 0x80));
    area.GetPort()->PaintRect(area.GetBoundsRect(), ink);
  }
  uint8_t red = 0x10;
};

TEST_F(WindowMessages, ADeferredRedrawReachesTheScreenThroughTheLoop) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new FillPane(w, CRect(10, 10, 60, 40));
  // Lets the first drawing reach the screen, so that the pixel read below has the pane's starting
  // colour.
  harness.Pump();
  const CPoint at = pane->LocalToScreen(CPoint(20, 20));
  const uint32_t first = Desk().ScreenPixel(at.x, at.y);
  platform::Rect left;
  // The first pass changes the colour and the second changes it back, so the pixel has to differ
  // from the starting one and then match it again. Two passes also show that a later redraw still
  // works after an earlier one.
  for (const uint8_t red : {uint8_t(0xE0), uint8_t(0x10)}) {
    SCOPED_TRACE(int(red));
    pane->red = red;
    // Only marks the pane for drawing. The pixel changes when the loop runs, which is why the
    // pending area is checked before the pump and the pixel after it.
    pane->Redraw(false);
    // Pending for the system too, not only for the context.
    EXPECT_TRUE(platform::GetUpdateRect(w.GetHandle(), &left, false));
    harness.Pump();
    EXPECT_EQ(Desk().ScreenPixel(at.x, at.y) == first, red == 0x10);
    EXPECT_FALSE(platform::GetUpdateRect(w.GetHandle(), &left, false));
    CRegion pending;
    w.GetUpdateRegion(pending);
    // The window keeps its own pending area beside the system's, and both must be empty after
    // drawing, or the pane would be drawn again for nothing.
    EXPECT_TRUE(pending.IsEmpty());
  }
}

TEST_F(WindowMessages, TheUpdateRegionIncludesTheSystemsAndDrawingValidatesIt) {
  RecordingWindow& w = OpenRecording();
  auto* pane = new ProbePane(w, CRect(10, 10, 60, 40));
  harness.Pump();
  pane->draws = 0;
  const platform::Rect inside{20, 20, 30, 30};
  // Goes straight to the system and not through the pane's Redraw, so the window can learn of this
  // area only by asking the system for it.
  platform::InvalidateRect(w.GetHandle(), &inside, false);
  CRegion pending;
  w.GetUpdateRegion(pending);
  // The point (25, 25) lies inside the rectangle from (20, 20) to (30, 30) just invalidated.
  EXPECT_TRUE(pending.ContainsPoint(CPoint(25, 25)));
  // Drawn at once: the system has nothing left to paint.
  w.UpdateNow();
  EXPECT_EQ(pane->draws, 1);
  platform::Rect left;
  EXPECT_FALSE(platform::GetUpdateRect(w.GetHandle(), &left, false));
  harness.Pump();
  // A paint message still waiting for the area drawn by UpdateNow would have raised the count
  // during the pump.
  EXPECT_EQ(pane->draws, 1);
  // A hidden window collects nothing, for itself or the system.
  w.Hide();
  pane->Redraw(false);
  EXPECT_FALSE(platform::GetUpdateRect(w.GetHandle(), &left, false));
}

TEST_F(WindowMessages, TheCloseBoxMessageSendsTheCloseCommand) {
  RecordingWindow& w = OpenRecording();
  // The answer 0 says that the message was handled. Default processing would destroy the native
  // window, whereas here the window is only marked as done.
  EXPECT_EQ(Send(w, platform::kWmClose, 0, 0), 0);
  EXPECT_TRUE(w.IsDone());
}

TEST_F(WindowMessages, NotifyFormatRequeriesAnswerUnicode) {
  RecordingWindow& w = OpenRecording();
  EXPECT_EQ(Send(w, 0x55, 0, 3), 2);
}

// A running tracker as the core sees one, without a tracking loop.
class CoreTracker : public CTrackerBase {
 public:
  using CTrackerBase::BeginTracking;
  using CTrackerBase::EndTracking;
};

// The text of the CDebugError the message throws; empty when none.
std::string ErrorOf(CWindow& w, uint32_t message, platform::WParam wParam,
                    platform::LParam lParam) {
  // Calls the handler directly instead of sending the message, so the exception reaches this catch
  // without having to cross the native window procedure. Exceptions of other types are not caught
  // and fail the test.
  try {
    (void)w.HandleWindowMessage(message, wParam, lParam);
  } catch (const CDebugError& e) {
    // An error without text becomes "(none)", so that it cannot be mistaken for the empty string
    // that stands for no error.
    return e.GetMessage() ? e.GetMessage() : "(none)";
  }
  return "";
}

// Run only as the child of the test below: nothing started the framework.
TEST(WindowMessagesUnstarted, DISABLED_EachTableNamesTheMissingStart) {
  // The desk is made by hand, since the usual harness brings up an application. It is declared
  // before the window and so outlives it.
  platform::testing::TestDesk desk;
  CWindow w(nullptr, kWin_Document, kSizableDocument, CWindowState(), CObjID(), false);
  w.Open();
  // The window's own handle serves as the sender of the command: a real window, but not one of the
  // framework's controls.
  const platform::LParam control = platform::HandleToParam(w.GetHandle());
  const std::string named = kFrameworkNotStarted;
  const auto each = [&](const std::string& expected) {
    // A deactivation closes the popups; cancel mode ends the tracker and
    // the popups; a command from a control that is no framework control
    // may be an MDI client's; a release goes to the running tracker.
    EXPECT_EQ(ErrorOf(w, platform::kWmActivateApp, 0, 0), expected);
    EXPECT_EQ(ErrorOf(w, platform::kWmCommand, platform::MakeWParam(7, 0), control), expected);
    // The release and the cancel mode are sent between BeginTracking and EndTracking, because they
    // look for a running tracker. The first two messages need none.
    CoreTracker tracker;
    tracker.BeginTracking();
    EXPECT_EQ(ErrorOf(w, platform::kWmLButtonUp, 0, 0), expected);
    EXPECT_EQ(ErrorOf(w, platform::kWmCancelMode, 0, 0), expected);
    tracker.EndTracking();
  };
  // Three phases with the same messages: before the start each one throws the named error, after
  // it none does, and after the framework has ended the error is back. This shows that ending
  // undoes the start and leaves nothing half usable behind.
  each(named);
  InitializeFramework();
  each("");
  TerminateFramework();
  each(named);
  w.Close();
}

TEST(WindowMessagesUnstarted, AProgramThatForgetsTheStartGetsTheNamedError) {
  // The disabled test runs by name in a process of its own, as tests in this one may already have
  // started the framework. A result of 0 means that the child passed.
  EXPECT_EQ(twtest::RunUnstarted("WindowMessagesUnstarted.DISABLED_EachTableNamesTheMissingStart"),
            0);
}

}  // namespace window_messages_test
