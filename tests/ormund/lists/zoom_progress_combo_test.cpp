// The zoom progress strip: its default sizes in and out of a scroller's
// gap, its children's places, its frame, and its builder's constant.
#include <gtest/gtest.h>

#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/zoom/CZoomPanel.h"
#include "ormund/lists/zoom/CZoomProgressCombo.h"
#include "ormund/windows/controls/CProgressBar.h"
#include "tests/ormund/panes/native_fixture.h"

namespace zoom_progress_combo_test {

using namespace Ormund;
using native_fixture::NativeControls;

// Checks the zoom strip twice, once built directly through its constructor and once built from
// layout text. The first test reads the sizes and places of the strip's panel and bar for both gap
// settings. The second checks that the builder reaches the same default sizes and that the
// layout's width constant can be used in arithmetic. The fixture registers the list builders
// first, because the layout text names CZoomProgressCombo.
class ZoomProgressCombos : public NativeControls {
 protected:
  ZoomProgressCombos() { (void)RegisterListBuilders(); }
};

TEST_F(ZoomProgressCombos, TheStripHoldsThePanelAndAFourteenHighBar) {
  struct Case {
    bool inGap;
    CPoint size;
    int32_t frameLeft;
  } cases[] = {{true, CPoint(232, 16), -1}, {false, CPoint(233, 18), 0}};
  for (const Case& c : cases) {
    auto* combo = new CZoomProgressCombo(window.get(), CRect(0, 0, c.size.x, c.size.y), 0,
                                         kBind_Fixed, CObjID("Test/ZoomCombo"), c.inGap);
    EXPECT_EQ(combo->GetMinimumSize(), c.size);
    EXPECT_TRUE(combo->IsTarget());
    ASSERT_NE(combo->GetZoomPanel(), nullptr);
    ASSERT_NE(combo->GetProgressBar(), nullptr);
    const int32_t w = CZoomPanel::DefaultWidth(c.inGap);
    EXPECT_EQ(combo->GetZoomPanel()->GetFrame(), CRect(0, 0, w, c.size.y));
    EXPECT_TRUE(combo->GetZoomPanel()->IsInScrollGap() == c.inGap);
    // The bar's 14 rows run from 2 to 16, so it reaches the bottom of the 16 high strip in a gap
    // and leaves 2 below it in the 18 high one.
    EXPECT_EQ(combo->GetProgressBar()->GetFrame(), CRect(w + 1, 2, c.size.x - 1, 16));
    EXPECT_TRUE(combo->GetProgressBar()->IsAutoHide());
    EXPECT_EQ(combo->GetFrameRect(), CRect(c.frameLeft, 0, c.size.x, c.size.y));
    delete combo;
  }
}

TEST_F(ZoomProgressCombos, TheBuilderFillsTheDefaultsAndDefinesTheWidth) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 600, height: 300) {"
      "  CZoomProgressCombo(view_id: 'T/Gap', in_scroll_gap: true);"
      "  CZoomProgressCombo(view_id: 'T/Plain');"
      "  CZoomProgressCombo(view_id: 'T/Given', width: kZoomCombo_DefaultWidth + 8, height: 20);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto size = [&](const char* id) {
    auto* combo = dynamic_cast<CZoomProgressCombo*>(Ormund::testing::FindLayoutView(*built, id));
    // A missing view yields a size no case expects, so the test fails without reading through
    // null.
    return combo ? combo->GetFrame().GetSize() : CPoint(-1, -1);
  };
  EXPECT_EQ(size("T/Gap"), CPoint(232, 16)) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(size("T/Plain"), CPoint(233, 18));
  EXPECT_EQ(size("T/Given"), CPoint(240, 20));
}

}  // namespace zoom_progress_combo_test
