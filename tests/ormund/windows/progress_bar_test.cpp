// Progress bars: stored values, the stripe phase on the virtual clock, the
// fill drawn on the desk and the stripe pattern of each phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/controls/CProgressBar.h"
#include "platform/ui/testing/desk.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace progress_bar_test {

using namespace Ormund;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// Tests call Build first, because window and bar start out null and At reads the screen through
// bar.
class ProgressBars : public WindowFixture {
 protected:
  ~ProgressBars() override {
    if (window) window->Close();
  }
  CProgressBar& Build(bool autoHide = false) {
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 600, 400));
    // The bar is 100 wide and 10 high, so its own columns run from 0 to 99 and one hundredth of
    // progress is one pixel of fill.
    bar = new CProgressBar(nullptr, CObjID("Test/Progress"), CRect(10, 10, 110, 20), 0, kBind_Fixed,
                           autoHide);
    window->AppendChild(bar);
    return *bar;
  }
  // Takes a point in the bar's own coordinates and drops the top byte, so that comparisons rest on
  // red, green and blue alone.
  uint32_t At(int32_t x, int32_t y) {
    const CPoint p = bar->LocalToScreen(CPoint(x, y));
    return Desk().ScreenPixel(p.x, p.y) & 0xFFFFFF;
  }
  ListeningWindow* window = nullptr;
  CProgressBar* bar = nullptr;
};

TEST_F(ProgressBars, ValuesAndFractions) {
  Build();
  struct Case {
    const char* name;
    double part, whole, stored;
  };
  const Case cases[] = {
      {"above one counts as one", 1.5, 1, 1},
      {"no whole is complete", 3, 0, 1},
      {"a quarter", 1, 4, 0.25},
      {"not a number counts as nothing", NAN, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar->SetFraction(c.part, c.whole, false);
    EXPECT_EQ(bar->GetProgress(), c.stored);
  }
}

TEST_F(ProgressBars, TheStripesStepOnlyOnRepeatedNegativeValuesAtMostEveryFiftyMs) {
  Build();
  bar->SetProgress(0.3, false);
  bar->SetProgress(-1, false);  // the old value was not negative
  EXPECT_EQ(bar->GetPhase(), 0);
  EXPECT_EQ(bar->GetProgress(), -1);
  // After 51 ms the first repeat steps the phase to 1. The second comes at the same clock time and
  // must leave it there.
  Desk().Advance(51);
  bar->SetProgress(-1, false);
  bar->SetProgress(-1, false);
  EXPECT_EQ(bar->GetPhase(), 1);
  Desk().Advance(30);
  bar->SetProgress(-1, false);
  EXPECT_EQ(bar->GetPhase(), 1);
  // The call at 30 ms did not step, and it must not restart the wait either: 30 + 30 = 60 ms since
  // the last step is enough for phase 2.
  Desk().Advance(30);
  bar->SetProgress(-1, false);
  EXPECT_EQ(bar->GetPhase(), 2);
}

TEST_F(ProgressBars, TheFillCoversTheRoundedShareOfTheWidth) {
  Build();
  CDrawTools* tools = CDrawTools::Instance(true);
  ASSERT_NE(tools, nullptr);
  bar->SetFraction(1, 4, true);
  bar->Redraw(true);
  const uint32_t done = At(0, 5), rest = At(99, 5);
  EXPECT_NE(done, rest);
  // A quarter of 100 columns is 25, so the fill takes columns 0 to 24 and column 25 already has
  // the unfilled colour.
  EXPECT_EQ(At(24, 5), done);
  EXPECT_EQ(At(25, 5), rest);
  bar->SetProgress(1.5, true);
  bar->Redraw(true);
  EXPECT_EQ(At(99, 5), done);
}

TEST_F(ProgressBars, AutoHideShowsWhatLiesBehindWhenComplete) {
  Build(true);
  bar->SetProgress(0.5, true);
  bar->Redraw(true);
  // Column -5 lies left of the bar, so it gives the colour of the window behind it.
  const uint32_t behind = At(-5, 5), done = At(5, 5);
  ASSERT_NE(behind, done);
  bar->SetFull(true);
  EXPECT_EQ(At(5, 5), behind);
  EXPECT_EQ(At(95, 5), behind);
  bar->SetProgress(0.5, true);
  EXPECT_EQ(At(5, 5), done);
}

TEST_F(ProgressBars, PhaseOneStripesPixelForPixel) {
  Build();
  // This call only makes the value negative. The one after 51 ms repeats it and moves the phase to
  // 1.
  bar->SetProgress(-1, false);
  Desk().Advance(51);
  bar->SetProgress(-1, false);
  ASSERT_EQ(bar->GetPhase(), 1);
  bar->Redraw(true);
  CDrawTools* tools = CDrawTools::Instance(true);
  ASSERT_NE(tools, nullptr);
  const CColor* highlight = tools->GetSelectionColor();
  ASSERT_NE(highlight, nullptr);
  const uint32_t ink = (uint32_t(highlight->GetRed()) << 16) |
                       (uint32_t(highlight->GetGreen()) << 8) | highlight->GetBlue();
  const CPattern pattern = ProgressStripePattern(1);
  // Each screen read composes the desk anew: three rows say enough.
  for (int32_t y : {0, 3, 7})
    for (int32_t x = 0; x < 8; ++x) {
      // Bit 0x80 is the leftmost column. Row 0 of phase 1 is 0xC3, or 11000011, so columns 0, 1, 6
      // and 7 are ink and 2 to 5 are not.
      const bool set = pattern.Row(y) & (0x80 >> (x & 7));
      EXPECT_EQ(At(x, y) == ink, set) << x << ", " << y;
    }
}

TEST(ProgressStripes, EachPhaseStartsOneRowFurther) {
  const uint8_t rows[8] = {0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E, 0x0F};
  // Phase 9 checks the wrap: (9 + 0) & 7 = 1, so it gives the same pattern as phase 1.
  for (int32_t phase : {0, 1, 7, 9}) {
    SCOPED_TRACE(phase);
    const CPattern p = ProgressStripePattern(phase);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(p.Row(row), rows[(phase + row) & 7]);
  }
  EXPECT_EQ(ProgressStripePattern(1).Row(0), 0xC3);
  EXPECT_EQ(ProgressStripePattern(1).Row(7), 0x87);
}

}  // namespace progress_bar_test
