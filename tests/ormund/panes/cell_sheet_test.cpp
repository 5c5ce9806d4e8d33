// Cell sheets: the grid arithmetic, hits in gaps and margins, the
// selection table, arrow keys at the edges, filling leftover width and
// what the supervisor hears.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/cells/CCellBandSelector.h"
#include "ormund/panes/cells/CCellSheet.h"
#include "ormund/panes/cells/CListBox.h"
#include "ormund/panes/testing/SheetReaders.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CMenuItem.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/ui/cursors.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_messages.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/drawing/resource_module.h"
#include "tests/ormund/panes/native_fixture.h"

namespace cell_sheet_test {

using namespace Ormund;
using native_fixture::NativeControls;

// Drives cell sheets by direct calls, mouse events, keys and layout text, then compares their
// geometry, their selection and the reports that reach the fixture's window. Sheet fills its cells
// with plain items, while MenuSheet and ItemMenuSheet add ways to observe menus and repeated
// clicks. Most sheets carry this one id, which the tests use to pick their reports out of the
// window's record. That record accumulates during a test, so a test that checks a later phase
// alone clears it first.
const CObjID kSheet("Test/Cells/Sheet");

// A sheet whose every cell has a plain item.
class Sheet : public CCellSheet {
 public:
  // Reload is called from this body because a virtual call made by the base constructor would not
  // reach this class's GetItemCount, and fWanted would not be set yet.
  Sheet(CView* parent, int32_t width, uint32_t options, const CRect& frameSize,
        const CPoint& cellSize, const CPoint& spacing, int32_t count, CObjID id = kSheet)
      : CCellSheet(parent, CRect(0, 0, width, 200), kView_Target | kView_Bullseye, kBind_Fixed, id,
                   options, frameSize, cellSize, spacing, count),
        fWanted(count) {
    Reload(false);
  }
  // Does two jobs that must agree: it appends one item for each cell and returns how many it
  // appended.
  int32_t GetItemCount() override {
    auto& items = ItemList();
    for (int32_t i = 0; i < fWanted; ++i) items.push_back(new CCellSheetItem(this));
    return fWanted;
  }
  // Walks the cells by index, so the result is in ascending order whatever order the cells were
  // clicked in. Expected lists must be written the same way.
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < GetCellCount(); ++i)
      if (GetCellItem(i)->IsSelected()) out.push_back(i);
    return out;
  }

 private:
  int32_t fWanted;
};

// Records the menus it would pop up and the menu cell while one shows.
class MenuSheet : public Sheet {
 public:
  using Sheet::Sheet;
  // Only notes the request, so no popup has to be answered. The index is -1 when the click fell
  // outside the cells.
  void ShowCellMenu(const CMouseButtonEvent&, CMenu* menu, int32_t index) override {
    shown.push_back({menu, index});
  }
  // Keeps the click count first and the cell second, so {2, 1} reads as a double click on cell 1.
  bool MultiClickCell(const CMouseButtonEvent&, int32_t count, int32_t index, int32_t,
                      int32_t) override {
    multi.push_back({count, index});
    return true;
  }
  std::vector<std::pair<CMenu*, int32_t>> shown;
  std::vector<std::pair<int32_t, int32_t>> multi;
};

// Carries no time and no button id, so it suits tests that call the primary or context handler
// directly. Tests that go through MouseDown need PrimaryAt or an event with a real button id.
CMouseButtonEvent Click(CPoint at, uint32_t modifiers = 0) {
  return CMouseButtonEvent(at, CModifierKeys(modifiers), 0, CObjID(), CObjID());
}

class CellSheets : public NativeControls {};

TEST_F(CellSheets, WithoutACellSizeThereIsNoGrid) {
  // A zero on either axis alone is enough to leave the sheet without a grid.
  for (const CPoint size : {CPoint(0, 20), CPoint(20, 0)}) {
    Sheet* sheet = new Sheet(window.get(), 100, 0, CRect(), size, CPoint(), 5);
    EXPECT_FALSE(sheet->IsGridValid());
    // Starts at a value that is neither a valid answer here nor -1, which proves that a failed
    // search still writes its result.
    int32_t hit = 7;
    EXPECT_FALSE(sheet->FindCellAt(CPoint(1, 1), hit));
    EXPECT_EQ(hit, -1);
    EXPECT_FALSE(sheet->ComputeContentRect().HasArea());
    CPoint line, page;
    sheet->GetScrollSteps(line, page);
    EXPECT_EQ(line, CPoint(16, 16));
  }
}

TEST_F(CellSheets, TenCellsFlowingDownInFourColumns) {
  // 85 / 20 gives 4 whole columns with 5 left over, and 10 cells then need 3 rows. Cell 8 is
  // therefore the first in the third row, at y 20, and that row ends after cell 9.
  Sheet* sheet = new Sheet(window.get(), 85, 0, CRect(), CPoint(20, 10), CPoint(), 10);
  EXPECT_EQ(sheet->GetGrid(), CPoint(4, 3));
  EXPECT_EQ(Ormund::testing::SheetCellRect(window.get(), kSheet, 8), CRect(0, 20, 20, 30));
  EXPECT_EQ(sheet->GetCellRect(9), CRect(20, 20, 40, 30));
  EXPECT_FALSE(sheet->GetCellRect(10).HasArea());
  int32_t hit = -1;
  EXPECT_FALSE(sheet->FindCellAt(CPoint(45, 25), hit));  // where 10 would be
  sheet->SelectCell(7, false, false, 0, false);
  // Cell 7 sits in the second row, so down would lead to 7 + 4 = 11, past the last cell 9. The
  // selection stays and nothing is reported. Up later leads to 7 - 4 = 3.
  sheet->MoveDown(false);
  EXPECT_EQ(Ormund::testing::SheetSelection(window.get(), kSheet), std::vector<int32_t>{7});
  EXPECT_TRUE(window->values.empty());
  sheet->MoveDown(false);
  sheet->MoveUp(false);
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{3});
}

TEST_F(CellSheets, GapsGoToTheNearerCellAndTheMarginToNone) {
  // Frame 10, cells 20 wide with 4 between: cell 0 spans 10..30, cell 1 34..54;
  // seven columns fit, so past cell 2 there is no cell.
  Sheet* sheet = new Sheet(window.get(), 200, kCellSheet_DeselectOutside, CRect(10, 10, 10, 10),
                           CPoint(20, 20), CPoint(4, 4), 3);
  // The gap between cells 0 and 1 runs from 30 to 34, so 31 is nearer to cell 0 and 33 to cell 1.
  // Cell 2 spans 58 to 78 and a cell 3 would begin at 82, so 79 still counts as cell 2 while 81
  // falls to a cell that does not exist. On the left, 7 is close enough to cell 0 and 5 is not.
  const struct {
    int32_t x;
    int32_t cell;
  } cases[] = {{31, 0}, {33, 1}, {7, 0}, {5, -1}, {79, 2}, {81, -1}};
  for (const auto& c : cases) {
    int32_t hit = -2;
    EXPECT_EQ(sheet->FindCellAt(CPoint(c.x, 15), hit), c.cell >= 0) << c.x;
    EXPECT_EQ(hit, c.cell) << c.x;
  }
  EXPECT_TRUE(sheet->PrimaryMouseDown(Click(CPoint(31, 15))));
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{0});
  EXPECT_EQ(sheet->GetLastClickedCell(), 0);
  // A press in the margin clears the selection because of the deselect option. It also forgets the
  // last clicked cell and sends a report of its own, the second 2 below.
  EXPECT_TRUE(sheet->PrimaryMouseDown(Click(CPoint(2, 15))));
  EXPECT_TRUE(sheet->Selected().empty());
  EXPECT_EQ(sheet->GetLastClickedCell(), -1);
  EXPECT_EQ(window->CodesOf(kSheet), (std::vector<uint32_t>{2, 2}));
}

TEST_F(CellSheets, ClicksFollowTheSelectionTable) {
  const uint32_t shift = kModShift, control = kModControl;
  // With Shift alone the range is measured from the selection, not from the anchor. With 2 and 6
  // selected and the anchor on 6, a click on 4 gives 2 to 4 and drops 6. With 2 and 4 selected, a
  // click on 0 gives 0 to 4. Shift with Control does use the anchor and keeps the rest: anchor 5
  // and click 7 add 6 and 7 while 0 stays. Removing a cell with Control leaves no anchor.
  const struct {
    const char* what;
    uint32_t options;
    std::initializer_list<int32_t> before;
    int32_t anchor;
    int32_t click;
    uint32_t modifiers;
    std::vector<int32_t> after;
    int32_t anchorAfter;
  } cases[] = {
      {"plain", kCellSheet_MultiSelect, {1, 2}, 1, 4, 0, {4}, 4},
      {"shift with nothing", kCellSheet_MultiSelect, {}, -1, 3, shift, {3}, 3},
      {"shift after", kCellSheet_MultiSelect, {2, 6}, 6, 4, shift, {2, 3, 4}, 4},
      {"shift before", kCellSheet_MultiSelect, {2, 4}, 2, 0, shift, {0, 1, 2, 3, 4}, 0},
      {"shift-control from anchor",
       kCellSheet_MultiSelect,
       {0, 5},
       5,
       7,
       shift | control,
       {0, 5, 6, 7},
       7},
      {"shift-control no anchor", kCellSheet_MultiSelect, {0}, -1, 3, shift | control, {0, 3}, 3},
      {"control adds", kCellSheet_MultiSelect, {1}, 1, 3, control, {1, 3}, 3},
      {"control removes", kCellSheet_MultiSelect, {1, 3}, 1, 3, control, {1}, -1},
      {"contiguous: control selects only",
       kCellSheet_MultiSelect | kCellSheet_ContiguousSelect,
       {1},
       1,
       3,
       control,
       {3},
       3},
      {"single: shift selects only", 0, {1}, 1, 3, shift, {3}, 3},
  };
  for (const auto& c : cases) {
    Sheet* sheet = new Sheet(window.get(), 200, c.options, CRect(), CPoint(20, 20), CPoint(), 8);
    std::vector<uint8_t> flags(8, 0);
    for (int32_t i : c.before) flags[static_cast<size_t>(i)] = 1;
    (void)sheet->ApplySelection(flags, 0, false);
    if (c.anchor >= 0) {  // a Control click twice leaves the selection and sets the anchor
      // In the multi-select rows the first call removes the cell and the second adds it back as
      // the anchor. This works only if the row's anchor is also listed in its starting selection;
      // otherwise the pair would end with the cell removed and no anchor.
      sheet->SelectCell(c.anchor, false, true, 0, false);
      sheet->SelectCell(c.anchor, false, true, 0, false);
    }
    ASSERT_EQ(sheet->GetAnchor(), c.anchor) << c.what;
    // Ten columns of 20 fit in 200, so all eight cells lie in one row and click * 20 + 5 lands
    // inside the wanted cell.
    EXPECT_TRUE(sheet->PrimaryMouseDown(Click(CPoint(c.click * 20 + 5, 5), c.modifiers)));
    EXPECT_EQ(sheet->Selected(), c.after) << c.what;
    EXPECT_EQ(sheet->GetAnchor(), c.anchorAfter) << c.what;
    delete sheet;
  }
}

TEST_F(CellSheets, KeysAtTheEdgesChangeNothing) {
  Sheet* sheet =
      new Sheet(window.get(), 200, kCellSheet_MultiSelect, CRect(), CPoint(20, 20), CPoint(), 5);
  (void)sheet->BecomeTarget(true);
  // Keys go to the current target, so without this the checks below would say nothing about the
  // sheet.
  ASSERT_TRUE(sheet->IsCurrentTarget());
  Key(0x24);  // Home
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{0});
  Key(0x23);  // End
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{4});
  // Home and End above did change the selection. Their reports are dropped so that the empty check
  // below covers only the keys that should do nothing.
  window->values.clear();
  Key(0x27);  // Right on the last cell
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{4});
  Chord({0x10, 0x24});  // Shift-Home
  Chord({0x10, 0x23});  // Shift-End
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{4});
  EXPECT_TRUE(window->CodesOf(kSheet).empty());
  // From cell 4 this adds cell 3 and sends a single report, which shows that Shift still works
  // here and that only the Home and End chords were without effect.
  Chord({0x10, 0x25});  // Shift-Left extends
  EXPECT_EQ(sheet->Selected(), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(window->CodesOf(kSheet), std::vector<uint32_t>{2});
}

TEST_F(CellSheets, AContextClickSelectsWithoutMenusAndShowsTheSheetsMenu) {
  MenuSheet* sheet = new MenuSheet(window.get(), 200, 0, CRect(), CPoint(20, 20), CPoint(), 4);
  EXPECT_TRUE(sheet->ContextMouseDown(Click(CPoint(25, 5))));
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{1});
  EXPECT_TRUE(sheet->shown.empty());
  CMenu menu(CMenuID(), 0);
  sheet->SetContextMenu(&menu);
  // With a menu set, the click on cell 3 opens the menu for that cell but leaves cell 1 selected.
  // That is why only the first click shows up among the reports.
  EXPECT_TRUE(sheet->ContextMouseDown(Click(CPoint(65, 5))));
  EXPECT_TRUE(sheet->ContextMouseDown(Click(CPoint(150, 5))));  // outside the cells
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{1});
  EXPECT_EQ(sheet->shown, (std::vector<std::pair<CMenu*, int32_t>>{{&menu, 3}, {&menu, -1}}));
  EXPECT_EQ(window->CodesOf(kSheet), std::vector<uint32_t>{2});
  // The menu is local to this test while the sheet stays with the fixture's window, so the pointer
  // has to be cleared before the menu goes away.
  sheet->SetContextMenu(nullptr);
}

TEST_F(CellSheets, ABandSelectionReportsItsCourse) {
  Sheet* sheet =
      new Sheet(window.get(), 200, kCellSheet_MultiSelect, CRect(), CPoint(20, 20), CPoint(), 6);
  sheet->SelectCell(0, false, false, 0, false);
  {
    CCellBandSelector band(sheet);
    // Begin already selects the cell under the press and replaces cell 0, so the first 7 below
    // belongs to it and the second to the first move. The repeated move adds none.
    band.Begin(CMouseEvent(CPoint(25, 5), CModifierKeys(), 0));
    EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{1});
    band.MoveTo(CPoint(45, 8));
    band.MoveTo(CPoint(45, 8));  // no change: nothing sent
    EXPECT_EQ(sheet->Selected(), (std::vector<int32_t>{1, 2}));
    band.End();
    EXPECT_FALSE(band.GetBand().HasArea());
  }
  EXPECT_EQ(window->CodesOf(kSheet), (std::vector<uint32_t>{6, 7, 7, 8, 2}));
  window->values.clear();
  {
    // Shift keeps what was selected; a band over it changes nothing.
    CCellBandSelector band(sheet);
    band.Begin(CMouseEvent(CPoint(25, 5), CModifierKeys(kModShift), 0));
    band.End();
  }
  EXPECT_EQ(sheet->Selected(), (std::vector<int32_t>{1, 2}));
  // The selection is the same before and after this band, so both the 7 and the closing 2 of the
  // first run are absent.
  EXPECT_EQ(window->CodesOf(kSheet), (std::vector<uint32_t>{6, 8}));
}

TEST_F(CellSheets, ADoubleClickCountsOnlyOnTheCellFirstPressed) {
  MenuSheet* sheet = new MenuSheet(window.get(), 200, 0, CRect(), CPoint(20, 20), CPoint(), 4);
  EXPECT_TRUE(sheet->PrimaryMouseDown(Click(CPoint(25, 5))));
  EXPECT_TRUE(sheet->PrimaryMultiClick(Click(CPoint(26, 5)), 2));
  // The press on cell 2 is refused as a multiple click, yet it becomes the last clicked cell. The
  // press outside then resets that to -1, and neither reaches MultiClickCell.
  EXPECT_FALSE(sheet->PrimaryMultiClick(Click(CPoint(45, 5)), 3));  // another cell
  EXPECT_EQ(sheet->GetLastClickedCell(), 2);
  EXPECT_FALSE(sheet->PrimaryMultiClick(Click(CPoint(150, 5)), 2));  // outside
  EXPECT_EQ(sheet->GetLastClickedCell(), -1);
  EXPECT_EQ(sheet->multi, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));
}

TEST_F(CellSheets, FillEmptySharesTheLeftoverWidth) {
  Sheet* sheet =
      new Sheet(window.get(), 100, kCellSheet_FillEmpty, CRect(), CPoint(30, 10), CPoint(), 6);
  // 100 / 30 gives 3 columns with 10 left over. Each column gets 10 / 3 = 3 more, so cells become
  // 33 wide and the content ends at 99, with the last pixel unused. The height is not stretched.
  EXPECT_EQ(sheet->GetGrid(), CPoint(3, 2));
  EXPECT_EQ(sheet->GetCellSize(), CPoint(33, 10));
  EXPECT_EQ(sheet->GetCellRect(2), CRect(66, 0, 99, 10));
  EXPECT_EQ(sheet->ComputeContentRect(), CRect(0, 0, 99, 20));
}

TEST_F(CellSheets, ASheetWithoutIdChangesSilently) {
  // An empty id replaces the shared one. The click and the arrow key still move the selection from
  // 1 to 2, but the window hears of neither.
  Sheet* sheet = new Sheet(window.get(), 100, 0, CRect(), CPoint(20, 20), CPoint(), 4, CObjID());
  EXPECT_TRUE(sheet->PrimaryMouseDown(Click(CPoint(25, 5))));
  sheet->MoveRight(false);
  EXPECT_EQ(sheet->Selected(), std::vector<int32_t>{2});
  EXPECT_TRUE(window->values.empty());
}

TEST_F(CellSheets, AHugeCountSaturatesTheExtent) {
  Sheet* sheet = new Sheet(window.get(), 100, 0, CRect(), CPoint(20, 20), CPoint(), 0);
  // Five columns make 200000000 rows, and at 20 each that is 4000000000, more than a 32-bit int
  // holds. A wrapped product would be negative, which the checks for a positive bottom would
  // catch.
  sheet->ChangeCellCount(1000000000, 0, false, true);
  EXPECT_EQ(sheet->GetGrid(), CPoint(5, 200000000));
  EXPECT_GT(sheet->ComputeContentRect().bottom, 0);
  EXPECT_GT(sheet->GetContentRect().bottom, 0);
}

// Supplies the button id and the time, in seconds, that MouseDown needs to recognise a primary
// press and to count clicks.
CMouseButtonEvent PrimaryAt(CPoint at, double time) {
  return CMouseButtonEvent(at, CModifierKeys(), time, PrimaryMouseButtonID(),
                           FrameworkIDs().fMouseDown);
}

TEST_F(CellSheets, APressOnAnotherCellCountsFromOne) {
  MenuSheet* sheet = new MenuSheet(window.get(), 200, 0, CRect(), CPoint(20, 20), CPoint(), 4);
  // The click count belongs to CView as a whole and not to one sheet, so presses from earlier
  // tests could otherwise be counted with these.
  CView::ResetClickCounting();
  // 19 and 21 are near enough for a double click but lie in cells 0 and 1.
  EXPECT_TRUE(sheet->MouseDown(PrimaryAt(CPoint(19, 5), 10.0)));
  EXPECT_EQ(sheet->GetLastClickedCell(), 0);
  EXPECT_TRUE(sheet->MouseDown(PrimaryAt(CPoint(21, 5), 10.1)));
  EXPECT_EQ(sheet->GetLastClickedCell(), 1);
  EXPECT_EQ(CView::GetClickCount(), 1);
  EXPECT_TRUE(sheet->multi.empty());
  // The next press on cell 1 is its second, not the third.
  EXPECT_TRUE(sheet->MouseDown(PrimaryAt(CPoint(22, 5), 10.2)));
  EXPECT_EQ(sheet->multi, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));
}

// Cells whose items may have their own menu and hear what the sheet hears
// while it shows.
class MenuItemCell : public CCellSheetItem {
 public:
  using CCellSheetItem::CCellSheetItem;
  // May return null, which the cursor test relies on for its cell without a menu.
  CMenu* GetContextMenu(int32_t, int32_t, int32_t, bool& selectFirst) override {
    selectFirst = false;
    return menu;
  }
  // Claims each command as handled. The menu test accordingly expects the window to hear none.
  bool DoCommand(CCommandMessage* message) override {
    commands.push_back(message->GetKind());
    return true;
  }
  CMenu* menu = nullptr;
  std::vector<CObjID> commands;
};

class ItemMenuSheet : public CCellSheet {
 public:
  explicit ItemMenuSheet(CView* parent)
      : CCellSheet(parent, CRect(0, 0, 200, 100), 0, kBind_Fixed, kSheet, 0, CRect(),
                   CPoint(20, 20), CPoint(), 3) {
    Reload(false);
  }
  int32_t GetItemCount() override {
    for (int32_t i = 0; i < 3; ++i) ItemList().push_back(new MenuItemCell(this));
    return 3;
  }
  // The cast holds because GetItemCount above creates nothing but MenuItemCell objects.
  MenuItemCell* Item(int32_t index) const { return static_cast<MenuItemCell*>(GetCellItem(index)); }
};

TEST_F(CellSheets, TheItemUnderAnOpenMenuHearsItsCommands) {
  auto* sheet = new ItemMenuSheet(window.get());
  CMenu menu(CString("Cell"), CMenuID("Test/Cells/Menu"), 0);
  auto* rename =
      new CCommandItem(&menu, "Rename", CCommandID("test/cells/rename"), kMenuEnabledByDefault);
  sheet->Item(1)->menu = &menu;
  // The answer has to be queued before the click, because the popup opens and is answered while
  // ContextMouseDown is still running.
  harness.Desk().Dialogs().QueuePopupMenu(rename->GetID().GetNumber());
  const CMouseButtonEvent context(CPoint(25, 5), CModifierKeys(), 0, ContextMouseButtonID(),
                                  FrameworkIDs().fMouseDown);
  EXPECT_TRUE(sheet->ContextMouseDown(context));
  ASSERT_EQ(harness.Desk().Dialogs().PopupMenus().size(), 1u);
  EXPECT_EQ(sheet->Item(1)->commands.size(), 1u);
  EXPECT_TRUE(sheet->Item(0)->commands.empty());
  EXPECT_TRUE(window->commands.empty());
  // The menu cell is set only while the menu is up. Once it is back to -1 the sheet no longer
  // passes commands to an item, as the direct DoCommand call below confirms.
  EXPECT_EQ(sheet->GetMenuCell(), -1);
  // With no menu up the items hear nothing.
  CCommandMessage later(sheet, CCommandMessage::KindOf(CCommandID("test/cells/rename")));
  EXPECT_FALSE(sheet->DoCommand(&later));
  EXPECT_EQ(sheet->Item(1)->commands.size(), 1u);
  sheet->Item(1)->menu = nullptr;
}

TEST_F(CellSheets, TheContextCursorShowsWhereAMenuWouldOpen) {
  twtest::ScopedResourceModule module(&ProgramResources());
  auto* sheet = new ItemMenuSheet(window.get());
  CMenu menu(CMenuID(), 0);
  sheet->Item(1)->menu = &menu;
  const struct {
    CPoint at;
    bool sheetMenu;
    uint32_t context;  // the cursor for a possible context click
  } cases[] = {
      {CPoint(5, 5), false, platform::kIdcArrow},    // a cell without a menu
      {CPoint(25, 5), false, 25046u},                // a cell with one
      {CPoint(150, 5), false, platform::kIdcArrow},  // outside the cells
      {CPoint(150, 5), true, 25046u},                // outside, the sheet has one
  };
  for (const auto& c : cases) {
    sheet->SetContextMenu(c.sheetMenu ? &menu : nullptr);
    const CMouseEvent event(c.at, CModifierKeys(), 0);
    sheet->AdjustContextCursor(event);
    EXPECT_EQ(harness.Desk().CursorId(), c.context) << c.at.x << " " << c.sheetMenu;
    // Also puts the arrow back, so the check after the window message cannot pass on the cursor
    // left by AdjustContextCursor.
    sheet->AdjustCursor(event);
    EXPECT_EQ(harness.Desk().CursorId(), platform::kIdcArrow) << c.at.x;
    // The window's cursor update asks the sheet under the pointer, which
    // takes context clicks.
    sheet->SetContextClick(true);
    // SetCursorPos takes screen coordinates, while the table gives points in the sheet.
    const CPoint screen = sheet->LocalToScreen(c.at);
    (void)platform::SetCursorPos(screen.x, screen.y);
    const platform::WindowHandle h = window->GetHandle();
    (void)platform::SendMessageW(h, platform::kWmSetCursor, platform::HandleToParam(h),
                                 platform::MakeLParam(platform::kHtClient, 0));
    EXPECT_EQ(harness.Desk().CursorId(), c.context) << c.at.x << " " << c.sheetMenu;
    // The next case calls AdjustCursor again and expects the arrow, so context clicks are on only
    // for the window message.
    sheet->SetContextClick(false);
  }
  sheet->SetContextMenu(nullptr);
  sheet->Item(1)->menu = nullptr;
}

TEST_F(CellSheets, SheetsAndListsBuildFromALayoutText) {
  // The single cell_size and frame_size values apply to both axes and to all four sides, while the
  // spacing is given for x alone and stays 0 for y. The numeric cell_options and the separate
  // deselect flag are combined into one set of options.
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 300, height: 200) {"
      "  CCellSheet(view_id: 'Test/Cells/Built', width: 100, height: 60, cell_size: 20, "
      "cell_spacing_x: 4, cell_count: 7, cell_options: 1, cell_deselect_outside: true, "
      "frame_size: 2);"
      "  CListBox(view_id: 'Test/Cells/List', width: 120, height: 80, list_multi_select: true);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* sheet =
      dynamic_cast<CCellSheet*>(Ormund::testing::FindLayoutView(*built, "Test/Cells/Built"));
  auto* list = dynamic_cast<CListBox*>(Ormund::testing::FindLayoutView(*built, "Test/Cells/List"));
  ASSERT_TRUE(sheet && list) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(sheet->GetCellOptions(), kCellSheet_FlowRight | kCellSheet_DeselectOutside);
  EXPECT_EQ(sheet->GetCellSizeStored(), CPoint(20, 20));
  EXPECT_EQ(sheet->GetCellSpacing(), CPoint(4, 0));
  EXPECT_EQ(sheet->GetCellFrameSize(), CRect(2, 2, 2, 2));
  // Finishing reloads the items: a plain sheet makes none, whatever its
  // cell_count said.
  EXPECT_EQ(sheet->GetCellCount(), 0);
  sheet->ChangeCellCount(7, 0, false, true);
  // The left edge is the frame 2, plus one cell of 20, plus the spacing 4, which makes 26.
  EXPECT_EQ(sheet->GetCellRect(1), CRect(26, 2, 46, 22));
  EXPECT_TRUE(list->GetCellOptions() & kCellSheet_MultiSelect);
  // Nothing in the layout text asks for this option or for a cell height. The list brings the
  // first itself and takes its row height from its text.
  EXPECT_TRUE(list->GetCellOptions() & kCellSheet_OneDimension);
  EXPECT_EQ(list->GetCellSizeStored().y, list->GetTextLineHeight());
  list->AppendText(CString("First"), true, false);
  EXPECT_EQ(list->GetCellCount(), 1);
}

}  // namespace cell_sheet_test
