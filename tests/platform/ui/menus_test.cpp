/*
 * Checks menus and the user interface around them, from item bookkeeping and label parsing through
 * accelerators, menu bars, popups and the system menu to theme broadcasts, message boxes and the
 * focus rectangle. Tests with a window drive it with scripted input and then read the recorded
 * messages from a shared log, which they clear before the part they measure. A script for a
 * blocking popup is queued before the call that shows it, because that call plays it. Some tests
 * install an answer hook on the log that handles messages first; it captures locals, so it is
 * reset before the test ends.
 */
#include "platform/ui/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/syserror.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/input.h"
#include "platform/ui/mdi.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/shapes.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/theme.h"
#include "window_test_support.h"

namespace menus_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::DeskTest;
using twtest::Log;

using MenuTest = DeskTest;

// Builds a string item ready for insertion. The mask names the fields that count, so state, id and
// type must all be in it for the values below to take effect.
MenuItemInfo TextItem(uint32_t id, std::u16string text, uint32_t state = 0) {
  MenuItemInfo info;
  info.mask = kMiimState | kMiimId | kMiimType;
  info.type = kMftString;
  info.state = state;
  info.id = id;
  info.text = std::move(text);
  return info;
}

TEST_F(MenuTest, ADisabledItemKeepsItsStateAsPositionsShift) {
  const MenuHandle m = CreatePopupMenu();
  ASSERT_TRUE(IsMenu(m));
  ASSERT_TRUE(InsertMenuItemW(m, 0, true, TextItem(100, u"&Open")));
  ASSERT_TRUE(InsertMenuItemW(m, 1, true, TextItem(101, u"&Save")));
  ASSERT_TRUE(InsertMenuItemW(m, 2, true, TextItem(102, u"E&xport", kMfsDisabled)));
  // The item was inserted with kMfsDisabled and reads back as 3, whether it is found by position
  // or by id.
  EXPECT_EQ(GetMenuState(m, 2, kMfByPosition), 3u);
  EXPECT_EQ(GetMenuState(m, 102, kMfByCommand), 3u);
  // Removing Open moves Export from position 2 to position 1. Its state must travel with it
  // instead of staying with the old position.
  ASSERT_TRUE(RemoveMenu(m, 0, kMfByPosition));
  EXPECT_EQ(GetMenuState(m, 1, kMfByPosition), 3u);
  EXPECT_EQ(GetMenuItemID(m, 1), 102u);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  // Two items are left, so position 2 is one past the end. The result is the not-found value, and
  // the reason is in GetLastError.
  EXPECT_EQ(GetMenuState(m, 2, kMfByPosition), kMenuStateNotFound);
  EXPECT_EQ(GetLastError(), kErrorMenuItemNotFound);
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  // A destroyed menu counts as -1 instead of 0, so callers can tell it from an empty menu.
  EXPECT_EQ(GetMenuItemCount(m), -1);
  EXPECT_EQ(GetLastError(), kErrorInvalidMenuHandle);
}

TEST_F(MenuTest, ItemInfoReadsBackTheFieldsItsMaskNames) {
  const MenuHandle m = CreatePopupMenu();
  ASSERT_TRUE(InsertMenuItemW(m, 0, true, TextItem(7, u"Copy\tCtrl+C", kMfsChecked)));
  MenuItemInfo sep;
  sep.mask = kMiimType;
  sep.type = kMftSeparator;
  ASSERT_TRUE(InsertMenuItemW(m, 5, true, sep)) << "past the end appends";
  MenuItemInfo out;
  out.mask = kMiimState | kMiimId | kMiimType;
  // The mask is an input even when reading: it picks the fields to be filled in. The same
  // structure serves the separator afterwards, as its mask is still set.
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, true, &out));
  EXPECT_EQ(out.id, 7u);
  EXPECT_EQ(out.state, kMfsChecked);
  EXPECT_EQ(out.text, u"Copy\tCtrl+C");
  ASSERT_TRUE(GetMenuItemInfoW(m, 1, true, &out));
  EXPECT_EQ(out.type, kMftSeparator);
  EXPECT_EQ(GetMenuState(m, 1, kMfByPosition), kMfSeparator);
  // Only the masked fields change.
  MenuItemInfo grey;
  grey.mask = kMiimState;
  grey.state = kMfsGrayed;
  // With false the 7 is a command id, not a position. The new state replaces the old one whole, so
  // greying the item this way also drops its check mark.
  ASSERT_TRUE(SetMenuItemInfoW(m, 7, false, grey));
  // Starts from an empty structure, so that id and text left from the earlier read cannot make the
  // checks below pass.
  out = MenuItemInfo{};
  out.mask = kMiimId | kMiimString | kMiimState;
  ASSERT_TRUE(GetMenuItemInfoW(m, 7, false, &out));
  EXPECT_EQ(out.id, 7u);
  EXPECT_EQ(out.text, u"Copy\tCtrl+C");
  EXPECT_EQ(out.state, kMfsGrayed);
  // EnableMenuItem and CheckMenuItem return the state before the call. The item was greyed, so
  // this gives kMfsGrayed; the checks that follow give 0 first and then kMfChecked, and the item
  // ends at state 0.
  EXPECT_EQ(EnableMenuItem(m, 7, kMfEnabled), kMfsGrayed);
  EXPECT_EQ(CheckMenuItem(m, 0, kMfByPosition | kMfChecked), 0u) << "the state was replaced";
  EXPECT_EQ(CheckMenuItem(m, 0, kMfByPosition | kMfUnchecked), kMfChecked);
  EXPECT_EQ(GetMenuState(m, 7, kMfByCommand), 0u);
  // No item has id 99, so there is no earlier state to return.
  EXPECT_EQ(EnableMenuItem(m, 99, kMfGrayed), kMenuStateNotFound);
  DestroyMenu(m);
}

TEST_F(MenuTest, SubmenusAreFoundByCommandAndDestroyedWithTheirHolder) {
  // Other menus may be alive already, so the leak check at the end compares against this count and
  // not against zero.
  const uint32_t liveBefore = GetUiDiagnostics().LiveObjects(HandleKind::kMenu);
  const MenuHandle bar = CreateMenu();
  const MenuHandle file = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(file, kMfString, 10, u"&New"));
  ASSERT_TRUE(AppendMenuW(file, kMfString | kMfGrayed, 11, u"&Close"));
  ASSERT_TRUE(AppendMenuW(bar, kMfPopup, MenuToParam(file), u"&File"));
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  // An entry that opens a submenu has no command id and reports all ones.
  EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);
  // The state of a submenu entry carries the submenu's item count in its high byte. File has two
  // items, so 2 << 8 = 0x200 is added to kMfPopup.
  EXPECT_EQ(GetMenuState(bar, 0, kMfByPosition), kMfPopup | (2u << 8));
  // Searching by command goes down into submenus: 11 is found in File although the bar was asked.
  EXPECT_EQ(GetMenuState(bar, 11, kMfByCommand), kMfGrayed);
  // Inserting by command goes into the submenu that holds the command.
  ASSERT_TRUE(InsertMenuW(bar, 11, kMfByCommand | kMfString, 12, u"&Save"));
  // Save was put before Close, the item with id 11, so File now reads New, Save, Close and Save is
  // at position 1.
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 1), 12u);
  EXPECT_EQ(GetMenuStringW(bar, 12, kMfByCommand), u"&Save");
  // A submenu stands in one menu only, never inside itself.
  EXPECT_FALSE(AppendMenuW(bar, kMfPopup, MenuToParam(file), u"Again"));
  EXPECT_FALSE(AppendMenuW(file, kMfPopup, MenuToParam(file), u"Self"));
  const MenuHandle inner = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(file, kMfPopup, MenuToParam(inner), u"Recent"));
  // The bar holds File and File holds inner, so hanging the bar under inner would close a ring.
  // Destroying or searching such a tree would not end, hence the refusal.
  EXPECT_FALSE(AppendMenuW(inner, kMfPopup, MenuToParam(bar), u"Loop"));
  EXPECT_EQ(GetLastError(), 87u);
  // Destroying the bar goes down through File to inner, two levels deep. The refused appends must
  // not have left a menu behind either, which the live count shows.
  ASSERT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_FALSE(IsMenu(inner));
  EXPECT_EQ(GetUiDiagnostics().LiveObjects(HandleKind::kMenu), liveBefore);
}

TEST_F(MenuTest, RemoveKeepsTheSubmenuAndDeleteDestroysIt) {
  const MenuHandle bar = CreateMenu();
  const MenuHandle a = CreatePopupMenu();
  const MenuHandle b = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(bar, kMfPopup, MenuToParam(a), u"A"));
  ASSERT_TRUE(AppendMenuW(bar, kMfPopup, MenuToParam(b), u"B"));
  // RemoveMenu takes the entry out but leaves the submenu alive, and the caller holds it again.
  ASSERT_TRUE(RemoveMenu(bar, 0, kMfByPosition));
  EXPECT_TRUE(IsMenu(a));
  ASSERT_TRUE(AppendMenuW(bar, kMfPopup, MenuToParam(a), u"A again")) << "free to stand again";
  // After the removal B moved to position 0 and A came back behind it at 1, so this deletes B's
  // entry and, unlike RemoveMenu, B's menu too.
  ASSERT_TRUE(DeleteMenu(bar, 0, kMfByPosition));
  EXPECT_FALSE(IsMenu(b));
  // Destroying a submenu on its own leaves its entry empty.
  ASSERT_TRUE(DestroyMenu(a));
  // The entry still counts as an item, but its submenu handle is now null.
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_FALSE(GetSubMenu(bar, 0));
  DestroyMenu(bar);
}

TEST(MenuText, MnemonicsAndTheTabColumn) {
  struct Case {
    std::u16string_view text;
    char16_t mnemonic;
    std::u16string_view label;
    size_t index;
    std::u16string_view shortcut;
  };
  // The index counts in the label after markers are taken out, and the mnemonic comes in lower
  // case. In "Fish && &Chips" the double marker becomes one ampersand, so C is at 7. In "&&&x&y"
  // the first pair gives a literal ampersand at 0, the next marker makes x the mnemonic at 1, and
  // the later one is dropped. Text after the tab is left as it is, so a marker there gives no
  // mnemonic.
  const Case cases[] = {
      {u"&File", u'f', u"File", 0, u""},
      {u"Save &As...\tCtrl+Shift+S", u'a', u"Save As...", 5, u"Ctrl+Shift+S"},
      {u"Fish && &Chips", u'c', u"Fish & Chips", 7, u""},
      {u"No marker", 0, u"No marker", std::u16string::npos, u""},
      {u"Trailing&", 0, u"Trailing", std::u16string::npos, u""},
      {u"Zoom\t&In", 0, u"Zoom", std::u16string::npos, u"&In"},
      {u"&&&x&y", u'x', u"&xy", 1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(MenuMnemonic(c.text), c.mnemonic);
    const MenuTextParts parts = SplitMenuText(c.text);
    EXPECT_EQ(parts.label, c.label);
    EXPECT_EQ(parts.mnemonicIndex, c.index);
    EXPECT_EQ(parts.shortcut, c.shortcut);
  }
}

// ---- Accelerators ----

using AcceleratorTest = DeskTest;

TEST_F(AcceleratorTest, CtrlSInATableSendsItsCommand) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  // Modifiers have to match exactly: Ctrl+Shift+S must give 502 and not 501, and S alone or with
  // Shift gives nothing. The last entry has no virtual-key flag, so it matches the typed character
  // instead of a key.
  const Accel entries[] = {
      {kFVirtKey | kFControl, 'S', 501},
      {kFVirtKey | kFControl | kFShift, 'S', 502},
      {kFVirtKey | kFAlt, kVkF4, 503},
      {0, u'?', 504},
  };
  const AccelTableHandle table = CreateAcceleratorTableW(entries);
  ASSERT_TRUE(table);
  // The hook sees a message before normal handling. Returning a value answers it, while nullopt
  // lets it go on.
  Log().answer = [&](WindowHandle h, uint32_t m, WParam wp, LParam lp) -> std::optional<LResult> {
    // All three messages are needed: Alt+F4 arrives as a system key, and the question mark entry
    // matches on WM_CHAR.
    if (m == kWmKeyDown || m == kWmSysKeyDown || m == kWmChar) {
      Msg msg;
      msg.hwnd = h;
      msg.message = m;
      msg.wParam = wp;
      msg.lParam = lp;
      // A translated key is not handled further, as in a message loop.
      if (TranslateAcceleratorW(h, table, msg)) return LResult(0);
    }
    return std::nullopt;
  };
  struct Case {
    InputScript script;
    std::vector<uint16_t> commands;
  };
  std::vector<Case> cases;
  cases.push_back({InputScript().Chord({kVkControl, 'S'}), {501}});
  cases.push_back({InputScript().Chord({kVkControl, kVkShift, 'S'}), {502}});
  cases.push_back({InputScript().Key('S'), {}});
  cases.push_back({InputScript().Chord({kVkShift, 'S'}), {}});
  cases.push_back({InputScript().Chord({kVkMenu, kVkF4}), {503}});
  cases.push_back({InputScript().Chord({kVkControl, kVkF4}), {}});
  cases.push_back({InputScript().Text(u"?"), {504}});
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Log().entries.clear();
    desk().RunScript(cases[i].script);
    std::vector<uint16_t> commands;
    for (const auto& e : Log().Of(kWmCommand)) {
      // The high word of wParam is 1 for an accelerator, while a menu choice leaves it 0.
      EXPECT_EQ(HiWord(e.wParam), 1u) << "from an accelerator";
      EXPECT_EQ(e.lParam, 0);
      commands.push_back(LoWord(e.wParam));
    }
    EXPECT_EQ(commands, cases[i].commands);
  }
  // The hook holds references to this test's locals, so it must go before they do.
  Log().answer = nullptr;
  EXPECT_EQ(CopyAcceleratorTableW(table).size(), 4u);
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  // Ctrl need not be held here, as the point is that a destroyed table handle is refused without
  // touching its old entries.
  Msg msg;
  msg.hwnd = w;
  msg.message = kWmKeyDown;
  msg.wParam = 'S';
  EXPECT_FALSE(TranslateAcceleratorW(w, table, msg)) << "a stale table translates nothing";
  EXPECT_TRUE(CopyAcceleratorTableW(table).empty());
  EXPECT_FALSE(CreateAcceleratorTableW({}));
  DestroyWindow(w);
}

}  // namespace menus_test

namespace menus_test {

using namespace platform;
using MenuBarTest = twtest::DeskTest;

// File has a popup of its own, while Edit is a greyed title with a plain id and no menu behind it.
MenuHandle FileEditBar() {
  const MenuHandle bar = CreateMenu();
  const MenuHandle file = CreatePopupMenu();
  AppendMenuW(file, kMfString, 10, u"&Save\tCtrl+S");
  AppendMenuW(bar, kMfPopup, MenuToParam(file), u"&File");
  AppendMenuW(bar, kMfString | kMfGrayed, 20, u"&Edit");
  return bar;
}

// A title's state carries its menu's item count in the high byte; counts
// of 8 to 15 set the bit a separator sets and must not hide the title.
TEST_F(MenuBarTest, TitlesOfMenusWithEightToFifteenItemsStayOnTheBar) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const MenuHandle bar = CreateMenu();
  // 8 << 8 is 0x800 and 11 << 8 is 0xB00, both with the separator's bit set. 3 << 8 is 0x300
  // without it and serves as the ordinary case.
  for (const int32_t count : {8, 11, 3}) {
    const MenuHandle menu = CreatePopupMenu();
    for (int32_t i = 0; i < count; ++i) AppendMenuW(menu, kMfString, 100 + i, u"Item");
    AppendMenuW(bar, kMfPopup, MenuToParam(menu), u"Menu");
  }
  AppendMenuW(bar, kMfSeparator, 0, u"");
  ASSERT_TRUE(SetMenu(w, bar));
  const auto titles = MenuBarItemRects(w);
  ASSERT_EQ(titles.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_GT(titles[i].Width(), 0) << i;
  EXPECT_EQ(titles[1].left, titles[0].right);
  // A real separator gets a rectangle of no width instead of being left out, so the rectangles
  // keep the same indices as the menu's items.
  EXPECT_EQ(titles[3].Width(), 0);
  DestroyWindow(w);
}

TEST_F(MenuBarTest, ABarTakesTwentyPixelsOffTheClientArea) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  Rect before;
  ASSERT_TRUE(GetClientRect(w, &before));
  const MenuHandle bar = FileEditBar();
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  Rect after;
  ASSERT_TRUE(GetClientRect(w, &after));
  EXPECT_EQ(after.Height(), before.Height() - kMenuBarHeight);
  // The bar lies between the caption and the client area.
  Rect window;
  GetWindowRect(w, &window);
  // These are the frame's insets without a bar. The title rectangles are relative to the window's
  // corner, so the first one starts exactly at the top inset.
  const Rect in = NonClientInsets(kWsOverlappedWindow, 0);
  const auto titles = MenuBarItemRects(w);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0].top, in.top);
  EXPECT_EQ(titles[0].bottom, in.top + kMenuBarHeight);
  EXPECT_EQ(titles[1].left, titles[0].right);
  EXPECT_GT(titles[0].Width(), 0);
  // Hit testing takes screen coordinates, so the window's corner is added to the title's position.
  const Point onFile{window.left + titles[0].left + 3, window.top + titles[0].top + 3};
  EXPECT_EQ(SendMessageW(w, kWmNcHitTest, 0, PointToLParam(onFile)), kHtMenu);
  Point clientOrigin{0, 0};
  ClientToScreen(w, &clientOrigin);
  EXPECT_EQ(clientOrigin.y, window.top + in.top + kMenuBarHeight);
  // The bar is drawn in the menu bar colour, with its titles on it.
  desk().PumpUntilIdle();
  EXPECT_TRUE(DrawMenuBar(w));
  desk().PumpUntilIdle();
  auto rgb = [](ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  // Near the right end of the bar, well past the two short titles, so the pixel shows bare
  // background.
  const int32_t barRight = int32_t(window.Width()) - in.left - 2;
  EXPECT_EQ(desk().WindowPixel(w, barRight, in.top + 1), rgb(GetSysColor(kColorMenuBar)));
  bool textSeen = false;
  // A single pixel that differs from the bar colour is enough to show that something is drawn in
  // the title.
  for (int32_t x = titles[0].left; x < titles[0].right; ++x)
    for (int32_t y = titles[0].top; y < titles[0].bottom; ++y)
      textSeen |= desk().WindowPixel(w, x, y) != rgb(GetSysColor(kColorMenuBar));
  EXPECT_TRUE(textSeen) << "the File title is drawn";
  if (const char* png = std::getenv("TW_MENU_PNG")) desk().WriteScreenPng(png);
  // Removing the bar gives the pixels back, and the caller keeps the menu.
  ASSERT_TRUE(SetMenu(w, MenuHandle{}));
  ASSERT_TRUE(GetClientRect(w, &after));
  EXPECT_EQ(after.Height(), before.Height());
  EXPECT_TRUE(IsMenu(bar));
  // A bar given back stays with the window and goes with it.
  ASSERT_TRUE(SetMenu(w, bar));
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(bar));
}

TEST_F(MenuBarTest, ChildrenHaveNoBarAndCreationTakesOne) {
  const WindowHandle top = MakeWindow(50, 50, 300, 200);
  const WindowHandle child = MakeChild(top, 0, 0, 50, 50);
  const MenuHandle bar = FileEditBar();
  // The refused call does not attach the bar, so the same handle can be given to a new window
  // below.
  EXPECT_FALSE(SetMenu(child, bar));
  EXPECT_EQ(GetLastError(), kErrorChildWindowMenu);
  EXPECT_FALSE(SetMenu(top, MenuFromParam(0x1234)));
  EXPECT_EQ(GetLastError(), kErrorInvalidMenuHandle);
  // For a top-level window the menu parameter of the creation call is the bar itself, and the
  // window owns it from then on.
  const WindowHandle withBar =
      CreateWindowExW(0, u"TestWindow", u"Bar", kWsOverlappedWindow, 10, 10, 300, 200, {},
                      MenuToParam(bar), nullptr, nullptr);
  ASSERT_TRUE(withBar);
  EXPECT_EQ(GetMenu(withBar), bar);
  Rect client, adjusted{0, 0, 100, 100};
  GetClientRect(withBar, &client);
  ASSERT_TRUE(AdjustWindowRectEx(&adjusted, kWsOverlappedWindow, true, 0));
  Rect plain{0, 0, 100, 100};
  AdjustWindowRectEx(&plain, kWsOverlappedWindow, false, 0);
  EXPECT_EQ(adjusted.Height(), plain.Height() + kMenuBarHeight);
  // The frame takes plain.Height() - 100 pixels, since plain was grown from a client height of
  // 100. What is left of the 200 also loses the height of the bar.
  EXPECT_EQ(client.Height(), 200 - (plain.Height() - 100) - kMenuBarHeight);
  DestroyWindow(withBar);
  EXPECT_FALSE(IsMenu(bar));
  DestroyWindow(top);
}

}  // namespace menus_test

namespace menus_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::InOrder;
using twtest::Log;
// Real popups, for the script to drive.
class PopupMenuTest : public twtest::DeskTest {
 protected:
  // The base class sets up the desk first, as desk() is used right after it.
  void SetUp() override {
    DeskTest::SetUp();
    desk().UseRealDialogs();
  }
};

// There are four entries: Alpha at position 0, a separator at 1, Beta at 2 and the greyed Gamma at
// 3. Ids and positions differ, so mixing them up shows in the tests.
MenuHandle ThreeItems() {
  const MenuHandle m = CreatePopupMenu();
  AppendMenuW(m, kMfString, 1, u"&Alpha");
  AppendMenuW(m, kMfSeparator, 0, u"");
  AppendMenuW(m, kMfString, 2, u"&Beta\tCtrl+B");
  AppendMenuW(m, kMfString | kMfGrayed, 3, u"&Gamma");
  return m;
}

TEST_F(PopupMenuTest, KeysMoveOverSeparatorsAndEnterChooses) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  const MenuHandle m = ThreeItems();
  struct Case {
    InputScript keys;
    uint32_t chosen;
  };
  std::vector<Case> cases;
  // Nothing is highlighted at first, so the first Down reaches Alpha. The second skips the
  // separator to Beta, and Enter returns 2.
  cases.push_back({InputScript().Key(kVkDown).Key(kVkDown).Key(kVkReturn), 2});
  cases.push_back({InputScript().Key(kVkDown).Key(kVkReturn), 1});
  // Up with no highlight starts at the last item, Gamma. Enter on a greyed item leaves the menu
  // open, so the Escape is what ends the call with 0.
  cases.push_back({InputScript().Key(kVkUp).Key(kVkReturn).Key(kVkEscape), 0});  // greyed
  // Three times Up goes Gamma, Beta, Alpha, again skipping the separator, so Enter returns 1.
  cases.push_back({InputScript().Key(kVkUp).Key(kVkUp).Key(kVkUp).Key(kVkReturn), 1});
  cases.push_back({InputScript().Key('B'), 2});
  // A greyed item's letter chooses nothing and keeps the menu open, so without the Escape the call
  // would go on waiting.
  cases.push_back({InputScript().Key('G').Key(kVkEscape), 0});
  cases.push_back({InputScript().Key(kVkEscape), 0});
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // TrackPopupMenu does not return until the menu closes, so its keys have to be queued
    // beforehand.
    desk().Play(cases[i].keys);
    EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd | kTpmNoNotify, 150, 150, 0, w, nullptr),
              cases[i].chosen);
    desk().RunScript(InputScript());  // the last key's release
    EXPECT_TRUE(desk().ScriptDone());
    EXPECT_FALSE(ActivePopupMenuWindow());
  }
  DestroyMenu(m);
  DestroyWindow(w);
}

TEST_F(PopupMenuTest, TheMouseChoosesAndAClickOutsideDismisses) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  const MenuHandle m = ThreeItems();
  // Items are 20 pixels high below a 1-pixel border: Beta is the third row
  // after an 8-pixel separator.
  WindowHandle shown;
  uint32_t seenPixel = 0;
  // The popup opens at 150, so Beta's row starts at 150 + 1 + 20 + 8 = 179 and the pointer at 184
  // is 5 pixels into it. The pixel is read in the popup's own coordinates, at row 31, left of the
  // text.
  desk().Play(InputScript()
                  .MoveTo(160, 150 + 1 + 20 + 8 + 5)
                  .Check([&] {
                    shown = ActivePopupMenuWindow();
                    seenPixel = desk().WindowPixel(shown, 10, 1 + 20 + 8 + 2);
                  })
                  .Click());
  Log().entries.clear();
  // Without kTpmNoNotify the owner is told about the menu, which the log checks below need.
  EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd, 150, 150, 0, w, nullptr), 2u);
  ASSERT_TRUE(shown);
  // The popup's window is gone by the time the call returns, so its handle was saved while it was
  // open.
  EXPECT_FALSE(IsWindow(shown));
  const ColorRef hilite = GetSysColor(kColorMenuHilight);
  EXPECT_EQ(seenPixel, ((hilite & 0xFF) << 16) | (hilite & 0xFF00) | ((hilite >> 16) & 0xFF))
      << "the item under the pointer is highlighted";
  ASSERT_GE(Log().Count(kWmInitMenuPopup), 1u);
  EXPECT_EQ(MenuFromParam(Log().Of(kWmInitMenuPopup)[0].wParam), m);
  EXPECT_GE(Log().Count(kWmMenuSelect), 1u);
  // Outside: nothing chosen. A greyed item under a click: nothing either.
  desk().Play(InputScript().ClickAt(20, 20));
  EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd | kTpmNoNotify, 150, 150, 0, w, nullptr), 0u);
  // Gamma's row starts at 199, so 204 lands in it. The click does not close the menu, and the
  // Escape does.
  desk().Play(InputScript().ClickAt(160, 150 + 1 + 20 + 8 + 20 + 5).Key(kVkEscape));
  EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd | kTpmNoNotify, 150, 150, 0, w, nullptr), 0u);
  // Without TPM_RETURNCMD the choice is posted as a command.
  desk().Play(InputScript().Key(kVkDown).Key(kVkReturn));
  Log().entries.clear();
  EXPECT_EQ(TrackPopupMenu(m, kTpmNoNotify, 150, 150, 0, w, nullptr), 1u);
  // The command is posted and not sent, so it reaches the window once the queue is pumped.
  desk().PumpUntilIdle();
  ASSERT_EQ(Log().Count(kWmCommand), 1u);
  EXPECT_EQ(Log().Of(kWmCommand)[0].wParam, MakeWParam(1, 0));
  DestroyMenu(m);
  DestroyWindow(w);
}

TEST_F(PopupMenuTest, AlignmentPutsTheNamedCornerAtThePoint) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  const MenuHandle m = ThreeItems();
  struct Case {
    uint32_t flags;
    bool right, bottom;
  };
  const Case cases[] = {{kTpmLeftAlign | kTpmTopAlign, false, false},
                        {kTpmRightAlign, true, false},
                        {kTpmBottomAlign, false, true},
                        {kTpmRightAlign | kTpmBottomAlign, true, true}};
  // The point is the same for each case, so the edge named by the flags must lie at 600 and at
  // 500. With both flags set the popup's lower right corner is there, and without them its upper
  // left.
  for (const Case& c : cases) {
    Rect r;
    // The rectangle can be read just while the popup is open, so a check takes it before Escape
    // closes the menu.
    desk().Play(
        InputScript().Check([&] { GetWindowRect(ActivePopupMenuWindow(), &r); }).Key(kVkEscape));
    TrackPopupMenu(m, c.flags | kTpmReturnCmd | kTpmNoNotify, 600, 500, 0, w, nullptr);
    EXPECT_EQ(c.right ? r.right : r.left, 600) << c.flags;
    EXPECT_EQ(c.bottom ? r.bottom : r.top, 500) << c.flags;
  }
  DestroyMenu(m);
  DestroyWindow(w);
}

MenuHandle FileBar() {
  const MenuHandle bar = CreateMenu();
  const MenuHandle file = CreatePopupMenu();
  AppendMenuW(file, kMfString, 10, u"&New");
  AppendMenuW(file, kMfString | kMfGrayed, 11, u"&Close");
  AppendMenuW(file, kMfString, 12, u"&Save");
  AppendMenuW(bar, kMfPopup, MenuToParam(file), u"&File");
  return bar;
}

TEST_F(PopupMenuTest, FileThenAnItemFromTheBar) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const MenuHandle bar = FileBar();
  ASSERT_TRUE(SetMenu(w, bar));
  desk().PumpUntilIdle();
  Rect wr;
  GetWindowRect(w, &wr);
  const Rect file = MenuBarItemRects(w)[0];
  // A screen point 5 pixels inside the File title, which is given relative to the window.
  const int32_t fx = wr.left + file.left + 5, fy = wr.top + file.top + 5;
  // The popup opens under the title: rows of 20 below a 1-pixel border.
  const int32_t top = wr.top + file.bottom + 1;
  struct Case {
    int32_t row;  // the item clicked
    bool command;
    uint32_t id;
  };
  // A click lands 5 pixels into its row: row 2 is at top + 45 and gives Save's 12. Row 1 is the
  // greyed Close, which sends nothing and leaves the menu open for the script's Escape.
  const Case cases[] = {{2, true, 12}, {1, false, 0}, {0, true, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Log().entries.clear();
    InputScript script;
    script.ClickAt(fx, fy).ClickAt(fx, top + c.row * kMenuItemHeight + 5);
    if (!c.command) script.Key(kVkEscape);
    desk().RunScript(script);
    // The window hears of the bar first and of the popup after it. WM_INITMENU carries the bar's
    // handle, WM_INITMENUPOPUP the submenu's.
    EXPECT_TRUE(InOrder(Log().To(w), {kWmInitMenu, kWmInitMenuPopup}));
    EXPECT_EQ(MenuFromParam(Log().Of(kWmInitMenu)[0].wParam), bar);
    EXPECT_EQ(MenuFromParam(Log().Of(kWmInitMenuPopup)[0].wParam), GetSubMenu(bar, 0));
    const auto commands = Log().Of(kWmCommand);
    ASSERT_EQ(commands.size(), c.command ? 1u : 0u);
    if (c.command) {
      EXPECT_EQ(commands[0].wParam, MakeWParam(int32_t(c.id), 0));
      EXPECT_EQ(commands[0].lParam, 0);
    }
  }
  // Alt with the title's mnemonic opens it too; then the item's letter.
  Log().entries.clear();
  desk().RunScript(InputScript().Chord({kVkMenu, 'F'}).Key('S'));
  EXPECT_TRUE(InOrder(Log().To(w), {kWmInitMenu, kWmInitMenuPopup, kWmCommand}));
  ASSERT_EQ(Log().Count(kWmCommand), 1u);
  EXPECT_EQ(LoWord(Log().Of(kWmCommand)[0].wParam), 12u);
  DestroyWindow(w);
}

}  // namespace menus_test

namespace menus_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;
using SystemKeysTest = twtest::DeskTest;

TEST_F(SystemKeysTest, TheSystemMenuIsTheWindowsOwnCopy) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const MenuHandle m = GetSystemMenu(w, false);
  ASSERT_TRUE(IsMenu(m));
  // Asking again gives the same handle, so changes made to the copy last until it is reset.
  EXPECT_EQ(GetSystemMenu(w, false), m);
  EXPECT_EQ(GetMenuItemCount(m), 7);
  EXPECT_EQ(GetMenuItemID(m, 6), kScClose);
  EXPECT_EQ(GetMenuState(m, kScMove, kMfByCommand), 0u);
  // Leaves a mark on the copy: with one of its seven items gone, the full count further down
  // proves that the menu was built anew.
  ASSERT_TRUE(DeleteMenu(m, kScSize, kMfByCommand));
  // With true the window's copy is thrown away and null is returned. The old handle dies with it,
  // so callers must ask again for the new one.
  EXPECT_FALSE(GetSystemMenu(w, true));
  EXPECT_FALSE(IsMenu(m));
  const MenuHandle fresh = GetSystemMenu(w, false);
  EXPECT_EQ(GetMenuItemCount(fresh), 7);
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(fresh));
}

TEST_F(SystemKeysTest, CtrlF4AndCtrlF6GoToTheActiveMdiChild) {
  const WindowHandle frame = MakeWindow(100, 100, 400, 300);
  const uint32_t clientStyle = kWsChild | kWsVisible | kWsClipChildren;
  const WindowHandle client = CreateWindowExW(0, u"MDICLIENT", u"", clientStyle, 0, 0, 300, 200,
                                              frame, 1, nullptr, nullptr);
  // This second client stays without children, to show that the keys are left alone when there is
  // no active child.
  const WindowHandle empty = CreateWindowExW(0, u"MDICLIENT", u"", clientStyle, 300, 0, 50, 50,
                                             frame, 2, nullptr, nullptr);
  const WindowHandle active =
      CreateWindowExW(kWsExMdiChild, u"TestWindow", u"Doc", kWsChild | kWsVisible | kWsCaption, 10,
                      10, 100, 100, client, 0, nullptr, nullptr);
  ASSERT_TRUE(active);
  // The hook captures this by reference, so each case can aim the translation at another client
  // without installing a new hook.
  WindowHandle translating = client;
  Log().answer = [&](WindowHandle h, uint32_t m, WParam wp, LParam lp) -> std::optional<LResult> {
    if (m == kWmKeyDown || m == kWmSysKeyDown) {
      Msg msg;
      msg.hwnd = h;
      msg.message = m;
      msg.wParam = wp;
      msg.lParam = lp;
      if (TranslateMDISysAccel(translating, msg)) return LResult(0);
    }
    // Answers the child's system commands here. Otherwise the close command from the first case
    // could destroy the child that the later cases need.
    if (h == active && m == kWmSysCommand) return LResult(0);  // keep the child
    return std::nullopt;
  };
  struct Case {
    InputScript keys;
    WindowHandle client;
    std::vector<WParam> commands;
  };
  std::vector<Case> cases;
  cases.push_back({InputScript().Chord({kVkControl, kVkF4}), client, {kScClose}});
  cases.push_back({InputScript().Chord({kVkControl, kVkF6}), client, {kScNextWindow}});
  cases.push_back({InputScript().Chord({kVkControl, kVkShift, kVkF6}), client, {kScPrevWindow}});
  cases.push_back({InputScript().Key(kVkF4), client, {}});
  cases.push_back({InputScript().Chord({kVkControl, kVkF4}), empty, {}});
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    translating = cases[i].client;
    // Keys go to the window with the focus, so each case starts with it on the frame, whatever the
    // case before did.
    SetFocus(frame);
    Log().entries.clear();
    desk().RunScript(cases[i].keys);
    std::vector<WParam> commands;
    for (const auto& e : Log().Of(kWmSysCommand))
      if (e.window == active) commands.push_back(e.wParam);
    EXPECT_EQ(commands, cases[i].commands);
  }
  Log().answer = nullptr;
  DestroyWindow(frame);
}

}  // namespace menus_test

namespace menus_test {

using namespace platform;
using twtest::Log;
using ThemeTest = twtest::DeskTest;

TEST_F(ThemeTest, ColourChangesReachTopLevelWindowsAndThemeChangesEveryWindow) {
  const WindowHandle a = MakeWindow(10, 10, 200, 100);
  const WindowHandle b = MakeWindow(50, 50, 200, 100);
  const WindowHandle child = MakeChild(a, 0, 0, 20, 20);
  Log().entries.clear();
  const int32_t index = kColorMenuBar;
  // System colours are shared by all windows, so the old value is kept and put back before the
  // test ends.
  const ColorRef old = GetSysColor(kColorMenuBar), red = Rgb(255, 0, 0);
  ASSERT_TRUE(SetSysColors(1, &index, &red));
  auto windowsOf = [](uint32_t message) {
    std::vector<WindowHandle> out;
    for (const auto& e : Log().Of(message)) out.push_back(e.window);
    return out;
  };
  const auto told = windowsOf(kWmSysColorChange);
  // Exactly the two top-level windows a and b are told. The child is looked for by name below.
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(std::find(told.begin(), told.end(), child), told.end()) << "top-level windows only";
  ASSERT_TRUE(SetSysColors(1, &index, &old));
  // Putting the colour back told the windows again, so the log is emptied before the theme change
  // is measured.
  Log().entries.clear();
  BroadcastThemeChanged();
  const auto themed = windowsOf(kWmThemeChanged);
  EXPECT_EQ(themed.size(), 3u);
  for (WindowHandle h : {a, b, child})
    EXPECT_NE(std::find(themed.begin(), themed.end(), h), themed.end());
  // A theme change must not pass for a colour change as well.
  EXPECT_EQ(Log().Count(kWmSysColorChange), 0u);
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace menus_test

namespace menus_test {

using namespace platform;
using MessageBoxTest = twtest::DeskTest;

TEST_F(MessageBoxTest, AQueuedAnswerIsReturnedAndLogged) {
  const WindowHandle w = MakeWindow(10, 10, 200, 100);
  // Answers are queued before the box is asked for, because MessageBoxW takes one and returns at
  // once without waiting for input.
  desk().Dialogs().QueueBox(kIdNo);
  EXPECT_EQ(MessageBoxW(w, u"Save changes?", u"Tintwell", kMbYesNoCancel | kMbIconQuestion), kIdNo);
  ASSERT_EQ(desk().Dialogs().Boxes().size(), 1u);
  const MessageBoxRequest& box = desk().Dialogs().Boxes()[0];
  EXPECT_EQ(box.owner, w);
  EXPECT_EQ(box.text, u"Save changes?");
  EXPECT_EQ(box.caption, u"Tintwell");
  EXPECT_EQ(box.type, kMbYesNoCancel | kMbIconQuestion);
  // An answer that is none of the box's buttons: Cancel, or the default.
  desk().Dialogs().QueueBox(kIdRetry);
  // Retry is not among Yes, No and Cancel, so the call falls back to Cancel. The empty caption is
  // logged as "Error".
  EXPECT_EQ(MessageBoxW(w, u"x", u"", kMbYesNoCancel), kIdCancel);
  EXPECT_EQ(desk().Dialogs().Boxes().back().caption, u"Error");
  desk().Dialogs().QueueBox(kIdOk);
  // OK is not a button here and there is no Cancel to fall back to, so the default is used: the
  // second button, No.
  EXPECT_EQ(MessageBoxW(w, u"x", u"c", kMbYesNo | kMbDefButton2), kIdNo);
  // An empty queue gives the default, allowed here.
  desk().Dialogs().AllowDefaultBoxes();
  EXPECT_EQ(MessageBoxW(w, u"x", u"c", kMbOkCancel | kMbDefButton2), kIdCancel);
  EXPECT_TRUE(desk().Dialogs().Problems().empty());
  DestroyWindow(w);
}

TEST(MessageBoxButtons, EachTypeHasItsButtonsAndDefault) {
  struct Case {
    uint32_t type;
    int32_t count;
    int32_t defaultId;
  };
  // A default button beyond the last one falls back to the first, as in the one-button box asked
  // for its third. Otherwise the number counts from the left: the third of Abort, Retry, Ignore is
  // Ignore.
  const Case cases[] = {{kMbOk, 1, kIdOk},
                        {kMbOk | kMbDefButton3, 1, kIdOk},
                        {kMbOkCancel | kMbDefButton2, 2, kIdCancel},
                        {kMbAbortRetryIgnore | kMbDefButton3, 3, kIdIgnore},
                        {kMbYesNoCancel, 3, kIdYes},
                        {kMbYesNo | kMbDefButton2, 2, kIdNo},
                        {kMbRetryCancel, 2, kIdRetry}};
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBoxButtons(c.type).count, c.count) << c.type;
    EXPECT_EQ(MessageBoxDefault(c.type), c.defaultId) << c.type;
  }
  // Beeps are counted.
  const uint64_t beeps = MessageBeepCount();
  EXPECT_TRUE(MessageBeep(kMbIconExclamation));
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST(DialogQueueTeardown, UnansweredBoxesAndUnusedAnswersAreProblems) {
  platform::testing::DialogQueue q;
  // Nothing is queued, so the box gets its default, OK, and is noted as a problem.
  EXPECT_EQ(q.AnswerMessageBox({WindowHandle{}, u"a", u"b", kMbOkCancel}), kIdOk);
  q.QueueBox(kIdYes);
  // One problem is the box nobody answered, the other is the Yes that no box took.
  EXPECT_EQ(q.Problems().size(), 2u);
  // Allowing defaults also clears a box that was answered earlier, but the unused Yes still
  // counts.
  q.AllowDefaultBoxes();
  EXPECT_EQ(q.Problems().size(), 1u);
}

}  // namespace menus_test

namespace menus_test {

using namespace platform;
using twtest::InOrder;
using twtest::Log;
using ChooseMenuTest = twtest::DeskTest;

TEST_F(ChooseMenuTest, ClicksATitleThenTheItemAsShown) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  const MenuHandle bar = CreateMenu();
  const MenuHandle file = CreatePopupMenu();
  AppendMenuW(file, kMfString, 10, u"&New");
  AppendMenuW(bar, kMfPopup, MenuToParam(file), u"&File");
  ASSERT_TRUE(SetMenu(w, bar));
  // The menu gains its last items only as it opens.
  Log().answer = [&](WindowHandle, uint32_t m, WParam wp, LParam) -> std::optional<LResult> {
    // The count is the guard: File has one item before its first opening and three after it, so a
    // further WM_INITMENUPOPUP adds nothing twice.
    if (m == kWmInitMenuPopup && MenuFromParam(wp) == file && GetMenuItemCount(file) == 1) {
      AppendMenuW(file, kMfSeparator, 0, u"");
      AppendMenuW(file, kMfString, 12, u"&Save\tCtrl+S");
    }
    return std::nullopt;
  };
  desk().PumpUntilIdle();
  Log().entries.clear();
  // The path names items as the user sees them, without marker or shortcut, so "Save" finds
  // "&Save\tCtrl+S". The item does not exist until File opens, so it has to be looked up in the
  // open menu.
  ASSERT_TRUE(desk().ChooseMenu(w, u"File/Save"));
  desk().RunScript({});
  EXPECT_TRUE(InOrder(Log().To(w), {kWmInitMenu, kWmInitMenuPopup, kWmCommand}));
  ASSERT_EQ(Log().Count(kWmCommand), 1u);
  EXPECT_EQ(Log().Of(kWmCommand)[0].wParam, MakeWParam(12, 0));
  // The bar has no Edit title, so the call fails instead of choosing something else.
  EXPECT_FALSE(desk().ChooseMenu(w, u"Edit/Undo"));
  Log().answer = nullptr;
  DestroyWindow(w);
}

}  // namespace menus_test

namespace menus_test {

using namespace platform;

TEST(FocusRect, DrawingTwiceRestoresAndOnlyTheEdgeChanges) {
  const DcHandle dc = CreateCompatibleDC(DcHandle{});
  const BitmapHandle bmp = CreateCompatibleBitmap(dc, 12, 10);
  // The earlier bitmap is kept so that it can be selected again before the cleanup, as GDI does
  // not delete a bitmap still selected into a DC.
  const auto old = SelectObject(dc, bmp);
  const BrushHandle white = CreateSolidBrush(Rgb(255, 255, 255));
  FillRect(dc, Rect{0, 0, 12, 10}, white);
  // Right and bottom are exclusive, so the rectangle covers columns 2 to 9 and rows 2 to 7. Its
  // edge has 2 * 8 + 2 * 4 = 24 pixels.
  const Rect r{2, 2, 10, 8};
  ASSERT_TRUE(DrawFocusRect(dc, r));
  int32_t dark = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const bool edge =
          r.Contains(x, y) && (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1);
      const bool black = GetPixel(dc, x, y) == Rgb(0, 0, 0);
      if (edge && black) ++dark;
      // The dots follow the parity of x + y: (2, 2) turns black and (3, 2) stays white. Inside and
      // outside the edge nothing may change.
      EXPECT_EQ(black, edge && ((x + y) & 1) == 0) << x << "," << y;
    }
  EXPECT_EQ(dark, 12) << "half of the 24 edge pixels";
  // Drawing inverts the same pixels again, so a second call with the same rectangle erases the
  // first. Callers have to pass exactly the same rectangle for that.
  ASSERT_TRUE(DrawFocusRect(dc, r));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(GetPixel(dc, x, y), Rgb(255, 255, 255));
  // An empty rectangle has no edge to draw and still counts as success.
  EXPECT_TRUE(DrawFocusRect(dc, Rect{}));
  SelectObject(dc, old);
  DeleteObject(white);
  DeleteObject(bmp);
  DeleteDC(dc);
}

}  // namespace menus_test
