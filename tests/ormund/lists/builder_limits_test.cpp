// Layout texts with the largest values the language reads, for every
// builder that works out a default size from them: the sizes saturate
// instead of wrapping (the sanitizers see any overflow), and windows and
// cell counts no screen can show are refused with the language's error.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "ormund/core/CResourceFile.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/layout/qel/CExpressionScope.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/views/CPane.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/panes/native_fixture.h"

namespace builder_limits_test {

using namespace Ormund;
using native_fixture::NativeControls;

class BuilderLimits : public NativeControls {
 protected:
  BuilderLimits() {
    (void)RegisterListBuilders();
    SetResourceModule(&ProgramResources());
  }
};

constexpr int32_t kLargeEnough = 1 << 30;

TEST_F(BuilderLimits, HugeAttributesGiveTheLargestSizeNotAWrappedOne) {
  struct Case {
    const char* text;
    bool wide, tall;  // which sides the builder works out
  };
  const Case cases[] = {
      {"CPane(width: 2147483647, height: 2147483647, cushion: 1);", true, true},
      {"CPane(width: 2147483647, cushion_left: 2147483647, cushion_right: 2147483647);", true,
       false},
      {"CEditString(text_characters: 2147483647, text_lines: 2147483647, pad_width: 2147483647, "
       "pad_height: 2147483647, white_space: 2147483647);",
       true, true},
      {"CEditString(text_digits: 2147483647, text_width: 2147483647);", true, false},
      {"CEditNumber(text_characters: 2147483647, pad_height: 2147483647);", true, true},
      {"CStaticText(text: 'abc', pad_width: 2147483647, pad_height: 2147483647);", true, true},
      {"CStaticText(text: 'abc', static_options: kStatic_Wrap, pad_width: 2147483647);", true,
       false},
      {"CPushButton(button_label: 'OK', pad_width: 2147483647, pad_height: 2147483647);", true,
       true},
      {"CCheckButton(button_label: 'On', pad_width: 2147483647, pad_height: 2147483647);", true,
       true},
      {"CRadioButton(button_label: 'On', pad_width: 2147483647, pad_height: 2147483647);", true,
       true},
      {"CRadioPopup(pad_width: 2147483647, pad_height: 2147483647);", true, true},
      {"CComboBox(pad_width: 2147483647, pad_height: 2147483647);", true, true},
      {"CGridPane(cell_count: 2147483647, cell_size: 2147483647, cell_spacing: 2147483647, "
       "frame_size: 2147483647);",
       true, true},
      {"CToolGrid(cell_count: 2147483647);", true, true},
      {"CButton(interior_width: 2147483647, interior_height: 2147483647);", true, true},
      {"CFramePane(frame_size: 2147483647);", true, true},
      {"CStaticImage(interior_width: 2147483647, interior_height: 2147483647, "
       "frame_size: 2147483647);",
       true, true},
      {"CScroller(scroller_gap_left: 2147483647, scroller_gap_top: 2147483647, "
       "frame_size: 2147483647);",
       true, true},
      {"CEditSlider(text_characters: 2147483647, edit_indent: 2147483647, "
       "edit_gap: 2147483647);",
       true, true},
      {"CEditPopupSlider(text_characters: 2147483647, pad_width: 2147483647, "
       "pad_height: 2147483647);",
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Measuring runs the builder and the solver, and makes nothing.
    const CPoint size = QelMeasureFromText(c.text, window.get(), 0);
    if (c.wide) {
      EXPECT_GT(size.x, kLargeEnough);
    }
    if (c.tall) {
      EXPECT_GT(size.y, kLargeEnough);
    }
  }
}

TEST_F(BuilderLimits, AWindowNoScreenCanShowIsRefused) {
  struct Case {
    const char* text;
    bool refused;
  };
  const Case cases[] = {
      {"CWindow(width: 200, height: 100) { CPane(width: 2147483647, cushion: 1); }", true},
      {"CWindow(width: 200, height: 100) { CPane(height: 16385); }", true},
      {"CWindow(width: 16384, height: 100) { CPane(width: 10); }", false},
      // Refused before the window is made: its geometry never sees them.
      {"CWindow(width: 2147483647, height: 100) { CPane(width: 10); }", true},
      {"CWindow(width: -2147483647, height: 100) { CPane(width: 10); }", true},
      {"CWindow(width: 200, height: -2147483647) { CPane(width: 10); }", true},
      {"CWindow(window_size_x: 2147483647, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_size_y: -2147483647, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_position_x: 2147483647, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_position_x: -2147483647, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_position_y: 2147483647, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_position_y: -2147483647, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_position_x: 16385, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_position_y: -16385, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_state: 1, window_last_left: -2147483647, window_last_right: 2147483647, "
       "width: 200) { CPane(width: 10); }",
       true},
      {"CWindow(window_user_top: -16385, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_user_bottom: 2147483647, width: 200) { CPane(width: 10); }", true},
      // A margin from the work area's edges beyond a screen, or beyond the
      // 16 bits the placement keeps.
      {"CWindow(window_slop_x: -32768, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_slop_y: 16385, width: 200) { CPane(width: 10); }", true},
      {"CWindow(window_slop_x: 65538, width: 200) { CPane(width: 10); }", true},
      // The largest accepted: a share of the free space left by the largest
      // share of the work area, and an offset as large as a screen.
      {"CWindow(window_size_x: -16384, window_size_y: -16384, window_position_x: -16384, "
       "window_position_y: 16384, width: 200) { CPane(width: 10); }",
       false},
      {"CWindow(window_size_x: -16384, window_size_y: -16384, window_position_x: -16384, "
       "window_position_y: -16384, window_slop_x: -16384, window_slop_y: 16384, width: 200) "
       "{ CPane(width: 10); }",
       false},
      // As the program's own windows are placed.
      {"CWindow(window_size_x: -50, window_size_y: -50, window_position_x: -50, "
       "window_position_y: -33) { CPane(width: 10); }",
       false},
      // Negative: a share of the work area.
      {"CWindow(width: -50, height: 100) { CPane(width: 10); }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      auto built = Ormund::testing::BuildLayoutWindow(c.text, &harness.App());
      EXPECT_FALSE(c.refused);
      EXPECT_NE(built, nullptr);
    } catch (const std::logic_error& e) {
      EXPECT_TRUE(c.refused);
      EXPECT_STREQ(e.what(), kQelParamError);
    }
  }
}

TEST_F(BuilderLimits, ACellCountNoScreenCanShowIsRefused) {
  const char* refused = "CCellSheet(cell_count: 2147483647, cell_size: 10);";
  const int32_t children = window->CountChildren();
  try {
    (void)QelMakePaneFromText(refused, window.get(), 0);
    ADD_FAILURE() << "built";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), kQelParamError);
  }
  EXPECT_EQ(window->CountChildren(), children);
  // A count as large as a screen's pixels is built, and costs no memory
  // until items fill it.
  CPane* sheet = QelMakePaneFromText(
      "CCellSheet(width: 100, height: 100, cell_count: 268435456, cell_size: 1);", window.get(), 0);
  EXPECT_NE(sheet, nullptr);
}

}  // namespace builder_limits_test
