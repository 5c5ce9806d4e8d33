// Well popups: the well, content and arrow rectangles, clicks in the well
// that fire the pane's command, and the arrow that opens its menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/popups/CWellPopup.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/graphics/CPopupGraphic.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/visual/CThemeData.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CTextItem.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace well_popup_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// The well ends 17 pixels before the right edge: 100 - 17 = 83. The content lies 2 pixels inside
// the well, from 2 to 81, and the arrow rectangle starts where the content ends, so it is 19 wide
// and overlaps the well's last 2 pixels. At width 60 the same steps give 43 and 41, and the height
// plays no part.
TEST(WellGeometry, TheArrowZoneStaysSeventeenWideAtAnyHeight) {
  struct Case {
    CRect frame;
    CRect well, content, arrow;
  };
  const Case cases[] = {
      {CRect(0, 0, 100, 22), CRect(0, 0, 83, 22), CRect(2, 2, 81, 20), CRect(81, 0, 100, 22)},
      {CRect(0, 0, 60, 80), CRect(0, 0, 43, 80), CRect(2, 2, 41, 78), CRect(41, 0, 60, 80)},
  };
  for (const Case& c : cases) {
    // Geometry needs neither a parent nor a menu, so the pane is made alone on the stack.
    CWellPopup well(nullptr, c.frame, 0, kBind_Fixed, CObjID("Test/Well"), nullptr);
    EXPECT_EQ(well.GetWellRect(), c.well);
    EXPECT_EQ(well.GetWellContentRect(), c.content);
    EXPECT_EQ(well.GetArrowRect(), c.arrow);
    EXPECT_TRUE(well.IsInWell(CPoint(c.content.left, c.content.top)));
    // The point (1, 1) lies inside the well rectangle but in its 2-pixel border, so the hit test
    // must follow the content and not the well.
    EXPECT_FALSE(well.IsInWell(CPoint(1, 1)));
    // Right edges are exclusive, so the last column that belongs to the arrow is right - 1.
    EXPECT_TRUE(well.IsInArrow(CPoint(c.arrow.right - 1, 0)));
  }
}

// A well of 100 x 22 at (10, 10) of the client area (client at 100, 100):
// its content at screen (112, 112) to (191, 130), the arrow from x 191.
class WellsOnTheDesk : public WindowFixture {
 protected:
  // The well is made without a parent and then appended to the open window. Its top-left on the
  // screen is 100 + 10 = 110 in both directions, which the script coordinates in the tests rely
  // on.
  WellsOnTheDesk() {
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 500, 400));
    well = new CWellPopup(nullptr, CRect(10, 10, 110, 32), 0, kBind_Fixed, CObjID("Test/Well"),
                          nullptr);
    window->AppendChild(well);
  }
  // The arrow test lends the well a menu that is local to the test, and an ASSERT that returns
  // early skips the reset at its end. Clearing the menu here drops that pointer before the window
  // closes.
  ~WellsOnTheDesk() override {
    well->SetWellMenu(nullptr);
    window->Close();
  }
  void Run(InputScript& script) { Desk().RunScript(script); }
  ListeningWindow* window = nullptr;
  CWellPopup* well = nullptr;
};

TEST_F(WellsOnTheDesk, AReleaseInTheWellFiresAndOneOutsideDoesNot) {
  InputScript away;
  // Screen (150, 120) is (40, 10) in the pane, inside the content; (150, 200) is 90 down, far
  // below the pane's 22 pixels.
  away.MoveTo(150, 120).Press().MoveTo(150, 200).Release();
  Run(away);
  EXPECT_TRUE(window->commands.empty());
  EXPECT_FALSE(well->GetWellState() & kWellPressed);
  InputScript back;
  back.MoveTo(150, 120).Press().MoveTo(150, 200);
  // Checks run in the middle of the script, while the button is still held. The pressed state goes
  // off when the pointer leaves and comes back on its return, without a new press.
  back.Check([&] { EXPECT_FALSE(well->GetWellState() & kWellPressed); });
  back.MoveTo(140, 118);
  back.Check([&] { EXPECT_TRUE(well->GetWellState() & kWellPressed); });
  back.Release();
  Run(back);
  // One command in all: the first script added none, and leaving and coming back does not fire
  // twice.
  ASSERT_EQ(window->commands.size(), 1u);
  EXPECT_EQ(window->commands[0], CObjID("Test/Well"));
  EXPECT_FALSE(well->GetWellState() & kWellPressed);
  // A simulated click fires too.
  EXPECT_TRUE(well->SimulateWellClick());
  EXPECT_EQ(window->commands.size(), 2u);
}

TEST_F(WellsOnTheDesk, TheArrowOpensTheMenuBelowThePane) {
  InputScript none;
  // Screen x 200 is 90 in the pane, within the arrow's 81 to 100. With no menu set, the press
  // opens nothing, and it does not fall back to the well's own command.
  none.MoveTo(200, 120).Press().Release();
  Run(none);
  EXPECT_TRUE(Desk().Dialogs().PopupMenus().empty());
  EXPECT_TRUE(window->commands.empty());

  CMenu menu(CString("Well"), CMenuID("Test/Menu/Well"), 0);
  auto* item =
      new CCommandItem(&menu, "Pick", CCommandID("test/command/pick"), kMenuEnabledByDefault);
  well->SetWellMenu(&menu);
  // The answer is queued ahead of the click because the menu opens while the script is running,
  // when the test can no longer step in.
  Desk().Dialogs().QueuePopupMenu(item->GetID().GetNumber());
  InputScript arrow;
  arrow.MoveTo(200, 120).Press().Release();
  Run(arrow);
  ASSERT_EQ(Desk().Dialogs().PopupMenus().size(), 1u);
  // The default placement: the top-left at the bottom-left, one pixel up.
  EXPECT_EQ(Desk().Dialogs().PopupMenus()[0].x, 110);
  // The pane's bottom edge is at screen y 110 + 22 = 132, and one pixel up gives 131.
  EXPECT_EQ(Desk().Dialogs().PopupMenus()[0].y, 131);
  ASSERT_EQ(window->commands.size(), 1u);
  // The command that arrives is the menu item's and not the well's ID, so choosing from the arrow
  // is kept apart from clicking the well.
  EXPECT_EQ(window->commands[0], CCommandID("test/command/pick"));
  EXPECT_FALSE(well->GetWellState() & kWellPressed);
  well->SetWellMenu(nullptr);
}

// The arrow zone's pixels as the screen shows them.
std::vector<uint32_t> ArrowPixels(platform::testing::TestDesk& desk, CWellPopup& well) {
  const auto screen = desk.ComposedScreen();  // the desk's screen starts at 0, 0
  const CRect a = well.LocalRectToScreen(well.GetArrowRect());
  std::vector<uint32_t> out;
  // The mask drops the top byte, so only the colour parts are compared.
  for (int32_t y = a.top; y < a.bottom; ++y)
    for (int32_t x = a.left; x < a.right; ++x) out.push_back(screen->GetColor(x, y) & 0xFFFFFF);
  return out;
}

TEST_F(WellsOnTheDesk, TheDropDownArrowPointsDown) {
  // The program's skin, for the arrow pictures.
  const ResourceModuleHandle old = ResourceModule();
  SetResourceModule(&ProgramResources());
  CDrawTools::Reload();
  // A destructor does the restoring, so the old module and its tools come back even when an ASSERT
  // leaves the test early.
  struct Restore {
    ResourceModuleHandle old;
    ~Restore() {
      SetResourceModule(old);
      CDrawTools::Reload();
    }
  } restore{old};
  well->Redraw(true);
  const std::vector<uint32_t> drawn = ArrowPixels(Desk(), *well);
  const CRect a = well->GetArrowRect();
  // The box is the arrow zone less one pixel at the top, right and bottom: (81, 1) to (99, 21). It
  // has to match what the pane draws with, or the comparison of pixels fails.
  const CRect box(a.left, a.top + 1, a.right - 1, a.bottom - 1);
  auto drawArrow = [&](int32_t direction) {
    CSystemPort* port = well->GetPort();
    // The saver stands before FocusPort, so the changes made to the port for this drawing fall
    // within its scope.
    CPortStateSaver saver(*port);
    well->FocusPort();
    (void)port->DrawObject(CPopupGraphic(box, direction, kControlStateNormal));
    return ArrowPixels(Desk(), *well);
  };
  // The desk draws without visual styles: the popup arrow graphic, pointing
  // down rather than right.
  CThemeData theme;
  ASSERT_FALSE(CGraphic::OpenTheme(*well->GetPort(), kThemeClassComboBox, theme));
  // The right arrow is drawn first on purpose. It leaves different pixels behind, so the match
  // that follows must come from newly drawing the down arrow and not from what Redraw left.
  EXPECT_NE(drawArrow(kPopupArrowRight), drawn);
  EXPECT_EQ(drawArrow(kPopupArrowDown), drawn);
}

TEST_F(WellsOnTheDesk, TheContentIsWhiteAndMouseOverFollowsThePointer) {
  well->Redraw(true);
  EXPECT_EQ(Desk().ScreenPixel(150, 120), 0xFFFFFFu);
  InputScript script;
  script.MoveTo(150, 120);
  script.Check([&] { EXPECT_TRUE(well->GetWellState() & kWellMouseOver); });
  script.MoveTo(300, 300);
  Run(script);
  EXPECT_FALSE(well->GetWellState() & kWellMouseOver);
  // The builder reads the placement.
  (void)RegisterControlBuilders();
  auto* built = dynamic_cast<CWellPopup*>(QelMakePaneFromText(
      "CWellPopup(width: 80, height: 20, popup_pos_x: 1, menu_pos_x: 1);", window, 0));
  ASSERT_NE(built, nullptr);
  CPoint point;
  double menuX, menuY;
  built->GetMenuPlacement(built->GetBounds(), point, menuX, menuY);
  // A popup_pos_x of 1 means the full width, 1 x 80 = 80. The vertical position is not given and
  // falls on the bottom edge, 20.
  EXPECT_EQ(point, CPoint(80, 20));
  EXPECT_EQ(menuX, 1.0);
}

}  // namespace well_popup_test
