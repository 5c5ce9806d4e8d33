// Edit fields: text, selection by keys and mouse, the messages a program
// sends them, the clipboard, undo, multi-line layout, styles and the caret.
#include "platform/ui/widgets/edit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/clipboard.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/text.h"
#include "widget_test_support.h"

namespace edit_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;

// Drives edit fields with window messages and scripted keys and mouse on the test desk, then reads
// back text, selection, beeps, notifications, clipboard and pixels. Field makes a control and
// gives it a place on the parent; the tests act on the handle it returns. Typed keys go to the
// focused window, so a test sets the focus before it runs a typing script. Several tables run top
// to bottom on the same field, a row starting from the state the one before it left, so their rows
// cannot be reordered or dropped alone.
class EditTest : public twtest::WidgetDeskTest {
 protected:
  // Fields go down the parent in steps of 40: the first at y 10, the next at 50, then 90. At the
  // default height of 22 neighbours do not overlap, so a click reaches the field it is meant for.
  // Id 9 is the one the notification checks look for.
  WindowHandle Field(uint32_t style, std::u16string_view text = u"", int32_t w = 200,
                     int32_t h = 22, int32_t id = 9) {
    return Control(kEditClass, text, kWsTabStop | style, 10, 10 + 40 * fields_++, w, h, id);
  }
  std::u16string Text(WindowHandle e) { return desk().Text(e); }
  int32_t Lines(WindowHandle e) { return int32_t(SendMessageW(e, kEmGetLineCount, 0, 0)); }
  int fields_ = 0;
};

TEST_F(EditTest, ProgramTextAndSelectionMessages) {
  const WindowHandle e = Field(kEsAutoHScroll);
  Log().entries.clear();
  SetWindowTextW(e, u"hello world");
  EXPECT_EQ(CountNotes(9, kEnChange), 1u) << "WM_SETTEXT sends EN_CHANGE";
  EXPECT_EQ(SendMessageW(e, kWmGetTextLength, 0, 0), 11);
  EXPECT_EQ(Text(e), u"hello world");
  EXPECT_EQ(desk().ClassName(e), u"Edit");
  struct Case {
    intptr_t start, end;
    std::pair<uint32_t, uint32_t> selection;
  };
  // The rows run in order on 11 characters. End -1 means the end of the text, and 99 is cut to 11.
  // The pair 8, 6 reads back sorted as 6, 8; start -1 in the next row then drops that selection
  // and leaves the caret at 6.
  const Case cases[] = {{0, -1, {0, 11}}, {6, 8, {6, 8}},   {8, 6, {6, 8}},
                        {-1, 0, {6, 6}},  {3, 99, {3, 11}}, {0, 0, {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << ", " << c.end);
    SendMessageW(e, kEmSetSel, WParam(c.start), LParam(c.end));
    EXPECT_EQ(desk().Selection(e), c.selection);
  }
  EXPECT_EQ(SendMessageW(e, kEmGetSel, 0, 0), MakeLParam(0, 0));
  SendMessageW(e, kEmSetSel, 6, 11);
  SendMessageW(e, kEmReplaceSel, 1, LParam(u"there"));
  EXPECT_EQ(Text(e), u"hello there");
  EXPECT_EQ(desk().Selection(e), (std::pair<uint32_t, uint32_t>{11, 11}));
  // A program's text is not limited; what is typed or replaced is.
  SendMessageW(e, kEmLimitText, 12, 0);
  EXPECT_EQ(SendMessageW(e, kEmGetLimitText, 0, 0), 12);
  // The text has 11 characters and the limit is 12, so "!" fits and "?" is cut off. The caret is
  // still at 11, where the first replacement left it.
  SendMessageW(e, kEmReplaceSel, 0, LParam(u"!?"));
  EXPECT_EQ(Text(e), u"hello there!");
}

TEST_F(EditTest, ALimitRefusesTypedCharactersWithABeep) {
  const WindowHandle e = Field(kEsAutoHScroll, u"abcde");
  SendMessageW(e, kEmLimitText, 5, 0);
  SetFocus(e);
  SendMessageW(e, kEmSetSel, 5, 5);
  struct Case {
    const char* name;
    InputScript keys;
    std::u16string text;
    uint64_t beeps;
  };
  // One field goes through the rows. Full at "abcde", it refuses x; Backspace leaves "abcd"; x
  // fills it again and y beeps; two Shift+Left steps select "dx", and z replaces both to give
  // "abcz". What a selection gives up counts as room.
  std::vector<Case> cases;
  cases.push_back({"a full field beeps", InputScript().Text(u"x"), u"abcde", 1});
  cases.push_back({"Backspace is never blocked", InputScript().Key(kVkBack), u"abcd", 0});
  cases.push_back({"room for one", InputScript().Text(u"xy"), u"abcdx", 1});
  cases.push_back({"a selection of two lets one through",
                   InputScript().Chord({kVkShift, kVkLeft}).Chord({kVkShift, kVkLeft}).Text(u"z"),
                   u"abcz", 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = desk().Beeps();
    desk().RunScript(c.keys);
    EXPECT_EQ(Text(e), c.text);
    EXPECT_EQ(desk().Beeps() - before, c.beeps);
  }
}

TEST_F(EditTest, KeysMoveAndSelectByCharactersWordsAndEnds) {
  const WindowHandle e = Field(kEsAutoHScroll, u"one two three");
  SetFocus(e);
  SendMessageW(e, kEmSetSel, 13, 13);
  struct Case {
    const char* name;
    InputScript keys;
    std::pair<uint32_t, uint32_t> selection;
  };
  // Words start at 0, 4 and 8, and the text ends at 13. The caret goes from 13 back to 8; with
  // Shift it goes on to 4 while the anchor stays at 8, which gives {4, 8}.
  std::vector<Case> cases;
  cases.push_back({"Ctrl+Left", InputScript().Chord({kVkControl, kVkLeft}), {8, 8}});
  cases.push_back(
      {"Ctrl+Shift+Left", InputScript().Chord({kVkControl, kVkShift, kVkLeft}), {4, 8}});
  // With a selection, Left does not step from 4 to 3: it drops the selection and stays at its
  // start.
  cases.push_back({"Left ends the selection at its start", InputScript().Key(kVkLeft), {4, 4}});
  cases.push_back({"Ctrl+Right", InputScript().Chord({kVkControl, kVkRight}), {8, 8}});
  cases.push_back({"Shift+End", InputScript().Chord({kVkShift, kVkEnd}), {8, 13}});
  cases.push_back({"Home", InputScript().Key(kVkHome), {0, 0}});
  cases.push_back({"Shift+Right twice",
                   InputScript().Chord({kVkShift, kVkRight}).Chord({kVkShift, kVkRight}),
                   {0, 2}});
  cases.push_back({"Ctrl+A", InputScript().Chord({kVkControl, 'A'}), {0, 13}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk().RunScript(c.keys);
    EXPECT_EQ(desk().Selection(e), c.selection);
  }
}

TEST_F(EditTest, TheMouseSelectsByDragAndByDoubleClickedWord) {
  const WindowHandle e = Field(kEsAutoHScroll, u"aaaa bbbb cccc");
  const int32_t mid = 11;
  desk().RunScript(InputScript().DragOn(e, {1, mid}, {199, mid}));
  EXPECT_EQ(desk().Focus(), e) << "a press takes the focus";
  EXPECT_EQ(desk().Selection(e), (std::pair<uint32_t, uint32_t>{0, 14}));
  // (After a pause: a press near the drag's would pair with it.)
  desk().RunScript(InputScript().Wait(1000).DoubleClickOn(e, Point{3, mid}));
  EXPECT_EQ(desk().Selection(e), (std::pair<uint32_t, uint32_t>{0, 4}));
  // Shift with a click extends from the anchor.
  desk().RunScript(InputScript().ClickOn(e, Point{199, mid}));
  // The plain click past the text puts the anchor at 14, and the Shift click at x 1 brings the
  // caret to 0. KeyUp comes last so that Shift is not left down.
  desk().RunScript(InputScript().KeyDown(kVkShift).ClickOn(e, Point{1, mid}).KeyUp(kVkShift));
  EXPECT_EQ(desk().Selection(e), (std::pair<uint32_t, uint32_t>{0, 14}));
}

TEST_F(EditTest, FocusNotificationsAndTheBlinkingCaret) {
  const WindowHandle e = Field(kEsAutoHScroll);
  const WindowHandle other = Field(kEsAutoHScroll, u"", 200, 22, 10);
  desk().PumpUntilIdle();
  Log().entries.clear();
  SetFocus(e);
  desk().PumpUntilIdle();
  // The caret: a column at the left margin, in the window text colour.
  const auto caretShows = [&] { return desk().Pixel(e, 1, 11) == Sys(kColorWindowText); };
  // Both fields are empty, so no glyph can colour the sampled pixel: a match there is the caret.
  std::vector<bool> seen;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(caretShows());
    desk().RunFor(GetCaretBlinkTime());
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  SetFocus(other);
  seen.clear();
  // Here the wait comes before the sample. Three samples a blink time apart cover both phases, so
  // a caret that still blinked would show in one of them.
  for (int i = 0; i < 3; ++i) {
    desk().RunFor(GetCaretBlinkTime());
    seen.push_back(caretShows());
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, false, false})) << "no caret without the focus";
  EXPECT_EQ(Notes(), (twtest::NoteList{{9, kEnSetFocus}, {9, kEnKillFocus}, {10, kEnSetFocus}}));
}

TEST_F(EditTest, TheClipboardMessagesFollowReadOnlyAndPassword) {
  const WindowHandle plain = Field(kEsAutoHScroll, u"copy this");
  const WindowHandle target = Field(kEsAutoHScroll, u"[]");
  const WindowHandle locked = Field(kEsAutoHScroll | kEsReadOnly, u"locked");
  const WindowHandle secret = Field(kEsAutoHScroll | kEsPassword, u"secret");
  ASSERT_TRUE(WriteClipboardText(plain, u"before"));
  struct Case {
    const char* name;
    WindowHandle field;
    uint32_t message;
    std::u16string text, clipboard;
  };
  // The rows share the fields and the clipboard, so their order counts. "ocke" is characters 1 to
  // 5 of "locked". The copy from plain puts "this" on the clipboard, the cut leaves "copy " with
  // its space, the paste goes between the brackets of target, and the clear takes that last space
  // away.
  const Case cases[] = {
      {"a password refuses WM_COPY", secret, kWmCopy, u"secret", u"before"},
      {"and WM_CUT", secret, kWmCut, u"secret", u"before"},
      {"read-only refuses WM_CUT", locked, kWmCut, u"locked", u"before"},
      {"and WM_PASTE", locked, kWmPaste, u"locked", u"before"},
      {"and WM_CLEAR", locked, kWmClear, u"locked", u"before"},
      {"but copies", locked, kWmCopy, u"locked", u"ocke"},
      {"WM_COPY takes the selection", plain, kWmCopy, u"copy this", u"this"},
      {"WM_CUT removes it", plain, kWmCut, u"copy ", u"this"},
      {"WM_PASTE puts it in another field", target, kWmPaste, u"[this]", u"this"},
      {"WM_CLEAR removes without copying", plain, kWmClear, u"copy", u"this"},
  };
  // Real selections in locked and secret make sure that a refusal comes from the style and not
  // from having nothing selected.
  SendMessageW(locked, kEmSetSel, 1, 5);
  SendMessageW(secret, kEmSetSel, 0, -1);
  SendMessageW(target, kEmSetSel, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The selection set for WM_COPY serves the WM_CUT row too, since copying leaves it in place.
    // After the cut the text is "copy ", and 4 to 5 is its last space.
    if (c.field == plain && c.message == kWmCopy) SendMessageW(plain, kEmSetSel, 5, 9);
    if (c.field == plain && c.message == kWmClear) SendMessageW(plain, kEmSetSel, 4, 5);
    SendMessageW(c.field, c.message, 0, 0);
    EXPECT_EQ(Text(c.field), c.text);
    EXPECT_EQ(ReadClipboardText(plain), c.clipboard);
  }
  // Typing into a read-only field beeps and changes nothing.
  SetFocus(locked);
  const uint64_t before = desk().Beeps();
  desk().RunScript(InputScript().Text(u"q").Key(kVkDelete).Key(kVkBack));
  EXPECT_EQ(Text(locked), u"locked");
  EXPECT_GE(desk().Beeps() - before, 1u);
}

TEST_F(EditTest, APasswordShowsOneBulletPerCharacter) {
  const WindowHandle secret = Field(kEsAutoHScroll | kEsPassword, u"abc");
  const WindowHandle shown = Field(kEsAutoHScroll, std::u16string(3, kPasswordBullet));
  desk().PumpUntilIdle();
  const uint32_t ground = Sys(kColorWindow);
  const std::vector<int32_t> ink = InkColumns(secret, ground, 0, 22);
  // Two blank fields would compare equal as well, so there must be some ink.
  EXPECT_FALSE(ink.empty());
  EXPECT_EQ(ink, InkColumns(shown, ground, 0, 22));
  EXPECT_EQ(Text(secret), u"abc") << "the text itself stays readable by the program";
  EXPECT_EQ(SendMessageW(secret, kEmGetPasswordChar, 0, 0), LResult(kPasswordBullet));
  // No password character: the text shows, and copies.
  SendMessageW(secret, kEmSetPasswordChar, 0, 0);
  SendMessageW(secret, kEmSetSel, 0, -1);
  SendMessageW(secret, kWmCopy, 0, 0);
  EXPECT_EQ(ReadClipboardText(secret), u"abc");
}

TEST_F(EditTest, UndoRestoresAndASecondUndoRedoes) {
  const WindowHandle e = Field(kEsAutoHScroll, u"start");
  SetFocus(e);
  EXPECT_EQ(SendMessageW(e, kEmCanUndo, 0, 0), 0) << "nothing to undo after WM_SETTEXT";
  SendMessageW(e, kEmSetSel, 5, 5);
  desk().RunScript(InputScript().Text(u" typed"));
  EXPECT_EQ(SendMessageW(e, kEmCanUndo, 0, 0), 1);
  Log().entries.clear();
  SendMessageW(e, kEmUndo, 0, 0);
  EXPECT_EQ(Text(e), u"start") << "the typed run is one step";
  EXPECT_EQ(CountNotes(9, kEnChange), 1u);
  SendMessageW(e, kEmUndo, 0, 0);
  EXPECT_EQ(Text(e), u"start typed");
  desk().RunScript(InputScript().Chord({kVkControl, 'Z'}));
  EXPECT_EQ(Text(e), u"start") << "Ctrl+Z undoes too";
  // A paste is a step of its own.
  ASSERT_TRUE(WriteClipboardText(e, u"!"));
  // End puts the caret after "start"; typing makes "startab" and the paste "startab!". One undo
  // must take away the "!" alone. Were the paste joined to the typed run, "start" would be left.
  desk().RunScript(InputScript().Key(kVkEnd).Text(u"ab").Chord({kVkControl, 'V'}));
  SendMessageW(e, kEmUndo, 0, 0);
  EXPECT_EQ(Text(e), u"startab");
}

TEST_F(EditTest, ReturnBreaksLinesAndLongLinesWrapAtWords) {
  const WindowHandle e = Field(kEsMultiLine | kEsAutoVScroll, u"", 200, 80);
  SetFocus(e);
  desk().RunScript(InputScript().Text(u"one"));
  EXPECT_EQ(Lines(e), 1);
  desk().RunScript(InputScript().Key(kVkReturn).Text(u"two"));
  EXPECT_EQ(Text(e), u"one\r\ntwo");
  EXPECT_EQ(Lines(e), 2);
  // Up keeps the column; Backspace at a line's start joins the lines.
  desk().RunScript(InputScript().Key(kVkUp));
  EXPECT_EQ(desk().Selection(e), (std::pair<uint32_t, uint32_t>{3, 3}));
  // The break is two characters, CR and LF, so the second line starts at 5 and ends at 8. Down
  // goes back to 8, Home to 5, and one Backspace there has to remove both halves of the break.
  desk().RunScript(InputScript().Key(kVkDown).Key(kVkHome).Key(kVkBack));
  EXPECT_EQ(Text(e), u"onetwo");
  EXPECT_EQ(Lines(e), 1);
  // Wrapping: lines as shown, each starting at a word.
  const WindowHandle narrow = Field(kEsMultiLine | kEsAutoVScroll, u"", 60, 80, 11);
  const std::u16string words = u"alpha beta gamma delta epsilon";
  SetWindowTextW(narrow, words);
  ASSERT_GT(Lines(narrow), 2);
  for (int32_t i = 1; i < Lines(narrow); ++i) {
    // Wrapping adds no characters to the text, so a line's index can be looked up in words
    // directly. A result of -1 would become a huge size_t, which the next check stops before words
    // is read.
    const auto start = size_t(SendMessageW(narrow, kEmLineIndex, WParam(i), 0));
    ASSERT_LT(start, words.size());
    EXPECT_EQ(words[start - 1], u' ') << "line " << i;
  }
  EXPECT_EQ(SendMessageW(narrow, kEmLineFromChar, words.size(), 0), Lines(narrow) - 1);
  // ES_AUTOHSCROLL keeps one line per paragraph.
  const WindowHandle wide = Field(kEsMultiLine | kEsAutoHScroll | kEsAutoVScroll, words, 60, 80);
  EXPECT_EQ(Lines(wide), 1);
}

TEST_F(EditTest, FieldsWithoutScrollingTakeOnlyWhatTheyShow) {
  const WindowHandle line = Field(0, u"", 40);
  const WindowHandle box = Field(kEsMultiLine, u"", 100, 30);
  const WindowHandle scrolling = Field(kEsAutoHScroll, u"", 40);
  const std::u16string many = u"abcdefghijklmnopqrstuvwxyz";
  for (WindowHandle e : {line, scrolling}) {
    SetFocus(e);
    desk().RunScript(InputScript().Text(many));
  }
  EXPECT_LT(Text(line).size(), many.size());
  EXPECT_EQ(Text(scrolling), many);
  // For a single-line field this message gives the first visible character, not a line, so a value
  // above 0 means the start has scrolled out.
  EXPECT_GT(SendMessageW(scrolling, kEmGetFirstVisibleLine, 0, 0), 0)
      << "a single line scrolls its text sideways";
  SetFocus(box);
  // Three lines are typed into a box 30 high. At 13 a line, two take 26 and three would take 39,
  // so at most two may be there.
  desk().RunScript(InputScript().Text(u"a").Key(kVkReturn).Text(u"b").Key(kVkReturn).Text(u"c"));
  EXPECT_LE(Lines(box) * 13, 30) << "no line past the bottom";
}

TEST_F(EditTest, AlignmentMarginsAndTheFormattingRectangle) {
  const uint32_t ground = Sys(kColorWindow);
  const WindowHandle left = Field(kEsAutoHScroll, u"ii");
  const WindowHandle center = Field(kEsCenter | kEsMultiLine, u"ii");
  const WindowHandle right = Field(kEsRight | kEsMultiLine, u"ii");
  desk().PumpUntilIdle();
  struct Case {
    const char* name;
    WindowHandle field;
    int32_t from, to;  // where the ink must be
  };
  const Case cases[] = {
      {"left", left, 0, 20}, {"centre", center, 90, 110}, {"right", right, 180, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int32_t> ink = InkColumns(c.field, ground, 0, 22);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.front(), c.from);
    EXPECT_LT(ink.back(), c.to);
  }
  // The flag names the left margin alone, so the 0 in the high word is not taken and the right
  // margin reads back as 1.
  SendMessageW(left, kEmSetMargins, kEcLeftMargin, MakeLParam(30, 0));
  EXPECT_EQ(SendMessageW(left, kEmGetMargins, 0, 0), MakeLParam(30, 1));
  desk().PumpUntilIdle();
  EXPECT_GE(InkColumns(left, ground, 0, 22).front(), 30);
  Rect r{60, 0, 150, 22};
  SendMessageW(left, kEmSetRect, 0, LParam(&r));
  Rect back;
  SendMessageW(left, kEmGetRect, 0, LParam(&back));
  EXPECT_EQ(back, r);
  desk().PumpUntilIdle();
  EXPECT_GE(InkColumns(left, ground, 0, 22).front(), 60);
}

TEST_F(EditTest, TheClientEdgeAndTheReadOnlyFace) {
  // Made with Control because Field takes no extended style. The edge takes 2 from each side, so
  // 100 by 22 leaves a client area of 96 by 18.
  const WindowHandle framed =
      Control(kEditClass, u"", kEsAutoHScroll, 10, 200, 100, 22, 1, kWsExClientEdge);
  const WindowHandle locked = Field(kEsReadOnly, u"");
  desk().PumpUntilIdle();
  Rect client;
  GetClientRect(framed, &client);
  EXPECT_EQ(client, (Rect{0, 0, 96, 18}));
  // WindowPixel counts from the outer corner with the edge included, Pixel from the client area.
  // Thus 99, 21 is the last pixel at the bottom right.
  EXPECT_EQ(desk().WindowPixel(framed, 0, 0), Sys(kColorBtnShadow));
  EXPECT_EQ(desk().WindowPixel(framed, 99, 21), Sys(kColorBtnHighlight));
  EXPECT_EQ(desk().Pixel(framed, 5, 5), Sys(kColorWindow));
  EXPECT_EQ(desk().Pixel(locked, 5, 5), Sys(kColorBtnFace));
}

TEST_F(EditTest, AScrollBarAndTheWheelMoveTheLines) {
  const WindowHandle e = Field(kEsMultiLine | kEsAutoVScroll | kWsVScroll,
                               u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9", 120, 60);
  const auto first = [&] { return SendMessageW(e, kEmGetFirstVisibleLine, 0, 0); };
  EXPECT_EQ(Lines(e), 9);
  EXPECT_EQ(first(), 0);
  desk().RunScript(InputScript().ClickOn(e, Point{112, 55}));  // the down arrow
  EXPECT_EQ(first(), 1);
  desk().RunScript(InputScript().ClickOn(e, Point{112, 5}));  // the up arrow
  EXPECT_EQ(first(), 0);
  // MoveTo takes desk coordinates, so At converts the point inside the field. One notch of 120
  // moves three lines.
  desk().RunScript(InputScript().MoveTo(At(e, 20, 20).x, At(e, 20, 20).y).Wheel(-120));
  EXPECT_EQ(first(), 3);
  // Ten notches would be 30 lines, far more than the nine there are, so the view has to stop at
  // its end.
  desk().RunScript(InputScript().Wheel(-1200));
  const LResult last = first();
  EXPECT_GT(last, 3) << "the wheel stops at the last line";
  // The thumb (now at the track's bottom) dragged to the top.
  desk().RunScript(InputScript().DragOn(e, Point{112, 40}, Point{112, 0}));
  EXPECT_EQ(first(), 0);
  // A press on the track goes a page toward it.
  desk().RunScript(InputScript().ClickOn(e, Point{112, 40}));
  // The drag left the thumb at the top, so the press at y 40 is below it and pages down.
  EXPECT_GT(first(), 0);
  // The caret brings its line into view.
  SendMessageW(e, kEmSetSel, 0, 0);
  EXPECT_EQ(first(), 0);
}

TEST_F(EditTest, TheTextInputAreaFollowsTheCaret) {
  const WindowHandle e = Field(kEsAutoHScroll);
  SetFocus(e);
  desk().PumpUntilIdle();
  ASSERT_EQ(GetTextInputArea().window, e);
  const int32_t start = GetTextInputArea().area.left;
  desk().RunScript(InputScript().Text(u"wide \u00E9\u20AC"));  // the last two have no US key
  EXPECT_EQ(Text(e), u"wide \u00E9\u20AC");
  // Ten pixels is a low bound for seven characters, so the check does not depend on exact glyph
  // widths.
  EXPECT_GT(GetTextInputArea().area.left, start + 10);
}

}  // namespace edit_test
