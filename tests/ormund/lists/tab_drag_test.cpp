// Dragging tabs on the desk: drop zones under the pointer, a drop on the
// tab's own bar, moves that run after the drag, floats, and the outline.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/tabdock/CTabDrag.h"
#include "ormund/lists/tabdock/CTabEvent.h"
#include "ormund/windows/program/CProcess.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/lists/tab_host.h"
#include "tests/ormund/panes/native_fixture.h"

namespace tab_drag_test {

using namespace Ormund;
using native_fixture::NativeControls;
using platform::testing::InputScript;
using tabtest::TestEnclosure;
using tabtest::TestHost;

// Plays scripted pointer drags over a real stack of docks and looks at the outcome at up to three
// stages: inside Check callbacks while the button is down, after the release, and after Pump has
// run the moves that were posted. Build has to come first, since Dock and the scripts reach the
// docks through the enclosure it makes. Drag only assembles a script with the button still held,
// so a test can append moves, checks and the release, and nothing happens on the desk until Play.
// The outline test needs no pointer and asks the region directly.
class TabDrags : public NativeControls {
 protected:
  TabDrags() {
    (void)RegisterListBuilders();
    SetResourceModule(&ProgramResources());
  }
  ~TabDrags() override { window.reset(); }
  // Docks of `tabs[i]` tabs each, the first of each current.
  CTabStack* Build(const std::vector<int>& tabs) {
    // The panels go in before the enclosure exists, because MakeStack takes the docks' tabs from
    // what the host holds. Build({1, 2}) gives dock 0 one tab and dock 1 two.
    for (size_t d = 0; d < tabs.size(); ++d)
      for (int t = 0; t < tabs[d]; ++t) {
        tabtest::TestPanel* panel = host.AddFree(d, CPoint(100, 40));
        panel->title = CString("20");
        if (t == 0) panel->SetFlags(kTabPanel_Front);
      }
    enclosure = new TestEnclosure(window.get(), CRect(0, 0, 150, 280), &host, false);
    CTabStack* stack = enclosure->MakeStack(int32_t(tabs.size()));
    stack->Relayout();
    return stack;
  }
  CTabDock* Dock(int32_t i) const { return enclosure->GetStack()->DockAt(i); }
  CPoint At(CTabDock* dock, int32_t x, int32_t y) const {
    return dock->LocalToScreen(CPoint(x, y));
  }
  // Presses a tab's middle and moves the pointer through the points.
  InputScript Drag(CTabPane* tab, const std::vector<CPoint>& through) {
    // The tab rectangle is read right after a layout, so the press point matches where the tab is
    // now. The rectangle is in dock coordinates and the script wants screen coordinates, hence At.
    tab->GetTabDock()->LayoutTabs();
    const CRect r = tab->GetTabRect();
    const CPoint p = At(tab->GetTabDock(), r.left + 20, 8);
    InputScript script;
    script.MoveTo(p.x, p.y).Press();
    for (const CPoint& q : through) script.MoveTo(q.x, q.y);
    return script;
  }
  // The whole script has run when this returns, which is why checks may capture a test's locals by
  // reference.
  void Play(InputScript script) { harness.Desk().RunScript(std::move(script)); }

  TestHost host;
  TestEnclosure* enclosure = nullptr;
};

TEST_F(TabDrags, ADropOnItsOwnBarActivatesAtOnce) {
  Build({2});
  CTabDock* dock = Dock(0);
  CTabPane* second = dock->TabAt(1);
  ASSERT_NE(dock->GetCurrentTab(), second);
  const CPoint p = At(dock, 60, 8);
  // In dock coordinates the pointer goes to (70, 8) and then to (72, 28). At that second point,
  // below the press height, the drop zone is still 1.
  InputScript script = Drag(second, {CPoint(p.x + 10, p.y), CPoint(p.x + 12, p.y + 20)});
  script.Check([&] {
    EXPECT_EQ(dock->GetDropZone(), 1);
    EXPECT_EQ(dock->GetDropSource(), second);
    EXPECT_EQ(dock->GetPressedTab(), second);
  });
  script.Release();
  Play(script);
  EXPECT_EQ(dock->GetCurrentTab(), second);
  EXPECT_EQ(dock->GetDropZone(), 0);
  EXPECT_EQ(dock->GetPressedTab(), nullptr);
  // An empty queue shows that the tab was activated during the release itself and not by a posted
  // move, so this test needs no Pump.
  EXPECT_FALSE(CProcess::Current()->HasPendingEvents());
}

TEST_F(TabDrags, ZonesFollowThePointerAndTheMoveRunsAfterTheDrag) {
  Build({1, 1, 1});
  CTabPane* moving = Dock(0)->TabAt(0);
  CTabPanel* panel = moving->GetPanel();
  CTabDock* middle = Dock(1);
  // The height stays valid for the whole script, because the docks do not change until Pump.
  const int32_t h = middle->GetFrame().Height();
  std::vector<int32_t> zones;
  auto zone = [&] { zones.push_back(middle->GetDropZone()); };
  InputScript script = Drag(moving, {At(Dock(0), 40, 30)});
  script.MoveTo(At(middle, 40, 3).x, At(middle, 40, 3).y).Check(zone);  // top 7: into
  script.MoveTo(At(middle, 40, 40).x, At(middle, 40, 40).y).Check(zone);
  script.MoveTo(At(middle, 40, h - 3).x, At(middle, 40, h - 3).y).Check(zone);  // splitter
  script.Release();
  Play(script);
  // At 3 pixels from its top a middle dock answers 1, into, where the first dock of a stack
  // answers 2. Only the last zone, 3, is in force at the release, so the tab gets a new dock
  // below.
  EXPECT_EQ(zones, (std::vector<int32_t>{1, 1, 3}));
  // Nothing moved yet: the move waits for the loop.
  EXPECT_EQ(Dock(0)->TabAt(0), moving);
  harness.Pump();
  // Dock 0 went; the new dock sits below the old middle one.
  ASSERT_EQ(enclosure->GetStack()->DockCount(), 3);
  EXPECT_EQ(Dock(1)->TabAt(0)->GetPanel(), panel);
  EXPECT_EQ(Dock(1)->TabAt(0), moving);
}

TEST_F(TabDrags, TheFirstDocksTopIsANewDockAboveAndTheLastDocksEndBelow) {
  Build({1, 2});
  CTabDock* first = Dock(0);
  CTabDock* last = Dock(1);
  const int32_t h = last->GetFrame().Height();
  std::vector<int32_t> zones;
  InputScript script = Drag(last->TabAt(1), {At(last, 40, 30)});
  script.MoveTo(At(first, 40, 3).x, At(first, 40, 3).y);
  script.Check([&] { zones.push_back(first->GetDropZone()); });
  // The last dock's end zone reaches higher than its splitter: 10 pixels above the bottom still
  // gives 3, while 16 pixels above gives 1.
  script.MoveTo(At(last, 40, h - 10).x, At(last, 40, h - 10).y);
  script.Check([&] { zones.push_back(last->GetDropZone()); });
  // The release follows this move, so zone 1 decides the drop. Either of the two earlier zones
  // would have made a third dock.
  script.MoveTo(At(last, 40, h - 16).x, At(last, 40, h - 16).y);
  script.Check([&] { zones.push_back(last->GetDropZone()); });
  script.Release();
  Play(script);
  EXPECT_EQ(zones, (std::vector<int32_t>{2, 3, 1}));
  harness.Pump();
  EXPECT_EQ(enclosure->GetStack()->DockCount(), 2);  // dropped into its own dock
}

TEST_F(TabDrags, TheOnlyTabDroppedNowhereMovesTheEnclosure) {
  Build({1});
  CTabPane* tab = Dock(0)->TabAt(0);
  tab->GetTabDock()->LayoutTabs();
  const CPoint press = At(Dock(0), tab->GetTabRect().left + 20, 8);
  // The enclosure is 150 wide, so 250 to the right of the press is past its right edge and over no
  // dock.
  const CPoint outside(press.x + 250, press.y + 100);
  InputScript script = Drag(tab, {CPoint(press.x + 100, press.y + 50), outside});
  script.Release();
  Play(script);
  harness.Pump();
  const CRect b = Dock(0)->GetBounds();
  // The grab point is the press measured from the dock's corner. Taking it from the release point
  // keeps the pointer at the same spot of the dock: the expected position is the dock's old screen
  // corner plus (250, 100).
  const CPoint grab(tab->GetTabRect().left + 20 - b.left, 8 - b.top);
  EXPECT_EQ(enclosure->movedTo,
            (std::vector<CPoint>{CPoint(outside.x - grab.x, outside.y - grab.y)}));
  // Without floating nothing happens.
  host.floating = false;
  Play(Drag(tab, {CPoint(press.x + 100, press.y + 50), outside}).Release());
  harness.Pump();
  // The list still holds the one move of the first drag; a second entry would mean that the
  // enclosure moved although floating is off.
  EXPECT_EQ(enclosure->movedTo.size(), 1u);
}

TEST_F(TabDrags, TheOutlineRingsTheDockAndTracesTheTab) {
  Build({1});
  CTabDock* dock = Dock(0);
  CTabPane* tab = dock->TabAt(0);
  dock->LayoutTabs();
  const CRegion outline = TabDragOutline(*tab);
  const CRect b = dock->GetBounds();
  const CRect r = tab->GetTabRect();
  struct Case {
    CPoint p;
    bool in;
  };
  // Points are in dock coordinates. The right and bottom edges of a rectangle are exclusive, so
  // b.right is the first column outside the dock, just as b.left - 1 is on the other side. The
  // ring's lower end is tested 7 pixels up, which leaves the splitter out of the outline.
  const Case cases[] = {
      {CPoint(b.left - 1, b.top + 30), true},      // the ring left of the dock
      {CPoint(b.right, b.bottom - 7), true},       // its corner above the splitter
      {CPoint(b.left + 3, b.top + 30), false},     // inside the dock
      {CPoint(r.left + 5, r.top + 5), true},       // the tab's left edge
      {CPoint(r.left + 10, r.top + 5), false},     // inside the tab
      {CPoint(b.right - 3, b.bottom - 3), false},  // the splitter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.y);
    EXPECT_EQ(outline.ContainsPoint(c.p), c.in);
  }
}

}  // namespace tab_drag_test
