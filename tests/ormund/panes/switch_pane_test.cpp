// Switch panes: which cases show by id and by number, what is counted as a
// case, and the case named in the layout applied once the window is built.
#include <gtest/gtest.h>

#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/cases/CCasePane.h"
#include "ormund/panes/cases/CSwitchPane.h"
#include "tests/ormund/panes/native_fixture.h"

namespace switch_pane_test {

using namespace Ormund;
using native_fixture::NativeControls;

// kA is given to two cases, kB to one and kC to none, so the tests meet a duplicate, a unique and
// an unmatched id.
const CObjID kA("Test/Switch/A");
const CObjID kB("Test/Switch/B");
const CObjID kC("Test/Switch/C");

// The pane pointers stay null until MakeSwitch runs, so a test that uses them has to call it
// first.
class SwitchPanes : public NativeControls {
 protected:
  // Cases A, B, A again, with a plain pane between the first two.
  void MakeSwitch() {
    // kB is handed over as the switch's own case id, but each test using this switch picks a case
    // explicitly before it checks what is shown.
    sw = new CSwitchPane(window.get(), CRect(0, 0, 200, 100), 0, kBind_Fixed, CObjID(), kB);
    first = new CCasePane(sw, CRect(0, 0, 200, 100), 0, kBind_Fixed, kA, "One");
    // A child of the switch that is not a CCasePane must not take a number: "Two" is the third
    // child and still case 2.
    plain = new CPane(CPaneParent(sw), CRect(0, 0, 10, 10), 0, kBind_Fixed, CObjID());
    second = new CCasePane(sw, CRect(0, 0, 200, 100), 0, kBind_Fixed, kB, "Two");
    twin = new CCasePane(sw, CRect(0, 0, 200, 100), 0, kBind_Fixed, kA, "Three");
  }
  CSwitchPane* sw = nullptr;
  CCasePane* first = nullptr;
  CPane* plain = nullptr;
  CCasePane* second = nullptr;
  CCasePane* twin = nullptr;
};

TEST_F(SwitchPanes, CasesAreCountedWithoutOtherChildren) {
  MakeSwitch();
  EXPECT_EQ(sw->CountCases(), 3);
  EXPECT_EQ(sw->CaseAt(2), second);
  // Numbers run from 1 to CountCases(), so 0 and 4 are the nearest misses on either side of three
  // cases; both give null rather than the closest case.
  EXPECT_EQ(sw->CaseAt(0), nullptr);
  EXPECT_EQ(sw->CaseAt(4), nullptr);
  EXPECT_EQ(sw->CaseByNumber(3), twin);
  EXPECT_EQ(sw->GetCaseIDAt(2), kB);
  EXPECT_TRUE(sw->GetCaseIDAt(9).IsNone());
  // Two cases share kA: the first answers.
  EXPECT_EQ(sw->NumberOfCase(kA), 1);
  EXPECT_EQ(sw->CaseByID(kA), first);
  // 0 can stand for "no such case" because numbering starts at 1.
  EXPECT_EQ(sw->NumberOfCase(kC), 0);
  // The empty id finds nothing, although the plain pane was made with an empty id.
  EXPECT_EQ(sw->NumberOfCase(CObjID()), 0);
}

TEST_F(SwitchPanes, ShowingByIdShowsEveryCaseWithItAndLeavesOtherChildren) {
  MakeSwitch();
  // Hidden beforehand so that showing kA would betray itself if it showed children that are not
  // cases; the second half does the reverse with hiding.
  plain->Hide();
  sw->ShowCaseByID(kA);
  EXPECT_TRUE(first->IsShown());
  EXPECT_TRUE(twin->IsShown());
  EXPECT_FALSE(second->IsShown());
  EXPECT_FALSE(plain->IsShown());
  // Two cases are visible now, but only one can be current: the first with the id, as in CaseByID.
  EXPECT_EQ(sw->GetCurrentCase(), first);
  EXPECT_EQ(sw->GetCurrentCaseNumber(), 1);

  plain->Show();
  sw->ShowCaseByID(kC);
  for (CCasePane* c : {first, second, twin}) EXPECT_FALSE(c->IsShown());
  EXPECT_TRUE(plain->IsShown());
  // The id asked for is not kept when no case has it: the current id is none, not kC.
  EXPECT_TRUE(sw->GetCurrentCaseID().IsNone());
  EXPECT_EQ(sw->GetCurrentCase(), nullptr);
}

TEST_F(SwitchPanes, ShowingByNumberShowsOneOrNone) {
  MakeSwitch();
  // By number only the twin is shown, although first has the same id.
  sw->ShowCaseByNumber(3);
  EXPECT_TRUE(twin->IsShown());
  EXPECT_FALSE(first->IsShown());
  // The current id follows the shown case, so kA alone does not tell whether first or twin is
  // visible.
  EXPECT_EQ(sw->GetCurrentCaseID(), kA);
  for (int32_t number : {0, 4, -1}) {
    sw->ShowCaseByNumber(number);
    for (CCasePane* c : {first, second, twin}) EXPECT_FALSE(c->IsShown()) << number;
    EXPECT_TRUE(sw->GetCurrentCaseID().IsNone()) << number;
    EXPECT_TRUE(plain->IsShown()) << number;
  }
}

TEST_F(SwitchPanes, TheLayoutCaseShowsOnceBuiltAndAnUnknownOneHidesAll) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 120) {"
      "  CSwitchPane(view_id: 'Test/Switch/Known', case_id: 'Test/Switch/B', width: 100, "
      "height: 50) {"
      "    CCasePane(view_id: 'Test/Switch/A', title: 'One', width: 100, height: 50);"
      "    CCasePane(view_id: 'Test/Switch/B', title: 'Two', width: 100, height: 50);"
      "  }"
      "  CSwitchPane(view_id: 'Test/Switch/Unknown', case_id: 'Test/Switch/C', width: 100, "
      "height: 50) {"
      "    CCasePane(view_id: 'Test/Switch/D', width: 100, height: 50);"
      "  }"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* known =
      dynamic_cast<CSwitchPane*>(Ormund::testing::FindLayoutView(*built, "Test/Switch/Known"));
  auto* unknown =
      dynamic_cast<CSwitchPane*>(Ormund::testing::FindLayoutView(*built, "Test/Switch/Unknown"));
  ASSERT_NE(known, nullptr) << Ormund::testing::DescribeLayoutTree(*built);
  ASSERT_NE(unknown, nullptr) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_TRUE(known->GetViewFlags() & kViewTarget);
  ASSERT_EQ(known->CountCases(), 2);
  EXPECT_FALSE(known->CaseAt(1)->IsShown());
  EXPECT_TRUE(known->CaseAt(2)->IsShown());
  EXPECT_EQ(known->CaseAt(2)->GetTitle(), CString("Two"));
  EXPECT_TRUE(known->CaseAt(1)->GetViewFlags() & kViewTarget);
  EXPECT_FALSE(unknown->CaseAt(1)->IsShown());
  // The layout names case C and the only case is D, so the id from the layout is dropped and D
  // stays hidden.
  EXPECT_TRUE(unknown->GetCurrentCaseID().IsNone());
}

}  // namespace switch_pane_test
