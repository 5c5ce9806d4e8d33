// Dragging a window's size box on the desk: Shift keeps one axis, the size
// stops at the minimum without further changes, and the corner stays in
// the main monitor's usable area.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/tracking/CViewTracker.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CSizeBox.h"
#include "platform/ui/cursors.h"
#include "platform/ui/input.h"
#include "platform/ui/windows.h"
#include "tests/ormund/windows/window_fixture.h"

namespace live_resize_test {

using namespace Ormund;
using windowtest::WindowFixture;

using platform::kVkControl, platform::kVkMenu, platform::kVkShift;
// Plays scripted mouse and key input on a live-resizing document window and checks the client
// size, the counted steps and the commands that result. CountingWindow records what reaches its
// value and command handlers, then lets the base class act on it. The fixture puts the client at
// (100, 100) to (400, 300) and presses at (392, 292), inside the 16 by 16 box and 8 short of the
// corner, so the size changes by the pointer's travel. Other tests drive a view tracker by hand or
// ask the box directly for its state and cursor.
constexpr uint32_t kLiveSizable = kWin_CanClose | kWin_CanSize | kWin_HasSizeBox | kWin_LiveResize;

class CountingWindow : public CWindow {
 public:
  explicit CountingWindow(CExecutable* parent)
      : CWindow(parent, kWin_Document, kLiveSizable, CWindowState(), CObjID(), false) {}
  bool DoValue(CValueMessage* message) override {
    // A resize message with another value passes uncounted, so the exact step count expected later
    // depends on this value alone.
    if (message->GetKind() == FrameworkIDs().fWindowResize && message->GetValue() == 7) ++steps;
    return CWindow::DoValue(message);
  }
  bool DoCommand(CCommandMessage* message) override {
    commands.push_back(message->GetKind());
    return CWindow::DoCommand(message);
  }
  int steps = 0;
  std::vector<CObjID> commands;
};

class LiveResize : public WindowFixture {
 protected:
  // The client rectangle is set after Open(), so each test starts from 300 by 200. Drag() presses
  // at a fixed screen point and depends on this placement.
  CountingWindow& OpenWindow() {
    auto& w = MakeOwn<CountingWindow>(&harness.App());
    w.Open();
    w.SetClientRect(CRect(100, 100, 400, 300));
    return w;
  }
  // Presses the size box with the keys held and drags through the points.
  void Drag(std::initializer_list<uint8_t> keys, std::initializer_list<CPoint> points) {
    platform::testing::InputScript script;
    script.MoveTo(392, 292);
    // The keys go down before the press and come up after the release, so they are held for the
    // whole drag.
    for (uint8_t k : keys) script.KeyDown(k);
    script.Press();
    for (const CPoint& p : points) script.MoveTo(p.x, p.y);
    script.Release();
    for (uint8_t k : keys) script.KeyUp(k);
    Desk().RunScript(script);
  }
};

TEST_F(LiveResize, ShiftKeepsOneAxis) {
  struct Case {
    std::vector<uint8_t> keys;
    CPoint size;
  };
  // The pointer travels from (392, 292) to (402, 295), 10 right and 3 down. Freely that gives 310
  // by 203; Shift keeps the width change, and Control with it keeps the height change instead. Alt
  // added to Shift changes nothing.
  const Case cases[] = {
      {{kVkShift}, CPoint(310, 200)},
      {{kVkShift, kVkControl}, CPoint(300, 203)},
      {{kVkShift, kVkMenu}, CPoint(310, 200)},
      {{}, CPoint(310, 203)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    CountingWindow& w = OpenWindow();
    ASSERT_NE(w.GetSizeBox(), nullptr);
    platform::testing::InputScript script;
    script.MoveTo(392, 292);
    for (uint8_t k : c.keys) script.KeyDown(k);
    script.Press().MoveTo(402, 295).Release();
    for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) script.KeyUp(*it);
    Desk().RunScript(script);
    EXPECT_EQ(w.GetClientSize(), c.size);
    EXPECT_FALSE(w.IsResizing());
    w.Close();
  }
}

TEST_F(LiveResize, BelowTheMinimumNothingChangesAnyMore) {
  CountingWindow& w = OpenWindow();
  // The raw widths are 300 - 142 = 158 and 300 - 392 = -92; the second is held at the minimum of
  // 16. The pointer stays at y 292, so the height keeps its 200.
  Drag({}, {CPoint(250, 292), CPoint(0, 292)});
  EXPECT_EQ(w.GetClientSize(), CPoint(16, 200));
  // A drag that only goes further left changes nothing after the first
  // step.
  w.SetClientRect(CRect(100, 100, 400, 300));
  // The first drag has been through the same counter, so the count starts afresh here.
  w.steps = 0;
  // The raw widths would be -92, -132 and -172. All three end at 16, so the first move alone is a
  // step.
  Drag({}, {CPoint(0, 292), CPoint(-40, 292), CPoint(-80, 292)});
  EXPECT_EQ(w.GetClientSize(), CPoint(16, 200));
  EXPECT_EQ(w.steps, 1);
}

TEST_F(LiveResize, TheCornerStaysInTheUsableArea) {
  CountingWindow& w = OpenWindow();
  const CMonitorInfo* main = CDesktop::Instance(true)->GetMainMonitor();
  ASSERT_NE(main, nullptr);
  // The press was 8 left of and 8 above the corner, and that distance is kept: x 500 is inside the
  // usable area and puts the right edge at 508.
  Drag({}, {CPoint(500, main->fMonitor.bottom - 2)});
  // The pointer stops on the last usable row, 8 above the corner it
  // pressed.
  const CRect client = w.GetClientRectInParent();
  EXPECT_EQ(client.bottom, main->fUsable.bottom - 1 + 8);
  EXPECT_EQ(client.right, 500 + 8);
}

// A pane that logs the tracker callbacks it is handed.
class TrackedPane : public CPane {
 public:
  TrackedPane(CWindow& window, bool start)
      : CPane(nullptr, CRect(10, 10, 60, 60), 0, kBind_Fixed), fStart(start) {
    window.AppendChild(this);
  }
  void TrackStarted(CViewTracker* t) override {
    log.push_back("started " + std::to_string(t->GetMode()));
  }
  // The answer is fixed at construction, so a test can refuse the track at this point.
  bool TrackCanStart(CViewTracker*) override {
    log.push_back("can start");
    return fStart;
  }
  void TrackEnded(CViewTracker*, bool) override { log.push_back("ended"); }
  void TrackFinished(CViewTracker*) override { log.push_back("finished"); }
  std::vector<std::string> log;
  bool fStart;
};

TEST_F(LiveResize, AViewTrackerHandsItsCallbacksToTheView) {
  CountingWindow& w = OpenWindow();
  auto* pane = new TrackedPane(w, false);
  CViewTracker tracker(pane, 0);
  CMouseButtonEvent press(CPoint(120, 120), CModifierKeys(), 0, PrimaryMouseButtonID(),
                          FrameworkIDs().fMouseDown);
  // The mode is set before the view hears of the start, hence "started 3". The view then refuses,
  // so "ended" is missing from the log, but "finished" still comes.
  tracker.TrackWithMode(press, 3);
  EXPECT_EQ(tracker.GetMode(), 3);
  EXPECT_EQ(pane->log, (std::vector<std::string>{"started 3", "can start", "finished"}));
}

TEST_F(LiveResize, TheBoxResizesBetweenTwoCommandsAndAFillerNever) {
  CountingWindow& w = OpenWindow();
  CSizeBox* box = w.GetSizeBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->CanResize());
  EXPECT_EQ(box->GetPreferredSize(), CPoint(16, 16));
  Drag({}, {CPoint(402, 302)});
  EXPECT_EQ(w.GetClientSize(), CPoint(310, 210));
  // The whole list is compared, so a repeated begin or a command between the two would fail as
  // well.
  EXPECT_EQ(w.commands,
            (std::vector<CObjID>{FrameworkIDs().fSizeBoxBegin, FrameworkIDs().fSizeBoxEnd}));
  // The box is asked directly with an empty event, so the cursor shows the box's own state without
  // any pointer movement.
  box->AdjustCursor(CMouseEvent());
  EXPECT_EQ(platform::GetCursor(), GetSystemCursor(25019)->GetHandle());

  box->SetFiller(true);
  w.commands.clear();
  Drag({}, {CPoint(420, 320)});
  EXPECT_EQ(w.GetClientSize(), CPoint(310, 210));
  EXPECT_TRUE(w.commands.empty());
  box->AdjustCursor(CMouseEvent());
  EXPECT_EQ(platform::GetCursor(), GetArrowCursor()->GetHandle());
}

TEST_F(LiveResize, AZoomedWindowsBoxCannotResize) {
  CountingWindow& w = OpenWindow();
  (void)platform::ShowWindow(w.GetHandle(), platform::kSwMaximize);
  // The messages from maximizing are handled before the box is asked; the box still exists then
  // but refuses to resize.
  harness.Pump();
  ASSERT_NE(w.GetSizeBox(), nullptr);
  EXPECT_FALSE(w.GetSizeBox()->CanResize());
  w.GetSizeBox()->AdjustCursor(CMouseEvent());
  EXPECT_EQ(platform::GetCursor(), GetArrowCursor()->GetHandle());
}

}  // namespace live_resize_test
