// View trees over a context drawing into a memory bitmap: tree edits, tips,
// state flowing down, tab order, invalidation, front-to-back drawing,
// resize following, extent, scrolling and the mouse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CWindowQueries.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CColor.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/builders/CViewBuilders.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "ormund/windows/testing/ViewReaders.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/tracking/TrackerInput.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/views/CPane.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/windows.h"

namespace views_test {

using namespace Ormund;

// Builds real view trees over one 64 x 48 client area and checks what they draw, hit and report. A
// TestContext serves as port and root of each tree, FixedWindows answers the geometry questions,
// and the panes write pixel counts, owners, draw boxes and events into a DrawLog that a test
// compares with its expectation. Tracking tests also press buttons and move the pointer on the
// desk, from a script run inside the tracking loop. Hovering, click counting, tips, the theme's
// tools and the desk's input outlive a single test, so the fixtures and some tests put them back.
constexpr int32_t kW = 64;
constexpr int32_t kH = 48;

// Every window is a kW x kH client area at the screen's corner.
class FixedWindows : public CWindowQueries {
 public:
  // Registers itself for as long as the object lives; the destructor passes null to withdraw it.
  // As a fixture member it exists before a test's contexts are built and goes after they are
  // destroyed.
  FixedWindows() { SetWindowQueries(this); }
  ~FixedWindows() override { SetWindowQueries(nullptr); }
  bool GetClientRect(platform::WindowHandle, CRect& out) override {
    out = CRect(0, 0, kW, kH);
    return true;
  }
  bool GetClientOrigin(platform::WindowHandle, CPoint& out) override {
    // The client origin is (0, 0), so screen and window coordinates are the same numbers. The tip
    // rectangles and tracker points expected further down depend on that.
    out = CPoint();
    return true;
  }
  bool GetWindowRect(platform::WindowHandle, CRect& out) override {
    out = CRect(0, 0, kW, kH);
    return true;
  }
  // Answers that the window has no region of its own and leaves the argument untouched.
  bool GetWindowRegion(platform::WindowHandle, CRegion&) override { return false; }
};

// Per-pixel draw counts of the views, in window coordinates.
struct DrawLog {
  // Indexed [y][x], kH rows of kW columns, all starting at zero.
  std::vector<std::vector<int>> counts = std::vector<std::vector<int>>(kH, std::vector<int>(kW));
  // The last view that drew each pixel, null where none did. The pointers are only compared, so an
  // entry may outlive its view.
  std::vector<std::vector<const CView*>> owner =
      std::vector<std::vector<const CView*>>(kH, std::vector<const CView*>(kW));
  // Mouse handlers of TestPane append here in call order; Record does not touch it.
  std::vector<std::string> events;
  std::vector<CRect> boxes;  // each draw's bounding box, window coordinates
  // The area comes in view coordinates, and the port's origin is the view point shown at the
  // window's corner. Window pixel (x, y) is therefore view point (x + origin.x, y + origin.y). For
  // a pane at (10, 10) the origin is (-10, -10), so an area of (0, 0, 20, 20) is logged as the box
  // (10, 10, 30, 30). The box is not cut to the window, while the counts cover window pixels only.
  void Record(const CView* view, const CDrawArea& area) {
    CPoint origin;
    area.GetPort()->GetOrigin(origin);
    boxes.push_back(area.GetBoundsRect().Offset(-origin.x, -origin.y));
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (area.GetRegion().ContainsPoint(CPoint(x + origin.x, y + origin.y))) {
          // Counting up instead of setting a flag makes a pixel drawn twice show as 2, which the
          // draw-once tests would reject.
          ++counts[y][x];
          owner[y][x] = view;
        }
  }
};

// A root view that is also the port: drawing lands in a memory bitmap of the window's size, and
// mouse capture is only counted. Tests that need a live window use WindowContext below.
class TestContext : public CContext {
 public:
  explicit TestContext(DrawLog& log, uint32_t options = kView_Target)
      : CContext(nullptr, CRect(0, 0, kW, kH), options, kBind_Fixed, 0, 0, CObjID()),
        log_(log),
        dib_(kW, kH) {
    window_.slot = 7;
    window_.generation = 1;
    // What the window does as its native window shows and activates.
    UpdateMessengerState();
    Activate();
  }
  // Runs while dib_ still exists: members are destroyed after this body, and the CContext base
  // after them. Leaving the reset to the base would have it work on a DC that is already gone.
  ~TestContext() override { CSystemPort::Reset(); }
  platform::DcHandle GetDC() override { return dib_.dc(); }
  platform::WindowHandle GetHWND() override { return window_; }
  void Draw(const CDrawArea& area) override {
    log_.Record(this, area);
    // Off by default, so a test that only counts pixels leaves the bitmap alone.
    if (!pattern) return;
    // Each pixel shows a colour made from its view coordinates.
    CPoint origin;
    area.GetPort()->GetOrigin(origin);
    // Writes straight into the bitmap, past the port, so each pixel tells which view point it was
    // drawn for. After a scroll, a pixel that was moved to the wrong place or not redrawn shows
    // the wrong value.
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (area.GetRegion().ContainsPoint(CPoint(x + origin.x, y + origin.y)))
          dib_.SetPixel(x, y, Pattern(x + origin.x, y + origin.y));
  }
  // Point (1, 0) gives 12 and (0, 1) gives 1005. Two points share a value only when their x differ
  // by a multiple of 1000, far beyond the 200-wide content used here, so a match identifies the
  // point.
  static uint32_t Pattern(int32_t x, int32_t y) { return uint32_t(x * 7 + y * 1000 + 5); }
  bool pattern = false;
  twtest::DibDC& dib() { return dib_; }
  // Counts the call and captures nothing; trackers are expected to pair it with one
  // ReleaseCapture.
  void SetCapture() override { ++captures; }
  void ReleaseCapture() override { ++releases; }
  int captures = 0;
  int releases = 0;
  // A copy of the update region in the form the tests compare. Most of them drain it with
  // UpdateNow first, so that what they find afterwards comes from the step under test.
  CRegion Pending() const {
    CRegion r;
    GetUpdateRegion(r);
    return r;
  }

 private:
  DrawLog& log_;
  twtest::DibDC dib_;
  platform::WindowHandle window_;
};

// A pane that logs its drawing and its mouse calls. It is built without a supervisor, and the
// frame is read in the coordinates of whichever view it is appended to. The log must outlive the
// pane, which keeps a reference.
class TestPane : public CPane {
 public:
  TestPane(DrawLog& log, const CRect& frame, uint32_t options = kView_Target,
           uint32_t binding = kBind_Fixed, CObjID id = CObjID())
      : CPane(nullptr, frame, options, binding, 0, 0, id), log_(log) {}
  void Draw(const CDrawArea& area) override { log_.Record(this, area); }
  // Notes whether anything was pending at the very moment of leaving, which lets a test tell
  // leaving before an invalidation from leaving after it. Outside a context the region stays empty
  // and the text says "empty".
  void MouseLeft() override {
    CRegion pending;
    if (GetContext()) GetContext()->GetUpdateRegion(pending);
    log_.events.push_back(std::string("left, pending ") + (pending.IsEmpty() ? "empty" : "set"));
  }
  bool PrimaryMouseDown(const CMouseButtonEvent&) override {
    log_.events.push_back("down");
    return true;
  }
  bool PrimaryMouseUp(const CMouseButtonEvent&) override {
    log_.events.push_back("up");
    return true;
  }
  // With the default answer of false the ordinary handler still runs: the click tests see "multi
  // 2" followed by "down" or by "up".
  bool PrimaryMultiClick(const CMouseButtonEvent&, int32_t count) override {
    log_.events.push_back("multi " + std::to_string(count));
    return multiAnswer;
  }
  // Set resign to false to make the pane refuse to give up the target, as a field holding bad
  // input might.
  bool CanResignTarget(bool) override { return resign; }
  bool multiAnswer = false;
  bool resign = true;

 private:
  DrawLog& log_;
};

class ViewTest : public twtest::UiTest {
 protected:
  void SetUp() override {
    twtest::UiTest::SetUp();
    // The click count and last clicked view are static. Without the reset, a press left from an
    // earlier test could turn this test's first press into a double click.
    CView::ResetClickCounting();
  }
  void TearDown() override {
    // The hovered view is static as well and is cleared before the base fixture comes down.
    CView::ClearHoveredView();
    twtest::UiTest::TearDown();
  }
  FixedWindows windows_;
  DrawLog log_;
};

// With one child present, index 99 becomes 1, the end of the list, and inserting null leaves the
// count at 2. IndexOfChild answers the child count, here 2, for a view that is not a child, so
// callers must compare with the count and not with -1.
TEST_F(ViewTest, InsertChildAtClampsAndIgnoresNull) {
  TestContext context(log_);
  auto* a = new TestPane(log_, CRect(0, 0, 10, 10));
  auto* b = new TestPane(log_, CRect(0, 0, 10, 10));
  context.InsertChildAt(0, a);
  context.InsertChildAt(99, b);
  context.InsertChildAt(0, nullptr);
  b->SetID(CObjID("U19c/Views/B"));
  EXPECT_EQ(Ormund::testing::ViewByID(&context, CObjID("U19c/Views/B")), b);
  ASSERT_EQ(context.CountChildren(), 2);
  EXPECT_EQ(context.ChildAt(0), a);
  EXPECT_EQ(context.ChildAt(1), b);
  EXPECT_EQ(b->GetSuperView(), &context);
  EXPECT_EQ(b->GetContext(), &context);
  EXPECT_EQ(context.IndexOfChild(&context), 2);
}

// The second argument is the kind to fall back to when no tip of the first kind exists. A fallback
// of 0 means none, and the answer is then null even though a general tip is there.
TEST_F(ViewTest, FindTipPrefersTheKindThenTheLastFallback) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 10, 10));
  context.AppendChild(pane);
  CTip* general = pane->AddTip("general", kTip_Tip);
  CTip* enabled = pane->AddTip("enabled", kTip_Enabled);
  EXPECT_EQ(pane->FindTip(kTip_Enabled, kTip_Tip), enabled);
  EXPECT_EQ(pane->FindTip(kTip_Disabled, kTip_Tip), general);
  EXPECT_EQ(pane->FindTip(kTip_Disabled, 0), nullptr);
}

TEST_F(ViewTest, TipsAndHelpFollowTheEnabledState) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 10, 10));
  context.AppendChild(pane);
  pane->AddTip("general", kTip_Tip);
  CTip* help = pane->AddTip("help", kTip_Help);
  CMouseEvent event(CPoint(1, 1), CModifierKeys(), 0);
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    pane->SetViewEnabled(enabled);
    // Starts each round with an empty display. Otherwise the tip shown in the enabled round would
    // still be there when the disabled round checks that none is shown.
    TipDisplay() = CTipDisplay();
    pane->UpdateTooltip(event);
    pane->UpdateHelp(event);
    // Help appears in both states; only the tip depends on the view being enabled.
    EXPECT_EQ(TipDisplay().shownHelp, help);
    if (enabled) {
      EXPECT_NE(TipDisplay().shownTip, nullptr);
    } else {
      // Disabled with only a general tip: none, and the root hides any.
      EXPECT_EQ(TipDisplay().shownTip, nullptr);
      EXPECT_EQ(TipDisplay().tipsHidden, 1);
    }
  }
}

TEST_F(ViewTest, HidingTheHoveredViewLeavesBeforeInvalidating) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 10, 10));
  context.AppendChild(pane);
  // Drains the region that building the tree left behind. Only then does "pending empty" in the
  // logged event prove that Hide had not invalidated yet.
  context.UpdateNow();
  ASSERT_TRUE(context.Pending().IsEmpty());
  CView::SetHoveredView(pane, CPoint(1, 1));
  // Hide has to tell the view that the mouse left, forget it as the hovered view, and only
  // afterwards invalidate the area it covered.
  pane->Hide();
  ASSERT_EQ(log_.events.size(), 1u);
  EXPECT_EQ(log_.events[0], "left, pending empty");
  EXPECT_EQ(CView::GetHoveredView(), nullptr);
  EXPECT_FALSE(context.Pending().IsEmpty());
}

TEST_F(ViewTest, DestroyingTheHoveredViewClearsItWithoutLeaving) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 10, 10));
  context.AppendChild(pane);
  CView::SetHoveredView(pane, CPoint(1, 1));
  // Removing the pane gives it back to the test, which must delete it. Neither step sends a leave
  // event, yet the static hovered pointer must not be left pointing at a dead view.
  context.RemoveChild(pane);
  delete pane;
  EXPECT_EQ(CView::GetHoveredView(), nullptr);
  EXPECT_TRUE(log_.events.empty());
}

TEST_F(ViewTest, ResetOfATargetChildClearsTheSupervisorsLink) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 10, 10), kView_Bullseye);
  context.AppendChild(pane);
  ASSERT_TRUE(pane->BecomeTarget(false));
  ASSERT_EQ(context.GetTargetChild(), pane);
  // The supervisor holds a pointer to its target child, so a reset has to undo that link along
  // with the view's own flags and bounds.
  pane->ResetView();
  EXPECT_EQ(context.GetTargetChild(), nullptr);
  EXPECT_EQ(pane->GetViewFlags(), 0u);
  EXPECT_EQ(pane->GetBounds(), CRect());
}

// A view is visible when two bits are set: its own shown bit and the one saying that the views
// above it are visible. Show on the inner pane sets only the first, and as nothing appears on
// screen, nothing is invalidated. Showing the outer pane then passes the second bit down, which
// makes the inner pane visible without another call to it.
TEST_F(ViewTest, ShowUnderAHiddenSupervisorOnlySetsItsOwnBit) {
  TestContext context(log_);
  auto* outer = new TestPane(log_, CRect(0, 0, 20, 20));
  auto* inner = new TestPane(log_, CRect(0, 0, 5, 5), kView_Invisible);
  context.AppendChild(outer);
  outer->AppendChild(inner);
  outer->Hide();
  context.UpdateNow();
  inner->Show();
  EXPECT_EQ(inner->GetViewFlags() & (kViewShown | kViewSuperVisible), kViewShown);
  EXPECT_TRUE(context.Pending().IsEmpty());
  outer->Show();
  EXPECT_TRUE(inner->IsVisible());
}

// Drawing goes front to back, and each view takes its pixels away from what is left for those
// behind it. The child at index 0 is the front one, so the overlap from (20, 20) to (30, 30)
// belongs to it: (25, 25) is front's, (35, 35) is back's and (5, 5) is the context's.
TEST_F(ViewTest, OverlappingChildrenDrawEachPixelOnce) {
  TestContext context(log_);
  auto* front = new TestPane(log_, CRect(10, 10, 30, 30));
  auto* back = new TestPane(log_, CRect(20, 20, 40, 40));
  context.AppendChild(front);
  context.AppendChild(back);
  context.Invalidate();
  context.UpdateNow();
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      ASSERT_EQ(log_.counts[y][x], 1) << x << "," << y;
      const CView* want = &context;
      // Testing front first is what assigns the overlap to it; swapping the two tests would expect
      // the wrong owner.
      if (x >= 10 && x < 30 && y >= 10 && y < 30)
        want = front;
      else if (x >= 20 && x < 40 && y >= 20 && y < 40)
        want = back;
      ASSERT_EQ(log_.owner[y][x], want) << x << "," << y;
    }
  EXPECT_TRUE(context.Pending().IsEmpty());
}

// True searches forward and false backward. Forward from b, the last stop, comes round to a, and
// backward from a comes round to b. The same answers are expected from the context given a
// starting view and from a stop asked about itself with null.
TEST_F(ViewTest, TabWrapsBothWays) {
  TestContext context(log_);
  auto* a = new TestPane(log_, CRect(0, 0, 10, 10), kView_TabStop);
  auto* b = new TestPane(log_, CRect(10, 0, 20, 10), kView_TabStop);
  context.AppendChild(a);
  context.AppendChild(b);
  context.Activate();
  EXPECT_EQ(context.FindTabStop(b, true), a);
  EXPECT_EQ(context.FindTabStop(a, false), b);
  EXPECT_EQ(b->FindTabStop(nullptr, true), a);
  EXPECT_EQ(a->FindTabStop(nullptr, false), b);
  EXPECT_EQ(context.FindTabStop(a, true), b);

  // The keys themselves, from the current target.
  ASSERT_TRUE(b->TakeTabFocus());
  CKeyboardMessage tab(0x100, 9, 0, false);
  tab.SetModifiers(CModifierKeys());
  EXPECT_TRUE(b->DoKey(&tab));
  EXPECT_TRUE(a->IsCurrentTarget());
  // The same key with Shift goes backward. The target is now a, the first stop, so it wraps to b.
  CKeyboardMessage shiftTab(0x100, 9, 0, false);
  shiftTab.SetModifiers(CModifierKeys(kModShift));
  EXPECT_TRUE(a->DoKey(&shiftTab));
  EXPECT_TRUE(b->IsCurrentTarget());
}

// ---- Part-wise and buffered drawing ----

// A pane drawn in two parts: what lies in its content and the margin.
class PartsPane : public TestPane {
 public:
  // The limit bits pin content smaller than the pane to its top left corner. Without them it would
  // be centred, as NarrowContentIsCentredOrLimited shows, and the expected rectangles would be
  // off.
  PartsPane(DrawLog& log, DrawLog& inside, DrawLog& outside, const CRect& frame, uint32_t options)
      : TestPane(log, frame, options, kBind_Scrollable | kBind_LimitLeft | kBind_LimitTop),
        inside_(inside),
        outside_(outside) {}
  // Each part has its own log, so a pixel drawn by both parts shows up in both and cannot pass as
  // a single draw.
  void DrawContentPart(const CDrawArea& area) override { inside_.Record(this, area); }
  void DrawMarginPart(const CDrawArea& area) override { outside_.Record(this, area); }

 private:
  DrawLog& inside_;
  DrawLog& outside_;
};

// The pane's corner is at (10, 5), so content (0, 0, 20, 10) appears at (10, 5, 30, 15) in the
// window, and the rest of the 40 x 30 pane must go to the margin part. Each pixel of the pane is
// drawn by exactly one of the two parts.
TEST_F(ViewTest, DrawPartsSplitsTheAreaAtTheContent) {
  struct Case {
    CRect content;
    CRect inside;  // window coordinates
  };
  const Case cases[] = {
      {CRect(0, 0, 20, 10), CRect(10, 5, 30, 15)},
      {CRect(0, 0, 0, 0), CRect()},  // no content: all margin
  };
  for (const Case& c : cases) {
    // Counts add up, so each case gets fresh logs. They are declared before the context because
    // the views refer to them until they are destroyed.
    DrawLog log, inside, outside;
    TestContext context(log);
    auto* pane = new PartsPane(log, inside, outside, CRect(10, 5, 50, 35), kView_DrawParts);
    context.AppendChild(pane);
    pane->SetContentRect(c.content, false);
    context.Invalidate();
    context.UpdateNow();
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        bool inPane = x >= 10 && x < 50 && y >= 5 && y < 35;
        bool inContent = c.inside.ContainsPoint(CPoint(x, y));
        ASSERT_EQ(inside.counts[y][x], inContent ? 1 : 0) << x << "," << y;
        ASSERT_EQ(outside.counts[y][x], inPane && !inContent ? 1 : 0) << x << "," << y;
      }
  }
}

// A pane that paints a colour per view column through its port.
class PaintingPane : public TestPane {
 public:
  using TestPane::TestPane;
  // Each column adds one to all three colour bytes: column 0 is 0x102030 and column 1 is 0x112131.
  // The low byte would first carry at column 208, well past the 30 columns painted here.
  static uint32_t Column(int32_t x) { return uint32_t(0x102030 + x * 0x010101); }
  void Draw(const CDrawArea& area) override {
    // The port is read during the draw, since that is the only time a buffered view has a
    // different one. It is stored before the throw, so a failing draw is recorded too.
    ports.push_back(GetPort());
    if (throws) throw CError("drawing failed", false, false);
    CRect box = area.GetBoundsRect();
    for (int32_t x = box.left; x < box.right; ++x) {
      uint32_t v = Column(x);
      CInk ink(CColor::ConstructFromRGB(v >> 16, (v >> 8) & 0xFF, v & 0xFF));
      area.GetPort()->PaintRect(CRect(x, box.top, x + 1, box.bottom), ink);
    }
  }
  std::vector<const CSystemPort*> ports;
  bool throws = false;
};

TEST_F(ViewTest, BufferedDrawingShowsWhatDirectDrawingShows) {
  for (uint32_t options : {uint32_t(kView_Target), uint32_t(kView_Target | kView_DrawBuffer)}) {
    SCOPED_TRACE(options);
    {
      // The inner block ends the life of the context and its pane before the theme's tools are
      // reloaded below.
      TestContext context(log_);
      auto* pane = new PaintingPane(log_, CRect(10, 5, 40, 25), options);
      context.AppendChild(pane);
      context.Invalidate();
      context.UpdateNow();
      ASSERT_EQ(pane->ports.size(), 1u);
      // With the buffer option the pane draws into some other port, without it into the context
      // itself. In both cases GetPort must answer the context again once drawing is over.
      EXPECT_EQ(pane->ports[0] != &context, bool(options & kView_DrawBuffer));
      EXPECT_EQ(pane->GetPort(), &context);
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
          if (x >= 10 && x < 40 && y >= 5 && y < 25) {
            // The mask drops the top byte of the pixel, which the colour does not define. The pane
            // starts at window x 10, so window column 10 shows view column 0.
            ASSERT_EQ(context.dib().Pixel(x, y) & 0xFFFFFF, PaintingPane::Column(x - 10))
                << x << "," << y;
          }
      // A failed draw leaves the view drawing into the window again.
      pane->throws = true;
      context.Invalidate();
      // The exception must travel out through UpdateNow, and the port switched in for the buffer
      // must be undone on the way.
      EXPECT_THROW(context.UpdateNow(), CError);
      EXPECT_EQ(pane->GetPort(), &context);
    }
    // The scratch image is the theme service's; let it go with the test.
    CDrawTools::Reload();
  }
}

// ---- Immediate redraws, clipping and appearance ----

TEST_F(ViewTest, RedrawRegionDrawsNowOrInvalidates) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(10, 10, 30, 30));
  context.AppendChild(pane);
  context.UpdateNow();
  // Assigns into the same object, so the references held by the views stay good and keep logging
  // here.
  log_ = DrawLog();
  // The region is in view coordinates and is cut to the view: (-5, -5, 5, 5) leaves (0, 0, 5, 5),
  // which is (10, 10, 15, 15) in the window. With false it only becomes pending, and nothing is
  // drawn.
  pane->RedrawRegion(CRegion(-5, -5, 5, 5), false);
  EXPECT_TRUE(context.Pending().Equals(CRegion(10, 10, 15, 15)));
  EXPECT_EQ(log_.counts[12][12], 0);
  // Cut to the 20 x 20 pane, this leaves (5, 5, 20, 20), or window pixels 15 to 29 each way, drawn
  // at once and once each.
  pane->RedrawRegion(CRegion(5, 5, 50, 50), true);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      ASSERT_EQ(log_.counts[y][x], x >= 15 && x < 30 && y >= 15 && y < 30 ? 1 : 0) << x << "," << y;
  // Drawing now leaves what was pending.
  EXPECT_TRUE(context.Pending().Equals(CRegion(10, 10, 15, 15)));
  pane->Hide();
  context.UpdateNow();
  log_ = DrawLog();
  // A hidden pane does neither: it draws nothing now and adds nothing to the pending area.
  pane->Redraw(true);
  pane->Redraw(false);
  EXPECT_EQ(log_.counts[20][20], 0);
  EXPECT_TRUE(context.Pending().IsEmpty());
}

// The uncovered part of a view is its area less its children, here 40 x 40 with a 10 x 10 hole.
// The variants that draw now, those that invalidate and the one that updates must agree on it, and
// the hole must not be handed to the inner pane either.
TEST_F(ViewTest, UncoveredRedrawsLeaveTheChildrenAlone) {
  TestContext context(log_);
  auto* outer = new TestPane(log_, CRect(0, 0, 40, 40));
  auto* inner = new TestPane(log_, CRect(10, 10, 20, 20));
  context.AppendChild(outer);
  outer->AppendChild(inner);
  context.UpdateNow();
  auto expectDrawnOutsideInner = [&](const char* what) {
    SCOPED_TRACE(what);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        bool inOuter = x < 40 && y < 40;
        bool inInner = x >= 10 && x < 20 && y >= 10 && y < 20;
        ASSERT_EQ(log_.counts[y][x], inOuter && !inInner ? 1 : 0) << x << "," << y;
        if (log_.counts[y][x]) {
          ASSERT_EQ(log_.owner[y][x], outer);
        }
      }
  };
  log_ = DrawLog();
  outer->RedrawUncovered(true);
  expectDrawnOutsideInner("redraw now");

  log_ = DrawLog();
  outer->RedrawUncovered(false);
  CRegion expected(0, 0, 40, 40);
  expected.Subtract(CRegion(10, 10, 20, 20));
  EXPECT_TRUE(context.Pending().Equals(expected));
  // Empties the update region, so that the next comparison sees only what InvalidateUncovered
  // adds.
  context.UpdateNow();

  log_ = DrawLog();
  outer->InvalidateUncovered();
  EXPECT_TRUE(context.Pending().Equals(expected));
  // Makes the whole window pending. UpdateUncoveredNow must then draw and remove only the outer
  // pane's uncovered part, which leaves the inner pane's square and everything beyond the outer
  // pane pending.
  context.InvalidateUpdateRegion(CRegion(0, 0, kW, kH));
  outer->UpdateUncoveredNow();
  expectDrawnOutsideInner("uncovered update");
  CRegion left(0, 0, kW, kH);
  left.Subtract(expected);
  EXPECT_TRUE(context.Pending().Equals(left));
}

TEST_F(ViewTest, RedrawContentDrawsOnlyTheContent) {
  DrawLog inside, outside;
  TestContext context(log_);
  // Built without kView_DrawParts, so the pane draws through its plain Draw into log_, and the two
  // part logs stay unused.
  auto* pane = new PartsPane(log_, inside, outside, CRect(10, 5, 50, 35), kView_Target);
  context.AppendChild(pane);
  pane->SetContentRect(CRect(0, 0, 20, 10), false);
  context.UpdateNow();
  log_ = DrawLog();
  pane->RedrawContent(true);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      ASSERT_EQ(log_.counts[y][x], x >= 10 && x < 30 && y >= 5 && y < 15 ? 1 : 0) << x << "," << y;
  // Content coordinates (0, 0, 5, 5) lie at the pane's corner (10, 5), hence the pending rectangle
  // (10, 5, 15, 10).
  pane->RedrawContentRegion(CRegion(0, 0, 5, 5), false);
  EXPECT_TRUE(context.Pending().Equals(CRegion(10, 5, 15, 10)));
}

TEST_F(ViewTest, ThePortIsFocusedAndClippedForAView) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(10, 10, 40, 40), kView_Target,
                            kBind_Scrollable | kBind_LimitLeft | kBind_LimitTop);
  auto* child = new TestPane(log_, CRect(0, 0, 5, 5));
  context.AppendChild(pane);
  pane->AppendChild(child);
  pane->SetContentRect(CRect(0, 0, 20, 20), false);
  // Focusing and clipping change the context's own port state, so the saver is set up before the
  // first of them.
  CPortStateSaver saver(context);
  CRegion clip;
  // Focus comes first: it moves the port's origin to the pane, and the clip regions read back
  // below are in the pane's coordinates, starting at (0, 0).
  pane->FocusPort();
  pane->ClipToRegion();
  context.GetClip(clip);
  EXPECT_TRUE(clip.Equals(CRegion(0, 0, 30, 30)));
  pane->ClipToUncoveredRegion();
  context.GetClip(clip);
  CRegion uncovered(0, 0, 30, 30);
  uncovered.Subtract(CRegion(0, 0, 5, 5));
  EXPECT_TRUE(clip.Equals(uncovered));
  // The clip is the content less the child, so (2, 2) stays out of it although it lies inside the
  // content.
  pane->ClipToContent();
  context.GetClip(clip);
  uncovered.Intersect(CRegion(0, 0, 20, 20));
  EXPECT_TRUE(clip.Equals(uncovered));
  child->SetFrame(CRect(3, 4, 8, 9));
  // The child's corner is at 10 + 3 and 10 + 4 in the window. The origin is the view point at the
  // window's corner, hence the negative (-13, -14).
  pane->FocusPortOnChild(child);
  CPoint origin;
  context.GetOrigin(origin);
  EXPECT_EQ(origin, CPoint(-13, -14));
}

// A function of its own, so that the context, panes and inks made here are destroyed before the
// calling test reloads the theme's tools.
void BackgroundAndFonts() {
  DrawLog log_;
  struct FontContext : TestContext {
    using TestContext::TestContext;
    // The panes set no font themselves. The innermost one must therefore find this size 17 by
    // asking upwards through two levels.
    CFontSpec GetFont() const override { return CFontSpec(CString("Arial"), 17, 0, 0); }
  };
  FontContext context(log_);
  auto* outer = new TestPane(log_, CRect(10, 10, 40, 40));
  auto* inner = new TestPane(log_, CRect(3, 4, 8, 9));
  context.AppendChild(outer);
  outer->AppendChild(inner);
  EXPECT_EQ(inner->GetFont().GetSize(), 17);
  EXPECT_TRUE(inner->GetBoldFont() == context.GetBoldFont());
  CPortStateSaver saver(context);
  // The pattern origin is the view's corner in the window, (10 + 3, 10 + 4), with the opposite
  // sign to the port origin. The ink that fills the background is the one the context supplies.
  inner->PrepareBackground();
  // Patterns line up with the window's.
  EXPECT_EQ(context.GetPatternOrigin(), CPoint(13, 14));
  CInk white;
  context.GetBackgroundInk(white, nullptr);
  EXPECT_TRUE(context.GetBackInk() == white);
}

TEST_F(ViewTest, BackgroundAndFontsComeFromAbove) {
  BackgroundAndFonts();
  // The theme's inks and fonts go with the test.
  CDrawTools::Reload();
}

TEST_F(ViewTest, RefreshDrawsNowOnAViewAndAsAskedOnAContext) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(10, 10, 20, 20));
  context.AppendChild(pane);
  context.UpdateNow();
  pane->Invalidate();
  pane->Refresh(false);  // a plain view always updates now
  EXPECT_TRUE(context.Pending().IsEmpty());
  // On a context the argument counts: false only marks the area as pending, true draws it at once.
  context.Refresh(false);
  EXPECT_FALSE(context.Pending().IsEmpty());
  context.Refresh(true);
  EXPECT_TRUE(context.Pending().IsEmpty());
}

// The content point at the anchor is placed at the fraction (fx, fy) of the view. For anchor (50,
// 40) and one half, the left edge is 50 - 15 = 35. The height gives 10.5, so the rounding decides
// between a top of 40 - 10 = 30 and 40 - 11 = 29. Anchor (200, 200) lies past the content, and the
// corner stops at 100 - 30 = 70 and 80 - 21 = 59.
TEST_F(ViewTest, ContentIsPlacedAtAnAnchor) {
  struct Case {
    CPoint anchor;
    double fx, fy;
    // A plain function pointer; the lambdas below capture nothing and so convert to it.
    double (*round)(double);
    CRect bounds;
  };
  auto floorOf = [](double v) { return std::floor(v); };
  auto ceilOf = [](double v) { return std::ceil(v); };
  // Bounds 30 x 21 over content 100 x 80.
  const Case cases[] = {
      {CPoint(0, 0), 0, 0, floorOf, CRect(0, 0, 30, 21)},
      {CPoint(50, 40), 0.5, 0.5, floorOf, CRect(35, 30, 65, 51)},  // 10.5 down to 10
      {CPoint(50, 40), 0.5, 0.5, ceilOf, CRect(35, 29, 65, 50)},   // 10.5 up to 11
      {CPoint(200, 200), 0, 0, floorOf, CRect(70, 59, 100, 80)},   // kept in the extent
  };
  for (const Case& c : cases) {
    TestContext context(log_);
    auto* pane = new TestPane(log_, CRect(0, 0, 30, 21), kView_Target, kBind_Scrollable);
    context.AppendChild(pane);
    pane->PlaceContentRect(CRect(0, 0, 100, 80), c.anchor, c.fx, c.fy, c.round, false);
    EXPECT_EQ(pane->GetContentRect(), CRect(0, 0, 100, 80));
    EXPECT_EQ(pane->GetBounds(), c.bounds) << c.anchor.x << " " << c.fx;
  }
}

// With kView_BigCoordinates the bounds never move; position is expressed by shifting the content
// rectangle against them. Scrolling to (7, 5) moves the content's left edge from its old value to
// 7 less. The new rectangle (500, 500, 620, 590) contributes only its size, 120 x 90.
TEST_F(ViewTest, BigCoordinatesKeepTheBoundsAndMoveTheContent) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 30, 21), kView_Target | kView_BigCoordinates,
                            kBind_Scrollable);
  context.AppendChild(pane);
  pane->SetContentRect(CRect(0, 0, 100, 80), false);
  CRect bounds = pane->GetBounds();
  CRect content = pane->GetContentRect();
  // A new size keeps the content's corner; the bounds stay.
  pane->SetContentRect(CRect(500, 500, 620, 590), false);
  EXPECT_EQ(pane->GetBounds(), bounds);
  EXPECT_EQ(pane->GetContentRect(),
            CRect(content.left, content.top, content.left + 120, content.top + 90));
  // Scrolling moves extent and content the other way.
  pane->SetScrollPosition(CPoint(7, 5));
  EXPECT_EQ(pane->GetBounds(), bounds);
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(7, 5));
  EXPECT_EQ(pane->GetContentRect().left, content.left - 7);
}

// ---- Tips ----

TEST_F(ViewTest, TipsShowPreparedTextOverTheirRectangle) {
  struct Tipped : TestPane {
    using TestPane::TestPane;
    // The text arrives as a string to edit in place, so a pane can append to it, or rebuild it as
    // PrepareHelp does, just before it is shown.
    void PrepareTip(const CTip*, std::string& text) override { text += " (ready)"; }
    void PrepareHelp(const CTip*, std::string& text) override { text = "help: " + text; }
  };
  TestContext context(log_);
  auto* pane = new Tipped(log_, CRect(10, 12, 30, 22));
  context.AppendChild(pane);
  pane->AddTip("general", kTip_Tip);
  pane->AddTip("more", kTip_Help);
  CMouseEvent event(CPoint(1, 1), CModifierKeys(), 0);
  pane->UpdateTooltip(event);
  pane->UpdateHelp(event);
  EXPECT_EQ(TipDisplay().tipText, "general (ready)");
  EXPECT_EQ(TipDisplay().tipRect, CRect(10, 12, 30, 22));  // the bounds, on the screen
  EXPECT_EQ(TipDisplay().helpText, "help: more");
  // A tip of its own rectangle shows there.
  HideCurrentTip();
  // The rectangle is in view coordinates and holds the event's point (1, 1); on the screen it
  // becomes (10, 12, 14, 16). Its kind matches the enabled pane, so it is preferred to the general
  // tip.
  pane->AddTipForRect("corner", CRect(0, 0, 4, 4), kTip_Enabled);
  pane->UpdateTooltip(event);
  EXPECT_EQ(TipDisplay().tipText, "corner (ready)");
  EXPECT_EQ(TipDisplay().tipRect, CRect(10, 12, 14, 16));
  ClearCurrentHelpTip();
  EXPECT_TRUE(TipDisplay().helpText.empty());
  HideCurrentTip();
}

// ---- Scroll hooks and the horizontal wheel ----

TEST_F(ViewTest, TheHorizontalWheelClimbsToTheNearestTaker) {
  struct Wheeled : TestPane {
    using TestPane::TestPane;
    bool DoWheelScrollHorizontal(const CMouseEvent& event, int32_t amount) override {
      at = event.GetPoint();
      seen = amount;
      return takes;
    }
    CPoint at;
    int32_t seen = 0;
    bool takes = true;
  };
  TestContext context(log_);
  auto* outer = new Wheeled(log_, CRect(10, 10, 40, 40));
  auto* inner = new Wheeled(log_, CRect(5, 6, 20, 20));
  context.AppendChild(outer);
  outer->AppendChild(inner);
  inner->takes = false;
  EXPECT_TRUE(inner->WheelScrollHorizontal(CMouseEvent(CPoint(1, 2), CModifierKeys(), 0), 3));
  EXPECT_EQ(inner->seen, 3);
  EXPECT_EQ(outer->seen, 3);
  EXPECT_EQ(outer->at, CPoint(6, 8));
  // A view that ignores the mouse does not take it, but its supervisor may.
  outer->seen = 0;
  inner->SetIgnoreMouseEvents(true);
  inner->seen = 0;
  EXPECT_TRUE(inner->WheelScrollHorizontal(CMouseEvent(CPoint(1, 2), CModifierKeys(), 0), 2));
  EXPECT_EQ(inner->seen, 0);
  EXPECT_EQ(outer->seen, 2);
}

TEST_F(ViewTest, ScrollHooksNarrowTheMovedAreaAndAskForAnUpdate) {
  struct HalfContext : TestContext {
    using TestContext::TestContext;
    // The area is in view coordinates, which move as the view scrolls. Measuring from the top of
    // the bounds keeps this to the upper 24 visible rows.
    void AdjustScrollRegion(CRegion& area, int32_t, int32_t) override {
      area.Intersect(
          CRegion(GetBounds().left, GetBounds().top, GetBounds().right, GetBounds().top + kH / 2));
    }
  };
  struct Wanting : TestPane {
    using TestPane::TestPane;
    // A child of the scrolled context gives this answer. When it is true, the scroll also updates
    // what was already pending elsewhere.
    bool WantsUpdateAfterScroll(int32_t, int32_t) override { return wants; }
    bool wants = false;
  };
  for (bool wants : {false, true}) {
    SCOPED_TRACE(wants);
    DrawLog log;
    HalfContext context(log);
    auto* pane = new Wanting(log, CRect(50, 40, 60, 48));
    context.AppendChild(pane);
    pane->wants = wants;
    context.SetBinding(kBind_Scrollable);
    context.SetContentRect(CRect(0, 0, 200, 200), false);
    context.UpdateNow();
    log = DrawLog();
    // Pending in the lower half, which this scroll does not touch.
    context.InvalidateUpdateRegion(CRegion(0, 40, 10, 44));
    context.ScrollBy(0, 4, true, false);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        // Only the upper 24 rows move, up by 4, so the rows exposed are 20 to 23 and not the
        // bottom of the window.
        bool strip = y >= kH / 2 - 4 && y < kH / 2;
        // The earlier pending patch is drawn only if the pane asked for an update; otherwise it
        // must still be pending afterwards.
        bool pending = wants && x < 10 && y >= 40 && y < 44;
        ASSERT_EQ(log.counts[y][x], strip || pending ? 1 : 0) << x << "," << y;
      }
    EXPECT_EQ(context.Pending().IsEmpty(), wants);
  }
}

// ---- Contexts ----

TEST_F(ViewTest, TheBuilderBasesAreRegisteredByClassName) {
  // The addresses are compared, so the lookup by name must give the shared builder itself and not
  // an equal one.
  EXPECT_EQ(CViewBuilderBase::Find("CView"), &ViewBuilder());
  EXPECT_EQ(CViewBuilderBase::Find("CContext"), &ContextBuilder());
}

TEST_F(ViewTest, TheFirstConstructorMakesAHiddenDisabledContext) {
  struct Bare : CContext {
    Bare() : CContext(nullptr, CRect(0, 0, kW, kH), kBind_Fixed, CObjID()) {}
    platform::DcHandle GetDC() override { return {}; }
    platform::WindowHandle GetHWND() override { return {}; }
  } context;
  EXPECT_FALSE(context.IsVisible());
  EXPECT_FALSE(context.IsViewEnabled());
  // Both start as false, so the true values below must have been written by GetScrollModes.
  bool entire = false, chunky = false;
  context.GetScrollModes(entire, chunky);
  EXPECT_TRUE(entire);
  EXPECT_TRUE(chunky);
}

// Losing visibility from above has to drop the first rectangle, and the second is refused while
// the context is invisible. One check after visibility returns covers both, because either of them
// would leave the region non-empty.
TEST_F(ViewTest, AnInvisibleContextCollectsNothingAndDropsWhatWasPending) {
  TestContext context(log_);
  context.UpdateNow();
  context.InvalidateUpdateRegion(CRegion(0, 0, 5, 5));
  ASSERT_FALSE(context.Pending().IsEmpty());
  // Visibility from above changes without invalidating.
  context.SetSuperVisible(false);
  context.InvalidateUpdateRegion(CRegion(10, 10, 15, 15));
  context.SetSuperVisible(true);
  EXPECT_TRUE(context.Pending().IsEmpty());
}

TEST_F(ViewTest, AfterUpdateNowNothingIsPending) {
  TestContext context(log_);
  // Pending beyond the window's shape goes too.
  context.InvalidateUpdateRegion(CRegion(0, 0, kW + 30, kH + 30));
  context.UpdateNow();
  EXPECT_TRUE(context.Pending().IsEmpty());
}

// Only the overlap of the asked region and the pending one is drawn. (10, 10, 20, 20) misses the
// pending (0, 0, 5, 5), so nothing happens. (0, 0, 3, 3) lies inside it, so (1, 1) is drawn and
// (4, 4) is not.
TEST_F(ViewTest, UpdateRegionNowOutsideThePendingAreaDrawsNothing) {
  TestContext context(log_);
  context.UpdateNow();
  log_ = DrawLog();
  context.InvalidateUpdateRegion(CRegion(0, 0, 5, 5));
  context.UpdateRegionNow(CRegion(10, 10, 20, 20));
  EXPECT_EQ(log_.counts[12][12], 0);
  EXPECT_EQ(log_.counts[1][1], 0);
  EXPECT_TRUE(context.Pending().Equals(CRegion(0, 0, 5, 5)));
  context.UpdateRegionNow(CRegion(0, 0, 3, 3));
  EXPECT_EQ(log_.counts[1][1], 1);
  EXPECT_EQ(log_.counts[4][4], 0);
}

// ---- Geometry ----

struct ResizeCase {
  uint32_t binding;
  // How far the supervisor's left, top, right and bottom edges moved, not a rectangle on the
  // screen.
  CRect deltas;
  CRect expected;  // frame after
};

TEST_F(ViewTest, FramesFollowTheSupervisorByTheirBinding) {
  // A sizeable frame moves each edge with the matching edge: 10 - 3, 10 - 4, 30 + 7 and 20 + 9.
  // Bound to one side only, it keeps its size and shifts both edges by that side's delta, as 10
  // and 30 both lose 3 for kBind_Left.
  const ResizeCase cases[] = {
      {kBind_Fixed, CRect(-3, -4, 7, 9), CRect(10, 10, 30, 20)},
      {kBind_Sizeable, CRect(-3, -4, 7, 9), CRect(7, 6, 37, 29)},
      {kBind_XSizeable | kBind_Right, CRect(-3, 0, 7, 0), CRect(10, 10, 37, 20)},
      {kBind_Left, CRect(-3, 0, 7, 0), CRect(7, 10, 27, 20)},
      {kBind_Right | kBind_Bottom, CRect(0, 0, 5, 6), CRect(15, 16, 35, 26)},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.binding);
    TestContext context(log_);
    auto* pane = new TestPane(log_, CRect(10, 10, 30, 20), kView_Target, c.binding);
    context.AppendChild(pane);
    pane->AdjustToParentResize(c.deltas);
    EXPECT_EQ(pane->GetFrame(), c.expected);
  }
}

TEST_F(ViewTest, ACentredFrameRoundsTowardZero) {
  TestContext context(log_);
  // A supervisor 11 wide: the centre 5, a 4-wide frame from 3.
  auto* super = new TestPane(log_, CRect(0, 0, 11, 11));
  context.AppendChild(super);
  auto* pane = new TestPane(log_, CRect(0, 0, 4, 4), kView_Target, kBind_FixedMiddle);
  // Appending applies the binding: the pane was made at (0, 0) and is centred as soon as it has a
  // supervisor.
  super->AppendChild(pane);
  EXPECT_EQ(pane->GetFrame(), CRect(3, 3, 7, 7));
  // Negative enclosing edges halve toward zero too: (-11 + 0) / 2 = -5.
  super->SetContentRect(CRect(-11, -11, 0, 0), false);
  EXPECT_EQ(super->GetContentRect(), CRect(0, 0, 11, 11));  // not scrollable
  super->SetBinding(kBind_Scrollable);
  super->SetContentRect(CRect(-11, -11, 0, 0), false);
  EXPECT_EQ(super->GetContentRect(), CRect(-11, -11, 0, 0));
  // The centre is -5 and half the pane's width is 2, so the frame starts at -7. Rounding down
  // instead would put the centre at -6 and the frame at -8.
  EXPECT_EQ(pane->GetFrame(), CRect(-7, -7, -3, -3));
}

// The content is 60 wide in a view of 100, which leaves 40 over. Centred, half goes to each side
// and the extent runs from -20 to 80. With kBind_LimitLeft all of it goes to the right, from 0 to
// 100.
TEST_F(ViewTest, NarrowContentIsCentredOrLimited) {
  TestContext context(log_);
  auto* centred = new TestPane(log_, CRect(0, 0, 100, 10), kView_Target, kBind_XScrollable);
  context.AppendChild(centred);
  centred->SetContentRect(CRect(0, 0, 60, 10), false);
  EXPECT_EQ(centred->GetExtent().left, -20);
  EXPECT_EQ(centred->GetExtent().right, 80);
  EXPECT_EQ(centred->GetBounds().left, -20);
  EXPECT_EQ(centred->GetBounds().right, 80);

  auto* limited =
      new TestPane(log_, CRect(0, 0, 100, 10), kView_Target, kBind_XScrollable | kBind_LimitLeft);
  context.AppendChild(limited);
  limited->SetContentRect(CRect(0, 0, 60, 10), false);
  EXPECT_EQ(limited->GetExtent().left, 0);
  EXPECT_EQ(limited->GetExtent().right, 100);
  EXPECT_EQ(limited->GetBounds().left, 0);
}

// The content is no larger than the view, so there is nowhere to scroll to: the positive 7 is
// brought back to 0 just like the negative -5.
TEST_F(ViewTest, ScrollPositionsAreConstrained) {
  TestContext context(log_);
  CPoint p(-5, 7);
  context.ConstrainScrollPosition(p);
  EXPECT_EQ(p, CPoint(0, 0));
}

TEST_F(ViewTest, ScrollByZeroDoesNothingAndEntireScrollRedraws) {
  // With the entire-scroll option no pixels are moved; the whole window is drawn again, once, at
  // the new position.
  TestContext context(log_, kView_Target | kView_EntireScroll);
  context.SetBinding(kBind_Scrollable);
  context.SetContentRect(CRect(0, 0, 200, 200), false);
  context.UpdateNow();
  log_ = DrawLog();
  context.ScrollBy(0, 0, true, false);
  EXPECT_EQ(log_.counts[0][0], 0);
  context.ScrollBy(8, 0, true, false);
  EXPECT_EQ(context.GetScrollPosition(), CPoint(8, 0));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(log_.counts[y][x], 1) << x << "," << y;
}

// Scrolling by 8 moves 56 columns of the picture to the left, and only columns 56 to 63 have to be
// drawn.
TEST_F(ViewTest, APixelMovingScrollDrawsOnlyTheExposedStrip) {
  TestContext context(log_);
  context.SetBinding(kBind_Scrollable);
  context.SetContentRect(CRect(0, 0, 200, 200), false);
  context.UpdateNow();
  log_ = DrawLog();
  context.ScrollBy(8, 0, true, false);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      ASSERT_EQ(log_.counts[y][x], x >= kW - 8 ? 1 : 0) << x << "," << y;
}

TEST_F(ViewTest, MovedPixelsAndDrawnStripsMatchTheScrolledPicture) {
  for (uint32_t options : {uint32_t(kView_Target), uint32_t(kView_Target | kView_ChunkyScroll)}) {
    SCOPED_TRACE(options);
    TestContext context(log_, options);
    context.pattern = true;
    context.SetBinding(kBind_Scrollable);
    context.SetContentRect(CRect(0, 0, 200, 200), false);
    // Fills the whole bitmap with the pattern first; the scrolls below then move pixels whose
    // values are known.
    context.Invalidate();
    context.UpdateNow();
    // The steps add up, with positions (8, 5), (5, 0), (5, 9) and (0, 9), all inside the scroll
    // range. They cover both directions on both axes, so a strip drawn on the wrong side leaves
    // wrong pixels. A fault in one step would also be carried into the next.
    for (CPoint d : {CPoint(8, 5), CPoint(-3, -5), CPoint(0, 9), CPoint(-5, 0)}) {
      context.ScrollBy(d.x, d.y, true, false);
      CPoint at = context.GetScrollPosition();
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
          ASSERT_EQ(context.dib().Pixel(x, y), TestContext::Pattern(x + at.x, y + at.y))
              << x << "," << y << " after " << d.x << "," << d.y;
    }
  }
}

TEST_F(ViewTest, ChunkyScrollsDrawTheirStripsInOrder) {
  struct Case {
    uint32_t options;
    CPoint delta;
    std::vector<CRect> boxes;
  };
  const Case cases[] = {
      // Top strip, then the side strip below it.
      {kView_ChunkyScroll, CPoint(5, -4), {CRect(0, 0, kW, 4), CRect(kW - 5, 4, kW, kH)}},
      // The side strip above the bottom one, then the bottom strip.
      {kView_ChunkyScroll, CPoint(-3, 6), {CRect(0, 0, 3, kH - 6), CRect(0, kH - 6, kW, kH)}},
      // Without chunks the exposed area is drawn at once.
      {0, CPoint(-3, 6), {CRect(0, 0, kW, kH)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TestContext context(log_, kView_Target | c.options);
    context.SetBinding(kBind_Scrollable);
    context.SetContentRect(CRect(0, 0, 200, 200), false);
    // Starts away from the corner, so that negative deltas have room and are not cut short at 0.
    context.SetScrollPosition(CPoint(50, 50));
    context.UpdateNow();
    log_ = DrawLog();
    context.ScrollBy(c.delta.x, c.delta.y, true, false);
    // Boxes are compared in order as well as in place. The corner shared by two strips belongs to
    // only one of them. Without chunks the exposed area is an L along two edges, whose bounding
    // box is the whole window.
    EXPECT_EQ(log_.boxes, c.boxes);
  }
}

// From (50, 50) the view shows columns 50 to 113. ScrollToShow centres: the rectangle's middle 125
// less 32 gives 93, while y stays at 50 because 60 to 70 is already in view. RevealRect moves a
// partly hidden rectangle only when partial is true, and then just far enough: 130 - 64 = 66.
TEST_F(ViewTest, RectanglesAreBroughtIntoView) {
  struct Case {
    CRect rect;
    bool partial;
    bool reveal;
    CPoint position;
  };
  // The view shows 64 x 48 of 200 x 200 from (50, 50).
  const Case cases[] = {
      {CRect(120, 60, 130, 70), false, false, CPoint(93, 50)},  // centred
      {CRect(100, 60, 130, 70), false, true, CPoint(50, 50)},   // partly out: stays
      {CRect(100, 60, 130, 70), true, true, CPoint(66, 50)},    // partial: edge to edge
      {CRect(10, 10, 20, 20), false, true, CPoint(10, 10)},     // wholly out
      {CRect(60, 60, 70, 70), true, true, CPoint(50, 50)},      // inside
  };
  for (const Case& c : cases) {
    TestContext context(log_);
    context.SetBinding(kBind_Scrollable);
    context.SetContentRect(CRect(0, 0, 200, 200), false);
    context.SetScrollPosition(CPoint(50, 50));
    ASSERT_EQ(context.GetScrollPosition(), CPoint(50, 50));
    if (c.reveal)
      context.RevealRect(c.rect, c.partial, true, false);
    else
      context.ScrollToShow(c.rect, true, false);
    EXPECT_EQ(context.GetScrollPosition(), c.position) << c.rect.left << "," << c.rect.top;
  }
}

// ---- Mouse ----

CMouseButtonEvent Press(int32_t x, int32_t y, double t, CObjID button = PrimaryMouseButtonID()) {
  return CMouseButtonEvent(CPoint(x, y), CModifierKeys(), t, button, FrameworkIDs().fMouseDown);
}
CMouseButtonEvent Release(int32_t x, int32_t y, double t) {
  return CMouseButtonEvent(CPoint(x, y), CModifierKeys(), t, PrimaryMouseButtonID(),
                           FrameworkIDs().fMouseUp);
}

// A second press counts on only if it comes from the same button, within the time and less than 3
// pixels away on each axis. (12, 12) is 2 away both ways and counts; a shift of 3 on a single axis
// starts again at 1.
TEST_F(ViewTest, RepeatedPressesCountByDistanceTimeAndButton) {
  // Set explicitly so that the result does not depend on the machine's mouse settings.
  ASSERT_TRUE(platform::SetDoubleClickTime(500));
  struct Case {
    CPoint second;
    CObjID button;
    double at;
    int32_t count;
  };
  const Case cases[] = {
      {CPoint(12, 12), PrimaryMouseButtonID(), 0.1, 2},
      {CPoint(13, 10), PrimaryMouseButtonID(), 0.1, 1},
      {CPoint(10, 13), PrimaryMouseButtonID(), 0.1, 1},
      {CPoint(10, 10), ContextMouseButtonID(), 0.1, 1},
      {CPoint(10, 10), PrimaryMouseButtonID(), 0.6, 1},
  };
  for (const Case& c : cases) {
    TestContext context(log_);
    auto* pane = new TestPane(log_, CRect(0, 0, 40, 40), kView_NoFocusOnClick);
    context.AppendChild(pane);
    CView::ResetClickCounting();
    pane->MouseDown(Press(10, 10, 0));
    pane->MouseDown(Press(c.second.x, c.second.y, c.at, c.button));
    EXPECT_EQ(CView::GetClickCount(), c.count) << c.second.x << "," << c.second.y << " " << c.at;
  }
}

// With kView_MultiOnMouseUp the second press is reported as a plain "down", and the multi click
// comes on its release, before the "up".
TEST_F(ViewTest, MultiOnMouseUpReportsOnTheSecondRelease) {
  ASSERT_TRUE(platform::SetDoubleClickTime(500));
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 40, 40), kView_NoFocusOnClick | kView_MultiOnMouseUp);
  context.AppendChild(pane);
  pane->MouseDown(Press(5, 5, 0));
  pane->MouseUp(Release(5, 5, 0.05));
  pane->MouseDown(Press(5, 5, 0.1));
  pane->MouseUp(Release(5, 5, 0.15));
  EXPECT_EQ(log_.events, (std::vector<std::string>{"down", "up", "down", "multi 2", "up"}));
}

TEST_F(ViewTest, WithoutMultiOnMouseUpTheSecondPressReports) {
  ASSERT_TRUE(platform::SetDoubleClickTime(500));
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 40, 40), kView_NoFocusOnClick);
  context.AppendChild(pane);
  pane->MouseDown(Press(5, 5, 0));
  pane->MouseUp(Release(5, 5, 0.05));
  pane->MouseDown(Press(5, 5, 0.1));
  EXPECT_EQ(log_.events, (std::vector<std::string>{"down", "up", "multi 2", "down"}));
  // A release after the double-click time clears the record.
  pane->MouseUp(Release(5, 5, 2.0));
  EXPECT_EQ(CView::GetClickCount(), 0);
  EXPECT_EQ(CView::GetLastClickedView(), nullptr);
}

// Two different questions: FindViewAt goes by geometry and answers the front view even if it
// ignores the mouse, while dispatching a press skips it and reaches the view behind. Both panes
// share one log, so the last clicked view is what proves that the back one got the press.
TEST_F(ViewTest, AnIgnoringChildPassesClicksButIsFound) {
  TestContext context(log_);
  auto* over = new TestPane(log_, CRect(0, 0, 20, 20), kView_IgnoreMouseEvents);
  auto* under = new TestPane(log_, CRect(0, 0, 20, 20), kView_NoFocusOnClick);
  context.AppendChild(over);
  context.AppendChild(under);
  EXPECT_EQ(context.FindViewAt(CPoint(5, 5)), over);
  EXPECT_EQ(Ormund::testing::ViewAt(&context, CPoint(5, 5)), over);
  context.DispatchMouseDown(Press(5, 5, 0));
  EXPECT_EQ(log_.events, std::vector<std::string>{"down"});
  EXPECT_EQ(Ormund::testing::ClickCount(), 1);
  EXPECT_EQ(CView::GetLastClickedView(), under);
}

TEST_F(ViewTest, NoFocusOnClickWithARefusingTargetRunsNoHandler) {
  TestContext context(log_);
  auto* target = new TestPane(log_, CRect(20, 0, 40, 20), kView_Bullseye);
  auto* pane = new TestPane(log_, CRect(0, 0, 20, 20), kView_NoFocusOnClick);
  context.AppendChild(target);
  context.AppendChild(pane);
  ASSERT_TRUE(target->BecomeTarget(false));
  // The clicked pane does not want the focus itself, yet the present target is still asked to step
  // aside. Its refusal makes MouseDown answer false before any handler has run.
  target->resign = false;
  EXPECT_FALSE(pane->MouseDown(Press(5, 5, 0)));
  EXPECT_TRUE(log_.events.empty());
  target->resign = true;
  EXPECT_TRUE(pane->MouseDown(Press(5, 5, 1)));
}

TEST_F(ViewTest, TheWheelReachesOnlyViewsThatTakeTheMouse) {
  struct Wheeled : TestPane {
    using TestPane::TestPane;
    bool DoWheelScroll(const CMouseEvent&, int32_t axis, int32_t amount) override {
      // Packs both arguments into one number: axis 2 with amount 3 gives 203.
      seen = axis * 100 + amount;
      return true;
    }
    int32_t seen = 0;
  };
  TestContext context(log_);
  auto* taking = new Wheeled(log_, CRect(0, 0, 10, 10));
  auto* ignoring = new Wheeled(log_, CRect(10, 0, 20, 10), kView_IgnoreMouseEvents);
  context.AppendChild(taking);
  context.AppendChild(ignoring);
  CMouseEvent event(CPoint(1, 1), CModifierKeys(), 0);
  EXPECT_TRUE(taking->WheelScroll(event, 2, 3));
  EXPECT_EQ(taking->seen, 203);
  EXPECT_FALSE(ignoring->WheelScroll(event, 2, 3));
  EXPECT_EQ(ignoring->seen, 0);
}

TEST_F(ViewTest, MovesHoverTheDeepestView) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(10, 10, 20, 20));
  context.AppendChild(pane);
  // Without this the first tree's pending area would still be there, and the leave event would say
  // "set".
  context.UpdateNow();
  context.DispatchMouseMoved(CMouseEvent(CPoint(12, 12), CModifierKeys(), 0));
  EXPECT_EQ(Ormund::testing::HoveredView(), pane);
  // At (2, 2) there is only the context, so it becomes the hovered view and the pane receives
  // exactly one leave event.
  context.DispatchMouseMoved(CMouseEvent(CPoint(2, 2), CModifierKeys(), 0));
  EXPECT_EQ(CView::GetHoveredView(), &context);
  EXPECT_EQ(log_.events, std::vector<std::string>{"left, pending empty"});
}

// ---- Tracking, driven by the desk's input ----

class PlainApp : public CApplication {};

// Records each stage of tracking and runs a script after each pass. Track does not return while
// the button is held, so a script must release the button or end the tracking at some step.
class ScriptedTracker : public CTracker {
 public:
  ScriptedTracker(CView* view, uint32_t options, CPoint step = CPoint())
      : CTracker(view, options, step) {}
  ScriptedTracker(uint32_t options, CContext* context) : CTracker(options, context) {}
  void BeginTracking() override { ++begun; }
  bool StartTracking() override { return start; }
  bool ContinueTracking(bool moved, bool modifiers) override {
    reports.push_back({moved, modifiers});
    return true;
  }
  void StopTracking(bool aborted) override { stops.push_back(aborted); }
  void TrackingDone() override { ++done; }
  // The base does its work first and the script runs last. Input injected for step n is therefore
  // seen in pass n + 1 at the earliest, and the step numbers in the tests rely on that.
  bool TrackStep(const CMouseEvent& event) override {
    bool answer = CTracker::TrackStep(event);
    ++steps;
    if (onStep) onStep(steps);
    return answer;
  }
  bool start = true;
  int begun = 0, done = 0, steps = 0;
  std::vector<std::pair<bool, bool>> reports;
  std::vector<bool> stops;
  std::function<void(int)> onStep;
};

class TrackerTest : public ViewTest {
 protected:
  // Some tests leave a button or key pressed, and the desk would carry that into the next test.
  // The releases are pumped through before the base fixture is torn down.
  void TearDown() override {
    platform::InjectMouseButton(platform::MouseButton::kLeft, false);
    platform::InjectMouseButton(platform::MouseButton::kRight, false);
    platform::InjectKey(0x10, false);
    harness_.Pump();
    ViewTest::TearDown();
  }
  // The point is in the tracked view's coordinates, whereas the pointer positions injected on the
  // desk are in screen coordinates.
  CMouseButtonEvent Down(CPoint p) {
    return CMouseButtonEvent(p, CModifierKeys(), 0, PrimaryMouseButtonID(),
                             FrameworkIDs().fMouseDown);
  }
  Ormund::testing::AppHarness harness_{[] { return new PlainApp; }};
};

// BeginTracking and TrackingDone frame even a refused track. Capture, passes and StopTracking
// belong to the loop, which is never entered here.
TEST_F(TrackerTest, ARefusedStartSkipsTheLoop) {
  TestContext context(log_);
  ScriptedTracker tracker(&context, 0);
  tracker.start = false;
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  tracker.Track(Down(CPoint(5, 5)));
  EXPECT_EQ(context.captures, 0);
  EXPECT_TRUE(tracker.stops.empty());
  EXPECT_EQ(tracker.begun, 1);
  EXPECT_EQ(tracker.done, 1);
  EXPECT_EQ(tracker.steps, 0);
  EXPECT_EQ(CTracker::Current(), nullptr);
}

TEST_F(TrackerTest, AButtonAlreadyUpFinishesAtTheFirstPass) {
  TestContext context(log_);
  ScriptedTracker tracker(&context, 0);
  // No button was pressed on the desk, so the loop finds it up before the first step. Capture is
  // still taken and released once, and the stop is reported as a normal one, not as aborted.
  tracker.Track(Down(CPoint(5, 5)));
  EXPECT_EQ(tracker.steps, 0);
  EXPECT_EQ(context.captures, 1);
  EXPECT_EQ(context.releases, 1);
  EXPECT_EQ(tracker.stops, std::vector<bool>{false});
  EXPECT_EQ(tracker.done, 1);
}

TEST_F(TrackerTest, APointerPastTheRightEdgeScrollsByAtLeastTheStep) {
  TestContext context(log_);
  context.SetBinding(kBind_Scrollable);
  // Makes the content 10 pixels wider than the view, so 10 is the furthest it can scroll.
  context.SetContentRect(CRect(0, 0, kW + 10, kH), false);
  context.FocusAndClip();
  // Column 64 is the first one outside the view, whose last column is 63. The overshoot is smaller
  // than the step of 4, so the step decides the scroll.
  platform::InjectMouseMove({kW, 10});
  harness_.Pump();
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  ScriptedTracker tracker(&context, kTrack_ScrollX, CPoint(4, 4));
  tracker.onStep = [](int steps) {
    if (steps == 6) platform::InjectMouseButton(platform::MouseButton::kLeft, false);
  };
  tracker.Track(Down(CPoint(kW, 10)));
  // 4, 4, then 2 to the end; the pass after sees the pointer's new place in
  // the scrolled view, and later passes report nothing.
  EXPECT_EQ(context.GetScrollPosition(), CPoint(10, 0));
  EXPECT_EQ(tracker.steps, 6);
  EXPECT_EQ(tracker.reports.size(), 4u);
  for (auto [moved, modifiers] : tracker.reports) {
    EXPECT_TRUE(moved);
    EXPECT_FALSE(modifiers);
  }
}

TEST_F(TrackerTest, AModifierChangeAloneIsReported) {
  TestContext context(log_);
  // The pointer is put where the press will claim to be, so the first pass finds no movement. The
  // first report can then come only from the key.
  platform::InjectMouseMove({5, 5});
  harness_.Pump();
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  ScriptedTracker tracker(&context, 0);
  tracker.onStep = [](int steps) {
    if (steps == 1) platform::InjectKey(0x10, true);
    if (steps == 4) platform::InjectMouseButton(platform::MouseButton::kLeft, false);
  };
  tracker.Track(Down(CPoint(5, 5)));
  ASSERT_FALSE(tracker.reports.empty());
  EXPECT_EQ(tracker.reports[0], std::make_pair(false, true));
}

TEST_F(TrackerTest, CancelModeStopsAbortedAndFinishesOnce) {
  TestContext context(log_);
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  ScriptedTracker tracker(&context, 0);
  tracker.onStep = [&](int steps) {
    // Another button's release does not end it.
    if (steps == 1) platform::InjectMouseButton(platform::MouseButton::kRight, true);
    if (steps == 2) platform::InjectMouseButton(platform::MouseButton::kRight, false);
    // Ends the tracking from inside a pass while the left button is still down. It counts as
    // aborted, and the finishing calls must still run just once.
    if (steps == 5) tracker.EndTracking();
  };
  tracker.Track(Down(CPoint(5, 5)));
  EXPECT_EQ(tracker.steps, 5);
  EXPECT_EQ(tracker.stops, std::vector<bool>{true});
  EXPECT_EQ(tracker.done, 1);
  EXPECT_EQ(context.releases, 1);
}

TEST_F(TrackerTest, MouseWaitTellsAMoveFromARelease) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(0, 0, 40, 40));
  // No button is held at this point, so a loop would have seen a release and answered false. A
  // zero on either axis is enough to skip it.
  context.AppendChild(pane);
  // No loop for a zero distance.
  EXPECT_TRUE(pane->WaitMouseMoved(Down(CPoint(5, 5)), CPoint(0, 5)));

  platform::InjectMouseMove({5, 5});
  harness_.Pump();
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  // Moves from x 5 to 9, exactly the distance of 4, which already counts as moved.
  platform::InjectMouseMove({9, 5});
  EXPECT_TRUE(pane->WaitMouseMoved(Down(CPoint(5, 5)), CPoint(4, 4)));

  // The pointer rests at the press point and the button goes up, so the wait ends by release and
  // answers false.
  platform::InjectMouseMove({6, 5});
  platform::InjectMouseButton(platform::MouseButton::kLeft, false);
  EXPECT_FALSE(pane->WaitMouseMoved(Down(CPoint(6, 5)), CPoint(4, 4)));
}

TEST_F(TrackerTest, AConstrainedTrackerReportsPointsInsideTheBounds) {
  TestContext context(log_);
  auto* pane = new TestPane(log_, CRect(10, 10, 50, 40));
  context.AppendChild(pane);
  context.FocusAndClip();
  // Screen (100, 5) is (90, -5) in the pane, whose bounds are 40 x 30. Clamped to the last pixel
  // inside, that is (39, 0).
  platform::InjectMouseMove({100, 5});
  harness_.Pump();
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  struct Following : ScriptedTracker {
    using ScriptedTracker::ScriptedTracker;
    bool ContinueTracking(bool moved, bool modifiers) override {
      points.push_back(GetCurrentEvent().GetPoint());
      return ScriptedTracker::ContinueTracking(moved, modifiers);
    }
    std::vector<CPoint> points;
  } tracker(pane, kTrack_Constrain);
  tracker.onStep = [](int steps) {
    // Screen (-20, 25) is (-30, 15) in the pane and clamps to (0, 15), the only move reported.
    if (steps == 2) platform::InjectMouseMove({-20, 25});
    if (steps == 4) platform::InjectMouseButton(platform::MouseButton::kLeft, false);
  };
  // The press lies outside too: it is clamped like the rest.
  pane->FocusPort();
  tracker.Track(Down(CPoint(90, -5)));
  EXPECT_EQ(tracker.GetStartEvent().GetPoint(), CPoint(39, 0));
  // The first pass clamps to the clamped press: no movement to report.
  EXPECT_EQ(tracker.points, (std::vector<CPoint>{CPoint(0, 15)}));
}

TEST_F(TrackerTest, IdleCallsComeOnlyOnStillPassesOfTrackersThatWantThem) {
  TestContext context(log_);
  platform::InjectMouseMove({5, 5});
  harness_.Pump();
  for (uint32_t options : {uint32_t(kTrack_Idle), uint32_t(0)}) {
    SCOPED_TRACE(options);
    // Pressed again for each round, since the script of the previous round released it.
    platform::InjectMouseButton(platform::MouseButton::kLeft, true);
    struct Idling : ScriptedTracker {
      using ScriptedTracker::ScriptedTracker;
      // Keeps the answer of the last pass, true for one that saw a change, so HandleIdle can tell
      // whether it was called after such a pass.
      bool TrackStep(const CMouseEvent& event) override {
        lastAnswer = ScriptedTracker::TrackStep(event);
        return lastAnswer;
      }
      bool HandleIdle(double) override {
        ++idles;
        if (lastAnswer) ++idlesAfterMoves;
        return true;
      }
      bool lastAnswer = false;
      int idles = 0, idlesAfterMoves = 0;
    } tracker(&context, options);
    // Leaves still passes before, between and after the two moves, which gives idle calls a chance
    // to come.
    tracker.onStep = [](int steps) {
      if (steps == 3) platform::InjectMouseMove({9, 5});
      if (steps == 6) platform::InjectMouseMove({12, 7});
      if (steps == 10) platform::InjectMouseButton(platform::MouseButton::kLeft, false);
    };
    tracker.Track(Down(CPoint(5, 5)));
    EXPECT_EQ(tracker.idlesAfterMoves, 0);
    EXPECT_EQ(tracker.idles > 0, options != 0);
  }
}

// Drawing while a tracker runs on a pane goes through the tracker's
// pass-throughs, whose defaults draw the pane as usual.
class DrawingTracker : public ScriptedTracker {
 public:
  using ScriptedTracker::ScriptedTracker;
  // Each override notes its name and then calls the base, because the base does the drawing.
  // Without that call the pane would stay blank and the views below would not be drawn.
  void DrawFrame(const CDrawArea& a) override {
    hooks.push_back("frame");
    CTracker::DrawFrame(a);
  }
  void DrawContent(const CDrawArea& a) override {
    hooks.push_back("content");
    CTracker::DrawContent(a);
  }
  void DrawViewTree(const CDrawArea& a) override {
    hooks.push_back("tree");
    CTracker::DrawViewTree(a);
  }
  void DrawViewLayers(const CDrawArea& a) override {
    hooks.push_back("layers");
    CTracker::DrawViewLayers(a);
  }
  void DrawViewContent(const CDrawArea& a) override {
    hooks.push_back("whole");
    CTracker::DrawViewContent(a);
  }
  void DrawViewBackground(const CDrawArea& a) override {
    hooks.push_back("inside");
    CTracker::DrawViewBackground(a);
  }
  void DrawViewOutside(const CDrawArea& a) override {
    hooks.push_back("outside");
    CTracker::DrawViewOutside(a);
  }
  std::vector<std::string> hooks;
};

TEST_F(TrackerTest, DrawingOfTheTrackedViewPassesThroughTheTracker) {
  DrawLog inside, outside;
  TestContext context(log_);
  auto* pane = new PartsPane(log_, inside, outside, CRect(10, 5, 50, 35), kView_DrawParts);
  context.AppendChild(pane);
  pane->SetContentRect(CRect(0, 0, 20, 10), false);
  context.UpdateNow();
  // Clears what the first update drew, so the counts below come from the draw made during tracking
  // alone.
  inside = outside = DrawLog();
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  DrawingTracker tracker(pane, 0);
  // The redraw is forced from inside a pass, the time when the tracker is in charge of the pane.
  // The expected list shows the order of the layers: the margin part is drawn before the content
  // part.
  tracker.onStep = [&](int steps) {
    if (steps == 1) {
      pane->Invalidate();
      context.UpdateNow();
    }
    if (steps == 2) platform::InjectMouseButton(platform::MouseButton::kLeft, false);
  };
  tracker.Track(Down(CPoint(5, 5)));
  // A pane without a frame border has no frame to draw.
  EXPECT_EQ(tracker.hooks,
            (std::vector<std::string>{"content", "tree", "layers", "outside", "inside"}));
  // The defaults drew each pixel once, as without a tracker.
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      bool inPane = x >= 10 && x < 50 && y >= 5 && y < 35;
      bool inContent = x >= 10 && x < 30 && y >= 5 && y < 15;
      ASSERT_EQ(inside.counts[y][x], inContent ? 1 : 0) << x << "," << y;
      ASSERT_EQ(outside.counts[y][x], inPane && !inContent ? 1 : 0) << x << "," << y;
    }
  // Once tracking is over the view draws by itself again.
  tracker.hooks.clear();
  pane->Invalidate();
  context.UpdateNow();
  EXPECT_TRUE(tracker.hooks.empty());

  // A plain view's whole drawing goes to the content pass-through.
  pane->SetDrawParts(false);
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  DrawingTracker whole(pane, 0);
  // The copied script refers to the pane and the context but not to the first tracker, so it works
  // for this one unchanged.
  whole.onStep = tracker.onStep;
  whole.Track(Down(CPoint(5, 5)));
  EXPECT_EQ(whole.hooks, (std::vector<std::string>{"content", "tree", "layers", "whole"}));
}

// A window whose procedure hands input to the running tracker first, as
// the framework's windows do.
platform::LResult RoutingProc(platform::WindowHandle w, uint32_t m, platform::WParam wp,
                              platform::LParam lp) {
  platform::Msg message;
  message.hwnd = w;
  message.message = m;
  message.wParam = wp;
  message.lParam = lp;
  intptr_t result = 0;
  if (RouteToTracker(message, result) == TrackerRoute::kHandled) return result;
  return platform::DefWindowProcW(w, m, wp, lp);
}

// Creates, shows and focuses a real window at the screen's corner, so that injected keys arrive at
// RoutingProc. The destructor destroys the window before it unregisters the class, because a class
// still in use cannot be removed.
class RoutingWindow {
 public:
  RoutingWindow() {
    platform::WindowClass wc;
    wc.proc = &RoutingProc;
    wc.className = u"U19cRoutingWindow";
    platform::RegisterClassW(wc);
    window_ = platform::CreateWindowExW(0, wc.className, u"tracked",
                                        platform::kWsPopup | platform::kWsVisible, 0, 0, kW, kH, {},
                                        0, nullptr, nullptr);
    platform::SetFocus(window_);
  }
  ~RoutingWindow() {
    platform::DestroyWindow(window_);
    platform::UnregisterClassW(u"U19cRoutingWindow", nullptr);
  }
  platform::WindowHandle Get() const { return window_; }

 private:
  platform::WindowHandle window_;
};

// A context over the routing window that really captures the mouse.
class WindowContext : public TestContext {
 public:
  // This window_ is separate from the private one in TestContext and is set only after that
  // constructor has run. The window must be created before the context and outlive it.
  WindowContext(DrawLog& log, platform::WindowHandle window) : TestContext(log), window_(window) {}
  platform::WindowHandle GetHWND() override { return window_; }
  // Keeps the base's count and also takes the real capture, which sends mouse messages to the
  // window wherever the pointer is.
  void SetCapture() override {
    TestContext::SetCapture();
    platform::SetCapture(window_);
  }
  void ReleaseCapture() override {
    TestContext::ReleaseCapture();
    platform::ReleaseCapture();
  }

 private:
  platform::WindowHandle window_;
};

class ListeningTracker : public ScriptedTracker {
 public:
  using ScriptedTracker::ScriptedTracker;
  // Answering true lets the tracking go on; the script decides when it ends.
  bool HandleKey(CKeyboardMessage* message) override {
    keys.push_back(message->GetKeyStroke().GetVirtualKey());
    return true;
  }
  bool HandleMouseDown(const CMouseButtonEvent& event) override {
    presses.push_back({event.GetButton(), event.GetPoint()});
    return true;
  }
  std::vector<uint32_t> keys;
  std::vector<std::pair<CObjID, CPoint>> presses;
};

TEST_F(TrackerTest, TheWindowHandsKeysAndPressesToATrackerThatWantsThem) {
  RoutingWindow window;
  WindowContext context(log_, window.Get());
  platform::InjectMouseMove({5, 6});
  harness_.Pump();
  for (uint32_t options : {uint32_t(kTrack_Keys | kTrack_MouseDowns), uint32_t(0)}) {
    SCOPED_TRACE(options);
    platform::InjectMouseButton(platform::MouseButton::kLeft, true);
    // Delivers the left press while no tracker exists yet. It therefore cannot appear in presses,
    // which is expected to hold the right button's press alone.
    harness_.Pump();
    ListeningTracker tracker(options, &context);
    std::vector<TrackerRoute> routes;
    intptr_t cursorAnswer = 0;
    // The steps are spaced out so that each input passes through the window before the next
    // arrives. Step 7 bypasses the queue: it sends or routes messages directly to read the answers
    // at once.
    tracker.onStep = [&](int steps) {
      if (steps == 1) platform::InjectKey('A', true);
      if (steps == 3) platform::InjectMouseButton(platform::MouseButton::kRight, true);
      // Another button's release does not end tracking.
      if (steps == 5) platform::InjectMouseButton(platform::MouseButton::kRight, false);
      if (steps == 7) {
        platform::InjectKey('A', false);
        cursorAnswer = platform::SendMessageW(window.Get(), platform::kWmSetCursor, 0, 0);
        platform::Msg key;
        key.hwnd = window.Get();
        key.message = platform::kWmKeyDown;
        intptr_t result = 0;
        // With kTrack_Keys the tracker takes the key. Without it the key is reported as unhandled,
        // which is not the same as kWindow, the answer the wheel gets in both rounds.
        routes.push_back(RouteToTracker(key, result));
        platform::Msg wheel = key;
        wheel.message = platform::kWmMouseWheel;
        routes.push_back(RouteToTracker(wheel, result));
      }
      if (steps == 12) platform::InjectMouseButton(platform::MouseButton::kLeft, false);
    };
    tracker.Track(CMouseButtonEvent(CPoint(5, 6), CModifierKeys(), 0, PrimaryMouseButtonID(),
                                    FrameworkIDs().fMouseDown));
    EXPECT_EQ(tracker.steps, 12);
    EXPECT_EQ(cursorAnswer, 1);
    bool wants = options != 0;
    EXPECT_EQ(routes,
              (std::vector<TrackerRoute>{wants ? TrackerRoute::kHandled : TrackerRoute::kUnhandled,
                                         TrackerRoute::kWindow}));
    if (wants) {
      ASSERT_FALSE(tracker.keys.empty());
      // Only the first key is compared, since the message routed by hand at step 7 reaches
      // HandleKey as well.
      EXPECT_EQ(tracker.keys.front(), uint32_t('A'));
      // The press, in screen coordinates.
      ASSERT_EQ(tracker.presses.size(), 1u);
      EXPECT_EQ(tracker.presses[0].first, ContextMouseButtonID());
      EXPECT_EQ(tracker.presses[0].second, CPoint(5, 6));
    } else {
      EXPECT_TRUE(tracker.keys.empty());
      EXPECT_TRUE(tracker.presses.empty());
    }
    EXPECT_EQ(tracker.stops, std::vector<bool>{false});
    // Clears the queue of what is left from this round before the next one presses the button
    // again.
    harness_.Pump();
  }
  // Without a tracker the window handles everything itself.
  platform::Msg press;
  press.hwnd = window.Get();
  press.message = platform::kWmLButtonDown;
  intptr_t result = 0;
  EXPECT_EQ(RouteToTracker(press, result), TrackerRoute::kWindow);
}

TEST_F(TrackerTest, CancelModeToTheWindowEndsTracking) {
  RoutingWindow window;
  WindowContext context(log_, window.Get());
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  harness_.Pump();
  ScriptedTracker tracker(&context, 0);
  tracker.onStep = [&](int steps) {
    // The message goes through RoutingProc to the running tracker, which stops as aborted in the
    // same pass although the button is still held. Release and TrackingDone follow once, and no
    // tracker is current afterwards.
    if (steps == 2) platform::SendMessageW(window.Get(), platform::kWmCancelMode, 0, 0);
  };
  tracker.Track(Down(CPoint(5, 5)));
  EXPECT_EQ(tracker.steps, 2);
  EXPECT_EQ(tracker.stops, std::vector<bool>{true});
  EXPECT_EQ(tracker.done, 1);
  EXPECT_EQ(context.releases, 1);
  EXPECT_EQ(CTracker::Current(), nullptr);
}

// The defaults are called with null for the tracker, so they must answer without looking at it.
// They let tracking start and continue, accept no drag, and ask for no update after a scroll.
TEST_F(TrackerTest, TheViewsTrackingAndDragHooksDefaultToGoingOn) {
  TestContext context(log_);
  CMouseButtonEvent press = Down(CPoint(1, 1));
  EXPECT_TRUE(context.TrackCanStart(nullptr));
  EXPECT_TRUE(context.TrackContinue(nullptr, true, false));
  EXPECT_TRUE(context.TrackEventHook(nullptr, nullptr));
  EXPECT_TRUE(context.TrackButtonHook(nullptr, press));
  EXPECT_TRUE(context.TrackTimeHook(nullptr, 1.0));
  EXPECT_EQ(context.AcceptDrag(nullptr), nullptr);
  EXPECT_TRUE(context.ReleasesDragOutside(nullptr));
  EXPECT_FALSE(context.WantsUpdateAfterScroll(1, 1));
}

}  // namespace views_test
