// Tabbed frames: a press switches the case as the button goes down and
// reports once, hiding tabs picks the nearest shown one, an overflowing
// row is squeezed, long titles are shortened, the option-menu button
// exists only with a menu, icon-bar tabs show their titles as tips, and the
// layout builder sizes the frame and keeps its cases clear of the bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/tabs/CTabbedFrame.h"
#include "ormund/panes/tabs/CTabbedPane.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CMenuItem.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/views/CTip.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/drawing/golden_image.h"
#include "tests/ormund/drawing/resource_module.h"
#include "tests/ormund/panes/native_fixture.h"

namespace tabbed_frame_test {

using namespace Ormund;
using native_fixture::NativeControls;
using platform::testing::InputScript;

const CObjID kFrame("Test/Tabs/Frame");
const char* const kTitles[] = {"Color Tables", "Tone Curve", "Color Matrices", "Options", "Chart"};

// The application's frame hears every change of case before it happens.
class HearingFrame : public CTabbedFrame {
 public:
  using CTabbedFrame::CTabbedFrame;
  void SelectCaseByID(CObjID id) override {
    heard.push_back(id);
    if (!refuse) CTabbedFrame::SelectCaseByID(id);
  }
  std::vector<CObjID> heard;
  bool refuse = false;  // keeps the case, so a pressed tab stays behind
};

class TabbedFrames : public NativeControls {
 protected:
  void Make(int32_t style, int32_t width, int32_t count = 5) {
    frame = new HearingFrame(window.get(), CRect(10, 10, 10 + width, 210), 0, kBind_Fixed, kFrame,
                             *FontForRole(kFont_UI), *FontForRole(kFont_UIBold), style);
    for (int32_t i = 0; i < count; ++i)
      tabs.push_back(new CTabbedPane(frame, CRect(2, 40, width - 2, 198), 0, kBind_Fixed,
                                     CObjID(("Test/Tabs/" + std::to_string(i + 1)).c_str()),
                                     CString(kTitles[i % 5])));
    frame->ShowCaseByNumber(1);
    frame->LayoutTabs();
  }
  // A point of a text tab that no tab before it in the search covers.
  static CPoint InTextTab(const CTabbedPane* tab) {
    const CRect r = tab->GetTabRect();
    return CPoint(r.right - 16, r.top + 6);
  }
  CPoint Screen(const CPoint& local) const { return frame->LocalToScreen(local); }
  int32_t Current() const { return frame->CurrentTabNumber(); }
  HearingFrame* frame = nullptr;
  std::vector<CTabbedPane*> tabs;
};

TEST_F(TabbedFrames, APressSwitchesAsTheButtonGoesDownAndReportsOnce) {
  Make(kTabStyle_Default, 380);
  const CPoint second = Screen(InTextTab(tabs[1]));
  int32_t duringPress = 0;
  CTabbedPane* pressed = nullptr;
  Play(InputScript()
           .MoveTo(second.x, second.y)
           .Press()
           .Check([&] {
             duringPress = Current();
             pressed = frame->GetPressedTab();
           })
           .Release());
  EXPECT_EQ(duringPress, 2);
  EXPECT_EQ(pressed, tabs[1]);
  EXPECT_EQ(frame->GetPressedTab(), nullptr);
  EXPECT_TRUE(tabs[1]->IsShown());
  EXPECT_FALSE(tabs[0]->IsShown());
  EXPECT_EQ(window->CodesOf(kFrame), std::vector<uint32_t>{2});
  EXPECT_EQ(frame->heard, std::vector<CObjID>{tabs[1]->GetID()});

  // The current tab again: nothing changes, nothing is sent.
  Play(InputScript().MoveTo(second.x, second.y).Press().Release());
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(window->CodesOf(kFrame), std::vector<uint32_t>{2});

  // A disabled frame takes no press.
  frame->Disable();
  const CPoint fourth = Screen(InTextTab(tabs[3]));
  Play(InputScript().MoveTo(fourth.x, fourth.y).Press().Release());
  EXPECT_EQ(Current(), 2);
}

TEST_F(TabbedFrames, HidingTheCurrentTabPicksTheNearestShownOne) {
  Make(kTabStyle_Default, 380);
  frame->SelectTabByNumber(3);
  window->values.clear();
  struct Step {
    int32_t hide;
    int32_t current;  // afterwards; 0 for none
  } const steps[] = {
      {3, 2},          // the left neighbour
      {1, 2},          // not current: nothing else changes
      {2, 4},          // none left of it: the right one
      {4, 5}, {5, 0},  // the last shown tab: no case
  };
  int32_t shown = 5;
  for (const Step& s : steps) {
    frame->SetTabShownByNumber(s.hide, false);
    EXPECT_EQ(Current(), s.current) << s.hide;
    EXPECT_FALSE(tabs[s.hide - 1]->IsShown()) << s.hide;
    EXPECT_EQ(frame->CountShownTabs(), --shown) << s.hide;
  }
  EXPECT_TRUE(frame->GetCurrentCaseID().IsNone());
  EXPECT_EQ(window->CodesOf(kFrame).size(), 4u);
  // Showing a tab again selects nothing.
  frame->SetTabShown(tabs[0], true);
  EXPECT_EQ(Current(), 0);
  EXPECT_FALSE(tabs[0]->IsShown());
  EXPECT_EQ(frame->TabAtPoint(CPoint(100, 150)), tabs[0]);
}

TEST_F(TabbedFrames, TabsThatFitFollowTheirTitlesAndTheRestAreSqueezed) {
  Make(kTabStyle_Default, 600);
  CSystemPort& port = *window->GetPort();
  const CTabMetrics& m = frame->GetTabMetrics();
  int32_t x = 1;  // the frame rectangle's left
  for (CTabbedPane* tab : tabs) {
    const int32_t width = port.MeasureText(tab->GetTitle(), frame->GetBoldLabelFont(), 0) + 37;
    EXPECT_EQ(tab->GetTabRect(), CRect(x, 2, x + std::max(width, m.minimumWidth), 17));
    x = tab->GetTabRect().right - m.overlap;
  }

  // Narrower: the frame rectangle ends at 199, the row at 197.
  frame->SetFrameSize(200, 200);
  frame->LayoutTabs();
  EXPECT_EQ(tabs.back()->GetTabRect().right, 197);
  EXPECT_EQ(tabs.front()->GetTabRect().left, 1);
  for (size_t i = 1; i < tabs.size(); ++i)
    EXPECT_GE(tabs[i]->GetTabRect().left - tabs[i - 1]->GetTabRect().left, m.minimumStep) << i;

  // The layout is lazy: only a change of size or of the shown tabs remakes it.
  tabs[0]->SetTabRect(CRect());
  frame->LayoutTabs();
  EXPECT_EQ(tabs[0]->GetTabRect(), CRect());
  frame->SetTabShownByNumber(5, false);
  frame->LayoutTabs();
  EXPECT_EQ(tabs[0]->GetTabRect().left, 1);
  EXPECT_EQ(tabs[3]->GetTabRect().right, 197);
}

TEST_F(TabbedFrames, APointFindsShownTabsTheCurrentFirstAndTheBodyIsTheCurrent) {
  Make(kTabStyle_Default, 380);
  frame->SelectTabByNumber(2);
  const CRect first = tabs[0]->GetTabRect();
  const CRect second = tabs[1]->GetTabRect();
  // Where the first and second overlap, the current (second) wins.
  const CPoint shared(first.right - 15, 8);
  ASSERT_TRUE(tabs[0]->GetHitRegion().ContainsPoint(shared));
  EXPECT_EQ(frame->TabAtPoint(shared), tabs[1]);
  EXPECT_EQ(frame->TabAtPoint(CPoint(first.left + 6, 8)), tabs[0]);
  // The edges left of +5 and right of -14 hit nothing of their own.
  EXPECT_EQ(frame->TabAtPoint(CPoint(first.left + 2, 8)), nullptr);
  EXPECT_EQ(frame->TabAtPoint(CPoint(second.right - 10, 8)), tabs[2]);
  // Below the bar every tab is hit; the current one is tested first.
  EXPECT_EQ(frame->TabAtPoint(CPoint(200, 120)), tabs[1]);
  // Outside the frame rectangle, nothing.
  EXPECT_EQ(frame->TabAtPoint(CPoint(0, 120)), nullptr);
  // A hidden tab is never hit, even under its old rectangle.
  frame->SetTabShownByNumber(1, false);
  EXPECT_NE(frame->TabAtPoint(CPoint(first.left + 6, 8)), tabs[0]);
}

TEST_F(TabbedFrames, LongTitlesAreShortenedWithTheEllipsis) {
  Make(kTabStyle_Default, 200, 2);
  tabs[0]->SetTitle(CString("A very long title for a tab in a narrow frame"));
  frame->InvalidateTabLayout();
  frame->LayoutTabs();
  CSystemPort& port = *window->GetPort();
  const CRect r = tabs[0]->GetTabRect();
  // The tab is limited to the room the row has; its title is not.
  EXPECT_LT(r.Width(), port.MeasureText(tabs[0]->GetTitle(), frame->GetBoldLabelFont(), 0) + 37);
  const CString shown = frame->ShortenedTitle(tabs[0], true);
  EXPECT_NE(shown, tabs[0]->GetTitle());
  EXPECT_TRUE(shown.ToStdString().ends_with("...")) << shown.ToStdString();
  EXPECT_LE(port.MeasureText(shown, frame->GetBoldLabelFont(), 0), r.Width() - 32);
  EXPECT_EQ(frame->ShortenedTitle(tabs[1], false), tabs[1]->GetTitle());
}

TEST_F(TabbedFrames, TheOptionButtonExistsOnlyWithAMenu) {
  Make(kTabStyle_Default, 380);
  const CRect button = frame->GetFlyoutRect();
  EXPECT_EQ(button, CRect(379 - 18, 1, 379, 17));
  const CPoint inside(button.left + 4, button.top + 8);
  // Without a menu: no rollover, and a press there does nothing.
  frame->UpdateFlyoutHover(inside);
  EXPECT_EQ(frame->GetFlyoutState(), 0u);
  const CPoint screen = Screen(inside);
  Play(InputScript().MoveTo(screen.x, screen.y).Press().Release());
  EXPECT_TRUE(harness.Desk().Dialogs().PopupMenus().empty());
  EXPECT_EQ(Current(), 1);

  CMenu menu(CString("Options"), CMenuID("Test/Tabs/Menu"), 0);
  auto* item =
      new CCommandItem(&menu, "Reset", CCommandID("test/tabs/reset"), kMenuEnabledByDefault);
  tabs[0]->SetOptionMenu(&menu);
  frame->UpdateFlyoutHover(inside);
  EXPECT_EQ(frame->GetFlyoutState(), kTabFlyoutRollover);
  frame->MouseLeft();
  EXPECT_EQ(frame->GetFlyoutState(), 0u);

  harness.Desk().Dialogs().QueuePopupMenu(item->GetID().GetNumber());
  Play(InputScript().MoveTo(screen.x, screen.y).Press().Release());
  ASSERT_EQ(harness.Desk().Dialogs().PopupMenus().size(), 1u);
  const CPoint corner = frame->LocalToScreen(CPoint(button.left + 1, button.bottom));
  EXPECT_EQ(harness.Desk().Dialogs().PopupMenus()[0].x, corner.x);
  // The menu layer places popups one pixel up.
  EXPECT_EQ(harness.Desk().Dialogs().PopupMenus()[0].y, corner.y - 1);
  EXPECT_EQ(window->commands.size(), 1u);
  EXPECT_FALSE(frame->GetFlyoutState() & kTabFlyoutPressed);
  EXPECT_EQ(Current(), 1);
  tabs[0]->SetOptionMenu(nullptr);
}

TEST_F(TabbedFrames, IconBarTabsShowTheirTitlesAsTipsAndTextTabsNone) {
  for (int32_t style : {kTabStyle_IconBar, kTabStyle_Default}) {
    tabs.clear();
    Make(style, 380);
    const CRect third = tabs[2]->GetTabRect();
    const CPoint at(third.left + 3, third.top + 5);
    HideCurrentTip();
    frame->UpdateTooltip(CMouseEvent(at, CModifierKeys(), 0));
    const CTip* tip = GetCurrentTip();
    if (style == kTabStyle_IconBar) {
      EXPECT_EQ(third.Width(), 22);
      ASSERT_NE(tip, nullptr);
      EXPECT_EQ(tip->view, tabs[2]);
      EXPECT_EQ(tip->text, "Color Matrices");
      CRect area;
      tabs[2]->GetTipRect(tip, area);
      EXPECT_EQ(tabs[2]->LocalRectToSuper(area), third);
    } else {
      EXPECT_TRUE(tip == nullptr || tip->view == frame) << (tip ? tip->text : "");
    }
    // Inside a case no tab tip shows.
    tabs[0]->UpdateTooltip(CMouseEvent(CPoint(5, 5), CModifierKeys(), 0));
    EXPECT_TRUE(GetCurrentTip() == nullptr || !GetCurrentTip()->IsVisible());
    frame->TearDown();
    delete frame;
  }
}

TEST_F(TabbedFrames, HoverFollowsTheMouseAndLeavingClearsIt) {
  Make(kTabStyle_IconBar, 380);
  const CTabMetrics& m = frame->GetTabMetrics();
  EXPECT_EQ(m.tabBottom, 25);
  EXPECT_EQ(frame->GetFlyoutRect(), CRect(361, 26, 379, 1 + m.barHeight - 1));
  CRect interior;
  frame->GetInteriorRect(interior, 0);
  EXPECT_EQ(interior, CRect(2, 1 + m.barHeight + 1, 378, 198));
  const CRect fourth = tabs[3]->GetTabRect();
  frame->MouseEntered(CPoint(fourth.left + 4, 10));
  EXPECT_EQ(frame->GetHoverNumber(), 4u);
  frame->MouseMovedInside(CMouseEvent(CPoint(370, 10), CModifierKeys(), 0));
  EXPECT_EQ(frame->GetHoverNumber(), 0u);
  frame->MouseMovedInside(CMouseEvent(CPoint(fourth.left + 4, 10), CModifierKeys(), 0));
  frame->MouseLeft();
  EXPECT_EQ(frame->GetHoverNumber(), 0u);
}

TEST_F(TabbedFrames, TheBuilderSizesTheFrameAndKeepsCasesClearOfTheBar) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 400, height: 300) {"
      "  CTabbedFrame(view_id: 'Test/Tabs/Built', case_id: 'Test/Tabs/Curve') {"
      "    CTabbedPane(view_id: 'Test/Tabs/Tables', title: 'Color Tables', width: 120, "
      "height: 40);"
      "    CTabbedPane(view_id: 'Test/Tabs/Curve', title: 'Tone Curve', width: 120, height: 40);"
      "    CTabbedPane(view_id: 'Test/Tabs/Chart', title: 'Chart', frame_interior: 0);"
      "  }"
      "  CTabbedFrame(view_id: 'Test/Tabs/Icons', tab_style: kTabStyle_IconBar, margin: 5) {"
      "    CTabbedPane(view_id: 'Test/Tabs/One', width: 50, height: 60);"
      "  }"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* text =
      dynamic_cast<CTabbedFrame*>(Ormund::testing::FindLayoutView(*built, "Test/Tabs/Built"));
  auto* icons =
      dynamic_cast<CTabbedFrame*>(Ormund::testing::FindLayoutView(*built, "Test/Tabs/Icons"));
  ASSERT_TRUE(text && icons) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(text->GetTabStyle(), kTabStyle_Default);
  EXPECT_EQ(icons->GetTabStyle(), kTabStyle_IconBar);
  EXPECT_TRUE(text->GetViewFlags() & kViewDrawBuffer);
  EXPECT_TRUE(text->GetViewFlags() & kViewTarget);
  ASSERT_EQ(text->CountTabs(), 3);
  EXPECT_EQ(text->CurrentTabNumber(), 2);
  EXPECT_FALSE(text->TabPaneByNumber(1)->IsShown());
  // Margins 2, bar + 2, 2, 2 around the cases.
  const CRect tables = text->TabPaneByNumber(1)->GetFrame();
  EXPECT_EQ(tables.left, 2);
  EXPECT_EQ(tables.top, 18);
  EXPECT_GE(text->GetFrame().Width(), 124);
  EXPECT_GE(text->GetFrame().Height(), 18 + 40 + 2);
  // A case may take the interior: the frame below the bar, inset by 1.
  const CRect bounds = text->GetBounds();
  EXPECT_EQ(text->TabPaneByNumber(3)->GetFrame(),
            CRect(2, 18, bounds.Width() - 2, bounds.Height() - 2));
  // A given margin stands.
  const CRect one = icons->TabPaneByNumber(1)->GetFrame();
  EXPECT_EQ(one.left, 5);
  EXPECT_EQ(one.top, 5);
  // Each pane shows its title as its tip.
  const CTip* tip = text->TabPaneByNumber(2)->FindTip(kTip_Tip, kTip_Tip);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text, "Tone Curve");
}

// The recipe editor's five tabs in both looks, the third current with an
// option menu, the second held down (the frame keeps its case) and the
// fifth under the mouse.
TEST_F(TabbedFrames, BothLooksMatchTheGoldenPictures) {
  twtest::ScopedResourceModule module(&ProgramResources());
  // The theme keeps what it loaded: fresh pictures here, none left behind.
  struct FreshTheme {
    FreshTheme() { CDrawTools::Reload(); }
    ~FreshTheme() { CDrawTools::Reload(); }
  } fresh;
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CPictureSet* icons[] = {tools.GetEyePictures(), tools.GetPlusPictures(),
                                tools.GetMinusPictures(), tools.GetNewPictures(),
                                tools.GetTrashPictures()};
  CMenu menu(CString("Options"), CMenuID("Test/Tabs/Menu"), 0);
  for (int32_t style : {kTabStyle_Default, kTabStyle_IconBar}) {
    tabs.clear();
    Make(style, 380);
    for (size_t i = 0; i < tabs.size(); ++i) tabs[i]->SetIcon(*icons[i]);
    frame->SelectTabByNumber(3);
    tabs[2]->SetOptionMenu(&menu);
    frame->SetHoverNumber(5, false);
    frame->refuse = true;
    const int32_t width = 380;
    const int32_t height = frame->GetTabMetrics().barHeight + 10;
    CImage image(0, 32, width, height);
    const CRect second = tabs[1]->GetTabRect();
    // Left of the current third tab, which is searched first.
    const CPoint at = Screen(CPoint(second.left + (style == kTabStyle_IconBar ? 4 : 8), 10));
    Play(InputScript()
             .MoveTo(at.x, at.y)
             .Press()
             .Check([&] {
               ASSERT_EQ(frame->GetPressedTab(), tabs[1]);
               frame->Draw(CDrawArea(&image, CRegion(CRect(0, 0, width, height))));
             })
             .Release());
    EXPECT_EQ(frame->CurrentTabNumber(), 3);
    // Text edges vary with the glyph rasteriser: 0.5 % may differ.
    twtest::ExpectMatchesGolden(
        image, width, height,
        style == kTabStyle_IconBar ? "tabbed_frame_icons.png" : "tabbed_frame_text.png", 5);
    tabs[2]->SetOptionMenu(nullptr);
    frame->TearDown();
    delete frame;
  }
}

}  // namespace tabbed_frame_test
