// Tab docks and their stack: the weighted layout, expanding a collapsed
// dock, selecting and removing tabs, size limits, stretch docks and
// splitters.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "tests/ormund/lists/tab_host.h"
#include "tests/ormund/panes/native_fixture.h"

namespace tab_dock_test {

using namespace Ormund;
using native_fixture::NativeControls;
using tabtest::TestEnclosure;
using tabtest::TestHost;

class TabDocks : public NativeControls {
 protected:
  TabDocks() { (void)RegisterListBuilders(); }
  ~TabDocks() override { window.reset(); }  // the panes go before the panels
  // An enclosure 250 x 300 with a stack of `docks` docks.
  CTabStack* Build(int32_t docks, bool sizesToStack = false) {
    enclosure = new TestEnclosure(window.get(), CRect(0, 0, 250, 300), &host, sizesToStack);
    return enclosure->MakeStack(docks);
  }
  CTabDock* Dock(int32_t i) const { return enclosure->GetStack()->DockAt(i); }
  static int32_t ContentHeight(const CTabDock* dock) { return dock->GetContentSize().y; }

  TestHost host;
  TestEnclosure* enclosure = nullptr;
};

TEST_F(TabDocks, AStackWithoutDocksIsEmpty) {
  CTabStack* stack = Build(0);
  stack->Relayout();
  EXPECT_EQ(stack->GetFrame().Width(), 0);
  EXPECT_EQ(stack->GetFrame().Height(), 0);
  stack->SetFrameSize(40, 40);
  stack->LayoutDocks();
  EXPECT_EQ(stack->GetFrame().Height(), 0);
  EXPECT_EQ(stack->GetPreferredSize(), CPoint(206, 0));
}

TEST_F(TabDocks, WeightsShareTheEnclosuresHeightAndRoundingIsTakenBack) {
  for (int i = 0; i < 3; ++i) host.AddFree(size_t(i), CPoint(200, 50))->SetFlags(kTabPanel_Front);
  CTabStack* stack = Build(3);
  const double weights[3] = {0.5, 0.25, 0.25};
  for (int i = 0; i < 3; ++i) Dock(i)->SetWeight(weights[i]);
  stack->LayoutDocks();
  // 300 + 7 - 3 x 23 = 238: 119, 60 and 60 are one too many.
  EXPECT_EQ(ContentHeight(Dock(0)), 118);
  EXPECT_EQ(ContentHeight(Dock(1)), 60);
  EXPECT_EQ(ContentHeight(Dock(2)), 60);
  EXPECT_EQ(stack->GetFrame().Height(), 300);
  EXPECT_EQ(stack->GetFrame().Width(), 250);
  // One under the other from the top; the panes fill their content.
  EXPECT_EQ(Dock(1)->GetFrame().top, Dock(0)->GetFrame().bottom);
  EXPECT_EQ(Dock(2)->GetFrame().bottom, 307);
  EXPECT_EQ(Dock(0)->GetCurrentTab()->GetFrame().Height(), 118);
}

TEST_F(TabDocks, ExpandingADockGivesItTheShareItWants) {
  for (int i = 0; i < 3; ++i) host.AddFree(size_t(i), CPoint(200, 50))->SetFlags(kTabPanel_Front);
  CTabStack* stack = Build(3);
  stack->Relayout();
  Dock(2)->Collapse();
  EXPECT_TRUE(Dock(2)->IsCollapsed());
  EXPECT_EQ(ContentHeight(Dock(2)), 0);
  EXPECT_EQ(Dock(2)->GetWeight(), 0.0);
  EXPECT_FALSE(Dock(2)->GetCurrentTab()->IsShown());
  const double w0 = Dock(0)->GetWeight(), w1 = Dock(1)->GetWeight();
  EXPECT_DOUBLE_EQ(w0 + w1, 1.0);
  // It wants half of the 238 pixels there are.
  Dock(2)->GetCurrentTab()->SetFrameSize(200, 119);
  const int arrangedBefore = enclosure->arrangements;
  Dock(2)->Expand();
  EXPECT_FALSE(Dock(2)->IsCollapsed());
  EXPECT_FALSE(Dock(2)->IsExpanding());
  // Its weight becomes a half and the others share the other half as
  // before (their shares come from their heights, so only nearly).
  EXPECT_DOUBLE_EQ(Dock(2)->GetWeight(), 0.5);
  EXPECT_DOUBLE_EQ(Dock(0)->GetWeight() + Dock(1)->GetWeight(), 0.5);
  EXPECT_NEAR(Dock(0)->GetWeight(), w0 / 2, 0.005);
  EXPECT_NEAR(Dock(1)->GetWeight(), w1 / 2, 0.005);
  EXPECT_EQ(ContentHeight(Dock(2)), 119);
  EXPECT_TRUE(Dock(2)->GetCurrentTab()->IsShown());
  EXPECT_EQ(enclosure->arrangements, arrangedBefore + 1);
  // Expanding what is expanded does nothing.
  Dock(2)->Expand();
  EXPECT_EQ(enclosure->arrangements, arrangedBefore + 1);
}

TEST_F(TabDocks, ANarrowerPanelIsClampedAndKeepsThatSize) {
  tabtest::TestPanel* wide = host.AddFree(0, CPoint(200, 80));
  wide->SetFlags(kTabPanel_Front);
  tabtest::TestPanel* narrow = host.Add(0);
  narrow->SetSizeLimits(CPoint(100, 60), CPoint(90, 40), CPoint(150, 70));
  Build(1);
  CTabDock* dock = Dock(0);
  ASSERT_EQ(dock->GetCurrentTab(), wide->GetTabPane());
  dock->SelectTab(narrow->GetTabPane());
  EXPECT_EQ(narrow->GetPreferredSize(), CPoint(150, 70));
  EXPECT_EQ(narrow->GetTabPane()->GetFrame(), dock->ContentRectFor(150, 70));
  EXPECT_EQ(dock->GetContentSize(), CPoint(150, 70));
  EXPECT_TRUE(narrow->IsFront());
  EXPECT_FALSE(wide->IsFront());
  EXPECT_FALSE(wide->GetTabPane()->IsShown());
}

TEST_F(TabDocks, RemovingTabsMovesTheChoiceLeftAndEmptiesTheDock) {
  for (int i = 0; i < 3; ++i) host.AddFree(0, CPoint(120, 40));
  Build(1);
  CTabDock* dock = Dock(0);
  dock->SelectTab(dock->TabAt(2));
  CTabPane* middle = dock->TabAt(1);
  EXPECT_TRUE(dock->RemoveTab(2, false));
  EXPECT_EQ(dock->GetCurrentTab(), middle);
  EXPECT_EQ(dock->TabCount(), 2);
  // The first, current, goes: its right neighbour takes over.
  dock->SelectTab(dock->TabAt(0));
  EXPECT_TRUE(dock->RemoveTab(0, false));
  EXPECT_EQ(dock->GetCurrentTab(), middle);
  EXPECT_EQ(middle->GetTabIndex(), 0);
  EXPECT_EQ(middle->GetID(), FrameworkIDs().fTabPane);
  EXPECT_TRUE(dock->RemoveTab(0, false));
  EXPECT_EQ(dock->GetCurrentTab(), nullptr);
  EXPECT_EQ(dock->TabCount(), 0);
  EXPECT_EQ(dock->GetContentSize(), CPoint(206, 0));
  EXPECT_FALSE(dock->RemoveTab(0, false));
}

TEST_F(TabDocks, ADetachedTabPaneMovesToAnotherDock) {
  tabtest::TestPanel* moving = host.AddFree(0, CPoint(120, 40));
  host.AddFree(1, CPoint(120, 40));
  Build(2);
  CTabPane* pane = moving->GetTabPane();
  EXPECT_FALSE(Dock(0)->RemoveTab(0, true));  // it was not the current tab
  EXPECT_EQ(moving->GetDetachedTabPane(), pane);
  EXPECT_EQ(pane->GetTabDock(), nullptr);
  EXPECT_EQ(Dock(0)->CountChildren(), 0);
  EXPECT_EQ(Dock(1)->InsertFirstTab(moving), pane);
  EXPECT_EQ(moving->GetDetachedTabPane(), nullptr);
  EXPECT_EQ(pane->GetTabDock(), Dock(1));
  EXPECT_EQ(Dock(1)->TabAt(0), pane);
  EXPECT_EQ(Dock(1)->TabAt(1)->GetTabIndex(), 1);
}

TEST_F(TabDocks, ADockWithoutTabsGrowsOnlyWhenItIsTheOnlyDock) {
  Build(2);
  CTabSizeLimits limits;
  EXPECT_FALSE(Dock(0)->GetSizeLimits(limits));
  EXPECT_EQ(limits.preferred, CPoint(0, 23));
  EXPECT_EQ(limits.maximum, CPoint(kTabNoLimit, 23));
  enclosure->GetStack()->RemoveDockAt(1);
  ASSERT_TRUE(Dock(0)->IsOnlyDock());
  EXPECT_TRUE(Dock(0)->GetSizeLimits(limits));
  EXPECT_EQ(limits.maximum, CPoint(kTabNoLimit, kTabNoLimit));
}

TEST_F(TabDocks, LimitsAddUpWithoutOverflowing) {
  // Two panels that may grow without limit: the stack's maximum height is
  // no limit, not a wrapped number.
  tabtest::TestPanel* a = host.AddFree(0, CPoint(100, 50));
  tabtest::TestPanel* b = host.AddFree(1, CPoint(100, 50));
  a->SetFlags(kTabPanel_Front);
  b->SetFlags(kTabPanel_Front);
  CTabStack* stack = Build(2);
  stack->UpdateStretchDock();
  // Wishes near the limit (the panes are not sized to them).
  a->SetPreferredSize(CPoint(100, 2000000000));
  b->SetPreferredSize(CPoint(100, 2000000000));
  CTabSizeLimits limits;
  EXPECT_TRUE(stack->GetSizeLimits(limits));
  EXPECT_EQ(limits.maximum.y, kTabNoLimit);
  EXPECT_EQ(limits.preferred.y, kTabNoLimit);
  EXPECT_GE(limits.minimum.y, 0);
  EXPECT_EQ(TabLimitSum(kTabNoLimit, kTabNoLimit), kTabNoLimit);
}

TEST_F(TabDocks, TheLastSplitterWorksOnlyWhenTheEnclosureSizesToTheStack) {
  for (bool sizes : {false, true}) {
    SCOPED_TRACE(sizes);
    delete enclosure;  // its panes before their panels
    host = TestHost();
    for (int i = 0; i < 3; ++i) host.AddFree(size_t(i), CPoint(200, 50))->SetFlags(kTabPanel_Front);
    CTabStack* stack = Build(3, sizes);
    stack->Relayout();
    EXPECT_EQ(Dock(2)->IsSplitterActive(), sizes);
    EXPECT_TRUE(Dock(0)->IsSplitterActive());
    EXPECT_FALSE(Dock(2)->IsLastExpandedDock());
    // With every other dock collapsed the last is the last expanded one.
    Dock(0)->Collapse();
    Dock(1)->Collapse();
    EXPECT_TRUE(Dock(2)->IsLastExpandedDock());
  }
  delete enclosure;
  enclosure = nullptr;
}

TEST_F(TabDocks, TheSizeBoxChoosesTheDockThatStretches) {
  for (int i = 0; i < 3; ++i) host.AddFree(size_t(i), CPoint(200, 50))->SetFlags(kTabPanel_Front);
  CTabStack* stack = Build(3);
  stack->Relayout();
  // From the panels: the last dock that can change height.
  EXPECT_EQ(Dock(2)->GetBinding(), kBind_Sizeable);
  CCommandMessage begin(nullptr, FrameworkIDs().fSizeBoxBegin);
  EXPECT_TRUE(Dock(1)->DoCommand(&begin));
  const std::vector<uint32_t> during = {Dock(0)->GetBinding(), Dock(1)->GetBinding(),
                                        Dock(2)->GetBinding()};
  EXPECT_EQ(during, (std::vector<uint32_t>{33, 3, 129}));
  CCommandMessage end(nullptr, FrameworkIDs().fSizeBoxEnd);
  EXPECT_TRUE(Dock(1)->DoCommand(&end));
  EXPECT_EQ(Dock(1)->GetBinding(), 33u);
  EXPECT_EQ(Dock(2)->GetBinding(), 3u);
  CCommandMessage other(nullptr, CObjID("Test/Tabs/Other"));
  EXPECT_FALSE(Dock(1)->DoCommand(&other));
}

}  // namespace tab_dock_test
