// The framework's named layout constants: every family against the table,
// sums written in texts, and redefinitions that last one build.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/layout/build/CQelGenerator.h"
#include "ormund/layout/build/FrameworkConstants.h"
#include "ormund/layout/qel/CExpressViewScope.h"
#include "ormund/windows/builders/CPaneBuilder.h"

namespace Ormund {
namespace constants_test {

// Checks the framework's constants against a second, hand-kept copy of their names and values,
// first as the raw table and then as variables of a running build. A further test builds panes
// from short layout texts, where a probe builder reads one attribute and passes it back through a
// global. A constant that is added, moved or renumbered in the framework has to be changed in the
// copy too, at the same position, because the comparison goes by index.
struct Expected {
  const char* name;
  int64_t value;
};

// The families in their order, as layout texts name them.
const Expected kTable[] = {
    // view options
    {"kView_NoOptions", 0},
    {"kView_Invisible", 1},
    {"kView_Disabled", 2},
    {"kView_Target", 4},
    {"kView_Bullseye", 8},
    {"kView_TabStop", 0x10},
    {"kView_TargetRing", 0x20},
    {"kView_ContextClick", 0x40},
    {"kView_InvalidOnActivate", 0x80},
    {"kView_DrawBuffer", 0x100},
    {"kView_DrawParts", 0x200},
    {"kView_ChunkyScroll", 0x400},
    {"kView_EntireScroll", 0x800},
    {"kView_BigCoordinates", 0x1000},
    {"kView_IgnoreMouseEvents", 0x2000},
    {"kView_MultiOnMouseUp", 0x4000},
    {"kView_NoFocusOnClick", 0x8000},
    {"kView_NoTabNavigate", 0x10000},
    {"kView_SupressSurrenders", 0x20000},
    // binding
    {"kBind_XSizeable", 1},
    {"kBind_YSizeable", 2},
    {"kBind_XCenter", 4},
    {"kBind_YCenter", 8},
    {"kBind_Left", 0x10},
    {"kBind_Top", 0x20},
    {"kBind_Right", 0x40},
    {"kBind_Bottom", 0x80},
    {"kBind_FixedLeft", 0x10},
    {"kBind_FixedMidX", 4},
    {"kBind_FixedRight", 0x40},
    {"kBind_FixedTop", 0x20},
    {"kBind_FixedMidY", 8},
    {"kBind_FixedBottom", 0x80},
    {"kBind_FixedCenterLeft", 0x14},
    {"kBind_FixedCenterTop", 0x28},
    {"kBind_FixedCenterRight", 0x44},
    {"kBind_FixedCenterBottom", 0x88},
    {"kBind_SizeLeft", 0x11},
    {"kBind_SizeMidX", 5},
    {"kBind_SizeRight", 0x41},
    {"kBind_SizeTop", 0x22},
    {"kBind_SizeMidY", 10},
    {"kBind_SizeBottom", 0x82},
    {"kBind_SizeCenterLeft", 0x15},
    {"kBind_SizeCenterTop", 0x2A},
    {"kBind_SizeCenterRight", 0x45},
    {"kBind_SizeCenterBottom", 0x8A},
    {"kBind_Fixed", 0},
    {"kBind_Sizeable", 3},
    {"kBind_FixedTopLeft", 0x30},
    {"kBind_FixedTopMiddle", 0x24},
    {"kBind_FixedTopRight", 0x60},
    {"kBind_FixedMiddleLeft", 0x18},
    {"kBind_FixedMiddle", 12},
    {"kBind_FixedMiddleRight", 0x48},
    {"kBind_FixedBottomLeft", 0x90},
    {"kBind_FixedBottomMiddle", 0x84},
    {"kBind_FixedBottomRight", 0xC0},
    {"kBind_XScrollable", 0x100},
    {"kBind_YScrollable", 0x200},
    {"kBind_PinLeft", 0x400},
    {"kBind_PinTop", 0x800},
    {"kBind_PinRight", 0x1000},
    {"kBind_PinBottom", 0x2000},
    {"kBind_XNoPin", 0x1400},
    {"kBind_YNoPin", 0x2800},
    {"kBind_LimitLeft", 0x4000},
    {"kBind_LimitTop", 0x8000},
    {"kBind_LimitRight", 0x10000},
    {"kBind_LimitBottom", 0x20000},
    {"kBind_PortCoordinates", 0x40000},
    {"kBind_Scrollable", 0x300},
    {"kBind_PinTopLeft", 0xC00},
    {"kBind_PinTopRight", 0x1800},
    {"kBind_PinBottomLeft", 0x2400},
    {"kBind_PinBottomRight", 0x3000},
    {"kBind_NoPin", 0x3C00},
    {"kBind_LimitTopLeft", 0xC000},
    {"kBind_LimitTopMiddle", 0x8000},
    {"kBind_LimitTopRight", 0x18000},
    {"kBind_LimitMiddleLeft", 0x4000},
    {"kBind_LimitMiddle", 0},
    {"kBind_LimitMiddleRight", 0x10000},
    {"kBind_LimitBottomLeft", 0x24000},
    {"kBind_LimitBottomMiddle", 0x20000},
    {"kBind_LimitBottomRight", 0x30000},
    {"kBind_ScrollTopLeft", 0xF00},
    {"kBind_ScrollTopRight", 0x1B00},
    {"kBind_ScrollBottomLeft", 0x2700},
    {"kBind_ScrollBottomRight", 0x3300},
    // tip placement
    {"kTip_PlaceDefault", 0},
    {"kTip_PlaceAbsoluteCenter", 1},
    {"kTip_PlaceAbove", 2},
    {"kTip_PlaceBelow", 3},
    {"kTip_PlaceLeft", 4},
    {"kTip_PlaceRight", 5},
    // window kind
    {"kWin_Document", 1},
    {"kWin_Alert", 2},
    {"kWin_Dialog", 3},
    {"kWin_Palette", 4},
    {"kWin_Toolbar", 5},
    {"kWin_Popup", 6},
    {"kWin_MDIFrame", 7},
    {"kWin_MDIDocument", 8},
    // window features
    {"kWin_CanClose", 1},
    {"kWin_CanMove", 2},
    {"kWin_CanSize", 4},
    {"kWin_HasSizeBox", 8},
    {"kWin_LiveResize", 0x10},
    {"kWin_CanZoom", 0x20},
    {"kWin_CanCollapse", 0x40},
    {"kWin_CanMaximize", 0x20},
    {"kWin_CanMinimize", 0x40},
    {"kWin_CanTarget", 0x80},
    {"kWin_CanBullseye", 0x100},
    {"kWin_CanTabStop", 0x200},
    {"kWin_OpenHidden", 0x400},
    {"kWin_AutoDelete", 0x800},
    {"kWin_DisableOwner", 0x1000},
    {"kWin_DropFiles", 0x2000},
    {"kWin_NoFeatures", 0},
    {"kWin_AllFeatures", 0x7F},
    {"kWin_AllTargeting", 0x380},
    // window state
    {"kWinState_Default", 0},
    {"kWinState_Normal", 1},
    {"kWinState_Minimized", 2},
    {"kWinState_Maximized", 3},
    // monitor
    {"kMonitor_Main", 0},
    {"kMonitor_Big", 1},
    {"kMonitor_Small", 2},
    {"kMonitor_Deep", 3},
    {"kMonitor_Shallow", 4},
    {"kMonitor_Tall", 5},
    {"kMonitor_Short", 6},
    {"kMonitor_Wide", 7},
    {"kMonitor_Thin", 8},
    // interiors
    {"kInterior_ScrollerPane", 0},
    {"kInterior_ScrollerGapLeft", 5},
    {"kInterior_ScrollerGapTop", 6},
    {"kInterior_ScrollerGapRight", 7},
    {"kInterior_ScrollerGapBottom", 8},
    {"kInterior_FrameInterior", 0},
    {"kInterior_FrameInsertTop", 1},
    {"kInterior_FrameInsertLeft", 2},
    {"kInterior_FrameInsertBottom", 3},
    {"kInterior_FrameInsertRight", 4},
    // frame styles
    {"kFrameEmpty", 0},
    {"kFramePrimaryGroup", 1},
    {"kFrameSecondaryGroup", 2},
    {"kFrameSolidDark", 3},
    {"kFrameSolidGray", 4},
    {"kFrameSolidLight", 5},
    {"kFrameActiveBorder", 6},
    {"kFrameDimBorder", 7},
    {"kFrameOut3D", 8},
    {"kFrameIn3D", 9},
    {"kFrameScrollerWell", 10},
    {"kFrameEtched", 11},
    {"kFrameTargetRing", 12},
    {"kFramePlacard", 13},
    // dividers
    {"kDividerLeft", 50},
    {"kDividerTop", 51},
    {"kDividerRight", 52},
    {"kDividerBottom", 53},
    {"kDividerLeftRight", 54},
    {"kDividerTopBottom", 55},
    // text alignment
    {"kAlign_Default", 0},
    {"kAlign_Left", 1},
    {"kAlign_Top", 1},
    {"kAlign_Center", 2},
    {"kAlign_Right", 3},
    {"kAlign_Bottom", 3},
    {"kAlign_Full", 4},
    // text trimming
    {"kTrim_None", 0},
    {"kTrim_Start", 1},
    {"kTrim_Middle", 2},
    {"kTrim_End", 3},
    // font roles
    {"kFont_System", 0},
    {"kFont_Application", 1},
    {"kFont_UI", 2},
    {"kFont_UIBold", 3},
    {"kFont_UIItalic", 4},
    {"kFont_UIBoldItalic", 5},
    {"kFont_UILarge", 6},
    {"kFont_UILargeBold", 7},
    {"kFont_UILargeItalic", 8},
    {"kFont_UILargeBoldItalic", 9},
    {"kFont_UIMedium", 10},
    {"kFont_UIMediumBold", 11},
    {"kFont_UIMediumItalic", 12},
    {"kFont_UIMediumBoldItalic", 13},
    {"kFont_UISmall", 14},
    {"kFont_UISmallBold", 15},
    {"kFont_UISmallItalic", 16},
    {"kFont_UISmallBoldItalic", 17},
    {"kFont_UIMicro", 18},
    {"kFont_UIMicroBold", 19},
    {"kFont_UIMicroItalic", 20},
    {"kFont_UIMicroBoldItalic", 21},
    // number format
    {"kNumber_Default", 0},
    {"kNumber_Integer", 0},
    {"kNumber_Decimal", 1},
    {"kNumber_FixedDecimal", 2},
    {"kNumber_PadInteger", 4},
    {"kNumber_ShowPlus", 8},
    {"kNumber_WrapAround", 0x10},
    // scroller controls
    {"kScroller_XBar", 1},
    {"kScroller_YBar", 2},
    {"kScroller_SizeBox", 4},
    {"kScroller_WellFrame", 8},
    {"kScroller_AutoHideScrollBars", 0x10},
    {"kScroller_NoControls", 0},
    {"kScroller_AllControls", 7},
    // control size
    {"kControlSize_Normal", 0},
    {"kControlSize_Small", 1},
    {"kControlSize_Large", 2},
    // control orientation
    {"kControlOrient_Default", 0},
    {"kControlOrient_Horizontal", 1},
    {"kControlOrient_Vertical", 2},
    {"kControlOrient_Left", 3},
    {"kControlOrient_Right", 4},
    {"kControlOrient_Up", 5},
    {"kControlOrient_Down", 6},
    // button kind
    {"kPushButton", 0},
    {"kCheckButton", 1},
    {"kRadioButton", 2},
    // button value
    {"kOff", 0},
    {"kOn", 1},
    {"kNeutral", 2},
    // button style
    {"kButtonStyle_Default", 0},
    {"kButtonStyle_Bevel", 1},
    {"kButtonStyle_Push", 2},
    {"kButtonStyle_Check", 3},
    {"kButtonStyle_Radio", 4},
    {"kButtonStyle_Round", 5},
    {"kButtonStyle_SmallCheck", 6},
    {"kButtonStyle_SmallRadio", 7},
    {"kButtonStyle_SmallRound", 8},
    {"kButtonStyle_Disclosure", 9},
    {"kButtonStyle_Tool", 10},
    {"kButtonStyle_None", 11},
    // edit options
    {"kEdit_NoOptions", 0},
    {"kEdit_MultiLine", 1},
    {"kEdit_AutoGrow", 2},
    {"kEdit_NoFrame", 4},
    {"kEdit_ReadOnly", 8},
    {"kEdit_Password", 0x10},
    {"kEdit_CanScroll", 0x20},
    {"kEdit_ReturnIsEnter", 0x40},
    {"kEdit_IgnoreFKeys", 0x80},
    {"kEdit_NoRangeAlert", 0x100},
    // static text options
    {"kStatic_NoOptions", 0},
    {"kStatic_Wrap", 1},
    {"kStatic_GroupTitle", 2},
    // slider style
    {"kSlider_Standard", 0},
    {"kSlider_Block", 1},
    {"kSlider_Darrowmere", 2},
    // slider orientation
    {"kSlider_AutoOrient", 0},
    {"kSlider_Horizontal", 1},
    {"kSlider_Vertical", 2},
    // slider ticks
    {"kTicks_None", 0},
    {"kTicks_OneLoc", 1},
    // slider fill
    {"kSliderFill_None", 0},
    {"kSliderFill_Custom", 1},
    {"kSliderFill_SolidRGB", 2},
    {"kSliderFill_SolidCMY", 3},
    {"kSliderFill_SolidHSV", 4},
    {"kSliderFill_GradientRGB", 5},
    {"kSliderFill_GradientCMY", 6},
    {"kSliderFill_GradientHSV", 7},
    // angle slider options
    {"kAngleSlider_Default", 0},
    {"kAngleSlider_CCW", 0},
    {"kAngleSlider_CW", 1},
    {"kAngleSlider_BiDirectional", 2},
    {"kAngleSlider_PinValue", 4},
    // scroll bar style
    {"kScrollbarStyle_Default", 0},
    {"kScrollbarStyle_Outline", 1},
    {"kScrollbarStyle_Trevane", 2},
    {"kScrollbarStyle_TrevaneMini", 3},
    // tab style
    {"kTabStyle_Default", 0},
    {"kTabStyle_IconBar", 1},
    // cell sheet options
    {"kCellSheet_NoOptions", 0},
    {"kCellSheet_FlowRight", 1},
    {"kCellSheet_OneDimension", 2},
    {"kCellSheet_SizeVariable", 4},
    {"kCellSheet_VariableResizes", 8},
    {"kCellSheet_FillEmpty", 0x10},
    {"kCellSheet_MultiSelect", 0x20},
    {"kCellSheet_ContiguousSelect", 0x40},
    {"kCellSheet_TrackSelect", 0x80},
    {"kCellSheet_TrackRange", 0x100},
    {"kCellSheet_DeselectOutside", 0x200},
    // radio popup options
    {"kRadio_NoOptions", 0},
    {"kRadio_CustomItems", 1},
    {"kRadio_ReportAll", 2},
    // combo box options
    {"kCombo_NoOptions", 0},
    {"kCombo_Editable", 1},
    {"kCombo_CustomItems", 2},
    // list box options
    {"kListBox_NoOptions", 0},
    {"kListBox_MultiSelect", 1},
    {"kListBox_ContiguousSelect", 2},
    {"kListBox_TrackSelect", 4},
    {"kListBox_TrackRange", 8},
    {"kListBox_DeselectOutside", 0x10},
    // positions
    {"kPos_TopLeft", 0},
    {"kPos_TopMiddle", 1},
    {"kPos_TopRight", 2},
    {"kPos_MiddleLeft", 3},
    {"kPos_Center", 4},
    {"kPos_MiddleRight", 5},
    {"kPos_BottomLeft", 6},
    {"kPos_BottomMiddle", 7},
    {"kPos_BottomRight", 8},
};

// Works in two passes. The first compares the framework's array with the copy, and the second
// defines the constants in a build and looks them up by name, which also shows that no later entry
// replaces an earlier one with another value.
TEST(FrameworkConstants, EveryFamilyInTableOrder) {
  size_t count = 0;
  const CQelNamedConstant* constants = FrameworkLayoutConstants(count);
  // Has to stop the test and not just record a failure: the loop below uses count as the limit for
  // both arrays, and a longer framework table would read past the end of the copy.
  ASSERT_EQ(count, std::size(kTable));
  for (size_t i = 0; i < count; ++i) {
    // Compares the text, since the two arrays may hold equal names at different addresses. The
    // order is part of the check, so two swapped entries fail even when their values are equal.
    EXPECT_STREQ(constants[i].name, kTable[i].name);
    EXPECT_EQ(constants[i].value, kTable[i].value) << kTable[i].name;
  }

  CLayoutBuildContext context;
  context.SetGenerator(std::make_unique<CQelGenerator>(context, false));
  auto top = CreateQelViewScope(nullptr, context.GetGenerator(), nullptr, nullptr, true);
  // Must come before the constants are defined, because they go into the generator's top scope. On
  // a context without a build, defining a constant does nothing and the lookups below would miss.
  context.GetGenerator()->SetTopScope(top.get());
  DefineFrameworkLayoutConstants(context);
  // The default of -1 appears nowhere in the table, so a name that was not defined cannot pass for
  // one whose value is 0.
  for (const Expected& e : kTable) EXPECT_EQ(QelGetInteger(*top, e.name, -1), e.value) << e.name;
  // The top-left binding is the left and top bits together, 0x10 + 0x20.
  EXPECT_EQ(top->EvaluateInteger("kBind_FixedTopLeft"), 0x30);
  // Layout texts join flags with a plus sign. This equals a bitwise or as long as the flags share
  // no bit: 3 + 0x300 is 0x303. Flags that overlap would carry instead, as kBind_SizeLeft +
  // kBind_Left is 0x11 + 0x10, or 0x21, which reads as the top bit with the x-sizeable one.
  EXPECT_EQ(top->EvaluateInteger("kBind_Sizeable + kBind_Scrollable"), 0x303);
  // Maximize and zoom are two names for 0x20, and minimize and collapse two names for 0x40, so
  // this sum and the next must agree.
  EXPECT_EQ(top->EvaluateInteger("kWin_CanMaximize + kWin_CanMinimize"), 0x60);
  EXPECT_EQ(top->EvaluateInteger("kWin_CanZoom + kWin_CanCollapse"), 0x60);
}

// Reads "value" of its node when the node is made, and defines a constant
// named like a framework one.
int32_t gProbed = 0;
// Serves as a window into a build: it is registered as TwProbe while the object lives, takes part
// in defining constants, and is called when a TwProbe node of a layout text makes its pane.
class ProbeBuilder : public CPaneBuilderBase {
 public:
  ProbeBuilder() : CPaneBuilderBase("TwProbe") {}
  void DefineConstants(const CQelBuildContext& context) override {
    // The framework's table gives this name the value 13. Choosing a different number makes it
    // visible which of the two definitions a layout text ends up with.
    context.DefineConstant("kFramePlacard", 77);
  }
  CView* CreatePane(CView*, const CQelBuildContext& context) override {
    // By now the text's expression has been worked out, so this reads the finished number. A node
    // without the attribute gives -1.
    gProbed = context.GetInteger("value", -1);
    // No pane is made, so the host window gains no child from the builds run on it and can be
    // shared by them.
    return nullptr;
  }
};

// Holds the probe and a host window for one test. The window is made by a member initializer,
// which is allowed to call the fixture's MakeWindow because the base class is complete by then.
class ConstantBuilds : public layouttest::LayoutFixture {
 protected:
  // Builds one layout text on the host and returns what the probe saw. The result tells three
  // outcomes apart: -2 means the probe was never asked for a pane, -1 that it was asked but found
  // no value, and anything else is the attribute itself.
  int32_t Probe(const char* text) {
    // Reset before each build, so that a text which fails to reach the probe cannot return the
    // number left by the build before it.
    gProbed = -2;
    (void)QelMakePaneFromText(text, host.get(), 0);
    return gProbed;
  }
  // Declared ahead of the host, so it is registered before the window exists and removed after the
  // window is gone.
  ProbeBuilder probe;
  std::unique_ptr<CWindow> host = MakeWindow();
};

TEST_F(ConstantBuilds, RedefinitionsLastOneBuild) {
  // An attribute may be a sum of constants from different families: 3 for the right alignment plus
  // 4 for the target option.
  EXPECT_EQ(Probe("TwProbe(value: kAlign_Right + kView_Target);"), 3 + 4);
  // The assignment stands before the node in the same text, so the node's expression already sees
  // 9 and not the framework's 3.
  EXPECT_EQ(Probe("kAlign_Right = 9; TwProbe(value: kAlign_Right);"), 9);
  // The same node without the assignment gives 3 again. The constants are defined anew for each
  // build, so a text cannot change them for the texts that come after it, even on the same host
  // window.
  EXPECT_EQ(Probe("TwProbe(value: kAlign_Right);"), 3);
  // A builder's constant replaces the framework's of the same name.
  EXPECT_EQ(Probe("TwProbe(value: kFramePlacard);"), 77);
}

}  // namespace constants_test
}  // namespace Ormund
