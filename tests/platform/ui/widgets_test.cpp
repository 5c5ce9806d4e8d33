// The widget kit: buttons, labels, edit lines and lists, and the dialog
// keys that move between them.
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/dialogs/modal_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message_box.h"
#include "platform/ui/system_metrics.h"
#include "widget_test_support.h"

namespace widgets_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;

using twtest::NoteList;

class WidgetTest : public twtest::WidgetDeskTest {};

TEST_F(WidgetTest, AButtonClicksOnAReleaseInsideOrOnSpace) {
  const WindowHandle b = Control(kButtonClass, u"&Go", kWsTabStop, 10, 10, 75, 23, 7);
  ASSERT_TRUE(b);
  struct Case {
    const char* name;
    InputScript script;
    size_t clicks;
  };
  // Mouse scripts take screen points, hence At. The button is 75 by 23, so (200, 100) from its
  // corner lies well outside it.
  const Point in = At(b, 10, 10), out = At(b, 200, 100);
  std::vector<Case> cases;
  cases.push_back({"click", InputScript().ClickAt(in.x, in.y), 1});
  cases.push_back({"press, leave, release",
                   InputScript().MoveTo(in.x, in.y).Press().MoveTo(out.x, out.y).Release(), 0});
  cases.push_back(
      {"press, leave, come back, release",
       InputScript().MoveTo(in.x, in.y).Press().MoveTo(out.x, out.y).MoveTo(in.x, in.y).Release(),
       1});
  // This case presses no mouse button, so it relies on the focus the earlier clicks gave the
  // control. The order of the cases matters.
  cases.push_back({"space", InputScript().Key(kVkSpace), 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so Notes holds only what this script caused.
    Log().entries.clear();
    desk().RunScript(c.script);
    // The count form of the list: c.clicks copies of the same pair, so 0 gives an empty list and a
    // stray notification fails the case too.
    EXPECT_EQ(Notes(), NoteList(c.clicks, {7, kBnClicked}));
    EXPECT_EQ(desk().Focus(), b) << "a press takes the focus";
  }
  // Pushed while the mouse holds it.
  uint32_t state = 0;
  // The state is read from inside the script, between press and release, because the button is no
  // longer pushed once RunScript returns.
  desk().RunScript(InputScript()
                       .MoveTo(in.x, in.y)
                       .Press()
                       .Check([&] { state = uint32_t(SendMessageW(b, kBmGetState, 0, 0)); })
                       .Release());
  EXPECT_TRUE(state & kBstPushed);
  // The dialog code marks a push button that is not the default one, which is what the dialog keys
  // go by when they choose what Enter presses.
  EXPECT_EQ(SendMessageW(b, kWmGetDlgCode, 0, 0), LResult(kDlgcButton | kDlgcUndefPushButton));
  // A disabled button takes no click; BM_CLICK on an enabled one does.
  EnableWindow(b, false);
  Log().entries.clear();
  desk().RunScript(InputScript().ClickAt(in.x, in.y));
  EXPECT_TRUE(Notes().empty());
  EnableWindow(b, true);
  SendMessageW(b, kBmClick, 0, 0);
  // The log was last emptied before the click on the disabled button, so the single entry here
  // comes from BM_CLICK alone.
  EXPECT_EQ(Notes(), NoteList(1, {7, kBnClicked}));
}

TEST_F(WidgetTest, AButtonIsDrawnRaisedWithItsLabel) {
  const WindowHandle b = Control(kButtonClass, u"OK", 0, 10, 10, 75, 23, 1);
  desk().PumpUntilIdle();
  // Swaps red and blue, since a ColorRef keeps red in the low byte and the desk's pixels keep it
  // in the high one: 0x332211 becomes 0x112233.
  auto rgb = [](ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  EXPECT_EQ(desk().Pixel(b, 0, 0), rgb(GetSysColor(kColorBtnHighlight)));
  // The last pixel of a 75 by 23 button, as both coordinates count from 0.
  EXPECT_EQ(desk().Pixel(b, 74, 22), rgb(GetSysColor(kColor3dDkShadow)));
  bool text = false;
  // The scan stays clear of the raised edges, whose colours also differ from the face. One
  // differing pixel is enough, so the test does not depend on the shapes of the letters.
  for (int32_t x = 20; x < 55; ++x)
    for (int32_t y = 5; y < 18; ++y)
      text |= desk().Pixel(b, x, y) != rgb(GetSysColor(kColorBtnFace));
  EXPECT_TRUE(text);
  // Saves the screen for a person to look at when the variable names a file. No check depends on
  // it.
  if (const char* png = std::getenv("TW_WIDGET_PNG")) desk().WriteScreenPng(png);
}

// One edit line goes through all the cases, and each starts from the text and selection the one
// before it left. After "abc", Left puts the caret at 2 and Shift+Home selects 0 to 2; "X" then
// replaces "ab" and leaves "Xc" with the caret at 1. Reordering the cases would change their
// results.
TEST_F(WidgetTest, AnEditLineTypesSelectsAndDeletes) {
  const WindowHandle e = Control(kEditClass, u"", kWsTabStop, 10, 10, 200, 22, 9);
  SetFocus(e);
  // Emptied once here and not inside the loop, because the changes are added up over all the cases
  // afterwards.
  Log().entries.clear();
  struct Case {
    const char* name;
    InputScript keys;
    std::u16string text;
    uint32_t selFrom, selTo;
  };
  std::vector<Case> cases;
  cases.push_back({"typing", InputScript().Text(u"abc"), u"abc", 3, 3});
  cases.push_back({"Shift+Home selects back", InputScript().Key(kVkLeft).Chord({kVkShift, kVkHome}),
                   u"abc", 0, 2});
  cases.push_back({"typing replaces the selection", InputScript().Text(u"X"), u"Xc", 1, 1});
  cases.push_back({"Backspace", InputScript().Key(kVkBack), u"c", 0, 0});
  cases.push_back({"Delete", InputScript().Key(kVkDelete), u"", 0, 0});
  cases.push_back({"End after text",
                   InputScript().Text(u"hello").Key(kVkHome).Key(kVkEnd).Text(u"!"), u"hello!", 6,
                   6});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk().RunScript(c.keys);
    EXPECT_EQ(GetWindowTextW(e), c.text);
    // 99 is no position the cases expect, so a message that leaves the variables alone fails the
    // checks.
    uint32_t from = 99, to = 99;
    SendMessageW(e, kEmGetSel, WParam(&from), LParam(&to));
    EXPECT_EQ(from, c.selFrom);
    EXPECT_EQ(to, c.selTo);
  }
  size_t changes = 0;
  for (const auto& n : Notes()) changes += n == std::pair<uint16_t, uint16_t>{9, kEnChange} ? 1 : 0;
  // Three letters of "abc", one replacement, one Backspace, one Delete and six characters of
  // "hello!" make 12. Moving the caret or selecting adds nothing.
  EXPECT_EQ(changes, 3u + 1u + 1u + 1u + 6u) << "one EN_CHANGE per change of the text";
  // Selection and replacement by message; the limit cuts what is typed.
  SendMessageW(e, kEmSetSel, 0, -1);
  // The range 0 to -1 selects the whole text, so "hello!" is replaced rather than added to.
  SendMessageW(e, kEmReplaceSel, 0, LParam(u"12345"));
  EXPECT_EQ(GetWindowTextW(e), u"12345");
  // Five characters are already there, so a limit of 6 leaves room for the "6", and the "7" and
  // "8" are dropped.
  SendMessageW(e, kEmLimitText, 6, 0);
  desk().RunScript(InputScript().Text(u"678"));
  EXPECT_EQ(GetWindowTextW(e), u"123456");
  // A click places the caret.
  SetWindowTextW(e, u"iiii");
  // x = 2 is close to the left edge, so the caret lands before the first letter and the "w" goes
  // in front.
  desk().RunScript(InputScript().ClickAt(At(e, 2, 10).x, At(e, 2, 10).y).Text(u"w"));
  EXPECT_EQ(GetWindowTextW(e), u"wiiii");
}

// The text is set afresh for each case, but the clipboard carries over: both paste cases insert
// the "xy" that Shift+Delete cut before them. They have to stay behind it.
TEST_F(WidgetTest, AnEditLineCopiesCutsAndPastesWithEveryClipboardKey) {
  const WindowHandle e = Control(kEditClass, u"", kWsTabStop, 10, 10, 200, 22, 9);
  SetFocus(e);
  struct Case {
    const char* name;
    std::u16string before;
    InputScript keys;
    std::u16string after;
    std::u16string clipboard;
  };
  std::vector<Case> cases;
  cases.push_back({"Ctrl+C", u"copy me",
                   InputScript().Chord({kVkControl, 'A'}).Chord({kVkControl, 'C'}), u"copy me",
                   u"copy me"});
  cases.push_back({"Ctrl+Insert", u"ab",
                   InputScript().Chord({kVkShift, kVkLeft}).Chord({kVkControl, kVkInsert}), u"ab",
                   u"b"});
  cases.push_back({"Ctrl+X", u"cut",
                   InputScript().Chord({kVkControl, 'A'}).Chord({kVkControl, 'X'}), u"", u"cut"});
  cases.push_back({"Shift+Delete", u"xy",
                   InputScript().Chord({kVkShift, kVkHome}).Chord({kVkShift, kVkDelete}), u"",
                   u"xy"});
  cases.push_back({"Ctrl+V", u"", InputScript().Chord({kVkControl, 'V'}), u"xy", u"xy"});
  cases.push_back({"Shift+Insert", u"a", InputScript().Key(kVkEnd).Chord({kVkShift, kVkInsert}),
                   u"axy", u"xy"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(e, c.before);
    // Equal ends make an empty selection, which puts the caret after the last character. From
    // there Shift+Left selects the "b" of "ab" and Shift+Home selects all of "xy".
    SendMessageW(e, kEmSetSel, WParam(c.before.size()), LParam(c.before.size()));
    desk().RunScript(c.keys);
    EXPECT_EQ(GetWindowTextW(e), c.after);
    // The clipboard is checked after a paste as well, which must leave its text in place.
    EXPECT_EQ(ReadClipboardText(e), c.clipboard);
  }
  // A paste takes the clipboard's first line only.
  ASSERT_TRUE(WriteClipboardText(e, u"one\r\ntwo"));
  SetWindowTextW(e, u"");
  desk().RunScript(InputScript().Chord({kVkControl, 'V'}));
  EXPECT_EQ(GetWindowTextW(e), u"one");
}

TEST_F(WidgetTest, AListSelectsByClickAndKeyAndScrolls) {
  // The height shows five whole rows, with 2 pixels of edge above and below. Eight items do not
  // fit, so the list has to scroll.
  const WindowHandle l =
      Control(kListBoxClass, u"", kWsTabStop | kLbsNotify, 10, 10, 150, 4 + 5 * kListItemHeight, 4);
  const char16_t* names[] = {u"alpha", u"Beta", u"gamma",   u"bravo",
                             u"delta", u"echo", u"foxtrot", u"golf"};
  for (const char16_t* n : names) SendMessageW(l, kLbAddString, 0, LParam(n));
  EXPECT_EQ(SendMessageW(l, kLbGetCount, 0, 0), 8);
  EXPECT_EQ(SendMessageW(l, kLbGetCurSel, 0, 0), kLbErr);
  // A start of -1 searches from the first item. The match ignores case but needs the whole text,
  // so "BETA" finds item 1 and "bet" finds nothing.
  EXPECT_EQ(SendMessageW(l, kLbFindStringExact, WParam(-1), LParam(u"BETA")), 1);
  EXPECT_EQ(SendMessageW(l, kLbFindStringExact, WParam(-1), LParam(u"bet")), kLbErr);
  char16_t buffer[16] = {};
  // The result is the length without the closing null, 5 for "gamma". The buffer must have room
  // for that null as well.
  EXPECT_EQ(SendMessageW(l, kLbGetText, 2, LParam(buffer)), 5);
  EXPECT_EQ(std::u16string(buffer), u"gamma");
  // Valid indexes run from 0 to 7, so 8 is the first one past the end.
  EXPECT_EQ(SendMessageW(l, kLbGetText, 8, LParam(buffer)), kLbErr);
  struct Case {
    const char* name;
    InputScript script;
    int32_t selected;
    NoteList notes;
  };
  // Past the 2 pixel edge and two whole rows, then 4 pixels into the third row, which is item 2
  // while the list is unscrolled.
  const Point row2 = At(l, 20, 2 + 2 * kListItemHeight + 4);
  std::vector<Case> cases;
  cases.push_back({"click", InputScript().ClickAt(row2.x, row2.y), 2, {{4, kLbnSelChange}}});
  // No position is given, so this acts where the click before it left the pointer. Item 2 is
  // already selected, and only the double click is expected to be reported.
  cases.push_back({"double click", InputScript().DoubleClick(), 2, {{4, kLbnDblClk}}});
  cases.push_back({"Down", InputScript().Key(kVkDown), 3, {{4, kLbnSelChange}}});
  cases.push_back({"End", InputScript().Key(kVkEnd), 7, {{4, kLbnSelChange}}});
  // The search starts after the selected item and wraps: from item 7 it comes round to "Beta" at
  // 1. The next "B" goes on from there to "bravo" at 3.
  cases.push_back({"a letter jumps to the next item with it",
                   InputScript().Text(u"b"),
                   1,
                   {{4, kLbnSelChange}}});
  cases.push_back({"again", InputScript().Text(u"B"), 3, {{4, kLbnSelChange}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log().entries.clear();
    desk().RunScript(c.script);
    EXPECT_EQ(SendMessageW(l, kLbGetCurSel, 0, 0), c.selected);
    EXPECT_EQ(Notes(), c.notes);
  }
  // The view follows the selection; a program's selection sends nothing.
  Log().entries.clear();
  SendMessageW(l, kLbSetCurSel, 7, 0);
  // Five rows show, so the top must be 3 for item 7 to be the last visible one: rows 3 to 7.
  EXPECT_EQ(SendMessageW(l, kLbGetTopIndex, 0, 0), 3);
  EXPECT_TRUE(Notes().empty());
  // The pointer is put over the list before the wheel turns. One notch, 120, is enough to bring
  // the top back from 3 to 0.
  desk().RunScript(InputScript().MoveTo(row2.x, row2.y).Wheel(120));
  EXPECT_EQ(SendMessageW(l, kLbGetTopIndex, 0, 0), 0);
  // Deleting before the selection moves it up; deleting it clears it.
  SendMessageW(l, kLbDeleteString, 0, 0);
  // The wheel moved only the view, so item 7 was still selected. With item 0 gone, the same item
  // is now number 6.
  EXPECT_EQ(SendMessageW(l, kLbGetCurSel, 0, 0), 6);
  SendMessageW(l, kLbSetItemData, 6, 1234);
  EXPECT_EQ(SendMessageW(l, kLbGetItemData, 6, 0), 1234);
  SendMessageW(l, kLbDeleteString, 6, 0);
  EXPECT_EQ(SendMessageW(l, kLbGetCurSel, 0, 0), kLbErr);
  // Six items are left, numbered 0 to 5, so the index that worked a moment ago is now out of
  // range.
  EXPECT_EQ(SendMessageW(l, kLbDeleteString, 6, 0), kLbErr);
  SendMessageW(l, kLbResetContent, 0, 0);
  EXPECT_EQ(SendMessageW(l, kLbGetCount, 0, 0), 0);
}

TEST_F(WidgetTest, DialogKeysMoveTheFocusAndPressButtons) {
  const WindowHandle label = Control(kStaticClass, u"&Name:", 0, 10, 10, 60, 16, -1);
  const WindowHandle edit = Control(kEditClass, u"", kWsTabStop, 80, 10, 150, 22, 3);
  const WindowHandle ok =
      Control(kButtonClass, u"OK", kWsTabStop | kBsDefPushButton, 10, 50, 75, 23, kIdOk);
  const WindowHandle other = Control(kButtonClass, u"&Other", kWsTabStop, 90, 50, 75, 23, 5);
  const WindowHandle off = Control(kButtonClass, u"Off", kWsTabStop, 170, 50, 75, 23, 6);
  EnableWindow(off, false);
  // Tab follows the order in which the controls were made. The label has no tab stop and "Off" is
  // disabled, so forward from "Other" and backward from the edit line both wrap past those two.
  EXPECT_EQ(GetNextDlgTabItem(parent_, edit, false), ok);
  EXPECT_EQ(GetNextDlgTabItem(parent_, other, false), edit)
      << "disabled controls are passed, wrapping";
  EXPECT_EQ(GetNextDlgTabItem(parent_, edit, true), other);
  (void)label;
  bool done = false;
  struct Step {
    InputScript keys;
    WindowHandle focus;
  };
  std::vector<WindowHandle> focus;
  auto note = [&] { focus.push_back(desk().Focus()); };
  Log().entries.clear();
  // The script is handed over before the loop starts and plays while the loop runs. Its last step
  // sets done, which is what ends the loop; without it RunModalLoop would not return.
  desk().Play(InputScript()
                  .Check(note)
                  .Key(kVkTab)
                  .Check(note)
                  .Key(kVkRight)
                  .Check(note)
                  .Chord({kVkShift, kVkTab})
                  .Check(note)
                  .Chord({kVkMenu, 'N'})  // the label hands the focus on
                  .Check(note)
                  .Text(u"o")      // the edit line takes letters
                  .Key(kVkReturn)  // the default button
                  .Chord({kVkMenu, 'O'})
                  .Key(kVkEscape)
                  .Check([&] { done = true; }));
  RunModalLoop(parent_, WindowHandle{}, edit, done);
  // The edit line has the focus first because it was passed to the loop. Tab goes to OK, Right to
  // Other, Shift+Tab back to OK, and Alt+N through the label to the edit line.
  EXPECT_EQ(focus, (std::vector<WindowHandle>{edit, ok, other, ok, edit}));
  EXPECT_EQ(GetWindowTextW(edit), u"o");
  NoteList commands;
  // The edit line's change notices reach the parent as WM_COMMAND too, so only clicks are kept.
  for (const auto& n : Notes())
    if (n.second == kBnClicked) commands.push_back(n);
  // Enter presses OK although the edit line has the focus, and Alt+O presses Other. Escape reports
  // kIdCancel even though no control here has that id.
  EXPECT_EQ(commands, (NoteList{{kIdOk, kBnClicked}, {5, kBnClicked}, {kIdCancel, kBnClicked}}));
}

// Item data, window words and message values hold a whole pointer: a
// framework keeps its pane pointers and item pointers in them.
TEST_F(WidgetTest, ItemDataWindowWordsAndNotificationsArePointerSized) {
  const WindowHandle l = Control(kListBoxClass, u"", 0, 10, 10, 150, 80, 4);
  SendMessageW(l, kLbAddString, 0, LParam(u"one"));
  int anchor = 0;
  const auto pointer = reinterpret_cast<LParam>(&anchor);
  // With 64-bit parameters this is 0x123456780000, which a 32-bit store would cut to 0x56780000. A
  // local's address might fit in 32 bits and hide such a cut. Where parameters are 32 bits wide
  // the pointer is simply tried twice.
  const LParam wide = sizeof(LParam) > 4 ? LParam(int64_t(0x12345678) << 16) : pointer;
  for (const LParam value : {pointer, wide}) {
    SendMessageW(l, kLbSetItemData, 0, value);
    EXPECT_EQ(SendMessageW(l, kLbGetItemData, 0, 0), value);
    SetWindowLongPtrW(l, kGwlpUserData, value);
    EXPECT_EQ(GetWindowLongPtrW(l, kGwlpUserData), value);
  }
  const WindowHandle b = Control(kButtonClass, u"B", 0, 10, 100, 75, 23, 5);
  Log().entries.clear();
  SendMessageW(b, kBmClick, 0, 0);
  // Asserted rather than expected, because the next line indexes the first entry.
  ASSERT_EQ(Log().Count(kWmCommand), 1u);
  EXPECT_EQ(Log().Of(kWmCommand)[0].lParam, HandleToParam(b)) << "the whole control handle";
}

}  // namespace widgets_test
