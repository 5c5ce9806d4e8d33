// The zoom strip: the percentage it shows, its geometry and hover, the
// zoom menu it pops up, its default sizes in and out of a scroller's gap,
// and its dimmed look in both the classic and the themed drawing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ormund/core/CLocaleMarks.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/zoom/CZoomPanel.h"
#include "ormund/windows/controls/CIconButton.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CTextItem.h"
#include "platform/ui/popup_menu.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/drawing/recording_visual_styles.h"
#include "tests/ormund/panes/native_fixture.h"

namespace zoom_panel_test {

using namespace Ormund;
using native_fixture::NativeControls;

class CountingPanel : public CZoomPanel {
 public:
  using CZoomPanel::CZoomPanel;
  // Counts the repaint requests and passes them on, so the strip still draws as usual.
  void InvalidateRegion(const CRegion& region) override {
    ++invalidations;
    CZoomPanel::InvalidateRegion(region);
  }
  int invalidations = 0;
};

class ZoomPanels : public NativeControls {
 protected:
  // The menu is ready but not attached: a test hands it over with SetMenu, which leaves room to
  // try the strip without one.
  ZoomPanels() {
    menu = std::make_unique<CMenu>(CString("Zoom"), CMenuID("Test/Menu/Zoom"), 0);
    (void)new CCommandItem(menu.get(), "Fit", CCommandID("test/command/fit"),
                           kMenuEnabledByDefault);
  }
  // 112 × 16 at (20, 200) of the window, as in a scroller's gap.
  CountingPanel* Make() {
    panel = new CountingPanel(window.get(), CRect(20, 200, 132, 216), 0, kBind_Fixed,
                              CObjID("Test/ZoomPanel"), true);
    return panel;
  }
  // The time matters to the strip, which compares it with the moment its menu last closed. Tests
  // pass 1e12 for a fresh press and 0 for one from before.
  CMouseButtonEvent Press(CPoint at, double time) const {
    return CMouseButtonEvent(at, CModifierKeys(), time, PrimaryMouseButtonID(),
                             FrameworkIDs().fMouseDown);
  }
  // A reference to the test desk's record of popups, which grows with each menu shown.
  const std::vector<platform::PopupMenuRequest>& Requests() {
    return harness.Desk().Dialogs().PopupMenus();
  }
  // Reads from the window's own picture, so the point is first moved from the strip's coordinates
  // to the window's.
  uint32_t PixelAt(CPoint local) {
    const CPoint p = panel->LocalToContext(local);
    return harness.Desk().Pixel(window->GetHandle(), p.x, p.y);
  }
  std::unique_ptr<CMenu> menu;
  CountingPanel* panel = nullptr;
};

TEST_F(ZoomPanels, TheFieldShowsTheScaleAsAPercentage) {
  Make();
  struct Case {
    double scale;
    const char* text;
  };
  // At most one decimal is shown, and none when it would be zero: 0.0625 is 6.25 per cent and
  // rounds to 6.3, while 0.5 gives a plain 50.
  const Case cases[] = {{1, "100%"},        {0.5, "50%"},  {0.0625, "6.3%"},
                        {1.0 / 3, "33.3%"}, {16, "1600%"}, {0.001, "0.1%"}};
  for (const Case& c : cases) {
    panel->SetScale(c.scale);
    EXPECT_EQ(std::string(panel->GetScaleText().CStr()), c.text);
  }
  SetDecimalSeparator(',');
  panel->SetScale(1.0 / 3);
  EXPECT_EQ(std::string(panel->GetScaleText().CStr()), "33,3%");
  // Put back so that the comma does not carry over into the checks and tests that follow.
  SetDecimalSeparator(0);

  const int before = panel->invalidations;
  panel->SetScale(1.0 / 3);
  // Setting the scale it already has asks for no repaint, while the change to 2 below asks for
  // exactly one.
  EXPECT_EQ(panel->invalidations, before);
  panel->SetScale(2);
  EXPECT_EQ(panel->invalidations, before + 1);
}

TEST_F(ZoomPanels, GeometryButtonsAndHover) {
  Make();
  const CRect b = panel->GetBounds();
  // Expected values are written from the strip's top left corner, so the origin of its bounds is
  // taken off first. The rectangle comes in by value, and shifting it leaves the strip's alone.
  auto local = [&b](CRect r) { return r.Offset(-b.left, -b.top); };
  EXPECT_EQ(local(panel->GetFieldRect()), CRect(38, 0, 112, 16));
  EXPECT_EQ(local(panel->GetArrowRect()), CRect(93, 0, 112, 16));
  // Two buttons of 19 pixels make up the 38, which is where the field begins. The arrow takes the
  // last 19 pixels of the field, from 93 to 112.
  EXPECT_EQ(local(panel->GetButtonsRect()), CRect(0, 0, 38, 18));
  ASSERT_NE(panel->GetDecButton(), nullptr);
  ASSERT_NE(panel->GetIncButton(), nullptr);
  EXPECT_EQ(panel->GetDecButton()->GetFrame(), CRect(0, 0, 19, 16));
  EXPECT_EQ(panel->GetIncButton()->GetFrame(), CRect(19, 0, 38, 16));
  EXPECT_EQ(panel->GetDecButton()->GetIconOffset(), CPoint(2, 0));

  struct Case {
    int32_t x;
    bool hot;
  };
  // Tries both edges of the arrow: 93 is its first column and 111 its last, as the right side of
  // 112 is not part of it. Over the text part, at 92, the strip is not hot.
  for (const Case& c : {Case{92, false}, Case{93, true}, Case{94, true}, Case{111, true}}) {
    SCOPED_TRACE(c.x);
    panel->UpdateHover(CPoint(b.left + c.x, b.top + 5));
    EXPECT_EQ((panel->GetState() & kZoomPanel_Hot) != 0, c.hot);
  }
  panel->MouseLeft();
  EXPECT_EQ(panel->GetState(), 0u);
}

TEST_F(ZoomPanels, TheButtonsShowTheSkinsPictures) {
  const ResourceModuleHandle old = ResourceModule();
  SetResourceModule(&ProgramResources());
  Make();
  // The module can be put back before the checks because the buttons get their pictures while the
  // strip is being made.
  SetResourceModule(old);
  for (CIconButton* button : {panel->GetDecButton(), panel->GetIncButton()}) {
    ASSERT_NE(button, nullptr);
    const CPictureSet& icon = button->GetIcon();
    EXPECT_EQ(icon.GetNormalSize(), CPoint(13, 13));
    // Every state the button draws.
    for (const CPicture& state :
         {icon.GetPressedPicture(), icon.GetRolloverPicture(), icon.GetInactivePicture()})
      EXPECT_EQ(state.GetSize(), CPoint(13, 13));
  }
}

TEST_F(ZoomPanels, TheFieldPopsTheMenuUpAboveTheStripOnce) {
  Make();
  const CRect field = panel->GetFieldRect();
  const CPoint inField(field.left + 5, field.top + 5);
  // Without a menu nothing happens.
  EXPECT_FALSE(panel->PrimaryMouseDown(Press(inField, 1e12)));
  EXPECT_TRUE(Requests().empty());

  panel->SetMenu(menu.get());
  // Five pixels left of the field is over the buttons, so the field's menu must not open even
  // though there is one now.
  EXPECT_FALSE(panel->PrimaryMouseDown(Press(CPoint(field.left - 5, field.top + 5), 1e12)));
  // The answer is queued before the press, because the menu opens and closes within
  // PrimaryMouseDown.
  harness.Desk().Dialogs().QueuePopupMenu(0);
  EXPECT_TRUE(panel->PrimaryMouseDown(Press(inField, 1e12)));
  ASSERT_EQ(Requests().size(), 1u);
  const CPoint corner = panel->LocalToScreen(CPoint(field.left, field.top));
  EXPECT_EQ(Requests()[0].x, corner.x);
  // One pixel above the field's top. With the bottom alignment checked below, the menu's lower
  // edge sits there and it opens upwards.
  EXPECT_EQ(Requests()[0].y, corner.y - 1);
  EXPECT_EQ(Requests()[0].flags & platform::kTpmBottomAlign, platform::kTpmBottomAlign);
  EXPECT_EQ(panel->GetState(), 0u);
  // A press from before the menu closed is the one that closed it.
  EXPECT_TRUE(panel->PrimaryMouseDown(Press(inField, 0)));
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(ZoomPanels, TheLayoutSizesThePanelForItsPlace) {
  (void)RegisterListBuilders();
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 400, height: 300) {"
      "  CZoomPanel(view_id: 'T/Gap', in_scroll_gap: true);"
      "  CZoomPanel(view_id: 'T/Alone');"
      "  CZoomPanel(view_id: 'T/Wide', width: 150, in_scroll_gap: true);"
      "  CPane(view_id: 'T/Measured', width: kZoomPanel_DefaultWidth, height: 4);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto size = [&](const char* id) {
    CView* v = Ormund::testing::FindLayoutView(*built, id);
    // A view that is missing gives a size no real one has, so the comparison fails with a readable
    // value instead of crashing.
    return v ? v->GetFrame().GetSize() : CPoint(-1, -1);
  };
  EXPECT_EQ(size("T/Gap"), CPoint(112, 16)) << Ormund::testing::DescribeLayoutTree(*built);
  // Outside a scroller's gap the strip is one pixel wider and two higher by default.
  EXPECT_EQ(size("T/Alone"), CPoint(113, 18));
  // A width from the layout wins, while the height that was not given still comes from the gap's
  // default.
  EXPECT_EQ(size("T/Wide"), CPoint(150, 16));
  // The width constant can be used by other panes in a layout, not just by the strip.
  EXPECT_EQ(size("T/Measured"), CPoint(112, 4));
  auto* gap = dynamic_cast<CZoomPanel*>(Ormund::testing::FindLayoutView(*built, "T/Gap"));
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->GetMinimumSize(), CPoint(112, 16));
  EXPECT_NE(gap->GetIncButton(), nullptr);
}

TEST_F(ZoomPanels, DisabledOrInactiveTheFieldIsDimmedInTheClassicLook) {
  Make();
  CDrawTools* tools = CDrawTools::Instance(true);
  ASSERT_NE(tools, nullptr);
  // This local hides the fixture's window for the rest of the test. PixelAt is a member function
  // and still reads the real one.
  const uint32_t window = tools->GetWindowColor()->GetValue() & 0xFFFFFF;
  const uint32_t face = tools->GetFaceColor()->GetValue() & 0xFFFFFF;
  // With equal colours the checks below could not tell the dimmed field from the normal one.
  ASSERT_NE(window, face);
  const CRect b = panel->GetBounds();
  // Three pixels inside the field, which begins at 38.
  const CPoint inTextArea(b.left + 41, b.top + 3);  // no glyph this close to the edge
  panel->Redraw(true);
  EXPECT_EQ(PixelAt(inTextArea), window);
  panel->Disable();
  panel->Redraw(true);
  EXPECT_EQ(PixelAt(inTextArea), face);
  // Enabled again first, so that being inactive is the one reason left for the dimmed colour.
  panel->Enable();
  panel->Deactivate();
  panel->Redraw(true);
  EXPECT_EQ(PixelAt(inTextArea), face);
}

TEST_F(ZoomPanels, TheThemedLookDrawsTheEditAndTheDropDownParts) {
  twtest::RecordingVisualStyles styles;
  // Switched on before the strip is made, so that its first drawing already takes the themed path.
  styles.fieldThemes = true;
  Make();
  using Styles = twtest::RecordingVisualStyles;
  // Returns the drop-down states drawn since the last call and empties the record, so each check
  // sees just what its own step drew.
  auto comboStates = [&styles] {
    std::vector<int32_t> out;
    for (const Styles::Drawn& d : styles.drawn)
      // A redraw may come in several pieces: one entry per change.
      if (d.theme == Styles::kComboTheme && (out.empty() || out.back() != d.state))
        out.push_back(d.state);
    styles.drawn.clear();
    return out;
  };
  panel->Redraw(true);
  EXPECT_EQ(comboStates(), std::vector<int32_t>{1});
  const CRect b = panel->GetBounds();
  // Column 100 lies within the arrow. No Redraw is called here: the hover has to repaint the strip
  // by itself.
  panel->UpdateHover(CPoint(b.left + 100, b.top + 5));
  EXPECT_EQ(comboStates(), std::vector<int32_t>{2});

  panel->SetMenu(menu.get());
  harness.Desk().Dialogs().QueuePopupMenu(0);
  const CRect field = panel->GetFieldRect();
  EXPECT_TRUE(panel->PrimaryMouseDown(Press(CPoint(field.left + 5, field.top + 5), 1e12)));
  // Pressed while the menu is open, then back.
  EXPECT_EQ(comboStates(), (std::vector<int32_t>{3, 1}));

  panel->Disable();
  panel->Redraw(true);
  bool editDisabled = false;
  // Runs before comboStates, which would empty the record. If the edit part was drawn several
  // times, the last drawing decides.
  for (const Styles::Drawn& d : styles.drawn)
    if (d.theme == Styles::kEditTheme) editDisabled = d.part == 1 && d.state == 4;
  EXPECT_TRUE(editDisabled);
  EXPECT_EQ(comboStates(), std::vector<int32_t>{4});
}

}  // namespace zoom_panel_test
