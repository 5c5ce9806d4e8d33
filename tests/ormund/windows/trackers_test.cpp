// Size bars, sliders and buttons followed by their trackers on the desk: a
// user presses the control, drags and releases, and the panes, the
// slider's value messages and the button's clicks are read back.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/windows/controls/CCustomButton.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/controls/CSizeBar.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/trackers/CButtonTracker.h"
#include "ormund/windows/trackers/CSizeBarTracker.h"
#include "ormund/windows/trackers/CSliderTracker.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_messages.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace trackers_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::Heard;
using windowtest::kSizableDocument;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

class TrackedControls : public WindowFixture {
 protected:
  ~TrackedControls() override {
    if (fWindow) fWindow->Close();
  }
  // Client area at (100, 100) on the screen, 500 by 300.
  ListeningWindow& OpenWindow() {
    auto& w = MakeOwn<ListeningWindow>(&harness.App());
    w.Open();
    w.SetClientRect(CRect(100, 100, 600, 400));
    fWindow = &w;
    return w;
  }
  // Between the cases of a table.
  void CloseWindow() {
    fWindow->Close();
    fWindow = nullptr;
  }
  ListeningWindow* fWindow = nullptr;
};

// ---- Size bars ----

// A bar between two panes whose press runs the tracker, as the size bar
// control will.
class TestSizeBar : public CSizeBar {
 public:
  TestSizeBar(CWindow& window, const CRect& frame) : CSizeBar(nullptr, frame, 0, kBind_Fixed) {
    window.AppendChild(this);
  }
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override {
    CSizeBarTracker tracker(this, first, second, widths);
    CMouseButtonEvent screen(event);
    screen.SetPoint(LocalToScreen(event.GetPoint()));
    tracker.Track(screen);
    return true;
  }
  CView* first = nullptr;
  CView* second = nullptr;
  bool widths = true;
};

class SizeBars : public TrackedControls {
 protected:
  // The bar's cursors are the program's own.
  SizeBars() { SetResourceModule(&ProgramResources()); }
  // Side by side: the first pane 200 wide, the bar 6, the second pane
  // 294, all 300 high. Stacked: 100, 6 and 194 high, all 500 wide.
  void Build(int32_t firstSnap, int32_t secondSnap, int32_t limit, bool widths = true) {
    ListeningWindow& w = OpenWindow();
    auto frame = [widths](int32_t from, int32_t to) {
      return widths ? CRect(from, 0, to, 300) : CRect(0, from, 500, to);
    };
    const int32_t split = widths ? 200 : 100;
    first = new CPane(nullptr, frame(0, split), 0, kBind_Fixed);
    w.AppendChild(first);
    bar = new TestSizeBar(w, frame(split, split + 6));
    second = new CPane(nullptr, frame(split + 6, widths ? 500 : 300), 0, kBind_Fixed);
    w.AppendChild(second);
    bar->first = first;
    bar->second = second;
    bar->widths = widths;
    bar->SetSnapSizes(firstSnap, secondSnap);
    bar->SetLimitKind(limit);
  }
  // Drags the bar so that the first pane would be `width` wide; `during`
  // reads the first pane's width before the release.
  void DragFirstTo(int32_t width, int32_t* during, bool abort = false) {
    InputScript script;
    script.MoveTo(303, 250).Press().MoveTo(303 + width - 200, 250);
    script.Check([this, during] {
      *during = first->IsShown() ? first->GetFrame().Width() : 0;
      resizingDuring = fWindow->IsResizing();
    });
    if (abort) script.Check([] { CTracker::Current()->EndTracking(); });
    script.Release();
    Desk().RunScript(script);
  }
  int32_t FirstWidth() const { return first->IsShown() ? first->GetFrame().Width() : 0; }
  int32_t SecondWidth() const { return second->IsShown() ? second->GetFrame().Width() : 0; }

  CPane* first = nullptr;
  CPane* second = nullptr;
  TestSizeBar* bar = nullptr;
  bool resizingDuring = false;
};

TEST_F(SizeBars, TheFirstPaneSnapsAndCollapsesAroundItsSnapSize) {
  struct Case {
    int32_t limit;
    int32_t target, during, after;
  };
  const Case cases[] = {
      {kSizeBar_LimitSoft, 95, 100, 100},  // within 10: snaps
      {kSizeBar_LimitSoft, 8, 0, 0},       // 10 or less: collapses
      {kSizeBar_LimitSoft, 50, 50, 100},   // half the snap size snaps up on release
      {kSizeBar_LimitSoft, 49, 49, 0},     // below half collapses on release
      {kSizeBar_LimitSoft, 150, 150, 150},
      {kSizeBar_LimitHard, 95, 100, 100},  // never below the snap size
      {kSizeBar_LimitHard, 50, 100, 100},
      {kSizeBar_LimitHard, 3, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << " target " << c.target);
    Build(100, 0, c.limit);
    int32_t during = -1;
    DragFirstTo(c.target, &during);
    EXPECT_EQ(during, c.during);
    EXPECT_EQ(FirstWidth(), c.after);
    // The bar sits right of the first pane, the second pane right of it.
    EXPECT_EQ(bar->GetFrame(), CRect(c.after, 0, c.after + 6, 300));
    EXPECT_EQ(second->GetFrame(), CRect(c.after + 6, 0, 500, 300));
    EXPECT_EQ(first->IsShown(), c.after > 0);
    EXPECT_TRUE(resizingDuring);
    EXPECT_FALSE(fWindow->IsResizing());
    CloseWindow();
  }
}

TEST_F(SizeBars, ADragPastTheSecondPaneStopsWhereItIsEmpty) {
  Build(0, 0, kSizeBar_LimitSoft);
  int32_t during = -1;
  DragFirstTo(700, &during);
  EXPECT_EQ(during, 494);
  EXPECT_EQ(FirstWidth(), 494);
  EXPECT_EQ(SecondWidth(), 0);
  EXPECT_FALSE(second->IsShown());
  EXPECT_EQ(bar->GetFrame(), CRect(494, 0, 500, 300));
  // And back: the second pane shows again.
  InputScript script;
  script.MoveTo(597, 250).Press().MoveTo(497, 250).Release();
  Desk().RunScript(script);
  EXPECT_TRUE(second->IsShown());
  EXPECT_EQ(second->GetFrame(), CRect(400, 0, 500, 300));
}

TEST_F(SizeBars, TheSecondPaneSnapsToItsOwnSize) {
  Build(0, 100, kSizeBar_LimitSoft);
  int32_t during = -1;
  // Second pane to 95 wide: it snaps to 100.
  DragFirstTo(500 - 6 - 95, &during);
  EXPECT_EQ(SecondWidth(), 100);
  EXPECT_EQ(FirstWidth(), 394);
  CloseWindow();
  // Left at 60 wide it grows to 100 on release; at 40 it collapses.
  Build(0, 100, kSizeBar_LimitSoft);
  DragFirstTo(500 - 6 - 60, &during);
  EXPECT_EQ(during, 434);
  EXPECT_EQ(SecondWidth(), 100);
  CloseWindow();
  Build(0, 100, kSizeBar_LimitSoft);
  DragFirstTo(500 - 6 - 40, &during);
  EXPECT_EQ(SecondWidth(), 0);
  EXPECT_FALSE(second->IsShown());
  EXPECT_EQ(bar->GetFrame(), CRect(494, 0, 500, 300));
}

TEST_F(SizeBars, AHardLimitKeepsTheSecondPaneAtItsSnapSize) {
  const struct {
    int32_t target;  // the second pane's width the drag asks for
    int32_t during, after;
  } cases[] = {{95, 100, 100}, {50, 100, 100}, {3, 100, 100}, {150, 150, 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Build(0, 100, kSizeBar_LimitHard);
    int32_t during = -1;
    DragFirstTo(500 - 6 - c.target, &during);
    EXPECT_EQ(during, 500 - 6 - c.during);
    EXPECT_EQ(SecondWidth(), c.after);
    EXPECT_EQ(bar->GetFrame(), CRect(494 - c.after, 0, 500 - c.after, 300));
    CloseWindow();
  }
}

TEST_F(SizeBars, ABarBetweenTopAndBottomPanesChangesHeights) {
  Build(50, 0, kSizeBar_LimitSoft, false);
  InputScript script;
  // Sideways moves change nothing; the top pane to 45 high snaps to 50.
  script.MoveTo(300, 203).Press().MoveTo(450, 203);
  script.Check([&] { EXPECT_EQ(first->GetFrame(), CRect(0, 0, 500, 100)); });
  script.MoveTo(450, 148).Release();
  Desk().RunScript(script);
  EXPECT_EQ(first->GetFrame(), CRect(0, 0, 500, 50));
  EXPECT_EQ(bar->GetFrame(), CRect(0, 50, 500, 56));
  EXPECT_EQ(second->GetFrame(), CRect(0, 56, 500, 300));
}

TEST_F(SizeBars, AbsurdSnapSizesSaturateRatherThanOverflow) {
  for (int32_t limit : {kSizeBar_LimitSoft, kSizeBar_LimitHard}) {
    SCOPED_TRACE(limit);
    Build(0x7FFFFFF0, 0x7FFFFFF0, limit);
    int32_t during = -1;
    DragFirstTo(150, &during);
    const CRect f = bar->GetFrame();
    EXPECT_LE(f.left, f.right);
    EXPECT_FALSE(fWindow->IsResizing());
    CloseWindow();
  }
}

TEST_F(SizeBars, AnAbortedDragLeavesThePanesWithoutTheEndSnap) {
  Build(100, 0, kSizeBar_LimitSoft);
  int32_t during = -1;
  DragFirstTo(50, &during, true);
  EXPECT_EQ(during, 50);
  EXPECT_EQ(FirstWidth(), 50);
  EXPECT_FALSE(fWindow->IsResizing());
}

// ---- Sliders ----

// A real slider whose press runs the tracker, as the slider controls will;
// optionally its track is only the middle rows.
class TestSlider : public CNelvoSlider {
 public:
  TestSlider(CWindow& window, const CRect& frame, double value,
             int32_t orientation = kControlOrient_Horizontal)
      : CNelvoSlider(nullptr, frame, 0, kBind_Fixed, CObjID("Test/Slider"), value, 0, 100,
                     kControlSize_Normal, orientation) {
    window.AppendChild(this);
  }
  bool HitTrack(const CPoint& p) const override {
    return CNelvoSlider::HitTrack(p) && (!narrowTrack || (p.y >= 4 && p.y < 8));
  }
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override {
    CSliderTracker tracker(this);
    try {
      tracker.Track(event);
    } catch (const std::runtime_error&) {
      threw = true;
    }
    grab = tracker.GetGrabOffset();
    return true;
  }
  bool narrowTrack = false;
  bool threw = false;
  int32_t grab = -1;
};

class Sliders : public TrackedControls {
 protected:
  // The track state without rollover, which the pointer over the slider
  // adds.
  uint32_t Flags() const { return slider->GetTrackFlags() & ~kSliderRollover; }
  // 113 wide: positions 6 to 106 for values 0 to 100, so a position is
  // its value + 6. Local x is screen x - 104: screen x 110 + v is value v.
  TestSlider& Build(double value) {
    ListeningWindow& w = OpenWindow();
    slider = new TestSlider(w, CRect(4, 10, 117, 22), value);
    return *slider;
  }
  TestSlider* slider = nullptr;
};

TEST_F(Sliders, ATrackPressMovesTheThumbToThePointerAndSendsSixThenSeven) {
  ListeningWindow& w = OpenWindow();
  slider = new TestSlider(w, CRect(4, 10, 117, 22), 50);
  InputScript script;
  script.MoveTo(130, 115).Press();
  script.Check([&] {
    EXPECT_EQ(slider->GetValue(), CNumber(20));
    EXPECT_EQ(slider->GetThumbPosition(), 26);
    EXPECT_EQ(Flags(), kSliderEngaged | kSliderInside | kSliderTracking);
  });
  script.Release();
  Desk().RunScript(script);
  EXPECT_EQ(slider->grab, 0);
  const std::vector<Heard> expected = {
      {6, 50, 50, 50}, {7, 20, 50, 50}, {2, 20, 50, 50}, {8, 20, 50, 50}};
  EXPECT_EQ(w.heard, expected);
  for (const Heard& h : w.heard) {
    EXPECT_TRUE(h.numbers);
    EXPECT_EQ(h.kind, CObjID("Test/Slider"));
  }
  EXPECT_EQ(slider->GetValue(), CNumber(20));
  EXPECT_EQ(Flags(), 0u);
}

TEST_F(Sliders, AThumbPressKeepsTheGrabOffsetDuringTheDrag) {
  Build(50);
  // The thumb at 56 covers x 53 to 59; grabbed at 58, two pixels on.
  InputScript script;
  script.MoveTo(162, 115).Press().MoveTo(182, 116);
  script.Check([&] {
    EXPECT_EQ(slider->GetThumbPosition(), 76);
    EXPECT_EQ(slider->GetValue(), CNumber(70));
  });
  script.Release();
  Desk().RunScript(script);
  EXPECT_EQ(slider->grab, -2);
  const std::vector<Heard> expected = {
      {6, 50, 50, 50}, {7, 70, 50, 50}, {2, 70, 50, 50}, {8, 70, 50, 50}};
  EXPECT_EQ(fWindow->heard, expected);
}

TEST_F(Sliders, OutsideTheTrackingAreaTheStartValueShowsAndAReleaseThereSendsNoTwo) {
  Build(50);
  InputScript script;
  // Down to 60 rows below the slider: more than 50 across it.
  script.MoveTo(130, 115).Press().MoveTo(140, 190);
  script.Check([&] {
    EXPECT_EQ(slider->GetValue(), CNumber(50));
    EXPECT_EQ(Flags(), kSliderEngaged | kSliderTracking);
  });
  script.Release();
  Desk().RunScript(script);
  const std::vector<Heard> expected = {
      {6, 50, 50, 50}, {7, 20, 50, 50}, {7, 50, 20, 50}, {8, 50, 50, 50}};
  EXPECT_EQ(fWindow->heard, expected);
  EXPECT_EQ(slider->GetValue(), CNumber(50));
}

TEST_F(Sliders, ComingBackIntoTheAreaResumesFollowing) {
  Build(50);
  InputScript script;
  // 150 right of the end is outside; 90 right of it is inside again.
  script.MoveTo(130, 115).Press().MoveTo(373, 115).MoveTo(313, 115).Release();
  Desk().RunScript(script);
  const std::vector<Heard> expected = {{6, 50, 50, 50},  {7, 20, 50, 50},  {7, 50, 20, 50},
                                       {7, 100, 50, 50}, {2, 100, 50, 50}, {8, 100, 50, 50}};
  EXPECT_EQ(fWindow->heard, expected);
}

TEST_F(Sliders, AnAbortRestoresTheStartValueAndSendsSevenThenEight) {
  Build(50);
  InputScript script;
  script.MoveTo(130, 115).Press().MoveTo(150, 115);
  script.Check(
      [&] { platform::SendMessageW(fWindow->GetHandle(), platform::kWmCancelMode, 0, 0); });
  script.Release();
  Desk().RunScript(script);
  const std::vector<Heard> expected = {
      {6, 50, 50, 50}, {7, 20, 50, 50}, {7, 40, 20, 50}, {7, 50, 40, 50}, {8, 50, 50, 50}};
  EXPECT_EQ(fWindow->heard, expected);
  EXPECT_EQ(slider->GetValue(), CNumber(50));
  EXPECT_EQ(Flags(), 0u);
}

TEST_F(Sliders, APressOffTheTrackEngagesAtTheFirstStepOnIt) {
  Build(50).narrowTrack = true;
  InputScript script;
  script.MoveTo(130, 111).Press();
  script.Check([&] { EXPECT_TRUE(fWindow->heard.empty()); });
  script.MoveTo(140, 116).Release();
  Desk().RunScript(script);
  const std::vector<Heard> expected = {
      {6, 50, 50, 50}, {7, 30, 50, 50}, {2, 30, 50, 50}, {8, 30, 50, 50}};
  EXPECT_EQ(fWindow->heard, expected);
}

TEST_F(Sliders, AHandlerThatThrowsAtThePressLeavesTheSliderAsItWas) {
  for (const uint32_t code : {kValueTrackBegan, kValueTracked}) {
    SCOPED_TRACE(code);
    Build(50);
    fWindow->throwOn = code;
    InputScript script;
    script.MoveTo(130, 115).Press().Release();
    Desk().RunScript(script);
    EXPECT_TRUE(slider->threw);
    // No loop ran, so no end either: the start put the state back itself.
    EXPECT_EQ(Flags(), 0u);
    EXPECT_EQ(slider->GetValue(), CNumber(50));
    EXPECT_EQ(slider->GetThumbPosition(), 56);
    CloseWindow();
  }
}

TEST_F(Sliders, ADragThatNeverReachesTheTrackSendsNothingAndRestoresTheState) {
  Build(50).narrowTrack = true;
  InputScript script;
  script.MoveTo(130, 111).Press().MoveTo(160, 110).Release();
  Desk().RunScript(script);
  EXPECT_TRUE(fWindow->heard.empty());
  EXPECT_EQ(slider->GetValue(), CNumber(50));
  EXPECT_EQ(Flags(), 0u);
}

TEST_F(Sliders, AModifierChangeDuringTheDragSendsSeven) {
  Build(50);
  InputScript script;
  script.MoveTo(130, 115).Press().KeyDown(platform::kVkShift).KeyUp(platform::kVkShift);
  script.Release();
  Desk().RunScript(script);
  ASSERT_GE(fWindow->heard.size(), 4u);
  const std::vector<uint32_t> codes = fWindow->Codes();
  EXPECT_EQ(codes, (std::vector<uint32_t>{6, 7, 7, 7, 2, 8}));
  // Same value, with the keys of that step.
  EXPECT_EQ(fWindow->heard[2], (Heard{7, 20, 20, 50}));
  EXPECT_EQ(fWindow->heard[2].modifiers & kModShift, kModShift);
}

TEST_F(Sliders, AVerticalSliderFollowsThePointersRows) {
  ListeningWindow& w = OpenWindow();
  // 113 high, local y is screen y - 104; columns do not matter.
  slider = new TestSlider(w, CRect(10, 4, 22, 117), 50, kControlOrient_Vertical);
  InputScript script;
  script.MoveTo(115, 130).Press().MoveTo(160, 140).Release();
  Desk().RunScript(script);
  const std::vector<Heard> expected = {
      {6, 50, 50, 50}, {7, 20, 50, 50}, {7, 30, 20, 50}, {2, 30, 50, 50}, {8, 30, 50, 50}};
  EXPECT_EQ(w.heard, expected);
}

TEST_F(Sliders, OnlySliderPartsAskForIdleStepsAndHearNineWithoutNumbers) {
  for (bool part : {false, true}) {
    SCOPED_TRACE(part);
    Build(50);
    if (part) slider->MarkSliderPart();
    uint32_t trackerFlags = 0;
    InputScript script;
    script.MoveTo(130, 115).Press();
    script.Check([&] {
      CTracker* tracker = CTracker::Current();
      ASSERT_NE(tracker, nullptr);
      trackerFlags = tracker->GetTrackerFlags();
      // The loop's idle step, as the process runs it when no input waits.
      if (trackerFlags & kTrackerWantsIdle) tracker->TrackIdle(CurrentEventTime());
    });
    script.Release();
    Desk().RunScript(script);
    EXPECT_EQ((trackerFlags & kTrackerWantsIdle) != 0, part);
    const std::vector<uint32_t> codes = fWindow->Codes();
    if (part) {
      EXPECT_EQ(codes, (std::vector<uint32_t>{6, 7, 9, 2, 8}));
      EXPECT_FALSE(fWindow->heard[2].numbers);
      EXPECT_EQ(fWindow->heard[2].kind, CObjID("Test/Slider"));
    } else {
      EXPECT_EQ(codes, (std::vector<uint32_t>{6, 7, 2, 8}));
    }
    CloseWindow();
  }
}

// ---- Buttons ----

class TestCustomButton : public CCustomButton {
 public:
  explicit TestCustomButton(CWindow& window)
      : CCustomButton(nullptr, CRect(10, 10, 60, 30), 0, kBind_Fixed, CObjID()) {
    window.AppendChild(this);
  }
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override {
    CButtonTracker tracker(this);
    tracker.Track(event);
    return true;
  }
  void Click(CModifierKeys modifiers, double time) override {
    EButtonValue value;
    GetDisplayState(value, flagsAtClick);
    flagsAtClick &= ~kButtonRollover;
    clickModifiers = modifiers;
    clickTime = time;
    ++clicks;
  }
  // Without rollover, which the pointer over the button adds.
  uint32_t Flags() const {
    EButtonValue value;
    uint32_t flags;
    GetDisplayState(value, flags);
    return flags & ~kButtonRollover;
  }
  int clicks = 0;
  uint32_t flagsAtClick = 0xFF;
  CModifierKeys clickModifiers;
  double clickTime = 0;
};

class Buttons : public TrackedControls {};

TEST_F(Buttons, AButtonClicksOnlyWhenReleasedOnIt) {
  struct Case {
    const char* name;
    std::vector<CPoint> moves;  // screen points after the press at (120, 115)
    int clicks;
  };
  const Case cases[] = {
      {"release inside", {CPoint(125, 118)}, 1},
      {"release outside", {CPoint(200, 200)}, 0},
      {"leave and come back", {CPoint(200, 200), CPoint(130, 120)}, 1},
      {"come back and leave again", {CPoint(200, 200), CPoint(130, 120), CPoint(90, 90)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWindow();
    auto* button = new TestCustomButton(*fWindow);
    std::vector<uint32_t> flags;
    InputScript script;
    script.MoveTo(120, 115).Press();
    script.Check([&] { flags.push_back(button->Flags()); });
    for (const CPoint& p : c.moves) {
      script.MoveTo(p.x, p.y);
      script.Check([&] { flags.push_back(button->Flags()); });
    }
    script.Release();
    Desk().RunScript(script);
    EXPECT_EQ(button->clicks, c.clicks);
    EXPECT_EQ(button->Flags(), 0u);
    ASSERT_EQ(flags.size(), c.moves.size() + 1);
    EXPECT_EQ(flags[0], kButtonTracking | kButtonPressed);
    for (size_t i = 0; i < c.moves.size(); ++i) {
      const bool in = CRect(110, 110, 160, 130).ContainsPoint(c.moves[i]);
      EXPECT_EQ(flags[i + 1], kButtonTracking | (in ? kButtonPressed : 0u));
    }
    if (c.clicks) {
      EXPECT_EQ(button->flagsAtClick, 0u);
    }
    CloseWindow();
  }
}

TEST_F(Buttons, AClickCarriesThePressModifiersAndTime) {
  OpenWindow();
  auto* button = new TestCustomButton(*fWindow);
  double pressTime = 0, releaseTime = 0;
  InputScript script;
  script.MoveTo(120, 115).KeyDown(platform::kVkShift).Press();
  script.Check([&] { pressTime = CurrentEventTime(); });
  // The loop polls while the button is held: the clock moves by hand.
  script.KeyUp(platform::kVkShift).Check([&] {
    Desk().Advance(300);
    releaseTime = CurrentEventTime();
  });
  script.Release();
  Desk().RunScript(script);
  ASSERT_EQ(button->clicks, 1);
  // The press's keys and time, not the release's.
  EXPECT_TRUE(button->clickModifiers.IsShiftDown());
  EXPECT_LE(button->clickTime, pressTime);
  EXPECT_LT(button->clickTime, releaseTime - 0.25);
}

}  // namespace trackers_test
