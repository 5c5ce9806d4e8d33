/*
 * Checks menu bars, menus and their items through the native menus they build and the commands
 * they send. In the fixture, MenuWindowProc passes menu messages from a window to the bar in gBar,
 * which asks the current target, Target, for item states and sends it the chosen commands. The
 * tests add items under fFile and then read the native menu directly or through File(). The later
 * tests build their own harness, to follow a key chord through the application loop and to see
 * which file dialog host answers while an application lives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ormund/core/CFileDialogHost.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/menus/CTextItem.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/menus.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/windows.h"

namespace Ormund {
namespace menus_test {

using Log = std::vector<std::string>;

// The current target of the tests: it answers menu updates through a
// handler and logs the commands it gets.
class Target : public CMessenger {
 public:
  Target() {
    SetEnabled(true);
    SetActive(true);
  }
  // The name is logged before the handler runs, so fAsked also shows questions that nobody
  // answered. With no handler the answer is false, which leaves the item to its defaults.
  bool DoMenu(CMenuMessage* message) override {
    fAsked.push_back(message->GetKind().GetName().ToStdString());
    return fOnMenu ? fOnMenu(message) : false;
  }
  bool DoCommand(CCommandMessage* message) override {
    fCommands.push_back(message->GetKind().GetName().ToStdString());
    return true;
  }
  platform::WindowHandle GetOwnerHandle() override { return fWindow; }
  std::function<bool(CMenuMessage*)> fOnMenu;
  Log fAsked, fCommands;
  platform::WindowHandle fWindow;
};

// A window procedure is a plain function and cannot see the fixture, so SetUp publishes the bar
// here. Null means that no bar takes part and messages go to default processing.
CMenuBar* gBar = nullptr;
// Counts menu commands that the bar did not take; SetUp sets it back to 0 for each test.
int gDefaultCommands = 0;

// The window's part: WM_INITMENU updates the bar, WM_COMMAND finds the
// item, and what the bar does not know goes to default processing.
platform::LResult MenuWindowProc(platform::WindowHandle w, uint32_t m, platform::WParam wp,
                                 platform::LParam lp) {
  if (m == platform::kWmInitMenu && gBar) {
    // The first argument is the keys-only switch. False asks about items without a key command as
    // well.
    gBar->UpdateForTarget(false, false);
    return 0;
  }
  // A zero lParam marks a command from a menu or accelerator; a control would pass its window
  // handle there. The low word of wParam holds the item's number.
  if (m == 0x111 && lp == 0) {
    if (gBar && gBar->HandleMenuCommand(static_cast<uint16_t>(wp & 0xFFFF))) return 0;
    ++gDefaultCommands;
  }
  return platform::DefWindowProcW(w, m, wp, lp);
}

class PlainApp : public CApplication {};

class MenuTest : public ::testing::Test {
 protected:
  // The window comes first because both the target and the bar need its handle. The target becomes
  // current before a menu exists, so that updates find it.
  void SetUp() override {
    platform::WindowClass wc;
    wc.proc = &MenuWindowProc;
    wc.className = u"U19bMenus";
    platform::RegisterClassW(wc);
    fWindow = platform::CreateWindowExW(0, u"U19bMenus", u"menus",
                                        platform::kWsOverlappedWindow | platform::kWsVisible, 20,
                                        20, 300, 200, {}, 0, nullptr, nullptr);
    fTarget.fWindow = fWindow;
    fTarget.BecomeTarget(true);
    fBar = new CMenuBar;
    gBar = fBar;
    gDefaultCommands = 0;
    fBar->AttachToWindow(fWindow);
    // The menu joins the bar through its parent argument. TearDown deletes only the bar, so a test
    // that takes fFile off the bar has to delete it itself.
    fFile = new CMenu(fBar, "File", CMenuID("U19b/Menu/File"), kMenuEnabledByDefault);
  }
  void TearDown() override {
    // Cleared before the bar is deleted, because destroying the window below can still send
    // messages to MenuWindowProc, which would use the pointer.
    gBar = nullptr;
    delete fBar;
    fTarget.ResignCurrentTarget(true);
    platform::DestroyWindow(fWindow);
    platform::UnregisterClassW(u"U19bMenus", nullptr);
  }
  // Gives the entries of the first menu on the bar, or an empty list when the bar has none. The
  // tests rely on this read to bring the items up to date: a changed fOnMenu shows in the result
  // with no other call in between.
  std::vector<platform::testing::MenuEntry> File() {
    auto bar = fHarness.Desk().ReadMenuBar(fWindow);
    return bar.empty() ? std::vector<platform::testing::MenuEntry>{} : bar[0].items;
  }

  // Declared first, so the application exists before fTarget is built and outlives it on
  // destruction.
  testing::AppHarness fHarness{[] { return new PlainApp; }};
  platform::WindowHandle fWindow;
  Target fTarget;
  CMenuBar* fBar = nullptr;
  CMenu* fFile = nullptr;
};

TEST_F(MenuTest, AnItemInAGroupTakesTheNativePositionAfterItsPredecessors) {
  auto* first = new CTextItem(fFile, "First", CObjID("U19b/Item/First"), 0);
  new CTextItem(fFile, "Second", CObjID("U19b/Item/Second"), 0);
  // The group adds no native entry of its own. First and Second take positions 0 and 1, so Third
  // inside the group gets 2 and the count is 3, not 4.
  auto* group = new CGroupItem(fFile, CObjID());
  auto* third = new CCommandItem(group, "Third", CCommandID("u19b/command/third"), 0);
  EXPECT_EQ(third->GetNativeIndex(), 2u);
  EXPECT_EQ(platform::GetMenuItemCount(fFile->GetNativeMenu()), 3);
  // Removing First moves the later entries up by one, also inside a group: Third goes from 2 to 1.
  fFile->DeleteChild(first);
  EXPECT_EQ(third->GetNativeIndex(), 1u);
  EXPECT_EQ(platform::GetMenuStringW(fFile->GetNativeMenu(), 0, platform::kMfByPosition),
            u"Second");
  EXPECT_EQ(platform::GetMenuStringW(fFile->GetNativeMenu(), 1, platform::kMfByPosition), u"Third");
  // The lookup goes into the group and returns the item that owns the entry, not the group.
  EXPECT_EQ(fFile->FindByNativeIndex(1), third);
}

TEST_F(MenuTest, AnItemEnabledByAHandlerFallsBackToItsDefaultsWithoutOne) {
  new CCommandItem(fFile, "Save", CCommandID("u19b/command/save"), 0);
  const CObjID save = CCommandMessage::KindOf(CCommandID("u19b/command/save"));
  fTarget.fOnMenu = [&](CMenuMessage* m) {
    // The menu itself is asked about too, so the handler has to pick out the Save item by its
    // kind.
    if (m->GetKind() != save) return false;
    m->SetItemEnabled(true);
    m->SetItemChecked(true);
    m->SetItemText("Save All");
    return true;
  };
  auto entries = File();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_TRUE(entries[0].checked);
  EXPECT_EQ(entries[0].label, u"Save All");
  // Without a handler the next update must undo all three changes: option 0 means disabled, and
  // the check mark and the replaced text go as well.
  fTarget.fOnMenu = nullptr;
  entries = File();
  EXPECT_FALSE(entries[0].enabled);
  EXPECT_FALSE(entries[0].checked);
  EXPECT_EQ(entries[0].label, u"Save");
}

TEST_F(MenuTest, OptionsOneAndTwoKeepStatesAcrossUpdates) {
  // The first item is never asked about and keeps the state it was built with. The second is
  // asked, but keeps its last answer when a later update gets none.
  new CTextItem(fFile, "Fixed", CObjID("U19b/Item/Fixed"), kMenuNoUpdates | kMenuEnabled);
  new CTextItem(fFile, "Sticky", CObjID("U19b/Item/Sticky"), kMenuNoDefaults);
  // This handler enables whatever it is asked about, so the enabled state alone would not show
  // whether Fixed was asked. The count in fAsked does.
  fTarget.fOnMenu = [](CMenuMessage* m) {
    m->SetItemEnabled(true);
    return true;
  };
  auto entries = File();
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_TRUE(entries[1].enabled);
  EXPECT_EQ(std::count(fTarget.fAsked.begin(), fTarget.fAsked.end(), "U19b/Item/Fixed"), 0);
  fTarget.fOnMenu = nullptr;
  entries = File();
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_TRUE(entries[1].enabled);
}

TEST_F(MenuTest, AKeysOnlyUpdateAsksOnlyItemsWithAKeyCommand) {
  new CTextItem(fFile, "Plain", CObjID("U19b/Item/Plain"), 0);
  new CTextItem(fFile, "Keyed", CKeyCommand(CString("Ctrl+K")), CObjID("U19b/Item/Keyed"), 0);
  // Drops whatever was logged while the items were built, so the exact comparison below covers one
  // update only.
  fTarget.fAsked.clear();
  fBar->UpdateForTarget(true, false);
  // The menu is asked first, then the keyed item; Plain is skipped because no key could choose it.
  EXPECT_EQ(fTarget.fAsked, (Log{"U19b/Menu/File", "U19b/Item/Keyed"}));
}

TEST_F(MenuTest, LabelsCarryTheKeyCommandAndLiteralAmpersandsAreDoubled) {
  new CCommandItem(fFile, "Save", CKeyCommand(CString("Ctrl+S")), CCommandID("u19b/command/s"),
                   kMenuEnabledByDefault);
  new CTextItem(fFile, "Salt & Pepper", CObjID("U19b/Item/Amp"), kMenuLiteralAmpersands);
  const platform::MenuHandle menu = fFile->GetNativeMenu();
  // The native text joins label and key with a tab, and File() splits them again. A single
  // ampersand would mark a mnemonic, so a literal one is stored doubled and reads back as one.
  EXPECT_EQ(platform::GetMenuStringW(menu, 0, platform::kMfByPosition), u"Save\tCtrl+S");
  EXPECT_EQ(platform::GetMenuStringW(menu, 1, platform::kMfByPosition), u"Salt && Pepper");
  const auto entries = File();
  EXPECT_EQ(entries[0].label, u"Save");
  EXPECT_EQ(entries[0].shortcut, u"Ctrl+S");
  EXPECT_EQ(entries[1].label, u"Salt & Pepper");
}

TEST_F(MenuTest, ACommandOfNoItemGoesToDefaultProcessing) {
  auto* save =
      new CCommandItem(fFile, "Save", CCommandID("u19b/command/save2"), kMenuEnabledByDefault);
  // The native command number is the number of the item's identifier, which lets the bar find the
  // item again.
  platform::SendMessageW(fWindow, 0x111, save->GetID().GetNumber(), 0);
  EXPECT_EQ(fTarget.fCommands, (Log{"u19b/command/save2"}));
  EXPECT_EQ(gDefaultCommands, 0);
  // No item has this number, so HandleMenuCommand returns false and the counter goes up, while the
  // target's log stays at one entry.
  platform::SendMessageW(fWindow, 0x111, 0x7FFF, 0);
  EXPECT_EQ(gDefaultCommands, 1);
  EXPECT_EQ(fTarget.fCommands.size(), 1u);
}

TEST_F(MenuTest, ChoosingFromTheBarSendsTheItemsCommand) {
  new CCommandItem(fFile, "&Open", CCommandID("u19b/command/open"), kMenuEnabledByDefault);
  // The path names the item without its mnemonic ampersand: "&Open" is chosen as "Open".
  ASSERT_TRUE(fHarness.Desk().ChooseMenu(fWindow, u"File/Open"));
  fHarness.RunFor(500);
  EXPECT_EQ(fTarget.fCommands, (Log{"u19b/command/open"}));
}

TEST_F(MenuTest, APopupForTheContextButtonAlignsRightAndCentred) {
  auto* popup = new CMenu(CString("Context"), CMenuID("U19b/Menu/Context"), 0);
  auto* copy =
      new CCommandItem(popup, "Copy", CCommandID("u19b/command/copy"), kMenuEnabledByDefault);
  // The answer is queued before TrackPopup is called, since that call asks for the choice and
  // sends the command before it returns.
  fHarness.Desk().Dialogs().QueuePopupMenu(copy->GetID().GetNumber());
  const CMouseButtonEvent event(CPoint(50, 60), CModifierKeys(), 0, ContextMouseButtonID(),
                                FrameworkIDs().fMouseDown);
  // A second target shows that the popup's command goes to the one passed to TrackPopup and not to
  // fTarget, which is current.
  Target other;
  other.fWindow = fWindow;
  popup->TrackPopup(&other, event, 1.0, 0.5);
  const auto& requests = fHarness.Desk().Dialogs().PopupMenus();
  ASSERT_EQ(requests.size(), 1u);
  // The fractions 1.0 and 0.5 reach the native call as right and centred alignment within this
  // flag value. The popup opens at y 59 for an event at y 60.
  EXPECT_EQ(requests[0].flags, 0x19Au);
  EXPECT_EQ(requests[0].y, 59);
  EXPECT_EQ(other.fCommands, (Log{"u19b/command/copy"}));
  // The popup's own target is back.
  EXPECT_EQ(popup->SetTarget(nullptr), nullptr);
  EXPECT_TRUE(popup->ClosedSince(0));
  // This popup was built without a bar as parent, so the test owns it.
  delete popup;
}

TEST_F(MenuTest, DisablingABarMenuGreysItsEntryAtOnce) {
  fFile->SetEnabled(true);
  // Reads the native menu directly, because File() would run an update first and hide a change
  // that was not made at once. Both masked bits are clear while the menu is enabled and set when
  // it is disabled.
  EXPECT_EQ(platform::GetMenuState(fBar->GetNativeMenu(), 0, platform::kMfByPosition) & 0x3, 0u);
  fFile->SetEnabled(false);
  EXPECT_EQ(platform::GetMenuState(fBar->GetNativeMenu(), 0, platform::kMfByPosition) & 0x3, 0x3u);
  fFile->SetText("Archive");
  EXPECT_EQ(platform::GetMenuStringW(fBar->GetNativeMenu(), 0, platform::kMfByPosition),
            u"Archive");
  // Removal hands the menu back to the caller, which is why the test deletes it. TearDown then
  // finds an empty bar.
  EXPECT_EQ(fBar->RemoveMenuFromBar(fFile), fFile);
  EXPECT_EQ(platform::GetMenuItemCount(fBar->GetNativeMenu()), 0);
  delete fFile;
}

TEST_F(MenuTest, ASeparatorHasOneEntryAndNoIdentifier) {
  new CTextItem(fFile, "A", CObjID("U19b/Item/A"), 0);
  new CSeparatorItem(fFile);
  auto* b = new CTextItem(fFile, "B", CObjID("U19b/Item/B"), 0);
  // The separator takes native position 1, so B is at 2 and not 1.
  EXPECT_EQ(b->GetNativeIndex(), 2u);
  // An empty identifier matches nothing, although the separator itself has none.
  EXPECT_EQ(fFile->FindByID(CObjID()), nullptr);
  EXPECT_EQ(fBar->FindItemByID(CObjID("U19b/Item/B")), b);
  EXPECT_EQ(fBar->FindMenuByID(fFile->GetID()), fFile);
  const auto entries = File();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[1].separator);
}

}  // namespace menus_test
}  // namespace Ormund

namespace Ormund {
namespace menus_test {

class KeyApp : public CApplication {
 public:
  CMenuBar* CreateMenuBar() override {
    auto* bar = new CMenuBar;
    auto* file = new CMenu(bar, "File", CMenuID("U19b/Menu/KeyFile"), kMenuEnabledByDefault);
    new CCommandItem(file, "Save", CKeyCommand(CString("Ctrl+S")),
                     CCommandID("u19b/command/keysave"), kMenuEnabledByDefault);
    return bar;
  }
  // Logs the command first and leaves the result to the base class, so the application's normal
  // handling still takes place.
  bool DoCommand(CCommandMessage* message) override {
    fCommands.push_back(message->GetKind().GetName().ToStdString());
    return CApplication::DoCommand(message);
  }
  Log fCommands;
};

TEST(MenuKeys, AKeyCommandThroughTheLoopReachesTheTargetAsTheItemsCommand) {
  testing::AppHarness harness([] { return new KeyApp; });
  platform::WindowClass wc;
  // The window only has default processing, so the command cannot come from its procedure; the
  // application loop has to turn Ctrl+S into the item's command.
  wc.proc = &platform::DefWindowProcW;
  wc.className = u"U19bKeys";
  platform::RegisterClassW(wc);
  const platform::WindowHandle window = platform::CreateWindowExW(
      0, u"U19bKeys", u"keys", platform::kWsOverlappedWindow | platform::kWsVisible, 10, 10, 200,
      150, {}, 0, nullptr, nullptr);
  // Keys go to the window with the focus, so this has to happen before the chord is played.
  platform::SetFocus(window);
  harness.Pump();
  harness.Desk().Play(platform::testing::InputScript().Chord({platform::kVkControl, 'S'}));
  harness.RunFor(300);
  auto& app = static_cast<KeyApp&>(harness.App());
  EXPECT_EQ(app.fCommands, (Log{"u19b/command/keysave"}));
  platform::DestroyWindow(window);
  platform::UnregisterClassW(u"U19bKeys", nullptr);
}

TEST(MenuKeys, FileDialogsTakeTheProcesssNavigatorText) {
  CString text("x");
  // With no text set the host reports false. That differs from the harness below, where the call
  // succeeds and replaces "x" with an empty text.
  ScriptedFileDialogHost().SetNavigatorText(std::nullopt);
  EXPECT_FALSE(GetFileDialogHost().GetNavigatorText(text));
  {
    // The inner block limits the harness's life. Once it ends, the scripted host must be the
    // process's host again, which the last line checks by address.
    testing::AppHarness harness([] { return new KeyApp; });
    EXPECT_TRUE(GetFileDialogHost().GetNavigatorText(text));
    EXPECT_TRUE(text.IsEmpty());
  }
  EXPECT_EQ(&GetFileDialogHost(), &ScriptedFileDialogHost());
}

}  // namespace menus_test
}  // namespace Ormund
