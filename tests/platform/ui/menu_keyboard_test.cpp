// Menu mode from the keyboard (F10, Alt alone, Left and Right along the
// bar), cascading submenus, and underlined mnemonics.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/fonts.h"
#include "platform/ui/input.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "window_test_support.h"

namespace menu_keyboard_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::InOrder;
using twtest::Log;

// The four menu handles stay at hand so that tests can compare them with the handle a
// WM_INITMENUPOPUP carries. The bar holds file and edit, and file holds recent. The tests destroy
// just the window, which takes its bar and the submenus with it.
struct Bar {
  MenuHandle bar, file, recent, edit;
};

// File: New, Recent > (One, Two), Save; Edit: Undo, Redo; View (greyed).
Bar MakeBar() {
  Bar b;
  b.bar = CreateMenu();
  b.file = CreatePopupMenu();
  b.recent = CreatePopupMenu();
  b.edit = CreatePopupMenu();
  // The tens digit of an id tells its menu: 10s are File, 20s Edit, 30s Recent, and 40 is the
  // greyed title. A wrong command in a failure message therefore shows at once which menu
  // answered. Recent sits at position 1 of File, which the cascade test relies on.
  AppendMenuW(b.recent, kMfString, 30, u"&One");
  AppendMenuW(b.recent, kMfString, 31, u"&Two");
  AppendMenuW(b.file, kMfString, 10, u"&New");
  AppendMenuW(b.file, kMfPopup, MenuToParam(b.recent), u"&Recent");
  AppendMenuW(b.file, kMfString, 12, u"&Save");
  AppendMenuW(b.edit, kMfString, 20, u"&Undo");
  AppendMenuW(b.edit, kMfString, 21, u"&Redo");
  AppendMenuW(b.bar, kMfPopup, MenuToParam(b.file), u"&File");
  AppendMenuW(b.bar, kMfPopup, MenuToParam(b.edit), u"&Edit");
  AppendMenuW(b.bar, kMfString | kMfGrayed, 40, u"&View");
  return b;
}

// A shown window with the bar above.
class MenuKeyboardTest : public twtest::DeskTest {
 protected:
  WindowHandle WindowWithBar() {
    const WindowHandle w = MakeWindow(100, 100, 400, 300);
    bar_ = MakeBar();
    EXPECT_TRUE(SetMenu(w, bar_.bar));
    // Settles what creating the window and setting its bar left in the queue, so that a test's
    // script starts from an idle desk.
    desk().PumpUntilIdle();
    return w;
  }
  Bar bar_;
};

// Lists command ids in the order they arrived, whichever window got them. Tests clear the log
// before each script, or ids from an earlier script would be counted again.
std::vector<uint16_t> Commands() {
  std::vector<uint16_t> out;
  for (const auto& e : Log().Of(kWmCommand)) out.push_back(LoWord(e.wParam));
  return out;
}

// Lists the popups in the order they opened, taken from the menu handle in wParam. An empty list
// means that no menu dropped at all.
std::vector<MenuHandle> PopupsInitialised() {
  std::vector<MenuHandle> out;
  for (const auto& e : Log().Of(kWmInitMenuPopup)) out.push_back(MenuFromParam(e.wParam));
  return out;
}

TEST_F(MenuKeyboardTest, F10AndAltAloneWalkTheBarAndOpenMenus) {
  const WindowHandle w = WindowWithBar();
  const Bar& b = bar_;
  struct Case {
    const char* name;
    InputScript keys;
    std::vector<uint16_t> commands;
    std::vector<MenuHandle> opened;
  };
  std::vector<Case> cases;
  // F10 selects title 0, Down drops File with New already highlighted, and Enter sends 10.
  cases.push_back(
      {"F10 Down Enter", InputScript().Key(kVkF10).Key(kVkDown).Key(kVkReturn), {10}, {b.file}});
  // Right moves from File to Edit. The first Down drops the menu with Undo highlighted, the second
  // reaches Redo, so Enter sends 21 and File never opens.
  cases.push_back(
      {"Alt alone, Right, Down, Down, Enter",
       InputScript().Key(kVkMenu).Key(kVkRight).Key(kVkDown).Key(kVkDown).Key(kVkReturn),
       {21},
       {b.edit}});
  // Left from title 0 goes round to title 2, View. Down has no menu to drop there, so a single
  // Escape is enough to end menu mode.
  cases.push_back({"F10 Left wraps to the greyed title, which does not open",
                   InputScript().Key(kVkF10).Key(kVkLeft).Key(kVkDown).Key(kVkEscape),
                   {},
                   {}});
  cases.push_back({"F10 then the title's letter",
                   InputScript().Key(kVkF10).Key('E').Key(kVkReturn),
                   {20},
                   {b.edit}});
  // New has no submenu, so Right leaves File for Edit and highlights Undo. Both menus are
  // initialised, in that order, and Enter sends 20.
  cases.push_back({"in a dropped menu Right goes to the next title's menu",
                   InputScript().Chord({kVkMenu, 'F'}).Key(kVkRight).Key(kVkReturn),
                   {20},
                   {b.file, b.edit}});
  cases.push_back({"F10 twice leaves", InputScript().Key(kVkF10).Key(kVkF10), {}, {}});
  cases.push_back({"Alt pressed again leaves", InputScript().Key(kVkMenu).Key(kVkMenu), {}, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log().entries.clear();
    desk().RunScript(c.keys);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(PopupsInitialised(), c.opened);
    // MenuModeTitle gives the index of the selected title, or -1 outside menu mode. A mode left
    // open here would swallow the next case's keys.
    EXPECT_EQ(ui_detail::MenuModeTitle(w), -1) << "menu mode ended";
  }
  // Alt with another key in between is a chord, not menu mode.
  Log().entries.clear();
  desk().RunScript(InputScript().KeyDown(kVkMenu).Key('Q').KeyUp(kVkMenu));
  EXPECT_EQ(Log().Count(kWmInitMenu), 0u);
  // Keys during a drag reach nothing: F10 or Alt pressed while a button is
  // held opens no menu, let go before the button or after it, nor does Alt
  // with a title's letter. (Escapes would leave a menu mode begun.)
  const auto held = [] { return InputScript().MoveTo(300, 250).Press(); };
  const struct {
    const char* name;
    InputScript keys;
  } drags[] = {
      {"F10", held().Key(kVkF10).Release()},
      {"Alt", held().Key(kVkMenu).Release()},
      {"F10 let go after the button", held().KeyDown(kVkF10).Release().KeyUp(kVkF10)},
      {"Alt let go after the button", held().KeyDown(kVkMenu).Release().KeyUp(kVkMenu)},
      {"Alt with a title's letter", held().Chord({kVkMenu, 'E'}).Release()},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.name);
    Log().entries.clear();
    // Key adds to the script it is called on and d is const, so the Escapes go onto a copy.
    InputScript keys = d.keys;
    desk().RunScript(keys.Key(kVkEscape).Key(kVkEscape));
    // This is the telling check: the two Escapes would bring the title back to -1 even if a menu
    // mode had begun, but WM_INITMENU would stay in the log.
    EXPECT_EQ(Log().Count(kWmInitMenu), 0u);
    EXPECT_EQ(ui_detail::MenuModeTitle(w), -1);
  }
  DestroyWindow(w);
}

TEST_F(MenuKeyboardTest, TheKeyboardHighlightsTheTitleAndEscapeStepsBack) {
  const WindowHandle w = WindowWithBar();
  const Rect title = MenuBarItemRects(w)[1];
  // A ColorRef keeps red in its low byte, while a window pixel has red in bits 16 to 23, so the
  // outer bytes swap: 0x0000FF becomes 0xFF0000.
  auto rgb = [](ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  std::vector<int32_t> titles;
  uint32_t litPixel = 0;
  auto note = [&] { titles.push_back(ui_detail::MenuModeTitle(w)); };
  Log().entries.clear();
  // The checks run between the keys, while menu mode is still on. F10 notes title 0, Right notes
  // 1, Down keeps 1 with a popup up, and the first Escape closes the popup but keeps 1. The last
  // Escape leaves the bar, which the -1 below confirms.
  desk().RunScript(InputScript()
                       .Key(kVkF10)
                       .Check(note)
                       .Key(kVkRight)
                       .Check([&] {
                         note();
                         // Samples one pixel in from the title's corner, where the highlight shows
                         // as plain background.
                         litPixel = desk().WindowPixel(w, title.left + 1, title.top + 1);
                       })
                       .Key(kVkDown)
                       .Check([&] {
                         note();
                         EXPECT_TRUE(ActivePopupMenuWindow());
                       })
                       .Key(kVkEscape)
                       .Check([&] {
                         note();
                         EXPECT_FALSE(ActivePopupMenuWindow())
                             << "the menu closed, the title stays";
                       })
                       .Key(kVkEscape));
  EXPECT_EQ(titles, (std::vector<int32_t>{0, 1, 1, 1}));
  EXPECT_EQ(litPixel, rgb(GetSysColor(kColorMenuHilight)));
  EXPECT_EQ(ui_detail::MenuModeTitle(w), -1);
  EXPECT_TRUE(Commands().empty());
  // The bar is plain again.
  desk().PumpUntilIdle();
  EXPECT_EQ(desk().WindowPixel(w, title.left + 1, title.top + 1), rgb(GetSysColor(kColorMenuBar)));
  DestroyWindow(w);
}

TEST_F(MenuKeyboardTest, CascadesOpenByKeyAndByPointer) {
  const WindowHandle w = WindowWithBar();
  const Bar& b = bar_;
  struct Case {
    const char* name;
    InputScript keys;
    std::vector<uint16_t> commands;
  };
  std::vector<Case> cases;
  // File opens on New, Down reaches Recent, Right opens the cascade on One, Down moves to Two, and
  // Enter sends 31.
  cases.push_back(
      {"Right opens, Down, Enter",
       InputScript().Chord({kVkMenu, 'F'}).Key(kVkDown).Key(kVkRight).Key(kVkDown).Key(kVkReturn),
       {31}});
  cases.push_back({"the letter opens, the next letter chooses",
                   InputScript().Chord({kVkMenu, 'F'}).Key('R').Key('T'),
                   {31}});
  // After Left the highlight is back on Recent in File, so Down reaches Save and Enter sends 12.
  // Had Left closed File as well, no 12 would come.
  cases.push_back(
      {"Left closes the cascade only",
       InputScript().Chord({kVkMenu, 'F'}).Key('R').Key(kVkLeft).Key(kVkDown).Key(kVkReturn),
       {12}});
  cases.push_back(
      {"Escape closes the cascade, then the menu, then the bar",
       InputScript().Chord({kVkMenu, 'F'}).Key('R').Key(kVkEscape).Key(kVkEscape).Key(kVkEscape),
       {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log().entries.clear();
    desk().RunScript(c.keys);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(ui_detail::MenuModeTitle(w), -1);
  }
  // The cascade's WM_INITMENUPOPUP names the item's position in its parent.
  Log().entries.clear();
  desk().RunScript(
      InputScript().Chord({kVkMenu, 'F'}).Key('R').Key(kVkEscape).Key(kVkEscape).Key(kVkEscape));
  const auto inits = Log().Of(kWmInitMenuPopup);
  // Stops the test here if the cascade did not open, since inits[1] is read next. Entry 0 is File,
  // entry 1 is Recent.
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(MenuFromParam(inits[1].wParam), b.recent);
  EXPECT_EQ(LoWord(uintptr_t(inits[1].lParam)), 1u);
  // By pointer: resting on Recent opens it to the right; a click on Two.
  Rect wr;
  GetWindowRect(w, &wr);
  const Rect file = MenuBarItemRects(w)[0];
  Rect recentItem, cascade;
  Log().entries.clear();
  // Item positions are known once a popup is on screen, so each Check works out the next target
  // and queues the following step with PlayNext. The rectangles are captured by reference and read
  // after RunScript returns.
  desk().RunScript(InputScript().ClickAt(wr.left + file.left + 5, wr.top + file.top + 5).Check([&] {
    recentItem = ActivePopupMenuItemRect(1);
    desk().PlayNext(InputScript().MoveTo(recentItem.left + 10, recentItem.top + 5).Check([&] {
      GetWindowRect(ActivePopupMenuWindow(), &cascade);
      if (const char* png = std::getenv("TW_CASCADE_PNG")) desk().WriteScreenPng(png);
      // The active popup is now the cascade, so index 1 means Two here, while the same index meant
      // Recent one step earlier.
      const Rect two = ActivePopupMenuItemRect(1);
      desk().PlayNext(InputScript().MoveTo(two.left + 5, two.top + 5).Click());
    }));
  }));
  EXPECT_EQ(cascade.left, recentItem.right) << "the cascade opens beside its item";
  // The cascade starts one pixel higher because of its 1-pixel border, which puts its first row
  // level with Recent.
  EXPECT_EQ(cascade.top, recentItem.top - 1);
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{31}));
  DestroyWindow(w);
}

TEST_F(MenuKeyboardTest, PopupsUnderlineMnemonics) {
  desk().UseRealDialogs();
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  const MenuHandle m = CreatePopupMenu();
  AppendMenuW(m, kMfString, 1, u"&Wide");
  AppendMenuW(m, kMfString, 2, u"Wid&e");
  // Where the underline row lies: under the baseline of the menu font.
  const DcHandle dc = CreateCompatibleDC(DcHandle{});
  SelectObject(dc, GetStockObject(StockObject::kDefaultGuiFont));
  TextMetric tm;
  ASSERT_TRUE(GetTextMetrics(dc, tm));
  // The width of "Wid" tells where the e begins and the width of "W" where the first underline
  // ends, both counted from the text's start at column 20.
  Size wid{}, w1{};
  GetTextExtentPoint32(dc, u"Wid", &wid);
  GetTextExtentPoint32(dc, u"W", &w1);
  DeleteDC(dc);
  auto rgb = [](ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  const uint32_t text = rgb(GetSysColor(kColorMenuText));
  std::vector<std::vector<bool>> rows(2);
  // Play queues the script and TrackPopupMenu below runs it, so this must come first. By the time
  // the call returns, Escape has closed the popup and both rows are filled.
  desk().Play(InputScript()
                  .Check([&] {
                    const WindowHandle p = ActivePopupMenuWindow();
                    // With 20-pixel items the sampled row is 1 + 0 + 3 + ascent + 1 = ascent + 5
                    // for the first item and 20 more for the second. "Wide" has no descenders, so
                    // text-coloured pixels in that row belong to the underline. Index x skips the
                    // border column.
                    for (int32_t item = 0; item < 2; ++item) {
                      // Client rows: a 1-pixel border, then 20-pixel items.
                      const int32_t y =
                          1 + item * kMenuItemHeight + (kMenuItemHeight - 13) / 2 + tm.ascent + 1;
                      for (int32_t x = 0; x < 20 + int32_t(wid.cx) + 10; ++x)
                        rows[size_t(item)].push_back(desk().WindowPixel(p, 1 + x, y) == text);
                    }
                  })
                  .Key(kVkEscape));
  TrackPopupMenu(m, kTpmReturnCmd | kTpmNoNotify, 150, 150, 0, w, nullptr);
  auto lit = [](const std::vector<bool>& row, int32_t from, int32_t to) {
    int32_t n = 0;
    for (int32_t x = from; x < to; ++x) n += row[size_t(x)] ? 1 : 0;
    return n;
  };
  // "&Wide": a line under W only; "Wid&e": under the e only.
  EXPECT_EQ(lit(rows[0], 20, 20 + int32_t(w1.cx)), int32_t(w1.cx));
  EXPECT_EQ(lit(rows[0], 20 + int32_t(w1.cx) + 1, int32_t(rows[0].size())), 0);
  EXPECT_EQ(lit(rows[1], 0, 20 + int32_t(wid.cx)), 0);
  EXPECT_GT(lit(rows[1], 20 + int32_t(wid.cx), int32_t(rows[1].size())), 0);
  DestroyMenu(m);
  DestroyWindow(w);
}

TEST_F(MenuKeyboardTest, AltWithALetterNoTitleHasBeeps) {
  const WindowHandle w = WindowWithBar();
  // The count runs on across tests, so the difference is what matters.
  const uint64_t beeps = MessageBeepCount();
  Log().entries.clear();
  desk().RunScript(InputScript().Chord({kVkMenu, 'Z'}));
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  EXPECT_EQ(Log().Count(kWmInitMenu), 0u);
  // The keyboard menu is one WM_SYSCOMMAND away: SC_KEYMENU with no letter.
  Log().entries.clear();
  // The keys are queued before the message is sent, so that they are waiting when menu mode
  // starts. Down then drops File and Enter sends New's 10.
  desk().Play(InputScript().Key(kVkDown).Key(kVkReturn));
  SendMessageW(w, kWmSysCommand, kScKeyMenu, 0);
  desk().RunScript(InputScript());
  EXPECT_TRUE(InOrder(Log().To(w), {kWmInitMenu, kWmInitMenuPopup, kWmCommand}));
  EXPECT_EQ(Commands(), (std::vector<uint16_t>{10}));
  DestroyWindow(w);
}

}  // namespace menu_keyboard_test
