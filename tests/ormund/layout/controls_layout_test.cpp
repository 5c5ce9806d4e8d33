// The framework-drawn controls built from layouts: sizes their builders
// give when the layout leaves them out, and what the attributes set.
#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "ormund/drawing/buttons/ButtonGraphicRegistry.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/windows/controls/CAngleSlider.h"
#include "ormund/windows/controls/CCustomButton.h"
#include "ormund/windows/controls/CCustomScrollbar.h"
#include "ormund/windows/controls/CFlyoutPopup.h"
#include "ormund/windows/controls/CIconButton.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/controls/CProgressBar.h"
#include "ormund/windows/controls/CSizeBar.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {
namespace controls_layout_test {

using layouttest::LayoutFixture;

// Builds controls from short layout texts and checks the frame and state that come out. Make hands
// the text to QelMakePaneFromText with one host window, made on first use and shared by the later
// calls of the same test. Panes come back as plain pointers, so they are for use only while that
// window lives. The dynamic_cast on the result checks two things at once, since it gives null both
// when no pane was made and when the pane is of another class. A size stated in the text replaces
// only its own side; the other is still supplied by the control's builder.
class ControlLayouts : public LayoutFixture {
 protected:
  CPane* Make(const char* text) {
    if (!host) {
      host = MakeWindow();
      host->Realize();
    }
    return QelMakePaneFromText(text, host.get(), 0);
  }
  // As a member of the derived fixture, the window is destroyed before the harness held by the
  // base, so it does not outlive the application it was made with.
  std::unique_ptr<CWindow> host;
};

TEST_F(ControlLayouts, AnUnsizedSkinnedSliderCountsItsPositions) {
  struct Case {
    const char* text;
    int32_t width, height;
  };
  // The range 0 to 100 holds 101 positions and expects a length of 113, which is 12 more. The
  // range 0 to 10 holds 11 and expects 45, not 23, so the length is not simply the count plus 12.
  // Orientation 2 makes that length the height.
  const Case cases[] = {
      {"CNelvoSlider(slider_minimum: 0, slider_maximum: 10);", 45, 12},
      {"CNelvoSlider(slider_minimum: 0, slider_maximum: 100, control_orient: 2);", 12, 113},
      {"CNelvoSlider(number_maximum: 1000, slider_style: 1);", 311, 16},
      {"CNelvoSlider(slider_positions: 3, slider_style: 2, width: 80);", 80, 12},
      {"CNelvoSlider(control_size: 2, height: 20);", 49, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CPane* pane = Make(c.text);
    auto* slider = dynamic_cast<CNelvoSlider*>(pane);
    // The assertion ends the whole test at the first text that gives no slider, so the later cases
    // do not run. The size checks after it only record a failure and let the loop go on.
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetFrame().Width(), c.width);
    EXPECT_EQ(slider->GetFrame().Height(), c.height);
  }
}

TEST_F(ControlLayouts, ASkinnedSliderReadsItsNumbersFillAndDefault) {
  auto* slider = dynamic_cast<CNelvoSlider*>(
      Make("CNelvoSlider(slider_value: 40, slider_minimum: 0, slider_maximum: 50, slider_default: "
           "25, slider_fill: 5, color1_r: 300, color2_b: 7, slider_ticks: 1, slider_tick_loc: 30, "
           "control_orient: 4);"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetValue(), CNumber(40));
  EXPECT_EQ(slider->GetMaximum(), CNumber(50));
  EXPECT_TRUE(slider->HasDefaultValue());
  EXPECT_EQ(slider->GetDefaultValue(), CNumber(25));
  // The text gives fill 5 and tick kind 1 as bare numbers, and the checks tie them to the
  // enumerators. Renumbering either enumeration would change what a layout text means.
  EXPECT_EQ(slider->GetFillKind(), kSliderFill_GradientRGB);
  // Colour parts are held to 255, so the 300 in the text does not wrap round to 44.
  EXPECT_EQ(slider->GetColor1().GetRed(), 255u);
  EXPECT_EQ(slider->GetColor2().GetBlue(), 7u);
  // Only the blue part of the second colour is in the text; a part left out reads as 255, not as
  // zero.
  EXPECT_EQ(slider->GetColor2().GetRed(), 255u);
  EXPECT_EQ(slider->GetTicks(), kTicks_OneLoc);
  EXPECT_EQ(slider->GetTickLocation(), CNumber(30));
  EXPECT_TRUE(slider->IsRightOrDown());
  EXPECT_TRUE(slider->UsesDrawBuffer());
}

TEST_F(ControlLayouts, TheSliderBaseMakesNoPane) {
  // The text states both sides, so a missing size cannot be the reason for the null. The base
  // class gives no pane, and the call does not throw.
  EXPECT_EQ(Make("CCustomSlider(width: 50, height: 12);"), nullptr);
}

TEST_F(ControlLayouts, AnUnsizedCustomButtonIsSixteenSquare) {
  // Kind 1 with value 2 reads as a check button in its neutral state. With both left out, the
  // second button below is a push button.
  auto* button =
      dynamic_cast<CCustomButton*>(Make("CCustomButton(button_kind: 1, button_value: 2);"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetFrame().Width(), 16);
  EXPECT_EQ(button->GetFrame().Height(), 16);
  EXPECT_TRUE(button->IsCheckKind());
  EXPECT_TRUE(button->IsNeutral());
  auto* wide = dynamic_cast<CCustomButton*>(Make("CCustomButton(width: 30);"));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->GetFrame().Width(), 30);
  EXPECT_EQ(wide->GetFrame().Height(), 16);
  EXPECT_TRUE(wide->IsPushKind());
}

TEST_F(ControlLayouts, ScrollBarsTakeTheirSizeFromStyleAndOrientation) {
  struct Case {
    const char* text;
    int32_t width, height;
    bool vertical;
  };
  // The first two rows show a length of 64 with a thickness that follows the style. The last two
  // state no orientation, and the outcome follows the frame: 20 by 90 is taller than wide and
  // stands, while the 9 by 9 of style 3 is square and counts as horizontal.
  const Case cases[] = {
      {"CCustomScrollbar(slider_orientation: 1);", 64, 16, false},
      {"CCustomScrollbar(slider_orientation: 2, scrollbar_style: 2);", 15, 64, true},
      {"CCustomScrollbar(scrollbar_style: 3);", 9, 9, false},
      {"CCustomScrollbar(width: 20, height: 90);", 20, 90, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto* bar = dynamic_cast<CCustomScrollbar*>(Make(c.text));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetFrame().Width(), c.width);
    EXPECT_EQ(bar->GetFrame().Height(), c.height);
    EXPECT_EQ(bar->IsVertical(), c.vertical);
    EXPECT_TRUE(bar->HasIntegerValues());
  }
  auto* bar = dynamic_cast<CCustomScrollbar*>(
      Make("CCustomScrollbar(slider_value: 500, slider_maximum: 40, scroll_page: 5, "
           "scroll_page_increment: 4);"));
  ASSERT_NE(bar, nullptr);
  // The value 500 is held to the maximum of 40. The page size of 5 is not taken off first, which
  // would have given 35.
  EXPECT_EQ(bar->GetValue(), CNumber(40));
  EXPECT_EQ(bar->GetPage(), CNumber(5));
  // No button increment is in the text, so it falls to 1. The page increment is the 4 that was
  // stated, not the page size.
  EXPECT_EQ(bar->GetButtonIncrement(), CNumber(1));
  EXPECT_EQ(bar->GetPageIncrement(), CNumber(4));
  EXPECT_TRUE(bar->UsesDrawBuffer());
}

TEST_F(ControlLayouts, AnUnsizedSystemProgressIsAHundredByFourteen) {
  auto* system = dynamic_cast<CSystemProgress*>(Make("CSystemProgress();"));
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GetFrame().Width(), 100);
  EXPECT_EQ(system->GetFrame().Height(), 14);
  CRegion bar;
  system->GetBarRegion(bar);
  // The bar lies inside the frame and is 4 smaller each way: 100 - 4 = 96 and 14 - 4 = 10.
  EXPECT_EQ(bar.GetBoundsRect().Width(), 96);
  EXPECT_EQ(bar.GetBoundsRect().Height(), 10);
  auto* plain = dynamic_cast<CProgressBar*>(
      Make("CProgressBar(width: 50, height: 8, progress_auto_hide: true);"));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->IsAutoHide());
}

TEST_F(ControlLayouts, AnUnsizedDialIsThirtySixSquareWithItsOptions) {
  auto* dial = dynamic_cast<CAngleSlider*>(
      Make("CAngleSlider(slider_value: 370, slider_maximum: 360, angle_offset: 450, "
           "angle_slider_options: 6, angle_slider_pin_value: false, angle_slider_clockwise: "
           "true);"));
  ASSERT_NE(dial, nullptr);
  EXPECT_EQ(dial->GetFrame().Width(), 36);
  EXPECT_EQ(dial->GetFrame().Height(), 36);
  // A whole turn is taken off the offset: 450 - 360 = 90. The second dial shows that a negative
  // offset within one turn is left alone, so -90 does not become 270.
  EXPECT_EQ(dial->GetAngleOffset(), 90.0);
  // The number 6 and the two named attributes act on one set of options. With pinning off and
  // clockwise on, exactly these two flags are expected to remain.
  EXPECT_EQ(dial->GetOptions(), kAngleSlider_CW | kAngleSlider_BiDirectional);
  // With pinning off, 370 goes round the maximum of 360 and lands on 10 instead of stopping at the
  // end.
  EXPECT_EQ(dial->GetValue(), CNumber(10));
  EXPECT_TRUE(dial->UsesDrawBuffer());
  double low, high;
  dial->GetAngleRange(low, high);
  EXPECT_EQ(high, 360.0);
  auto* down = dynamic_cast<CAngleSlider*>(
      Make("CAngleSlider(width: 50, angle_offset: -90, angle_range: 270);"));
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->GetFrame().Width(), 50);
  EXPECT_EQ(down->GetFrame().Height(), 36);
  EXPECT_EQ(down->GetAngleOffset(), -90.0);
  // The same two variables are filled again here. A stated range of 270 replaces the full 360 that
  // the first dial had by default.
  down->GetAngleRange(low, high);
  EXPECT_EQ(high, 270.0);
}

TEST_F(ControlLayouts, MenuAndFlyoutPopupsTakeTheirPlacementAndFaceSize) {
  struct Case {
    const char* text;
    int32_t width, height, controlSize;
  };
  // The small size is given by name and reads as 1, with a face of 14 by 7; no size at all reads
  // as 0. The last row keeps the height of 13 beside its stated width.
  const Case cases[] = {
      {"CFlyoutPopup(control_size: kControlSize_Small);", 14, 7, 1},
      {"CFlyoutPopup();", 18, 13, 0},
      {"CFlyoutPopup(control_size: 2, width: 30);", 30, 13, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto* flyout = dynamic_cast<CFlyoutPopup*>(Make(c.text));
    ASSERT_NE(flyout, nullptr);
    EXPECT_EQ(flyout->GetFrame().Width(), c.width);
    EXPECT_EQ(flyout->GetFrame().Height(), c.height);
    EXPECT_EQ(flyout->GetControlSize(), c.controlSize);
    EXPECT_EQ(flyout->GetMenu(), nullptr);
  }
  // Right edges aligned: the anchor is the bottom-right corner.
  auto* popup = dynamic_cast<CMenuPopup*>(
      Make("CMenuPopup(width: 40, height: 20, popup_pos_x: 1, menu_pos_x: 1, menu_pos_y: '0.5');"));
  ASSERT_NE(popup, nullptr);
  CPoint anchor;
  double menuX, menuY;
  // The anchor and both menu positions are output parameters with no useful value before the call.
  // A popup_pos_x of 1 picks the right edge, 40; popup_pos_y is left out and the bottom edge, 20,
  // is expected.
  popup->GetPopupAnchor(CRect(0, 0, 40, 20), anchor, menuX, menuY);
  EXPECT_EQ(anchor, CPoint(40, 20));
  EXPECT_EQ(menuX, 1.0);
  EXPECT_EQ(menuY, 0.5);
  // A number of four characters reads as the number, not as its code.
  auto* quarter =
      dynamic_cast<CMenuPopup*>(Make("CMenuPopup(width: 40, height: 20, menu_pos_y: '0.25');"));
  ASSERT_NE(quarter, nullptr);
  quarter->GetPopupAnchor(CRect(0, 0, 40, 20), anchor, menuX, menuY);
  EXPECT_EQ(menuY, 0.25);
}

// A face of 22 x 18 with uneven insets.
class TestFace : public CButtonGraphic {
 public:
  TestFace() : CButtonGraphic(0, 0) {}
  // The rectangle holds four margins here, not an area. They add to the default size: 22 + 2 + 2 =
  // 26 across and 18 + 2 + 3 = 23 down. The sums of 4 and 5 differ, so using the wrong pair would
  // show.
  CRect GetInsets() const override { return CRect(2, 2, 2, 3); }
  int32_t GetDefaultWidth() const override { return 22; }
  int32_t GetDefaultHeight() const override { return 18; }
};

TEST_F(ControlLayouts, IconButtonsTakeTheirSizeFromTheFace) {
  // The face must be registered before a layout names it, under the same string that
  // button_style_class gives. Keeping the registrar as a local holds it for the whole test.
  const CButtonGraphicRegistrar face(
      "controls_layout_test/TestFace",
      []() -> std::unique_ptr<CButtonGraphic> { return std::make_unique<TestFace>(); });
  struct Case {
    const char* text;
    int32_t width, height;
  };
  // An interior width stands in for the face's own width before the margins go on: 30 + 2 + 2 =
  // 34. A stated width or height is the outer size, so 40 and 20 stand with no margin added.
  const Case cases[] = {
      {"CIconButton(button_style_class: 'controls_layout_test/TestFace');", 26, 23},
      {"CIconButtonDropDown(button_style_class: 'controls_layout_test/TestFace', "
       "interior_width: 30);",
       34, 23},
      {"CButton(button_style: 11, height: 40);", 26, 40},
      {"CIconButton(button_style: 11, width: 20, height: 20, icon_offset: 3, icon_offset_y: -1);",
       20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The cast goes to the shared base, so one loop can take plain, icon and drop-down buttons.
    auto* button = dynamic_cast<CButton*>(Make(c.text));
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->GetFace(), nullptr);
    EXPECT_EQ(button->GetFrame().Width(), c.width);
    EXPECT_EQ(button->GetFrame().Height(), c.height);
  }
  auto* icon = dynamic_cast<CIconButton*>(
      Make("CIconButton(icon_offset: 3, icon_offset_y: -1, button_kind: 1, button_value: 1);"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->GetIconOffset(), CPoint(3, -1));
  EXPECT_TRUE(icon->IsCheckKind());
  EXPECT_EQ(icon->GetValue(), EButtonValue::kOn);
  auto* dropDown = dynamic_cast<CIconButtonDropDown*>(
      Make("CIconButtonDropDown(popup_pos_x: 1, popup_pos_y: 0, menu_pos_y: 1);"));
  ASSERT_NE(dropDown, nullptr);
  CPoint anchor;
  double menuX, menuY;
  // Here popup_pos_y is stated as 0, which moves the anchor to the top edge and gives (30, 0) for
  // a rectangle of 30 by 20.
  dropDown->GetPopupAnchor(CRect(0, 0, 30, 20), anchor, menuX, menuY);
  EXPECT_EQ(anchor, CPoint(30, 0));
  EXPECT_EQ(menuY, 1.0);
}

TEST_F(ControlLayouts, SizeBarsTakeTheirThicknessFromTheirOrientation) {
  struct Case {
    const char* text;
    int32_t width, height;
    bool vertical;
  };
  // Unsized bars are 7 thick and 11 long. The two named classes fix the direction themselves:
  // CVerticalSizeBar gives the same result with an orientation as without. CSizeBar stands when
  // none is given, and the value 5 lays it flat.
  const Case cases[] = {
      {"CVerticalSizeBar();", 7, 11, true},
      {"CVerticalSizeBar(orientation: 1);", 7, 11, true},
      {"CHorizontalSizeBar();", 11, 7, false},
      {"CSizeBar();", 7, 11, true},
      {"CSizeBar(orientation: kSizeBar_Horizontal);", 11, 7, false},
      {"CSizeBar(orientation: 5, height: 4);", 11, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto* bar = dynamic_cast<CSizeBar*>(Make(c.text));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetFrame().Width(), c.width);
    EXPECT_EQ(bar->GetFrame().Height(), c.height);
    EXPECT_EQ(bar->IsVertical(), c.vertical);
  }
}

TEST_F(ControlLayouts, SizeBarsReadTheirSidesUnderTheirOwnNames) {
  auto* across = dynamic_cast<CHorizontalSizeBar*>(
      Make("CHorizontalSizeBar(top_id: 'Test/Top', bottom_id: 'Test/Bottom', top_min: 40, "
           "bottom_min: 30, left_min: 99, snap_direction: kHorizontalSizeBar_SnapDown, "
           "limit_kind: kSizeBar_LimitHard, animated: true);"));
  ASSERT_NE(across, nullptr);
  EXPECT_EQ(across->GetFirstPaneID(), CObjID("Test/Top"));
  EXPECT_EQ(across->GetSecondPaneID(), CObjID("Test/Bottom"));
  // For a horizontal bar, top is the first side and bottom the second. The left_min of 99 belongs
  // to the other direction and must not replace the 40.
  EXPECT_EQ(across->GetFirstSnapSize(), 40);
  EXPECT_EQ(across->GetSecondSnapSize(), 30);
  EXPECT_EQ(across->GetSnapDirection(), 2);
  EXPECT_EQ(across->GetLimitKind(), 1);
  EXPECT_TRUE(across->IsAnimated());
  EXPECT_TRUE(across->GetViewFlags() & kViewInvalidOnActivate);

  auto* general = dynamic_cast<CSizeBar*>(
      Make("CSizeBar(left_id: 'Test/Left', right_min: 12, top_min: 50, "
           "snap_direction: kVerticalSizeBar_SnapLeft, limit_kind: kSizeBar_LimitSoft);"));
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->GetFirstPaneID(), CObjID("Test/Left"));
  EXPECT_TRUE(general->GetSecondPaneID().IsNone());
  // Without an orientation this bar is vertical, so left is the first side. No left_min is stated,
  // and the top_min of 50 must not fill the gap, which leaves 0.
  EXPECT_EQ(general->GetFirstSnapSize(), 0);
  EXPECT_EQ(general->GetSecondSnapSize(), 12);
  EXPECT_EQ(general->GetSnapDirection(), 1);
  EXPECT_EQ(general->GetLimitKind(), 2);
  EXPECT_FALSE(general->IsAnimated());
}

}  // namespace controls_layout_test
}  // namespace Ormund
