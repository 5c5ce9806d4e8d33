// The test desk's dialog queues and its user-level acts: popup menus
// answered from a queue, the bar read after WM_INITMENU, a theme change,
// and the application losing activation.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/menus.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/theme.h"
#include "window_test_support.h"

namespace desk_dialogs_test {

using namespace platform;
using platform::testing::DialogQueue;
using platform::testing::FindMenuEntry;
using platform::testing::InputScript;
using platform::testing::MenuEntry;
using twtest::InOrder;
using twtest::Log;
using DeskDialogsTest = twtest::DeskTest;

// Builds a menu with Copy as 1, a separator, and a greyed Paste as 2. The caller owns the handle
// and must pass it to DestroyMenu.
MenuHandle ContextMenu() {
  const MenuHandle m = CreatePopupMenu();
  AppendMenuW(m, kMfString, 1, u"&Copy\tCtrl+C");
  AppendMenuW(m, kMfSeparator, 0, u"");
  AppendMenuW(m, kMfString | kMfGrayed, 2, u"&Paste");
  return m;
}

TEST_F(DeskDialogsTest, PopupMenusAreAnsweredFromTheQueueAndLogged) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  const MenuHandle m = ContextMenu();
  // Answers are used up in the order queued, one for each TrackPopupMenu call below, so a call
  // added or removed shifts the answers of those after it.
  desk().Dialogs().QueuePopupMenu(1);
  desk().Dialogs().QueuePopupMenu(2);  // greyed: nothing chosen
  desk().Dialogs().QueuePopupMenu(0);
  desk().Dialogs().QueuePopupMenu(1);
  Log().entries.clear();
  EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd | kTpmRightButton, 150, 160, 0, w, nullptr), 1u);
  EXPECT_TRUE(InOrder(Log().To(w), {kWmEnterMenuLoop, kWmInitMenuPopup, kWmExitMenuLoop}))
      << "the owner still updates the menu before the answer";
  // This call meets the greyed item and the next one the queued 0; both look the same to the
  // caller, as a menu closed without a choice.
  EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd, 150, 160, 0, w, nullptr), 0u);
  EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd, 150, 160, 0, w, nullptr), 0u);
  // Without TPM_RETURNCMD the choice is posted.
  Log().entries.clear();
  EXPECT_EQ(TrackPopupMenu(m, 0, 150, 160, 0, w, nullptr), 1u);
  desk().PumpUntilIdle();
  ASSERT_EQ(Log().Count(kWmCommand), 1u);
  // The low word of wParam is the item's identifier, and a high word of 0 marks a command that
  // came from a menu.
  EXPECT_EQ(Log().Of(kWmCommand)[0].wParam, MakeWParam(1, 0));
  const auto& asked = desk().Dialogs().PopupMenus();
  // Requests are logged even when nothing was chosen, so all four calls show up.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].menu, m);
  EXPECT_EQ(asked[0].owner, w);
  EXPECT_EQ(asked[0].x, 150);
  EXPECT_EQ(asked[0].y, 160);
  EXPECT_EQ(asked[0].flags, kTpmReturnCmd | kTpmRightButton);
  // Labels are logged without the ampersand and without the tab and shortcut after it; a separator
  // keeps its place as an empty string.
  EXPECT_EQ(asked[0].labels, (std::vector<std::u16string>{u"Copy", u"", u"Paste"}));
  EXPECT_FALSE(ActivePopupMenuWindow());
  DestroyMenu(m);
  DestroyWindow(w);
}

TEST(DeskDialogQueue, EmptyQueuesAndUnusedAnswersAreProblemsPerKind) {
  DialogQueue q;
  // With nothing queued the answer is 0, and the request is noted as a problem; the file dialog
  // below adds the second one.
  EXPECT_EQ(q.AnswerPopupMenu(PopupMenuRequest{}), std::optional<uint32_t>(0u));
  const auto file = q.AnswerFileDialog(FileDialogRequest{});
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->confirmed) << "the default is a cancelled dialog";
  EXPECT_EQ(q.Problems().size(), 2u);
  // Allowing defaults also clears problems already noted, each call for its own kind of dialog.
  q.AllowDefaultPopupMenus();
  q.AllowDefaultFileDialogs();
  EXPECT_TRUE(q.Problems().empty());
  q.QueueFile(u"x");
  q.QueuePopupMenu(3);
  // Queued answers that nobody has asked for yet count as problems too: one file and one popup
  // menu.
  EXPECT_EQ(q.Problems().size(), 2u);
  EXPECT_EQ(q.AnswerPopupMenu(PopupMenuRequest{}), std::optional<uint32_t>(3u));
  // By label: the item's identifier; a label the menu lacks chooses nothing.
  const MenuHandle m = ContextMenu();
  PopupMenuRequest request;
  request.menu = m;
  request.labels = {u"Copy", u"", u"Paste"};
  q.QueuePopupMenuItem(u"Paste");
  q.QueuePopupMenuItem(u"Cut");
  // The label resolves to identifier 2 although the item is greyed, so an answer from the queue
  // does not by itself mean that the item could be chosen.
  EXPECT_EQ(q.AnswerPopupMenu(request), std::optional<uint32_t>(2u));
  EXPECT_EQ(q.AnswerPopupMenu(request), std::optional<uint32_t>(0u));
  // The two left are the file answer queued above and never used, and the missing "Cut".
  ASSERT_EQ(q.Problems().size(), 2u);
  EXPECT_EQ(q.Problems().back(), "a popup menu had no item \"Cut\"");
  DestroyMenu(m);
  // Real dialogs: logged, left to the user.
  q.UseRealDialogs();
  EXPECT_FALSE(q.AnswerPopupMenu(PopupMenuRequest{}));
  EXPECT_FALSE(q.AnswerFileDialog(FileDialogRequest{}));
  EXPECT_FALSE(q.AnswerMessageBox(MessageBoxRequest{}));
  // Five counts the popup requests since the queue was made: one on the empty queue, one answered
  // 3, two by label and one left to the user.
  EXPECT_EQ(q.PopupMenus().size(), 5u);
  EXPECT_EQ(q.FileDialogs().size(), 2u);
  EXPECT_EQ(q.Boxes().size(), 1u);
}

TEST_F(DeskDialogsTest, TheBarIsReadAsTheWindowUpdatesItAtInitMenu) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const MenuHandle bar = CreateMenu();
  const MenuHandle file = CreatePopupMenu();
  const MenuHandle recent = CreatePopupMenu();
  AppendMenuW(file, kMfString | kMfGrayed, 10, u"&Save\tCtrl+S");
  AppendMenuW(file, kMfSeparator, 0, u"");
  AppendMenuW(recent, kMfString, 30, u"One");
  AppendMenuW(file, kMfPopup, MenuToParam(recent), u"&Recent");
  AppendMenuW(bar, kMfPopup, MenuToParam(file), u"&File");
  ASSERT_TRUE(SetMenu(w, bar));
  // The window enables Save and ticks One when asked.
  Log().answer = [&](WindowHandle, uint32_t m, WParam wp, LParam) -> std::optional<LResult> {
    if (m == kWmInitMenu && MenuFromParam(wp) == bar) {
      // Both calls name the bar, yet item 10 sits in File and item 30 one menu deeper in Recent:
      // an identifier is looked up through the submenus.
      EnableMenuItem(bar, 10, kMfEnabled);
      CheckMenuItem(bar, 30, kMfChecked);
    }
    return std::nullopt;
  };
  desk().PumpUntilIdle();
  Log().entries.clear();
  const std::vector<MenuEntry> read = desk().ReadMenuBar(w);
  EXPECT_EQ(Log().Count(kWmInitMenu), 1u);
  EXPECT_EQ(Log().Count(kWmInitMenuPopup), 0u) << "no menu was opened";
  // The path is made of bare labels joined by slashes, with no ampersand or shortcut text.
  const MenuEntry* save = FindMenuEntry(read, u"File/Save");
  ASSERT_TRUE(save);
  EXPECT_TRUE(save->enabled);
  EXPECT_EQ(save->id, 10u);
  EXPECT_EQ(save->shortcut, u"Ctrl+S");
  const MenuEntry* one = FindMenuEntry(read, u"File/Recent/One");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->checked);
  ASSERT_EQ(FindMenuEntry(read, u"File")->items.size(), 3u);
  EXPECT_TRUE(FindMenuEntry(read, u"File")->items[1].separator);
  EXPECT_FALSE(FindMenuEntry(read, u"File/Open"));
  EXPECT_TRUE(desk().ReadMenuBar(MakeWindow(10, 10, 100, 100)).empty()) << "no bar";
  // The handler refers to the local `bar`, so it is taken off before the windows are destroyed and
  // the test returns.
  Log().answer = nullptr;
  // The window without a bar was made inline and its handle not kept, so the desk's own list is
  // used to destroy both.
  for (WindowHandle h : desk().Windows()) DestroyWindow(h);
}

TEST_F(DeskDialogsTest, ChangeThemeRecolorsAndTellsEveryWindow) {
  const WindowHandle a = MakeWindow(10, 10, 200, 100);
  const WindowHandle child = MakeChild(a, 0, 0, 20, 20);
  Log().entries.clear();
  desk().ChangeTheme({{kColorWindow, Rgb(10, 20, 30)}});
  EXPECT_EQ(GetSysColor(kColorWindow), Rgb(10, 20, 30));
  EXPECT_TRUE(InOrder(Log().To(a), {kWmSysColorChange, kWmThemeChanged}));
  // One message for the window and one for its child; the colour change is checked at the
  // top-level window.
  EXPECT_EQ(Log().Count(kWmThemeChanged), 2u);
  EXPECT_TRUE(InOrder(Log().To(child), {kWmThemeChanged}));
  Log().entries.clear();
  desk().ChangeTheme();
  EXPECT_EQ(Log().Count(kWmSysColorChange), 0u) << "the theme alone";
  EXPECT_EQ(Log().Count(kWmThemeChanged), 2u);
  DestroyWindow(a);
}

TEST_F(DeskDialogsTest, DeactivatingTheApplicationClosesOpenMenus) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const MenuHandle bar = CreateMenu();
  const MenuHandle file = CreatePopupMenu();
  AppendMenuW(file, kMfString, 10, u"&New");
  AppendMenuW(bar, kMfPopup, MenuToParam(file), u"&File");
  ASSERT_TRUE(SetMenu(w, bar));
  desk().PumpUntilIdle();
  SetActiveWindow(w);
  // A dropped bar menu, then a tracked popup: each ends when the user
  // clicks elsewhere on the desktop.
  Log().entries.clear();
  // The state has to be noted inside the script, since the menu is closed again by the time
  // RunScript returns.
  bool menuWasOpen = false;
  desk().RunScript(InputScript().Chord({kVkMenu, 'F'}).Check([&] {
    menuWasOpen = bool(ActivePopupMenuWindow());
    desk().DeactivateApplication();
  }));
  EXPECT_TRUE(menuWasOpen);
  EXPECT_FALSE(ActivePopupMenuWindow());
  EXPECT_EQ(Log().Count(kWmCommand), 0u);
  EXPECT_EQ(Log().Count(kWmExitMenuLoop), 1u);
  EXPECT_FALSE(IsApplicationActive());
  EXPECT_FALSE(desk().Active());
  ASSERT_GE(Log().Count(kWmActivateApp), 1u);
  EXPECT_EQ(Log().Of(kWmActivateApp).back().wParam, 0u);
  // From here menus are no longer answered from the queue, so TrackPopupMenu opens a popup and
  // waits in its own loop.
  desk().UseRealDialogs();
  // The application was left inactive above and must be active again before it can be deactivated
  // a second time.
  SetActiveWindow(w);
  // The script is set up before the call that waits, because nothing after TrackPopupMenu runs
  // until the deactivation has ended its loop with 0.
  desk().Play(InputScript().Check([&] { desk().DeactivateApplication(); }));
  EXPECT_EQ(TrackPopupMenu(file, kTpmReturnCmd, 150, 150, 0, w, nullptr), 0u);
  EXPECT_FALSE(ActivePopupMenuWindow());
  EXPECT_EQ(desk().Windows().size(), 1u) << "the popup and its tracker are gone";
  DestroyWindow(w);
}

}  // namespace desk_dialogs_test
