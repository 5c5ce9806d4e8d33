/*
 * Exercises the system colour table, its brushes, the metrics and the typed settings query through
 * their public calls. The colours are state that outlives a single test, and one test overwrites
 * them, so the fixture restores the defaults after each test. That lets the tests run in any order
 * and compare against fixed values.
 */
#include "platform/ui/system_metrics.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "ui_test_support.h"

namespace system_metrics_test {

using namespace platform;

class SystemColours : public twtest::UiTest {
 protected:
  // gtest runs TearDown even when an ASSERT has ended the test early, so changed colours do not
  // reach the next test.
  void TearDown() override {
    ResetSysColors();
    UiTest::TearDown();
  }
};

TEST_F(SystemColours, TheSchemeIsNeutralAndComplete) {
  // The 3-D colours run from dark to light as bevels expect.
  auto grey = [](ColorRef c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
  // The lambda adds the three channel bytes, so Rgb(1, 2, 3) gives 6 and white gives 765; only the
  // order of the sums matters.
  EXPECT_LT(grey(GetSysColor(kColor3dDkShadow)), grey(GetSysColor(kColorBtnShadow)));
  EXPECT_LT(grey(GetSysColor(kColorBtnShadow)), grey(GetSysColor(kColorBtnFace)));
  EXPECT_LE(grey(GetSysColor(kColorBtnFace)), grey(GetSysColor(kColorBtnHighlight)));
  EXPECT_EQ(GetSysColor(kColorWindow), 0xFFFFFFu);
  EXPECT_EQ(GetSysColor(kColorBtnText), 0u);
  EXPECT_NE(GetSysColor(kColorHighlight), GetSysColor(kColorHighlightText));
  for (int32_t i = 0; i < kSysColorCount; ++i) EXPECT_EQ(GetSysColor(i) >> 24, 0u) << i;
  // An index out of range yields 0, the same value as black button text, so the result alone
  // cannot tell the two apart.
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_EQ(GetSysColor(31), 0u);
}

TEST_F(SystemColours, SetSysColorsChangesColoursAndTheirBrushes) {
  // Fetched before the change, so that the later checks prove the existing handle takes on the new
  // colour.
  const BrushHandle face = GetSysColorBrush(kColorBtnFace);
  ASSERT_TRUE(face);
  EXPECT_EQ(GetSysColorBrush(kColorBtnFace), face);  // one brush per colour
  const int32_t indices[] = {kColorBtnFace, kColorHighlight};
  const ColorRef colors[] = {Rgb(1, 2, 3), Rgb(4, 5, 6)};
  ASSERT_TRUE(SetSysColors(2, indices, colors));
  EXPECT_EQ(GetSysColor(kColorBtnFace), Rgb(1, 2, 3));
  EXPECT_EQ(GetSysColor(kColorHighlight), Rgb(4, 5, 6));
  BrushDesc desc;
  ASSERT_TRUE(GetObject(face, desc));
  EXPECT_EQ(desc.color, Rgb(1, 2, 3));
  // The brush is stock: deleting it changes nothing.
  EXPECT_TRUE(DeleteObject(face));
  twtest::DibDC d(2, 1);
  ASSERT_TRUE(FillRect(d.dc(), Rect{0, 0, 2, 1}, face));
  EXPECT_EQ(d.Pixel(1, 0), ColorRefToPixel(Rgb(1, 2, 3)));
  // A bad index changes nothing.
  const int32_t bad[] = {kColorWindow, 31};
  // The first index is valid and the second is not. Window staying white shows that nothing is
  // written before the whole list has been checked.
  const ColorRef two[] = {0x123456, 0x654321};
  EXPECT_FALSE(SetSysColors(2, bad, two));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_EQ(GetSysColor(kColorWindow), 0xFFFFFFu);
  EXPECT_FALSE(GetSysColorBrush(40));
}

TEST_F(SystemColours, MetricsAsTheFrameworkReadsThem) {
  struct Case {
    int32_t metric, value;
  };
  const Case cases[] = {
      {kSmCxScreen, 1920}, {kSmCyScreen, 1080}, {kSmCxIcon, 32},    {kSmCyIcon, 32},
      {kSmCxSmIcon, 16},   {kSmCySmIcon, 16},   {kSmCxVScroll, 16}, {kSmCyHScroll, 16},
      {kSmSwapButton, 0},  {kSmCMonitors, 1},   {kSmCxCursor, 32},  {9999, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetSystemMetrics(c.metric), c.value) << c.metric;
}

TEST_F(SystemColours, SettingsFillTheirOwnTypes) {
  uint32_t lines = 0;
  ASSERT_TRUE(SystemParametersInfo(kSpiGetWheelScrollLines, 0, &lines));
  EXPECT_EQ(lines, 3u);
  Rect work;
  ASSERT_TRUE(SystemParametersInfo(kSpiGetWorkArea, 0, &work));
  EXPECT_EQ(work.left, 0);
  EXPECT_EQ(work.right, 1920);
  EXPECT_LE(work.bottom, 1080);
  EXPECT_GT(work.bottom, 900);
  // The pointer type has to match the setting: a line count does not fit a Rect query, nor the
  // reverse.
  EXPECT_FALSE(SystemParametersInfo(kSpiGetWorkArea, 0, &lines));
  EXPECT_FALSE(SystemParametersInfo(kSpiGetWheelScrollLines, 0, &work));
  EXPECT_FALSE(SystemParametersInfo(kSpiGetWheelScrollLines, 0, static_cast<uint32_t*>(nullptr)));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

}  // namespace system_metrics_test
