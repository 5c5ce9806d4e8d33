// Tab moves after a drop: posted events that run from the loop and move
// the tab into a dock, a new dock or a floating enclosure, and that do
// nothing once their tab or dock is gone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/tabdock/CTabEvent.h"
#include "tests/ormund/lists/tab_host.h"
#include "tests/ormund/panes/native_fixture.h"

namespace tab_event_test {

using namespace Ormund;
using native_fixture::LoggingWindow;
using native_fixture::NativeControls;
using tabtest::TestEnclosure;
using tabtest::TestHost;
using tabtest::TestPanel;

// Posts tab moves and floats directly, without a pointer, and lets Pump run them before looking at
// docks, panes and panel locations. A location reads enclosure, dock, tab, so {0, 1, 0} is the
// first tab of dock 1 in enclosure 0. Build gives the host and the enclosure the same index, and
// tests that put several enclosures on one host must clear the host's docks before each further
// Build. Panels and panes are picked up by position before Pump, because positions shift once a
// move has run.
class TabEvents : public NativeControls {
 protected:
  TabEvents() { (void)RegisterListBuilders(); }
  ~TabEvents() override {
    // Members of this class are destroyed before those of the base, so the hosts would go while
    // the base's window still held panes. Both windows are therefore emptied here by hand.
    other.reset();
    window.reset();  // the panes go before the panels
  }
  // Docks of one panel each (front), in an enclosure of the window.
  TestEnclosure* Build(TestHost& h, int32_t docks, CView* parent, int32_t left = 0,
                       int32_t index = 0) {
    // The index is set before the panels are added and given to the enclosure before its stack is
    // made, so that panel locations and enclosure agree.
    h.addingEnclosure = index;
    for (int32_t i = 0; i < docks; ++i)
      h.AddFree(size_t(i), CPoint(100, 40))->SetFlags(kTabPanel_Front);
    auto* e = new TestEnclosure(parent, CRect(left, 0, left + 150, 300), &h, false);
    e->index = index;
    e->MakeStack(docks)->Relayout();
    return e;
  }
  static CTabPane* TabOf(TestEnclosure* e, int32_t dock, int32_t tab = 0) {
    return e->GetStack()->DockAt(dock)->TabAt(tab);
  }
  static CTabPanel* PanelOf(TestEnclosure* e, int32_t dock, int32_t tab = 0) {
    return TabOf(e, dock, tab)->GetPanel();
  }
  LoggingWindow& OtherWindow() {
    // The fixture owns this window, and a second call would destroy the first one together with
    // its enclosures.
    other = std::make_unique<LoggingWindow>(&harness.App());
    other->SetFrameSize(400, 300);
    other->Open();
    return *other;
  }

  TestHost host, host2;
  std::unique_ptr<LoggingWindow> other;
};

TEST_F(TabEvents, MovesRunFromTheLoopNotAtOnce) {
  TestEnclosure* e = Build(host, 3, window.get());
  CTabPanel* moving = PanelOf(e, 0);
  ASSERT_NE(PostTabMove(TabOf(e, 0), e->GetStack()->DockAt(2), kTabZone_Above), nullptr);
  EXPECT_EQ(e->GetStack()->DockCount(), 3);
  EXPECT_EQ(moving->GetTabPane()->GetTabDock(), e->GetStack()->DockAt(0));
  harness.Pump();
  // Dock 0 goes and the new dock lands between the old docks 1 and 2.
  EXPECT_EQ(e->GetStack()->DockCount(), 3);
  EXPECT_EQ(PanelOf(e, 1), moving);
  // With docks M, A, B the result is A, M, B. The new dock would be number 2 if dock 0 were still
  // counted; once that is gone it is number 1, and the panel's own record has to follow.
  EXPECT_EQ(moving->GetDockIndex(), 1);
  EXPECT_EQ(moving->GetLocation(), (CTabLocation{0, 1, 0}));
}

TEST_F(TabEvents, TheOnlyTabBackToItsOwnPlaceIsOnlyActivated) {
  TestEnclosure* e = Build(host, 3, window.get());
  CTabPane* tab = TabOf(e, 2);
  CTabPanel* panel = tab->GetPanel();
  // Taken after Build, whose Relayout may itself arrange the enclosure. An unchanged count later
  // shows that the move left the layout alone: a new dock below dock 1 would be just where dock 2
  // already is.
  const int before = e->arrangements;
  (void)PostTabMove(tab, e->GetStack()->DockAt(1), kTabZone_Below);
  harness.Pump();
  EXPECT_EQ(TabOf(e, 2), tab);
  EXPECT_EQ(tab->GetPanel(), panel);
  EXPECT_EQ(e->GetStack()->DockCount(), 3);
  EXPECT_EQ(e->arrangements, before);
}

TEST_F(TabEvents, IntoAnotherDockOfTheEnclosureReusesThePane) {
  host.AddFree(0, CPoint(100, 40))->SetFlags(kTabPanel_Front);
  TestPanel* sibling = host.AddFree(0, CPoint(100, 40));
  host.AddFree(1, CPoint(100, 40))->SetFlags(kTabPanel_Front);
  auto* e = new TestEnclosure(window.get(), CRect(0, 0, 150, 300), &host, false);
  e->MakeStack(2)->Relayout();
  // Keeping the pointer lets the test prove that this very pane turns up in the other dock, behind
  // the tab already there. The source dock survives because its front tab stays.
  CTabPane* pane = sibling->GetTabPane();
  (void)PostTabMove(pane, e->GetStack()->DockAt(1), kTabZone_Into);
  harness.Pump();
  CTabDock* target = e->GetStack()->DockAt(1);
  EXPECT_EQ(target->TabCount(), 2);
  EXPECT_EQ(target->TabAt(1), pane);
  EXPECT_EQ(target->GetCurrentTab(), pane);
  EXPECT_EQ(sibling->GetLocation(), (CTabLocation{0, 1, 1}));
  EXPECT_EQ(e->GetStack()->DockAt(0)->TabCount(), 1);
  // Its own dock's bar: only activated.
  CTabPane* first = TabOf(e, 1, 0);
  (void)PostTabMove(first, target, kTabZone_Into);
  harness.Pump();
  // The move before had made the other pane current, so a change back to this tab can only come
  // from the second event.
  EXPECT_EQ(target->GetCurrentTab(), first);
  EXPECT_EQ(target->TabCount(), 2);
}

TEST_F(TabEvents, FloatsMoveTheEnclosureOrAskTheHost) {
  TestEnclosure* single = Build(host, 1, window.get());
  (void)PostTabFloat(TabOf(single, 0), CPoint(40, 50));
  harness.Pump();
  // A lone tab in a lone dock is the whole enclosure, so the enclosure moves and the host is not
  // asked for a new one.
  EXPECT_EQ(single->movedTo, (std::vector<CPoint>{CPoint(40, 50)}));
  EXPECT_TRUE(host.floated.empty());
  EXPECT_EQ(single->GetStack()->DockCount(), 1);

  TestEnclosure* two = Build(host2, 2, window.get(), 160);
  CTabPanel* floating = PanelOf(two, 1);
  (void)PostTabFloat(TabOf(two, 1), CPoint(70, 80));
  harness.Pump();
  EXPECT_EQ(two->GetStack()->DockCount(), 1);
  EXPECT_EQ(host2.floated, (std::vector<TestHost::Float>{{7, CPoint(70, 80)}}));
  // The 7 from the host's record becomes the enclosure part of the location, and the panel starts
  // there as first tab of the first dock.
  EXPECT_EQ(floating->GetLocation(), (CTabLocation{7, 0, 0}));
  EXPECT_TRUE(floating->IsFront());
  EXPECT_EQ(floating->GetTabPane(), nullptr);
}

TEST_F(TabEvents, IntoAnotherWindowTheTargetMakesANewPane) {
  // One host, three enclosures: two in this window, one in another.
  TestEnclosure* source = Build(host, 2, window.get());
  LoggingWindow& second = OtherWindow();
  // Dock numbers start again at 0 for the next enclosure. Without the clear, its panel would join
  // the source's panels under dock 0.
  host.docks.clear();
  TestEnclosure* target = Build(host, 1, &second, 0, 1);
  CTabPanel* moving = PanelOf(source, 1);
  CTabPane* old = TabOf(source, 1);
  (void)PostTabMove(old, target->GetStack()->DockAt(0), kTabZone_Into);
  harness.Pump();
  EXPECT_EQ(source->GetStack()->DockCount(), 1);
  CTabDock* into = target->GetStack()->DockAt(0);
  ASSERT_EQ(into->TabCount(), 2);
  EXPECT_EQ(into->TabAt(1)->GetPanel(), moving);
  EXPECT_EQ(moving->GetTabPane(), into->TabAt(1));
  EXPECT_EQ(moving->GetDetachedTabPane(), nullptr);
  // Enclosure 1, dock 0, second tab: the target's own panel keeps place 0.
  EXPECT_EQ(moving->GetLocation(), (CTabLocation{1, 0, 1}));

  // Within one window the pane itself moves, here into a new dock below.
  host.docks.clear();
  TestEnclosure* neighbour = Build(host, 1, window.get(), 160, 2);
  CTabPane* pane = TabOf(source, 0);
  (void)PostTabMove(pane, neighbour->GetStack()->DockAt(0), kTabZone_Below);
  harness.Pump();
  // The first move took dock 1 and this one takes dock 0, so the source has no dock left and
  // reports that once.
  EXPECT_EQ(source->emptied, 1);
  ASSERT_EQ(neighbour->GetStack()->DockCount(), 2);
  EXPECT_EQ(TabOf(neighbour, 1), pane);
  EXPECT_EQ(pane->GetPanel()->GetLocation(), (CTabLocation{2, 1, 0}));
}

TEST_F(TabEvents, AnEventWhoseTabOrDockWentDoesNothing) {
  TestEnclosure* e = Build(host, 2, window.get());
  TestEnclosure* f = Build(host2, 1, window.get(), 160);
  CTabEvent* toGoneDock = PostTabMove(TabOf(e, 0), f->GetStack()->DockAt(0), kTabZone_Into);
  CTabEvent* ofGoneTab = PostTabFloat(TabOf(e, 1), CPoint(5, 5));
  ASSERT_TRUE(toGoneDock && ofGoneTab);
  delete f;
  // Losing the target dock clears the tab as well, although that tab still exists in the other
  // enclosure. A null tab thus marks the event as void whichever side went.
  EXPECT_EQ(toGoneDock->GetTab(), nullptr);
  EXPECT_EQ(toGoneDock->GetTargetDock(), nullptr);
  delete e;
  EXPECT_EQ(ofGoneTab->GetTab(), nullptr);
  // Both events are still queued here and run with a null tab, so no float may reach the host.
  harness.Pump();
  EXPECT_TRUE(host.floated.empty());
}

}  // namespace tab_event_test
