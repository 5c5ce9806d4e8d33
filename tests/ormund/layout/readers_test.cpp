// The attribute readers: flag words, fallback chains, geometry and values.
#include <climits>
#include <memory>

#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "ormund/drawing/layout/LayoutAttributes.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/layout/build/CQelGenerator.h"
#include "ormund/layout/build/FrameworkConstants.h"
#include "ormund/layout/qel/CExpressViewScope.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {
namespace readers_test {

// A node being read: its attributes evaluated in a scope of their own,
// with the framework's constants around them, and its layout record read.
struct Node {
  // Reads layout attributes the way a build does and checks the values that the readers return.
  // Constructing a Node sets up one readable node: the generator is installed first, then the top
  // scope with the framework's constants, then a child scope in which the attribute text is
  // evaluated, and last the layout record is read from that scope. The order matters, because the
  // text may name constants and the record needs the evaluated attributes. The tests then pass the
  // node's context to single readers, together with defaults that show whether an attribute or its
  // fallback was used.
  explicit Node(const char* attributes) {
    context.SetGenerator(std::make_unique<CQelGenerator>(context, false));
    top = CreateQelViewScope(nullptr, context.GetGenerator(), nullptr, nullptr, true);
    context.GetGenerator()->SetTopScope(top.get());
    DefineFrameworkLayoutConstants(context);
    // A child of the top scope, so that the text can use names such as kAlign_Center.
    node = NewExpressionScope(top.get());
    node->SetLogicFlag(true);
    node->EvaluateStatements(attributes);
    context.GetGenerator()->SetAttributeSource(node.get());
    context.GetGenerator()->ReadLayoutAttributes();
  }
  // Members are destroyed in reverse order, so the node scope goes before its parent top, and both
  // go before the context. Keep this order.
  CLayoutBuildContext context;
  std::unique_ptr<CExpressViewScope> top;
  std::unique_ptr<CExpressionScope> node;
};

// Starts from the options attribute and lets single boolean attributes change bits: 260 is 0x104,
// view_draw_buffer = false takes out 0x100 and view_disabled = true adds 0x2, leaving 0x6. Zoom
// and maximize drive the same bit 0x20, and a true one wins in either order. text_framed works the
// other way round: false sets the no-frame bit 0x4, true clears it.
TEST(LayoutReaders, FlagWords) {
  const struct {
    const char* text;
    // After the context come a starting value, the bits to add and the bits to remove. A bit in
    // both ends up set: 4 with 0x8 added and removed gives 0xC.
    uint32_t (*read)(const CQelBuildContext&, uint32_t, uint32_t, uint32_t);
    uint32_t added, removed, expected;
  } kCases[] = {
      {"view_options = 260; view_draw_buffer = false; view_disabled = true;",
       ReadViewOptionsAttribute, 0, 0, 0x6},
      {"view_options = kView_Target; view_target = false;", ReadViewOptionsAttribute, 0, 0, 0},
      {"view_options = 4;", ReadViewOptionsAttribute, 0x8, 0x8, 0xC},
      {"view_options = 4;", ReadViewOptionsAttribute, 0, 0x4, 0},
      {"window_can_zoom = false; window_can_maximize = true;", ReadWindowFeaturesAttribute, 0, 0,
       0x20},
      {"window_can_maximize = true; window_can_zoom = false;", ReadWindowFeaturesAttribute, 0, 0,
       0x20},
      {"window_features = kWin_AllFeatures; window_can_close = false;", ReadWindowFeaturesAttribute,
       0, 0, 0x7E},
      {"text_options = kEdit_NoFrame + kEdit_ReadOnly; text_framed = true;",
       ReadTextOptionsAttribute, 0, 0, 0x8},
      {"text_framed = false;", ReadTextOptionsAttribute, 0, 0, 0x4},
      {"static_wrap = true;", ReadStaticOptionsAttribute, 0, 0, 0x1},
      {"cell_options = kCellSheet_FlowRight; cell_track_range = true;", ReadCellOptionsAttribute, 0,
       0, 0x101},
  };
  for (const auto& c : kCases) {
    Node n(c.text);
    EXPECT_EQ(c.read(n.context, 0, c.added, c.removed), c.expected) << c.text;
  }
}

TEST(LayoutReaders, ChainsAndGeometry) {
  Node cushions("cushion = 2; cushion_left = 5;");
  // The more specific name wins: cushion_left gives 5 and the plain cushion fills the other three
  // sides.
  EXPECT_EQ(ReadCushionAttributes(cushions.context, CRect()), CRect(5, 2, 2, 2));
  Node margins("margin = 1; margin_height = 3; margin_bottom = 7;");
  // Three levels meet here: margin_bottom gives 7, margin_height gives the top 3, and margin gives
  // 1 for left and right. None of the default nines survives.
  EXPECT_EQ(ReadMarginAttributes(margins.context, CRect(9, 9, 9, 9)), CRect(1, 3, 1, 7));
  // Frames are in the parent's own coordinates: no move by its origin.
  Node frame("left = 10; top = 2; width = 100; height = 20; cushion = 4;");
  // The outer frame is (10, 2, 110, 22), and a cushion of 4 moves each side inwards. The interior
  // width below is 106 - 14 = 92.
  EXPECT_EQ(ReadViewFrameAttributes(frame.context, nullptr), CRect(14, 6, 106, 18));
  EXPECT_EQ(ReadInteriorWidthAttribute(frame.context), 92);
  Node unsized("left = 10;");
  // Missing sizes count as zero, giving an empty frame at left 10.
  EXPECT_EQ(ReadViewFrameAttributes(unsized.context, nullptr), CRect(10, 0, 10, 0));
  Node pads("pad = 1; pad_x = 2; pad_right = 3;");
  EXPECT_EQ(ReadPadAttributes(pads.context, CRect(9, 9, 9, 9)), CRect(2, 1, 3, 1));
  Node align("text_align = kAlign_Center; text_align_x = kAlign_Right;");
  EXPECT_EQ(ReadTextAlignXAttribute(align.context, 0), 3);
  Node cells("cell_count = 4; cell_count_y = 2;");
  EXPECT_EQ(ReadCellCountAttributes(cells.context, CPoint(9, 9)), CPoint(4, 2));
  Node buttons("ok_button = true;");
  EXPECT_TRUE(ReadDefaultButtonAttribute(buttons.context, false));
  Node both("ok_button = true; default_button = false;");
  // default_button is asked before ok_button, and an explicit false beats both ok_button and the
  // default of true.
  EXPECT_FALSE(ReadDefaultButtonAttribute(both.context, true));
}

// A parent answering each interior kind with its own rectangle.
class InteriorParent : public CPane {
 public:
  InteriorParent() : CPane(nullptr, CRect(20, 20, 220, 120), 0, 0, 200, 100) {}
  void GetInteriorRect(CRect& out, int32_t kind) const override {
    // Each kind leaves its number in the rectangle, so the result shows which kind was asked for:
    // kind 2 gives (2, 4, 102, 52). The width is 100 for all kinds.
    out = CRect(kind, 2 * kind, 100 + kind, 50 + kind);
  }
};

// When frame_interior is set and there is a parent, the parent's rectangle replaces the node's own
// left and width. If either is missing, the layout record is used: left 5 and width 9 give the
// sides 5 and 14.
TEST(LayoutReaders, FrameInteriorTakesTheParentsInterior) {
  InteriorParent parent;
  CPane plain(nullptr, CRect(0, 0, 60, 40), 0, 0, 60, 40);
  const struct {
    const char* text;
    const CView* parent;
    CRect frame;
    int32_t width;
  } kCases[] = {
      {"frame_interior = kInterior_FrameInsertLeft; left = 5; width = 9;", &parent,
       CRect(2, 4, 102, 52), 100},
      {"frame_interior = kInterior_ScrollerGapTop;", &parent, CRect(6, 12, 106, 56), 100},
      // A plain view's interior is its child area.
      {"frame_interior = 3;", &plain, CRect(0, 0, 60, 40), 60},
      // Without a parent the record decides.
      {"frame_interior = 3; left = 5; width = 9;", nullptr, CRect(5, 0, 14, 0), 9},
      {"left = 5; width = 9;", &parent, CRect(5, 0, 14, 0), 9},
  };
  for (const auto& c : kCases) {
    Node n(c.text);
    EXPECT_EQ(ReadViewFrameAttributes(n.context, c.parent), c.frame) << c.text;
    EXPECT_EQ(ReadInteriorWidthAttribute(n.context, c.parent), c.width) << c.text;
  }
  Node huge("left = -2147483647; width = 2147483647; cushion = -2147483647;");
  // The negative cushion widens the frame on both sides, to three times 2147483647, which no
  // 32-bit integer holds; the width stops at the maximum instead of wrapping.
  EXPECT_EQ(ReadInteriorWidthAttribute(huge.context), INT32_MAX);
}

TEST(LayoutReaders, Values) {
  Node half("minor_increment = '0.5';");
  // The major increment follows the minor one: 0.5 leads to 5, and with neither given the result
  // is 10.
  EXPECT_EQ(ReadMajorIncrementAttribute(half.context).fValue, 5.0);
  Node none("");
  EXPECT_EQ(ReadMajorIncrementAttribute(none.context).fValue, 10.0);
  Node slider("number_value = 3; slider_maximum = 9; number_maximum = 5;");
  // No slider_value is set, so number_value serves; for the maximum both names are set and the
  // slider's own wins.
  EXPECT_EQ(ReadSliderValueAttribute(slider.context, CNumber(1)).fValue, 3.0);
  EXPECT_EQ(ReadSliderMaximumAttribute(slider.context, CNumber(1)).fValue, 9.0);

  Node color("color1_h = 300; color1_g = -4;");
  // Components are clamped to 0 to 255, so 300 becomes 255 and -4 becomes 0. One that is not given
  // keeps the default's byte, here 0x78 for blue.
  const CColor read = ReadFillColorAttribute(color.context, 1, CColor(0x12345678u));
  EXPECT_EQ(read.GetRed(), 255u);
  EXPECT_EQ(read.GetGreen(), 0u);
  EXPECT_EQ(read.GetBlue(), 0x78u);
  EXPECT_EQ(read.GetValue() >> 24, 0x12u);  // the flag byte stays

  // The values fit a + (b - a) * sin(x * pi / 2): x = 0.5 gives 70.7, rounded to 71, and 1.5
  // between 10 and 20 gives 17.07. At -1 the result is the start value rather than -100.
  const struct {
    int32_t a, b;
    double x;
    int32_t expected;
  } kEase[] = {{0, 100, 0.5, 71}, {0, 100, 1.0, 100}, {0, 100, 0.0, 0},
               {0, 100, 2.0, 0},  {0, 100, -1.0, 0},  {10, 20, 1.5, 17}};
  for (const auto& e : kEase) EXPECT_EQ(EaseBetween(e.a, e.b, e.x), e.expected) << e.x;
}

TEST(LayoutReaders, PlainAttributesAndTheirDefaults) {
  Node n(
      "text = 'Size'; text_trim = kTrim_End; number_value = '2.5'; zoom = '1.5';"
      " resolution = 300; base_resolution_x = 72; fit_in_view = true;");
  EXPECT_EQ(ReadTextAttribute(n.context, CString("d")), CString("Size"));
  // Only text is set, and it does not stand in for the title.
  EXPECT_EQ(ReadTitleAttribute(n.context, CString("d")), CString("d"));
  EXPECT_EQ(ReadTextTrimAttribute(n.context, 0), 3);
  EXPECT_EQ(ReadTabStyleAttribute(n.context, 7), 7);
  EXPECT_EQ(ReadNumberValueAttribute(n.context, CNumber()).fValue, 2.5);
  EXPECT_EQ(ReadZoomAttribute(n.context, 1.0), 1.5);
  EXPECT_TRUE(ReadFitInViewAttribute(n.context, false));
  EXPECT_EQ(ReadBaseResolutionXAttribute(n.context, 1.0), 72.0);
  // The y axis has no attribute of its own and falls back to resolution, while base_resolution_x
  // keeps its 72 above.
  EXPECT_EQ(ReadBaseResolutionYAttribute(n.context, 1.0), 300.0);
  EXPECT_EQ(ReadLocalResolutionXAttribute(n.context, 1.0), 300.0);
}

TEST(LayoutReaders, TheDrawingLayerReadsTheSameBuild) {
  Node n("button_style = kButtonStyle_Round; button_style_class = 'Tool';");
  // The same context is read through the drawing layer's interface, with no conversion of the
  // attributes.
  const CLayoutAttributeSource& source = n.context;
  EXPECT_EQ(ReadButtonStyleAttribute(source, 0), kButtonStyle_Round);
  CString text;
  EXPECT_TRUE(source.ReadString(kButtonStyleClassAttribute, text));
  EXPECT_EQ(text, CString("Tool"));
}

class TipReaders : public layouttest::LayoutFixture {};

TEST_F(TipReaders, WinNamesFirstAndOnePlacementForAll) {
  Node n(
      "tip_placement = kTip_PlaceBelow; view_tip = 'plain'; view_tip_win = 'win';"
      " view_tip_enabled = 'e'; view_tip_disabled_win = 'd'; view_help = 'h';"
      " view_help_enabled_win = 'he'; view_help_disabled = 'hd';");
  auto window = MakeWindow();
  // Clears the window's list so that the count below covers only the tips read here.
  window->DeleteTips();
  ReadViewTipAndHelpAttributes(n.context, *window);
  const struct {
    int32_t kind;
    const char* text;
  } kTips[] = {{kTip_Tip, "win"}, {kTip_Enabled, "e"},      {kTip_Disabled, "d"},
               {kTip_Help, "h"},  {kTip_HelpEnabled, "he"}, {kTip_HelpDisabled, "hd"}};
  // Counting the list as well as finding each kind shows that view_tip and view_tip_win made one
  // tip, not two.
  int count = 0;
  for (const CTip* t = window->GetTips(); t; t = t->next) ++count;
  EXPECT_EQ(count, 6);
  for (const auto& k : kTips) {
    const CTip* tip = window->FindTip(k.kind, 0);
    ASSERT_NE(tip, nullptr) << k.kind;
    EXPECT_EQ(tip->text, k.text);
    // tip_placement is read once and applied to all six kinds.
    EXPECT_EQ(tip->placement, 3) << k.kind;
  }

  Node none("view_tip_enabled = 'only';");
  window->DeleteTips();
  ReadViewTipAndHelpAttributes(none.context, *window);
  ASSERT_NE(window->GetTips(), nullptr);
  EXPECT_EQ(window->GetTips()->placement, 0);
  // A kind without an attribute gets no tip, so the list ends after the first.
  EXPECT_EQ(window->GetTips()->next, nullptr);
}

class FontReaders : public layouttest::LayoutFixture {};

TEST_F(FontReaders, RolesAndDefaults) {
  Node odd("text_font = 99; label_font = kFont_UIMedium;");
  // 99 is no known role, and the reader falls back to the system font.
  EXPECT_EQ(ReadTextFontAttribute(odd.context), FontForRole(kFont_System));
  EXPECT_EQ(ReadFontAttribute(odd.context, "label_font", nullptr), FontForRole(kFont_UIMedium));
  Node none("");
  // With no attribute at all, a control gets the font of the kFont_UI role.
  EXPECT_EQ(ReadControlFontAttribute(none.context), FontForRole(kFont_UI));
}

}  // namespace readers_test
}  // namespace Ormund
