// Menu popups and flyout popups on the desk: where the menu opens, the
// press that closed it, the right button, the pressed and rollover states
// and the flyout's faces.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/controls/CFlyoutPopup.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CTextItem.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace menu_popup_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// Logs each new face; may fail its commands.
class LoggingFlyout : public CFlyoutPopup {
 public:
  using CFlyoutPopup::CFlyoutPopup;
  // The base class goes first, because the face is worked out from the new state. A state change
  // that leaves the face as it was adds no entry, so the list holds the changes and not the calls.
  void SetButtonState(uint32_t flags, bool now) override {
    CFlyoutPopup::SetButtonState(flags, now);
    if (faces.empty() || faces.back() != GetFaceState()) faces.push_back(GetFaceState());
  }
  bool DoCommand(CCommandMessage* message) override {
    // The flyout hears the chosen command before it goes up to the window, so throwing here fails
    // the choice inside the press that opened the menu.
    if (failCommands) throw std::runtime_error("command failed");
    return CFlyoutPopup::DoCommand(message);
  }
  std::vector<int32_t> faces;
  bool failCommands = false;
};

// A flyout at (10, 10, 40, 30) of the client area (client at 100, 100):
// screen (110, 110) to (140, 130).
class MenuPopupsOnTheDesk : public WindowFixture {
 protected:
  MenuPopupsOnTheDesk() {
    // The fixture owns the menu and hands the flyout a plain pointer, so one menu can serve
    // flyouts built one after another.
    menu = std::make_unique<CMenu>(CString("Flyout"), CMenuID("Test/Menu/Flyout"), 0);
    item = new CCommandItem(menu.get(), "Reset", CCommandID("test/command/reset"),
                            kMenuEnabledByDefault);
  }
  ~MenuPopupsOnTheDesk() override {
    // A test that closes the window itself sets the pointer to null, so it is not closed a second
    // time.
    if (window) window->Close();
  }
  LoggingFlyout& Build(bool withMenu, int32_t controlSize = 0) {
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 600, 400));
    flyout = new LoggingFlyout(nullptr, CObjID("Test/Flyout"), CRect(10, 10, 40, 30), 0,
                               kBind_Fixed, withMenu ? menu.get() : nullptr, controlSize);
    window->AppendChild(flyout);
    return *flyout;
  }
  const std::vector<platform::PopupMenuRequest>& Requests() {
    return Desk().Dialogs().PopupMenus();
  }
  void Run(InputScript& script) { Desk().RunScript(script); }
  // The time is chosen by the caller because a press is judged by it: one from before the last
  // menu closed opens nothing.
  CMouseButtonEvent Press(double time, bool primary = true) const {
    return CMouseButtonEvent(CPoint(5, 5), CModifierKeys(), time,
                             primary ? PrimaryMouseButtonID() : ContextMouseButtonID(),
                             FrameworkIDs().fMouseDown);
  }
  std::unique_ptr<CMenu> menu;
  CCommandItem* item = nullptr;
  ListeningWindow* window = nullptr;
  LoggingFlyout* flyout = nullptr;
};

TEST_F(MenuPopupsOnTheDesk, APressOpensTheMenuBelowThePaneAndSendsTheChoice) {
  Build(true);
  // The answer is queued before the press, since the menu is shown and answered while the press is
  // being handled. The item's number means that it was chosen, 0 that nothing was.
  Desk().Dialogs().QueuePopupMenu(item->GetID().GetNumber());
  InputScript script;
  script.MoveTo(120, 120).Press().Release();
  Run(script);
  ASSERT_EQ(Requests().size(), 1u);
  // The anchor is the bottom-left corner; the menu opens one pixel above.
  EXPECT_EQ(Requests()[0].x, 110);
  // The pane's bottom edge is at 130 on the screen, and one less gives 129.
  EXPECT_EQ(Requests()[0].y, 129);
  EXPECT_EQ(Requests()[0].flags & (platform::kTpmRightButton | platform::kTpmRightAlign), 0u);
  ASSERT_EQ(window->commands.size(), 1u);
  EXPECT_EQ(window->commands[0], CCommandID("test/command/reset"));
  // Rollover, pressed while open, then back; the pointer still over it.
  ASSERT_GE(flyout->faces.size(), 3u);
  // Only the first three faces are compared, since the pointer remains over the flyout and may
  // bring the rollover face back.
  EXPECT_EQ((std::vector<int32_t>(flyout->faces.begin(), flyout->faces.begin() + 3)),
            (std::vector<int32_t>{2, 1, 0}));
  EXPECT_FALSE(flyout->GetButtonState() & kMenuPopupPressed);
}

TEST_F(MenuPopupsOnTheDesk, PlacementsAndTheRightButton) {
  Build(true);
  struct Case {
    const char* name;
    double popupX, popupY, menuX, menuY;
    bool primary;
    int32_t x, y;
    uint32_t flags;
  };
  // The first pair picks a point of the 30 by 20 pane, the second the point of the menu laid on
  // it. In the centred case 0.45 * 30 = 13.5 rounds to 14, giving x 124, and 0.25 * 20 = 5 gives
  // 115, less one 114. Menu positions of 0.5 across and 1 down become the centre and bottom
  // alignment flags.
  const Case cases[] = {
      {"right edges aligned", 1, 1, 1, 0, true, 140, 129, platform::kTpmRightAlign},
      {"centred, the anchor half away from zero", 0.45, 0.25, 0.5, 1, true, 124, 114,
       platform::kTpmCenterAlign | platform::kTpmBottomAlign},
      {"the right button tracks with it", 0, 1, 0, 0, false, 110, 129, platform::kTpmRightButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flyout->SetPopupPositions(c.popupX, c.popupY, c.menuX, c.menuY);
    Desk().Dialogs().QueuePopupMenu(0);
    // The requests of earlier cases stay in the list, so each case checks for one more than
    // before.
    const size_t before = Requests().size();
    // The late time keeps the press from being taken for the one that closed the previous case's
    // menu.
    EXPECT_TRUE(c.primary ? flyout->PrimaryMouseDown(Press(1e12))
                          : flyout->ContextMouseDown(Press(1e12, false)));
    ASSERT_EQ(Requests().size(), before + 1);
    const platform::PopupMenuRequest& r = Requests().back();
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    // The mask keeps the button and alignment bits that the table names, and other flags are not
    // compared.
    EXPECT_EQ(r.flags & 0x3E, c.flags);
  }
}

TEST_F(MenuPopupsOnTheDesk, ThePressThatClosedTheMenuDoesNotReopenIt) {
  Build(true);
  Desk().Dialogs().QueuePopupMenu(0);
  EXPECT_TRUE(flyout->PrimaryMouseDown(Press(1e12)));
  ASSERT_EQ(Requests().size(), 1u);
  // A press from before the menu closed is taken and goes no further.
  EXPECT_TRUE(flyout->PrimaryMouseDown(Press(0)));
  // The early press was answered with true but added no request, so it was swallowed without
  // opening the menu again.
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(MenuPopupsOnTheDesk, WithoutAMenuPressesAreIgnoredAndTheFaceIsDisabled) {
  Build(false);
  InputScript script;
  script.MoveTo(120, 120).Press().Release();
  Run(script);
  EXPECT_TRUE(Requests().empty());
  // Without a menu the face is 4 in an active window and 5 in an inactive one. Giving it a menu
  // while the window is still inactive makes it 3, so both conditions count.
  EXPECT_EQ(flyout->GetFaceState(), 4);
  window->Deactivate();
  EXPECT_EQ(flyout->GetFaceState(), 5);
  flyout->SetMenu(menu.get());
  EXPECT_EQ(flyout->GetFaceState(), 3);
}

TEST_F(MenuPopupsOnTheDesk, AFailingChoiceStillRestoresTheState) {
  Build(true);
  flyout->failCommands = true;
  Desk().Dialogs().QueuePopupMenu(item->GetID().GetNumber());
  // The press is called directly, so the exception comes straight back to the test. The pressed
  // bit must be cleared on the way out, or the flyout would look held down with no menu open.
  EXPECT_THROW((void)flyout->PrimaryMouseDown(Press(1e12)), std::runtime_error);
  EXPECT_EQ(flyout->GetButtonState() & kMenuPopupPressed, 0u);
  EXPECT_EQ(flyout->faces.back(), 0);
}

TEST_F(MenuPopupsOnTheDesk, RolloverFollowsThePointer) {
  Build(true);
  InputScript script;
  script.MoveTo(120, 120);
  // The check runs between the two moves, while the pointer is over the flyout; after the script
  // it has already left.
  script.Check([&] {
    EXPECT_EQ(flyout->GetButtonState(), kMenuPopupRollover);
    EXPECT_EQ(flyout->GetFaceState(), 2);
  });
  script.MoveTo(300, 300);
  Run(script);
  EXPECT_EQ(flyout->GetButtonState(), 0u);
}

// The program's skin pictures while it lives, fetched anew.
struct ProgramSkin {
  // The old module is remembered before it is replaced, and the tools are reloaded after the
  // switch so that they read from the new one.
  ProgramSkin() : old(ResourceModule()) {
    SetResourceModule(&ProgramResources());
    CDrawTools::Reload();
  }
  // The restoring is in the destructor, so a failed assertion cannot leave the program's pictures
  // in place for later tests.
  ~ProgramSkin() {
    SetResourceModule(old);
    CDrawTools::Reload();
  }
  ResourceModuleHandle old;
};

TEST_F(MenuPopupsOnTheDesk, TheFacesOfTheTwoSizes) {
  const ProgramSkin skin;
  struct Case {
    int32_t controlSize;
    CPoint size, dark;  // a pixel inside the arrow
  };
  for (const Case c : {Case{kControlSize_Small, CPoint(14, 7), CPoint(7, 2)},
                       Case{0, CPoint(18, 13), CPoint(9, 6)}}) {
    SCOPED_TRACE(c.controlSize);
    Build(true, c.controlSize);
    EXPECT_EQ(flyout->GetPreferredSize(), c.size);
    // The frame takes exactly the preferred size, so the pixel listed for the arrow falls on it.
    flyout->SetFrame(CRect(10, 10, 10 + c.size.x, 10 + c.size.y));
    flyout->Redraw(true);
    const CPoint p = flyout->LocalToScreen(c.dark);
    const uint32_t pixel = Desk().ScreenPixel(p.x, p.y) & 0xFFFFFF;
    // Just the lowest colour byte is compared, against the middle of its range: enough to tell the
    // dark arrow from a light face without fixing the exact colour.
    EXPECT_LT(pixel & 0xFF, 0x80u) << std::hex << pixel;
    window->Close();
    // The next round builds a new window, and after the last one the fixture's destructor must
    // find nothing left to close.
    window = nullptr;
  }
}

}  // namespace menu_popup_test
