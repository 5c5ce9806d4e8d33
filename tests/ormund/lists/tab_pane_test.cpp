// Tab panels and their enclosure: generated ids that follow the tab index,
// panels built inside and outside a dock, the panel's sizes, leaving a
// dock, and the enclosure's stack and paint.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/tabdock/CTabDock.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/lists/tabdock/CTabStack.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "tests/ormund/panes/native_fixture.h"

namespace tab_pane_test {

using namespace Ormund;
using native_fixture::NativeControls;

// A panel whose tab pane comes from a layout text, built inside the dock
// with the panel as the build's client data.
class TestPanel : public CTabPanel {
 public:
  // The text is taken by value and moved in, so the panel keeps its own copy and a caller may pass
  // a string literal.
  explicit TestPanel(std::string text) : fText(std::move(text)) {}
  CTabPane* MakeTabPane(CTabDock* dock) override {
    // The panel's own address travels through the build as client data, which is how the built
    // pane finds its panel. A text whose root is not a CTabPane makes the cast yield null.
    return dynamic_cast<CTabPane*>(
        QelMakePaneFromText(fText.c_str(), dock, reinterpret_cast<uintptr_t>(this)));
  }

 private:
  std::string fText;
};

// One enclosure: docks of panels.
class TestHost : public CTabHost {
 public:
  // The enclosure index is ignored here and in PanelAt, so an enclosure with any index sees the
  // same docks.
  int32_t DockCount(int32_t) override { return int32_t(docks.size()); }
  CTabPanel* PanelAt(int32_t, int32_t dock, int32_t n) override {
    // The dock index is checked first because the last condition already indexes docks with it.
    // Running past the end of a dock's list gives null, as an unknown dock does.
    if (dock < 0 || dock >= int32_t(docks.size()) || n >= int32_t(docks[size_t(dock)].size()))
      return nullptr;
    return docks[size_t(dock)][size_t(n)];
  }
  std::vector<std::vector<CTabPanel*>> docks;
};

// No id is given, so panes built from this take a generated one. The default width comes out as
// 206, which is where the 206 × 50 sizes expected below come from.
constexpr const char* kPlain = "CTabPane(width: kTab_DefaultPanelWidth, height: 50);";

class TabPanes : public NativeControls {
 protected:
  // The builders have to be registered before a test body runs, since the panels' layout texts
  // name CTabPane.
  TabPanes() { (void)RegisterListBuilders(); }
  ~TabPanes() override {
    // The panels outlive the panes.
    window.reset();
  }
  // Panels are added before MakeEnclosure, whose docks ask the host for them as they are built. A
  // dock number past the end grows the list, so adding to dock 1 first would leave an empty dock
  // 0.
  TestPanel* AddPanel(size_t dock, const char* text = kPlain) {
    panels.push_back(std::make_unique<TestPanel>(text));
    if (host.docks.size() <= dock) host.docks.resize(dock + 1);
    host.docks[dock].push_back(panels.back().get());
    return panels.back().get();
  }
  // The pointer kept here does not own the enclosure: the window does, as its parent. A test that
  // deletes the enclosure itself has to clear the field.
  CTabEnclosurePane* MakeEnclosure() {
    enclosure = new CTabEnclosurePane(window.get(), CRect(0, 0, 250, 300), 0, kBind_Fixed,
                                      CObjID("Test/Tabs/Enclosure"), &host, 0);
    return enclosure;
  }
  // Needs MakeEnclosure to have run, as it goes through the enclosure's stack.
  CTabDock* Dock(int32_t i) const { return enclosure->GetStack()->DockAt(i); }

  TestHost host;
  std::vector<std::unique_ptr<TestPanel>> panels;
  CTabEnclosurePane* enclosure = nullptr;
};

// A generated id is recomputed whenever the tab index changes, while an id from the layout is left
// alone. The second panel brings its own id and still takes up index 1, so the fourth panel gets
// the id at offset 3.
TEST_F(TabPanes, GeneratedIdsFollowTheTabIndexAndOwnIdsStay) {
  AddPanel(0);
  AddPanel(0, "CTabPane(view_id: 'Test/Tabs/Own', width: 100, height: 40);");
  AddPanel(0);
  TestPanel* fourth = AddPanel(0);
  MakeEnclosure();
  CTabDock* dock = Dock(0);
  ASSERT_EQ(dock->TabCount(), 4);
  const CObjID first = FrameworkIDs().fTabPane;
  CTabPane* tab = fourth->GetTabPane();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetTabIndex(), 3);
  EXPECT_EQ(tab->GetID(), TabRangeID(first, 3));
  // Moving the tab to index 0 gives it the first id of the range at once, and the panel reports
  // the new index too.
  tab->SetTabIndex(0);
  EXPECT_EQ(tab->GetID(), first);
  EXPECT_EQ(fourth->GetTabIndex(), 0);

  CTabPane* own = dock->TabAt(1);
  EXPECT_EQ(own->GetID(), CObjID("Test/Tabs/Own"));
  own->SetTabIndex(2);
  EXPECT_EQ(own->GetID(), CObjID("Test/Tabs/Own"));
  // Past the reserved range no id is made up.
  EXPECT_TRUE(TabPaneIDFor(100).IsNone());
  // The range covers indexes 0 to 99: 99 still gets an id, while -1 and 100 on either side of it
  // get none.
  EXPECT_TRUE(TabPaneIDFor(-1).IsNone());
  EXPECT_EQ(TabPaneIDFor(99), TabRangeID(first, 99));
}

TEST_F(TabPanes, PanelsInADockStartHiddenUntilTheirTabIsCurrent) {
  TestPanel* a = AddPanel(0);
  TestPanel* b = AddPanel(0, "CTabPane(width: 120, height: 60, panel_min_x: 80, panel_max_y: 90);");
  // The flag is set before the enclosure is built, so that the dock starts with this second panel
  // as its current tab instead of the first.
  b->SetFlags(kTabPanel_Front);
  MakeEnclosure();
  CTabDock* dock = Dock(0);
  CTabPane* tabA = a->GetTabPane();
  CTabPane* tabB = b->GetTabPane();
  ASSERT_TRUE(tabA && tabB);
  EXPECT_EQ(dock->GetCurrentTab(), tabB);
  EXPECT_FALSE(tabA->IsShown());
  EXPECT_TRUE(tabB->IsShown());
  EXPECT_TRUE(b->IsFront());
  EXPECT_FALSE(a->IsFront());
  // The dock places the panel below its tab bar at the layout's size, and
  // the panel learns its limits (the bounds size where not given).
  EXPECT_EQ(tabB->GetFrame(), dock->ContentRectFor(120, 60));
  // The tab bar takes the top 16 pixels of the dock.
  EXPECT_EQ(tabB->GetFrame().top - dock->GetFrame().top, 16);
  EXPECT_EQ(b->GetPreferredSize(), CPoint(120, 60));
  // The layout gives just the minimum width and the maximum height. The 60 here and the 120 in the
  // maximum below are therefore the pane's own bounds.
  EXPECT_EQ(b->GetMinimumSize(), CPoint(80, 60));
  EXPECT_EQ(b->GetMaximumSize(), CPoint(120, 90));
  EXPECT_EQ(a->GetMinimumSize(), CPoint(206, 50));
  EXPECT_EQ(tabB->GetHost(), &host);
  EXPECT_TRUE(tabB->GetViewFlags() & kViewTarget);

  // To the front: the first panel becomes current, clamped into its own
  // limits from the size the second had.
  tabA->BringPanelToFront();
  EXPECT_EQ(dock->GetCurrentTab(), tabA);
  EXPECT_TRUE(tabA->IsShown());
  EXPECT_FALSE(tabB->IsShown());
  // The first layout states no limits, so its minimum and maximum are both 206 × 50. Taking over
  // 120 × 60 therefore widens to 206 and shrinks to 50.
  EXPECT_EQ(a->GetPreferredSize(), CPoint(206, 50));
  EXPECT_TRUE(a->IsFront());
}

// Position is judged within the dock, except for the last column, which looks at the whole stack.
// A panel alone in its dock is both first and last there, but is not the stack's only panel while
// another dock has some.
TEST_F(TabPanes, WhereAPanelStandsInItsDock) {
  TestPanel* a = AddPanel(0);
  TestPanel* b = AddPanel(0);
  TestPanel* only = AddPanel(1);
  MakeEnclosure();
  struct Case {
    const char* name;
    CTabPane* tab;
    bool first, last, onlyPanel, onlyOfStack;
  };
  const Case cases[] = {
      {"first of two", a->GetTabPane(), true, false, false, false},
      {"last of two", b->GetTabPane(), false, true, false, false},
      {"alone in the second dock", only->GetTabPane(), true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null tab would be dereferenced by the checks below, so the test stops here instead.
    ASSERT_NE(c.tab, nullptr);
    EXPECT_EQ(c.tab->IsFirstPanel(), c.first);
    EXPECT_EQ(c.tab->IsLastPanel(), c.last);
    EXPECT_EQ(c.tab->IsOnlyPanel(), c.onlyPanel);
    EXPECT_EQ(c.tab->IsOnlyPanelOfStack(), c.onlyOfStack);
  }
}

// The counterpart of the last case above: with no second dock, being alone in the dock also means
// being alone in the stack.
TEST_F(TabPanes, AloneInTheOnlyDockIsAloneInTheStack) {
  TestPanel* only = AddPanel(0);
  MakeEnclosure();
  ASSERT_NE(only->GetTabPane(), nullptr);
  EXPECT_TRUE(only->GetTabPane()->IsOnlyPanelOfStack());
}

TEST_F(TabPanes, APanelOutsideADockKeepsItsLayoutFrame) {
  // The parent is the window instead of a dock and the client data is 0, so the pane finds neither
  // a panel nor a host.
  auto* tab = dynamic_cast<CTabPane*>(QelMakePaneFromText(
      "CTabPane(view_id: 'Test/Tabs/Loose', width: 80, height: 40);", window.get(), 0));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetPanel(), nullptr);
  EXPECT_EQ(tab->GetTabDock(), nullptr);
  EXPECT_EQ(tab->GetHost(), nullptr);
  EXPECT_EQ(tab->GetFrame(), CRect(0, 0, 80, 40));
  EXPECT_FALSE(tab->IsShown());
  // Having no neighbours is not enough: without a dock these questions are answered with false.
  EXPECT_FALSE(tab->IsOnlyPanel());
  EXPECT_FALSE(tab->IsLastPanel());
  // Without a panel there is nothing to report or bring forward.
  tab->ReportPanelSize();
  tab->BringPanelToFront();
  EXPECT_FALSE(tab->IsShown());
}

TEST_F(TabPanes, LeavingTheDockForgetsTheTabsPlace) {
  TestPanel* a = AddPanel(0);
  MakeEnclosure();
  CTabPane* tab = a->GetTabPane();
  ASSERT_NE(tab, nullptr);
  tab->SetTabRect(CRect(0, 0, 40, 16));
  CRegion region;
  region.SetRect(CRect(0, 0, 40, 16));
  tab->SetTabRegion(region);
  // Setting the dock the tab is already in must not count as leaving it, so the rectangle
  // survives. Passing null afterwards clears both the rectangle and the region.
  tab->SetTabDock(Dock(0));
  EXPECT_EQ(tab->GetTabRect(), CRect(0, 0, 40, 16));
  tab->SetTabDock(nullptr);
  EXPECT_EQ(tab->GetTabDock(), nullptr);
  EXPECT_EQ(tab->GetTabRect(), CRect());
  EXPECT_TRUE(tab->GetTabRegion().IsEmpty());
}

TEST_F(TabPanes, ThePanelsSizeIsReportedBackAndTearDownLetsGoOfIt) {
  TestPanel* a = AddPanel(0);
  MakeEnclosure();
  CTabPane* tab = a->GetTabPane();
  ASSERT_NE(tab, nullptr);
  tab->SetFrameSize(150, 70);
  // Carries the pane's present frame size, 150 × 70, over to the panel as its preferred size.
  tab->ReportPanelSize();
  EXPECT_EQ(a->GetPreferredSize(), CPoint(150, 70));
  // Deleting the enclosure deletes stack, docks and tab panes.
  delete enclosure;
  // Keeps the fixture from holding a pointer to the deleted enclosure. The panel itself belongs to
  // the fixture and is still alive, so it can be asked whether it let go of its pane.
  enclosure = nullptr;
  EXPECT_EQ(a->GetTabPane(), nullptr);
}

// The host reports 0 docks, yet the stack makes one. With no panel to measure, its content falls
// back to the default width of 206 and a height of 0.
TEST_F(TabPanes, AnEnclosureWithoutDocksStillHasOne) {
  MakeEnclosure();
  CTabStack* stack = enclosure->GetStack();
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->DockCount(), 1);
  EXPECT_EQ(Dock(0)->GetCurrentTab(), nullptr);
  EXPECT_EQ(Dock(0)->GetContentSize(), CPoint(206, 0));
  EXPECT_EQ(stack->GetHost(), &host);
  EXPECT_EQ(stack->GetID(), FrameworkIDs().fTabStack);
  EXPECT_EQ(Dock(0)->GetID(), FrameworkIDs().fTabDock);
  EXPECT_EQ(enclosure->GetView(), enclosure);
  EXPECT_EQ(enclosure->GetSize(), CPoint(250, 300));
  EXPECT_FALSE(enclosure->SizesToStack());
}

TEST_F(TabPanes, AnEnclosureFromALayoutPaintsTheWorkspace) {
  auto* built = dynamic_cast<CTabEnclosurePane*>(
      QelMakePaneFromText("CTabEnclosurePane(enclosure_index: 2, height: 40);", window.get(), 0));
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->GetFrame().Width(), 206);
  // A layout supplies no host, and without one the enclosure makes no stack. It is then a bare
  // pane that paints its background.
  EXPECT_EQ(built->GetStack(), nullptr);
  EXPECT_EQ(built->GetHost(), nullptr);
  EXPECT_EQ(built->GetEnclosureIndex(), 2);
  EXPECT_EQ(built->PanelLocation(3, 4), 2);
  EXPECT_TRUE(built->GetViewFlags() & kViewTarget);
  // The window has to paint before its pixels can be read from the screen.
  window->UpdateNow();
  CDrawTools* tools = CDrawTools::Instance(true);
  ASSERT_NE(tools, nullptr);
  const uint32_t workspace = tools->GetWorkspaceColor()->GetValue() & 0xFFFFFF;
  const CPoint p = built->LocalToScreen(CPoint(100, 20));
  // The mask drops the top byte on both sides so that just the 24 colour bits are compared. The
  // point (100, 20) lies well inside the 206 × 40 pane.
  EXPECT_EQ(harness.Desk().ScreenPixel(p.x, p.y) & 0xFFFFFF, workspace);
}

}  // namespace tab_pane_test
