// Buttons of every kind: what a click, the space bar and the owner's
// BM_SETCHECK do to them, and how they look (glyphs, default frame,
// disabled labels, wrapped labels, keyboard cues).
#include "platform/ui/widgets/button.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/input.h"
#include "widget_test_support.h"

namespace button_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;
using twtest::NoteList;

class ButtonTest : public twtest::WidgetDeskTest {
 protected:
  WindowHandle Button(uint32_t style, std::u16string_view label = u"Label", int32_t id = 7,
                      int32_t w = 100, int32_t h = 24) {
    // Each new button sits 40 pixels below the last, at y 10, 50, 90 and so on, so buttons of the
    // default height do not overlap. The counter keeps rising when one is destroyed.
    return Control(kButtonClass, label, kWsTabStop | style, 10, 10 + 40 * made_++, w, h, id);
  }
  // Pixels of the colour, or within a stroke's antialiasing of it (the
  // interface face's stems are a little under a pixel wide).
  size_t CountColor(WindowHandle b, const Rect& r, uint32_t color) {
    // Compares the three colour bytes one by one and ignores the top byte. A difference of exactly
    // 40 still matches: against black, 0x282828 counts and 0x292929 does not.
    const auto near = [color](uint32_t c) {
      for (int shift : {0, 8, 16})
        if (std::abs(int((c >> shift) & 0xFF) - int((color >> shift) & 0xFF)) > 40) return false;
      return true;
    };
    size_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += near(desk().Pixel(b, x, y)) ? 1 : 0;
    return n;
  }
  int made_ = 0;
};

TEST_F(ButtonTest, ClicksNotifyButNeverChangeTheCheck) {
  struct Case {
    const char* name;
    uint32_t style;
    uint32_t dlgCode;
  };
  const Case cases[] = {{"check box", kBsCheckBox, kDlgcButton},
                        {"three states", kBs3State, kDlgcButton},
                        {"radio button", kBsRadioButton, kDlgcButton | kDlgcRadioButton},
                        {"push button", kBsPushButton, kDlgcButton | kDlgcUndefPushButton}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowHandle b = Button(c.style);
    EXPECT_EQ(desk().ClassName(b), u"Button");
    EXPECT_EQ(SendMessageW(b, kWmGetDlgCode, 0, 0), LResult(c.dlgCode));
    // Emptied after creation and the query, so that just the notes caused by the script are
    // compared.
    Log().entries.clear();
    // The space bar is sent without a SetFocus, so the second note also shows that the click left
    // the focus on the button.
    desk().RunScript(InputScript().ClickOn(b).Key(kVkSpace));
    EXPECT_EQ(Notes(), NoteList(2, {7, kBnClicked}));
    // The button merely reports a click; its check stays as it was until the owner sends
    // kBmSetCheck.
    EXPECT_EQ(desk().CheckState(b), 0);
    DestroyWindow(b);
  }
}

TEST_F(ButtonTest, TheOwnerSetsTheCheck) {
  struct Case {
    const char* name;
    uint32_t style;
    WParam set;
    int32_t read;
  };
  const Case cases[] = {
      {"check box on", kBsCheckBox, kBstChecked, 1},
      {"check box has no third state", kBsCheckBox, kBstIndeterminate, 1},
      {"check box off", kBsCheckBox, kBstUnchecked, 0},
      {"three states: the third", kBs3State, kBstIndeterminate, 2},
      {"three states: on", kBs3State, kBstChecked, 1},
      {"radio on", kBsRadioButton, kBstChecked, 1},
      {"radio has no third state", kBsRadioButton, kBstIndeterminate, 1},
      {"a push button keeps no check", kBsPushButton, kBstChecked, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowHandle b = Button(c.style);
    SendMessageW(b, kBmSetCheck, c.set, 0);
    EXPECT_EQ(desk().CheckState(b), c.read);
    // The two low bits of the state carry the check. The mask drops the others, which tell of
    // things such as being pressed or focused.
    EXPECT_EQ(SendMessageW(b, kBmGetState, 0, 0) & 3, c.read);
    DestroyWindow(b);
  }
}

TEST_F(ButtonTest, PressesKeysAndReleasesClickOnceOrNotAtAll) {
  const WindowHandle b = Button(kBsCheckBox);
  const WindowHandle other = Button(kBsPushButton, u"Other", 8);
  // Points relative to the 100 x 24 button: the first is within it, the second well outside it and
  // clear of the other button too.
  const Point in = At(b, 20, 12), out = At(b, 300, 100);
  struct Case {
    const char* name;
    // Run inside the loop right before the script, so it acts on the state the earlier cases left.
    // It may be empty, and calling an empty std::function would throw, hence the test below.
    std::function<void()> before;  // what code does first
    InputScript script;
    size_t clicks;
  };
  std::vector<Case> cases;
  // The repeated key-down adds no click of its own; one press and release gives one note however
  // long the key is held.
  cases.push_back({"space pressed, repeated and released", [&] { SetFocus(b); },
                   InputScript().KeyDown(kVkSpace).KeyDown(kVkSpace).KeyUp(kVkSpace), 1});
  cases.push_back({"a press sent by code, then a real release",
                   [&] { SendMessageW(b, kWmLButtonDown, 0, MakeLParam(20, 12)); },
                   InputScript().MoveTo(in.x, in.y).Release(), 1});
  cases.push_back({"a press dragged off before the release",
                   {},
                   InputScript().MoveTo(in.x, in.y).Press().MoveTo(out.x, out.y).Release(),
                   0});
  cases.push_back(
      {"space on another control", [&] { SetFocus(other); }, InputScript().Key(kVkSpace), 0});
  cases.push_back({"+ asks for the check", [&] { SetFocus(b); }, InputScript().Text(u"+"), 1});
  // Depends on the case before it, which put the focus on this box. The box is still unchecked
  // there, because '+' notified the owner and nobody set the check.
  cases.push_back({"- on an unchecked box does nothing", {}, InputScript().Text(u"-"), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pending messages are handled before the log is emptied, so that leftovers of one case are
    // not counted in the next.
    desk().PumpUntilIdle();
    Log().entries.clear();
    if (c.before) c.before();
    desk().RunScript(c.script);
    size_t clicks = 0;
    // Counts the notes of id 7 alone. The other button has id 8, so its own click from the space
    // bar leaves this count at 0.
    for (const auto& n : Notes()) clicks += n == std::pair<uint16_t, uint16_t>{7, kBnClicked};
    EXPECT_EQ(clicks, c.clicks);
  }
  SendMessageW(b, kBmSetCheck, kBstChecked, 0);
  SetFocus(b);
  Log().entries.clear();
  // On a checked box '=' asks for what is already so and stays silent, while '-' asks for a change
  // and sends the one note.
  desk().RunScript(InputScript().Text(u"=-"));
  EXPECT_EQ(Notes(), NoteList(1, {7, kBnClicked})) << "= on a checked box does nothing";
}

TEST_F(ButtonTest, NotifyButtonsTellOfTheFocus) {
  const WindowHandle plain = Button(kBsPushButton, u"Plain", 1);
  const WindowHandle notify = Button(kBsCheckBox | kBsNotify, u"Notify", 2);
  Log().entries.clear();
  SetFocus(plain);
  SetFocus(notify);
  SetFocus(plain);
  // The focus goes to the plain button twice without a note, since it lacks kBsNotify. The pair
  // comes from the second button, in the order gained, then lost.
  EXPECT_EQ(Notes(), (NoteList{{2, kBnSetFocus}, {2, kBnKillFocus}}));
}

TEST_F(ButtonTest, TheDefaultStyleDrawsAHeavierFrameWhenAskedToRedraw) {
  const WindowHandle b = Button(kBsPushButton, u"OK");
  desk().PumpUntilIdle();
  ASSERT_EQ(desk().Pixel(b, 0, 0), Sys(kColorBtnHighlight));
  // With false the new style is stored but not painted: the corner keeps its old colour while the
  // dialog code already reports a default button.
  SendMessageW(b, kBmSetStyle, kBsDefPushButton, false);
  desk().PumpUntilIdle();
  EXPECT_EQ(desk().Pixel(b, 0, 0), Sys(kColorBtnHighlight)) << "no redraw asked";
  EXPECT_EQ(SendMessageW(b, kWmGetDlgCode, 0, 0), LResult(kDlgcButton | kDlgcDefPushButton));
  SendMessageW(b, kBmSetStyle, kBsDefPushButton, true);
  desk().PumpUntilIdle();
  EXPECT_EQ(desk().Pixel(b, 0, 0), Sys(kColorWindowFrame));
  // The last pixel of a 100 x 24 button, so the frame is seen at both ends of the diagonal.
  EXPECT_EQ(desk().Pixel(b, 99, 23), Sys(kColorWindowFrame));
  EXPECT_EQ(desk().Pixel(b, 1, 1), Sys(kColorBtnHighlight)) << "the raised edge inside it";
  SendMessageW(b, kBmSetStyle, kBsPushButton, true);
  desk().PumpUntilIdle();
  EXPECT_EQ(desk().Pixel(b, 0, 0), Sys(kColorBtnHighlight));
}

TEST_F(ButtonTest, ADisabledButtonIgnoresClicksAndDrawsItsLabelGrey) {
  for (uint32_t style : {kBsPushButton, kBsCheckBox}) {
    SCOPED_TRACE(style);
    const WindowHandle b = Button(style, u"Disabled");
    EnableWindow(b, false);
    desk().PumpUntilIdle();
    Log().entries.clear();
    desk().RunScript(InputScript().ClickOn(b));
    EXPECT_TRUE(Notes().empty());
    // Begins at x 20 to leave out the check box glyph, so the counts come from the label.
    const Rect label{20, 4, 90, 20};
    EXPECT_GT(CountColor(b, label, Sys(kColorGrayText)), 3u);
    EXPECT_EQ(CountColor(b, label, Sys(kColorBtnText)), 0u);
    // The same button, enabled again, must show the normal text colour. This proves that the count
    // of 0 above did not come from looking in the wrong place.
    EnableWindow(b, true);
    desk().PumpUntilIdle();
    EXPECT_GT(CountColor(b, label, Sys(kColorBtnText)), 3u);
    DestroyWindow(b);
  }
}

TEST_F(ButtonTest, GlyphsShowTheCheck) {
  struct Case {
    const char* name;
    uint32_t style;
    WParam check;
    bool marked;
    uint32_t mark;  // the colour of the glyph's mark
  };
  const uint32_t text = Sys(kColorBtnText), shadow = Sys(kColorBtnShadow);
  const Case cases[] = {
      {"check box, off", kBsCheckBox, kBstUnchecked, false, text},
      {"check box, on", kBsCheckBox, kBstChecked, true, text},
      {"three states, the third", kBs3State, kBstIndeterminate, true, shadow},
      {"radio, off", kBsRadioButton, kBstUnchecked, false, text},
      {"radio, on", kBsRadioButton, kBstChecked, true, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The label is empty, so pixels of the text colour found in the glyph area can come from the
    // mark alone.
    const WindowHandle b = Button(c.style, u"", 7, 100, 24);
    SendMessageW(b, kBmSetCheck, c.check, 0);
    desk().PumpUntilIdle();
    const Rect inside{3, 8, 10, 16};  // the middle of the 13-pixel glyph
    if (c.marked)
      EXPECT_GT(CountColor(b, inside, c.mark), 3u);
    else
      EXPECT_EQ(CountColor(b, inside, c.mark), 0u);
    DestroyWindow(b);
  }
}

TEST_F(ButtonTest, AMultiLineLabelWraps) {
  const std::u16string label = u"A label far too long for one line";
  const WindowHandle one = Button(kBsCheckBox, label, 1, 90, 50);
  const WindowHandle wrapped = Button(kBsCheckBox | kBsMultiLine, label, 2, 90, 50);
  desk().PumpUntilIdle();
  // Counts the pixel rows that hold some label ink, starting right of the glyph. One line stays
  // within 14 rows, so 20 or more in the same 90 x 50 box need a second line.
  const auto rows = [&](WindowHandle b) {
    int32_t n = 0;
    for (int32_t y = 0; y < 50; ++y)
      n += CountColor(b, Rect{20, y, 90, y + 1}, Sys(kColorBtnText)) > 0 ? 1 : 0;
    return n;
  };
  EXPECT_LE(rows(one), 14);
  EXPECT_GE(rows(wrapped), 20);
}

TEST_F(ButtonTest, KeyboardCuesShowTheMnemonicAndTheFocus) {
  const WindowHandle b = Button(kBsCheckBox, u"&Keep");
  // The focus rectangle is drawn for the focused button, so without this just the underline could
  // make a difference.
  SetFocus(b);
  const Rect label{14, 0, 100, 24};  // right of the glyph
  std::vector<size_t> ink;
  // The flags say what to hide, so setting them removes the cues and clearing them brings the cues
  // back. The order matters: ink[0] is measured without cues, ink[1] with them.
  for (uint32_t action : {kUisSet, kUisClear}) {
    SendMessageW(b, kWmUpdateUIState, MakeWParam(action, kUisfHideAccel | kUisfHideFocus), 0);
    desk().PumpUntilIdle();
    const size_t area = size_t(label.Width()) * size_t(label.Height());
    // Ink is whatever is not close to the face colour, out of 86 x 24 = 2064 pixels.
    ink.push_back(area - CountColor(b, label, Sys(kColorBtnFace)));
  }
  EXPECT_LT(ink[0], ink[1]) << "the underline and the focus rectangle add ink";
}

}  // namespace button_test
