// The native edit field as a pane: typing on the desk's keyboard, the
// character limit, which keys reach the window, committing with Return and
// a validator, the edit commands and menu states, auto-grow and the layout
// size.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ormund/core/CAlertHost.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/native/CEditString.h"
#include "ormund/windows/window/CWindowParts.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/edit.h"
#include "tests/ormund/panes/native_fixture.h"

namespace edit_string_test {

using namespace Ormund;
using native_fixture::NativeControls;

// MakeField's default id, and so the one CodesOf(kField) filters the window's log by; a test with
// a second field gives that one its own id to keep their messages apart.
const CObjID kField("Test/Edit/Field");

// The field is left with its parent, so tests keep only a plain pointer; one that needs the field
// gone early takes it out of the window first and then deletes it. The defaults give an empty,
// framed, single-line field that takes any length of text typed here.
CEditString* MakeField(CView* parent, const CRect& frame, uint32_t textOptions = 0,
                       int32_t maxCharacters = 0, CObjID id = kField,
                       const CEditGrowLimits& grow = CEditGrowLimits()) {
  return new CEditString(CPaneParent(parent), frame, CRect(1, 1, 1, 1), 0, kBind_Fixed, id,
                         textOptions, CFontSpec(), 0, maxCharacters, grow);
}

std::string Text(const CEditString& field) { return field.GetText().ToStdString(); }

// A menu item that only remembers whether it is enabled.
class Item : public CMenuItemBase {
 public:
  CObjID GetItemID() const override { return CObjID(); }
  CMenu* GetItemMenu() const override { return nullptr; }
  bool IsItemEnabled() const override { return enabled; }
  bool IsItemChecked() const override { return false; }
  // Only the enabled flag is kept, since DoMenu's whole effect on an item is read from it; the
  // other setters drop their values.
  void SetItemEnabled(bool on, CMenu*, uint32_t) override { enabled = on; }
  void SetItemChecked(bool, CMenu*, uint32_t) override {}
  void SetItemText(const CString&, CMenu*, uint32_t) override {}
  CString GetItemText() const override { return CString(); }
  bool enabled = false;
};

// A default button of the window that counts its presses.
class DefaultButton : public CPane, public CWindowButton {
 public:
  explicit DefaultButton(CWindow* window)
      : CPane(CPaneParent(window), CRect(300, 250, 380, 280), 0, kBind_Fixed, CObjID()) {
    // The window has to know the pane both as one of its buttons and as its default, or Return
    // would have nothing to press when no one takes the field's command.
    window->AddButton(this);
    window->MarkDefaultButton(this);
  }
  CView* GetButtonView() override { return this; }
  bool IsDesignatedDefault() const override { return isDefault; }
  bool IsCancelButton() const override { return false; }
  void SetDesignatedDefault(bool on) override { isDefault = on; }
  void SetCancelButton(bool) override {}
  void ShowDefaultMark(bool) override {}
  bool PressButton() override {
    ++presses;
    return true;
  }
  bool IsPushButton() const override { return true; }
  bool isDefault = false;
  int presses = 0;
};

class EditFields : public NativeControls {};

// Works on a field of at most five characters, filled to the limit by SetText before anything is
// typed.
TEST_F(EditFields, AFullFieldBeepsButASelectionMakesRoomAndBackspaceAlwaysWorks) {
  CEditString* field = MakeField(window.get(), CRect(10, 10, 150, 34), 0, 5);
  field->SetText(CString("abcde"), false);
  ASSERT_TRUE(field->BecomeTarget(true));
  ASSERT_TRUE(field->IsEditFocused());
  field->SetSelection(5, 5);
  // The beep count runs on from earlier activity, so the test compares with a reading taken just
  // before typing instead of with 1.
  const uint64_t beeps = platform::MessageBeepCount();
  Type(u"x");
  EXPECT_EQ(Text(*field), "abcde");
  EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
  // Positions 1 to 3 cover "bc". Typing x over them leaves "axde", four characters, so y still
  // fits after it and brings the text back to the limit as "axyde".
  field->SetSelection(1, 3);
  Type(u"xy");  // the first replaces the two, the second finds no room
  EXPECT_EQ(Text(*field), "axyde");
  // The caret goes behind the last of five characters: the field is full again, yet Backspace must
  // get past the limit check because it only shortens the text.
  field->SetSelection(5, 5);
  Key(platform::kVkBack);
  EXPECT_EQ(Text(*field), "axyd");
}

TEST_F(EditFields, OnlyTypingReportsChangesAndTheSameTextIsLeftAlone) {
  CEditString* field = MakeField(window.get(), CRect(10, 10, 150, 34));
  field->SetText(CString("abc"), false);
  // The text really changes here from "abc" to "abd", so the empty log below shows that setting a
  // text by code sends no value message even when it differs.
  field->SetText(CString("abd"), false);
  EXPECT_TRUE(window->CodesOf(kField).empty());
  ASSERT_TRUE(field->BecomeTarget(true));
  // Taking the target selected the whole text; without this caret at the end, the typing below
  // would replace "abd" instead of adding to it.
  field->SetSelection(3, 3);
  (void)platform::SendMessageW(field->GetNativeWindow(), platform::kEmSetModify, 0, 0);
  field->SetText(CString("abd"), false);  // the same text: no native update
  EXPECT_EQ(platform::SendMessageW(field->GetNativeWindow(), platform::kEmGetModify, 0, 0), 0);
  window->values.clear();
  Type(u"xy");
  // Code 4 comes once for each typed character, so "xy" gives two of them, and neither the earlier
  // SetText calls nor the caret move add one.
  EXPECT_EQ(window->CodesOf(kField), (std::vector<uint32_t>{4, 4}));
  EXPECT_EQ(Text(*field), "abdxy");
}

// Tab is judged by where the target goes and Escape by the window's key log; in both cases the
// empty text shows that the native control inserted nothing.
TEST_F(EditFields, TabAndEscapeReachTheWindowNeverTheField) {
  CEditString* first = MakeField(window.get(), CRect(10, 10, 150, 34));
  CEditString* second = MakeField(window.get(), CRect(10, 40, 150, 64), 0, 0, CObjID("Test/Two"));
  ASSERT_TRUE(first->BecomeTarget(true));
  Key(platform::kVkTab);
  EXPECT_TRUE(second->IsCurrentTarget());
  EXPECT_FALSE(first->IsEditFocused());
  EXPECT_EQ(Text(*first), "");
  // Forgets the keys logged for Tab, so that what is found below comes from Escape.
  window->keys.clear();
  Key(platform::kVkEscape);
  EXPECT_EQ(Text(*second), "");
  EXPECT_NE(std::find(window->keys.begin(), window->keys.end(), 27u), window->keys.end());
}

// Follows Return through its stages: the field commits with code 5, then sends a command carrying
// its own id, and only if that command comes back unhandled is the default button pressed.
TEST_F(EditFields, ReturnCommitsSendsTheCommandAndElsePressesTheDefaultButton) {
  CEditString* field = MakeField(window.get(), CRect(10, 10, 150, 34));
  auto* button = new DefaultButton(window.get());
  ASSERT_TRUE(field->BecomeTarget(true));
  Type(u"ok");
  // Typing "ok" has logged two change codes; they are dropped so that the commit's 5 must stand
  // alone.
  window->values.clear();
  Key(platform::kVkReturn);
  EXPECT_EQ(window->CodesOf(kField), (std::vector<uint32_t>{5}));
  ASSERT_EQ(window->commands.size(), 1u);
  EXPECT_EQ(window->commands[0], kField);
  EXPECT_EQ(button->presses, 0);
  EXPECT_EQ(Text(*field), "ok");

  // The window now hands commands on to CWindow instead of claiming them, so the second Return
  // finds no taker and reaches the button.
  window->handleCommands = false;
  Key(platform::kVkReturn);
  EXPECT_EQ(button->presses, 1);
}

TEST_F(EditFields, ARefusingValidatorKeepsTheTextAndSendsNothing) {
  CEditString* field = MakeField(window.get(), CRect(10, 10, 150, 34));
  // Statics can be used without a capture, which keeps the lambda convertible to a plain function
  // pointer; the field and the data it was called with are checked after the key.
  static CEditString* seen = nullptr;
  static uintptr_t seenData = 0;
  // Only its address matters. In a 64-bit process a stack address normally needs more than 32
  // bits, so a validator data value cut to 32 bits would not compare equal below.
  int token = 0;
  field->SetValidator(
      [](CEditString& f, uintptr_t data, bool) {
        seen = &f;
        seenData = data;
        return false;
      },
      reinterpret_cast<uintptr_t>(&token));
  ASSERT_TRUE(field->BecomeTarget(true));
  Type(u"no");
  // The change codes from typing must go first, because the test then expects the refused Return
  // to leave both logs empty: no commit and no command.
  window->values.clear();
  window->commands.clear();
  Key(platform::kVkReturn);
  EXPECT_EQ(seen, field);
  EXPECT_EQ(seenData, reinterpret_cast<uintptr_t>(&token));  // a whole pointer
  EXPECT_TRUE(window->values.empty());
  EXPECT_TRUE(window->commands.empty());
  EXPECT_EQ(Text(*field), "no");
}

// The same keys, a, Return and b, go to both kinds of field. Without kEdit_ReturnIsEnter they make
// two lines and no commit; with it they leave one line and exactly one code 5.
TEST_F(EditFields, ReturnInAMultiLineFieldBreaksTheLineUnlessItIsEnter) {
  for (bool returnIsEnter : {false, true}) {
    CEditString* field = MakeField(window.get(), CRect(10, 10, 150, 80),
                                   kEdit_MultiLine | (returnIsEnter ? kEdit_ReturnIsEnter : 0));
    ASSERT_TRUE(field->BecomeTarget(true));
    Type(u"a");
    window->values.clear();
    Key(platform::kVkReturn);
    Type(u"b");
    EXPECT_EQ(field->GetLineCount(), returnIsEnter ? 1 : 2);
    const auto codes = window->CodesOf(kField);
    // Only the fives are counted, since the b typed after Return logs a change code of its own.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 5u), returnIsEnter ? 1 : 0);
    // The field leaves the window before it is deleted, so the window keeps no pointer to it and
    // the next round can reuse the id. The qualified name calls CView's own version directly.
    window->CView::RemoveChild(field);
    delete field;
  }
}

// The shortcut must reach the native control as a copy while the window hears neither a change, a
// commit nor a command.
TEST_F(EditFields, ControlCCopiesWithoutCommitting) {
  CEditString* field = MakeField(window.get(), CRect(10, 10, 150, 34));
  field->SetText(CString("copy me"), false);
  ASSERT_TRUE(field->BecomeTarget(true));  // selects all
  window->values.clear();
  Chord({platform::kVkControl, 'C'});
  EXPECT_EQ(platform::ReadClipboardText(window->GetHandle()).value_or(u""), u"copy me");
  EXPECT_TRUE(window->CodesOf(kField).empty());
  EXPECT_TRUE(window->commands.empty());
}

// Each round runs F3, F2 and F4 in turn. Normally "text" is copied over "clip", cut to leave the
// field empty, then pasted back; with kEdit_IgnoreFKeys both clipboard and field stay as they
// were.
TEST_F(EditFields, FunctionKeysCutCopyAndPasteUnlessIgnored) {
  for (bool ignore : {false, true}) {
    CEditString* field =
        MakeField(window.get(), CRect(10, 10, 150, 34), ignore ? kEdit_IgnoreFKeys : 0);
    (void)platform::WriteClipboardText(window->GetHandle(), u"clip");
    field->SetText(CString("text"), false);
    // Taking the target selects everything, which gives F3 and F2 something to work on.
    ASSERT_TRUE(field->BecomeTarget(true));
    Key(0x72);  // F3 copies the selection
    EXPECT_EQ(platform::ReadClipboardText(window->GetHandle()).value_or(u""),
              ignore ? u"clip" : u"text");
    Key(0x71);  // F2 cuts it
    EXPECT_EQ(Text(*field), ignore ? "text" : "");
    Key(0x73);  // F4 pastes
    // Both rounds end with "text", but by different ways: pasted back into the emptied field, or
    // never removed from it.
    EXPECT_EQ(Text(*field), ignore ? "text" : "text");
    window->CView::RemoveChild(field);
    delete field;
  }
}

TEST_F(EditFields, TakingTheTargetSelectsAllAndUndoWorksFromTheMenu) {
  CEditString* field = MakeField(window.get(), CRect(10, 10, 150, 34));
  field->SetText(CString("hello"), false);
  ASSERT_TRUE(field->BecomeTarget(true));
  // Starting from -1 makes an output that GetSelection leaves untouched fail the checks.
  int32_t start = -1, end = -1;
  field->GetSelection(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
  Type(u"x");
  EXPECT_EQ(Text(*field), "x");
  const CFrameworkIDs& ids = FrameworkIDs();
  // The item starts disabled, so it can only be enabled below if DoMenu finds something to undo.
  // The command then restores all of "hello" in one step, because x had replaced it as a whole.
  Item undo;
  CMenuMessage menu(CCommandMessage::KindOf(ids.fUndo), &undo, false);
  EXPECT_TRUE(field->DoMenu(&menu));
  EXPECT_TRUE(undo.enabled);
  CCommandMessage command(CCommandMessage::KindOf(ids.fUndo));
  EXPECT_TRUE(field->DoCommand(&command));
  EXPECT_EQ(Text(*field), "hello");
}

TEST_F(EditFields, TheEditMenuFollowsTheSelectionTheClipboardAndReadOnly) {
  const CFrameworkIDs& ids = FrameworkIDs();
  // Each row gives the expected enabled state of one command in three situations: a caret alone,
  // the whole text selected, and the whole text selected in a read-only field.
  struct Case {
    const char* name;
    CCommandID id;
    bool noSelection, selection, readOnlySelection;
  };
  const Case cases[] = {
      {"cut", ids.fCut, false, true, false},
      {"copy", ids.fCopy, false, true, true},
      {"paste", ids.fPaste, true, true, false},
      {"clear", ids.fClear, false, true, false},
      {"select all", ids.fSelectAll, true, true, true},
  };
  (void)platform::WriteClipboardText(window->GetHandle(), u"clip");
  CEditString* writable = MakeField(window.get(), CRect(10, 10, 150, 34));
  CEditString* readOnly =
      MakeField(window.get(), CRect(10, 40, 150, 64), kEdit_ReadOnly, 0, CObjID("Test/RO"));
  writable->SetText(CString("abc"), false);
  readOnly->SetText(CString("abc"), false);
  auto enabled = [&](CEditString* f, CCommandID id) {
    Item item;
    // Starting enabled makes a false result mean that DoMenu switched the item off. It must return
    // true even then, since a disabled item has still been dealt with.
    item.enabled = true;
    CMenuMessage menu(CCommandMessage::KindOf(id), &item, false);
    EXPECT_TRUE(f->DoMenu(&menu));
    return item.enabled;
  };
  ASSERT_TRUE(writable->BecomeTarget(true));
  // The selection column comes first because BecomeTarget has just selected all of "abc"; the
  // collapsed selection at 1 then serves the caret-only column.
  for (const Case& c : cases) EXPECT_EQ(enabled(writable, c.id), c.selection) << c.name;
  writable->SetSelection(1, 1);
  for (const Case& c : cases) EXPECT_EQ(enabled(writable, c.id), c.noSelection) << c.name;
  // This also takes the edit focus away from the writable field, which the last check of the test
  // relies on.
  ASSERT_TRUE(readOnly->BecomeTarget(true));
  for (const Case& c : cases) EXPECT_EQ(enabled(readOnly, c.id), c.readOnlySelection) << c.name;
  // Without edit focus the field leaves the menu alone.
  Item item;
  CMenuMessage menu(CCommandMessage::KindOf(ids.fCut), &item, false);
  EXPECT_FALSE(writable->DoMenu(&menu));
}

TEST_F(EditFields, AutoGrowKeepsItsAnchorAndStaysWithinLimitsAndParent) {
  auto* parent =
      new CPane(CPaneParent(window.get()), CRect(10, 10, 310, 110), 0, kBind_Fixed, CObjID());
  CEditGrowLimits grow;
  // The top right corner stays put, so each change of width moves only the left edge; every
  // expected frame here keeps its right at 250.
  grow.anchor = kPos_TopRight;
  grow.minWidth = 20;
  grow.maxWidth = 100;
  CEditString* field = MakeField(parent, CRect(150, 10, 250, 34), kEdit_AutoGrow, 0, kField, grow);
  // Framed: white space 1 + 2 on each side, H = 6.
  EXPECT_EQ(field->GetFrame(), CRect(224, 10, 250, 34));
  field->SetText(CString("wider text"), false);
  const CRect grown = field->GetFrame();
  EXPECT_EQ(grown.right, 250);
  EXPECT_GT(grown.Width(), 26);
  field->SetText(CString("a text much too long for any field of a hundred pixels"), false);
  // The text is cut off at the maximum: 100 plus the 6 of white space is 106, and 250 - 106 = 144.
  // The empty field above was 20 + 6 = 26 wide in the same way.
  EXPECT_EQ(field->GetFrame(), CRect(144, 10, 250, 34));

  // Against the parent's left edge it moves right rather than leave.
  CEditGrowLimits wide = grow;
  // Wider than the parent, so that the parent's edges and not this limit stop the growth. The
  // anchor at 40 leaves no room on the left for such a long text.
  wide.maxWidth = 1000;
  CEditString* edge = MakeField(parent, CRect(0, 50, 40, 74), kEdit_AutoGrow | kEdit_NoFrame, 0,
                                CObjID("Test/Edge"), wide);
  edge->SetText(CString("a text much too long for any field of a hundred pixels, surely"), false);
  const CRect f = edge->GetFrame();
  EXPECT_GE(f.left, 0);
  // Frames are in the parent's own coordinates: it spans 10 to 310 in the window, so its right
  // edge is 300 here.
  EXPECT_LE(f.right, 300);
}

TEST_F(EditFields, ALayoutFieldOfTextWidth370FramedIs378Wide) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 500, height: 120) {"
      "  CEditString(view_id: 'Test/Edit/Name', text_width: 370, text_lines: 1);"
      "  CEditString(view_id: 'Test/Edit/Bare', text_width: 370, text_framed: false);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  // The cast gives null both for a missing view and for one of another type, so the assertions
  // below cover both.
  auto* name =
      dynamic_cast<CEditString*>(Ormund::testing::FindLayoutView(*built, "Test/Edit/Name"));
  auto* bare =
      dynamic_cast<CEditString*>(Ormund::testing::FindLayoutView(*built, "Test/Edit/Bare"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(bare, nullptr);
  // The text width grows by 8 with a frame and by 4 without, so the frame itself accounts for 2 on
  // each side; the heights differ by the same 4.
  EXPECT_EQ(name->GetFrame().Width(), 378);
  EXPECT_EQ(bare->GetFrame().Width(), 374);
  EXPECT_EQ(name->GetFrame().Height() - bare->GetFrame().Height(), 4);
  EXPECT_TRUE(name->IsFramed());
  EXPECT_FALSE(bare->IsFramed());
}

}  // namespace edit_string_test
