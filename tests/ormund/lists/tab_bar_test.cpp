// The tab bar and the splitter of a tab dock: where the tabs go, which
// tab a press hits, double clicks that collapse, and splitter drags with
// and without push mode.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/theme/TabSkin.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/tabdock/CTabBarTracker.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CTextItem.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/tracking/CTracker.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/lists/tab_host.h"
#include "tests/ormund/panes/native_fixture.h"

namespace tab_bar_test {

using namespace Ormund;
using native_fixture::NativeControls;
using platform::testing::InputScript;
using tabtest::TestEnclosure;
using tabtest::TestHost;

class TabBars : public NativeControls {
 protected:
  TabBars() {
    (void)RegisterListBuilders();
    SetResourceModule(&ProgramResources());  // the splitter's cursors
  }
  ~TabBars() override { window.reset(); }  // the panes go before the panels
  CTabStack* Build(int32_t docks, int32_t width, bool sizesToStack = false) {
    enclosure = new TestEnclosure(window.get(), CRect(0, 0, width, 300), &host, sizesToStack);
    CTabStack* stack = enclosure->MakeStack(docks, true);
    stack->Relayout();
    return stack;
  }
  tabtest::TestPanel* AddTitled(size_t dock, const char* title) {
    tabtest::TestPanel* panel = host.AddFree(dock, CPoint(100, 50));
    panel->title = CString(title);
    return panel;
  }
  CTabDock* Dock(int32_t i) const { return enclosure->GetStack()->DockAt(i); }
  std::vector<int32_t> Lefts(CTabDock* dock) const {
    dock->LayoutTabs();
    std::vector<int32_t> out;
    for (int32_t i = 0; i < dock->TabCount(); ++i) out.push_back(dock->TabAt(i)->GetTabRect().left);
    return out;
  }
  void Play(InputScript script) { harness.Desk().RunScript(std::move(script)); }
  CPoint OnScreen(CTabDock* dock, int32_t x, int32_t y) const {
    return dock->LocalToScreen(CPoint(x, y));
  }

  TestHost host;
  TestEnclosure* enclosure = nullptr;
};

TEST_F(TabBars, TabsAreAsWideAsTheirTitlesWithinTheBar) {
  struct Case {
    const char* title;
    int32_t barWidth;
    int32_t width;
  };
  const Case cases[] = {
      {"", 302, 43},      // the smallest tab
      {"63", 302, 100},   // title and the pictures' ends
      {"300", 202, 200},  // one tab may fill the bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    delete enclosure;
    host = TestHost();
    AddTitled(0, c.title)->SetFlags(kTabPanel_Front);
    Build(1, c.barWidth);
    Dock(0)->LayoutTabs();
    const CRect r = Dock(0)->TabAt(0)->GetTabRect();
    EXPECT_EQ(r.Width(), c.width);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.bottom, 16);
  }
}

TEST_F(TabBars, TabsThatOverflowAreSqueezedToEndAtTheRightEdge) {
  for (int i = 0; i < 5; ++i) AddTitled(0, "63");
  Build(1, 302);  // L 0, R 300
  EXPECT_EQ(Lefts(Dock(0)), (std::vector<int32_t>{0, 50, 100, 150, 200}));
  EXPECT_EQ(Dock(0)->TabAt(4)->GetTabRect().right, 300);
  // Three fit: overlapping by 24 pixels.
  delete enclosure;
  host = TestHost();
  for (int i = 0; i < 3; ++i) AddTitled(0, "63");
  Build(1, 302);
  EXPECT_EQ(Lefts(Dock(0)), (std::vector<int32_t>{0, 76, 152}));
  // Laid out again only when the dock's size changed or it was asked.
  Dock(0)->TabAt(0)->SetTabRect(CRect());
  Dock(0)->LayoutTabs();
  EXPECT_EQ(Dock(0)->TabAt(0)->GetTabRect(), CRect());
  Dock(0)->InvalidateTabLayout();
  Dock(0)->LayoutTabs();
  EXPECT_EQ(Dock(0)->TabAt(0)->GetTabRect().Width(), 100);
}

TEST_F(TabBars, ATabsEdgesBelongToItsNeighbourOrToNothing) {
  tabtest::TestPanel* first = AddTitled(0, "63");
  tabtest::TestPanel* second = AddTitled(0, "63");
  first->SetFlags(kTabPanel_Front);
  Build(1, 302);
  CTabDock* dock = Dock(0);
  dock->LayoutTabs();
  // first: 0..100, second: 76..176; regions drop 5 on the left and 14 on
  // the right.
  struct Case {
    int32_t x;
    CTabPane* tab;
  };
  const Case cases[] = {
      {2, nullptr},                // the first tab's left 5 pixels
      {10, first->GetTabPane()},   //
      {78, first->GetTabPane()},   // the second's left edge: the first lies on top
      {90, second->GetTabPane()},  // the first's right 14 pixels
      {165, nullptr},              // the second's right 14 pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(dock->FindTabAt(CPoint(c.x, 8)), c.tab);
  }
  // Below the bar the body belongs to every tab: the current one first.
  EXPECT_EQ(dock->FindTabAt(CPoint(200, 30)), first->GetTabPane());
}

TEST_F(TabBars, APressBringsATabForwardAndADoubleClickCollapses) {
  tabtest::TestPanel* first = AddTitled(0, "63");
  tabtest::TestPanel* second = AddTitled(0, "63");
  first->SetFlags(kTabPanel_Front);
  host.AddFree(1, CPoint(100, 50))->SetFlags(kTabPanel_Front);
  Build(2, 302);
  CTabDock* dock = Dock(0);
  const CPoint p = OnScreen(dock, 120, 8);
  Play(InputScript().MoveTo(p.x, p.y).Click());
  EXPECT_EQ(dock->GetCurrentTab(), second->GetTabPane());
  EXPECT_TRUE(second->IsFront());
  Play(InputScript().MoveTo(p.x + 200, p.y + 100).Click());  // elsewhere: a new click count
  Play(InputScript().MoveTo(p.x, p.y).DoubleClick());
  EXPECT_TRUE(dock->IsCollapsed());
  // The last expanded dock does not collapse: the double click is a press.
  Play(InputScript().MoveTo(p.x + 200, p.y + 100).Click());
  CTabDock* last = Dock(1);
  const CPoint q = OnScreen(last, 20, 8);
  Play(InputScript().MoveTo(q.x, q.y).DoubleClick());
  EXPECT_FALSE(last->IsCollapsed());
}

TEST_F(TabBars, APushModeSplitterDragMovesHeightBetweenNeighbours) {
  for (int i = 0; i < 3; ++i) host.AddFree(size_t(i), CPoint(100, 50))->SetFlags(kTabPanel_Front);
  Build(3, 250);
  // The dock below may give 30 pixels, the last one nothing.
  std::vector<int32_t> start;
  for (int i = 0; i < 3; ++i) start.push_back(Dock(i)->GetFrame().Height());
  auto lowest = [&](int i, int32_t give) {
    CTabPanel* panel = Dock(i)->GetCurrentTab()->GetPanel();
    panel->SetSizeLimits(panel->GetPreferredSize(), CPoint(0, start[size_t(i)] - 23 - give),
                         panel->GetMaximumSize());
  };
  lowest(1, 30);
  lowest(2, 0);
  ASSERT_TRUE(Dock(0)->IsSplitterActive());
  const CPoint press = OnScreen(Dock(0), 20, start[0] - 4);
  std::vector<std::vector<int32_t>> seen;
  auto heights = [&] {
    std::vector<int32_t> h;
    for (int i = 0; i < 3; ++i) h.push_back(Dock(i)->GetFrame().Height() - start[size_t(i)]);
    seen.push_back(h);
  };
  InputScript script;
  script.MoveTo(press.x, press.y).Press().MoveTo(press.x, press.y + 50);
  script.Check(heights).MoveTo(press.x, press.y + 10).Check(heights).Release();
  Play(script);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<int32_t>{30, -30, 0}));
  EXPECT_EQ(seen[1], (std::vector<int32_t>{10, -10, 0}));
  EXPECT_TRUE(enclosure->heightChanges.empty());
  // The docks still join and the new heights became weights.
  EXPECT_EQ(Dock(1)->GetFrame().top, Dock(0)->GetFrame().bottom);
  EXPECT_GT(Dock(0)->GetWeight(), Dock(2)->GetWeight());
}

TEST_F(TabBars, WithoutPushModeTheTotalGrowsAndTheEnclosureHears) {
  for (int i = 0; i < 3; ++i) host.AddFree(size_t(i), CPoint(100, 50))->SetFlags(kTabPanel_Front);
  Build(3, 250, true);
  std::vector<int32_t> start;
  for (int i = 0; i < 3; ++i) start.push_back(Dock(i)->GetFrame().Height());
  for (int i = 1; i < 3; ++i) {  // the docks below at their minimum
    CTabPanel* panel = Dock(i)->GetCurrentTab()->GetPanel();
    panel->SetSizeLimits(panel->GetPreferredSize(), CPoint(0, start[size_t(i)] - 23),
                         panel->GetMaximumSize());
  }
  ASSERT_TRUE(Dock(0)->IsSplitterActive());
  const CPoint press = OnScreen(Dock(0), 20, start[0] - 4);
  InputScript script;
  script.MoveTo(press.x, press.y).Press().MoveTo(press.x, press.y + 20);
  script.MoveTo(press.x + 15, press.y + 20);  // x only: nothing
  script.MoveTo(press.x + 15, press.y + 30);
  script.Check([] {
    ASSERT_NE(CTracker::Current(), nullptr);
    CTracker::Current()->EndTracking();  // cancelled
  });
  script.Release();
  Play(script);
  EXPECT_EQ(enclosure->heightChanges, (std::vector<CPoint>{CPoint(0, 20), CPoint(0, 10)}));
  // A cancelled drag keeps what it reached.
  EXPECT_EQ(Dock(0)->GetFrame().Height(), start[0] + 30);
  EXPECT_EQ(Dock(1)->GetFrame().Height(), start[1]);
  EXPECT_FALSE(window->IsResizing());
}

// Counts the times it is drawn.
class CountingPane : public CPane {
 public:
  explicit CountingPane(CView* parent)
      : CPane(CPaneParent(parent), CRect(0, 0, 50, 50), 0, kBind_Fixed, CObjID()) {}
  void Draw(const CDrawArea& area) override {
    ++draws;
    CPane::Draw(area);
  }
  int draws = 0;
};

// A splitter tracker stepped by hand, with nothing pumping messages
// between a step and what the test looks at.
class SteppedTracker : public CTabBarTracker {
 public:
  using CTabBarTracker::CTabBarTracker;
  void MoveBy(int32_t dy) {
    SetCurrentEvent(
        CMouseEvent(CPoint(GetStartEvent().GetPoint().x, GetStartEvent().GetPoint().y + dy),
                    CModifierKeys(), 0));
    (void)ContinueTracking(true, false);
  }
};

TEST_F(TabBars, AStackThatChangesItsHeightRedrawsEveryWindowAtOnce) {
  for (int i = 0; i < 2; ++i) host.AddFree(size_t(i), CPoint(100, 50))->SetFlags(kTabPanel_Front);
  Build(2, 250, true);
  CTabPanel* panel = Dock(1)->GetCurrentTab()->GetPanel();  // the dock below at its minimum
  panel->SetSizeLimits(panel->GetPreferredSize(), CPoint(0, Dock(1)->GetFrame().Height() - 23),
                       panel->GetMaximumSize());
  native_fixture::LoggingWindow other(&harness.App());
  other.SetFrameSize(120, 120);
  other.Open();
  auto* pane = new CountingPane(&other);
  harness.Pump();
  SteppedTracker tracker(Dock(0), false);
  ASSERT_TRUE(tracker.StartTracking());
  pane->InvalidateAll();
  const int before = pane->draws;
  tracker.MoveBy(20);
  EXPECT_EQ(enclosure->heightChanges, (std::vector<CPoint>{CPoint(0, 20)}));
  EXPECT_EQ(pane->draws, before + 1);
  tracker.StopTracking(false);
}

TEST_F(TabBars, TheOptionsButtonOpensTheMenuOrLeavesThePressToTheTabs) {
  CMenu menu(CString("Options"), CMenuID("Test/Menu/TabOptions"), 0);
  auto* item =
      new CCommandItem(&menu, "Reset", CCommandID("test/command/tabReset"), kMenuEnabledByDefault);
  for (int i = 0; i < 5; ++i) AddTitled(0, "63");
  host.panels[0]->SetFlags(kTabPanel_Front);
  Build(1, 302);
  CTabDock* dock = Dock(0);
  dock->LayoutTabs();
  const CRect button = dock->GetFlyoutButtonRect();
  EXPECT_EQ(button, CRect(284, 0, 302, 16));
  // Without a menu the press at the button's left end hits the last tab.
  const CPoint p = OnScreen(dock, button.left + 1, 8);
  Play(InputScript().MoveTo(p.x, p.y).Click());
  EXPECT_EQ(dock->GetCurrentTab(), dock->TabAt(4));
  // With one the button takes the press: the menu opens below it with the
  // button shown pressed, and the state comes back without the rollover.
  host.panels[4]->menu = &menu;
  harness.Desk().Dialogs().QueuePopupMenu(item->GetID().GetNumber());
  Play(InputScript().MoveTo(p.x + 2, p.y + 2).Click());
  const auto& requests = harness.Desk().Dialogs().PopupMenus();
  ASSERT_EQ(requests.size(), 1u);
  const CPoint anchor = OnScreen(dock, button.left + 1, button.bottom);
  EXPECT_EQ(requests[0].x, anchor.x);
  EXPECT_EQ(requests[0].y + 1, anchor.y);  // the menu opens one pixel above its anchor
  ASSERT_EQ(window->commands.size(), 1u);
  EXPECT_EQ(window->commands[0].GetNumber(), CCommandID("test/command/tabReset").GetNumber());
  EXPECT_EQ(dock->GetHoverState() & CTabDock::kHoverPressed, 0u);
  EXPECT_EQ(dock->GetCurrentTab(), dock->TabAt(4));
  // The press that closed the menu does not open it again.
  Play(InputScript().Click());
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(TabBars, TheSplitterIsPaintedRowByRowWithAGripWhenActive) {
  for (int i = 0; i < 3; ++i) AddTitled(size_t(i), "20")->SetFlags(kTabPanel_Front);
  Build(3, 200);
  window->UpdateNow();
  CDrawTools& tools = *CDrawTools::Instance(true);
  auto rgb = [](const CColor* c) { return c->GetValue() & 0xFFFFFF; };
  const uint32_t dark = rgb(tools.GetDarkShadowColor()), high = rgb(tools.GetBevelHighlightColor()),
                 light = rgb(tools.GetLightColor()), face = rgb(tools.GetFaceColor()),
                 shadow = rgb(tools.GetShadowColor());
  const uint32_t rows[7] = {dark, high, high, light, face, face, dark};
  auto at = [&](CTabDock* dock, int32_t x, int32_t y) {
    const CPoint p = OnScreen(dock, x, y);
    return harness.Desk().ScreenPixel(p.x, p.y) & 0xFFFFFF;
  };
  CTabDock* dock = Dock(0);
  ASSERT_TRUE(dock->IsSplitterActive());
  const int32_t y0 = dock->GetBounds().bottom - 7;
  const int32_t cx = dock->GetBounds().Width() / 2;
  for (int32_t r = 0; r < 7; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(at(dock, 3, y0 + r), rows[r]);
    // The grip: rows m - 1 and m + 1, 11 pixels from cx - 5.
    const bool grip = r == 2 || r == 4;
    EXPECT_EQ(at(dock, cx - 5, y0 + r), grip ? shadow : rows[r]);
    EXPECT_EQ(at(dock, cx + 5, y0 + r), grip ? shadow : rows[r]);
    EXPECT_EQ(at(dock, cx + 6, y0 + r), rows[r]);
  }
  // With the last dock collapsed the middle dock's splitter has no dock
  // below that can change height: no grip.
  Dock(2)->Collapse();
  CTabDock* middle = Dock(1);
  ASSERT_FALSE(middle->IsSplitterActive());
  window->UpdateNow();
  EXPECT_EQ(at(middle, cx, middle->GetBounds().bottom - 5), high);
}

TEST_F(TabBars, ALongTitleIsCutWithAnEllipsis) {
  AddTitled(0, "20")->SetFlags(kTabPanel_Front);
  Build(1, 202);
  CSystemPort& port = *window->GetPort();
  const CFontSpec& font = *CDrawTools::Instance(true)->GetUISmallFont();
  const CString title("A title much longer than any tab could ever show in its bar");
  const CString fitted = FitSkinTabTitle(port, title, font, 200);
  EXPECT_NE(fitted.ToStdString(), title.ToStdString());
  EXPECT_LE(port.MeasureText(fitted, font, 0), 168);
  EXPECT_GT(port.MeasureText(fitted, font, 0), 100);
}

}  // namespace tab_bar_test
