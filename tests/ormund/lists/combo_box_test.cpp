// Combo boxes over the native "ComboBox": the item list beside the native
// one, the silent selection, the drop protocol with its posted choices, the
// editable field's keys, limits and messages, owner-drawn items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/combo/CComboBox.h"
#include "ormund/lists/combo/CComboEdit.h"
#include "ormund/lists/combo/CComboItem.h"
#include "ormund/lists/combo/CComboPopdown.h"
#include "ormund/lists/scroller/CScroller.h"
#include "ormund/lists/tree/CListSheet.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/panes/native_fixture.h"

namespace combo_box_test {

using namespace Ormund;
using native_fixture::NativeControls;

// The id that Make gives a box unless a test passes another. Heard keeps just the notifications
// that carry it.
const CObjID kBox("Test/Combo");

// Helpers for driving a real native combo box from both sides: through the box's own methods, and
// through native messages sent straight to its window. Items count from 1 in the box and from 0 in
// the native list, so each helper that crosses over shifts by one.
class ComboBoxes : public NativeControls {
 protected:
  // Needed by the layout test at the end, which makes its boxes from layout text. The other tests
  // construct theirs directly.
  ComboBoxes() { (void)RegisterListBuilders(); }
  CComboBox* Make(uint32_t options, std::vector<const char*> texts, CObjID id = kBox,
                  int32_t maxItems = 8, int32_t maxCharacters = 0, int32_t height = 22) {
    // The default height of 22 matters: the native row room and the closed field are both worked
    // out as height less 6, so 16.
    auto* box = new CComboBox(window.get(), CRect(10, 10, 160, 10 + height), 0, kBind_Fixed, id,
                              options, CFontSpec(), maxItems, maxCharacters);
    for (const char* t : texts) box->AddTextItem(CString(t), false, false);
    return box;
  }
  // The native control's notification as the window hears it.
  void Notify(CComboBox* box, uint16_t code) {
    (void)platform::SendMessageW(window->GetHandle(), platform::kWmCommand,
                                 platform::WParam(uint32_t(code) << 16),
                                 platform::LParam(platform::HandleToParam(box->GetNativeWindow())));
  }
  // Moves only the native selection. The tests then send the notification themselves with Notify,
  // so each step of the protocol is theirs to order. The index counts from 1; 0 would wrap in the
  // unsigned subtraction.
  void PickNative(CComboBox* box, uint32_t index) {
    (void)platform::SendMessageW(box->GetNativeWindow(), platform::kCbSetCurSel, index - 1, 0);
  }
  static std::vector<std::string> Texts(const CComboBox* box) {
    std::vector<std::string> out;
    for (uint32_t i = 1; i <= box->GetItemCount(); ++i)
      out.push_back(box->GetItemText(i).ToStdString());
    return out;
  }
  // Reads the texts from the native window, not from the box. It also checks that each native
  // row's item data is the address of the box's item at the same place, so comparing with Texts
  // proves the order and the pairing.
  static std::vector<std::string> NativeTexts(const CComboBox* box) {
    std::vector<std::string> out;
    const platform::WindowHandle h = box->GetNativeWindow();
    const auto n = platform::SendMessageW(h, platform::kCbGetCount, 0, 0);
    for (platform::LResult i = 0; i < n; ++i) {
      // Sized by the reported length, without the terminator. The native copy writes its
      // terminating zero into the slot the string keeps behind its last character.
      std::u16string t(size_t(platform::SendMessageW(h, platform::kCbGetLbTextLen, i, 0)), u' ');
      (void)platform::SendMessageW(h, platform::kCbGetLbText, i,
                                   reinterpret_cast<platform::LParam>(t.data()));
      out.push_back(CString(std::u16string_view(t)).ToStdString());
      EXPECT_EQ(platform::SendMessageW(h, platform::kCbGetItemData, i, 0),
                reinterpret_cast<platform::LResult>(box->GetItem(uint32_t(i) + 1)));
    }
    return out;
  }
  // Returns a copy, so a result stays as it was after a test clears window->values. Posted
  // notifications show up only after harness.Pump().
  std::vector<native_fixture::Heard> Heard(CObjID id = kBox) {
    std::vector<native_fixture::Heard> out;
    for (const auto& h : window->values)
      if (h.kind == id) out.push_back(h);
    return out;
  }
  // Returns void because the ASSERT macros return from the function they stand in. A failure here
  // ends the helper, and the test that called it goes on.
  void FocusEdit(CComboBox* box) {
    ASSERT_TRUE(box->BecomeTarget(true));
    harness.Pump();
    ASSERT_TRUE(box->IsEditing());
  }
};

TEST_F(ComboBoxes, NoMaxItemsGivesThirtyTwoRowsOfTheFieldHeightLessSix) {
  // The 0 is the maximum item count: it stands for no maximum given, and the box answers 32.
  CComboBox* box = Make(kCombo_NoOptions, {}, kBox, 0);
  EXPECT_EQ(box->GetMaxItems(), 32);
  // More items than the 32 rows, so the dropped height is limited by the room and not by the
  // number of items.
  for (int i = 0; i < 60; ++i) box->AddTextItem(CString(std::to_string(i).c_str()), false, false);
  const platform::WindowHandle h = box->GetNativeWindow();
  (void)platform::SendMessageW(h, platform::kCbShowDropDown, 1, 0);
  // The native window was made h + 32 x (h - 6) high: the list shows the
  // rows that room holds.
  const auto row = int32_t(platform::SendMessageW(h, platform::kCbGetItemHeight, 0, 0));
  // The expected height below divides by this.
  ASSERT_GT(row, 0);
  platform::Rect dropped{};
  (void)platform::SendMessageW(h, platform::kCbGetDroppedControlRect, 0,
                               reinterpret_cast<platform::LParam>(&dropped));
  // The integer division keeps whole rows only. The room is 32 x 16 = 512, less 2 is 510; with
  // rows of 16 that holds 31, giving 31 x 16 + 2 = 498.
  EXPECT_EQ(dropped.Height(), (32 * (22 - 6) - 2) / row * row + 2);
  // Index -1 asks for the height of the closed field instead of a list row: 22 - 6 = 16.
  EXPECT_EQ(platform::SendMessageW(h, platform::kCbGetItemHeight, platform::WParam(-1), 0), 16);
  (void)platform::SendMessageW(h, platform::kCbShowDropDown, 0, 0);
}

TEST_F(ComboBoxes, ItemsKeepBothListsInStepAndTheSelectedItemSelected) {
  CComboBox* box = Make(kCombo_NoOptions, {"b", "c"});
  // Selects "c". Each insertion before it must raise the index: to 3 after "a", then to 4 after
  // the separator.
  box->SetSelection(2, false);
  box->InsertTextItem(CString("a"), 0, true, false);   // before the first
  box->InsertTextItem(CString("z"), 99, true, false);  // appended
  box->InsertSeparator(3, true, false);
  EXPECT_EQ(Texts(box), (std::vector<std::string>{"a", "b", "", "c", "z"}));
  EXPECT_EQ(NativeTexts(box), Texts(box));
  // The selection belongs to the item, not to the number: the box and the native list must both
  // have moved on.
  EXPECT_EQ(box->GetSelection(), 4u);  // still "c"
  EXPECT_EQ(box->GetNativeSelection(), 4u);
  EXPECT_TRUE(box->IsItemSeparator(3));
  EXPECT_FALSE(box->IsItemEnabled(3));
  // An index past the end is answered with false, not with an error.
  EXPECT_FALSE(box->IsItemSelectable(99));
  // The offset counts from 0 where the index counts from 1, so item 2 has offset 1. An index of 0
  // means no item, which is also the answer for null.
  EXPECT_EQ(box->GetItemOffset(box->GetItem(2)), 1u);
  EXPECT_EQ(box->GetItemIndex(nullptr), 0u);

  // Removing "c" leaves a, b, separator, z. The selection drops to 3 although that is the
  // separator: this step does not look for an item the user could choose.
  box->RemoveItem(4, true, false);  // the selected one: the one before
  EXPECT_EQ(box->GetSelection(), 3u);
  box->SetSelection(1, false);
  // With "a" selected and nothing before it, the selection becomes 0, which means none.
  box->RemoveItem(0, true, false);  // index 0 removes the first, item 1 leaves none
  EXPECT_EQ(box->GetSelection(), 0u);
  EXPECT_EQ(NativeTexts(box), (std::vector<std::string>{"b", "", "z"}));
  box->SetItemText(3, CString("y"), false);
  EXPECT_EQ(NativeTexts(box), (std::vector<std::string>{"b", "", "y"}));
  // Past the end is clamped to the last of the three items.
  box->SetSelection(99, false);
  EXPECT_EQ(box->GetSelection(), 3u);
  box->RemoveAllItems(true, false);
  EXPECT_EQ(box->GetSelection(), 0u);
  box->RemoveItem(1, true, false);  // empty: nothing
  EXPECT_EQ(box->GetItemCount(), 0u);
  // Pumped first, so that a notification posted by any of the steps above would have arrived and
  // be counted.
  harness.Pump();
  EXPECT_TRUE(Heard().empty()) << "selection and item operations are silent";
}

// A native list that refuses insertions.
intptr_t gNativeProc = 0;
// Stands in for the native window procedure. It fails insertions alone and hands everything else
// to the saved procedure, so the control otherwise works as usual.
platform::LResult RefusingProc(platform::WindowHandle h, uint32_t message, platform::WParam w,
                               platform::LParam l) {
  if (message == platform::kCbInsertString) return platform::kCbErrSpace;
  return platform::CallWindowProcW(gNativeProc, h, message, w, l);
}

TEST_F(ComboBoxes, AFailedNativeInsertionTakesTheItemBackOut) {
  CComboBox* box = Make(kCombo_NoOptions, {"a"});
  box->SetSelection(1, false);
  const platform::WindowHandle h = box->GetNativeWindow();
  gNativeProc =
      platform::SetWindowLongPtrW(h, platform::kGwlpWndProc, platform::ProcToLong(&RefusingProc));
  try {
    // Aimed at the place of the selected item, so an insertion only half undone would show as an
    // extra text or as a moved selection.
    box->InsertTextItem(CString("b"), 1, true, false);
    FAIL() << "no error";
  } catch (const CSystemError& e) {
    // The box turns the native kCbErrSpace answer into a CSystemError with code 14.
    EXPECT_EQ(e.GetCode(), 14u);
  }
  EXPECT_EQ(Texts(box), (std::vector<std::string>{"a"}));
  EXPECT_EQ(box->GetSelection(), 1u);
  (void)platform::SetWindowLongPtrW(h, platform::kGwlpWndProc, gNativeProc);
}

TEST_F(ComboBoxes, TheDroppedListSkipsWhatCannotBeChosenAndACancelRestores) {
  // 1 "One", 2 separator, 3 "Three" (disabled), 4 "Four".
  CComboBox* box = Make(kCombo_NoOptions, {"One"});
  // The separator and the disabled item stand side by side, so one step up or down has to cross
  // both.
  box->AddSeparator(false, false);
  box->AddTextItem(CString("Three"), false, false);
  box->SetItemEnabled(3, false, false);
  box->AddTextItem(CString("Four"), false, false);
  box->SetSelection(1, false);
  const platform::WindowHandle h = box->GetNativeWindow();
  (void)platform::SendMessageW(h, platform::kCbShowDropDown, 1, 0);
  // Marks the start of the drop. The selection at this moment, 1, is what a cancel brings back.
  Notify(box, platform::kCbnDropDown);
  PickNative(box, 2);
  // The direction comes from the selection before the move: 1 to 2 is down, and 3 is disabled, so
  // the native selection goes on to 4.
  Notify(box, platform::kCbnSelChange);  // moving down: on to 4
  EXPECT_EQ(box->GetNativeSelection(), 4u);
  PickNative(box, 3);
  // From 4 to 3 is up: 3 is disabled and 2 is the separator, which leaves 1.
  Notify(box, platform::kCbnSelChange);  // moving up: past 2 to 1
  EXPECT_EQ(box->GetNativeSelection(), 1u);
  // Escape: the selection from the drop comes back, told posted.
  box->SetSelection(4, false);
  // The cancel comes before the close, as the native control sends them. The empty list below
  // shows that the change is posted: it is heard only after the pump.
  Notify(box, platform::kCbnSelEndCancel);
  Notify(box, platform::kCbnCloseUp);
  EXPECT_EQ(box->GetSelection(), 1u);
  EXPECT_TRUE(Heard().empty());
  harness.Pump();
  ASSERT_EQ(Heard().size(), 1u);
  EXPECT_EQ(Heard()[0].code, 2u);
  (void)platform::SendMessageW(h, platform::kCbShowDropDown, 0, 0);
  // Takes in whatever hiding the list sent, so that the part below counts its own notification
  // alone.
  harness.Pump();
  // A keyboard choice on the closed list onto the separator goes on down.
  window->values.clear();
  PickNative(box, 2);
  // No drop notification came first. The box moves from its own selection, 1, down past 2 and 3 to
  // 4.
  Notify(box, platform::kCbnSelEndOk);
  EXPECT_EQ(box->GetSelection(), 4u);
  harness.Pump();
  ASSERT_EQ(Heard().size(), 1u);
}

TEST_F(ComboBoxes, ABoxWithoutAnIdSendsNothing) {
  // An empty id in place of kBox. The steps below would be reported for a box with an id. The test
  // looks at window->values itself, because Heard would filter by kBox.
  CComboBox* box = Make(kCombo_Editable, {"a", "b"}, CObjID());
  FocusEdit(box);
  Type(u"b");
  Key(platform::kVkReturn);
  PickNative(box, 1);
  Notify(box, platform::kCbnSelEndOk);
  harness.Pump();
  EXPECT_TRUE(window->values.empty());
  EXPECT_TRUE(window->commands.empty());
}

TEST_F(ComboBoxes, TheEditFieldReportsEditingAndSetEditTextStaysQuiet) {
  CComboBox* box = Make(kCombo_Editable, {"Alpha", "Beta"});
  FocusEdit(box);
  // Code 1 reports that editing began.
  EXPECT_EQ(window->CodesOf(kBox), (std::vector<uint32_t>{1}));
  window->values.clear();
  box->SetEditText(CString("Beta"), false, false);
  EXPECT_EQ(box->GetSelection(), 2u);  // followed quietly
  harness.Pump();
  EXPECT_TRUE(window->values.empty());
  // Values that cannot be the answer, so the check fails if the box leaves them unwritten.
  uint32_t start = 9, end = 9;
  box->GetEditSelection(start, end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0u, 4u));  // all selected
  Type(u"A");                                                     // replaces the selection: "A"
  EXPECT_EQ(box->GetEditText().ToStdString(), "A");
  // "A" only begins "Alpha". A text must match a whole item to select it, so the selection falls
  // from 2 to none.
  EXPECT_EQ(box->GetSelection(), 0u);
  // A change, then the selection change.
  EXPECT_EQ(window->CodesOf(kBox), (std::vector<uint32_t>{2, 2}));
}

TEST_F(ComboBoxes, ATextMatchingButForCaseSelectsWhenNothingMatchesExactly) {
  CComboBox* box = Make(kCombo_Editable, {"BETA", "beta", "Gamma"});
  // A disabled item is not selected by its text, not even by an exact match: "gamma" and "Gamma"
  // both give 0.
  box->SetItemEnabled(3, false, false);
  struct Case {
    const char* text;
    // An exact match wins over an earlier one that differs in case, so "beta" gives 2. Without an
    // exact match the first wins, so "Beta" gives 1. The empty text selects nothing.
    uint32_t selection;
  } cases[] = {{"beta", 2}, {"BETA", 1}, {"Beta", 1}, {"gamma", 0}, {"Gamma", 0}, {"", 0}};
  for (const Case& c : cases) {
    box->SetEditText(CString(c.text), false, false);
    EXPECT_EQ(box->GetSelection(), c.selection) << c.text;
  }
}

TEST_F(ComboBoxes, TheCharacterLimitCountsTheSelectionAsReplaced) {
  CComboBox* box = Make(kCombo_Editable, {}, kBox, 8, 3);
  FocusEdit(box);
  box->SetEditText(CString("abc"), false, false);
  // Selects "bc". Typing replaces it, so the text counts as 3 - 2 = 1 character against the limit
  // of 3.
  box->SetEditSelection(1, 3);
  EXPECT_TRUE(box->CanInsertCharacter());
  Type(u"x");
  EXPECT_EQ(box->GetEditText().ToStdString(), "ax");
  Type(u"y");
  EXPECT_EQ(box->GetEditText().ToStdString(), "axy");
  // Three characters and nothing selected: the field is full.
  EXPECT_FALSE(box->CanInsertCharacter());
  Type(u"z");  // beeps, dropped
  EXPECT_EQ(box->GetEditText().ToStdString(), "axy");
}

TEST_F(ComboBoxes, EnterCommitsAndGoesOnToTheFieldOrTheWindow) {
  CComboBox* box = Make(kCombo_Editable, {"one"});
  FocusEdit(box);
  Type(u"one");
  window->values.clear();
  window->keys.clear();
  // One Enter gives both the command with the box's id and a notification with code 5. As the
  // window handles the command, the key does not reach it.
  Key(platform::kVkReturn);  // handled: the Enter goes on to the edit child
  ASSERT_EQ(window->commands.size(), 1u);
  EXPECT_EQ(window->commands[0], kBox);
  EXPECT_EQ(window->CodesOf(kBox), (std::vector<uint32_t>{5}));
  EXPECT_TRUE(window->keys.empty());
  // The command is still sent first, hence two in all. Only when it is refused does the Enter
  // reach the window as key 13.
  window->handleCommands = false;
  Key(platform::kVkReturn);  // not handled: the window gets it
  EXPECT_EQ(window->commands.size(), 2u);
  EXPECT_EQ(window->keys, (std::vector<uint32_t>{13}));
}

TEST_F(ComboBoxes, ALetterTypedIntoAClosedListReachesTheTargetChain) {
  CComboBox* box = Make(kCombo_NoOptions, {"apple", "banana"});
  ASSERT_TRUE(box->BecomeTarget(true));
  // Gives the native window the keyboard focus, so the typed letter starts at the control and not
  // at the framework's target.
  platform::SetFocus(box->GetNativeWindow());
  harness.Pump();
  window->keys.clear();
  Type(u"b");
  EXPECT_EQ(window->keys, (std::vector<uint32_t>{'b'}));
  // Had the native list received the letter, its own search would have picked "banana".
  EXPECT_EQ(box->GetNativeSelection(), 0u) << "the native list never saw it";
}

TEST_F(ComboBoxes, TheEditCommandsWorkOnTheFieldWhileEditing) {
  CComboBox* box = Make(kCombo_Editable, {});
  FocusEdit(box);
  box->SetEditText(CString("text"), false, false);
  box->SetEditSelection(0, 2);
  const CFrameworkIDs& ids = FrameworkIDs();
  // Takes out "te" and leaves "xt". The paste below relies on it: with the caret at the end, the
  // same two letters come back as "xtte".
  CCommandMessage cut(window.get(), CCommandMessage::KindOf(ids.fCut));
  EXPECT_TRUE(box->DoCommand(&cut));
  EXPECT_EQ(box->GetEditText().ToStdString(), "xt");
  box->SetEditSelection(2, 2);
  CCommandMessage paste(window.get(), CCommandMessage::KindOf(ids.fPaste));
  EXPECT_TRUE(box->DoCommand(&paste));
  EXPECT_EQ(box->GetEditText().ToStdString(), "xtte");
  // Not editing: the commands are not the box's.
  box->SetEditing(false);
  EXPECT_FALSE(box->DoCommand(&paste));
}

// Counts the native owner-draw requests that reach it.
class CountingItem : public CComboItem {
 public:
  CountingItem(CComboBox* owner, const char* text) : CComboItem(owner, CString(text), 0, 0, 0) {}
  void DrawForNative(CSystemPort& port, const CRect& rect,
                     const platform::DrawItemStruct& record) override {
    // Recorded before the base class draws, in the order of the requests, so back() is the latest
    // one.
    states.push_back(record.itemState);
    CComboItem::DrawForNative(port, rect, record);
  }
  std::vector<uint32_t> states;
};

TEST_F(ComboBoxes, OwnerDrawRequestsReachTheItems) {
  CComboBox* box = Make(kCombo_CustomItems, {});
  auto* item = new CountingItem(box, "drawn");
  box->AppendItem(item, false, false);
  // The closed field shows the selected item, so without a selection it would have no reason to
  // ask this item to draw.
  box->SetSelection(1, false);
  (void)platform::UpdateWindow(box->GetNativeWindow());
  harness.Pump();
  // An ASSERT, because back() on an empty vector is undefined.
  ASSERT_FALSE(item->states.empty());
  EXPECT_TRUE(item->states.back() & platform::kOdsComboBoxEdit) << "the closed field";
}

// Records fills and strings.
class RecordingPort : public CSystemPort {
 public:
  platform::DcHandle GetDC() override { return {}; }
  void GetBounds(CRect& out) override { out = CRect(0, 0, 150, 200); }
  void GetLocalBounds(CRect& out) override { out = CRect(0, 0, 150, 200); }
  void SetPen(const CPen&, bool) override {}
  void PaintRect(const CRect& rect, const CInk& ink) override {
    // Told apart by the ink's address, not its colour: a fill counts as selected only when it uses
    // the very ink object the shared draw tools hold.
    fills.push_back({rect, &ink == CDrawTools::Instance(true)->GetSelectionInk()});
  }
  void DrawString(const CString& text, const CPoint& at, const CFontSpec&, int32_t, int32_t,
                  uint32_t flags) override {
    strings.push_back({text.ToStdString(), at, flags});
  }
  struct Fill {
    CRect rect;
    bool selection;
  };
  struct Text {
    std::string text;
    CPoint at;
    uint32_t flags;
  };
  std::vector<Fill> fills;
  std::vector<Text> strings;
};

TEST_F(ComboBoxes, ItemsDrawSeparatorsPlainlyAndIndentOnlyInTheList) {
  CComboBox* box = Make(kCombo_CustomItems, {"plain"});
  box->AddSeparator(false, false);
  box->GetItem(1)->SetIndent(10, false);
  platform::DrawItemStruct record;
  // Selected on purpose, also for the separator, which must ignore it.
  record.itemState = platform::kOdsSelected;
  const CRect row(0, 20, 100, 36);
  {
    RecordingPort port;
    box->GetItem(2)->DrawForNative(port, row, record);
    ASSERT_EQ(port.fills.size(), 2u);
    EXPECT_FALSE(port.fills[0].selection) << "a separator never looks selected";
    // The second fill is the separator's line, one pixel high at the row's middle: (20 + 36) / 2 =
    // 28.
    EXPECT_EQ(port.fills[1].rect, CRect(0, 28, 100, 29));
    EXPECT_TRUE(port.strings.empty());
  }
  // In the list the text starts at the margin of 2 plus the indent of 10, so 12. In the closed
  // field it starts at 2.
  struct Case {
    uint32_t state;
    int32_t x;
    bool selection;
  } cases[] = {{platform::kOdsSelected, 12, true},
               {platform::kOdsComboBoxEdit, 2, false}};  // the closed field: no indent
  for (const Case& c : cases) {
    RecordingPort port;
    record.itemState = c.state;
    box->GetItem(1)->DrawForNative(port, row, record);
    ASSERT_EQ(port.strings.size(), 1u);
    EXPECT_EQ(port.strings[0].at, CPoint(c.x, 28));
    EXPECT_EQ(port.fills[0].selection, c.selection);
  }
}

TEST_F(ComboBoxes, APictureWithoutAGapPutsTheTextAfterItAndTheListIndents) {
  const ResourceModuleHandle old = ResourceModule();
  // The picture is looked up in the current resource module. The old one is put back before the
  // first assertion, so a failure cannot leave it switched for later tests.
  SetResourceModule(&ProgramResources());
  CComboBox* box = Make(kCombo_CustomItems, {});
  const CPictureSet plus("Plus.png");
  SetResourceModule(old);
  const int32_t w = plus.GetNormalPicture().GetWidth();
  ASSERT_GT(w, 0);
  auto* item = new CComboItem(box, CString("icon"), plus, 0, 5, 0, 0);
  box->AppendItem(item, false, false);
  // With no gap given, the item takes the picture's own width.
  EXPECT_EQ(item->GetIconGap(), w);
  RecordingPort port;
  CInk white(CColor::ConstructFromRGB(255, 255, 255));
  item->DrawInList(box, port, CRect(0, 0, 100, 16), nullptr, white, box, false);
  ASSERT_EQ(port.strings.size(), 1u);
  // Indent 5, margin 2, the picture's width, then 2 more: a picture 16 wide would put the text at
  // 25, and at 20 without the indent.
  EXPECT_EQ(port.strings[0].at.x, 5 + 2 + w + 2);
  // Cleared so that strings[0] is the text of the second drawing.
  port.strings.clear();
  item->DrawInList(box, port, CRect(0, 0, 100, 16), nullptr, white, nullptr, false);
  EXPECT_EQ(port.strings[0].at.x, 2 + w + 2) << "without a sheet: no indent";
}

class ComboPopdowns : public ComboBoxes {
 protected:
  // 1 "One", 2 separator, 3 "Three" (disabled), 4 "Four"; selection 1.
  CComboBox* MakeMixed() {
    CComboBox* box = Make(kCombo_NoOptions, {"One"});
    box->AddSeparator(false, false);
    box->AddTextItem(CString("Three"), false, false);
    box->SetItemEnabled(3, false, false);
    box->AddTextItem(CString("Four"), false, false);
    box->SetSelection(1, false);
    return box;
  }
  CComboSheet* Open(CComboPopdown* popdown) {
    // The pump lets the opening finish before a test uses the sheet. The sheet is reached through
    // the popdown, so the popdown has to stay alive while a test works with it.
    popdown->OpenAt(CPoint(200, 200), 0, 0, nullptr);
    harness.Pump();
    return popdown->GetSheet();
  }
  // Calls the sheet directly, without the native focus. Moves go in as key-down messages, while
  // Enter and Escape go in as characters through CharTo. The result tells whether the sheet took
  // the key.
  bool KeyDownTo(CComboSheet* sheet, uint8_t vk) {
    CKeyboardMessage key(platform::kWmKeyDown, vk, 1, false);
    return sheet->DoKey(&key);
  }
  bool CharTo(CComboSheet* sheet, char16_t c) {
    CKeyboardMessage key(platform::kWmChar, c, 1, false);
    return sheet->DoKey(&key);
  }
  // Cells count from 0 and highlighted items from 1: cell 0 is item 1.
  CPoint CellCentre(CComboSheet* sheet, int32_t cell) {
    const CRect r = sheet->GetCellRect(cell);
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

TEST_F(ComboPopdowns, ThePopdownHasAsManyRowsAsItemsUpToMaxItems) {
  struct Case {
    int32_t items;
    // The smaller of the item count and the maximum of 32. An empty box gives a popdown of height
    // 0.
    int32_t rows;
  } cases[] = {{50, 32}, {3, 3}, {0, 0}};
  for (const Case& c : cases) {
    CComboBox* box = Make(kCombo_NoOptions, {}, kBox, 32);
    for (int32_t i = 0; i < c.items; ++i) box->AddTextItem(CString("x"), false, false);
    CComboPopdown popdown(box);
    CPoint size;
    popdown.GetPopupSize(size);
    // As wide as the whole box, but each row is only as high as its text field.
    EXPECT_EQ(size, CPoint(box->GetBounds().Width(), box->GetFieldTextRect().Height() * c.rows))
        << c.items;
    EXPECT_EQ(popdown.GetID(), ComboPopdownID());
  }
}

TEST_F(ComboPopdowns, KeysStepOverWhatCannotBeChosenAndEscapeRestoresTheStart) {
  CComboBox* box = MakeMixed();
  CComboPopdown popdown(box);
  CComboSheet* sheet = Open(&popdown);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetID(), ComboPopdownSheetID());
  EXPECT_EQ(popdown.GetScroller()->GetID(), ComboPopdownScrollerID());
  ASSERT_EQ(sheet->GetCellCount(), 4);
  struct Step {
    uint8_t vk;
    // From 1, 0x28 crosses 2 and 3 to 4, and at the end it stays there; 0x26 does the same
    // upwards. 0x23 goes to the last item and 0x24 to the first.
    int32_t highlight;
  } steps[] = {{0x28, 4}, {0x28, 4}, {0x26, 1}, {0x26, 1}, {0x23, 4}, {0x24, 1}, {0x28, 4}};
  for (const Step& s : steps) {
    EXPECT_TRUE(KeyDownTo(sheet, s.vk)) << int(s.vk);
    EXPECT_EQ(sheet->GetHighlighted(), s.highlight) << int(s.vk);
    // The box follows each step at once, not just at the end, which is why Escape has something to
    // undo.
    EXPECT_EQ(box->GetSelection(), uint32_t(s.highlight));
  }
  harness.Pump();
  window->values.clear();
  EXPECT_TRUE(CharTo(sheet, 27));
  EXPECT_EQ(box->GetSelection(), 1u);
  EXPECT_TRUE(popdown.IsDone());
  harness.Pump();
  ASSERT_EQ(Heard().size(), 1u);
  // A cancelled popdown reports code 7, where a final choice reports 2.
  EXPECT_EQ(Heard()[0].code, 7u);
}

TEST_F(ComboPopdowns, EnterPostsTheFinalChoice) {
  CComboBox* box = MakeMixed();
  CComboPopdown popdown(box);
  CComboSheet* sheet = Open(&popdown);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(KeyDownTo(sheet, 0x28));
  harness.Pump();
  window->values.clear();
  EXPECT_TRUE(CharTo(sheet, 13));
  EXPECT_TRUE(popdown.IsDone());
  // The popdown is already done, but its choice is only posted, so it is heard after the pump.
  EXPECT_TRUE(Heard().empty());
  harness.Pump();
  ASSERT_EQ(Heard().size(), 1u);
  EXPECT_EQ(Heard()[0].code, 2u);
}

TEST_F(ComboPopdowns, DragsChooseOnlySelectableItemsAndCloseOnlyOnceEntered) {
  CComboBox* box = MakeMixed();
  // The selection at the start of the drag, which the release over the separator has to come back
  // to.
  box->SetSelection(4, false);
  CComboPopdown popdown(box);
  CComboSheet* sheet = Open(&popdown);
  ASSERT_NE(sheet, nullptr);
  // Never entered: released outside, the popdown stays open.
  EXPECT_TRUE(sheet->TrackBegin(CPoint(-5, -5)));
  // The press is tracked even outside the list. Only a drag that has been over the list closes the
  // popdown on release.
  EXPECT_FALSE(sheet->HasEntered());
  sheet->TrackEnd();
  EXPECT_FALSE(popdown.IsDone());
  // Into the list over "One", then released over the separator: the
  // choice from the start of the drag.
  EXPECT_TRUE(sheet->TrackBegin(CellCentre(sheet, 0)));
  EXPECT_EQ(sheet->GetHighlighted(), 1);
  EXPECT_TRUE(sheet->TrackMove(CellCentre(sheet, 1)));
  // Over an item that cannot be chosen the highlight returns to the starting item, 4, and does not
  // stay on "One".
  EXPECT_EQ(sheet->GetHighlighted(), 4);
  EXPECT_TRUE(sheet->WantsAutoScroll(CPoint(-5, -5)));
  EXPECT_FALSE(sheet->WantsAutoScroll(CellCentre(sheet, 0)));
  harness.Pump();
  // Drops what the moves reported, so that only the release is judged.
  window->values.clear();
  sheet->TrackEnd();
  EXPECT_TRUE(popdown.IsDone());
  harness.Pump();
  EXPECT_TRUE(Heard().empty()) << "the same item as at the start";
  EXPECT_EQ(box->GetSelection(), 4u);
}

TEST_F(ComboPopdowns, AFrameworkEditFieldIsTheBoxsField) {
  CComboBox* box = Make(kCombo_NoOptions, {"alpha", "beta"});
  // Asks for several lines and automatic growth, which the field of a combo box must turn off. It
  // has an id of its own, yet what it reports below carries the box's id.
  auto* edit = new CComboEdit(box, CRect(2, 2, 100, 18), CRect(), 0, kBind_Fixed, ComboEditID(),
                              kEdit_MultiLine | kEdit_AutoGrow, CFontSpec(), 0, 0);
  EXPECT_FALSE(edit->IsMultiLine());
  EXPECT_FALSE(edit->IsAutoGrow());
  EXPECT_TRUE(edit->GetEditFlags() & kEditReserveVertical);
  edit->OnEditFocusGained();
  EXPECT_EQ(window->CodesOf(kBox), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(edit->Commit());
  EXPECT_EQ(window->CodesOf(kBox), (std::vector<uint32_t>{1, 5}));
  EXPECT_TRUE(edit->SendEnterCommand());
  EXPECT_EQ(window->commands, (std::vector<CObjID>{kBox}));
}

TEST_F(ComboBoxes, TheBuilderSizesBothFormsFromTheControlFont) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 400, height: 300) {"
      "  CComboBox(view_id: 'T/List', max_items: 0);"
      "  CComboBox(view_id: 'T/Edit', combo_options: kCombo_Editable, pad_width: 10, "
      "max_characters: 4);"
      "  CComboBox(view_id: 'T/Given', width: 90, height: 30);"
      "  CListSheet(view_id: 'T/Tree', width: 100, height: 80);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto find = [&](const char* id) {
    // Gives null for a missing view and for one of another type. The ASSERT below catches both and
    // prints the tree.
    return dynamic_cast<CComboBox*>(Ormund::testing::FindLayoutView(*built, id));
  };
  CComboBox* list = find("T/List");
  CComboBox* edit = find("T/Edit");
  CComboBox* given = find("T/Given");
  ASSERT_TRUE(list && edit && given) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(list->GetMaxItems(), 32);
  EXPECT_FALSE(list->IsEditable());
  EXPECT_TRUE(edit->IsEditable());
  EXPECT_EQ(edit->GetMaxCharacters(), 4);
  EXPECT_EQ(list->GetFrame().Width(), 54);
  // The 10 more than the list's 54 are its pad_width.
  EXPECT_EQ(edit->GetFrame().Width(), 64);
  // The form without an edit field is 2 higher for the same font.
  EXPECT_EQ(list->GetFrame().Height(), edit->GetFrame().Height() + 2);
  EXPECT_EQ(list->GetFrame().Height(), list->GetMinimumSize().y);
  // Sizes given in the layout replace those worked out from the font.
  EXPECT_EQ(given->GetFrame().GetSize(), CPoint(90, 30));
  EXPECT_NE(dynamic_cast<CListSheet*>(Ormund::testing::FindLayoutView(*built, "T/Tree")), nullptr);
}

}  // namespace combo_box_test
