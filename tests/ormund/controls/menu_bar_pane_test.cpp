// Menu bars drawn in the view tree: the title layout, the hot and open
// titles, and presses that open a title's menu below it.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/menus/CMenuBarPane.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/menus/CTextItem.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/ui/testing/desk.h"
#include "tests/ormund/windows/window_fixture.h"

namespace menu_bar_pane_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::WindowFixture;

// Logs every change of the (hot, open) pair.
class LoggingBarPane : public CMenuBarPane {
 public:
  using CMenuBarPane::CMenuBarPane;
  // The base class acts first, then the pair is logged if it differs from the last one. Two calls
  // with (1, -1) followed by (1, 1) leave two entries, so the tests do not depend on how often a
  // state is set again.
  void SetItemStates(int32_t hot, int32_t open, bool now) override {
    CMenuBarPane::SetItemStates(hot, open, now);
    if (states.empty() || states.back() != std::pair(hot, open)) states.emplace_back(hot, open);
  }
  // Title indexes, hot first and open second, with -1 for none.
  std::vector<std::pair<int32_t, int32_t>> states;
};

// A pane 300 x 23 at the client's origin (client at 100, 100) showing
// "File" and "Edit".
class MenuBarPanes : public WindowFixture {
 protected:
  MenuBarPanes() {
    window = &Make(kWin_Document, kWin_CanClose | kWin_CanBullseye);
    window->Open();
    window->SetClientRect(CRect(100, 100, 500, 400));
    // Titles are numbered in the order the menus are made: File is 0 and Edit is 1.
    file = new CMenu(&bar, CString("File"), CMenuID("Test/Menu/File"), 0);
    edit = new CMenu(&bar, CString("Edit"), CMenuID("Test/Menu/Edit"), 0);
    file->SetEnabled(true);
    const CFontSpec& font = *CDrawTools::Instance(true)->GetUIFont();
    pane = new LoggingBarPane(nullptr, CObjID("Test/Bar"), CRect(0, 0, 300, 23), 0, kBind_Fixed,
                              font, font, &bar);
    window->AppendChild(pane);
  }
  ~MenuBarPanes() override {
    // bar is a member of this fixture and is destroyed after this body, so the pane lets go of it
    // first and is not left pointing at a dead menu bar.
    pane->SetMenuBar(nullptr, false);
    window->Close();
  }
  // The point is in the pane's coordinates. The time matters because a press is weighed against
  // the moment the last menu closed.
  CMouseButtonEvent Press(const CPoint& at, double time) const {
    return CMouseButtonEvent(at, CModifierKeys(), time, PrimaryMouseButtonID(),
                             FrameworkIDs().fMouseDown);
  }
  const std::vector<platform::PopupMenuRequest>& Requests() {
    return Desk().Dialogs().PopupMenus();
  }
  CWindow* window = nullptr;
  CMenuBar bar;
  CMenu* file = nullptr;
  CMenu* edit = nullptr;
  LoggingBarPane* pane = nullptr;
};

TEST_F(MenuBarPanes, TitlesAreLaidOutInTheBarFontCentredInTheHeight) {
  pane->Layout(false);
  ASSERT_TRUE(pane->IsLaidOut());
  CFontMetrics metrics;
  pane->GetPort()->GetFontMetrics(*CDrawTools::Instance(true)->GetUIFont(), metrics);
  const int32_t line = metrics.fAscent + metrics.fDescent;
  EXPECT_EQ(pane->GetTextTop(), (23 - line) / 2);
  const int32_t gap = pane->GetGap();
  ASSERT_GT(gap, 0);
  const CRect first = pane->GetTitleRect(0), second = pane->GetTitleRect(1);
  // An item reaches one gap past its title on both sides, so neighbours touch. With a gap of 6 and
  // a first title 20 wide, the title runs from 12 to 32, item 0 ends at 38, and the second title
  // starts at 44 with its item at 38.
  EXPECT_EQ(first.left, 2 * gap);
  EXPECT_EQ(second.left, first.right + 2 * gap);
  EXPECT_EQ(pane->GetItemRect(1), CRect(second.left - gap, 0, second.right + gap, 23));
  EXPECT_EQ(pane->FindItemAt(CPoint(second.left - gap, 5)), 1);
  // The pane's last column, past both titles.
  EXPECT_EQ(pane->FindItemAt(CPoint(299, 5)), -1);
  // Out of range: an empty title at the left.
  EXPECT_EQ(pane->GetTitleRect(7).Width(), 0);
  // A changed bar is measured again when next needed.
  CMenuBar other;
  pane->SetMenuBar(&other, false);
  EXPECT_FALSE(pane->IsLaidOut());
  // Drawing needs the title positions, so it measures the bar again without a call to Layout.
  pane->Redraw(true);
  EXPECT_TRUE(pane->IsLaidOut());
  EXPECT_EQ(pane->FindItemAt(CPoint(first.left, 5)), -1);
  // other is local and ends before the fixture does, so the pane must stop using it here.
  pane->SetMenuBar(&bar, false);
}

TEST_F(MenuBarPanes, APressOpensTheTitlesMenuBelowItAndRestoresTheStates) {
  pane->Layout(false);
  const CRect item = pane->GetItemRect(1);
  // Queued before the script runs, because the menu opens and closes within the press.
  Desk().Dialogs().QueuePopupMenu(0);
  InputScript script;
  const CPoint at = pane->LocalToScreen(CPoint(item.left + 2, 10));
  script.MoveTo(at.x, at.y).Press().Release();
  Desk().RunScript(script);
  ASSERT_EQ(Requests().size(), 1u);
  // The item ends at 23, so this point is at 124 on screen. The menu is asked for one pixel
  // higher, at 123, right against the bar.
  const CPoint anchor = pane->LocalToScreen(CPoint(item.left, item.bottom + 1));
  EXPECT_EQ(Requests()[0].x, anchor.x);
  EXPECT_EQ(Requests()[0].y, anchor.y - 1);
  ASSERT_GE(pane->states.size(), 3u);
  // Hot under the pointer, open while the menu shows, then neither.
  EXPECT_EQ(pane->states[0], std::pair(1, -1));
  EXPECT_EQ(pane->states[1], std::pair(1, 1));
  EXPECT_EQ(pane->states[2], std::pair(-1, -1));
  // The click that closed the menu does not open it again.
  EXPECT_TRUE(pane->PrimaryMouseDown(Press(CPoint(item.left + 2, 10), 0)));
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(MenuBarPanes, TheHotTitleFollowsThePointerAndLeavesWithIt) {
  pane->Layout(false);
  auto middle = [&](int32_t i) {
    const CRect r = pane->GetTitleRect(i);
    return pane->LocalToScreen(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  };
  const CPoint first = middle(0), second = middle(1);
  InputScript script;
  script.MoveTo(first.x, first.y);
  // Checks run between the moves, so each sees the state as it is while the pointer rests on that
  // title.
  script.Check([&] { EXPECT_EQ(pane->states.back(), std::pair(0, -1)); });
  script.MoveTo(second.x, second.y);
  script.Check([&] { EXPECT_EQ(pane->states.back(), std::pair(1, -1)); });
  // This is (200, 200) in the client area: still inside the window, but well below the pane's 23
  // pixels.
  script.MoveTo(300, 300);
  Desk().RunScript(script);
  EXPECT_EQ(pane->states.back(), std::pair(-1, -1));
}

TEST_F(MenuBarPanes, WithoutAMenuBarPressesAreIgnored) {
  pane->SetMenuBar(nullptr, true);
  // The time is far past any menu's closing, so the press cannot be taken for the click that
  // closed one. That case answers true, whereas a missing bar answers false.
  EXPECT_FALSE(pane->PrimaryMouseDown(Press(CPoint(20, 10), 1e12)));
  EXPECT_FALSE(pane->ContextMouseDown(Press(CPoint(20, 10), 1e12)));
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(pane->FindItemAt(CPoint(20, 10)), -1);
}

TEST_F(MenuBarPanes, TheBuilderGivesAHundredByTwentyThree) {
  (void)RegisterControlBuilders();
  CView* built = QelMakePaneFromText("CMenuBarPane(menu_bar_font: 3);", window, 0);
  // The cast also gives null for a null view, so the next check covers both a failed build and a
  // wrong class.
  auto* made = dynamic_cast<CMenuBarPane*>(built);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetFrame().Width(), 100);
  EXPECT_EQ(made->GetFrame().Height(), 23);
  EXPECT_EQ(made->GetMenuBar(), nullptr);
}

}  // namespace menu_bar_pane_test
