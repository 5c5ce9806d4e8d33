// Case panes: the title from a layout (localised, empty without one) and
// from code (stored as given).
#include <gtest/gtest.h>

#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/case/CCasePane.h"
#include "tests/ormund/panes/native_fixture.h"

namespace case_pane_test {

using namespace Ormund;
using native_fixture::NativeControls;

class CasePanes : public NativeControls {};

TEST_F(CasePanes, LayoutTitlesAreLocalisedAndCodeTitlesKeptAsGiven) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 100) {"
      "  CCasePane(view_id: 'T/Plain', width: 20, height: 20);"
      "  CCasePane(view_id: 'T/Keyed', width: 20, height: 20, "
      "title: '$$$/Test/Case/Title=Colours');"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* plain = dynamic_cast<CCasePane*>(Ormund::testing::FindLayoutView(*built, "T/Plain"));
  auto* keyed = dynamic_cast<CCasePane*>(Ormund::testing::FindLayoutView(*built, "T/Keyed"));
  ASSERT_NE(plain, nullptr) << Ormund::testing::DescribeLayoutTree(*built);
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(plain->CopyTitle(), CString());
  EXPECT_EQ(keyed->CopyTitle(), CString("Colours"));
  EXPECT_TRUE(keyed->GetViewFlags() & kView_Target);

  keyed->SetTitle(CString("$$$/Test/Case/Other=Tones"));
  EXPECT_EQ(keyed->CopyTitle(), CString("$$$/Test/Case/Other=Tones"));

  CCasePane coded(window.get(), CRect(0, 0, 10, 10), 0, kBind_Fixed, CObjID(),
                  CString("$$$/Test/Case/Coded=Curve"));
  EXPECT_EQ(coded.CopyTitle(), CString("Curve"));
}

}  // namespace case_pane_test
