// Combo boxes: the items and selection they keep, the dropped list's place,
// rows and scroll bar, owner drawing, and the order of the notifications a
// user's clicks and keys send.
#include "platform/ui/widgets/combo_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/ui/clipboard.h"
#include "platform/ui/input.h"
#include "platform/ui/monitors.h"
#include "platform/ui/testing/desk_widgets.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/edit.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"
#include "window_test_support.h"

namespace combo_box_test {

using namespace platform;
using platform::testing::ChooseComboItem;
using platform::testing::ComboFieldText;
using platform::testing::DroppedComboRows;
using platform::testing::InputScript;
using twtest::Log;

// The parent gets this id in the low word of each command message, and Notes() filters on it.
// Make() gives it to every box, so two boxes alive in one test would share one list of notes.
constexpr int32_t kId = 41;
constexpr uint32_t kDropDownList = kWsChild | kWsVisible | kCbsDropDownList;

// The fixture gives each test a shown parent of 400 by 300 at (100, 100) to own its boxes. A test
// makes a box with Make(), drives it with messages or an input script in screen coordinates, and
// then compares Notes(), the selection and the field's text. The message log is shared by the
// whole test, so its entries are cleared just before the step being checked.
class ComboBoxTest : public twtest::DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    ASSERT_TRUE(RegisterWidgetClasses());
    parent_ = MakeWindow(100, 100, 400, 300);
    desk().PumpUntilIdle();
  }
  // The checks let a test destroy its own windows, or never make other_. Both go before the base
  // fixture takes the desk down.
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    if (IsWindow(other_)) DestroyWindow(other_);
    DeskTest::TearDown();
  }
  // A box with `rows` list rows of room below a field of 21.
  WindowHandle Make(uint32_t style, int32_t items, int32_t rows = 5, int32_t y = 10) {
    // The height passed in covers the dropped list as well: 5 rows give 21 + 5 * 13 + 2 = 88. The
    // first test shows that the window itself keeps only the 21 of the field.
    const WindowHandle c = CreateWindowExW(0, kComboBoxClass, u"", style, 10, y, 150,
                                           21 + rows * 13 + 2, parent_, kId, nullptr, nullptr);
    for (int32_t i = 0; i < items; ++i) {
      // The names run Item A, Item B and so on, so the index is the letter's distance from A.
      // Letters last for 26 items; the largest box here has 12.
      const std::u16string text = u"Item " + std::u16string(1, char16_t(u'A' + i));
      SendMessageW(c, kCbAddString, 0, reinterpret_cast<LParam>(text.c_str()));
    }
    // Messages and painting left over from creation are finished here, so they cannot turn up in a
    // test's log later.
    desk().PumpUntilIdle();
    return c;
  }
  // The middle of the drop button, turned from the box's client coordinates into the screen
  // coordinates that ClickAt takes.
  Point ButtonOf(WindowHandle c) {
    ComboBoxInfo info;
    GetComboBoxInfo(c, &info);
    Point p{(info.button.left + info.button.right) / 2, (info.button.top + info.button.bottom) / 2};
    ClientToScreen(c, &p);
    return p;
  }
  // The list is a window of its own and has a handle even while closed, so a test may fetch it
  // before dropping.
  WindowHandle ListOf(WindowHandle c) {
    ComboBoxInfo info;
    GetComboBoxInfo(c, &info);
    return info.list;
  }
  // The combo notifications the parent got, in order.
  std::vector<uint16_t> Notes() {
    // Codes are in the high word of wParam. Everything since the log was last cleared is returned,
    // so a forgotten clear brings in the focus and drop notes of the setup.
    std::vector<uint16_t> out;
    for (const auto& e : Log().entries)
      if (e.window == parent_ && e.message == kWmCommand && LoWord(e.wParam) == kId)
        out.push_back(HiWord(e.wParam));
    return out;
  }
  int32_t CurSel(WindowHandle c) { return int32_t(SendMessageW(c, kCbGetCurSel, 0, 0)); }
  // parent_ is made for every test. other_ stays empty except where a test needs a second
  // top-level window.
  WindowHandle parent_, other_;
};

TEST_F(ComboBoxTest, AClickDropsTheListAfterTellingTheParentAndLettingItMoveTheList) {
  const WindowHandle c = Make(kDropDownList, 3);
  const WindowHandle list = ListOf(c);
  // Starts as true so that the check below fails if the colour message never comes, and not only
  // if it comes too late.
  bool shownAtColor = true;
  // Plays an owner that moves the list 30 to the right when asked for its colour. An empty answer
  // passes every other message on to the usual handling.
  Log().answer = [&](WindowHandle w, uint32_t m, WParam, LParam lp) -> std::optional<LResult> {
    if (w != parent_ || m != kWmCtlColorListBox) return std::nullopt;
    EXPECT_EQ(WindowFromParam(uintptr_t(lp)), list);
    shownAtColor = IsWindowVisible(list);
    Rect r;
    GetWindowRect(list, &r);
    SetWindowPos(list, WindowHandle{}, r.left + 30, r.top, 0, 0,
                 kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
    return 0;
  };
  Rect box;
  GetWindowRect(c, &box);
  EXPECT_EQ(box.Height(), 21) << "the window is the closed field";
  Log().entries.clear();
  const Point b = ButtonOf(c);
  desk().RunScript(InputScript().ClickAt(b.x, b.y));
  EXPECT_TRUE(twtest::InOrder(Log().To(parent_), {kWmCommand, kWmCtlColorListBox}));
  EXPECT_EQ(Notes(), (std::vector<uint16_t>{kCbnSetFocus, kCbnDropDown}));
  EXPECT_FALSE(shownAtColor) << "the owner sees the list before it shows";
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 1);
  Rect r;
  GetWindowRect(list, &r);
  // The owner's move is made before the list shows, and it has to last: placing the list again
  // after the colour message would lose the 30.
  EXPECT_EQ(r.left, box.left + 30) << "where the owner moved it";
  EXPECT_EQ(r.top, box.bottom) << "under the field";
  EXPECT_EQ(DroppedComboRows(c), (std::vector<std::u16string>{u"Item A", u"Item B", u"Item C"}));
  EXPECT_EQ(desk().Active(), parent_) << "the list never takes activation";
  // Closes the list, so that teardown starts from a box at rest.
  desk().RunScript(InputScript().Key(kVkEscape));
}

// Each case begins with item 1 of six selected and the list dropped. Every key that moves the
// highlight sends a selection change at once; the closing key then adds how it ended, followed by
// the close-up. Even a cancel leaves the moved highlight as the selection.
TEST_F(ComboBoxTest, KeysInTheDroppedListNotifyInTheSystemsOrder) {
  struct Case {
    const char* name;
    InputScript keys;
    std::vector<uint16_t> notes;
    int32_t selected;
  };
  std::vector<Case> cases;
  // From item 1 the two Downs pass 2 and reach 3, one selection change for each step, and Enter
  // accepts 3.
  cases.push_back({"Down, Down, Enter",
                   InputScript().Key(kVkDown).Key(kVkDown).Key(kVkReturn),
                   {kCbnSelChange, kCbnSelChange, kCbnSelEndOk, kCbnCloseUp},
                   3});
  // Down goes from 1 to 2. Escape reports a cancel but does not go back to 1, so an owner that
  // wants the old choice has to restore it.
  cases.push_back({"Escape after moving keeps the highlight",
                   InputScript().Key(kVkDown).Key(kVkEscape),
                   {kCbnSelChange, kCbnSelEndCancel, kCbnCloseUp},
                   2});
  cases.push_back({"F4 takes the highlight",
                   InputScript().Key(kVkUp).Key(kVkF4),
                   {kCbnSelChange, kCbnSelEndOk, kCbnCloseUp},
                   0});
  // End jumps from 1 to 5 in a single move, hence a single selection change.
  cases.push_back({"Alt+Up takes it too",
                   InputScript().Key(kVkEnd).Chord({kVkMenu, kVkUp}),
                   {kCbnSelChange, kCbnSelEndOk, kCbnCloseUp},
                   5});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowHandle box = Make(kDropDownList, 6);
    SendMessageW(box, kCbSetCurSel, 1, 0);
    const Point b = ButtonOf(box);
    desk().RunScript(InputScript().ClickAt(b.x, b.y));
    // Cleared after the click, so the focus and drop notes that it causes stay out of the expected
    // lists.
    Log().entries.clear();
    desk().RunScript(std::move(c.keys));
    EXPECT_EQ(Notes(), c.notes);
    EXPECT_EQ(CurSel(box), c.selected);
    EXPECT_EQ(SendMessageW(box, kCbGetDroppedState, 0, 0), 0);
    // The next case puts its box at the same place with the same id, so this one must be gone
    // first.
    DestroyWindow(box);
  }
}

// With the list closed, each move is a finished choice: a selection change followed directly by an
// accepted end, with no drop or close-up between them.
TEST_F(ComboBoxTest, ClosedListKeysChooseAndF4OrAltDownDrop) {
  const WindowHandle c = Make(kDropDownList, 4);
  SetFocus(c);
  Log().entries.clear();
  // Nothing is selected at first, so the first Down takes item 0, the second item 1, and Up
  // returns to 0. Three moves give three pairs of notes.
  desk().RunScript(InputScript().Key(kVkDown).Key(kVkDown).Key(kVkUp));
  EXPECT_EQ(Notes(), (std::vector<uint16_t>{kCbnSelChange, kCbnSelEndOk, kCbnSelChange,
                                            kCbnSelEndOk, kCbnSelChange, kCbnSelEndOk}));
  EXPECT_EQ(CurSel(c), 0);
  EXPECT_EQ(ComboFieldText(c), u"Item A");
  Log().entries.clear();
  // Item 0 is already the first, so neither Up nor Home can move the selection, and a key that
  // moves nothing sends nothing.
  desk().RunScript(InputScript().Key(kVkUp).Key(kVkHome));
  EXPECT_TRUE(Notes().empty()) << "no move, no news";
  // The loop variable is a copy, since the elements of a braced list are const and could not be
  // moved from.
  for (auto keys : {InputScript().Key(kVkF4), InputScript().Chord({kVkMenu, kVkDown})}) {
    desk().RunScript(std::move(keys));
    EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 1);
    desk().RunScript(InputScript().Key(kVkEscape));
  }
  // With the extended interface Down drops the list and F4 does nothing.
  SendMessageW(c, kCbSetExtendedUI, 1, 0);
  // The list is closed here because Escape ended the last round of the loop, so a dropped state of
  // 0 means F4 had no effect.
  desk().RunScript(InputScript().Key(kVkF4));
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 0);
  desk().RunScript(InputScript().Key(kVkDown));
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 1);
  desk().RunScript(InputScript().Key(kVkEscape));
}

// While the list is down, a click elsewhere only closes it: the window under the pointer gets
// neither the press nor the release, and activation stays where it was. Only a second click gets
// through.
TEST_F(ComboBoxTest, AClickOutsideCancelsAndGoesNoFurther) {
  other_ = MakeWindow(600, 100, 200, 200, kWsOverlappedWindow | kWsVisible, {}, u"Below");
  // Making the second window may have changed the active one. The later check that parent_ is
  // still active needs it active from here.
  SetActiveWindow(parent_);
  const WindowHandle c = Make(kDropDownList, 3);
  SendMessageW(c, kCbSetCurSel, 0, 0);
  const Point b = ButtonOf(c);
  // The click drops the list and Down moves the highlight from 0 to 1, which is the index still
  // selected after the cancel.
  desk().RunScript(InputScript().ClickAt(b.x, b.y).Key(kVkDown));
  Log().entries.clear();
  // A point in the client area of the other window, which begins at x = 600, while the parent ends
  // at 500.
  Point outside{50, 50};
  ClientToScreen(other_, &outside);
  desk().RunScript(InputScript().ClickAt(outside.x, outside.y));
  EXPECT_EQ(Notes(), (std::vector<uint16_t>{kCbnSelEndCancel, kCbnCloseUp}));
  EXPECT_EQ(CurSel(c), 1) << "the highlight stays; the framework restores its own choice";
  EXPECT_EQ(Log().Count(kWmLButtonDown) + Log().Count(kWmLButtonUp), 0u);
  EXPECT_EQ(desk().Active(), parent_);
  // The next click reaches it.
  desk().RunScript(InputScript().ClickAt(outside.x, outside.y));
  // The log has not been cleared since before the first click, so a count of one proves again that
  // the first press was swallowed.
  EXPECT_EQ(Log().Count(kWmLButtonDown), 1u);
}

// Item J has index 9, while only five of the twelve rows fit in the list, so choosing by label
// must also work for a row that is out of view at first.
TEST_F(ComboBoxTest, AClickOnARowTakesItAndTheDeskChoosesByLabel) {
  const WindowHandle c = Make(kDropDownList, 12, 5);
  Log().entries.clear();
  ChooseComboItem(desk(), c, u"Item J");
  desk().RunScript(InputScript());
  EXPECT_EQ(CurSel(c), 9);
  EXPECT_EQ(ComboFieldText(c), u"Item J");
  const std::vector<uint16_t> notes = Notes();
  // The two checks below index from the end, so the size is settled first. Only the last two notes
  // are fixed; what comes before them depends on how the row was reached.
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes[notes.size() - 2], kCbnSelEndOk);
  EXPECT_EQ(notes.back(), kCbnCloseUp);
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 0);
}

// The height given at creation is an upper limit for the rows: 3 items in a list for 5 show 3 rows
// without a bar, 12 items show 5 with one. The last case needs the parent moved, and the move is
// not undone, so it has to stay last.
TEST_F(ComboBoxTest, TheListShowsTheRowsTheHeightAllowsWithAScrollBarWhenMore) {
  struct Case {
    int32_t items, rows, y;
    size_t shown;
    bool bar, above;
  };
  const Case cases[] = {
      {3, 5, 10, 3, false, false},  // fewer items: the list shrinks to them
      {12, 5, 10, 5, true, false},
      {12, 5, 240, 5, true, true},  // no room under the screen's work area
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.items << " items at " << k.y);
    // The parent's bottom now touches the work area's end at 1040. The box starts at 740 + 240 =
    // 980 or lower, so at most 39 remain under its field of 21, while five rows need 65. The list
    // has to open upwards.
    if (k.above) MoveWindow(parent_, 100, 1040 - 300, 400, 300, true);
    const WindowHandle c = Make(kDropDownList, k.items, k.rows, k.y);
    SendMessageW(c, kCbShowDropDown, 1, 0);
    desk().PumpUntilIdle();
    EXPECT_EQ(DroppedComboRows(c).size(), k.shown);
    const WindowHandle list = ListOf(c);
    // The bar is the list's child window. A missing child and a hidden one both count as no bar.
    EXPECT_EQ(GetWindow(list, kGwChild) && IsWindowVisible(GetWindow(list, kGwChild)), k.bar);
    Rect box, r;
    GetWindowRect(c, &box);
    GetWindowRect(list, &r);
    // The list always touches the field: its bottom meets the box's top when it opens upwards,
    // otherwise its top meets the box's bottom.
    EXPECT_EQ(k.above ? r.bottom : r.top, k.above ? box.top : box.bottom);
    SendMessageW(c, kCbShowDropDown, 0, 0);
    DestroyWindow(c);
  }
}

// The bar lies inside the list and takes the pointer while it is used. The list must then take the
// capture back, or it would not notice the click outside that should close it.
TEST_F(ComboBoxTest, TheListsScrollBarScrollsWithoutClosingIt) {
  const WindowHandle c = Make(kDropDownList, 12, 5);
  const Point b = ButtonOf(c);
  desk().RunScript(InputScript().ClickAt(b.x, b.y));
  const WindowHandle bar = GetWindow(ListOf(c), kGwChild);
  Rect r;
  GetWindowRect(bar, &r);
  Log().entries.clear();
  // Both clicks land on the arrow at the lower end of the bar. Each scrolls one row, so the first
  // visible row goes from Item A to Item C.
  desk().RunScript(
      InputScript().ClickAt(r.left + 8, r.bottom - 8).ClickAt(r.left + 8, r.bottom - 8));
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 1);
  EXPECT_EQ(DroppedComboRows(c).front(), u"Item C");
  // Scrolling changes what is visible but not the highlight, so the parent hears nothing.
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(desk().Capture(), ListOf(c)) << "the list has the pointer back";
  // 300 to the right of the button is beyond both the box, which is 150 wide, and its list. The
  // cancel shows that the capture really works again.
  desk().RunScript(InputScript().ClickAt(b.x + 300, b.y + 100));
  EXPECT_EQ(Notes(), (std::vector<uint16_t>{kCbnSelEndCancel, kCbnCloseUp}));
}

// The owner gets one draw request for each visible row and one for the closed field, told apart by
// a state flag. All of them name the combo box as the control, not the list window, and carry the
// item data unchanged.
TEST_F(ComboBoxTest, AnOwnerDrawnListAsksForEachVisibleRowAndTheField) {
  // Item data are pointers, wider than 32 bits where pointers are.
  static const int kRecords[8] = {};
  // With strings kept by the box, the item data is free for the test's own pointers.
  const WindowHandle c = Make(kDropDownList | kCbsOwnerDrawFixed | kCbsHasStrings, 8, 5);
  for (int32_t i = 0; i < 8; ++i)
    SendMessageW(c, kCbSetItemData, WParam(i), reinterpret_cast<LParam>(&kRecords[i]));
  SendMessageW(c, kCbSetCurSel, 2, 0);
  EXPECT_EQ(SendMessageW(c, kCbGetItemData, 3, 0), reinterpret_cast<LResult>(&kRecords[3]));
  std::vector<DrawItemStruct> drawn;
  Log().answer = [&](WindowHandle w, uint32_t m, WParam, LParam lp) -> std::optional<LResult> {
    if (w != parent_ || m != kWmDrawItem) return std::nullopt;
    // The record is copied because the pointer is good only while the message is being handled.
    drawn.push_back(*reinterpret_cast<const DrawItemStruct*>(lp));
    return 1;
  };
  SendMessageW(c, kCbShowDropDown, 1, 0);
  desk().PumpUntilIdle();
  // Dropping the list has already painted some of it. Starting from nothing and invalidating both
  // windows gives exactly one full round of requests to count.
  drawn.clear();
  InvalidateRect(ListOf(c), nullptr, false);
  InvalidateRect(c, nullptr, false);
  desk().PumpUntilIdle();
  std::vector<int32_t> rows;
  int32_t fields = 0;
  for (const DrawItemStruct& d : drawn) {
    EXPECT_EQ(d.ctlType, kOdtComboBox);
    EXPECT_EQ(d.ctlId, uint32_t(kId));
    EXPECT_EQ(d.hwndItem, c);
    // The field's request shows the selected item 2, which is also a row of the list. Without this
    // branch item 2 would be counted twice among the rows.
    if (d.itemState & kOdsComboBoxEdit) {
      ++fields;
      EXPECT_EQ(d.itemId, 2);
      continue;
    }
    rows.push_back(d.itemId);
    EXPECT_EQ(d.itemData, reinterpret_cast<intptr_t>(&kRecords[d.itemId]));
    EXPECT_EQ(d.rcItem.Height(), SendMessageW(c, kCbGetItemHeight, 0, 0));
    // Only row 2 may carry the selected flag, as it is the current selection.
    EXPECT_EQ((d.itemState & kOdsSelected) != 0, d.itemId == 2);
  }
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(fields, 1);
  SendMessageW(c, kCbShowDropDown, 0, 0);
  // An empty field is item -1.
  SendMessageW(c, kCbSetCurSel, WParam(-1), 0);
  // The list is closed by now, so the one request left to come is the field's, sent when the pump
  // paints it.
  drawn.clear();
  desk().PumpUntilIdle();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].itemId, -1);
  EXPECT_EQ(drawn[0].itemData, 0);
}

// Styles that would normally take space from the client area must not do so here: client and
// window sizes stay equal, and the drop button can be clicked right up to the edge.
TEST_F(ComboBoxTest, ABorderOrBarStyleLeavesTheWholeBoxToTheField) {
  // The framework's styles: border, vertical bar, client edge.
  const WindowHandle c =
      CreateWindowExW(kWsExClientEdge, kComboBoxClass, u"", kDropDownList | kWsBorder | kWsVScroll,
                      10, 10, 150, 200, parent_, kId, nullptr, nullptr);
  Rect window, client;
  GetWindowRect(c, &window);
  GetClientRect(c, &client);
  EXPECT_EQ(client.Width(), window.Width());
  EXPECT_EQ(client.Height(), window.Height());
  Log().entries.clear();
  // Two pixels in from the right and top edges, where a border or client edge would otherwise
  // swallow the click.
  desk().RunScript(InputScript().ClickAt(window.right - 2, window.top + 2));
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 1) << "the button reaches the edge";
  desk().RunScript(InputScript().Key(kVkEscape));
}

TEST_F(ComboBoxTest, ItemMessagesKeepTheListAndAnswerErrorsOutOfRange) {
  const WindowHandle c = Make(kDropDownList, 0);
  // The index is signed and pointer-sized, so that -1 survives the cast to WParam.
  auto add = [&](uint32_t m, intptr_t at, const char16_t* text) {
    return SendMessageW(c, m, WParam(at), reinterpret_cast<LParam>(text));
  };
  struct Case {
    const char* name;
    uint32_t message;
    intptr_t index;
    const char16_t* text;
    LResult answer;
  };
  // The cases share one list and must run in this order. It grows as b, ab, abd, abde; index 5 is
  // refused because the count is 4; and c goes in at 2 to make abcde.
  const Case cases[] = {
      {"add", kCbAddString, 0, u"b", 0},
      {"insert at the front", kCbInsertString, 0, u"a", 0},
      {"insert -1 appends", kCbInsertString, -1, u"d", 2},
      {"insert at the count appends", kCbInsertString, 3, u"e", 3},
      {"insert past the count", kCbInsertString, 5, u"x", kCbErr},
      {"insert in the middle", kCbInsertString, 2, u"c", 2},
  };
  for (const Case& k : cases) EXPECT_EQ(add(k.message, k.index, k.text), k.answer) << k.name;
  EXPECT_EQ(DroppedComboRows(c).size(), 0u) << "closed";
  std::u16string all;
  for (int32_t i = 0; i < SendMessageW(c, kCbGetCount, 0, 0); ++i) {
    char16_t buf[8] = {};
    // The answer is the length copied, one character for each of these items.
    EXPECT_EQ(SendMessageW(c, kCbGetLbText, WParam(i), reinterpret_cast<LParam>(buf)), 1);
    all += buf;
  }
  EXPECT_EQ(all, u"abcde");
  EXPECT_EQ(SendMessageW(c, kCbSetCurSel, 3, 0), 3);
  // Item d was selected at 3. The new front item pushes it to 4, and the selection follows the
  // item, not the index.
  EXPECT_EQ(add(kCbInsertString, 0, u"z"), 0);
  EXPECT_EQ(CurSel(c), 4) << "the same item stays selected";
  EXPECT_EQ(SendMessageW(c, kCbDeleteString, 9, 0), kCbErr);
  // Deleting answers with the number of items left, here 6 - 1 = 5. The list is now z, a, b, c, e.
  EXPECT_EQ(SendMessageW(c, kCbDeleteString, 4, 0), 5);
  EXPECT_EQ(CurSel(c), kCbErr) << "deleting the selected item leaves none";
  // Five items are left, so 7 is out of range for this and the next two queries, each of which
  // must answer with the error value.
  EXPECT_EQ(SendMessageW(c, kCbSetCurSel, 7, 0), kCbErr);
  EXPECT_EQ(SendMessageW(c, kCbGetLbTextLen, 7, 0), kCbErr);
  EXPECT_EQ(SendMessageW(c, kCbGetItemData, 7, 0), kCbErr);
  // Starting at -1 searches from the front, and the capital C finds c at index 3: the whole text
  // has to match, but not its case.
  EXPECT_EQ(SendMessageW(c, kCbFindStringExact, WParam(-1), reinterpret_cast<LParam>(u"C")), 3);
  const intptr_t wide = intptr_t(0x7FEDCBA987654321ll);
  EXPECT_EQ(SendMessageW(c, kCbSetItemData, 1, wide), kCbOkay);
  EXPECT_EQ(SendMessageW(c, kCbGetItemData, 1, 0), wide);
  EXPECT_EQ(SendMessageW(c, kCbGetEditSel, 0, 0), kCbErr) << "a drop-down list has no edit field";
  EXPECT_EQ(SendMessageW(c, kCbResetContent, 0, 0), kCbOkay);
  EXPECT_EQ(SendMessageW(c, kCbGetCount, 0, 0), 0);
  // Index -1 means the closed field, not a list row. An item height of 18 makes the box 24 high,
  // so its edge takes 6.
  EXPECT_EQ(SendMessageW(c, kCbSetItemHeight, WParam(-1), 18), kCbOkay);
  Rect box;
  GetWindowRect(c, &box);
  EXPECT_EQ(box.Height(), 24) << "the field's item height and its edge";
}

TEST_F(ComboBoxTest, TheEditableFormsFieldIsAnEditChildWhoseChangesPassOn) {
  const WindowHandle c = Make(kWsChild | kWsVisible | kCbsDropDown | kCbsAutoHScroll, 3);
  const WindowHandle edit = ChildWindowFromPoint(c, Point{4, 4});
  // ChildWindowFromPoint answers the parent itself when no child lies at the point, so this check
  // proves that a child was hit.
  ASSERT_NE(edit, c);
  EXPECT_EQ(GetClassNameW(edit), kEditClass);
  ComboBoxInfo info;
  ASSERT_TRUE(GetComboBoxInfo(c, &info));
  EXPECT_EQ(info.edit, edit);
  Log().entries.clear();
  SetFocus(c);
  EXPECT_EQ(desk().Focus(), edit) << "the box hands the focus to its field";
  desk().RunScript(InputScript().Text(u"ab"));
  // The focus note comes first because the log was cleared before SetFocus. Each typed character
  // then gives its own update and change pair, so two letters give four notes.
  EXPECT_EQ(Notes(), (std::vector<uint16_t>{kCbnSetFocus, kCbnEditUpdate, kCbnEditChange,
                                            kCbnEditUpdate, kCbnEditChange}));
  EXPECT_EQ(GetWindowTextW(c), u"ab");
  EXPECT_EQ(ComboFieldText(c), u"ab");
  // CB_GETEDITSEL reads the field's selection, CB_SETEDITSEL sets it.
  desk().RunScript(InputScript().Text(u"c").Chord({kVkShift, kVkLeft}));
  // Starting values that no answer here can equal, so the checks show that both were written.
  uint32_t from = 99, to = 99;
  EXPECT_EQ(SendMessageW(c, kCbGetEditSel, WParam(&from), reinterpret_cast<LParam>(&to)),
            MakeLParam(2, 3));
  EXPECT_EQ(from, 2u);
  EXPECT_EQ(to, 3u);
  EXPECT_EQ(SendMessageW(c, kCbSetEditSel, 0, MakeLParam(0, 1)), 1);
  // Asks the edit child directly, to prove that the box passed the new selection on to it.
  SendMessageW(edit, kEmGetSel, WParam(&from), reinterpret_cast<LParam>(&to));
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(0u, 1u));
  // The text set by program passes on too (the owner tells its own apart).
  Log().entries.clear();
  SetWindowTextW(c, u"xyz");
  EXPECT_EQ(GetWindowTextW(edit), u"xyz");
  EXPECT_EQ(Notes(), (std::vector<uint16_t>{kCbnEditUpdate, kCbnEditChange}));
  // Choosing an item writes the field without edit notices.
  Log().entries.clear();
  // No item was chosen before, so Down takes item 0. An owner that listens to edit notes alone
  // would miss this change of text.
  desk().RunScript(InputScript().Key(kVkDown));
  EXPECT_EQ(Notes(), (std::vector<uint16_t>{kCbnSelChange, kCbnSelEndOk}));
  EXPECT_EQ(ComboFieldText(c), u"Item A");
  // The limit holds what the field takes.
  SendMessageW(c, kCbLimitText, 3, 0);
  SetWindowTextW(c, u"");
  // Six characters are typed, but the limit of 3 stops the field at abc.
  desk().RunScript(InputScript().Text(u"abcdef"));
  EXPECT_EQ(GetWindowTextW(c), u"abc");
}

TEST_F(ComboBoxTest, TheEditableFormDropsFromItsButtonAndItsFieldsKeys) {
  const WindowHandle c = Make(kWsChild | kWsVisible | kCbsDropDown | kCbsAutoHScroll, 3);
  ComboBoxInfo info;
  GetComboBoxInfo(c, &info);
  // Well inside the text part of the box and away from its button. The click also puts the focus
  // there, which the keys below need.
  Point field{info.item.left + 5, info.item.top + 3};
  ClientToScreen(c, &field);
  desk().RunScript(InputScript().ClickAt(field.x, field.y));
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 0) << "a click in the field only edits";
  Log().entries.clear();
  // F4 drops the list, the two Downs highlight items 0 and 1, and Escape cancels. As in the plain
  // list, the highlight stays, so the field shows Item B.
  desk().RunScript(InputScript().Key(kVkF4).Key(kVkDown).Key(kVkDown).Key(kVkEscape));
  EXPECT_EQ(Notes(), (std::vector<uint16_t>{kCbnDropDown, kCbnSelChange, kCbnSelChange,
                                            kCbnSelEndCancel, kCbnCloseUp}));
  EXPECT_EQ(ComboFieldText(c), u"Item B") << "the highlight shows in the field";
  const Point b = ButtonOf(c);
  desk().RunScript(InputScript().ClickAt(b.x, b.y));
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 1);
  desk().RunScript(InputScript().Key(kVkReturn));
  EXPECT_EQ(SendMessageW(c, kCbGetDroppedState, 0, 0), 0);
}

// The box itself holds no text selection. Cut, copy, clear and paste sent to it must act on its
// edit child, as the text and the clipboard show after each step.
TEST_F(ComboBoxTest, TheClipboardMessagesReachTheEditableFormsField) {
  const WindowHandle c = Make(kWsChild | kWsVisible | kCbsDropDown | kCbsAutoHScroll, 0);
  SetWindowTextW(c, u"abcd");
  // The range 1 to 3 of abcd is bc, so the cut leaves ad.
  SendMessageW(c, kCbSetEditSel, 0, MakeLParam(1, 3));
  SendMessageW(c, kWmCut, 0, 0);
  EXPECT_EQ(GetWindowTextW(c), u"ad");
  EXPECT_EQ(ReadClipboardText(c).value_or(u""), u"bc");
  SendMessageW(c, kCbSetEditSel, 0, MakeLParam(0, 1));
  SendMessageW(c, kWmCopy, 0, 0);
  EXPECT_EQ(ReadClipboardText(c).value_or(u""), u"a");
  // Clear removes the selected a without touching the clipboard, so the paste that follows can put
  // it back in front of d.
  SendMessageW(c, kWmClear, 0, 0);
  EXPECT_EQ(GetWindowTextW(c), u"d");
  SendMessageW(c, kWmPaste, 0, 0);
  EXPECT_EQ(GetWindowTextW(c), u"ad");
  // A drop-down list has no field: nothing happens.
  const WindowHandle list = Make(kDropDownList, 2, 5, 60);
  SendMessageW(list, kCbSetCurSel, 0, 0);
  EXPECT_EQ(SendMessageW(list, kWmCut, 0, 0), 0);
  // The clipboard still holds the a copied earlier, so a cut sent to the drop-down list did not
  // overwrite it.
  EXPECT_EQ(ReadClipboardText(c).value_or(u""), u"a");
}

// A list of long names is as wide as its longest one, within the screen's
// work area; the closed field ends a name it cannot show whole in dots.
TEST_F(ComboBoxTest, TheListIsAsWideAsItsLongestItemAndTheFieldEndsACutNameInDots) {
  const std::u16string longName = u"CAMERA MAKER MODEL FOUR MARK IV (CAMERA MAKER STANDARD)";
  const std::u16string endless(400, u'W');
  MonitorInfo mi;
  GetMonitorInfoW(MonitorFromWindow(parent_, kMonitorDefaultToPrimary), &mi);
  struct Case {
    std::u16string name;
    bool wholeScreen;  // too long for any screen: as wide as the work area
  };
  for (const Case& k : {Case{longName, false}, Case{endless, true}}) {
    const WindowHandle c = Make(kDropDownList, 2);
    SendMessageW(c, kCbAddString, 0, reinterpret_cast<LParam>(k.name.c_str()));
    // Make() added items 0 and 1, so the long name has index 2.
    SendMessageW(c, kCbSetCurSel, 2, 0);
    const DcHandle dc = GetDC(c);
    const FontHandle font =
        HandleFromParam<HandleKind::kFont>(uintptr_t(SendMessageW(c, kWmGetFont, 0, 0)));
    // The text must be measured in the box's own font to be comparable with the list's width. The
    // old font goes back before the DC is released.
    const FontHandle old = SelectObject(dc, font);
    Size text;
    ASSERT_TRUE(GetTextExtentPoint32(dc, k.name, &text));
    SelectObject(dc, old);
    ReleaseDC(c, dc);
    Rect box;
    GetWindowRect(c, &box);
    // The name has to be wider than the box, or neither the widening nor the dots would be tested.
    ASSERT_GT(text.cx, box.Width());
    SendMessageW(c, kCbShowDropDown, 1, 0);
    desk().PumpUntilIdle();
    Rect list;
    GetWindowRect(ListOf(c), &list);
    if (k.wholeScreen) {
      EXPECT_EQ(list.left, mi.work.left);
      EXPECT_EQ(list.right, mi.work.right);
    } else {
      EXPECT_GT(list.Width(), text.cx);
      // The list may add less than 40 to the text for its margins, so it fits the name and does
      // not simply fill the screen.
      EXPECT_LT(list.Width(), text.cx + 40);
      EXPECT_EQ(list.left, box.left);
    }
    SendMessageW(c, kCbShowDropDown, 0, 0);
    desk().PumpUntilIdle();

    // The field's last ink before its button: the dots, low in the line,
    // not a letter cut in two.
    ComboBoxInfo info;
    ASSERT_TRUE(GetComboBoxInfo(c, &info));
    Point at{info.item.left, info.item.top};
    ClientToScreen(c, &at);
    const int32_t w = int32_t(info.item.Width()), h = int32_t(info.item.Height());
    // A pixel just inside the corner serves as the background colour. Any pixel that differs from
    // it counts as ink.
    const uint32_t paper = desk().ScreenPixel(at.x + 1, at.y + 1);
    int32_t lastInk = -1;
    // Columns are scanned from left to right, so lastInk ends as the rightmost column with any
    // ink.
    for (int32_t x = 0; x < w; ++x)
      for (int32_t y = 0; y < h; ++y)
        if (desk().ScreenPixel(at.x + x, at.y + y) != paper) lastInk = x;
    // The text has to reach the right half, which also keeps lastInk - 2 from going negative
    // below.
    ASSERT_GE(lastInk, w / 2);
    // Finds the highest ink in the last three columns. Dots sit near the baseline, so it must lie
    // below the middle; the stem of a cut letter would reach higher.
    int32_t top = h;
    for (int32_t x = lastInk - 2; x <= lastInk; ++x)
      for (int32_t y = 0; y < h; ++y)
        if (desk().ScreenPixel(at.x + x, at.y + y) != paper) top = std::min(top, y);
    EXPECT_GT(top, h / 2) << "ink at row " << top << " of " << h;
    DestroyWindow(c);
  }
}

}  // namespace combo_box_test
