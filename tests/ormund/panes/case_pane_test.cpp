// Case panes: the titled pages of switching containers. Titles read from a
// layout or given to the constructor are localised, titles set later are
// kept as given, and a case pane always takes the keyboard target.
#include <gtest/gtest.h>

#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/cases/CCasePane.h"
#include "tests/ormund/panes/native_fixture.h"

namespace case_pane_test {

using namespace Ormund;
using native_fixture::NativeControls;

class CasePanes : public NativeControls {};

TEST_F(CasePanes, TitlesAreLocalisedWhenGivenAndKeptWhenSet) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 300, height: 200) {"
      "  CCasePane(view_id: 'T/Untitled', width: 50, height: 50);"
      "  CCasePane(view_id: 'T/Keyed', width: 50, height: 50, title: '$$$/Test/Case=Colour');"
      "  CCasePane(view_id: 'T/Four', width: 50, height: 50, title: 'Beta');"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* untitled = dynamic_cast<CCasePane*>(Ormund::testing::FindLayoutView(*built, "T/Untitled"));
  auto* keyed = dynamic_cast<CCasePane*>(Ormund::testing::FindLayoutView(*built, "T/Keyed"));
  ASSERT_TRUE(untitled && keyed) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_TRUE(untitled->CopyTitle().IsEmpty());
  EXPECT_EQ(keyed->CopyTitle(), CString("Colour"));
  EXPECT_TRUE(keyed->IsTarget());
  // Four letters read as a four-character code too; the text stays.
  auto* four = dynamic_cast<CCasePane*>(Ormund::testing::FindLayoutView(*built, "T/Four"));
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->CopyTitle(), CString("Beta"));

  keyed->SetTitle(CString("$$$/Test/Case=Colour"));
  CString title;
  keyed->GetTitle(title);
  EXPECT_EQ(title, CString("$$$/Test/Case=Colour"));

  auto* made = new CCasePane(window.get(), CRect(0, 0, 40, 40), 0, kBind_Fixed, CObjID("T/Made"),
                             CString("$$$/Test/Made=Tone"));
  EXPECT_EQ(made->CopyTitle(), CString("Tone"));
  EXPECT_TRUE(made->IsTarget());
}

}  // namespace case_pane_test
