// Tree lists: lazily loaded nodes, cached sizes and the layout they give,
// drawing of the damaged rows, the current row with its keys, clicks and
// menus, and the rows the sheet forgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/lists/tree/CListSheet.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/ui/cursors.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_messages.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/drawing/resource_module.h"
#include "tests/ormund/panes/native_fixture.h"

namespace list_sheet_test {

using namespace Ormund;
using native_fixture::NativeControls;

// Test rows and nodes report fixed pixel sizes, so where a row lies in the 200 by 100 sheet can be
// worked out by hand and compared with what the sheet reports. The sheet subclass fills its root
// from code, logs the rows it is told to draw and records menu requests instead of opening menus.
// Tests create it through the fixture, expand or change nodes, feed it hand-made keys and clicks,
// and compare rows by name. With "a" collapsed the tops are a 0, b 10, c 20; with it expanded they
// are a 0, a.0 10, a.1 20, b 30, c 40.
class Row : public CListSheetSlot {
 public:
  Row(CListSheetNode* parent, std::string name, CPoint size)
      : CListSheetSlot(parent), name(std::move(name)), size(size) {}
  CPoint MeasureRow() override { return size; }
  std::string name;
  // Read afresh by MeasureRow, while the sheet works from a stored copy. A test that changes it
  // has to call InvalidateSize before the next layout.
  CPoint size;
};

// A node that makes `rows` children of 10 pixels when loaded.
class Node : public CListSheetNode {
 public:
  Node(CListSheetNode* parent, std::string name, int32_t rows, int32_t height = 10)
      : CListSheetNode(parent), name(std::move(name)), rows(rows), height(height) {}
  CPoint MeasureRow() override { return CPoint(40, height); }
  // The count goes up before the loop, so a node with no rows still shows that it was loaded.
  // `rows` is not used up: a reload makes the same number of children with the same names, "a.0"
  // and "a.1" for node "a".
  void LoadChildren() override {
    ++loads;
    for (int32_t i = 0; i < rows; ++i)
      AppendChild(new Row(this, name + "." + std::to_string(i), CPoint(30, 10)), false, false);
  }
  std::string name;
  int32_t rows;
  int32_t height;
  int32_t loads = 0;
};

// Turns a slot into text, so that expectations can compare null slots too: "-" stands for no slot
// and "?" for a slot that is neither a Row nor a Node.
std::string NameOf(const CListSheetSlot* slot) {
  if (!slot) return "-";
  if (auto* r = dynamic_cast<const Row*>(slot)) return r->name;
  if (auto* n = dynamic_cast<const Node*>(slot)) return n->name;
  return "?";
}

// Top-level rows: "a" (a node of 2), "b" (a row), "c" (a node of 0).
class Sheet : public CListSheet {
 public:
  Sheet(CView* parent, bool empty = false)
      : CListSheet(parent, CRect(0, 0, 200, 100), 0, 0xC303, CObjID("Test/Tree")), empty(empty) {}
  void LoadRootChildren(CListSheetRoot& root) override {
    if (empty) return;
    root.AppendChild(new Node(&root, "a", 2), false, false);
    root.AppendChild(new Row(&root, "b", CPoint(60, 10)), false, false);
    root.AppendChild(new Node(&root, "c", 0), false, false);
  }
  // Logs name, top and depth before the base class draws, so "a.1@20/1" is row a.1 at y 20, one
  // level below the top-level rows.
  void DrawSlot(CListSheetSlot* slot, CSystemPort& port, CRegion& region, const CRect& rect,
                int32_t depth) override {
    drawn.push_back(NameOf(slot) + "@" + std::to_string(rect.top) + "/" + std::to_string(depth));
    CListSheet::DrawSlot(slot, port, region, rect, depth);
  }
  // The base class is not called, so no menu opens and a press returns at once. The name is stored
  // as text, which stays valid if the slot goes away later.
  void PopUpMenu(const CMouseButtonEvent&, CMenu* menu, CListSheetSlot* slot) override {
    menus.push_back({menu, NameOf(slot)});
  }
  // Null when the child at that index is a plain row, as index 1 is in the standard sheet.
  Node* NodeAt(int32_t i) { return dynamic_cast<Node*>(GetRoot()->GetChild(i)); }
  bool empty;
  std::vector<std::string> drawn;
  std::vector<std::pair<CMenu*, std::string>> menus;
};

CMouseButtonEvent Click(CPoint at) {
  return CMouseButtonEvent(at, CModifierKeys(), 0, CObjID(), CObjID());
}

// The modifiers are set on the finished message. `repeat` marks a key that is being held down,
// separately from the count of 1.
CKeyboardMessage KeyDown(uint8_t vk, uint32_t modifiers = 0, bool repeat = false) {
  CKeyboardMessage m(platform::kWmKeyDown, vk, 1, repeat);
  m.SetModifiers(CModifierKeys(modifiers));
  return m;
}

class ListSheets : public NativeControls {
 protected:
  Sheet* Make(bool empty = false) {
    auto* sheet = new Sheet(window.get(), empty);
    // Runs after the constructor has finished, so virtual calls made from here reach Sheet's
    // overrides.
    sheet->FinishCreate();
    return sheet;
  }
};

TEST_F(ListSheets, AnEmptyRootStaysCollapsedUntilRowsComeAndItIsExpanded) {
  Sheet* sheet = Make(true);
  CListSheetRoot* root = sheet->GetRoot();
  EXPECT_FALSE(root->IsExpanded());
  EXPECT_EQ(sheet->GetContentRect(), CRect(0, 0, 0, 0));
  root->AppendChild(new Row(root, "late", CPoint(70, 12)), true, false);
  int32_t top = 0;
  // The root has a row by now but is still collapsed, and rows of a collapsed root cannot be hit.
  EXPECT_EQ(sheet->SlotAt(CPoint(5, 5), top), nullptr);
  sheet->ExpandNode(root, false);
  EXPECT_TRUE(root->IsExpanded());
  EXPECT_EQ(sheet->GetContentRect(), CRect(0, 0, 70, 12));
  EXPECT_EQ(NameOf(sheet->SlotAt(CPoint(5, 5), top)), "late");
}

TEST_F(ListSheets, SizesAreCachedInSixteenBitsAndAZeroHighRowTakesNoSpace) {
  Sheet* sheet = Make();
  CListSheetRoot* root = sheet->GetRoot();
  EXPECT_EQ(sheet->GetContentRect(), CRect(0, 0, 60, 30));  // a, b, c collapsed
  auto* flat = new Row(root, "flat", CPoint(150, 0));
  // Goes in between "a" and "b", so "a" keeps index 0 and NodeAt(0) below still finds it.
  root->InsertChild(flat, 1, true, false);
  EXPECT_EQ(sheet->GetContentRect(), CRect(0, 0, 150, 30));  // its width counts
  int32_t top = 0;
  // "flat" and "b" both start at y 10, but a row without height covers no point, so the hit goes
  // to "b".
  EXPECT_EQ(NameOf(sheet->SlotAt(CPoint(5, 10), top)), "b");
  EXPECT_EQ(top, 10);
  flat->size = CPoint(70000, 40000);
  flat->InvalidateSize();
  sheet->Relayout(false);
  // Sizes beyond the 16-bit range come back changed: 70000 - 65536 = 4464 and 40000 - 65536 =
  // -25536.
  EXPECT_EQ(flat->GetStoredRowSize(), CPoint(int16_t(70000), int16_t(40000)));  // wrapped
  // Expanding a node adds its children block; a collapsed one stops the
  // climb of an invalidation.
  flat->size = CPoint(0, 0);
  flat->InvalidateSize();
  sheet->ExpandNode(sheet->NodeAt(0), false);
  // The height is a 10 + its children 20 + b 10 + c 10 = 50. The width falls back to the 60 of "b"
  // because "flat" is now 0 wide.
  EXPECT_EQ(sheet->GetContentRect(), CRect(0, 0, 60, 50));
  sheet->CollapseNode(sheet->NodeAt(0), false);
  EXPECT_EQ(sheet->GetContentRect(), CRect(0, 0, 60, 30));
}

TEST_F(ListSheets, OnlyRowsMeetingTheDamagedBandAreDrawnAtTheirDepth) {
  Sheet* sheet = Make();
  sheet->ExpandNode(sheet->NodeAt(0), false);
  // Draws what the expansion left pending, so that the log cleared next holds just the rows of the
  // redraw under test.
  harness.Pump();
  sheet->drawn.clear();
  sheet->RedrawRegion(CRegion(CRect(0, 15, 200, 32)), true);
  // The band 15 to 32 cuts into a.0 (10 to 20), a.1 (20 to 30) and b (30 to 40). It misses "a",
  // which ends at 10, and "c", which starts at 40.
  EXPECT_EQ(sheet->drawn, (std::vector<std::string>{"a.0@10/1", "a.1@20/1", "b@30/0"}));
  // A valid layout is not drawn again.
  sheet->drawn.clear();
  sheet->Relayout(true);
  harness.Pump();
  EXPECT_TRUE(sheet->drawn.empty());
}

TEST_F(ListSheets, ArrowKeysMoveTheCurrentRowInDisplayOrder) {
  Sheet* sheet = Make();
  sheet->ExpandNode(sheet->NodeAt(0), false);
  struct Step {
    uint8_t vk;
    uint32_t modifiers;
    const char* current;
  } steps[] = {
      {0x26, 0, "c"},            // no current row: Up takes the last visible
      {0x28, 0, "c"},            // Down on the last: nothing
      {0x26, 0, "b"},            //
      {0x26, kModShift, "a.1"},  // modifiers do not count
      {0x26, 0, "a.0"},          //
      {0x26, 0, "a"},            //
      {0x26, 0, "a"},            // Up on the first: nothing
      {0x28, kModShift, "a.0"},  //
  };
  // The steps build on one another, each starting from the row the last one left. A key that
  // cannot move any further is still reported as handled.
  for (const Step& s : steps) {
    CKeyboardMessage key = KeyDown(s.vk, s.modifiers);
    EXPECT_TRUE(sheet->HandleListKey(key));
    EXPECT_EQ(NameOf(sheet->GetCurrent()), s.current);
    EXPECT_TRUE(sheet->GetCurrent()->IsSelected());
  }
  sheet->ClearCurrent(false);
  CKeyboardMessage down = KeyDown(0x28);
  EXPECT_TRUE(sheet->HandleListKey(down));
  EXPECT_EQ(NameOf(sheet->GetCurrent()), "a") << "no current row: Down takes the first";
}

TEST_F(ListSheets, CtrlRightLoadsAChildlessNodeWithoutExpandingAndActsOnce) {
  Sheet* sheet = Make();
  Node* c = sheet->NodeAt(2);
  Node* a = sheet->NodeAt(0);
  // Creating the sheet makes the node but not its children; the first Ctrl+Right is what loads
  // them.
  EXPECT_EQ(c->loads, 0);
  (void)sheet->SetCurrent(c, false);
  CKeyboardMessage right = KeyDown(0x27, kModControl);
  EXPECT_TRUE(sheet->HandleListKey(right));
  EXPECT_EQ(c->loads, 1);
  // The load brought no children, so there is nothing to expand and the node stays collapsed.
  EXPECT_FALSE(c->IsExpanded());
  (void)sheet->SetCurrent(a, false);
  CKeyboardMessage held = KeyDown(0x27, kModControl, true);
  EXPECT_FALSE(sheet->HandleListKey(held));  // an auto-repeat is not the command
  EXPECT_FALSE(a->IsExpanded());
  EXPECT_TRUE(sheet->HandleListKey(right));
  EXPECT_TRUE(a->IsExpanded());
  CKeyboardMessage left = KeyDown(0x25, kModControl);
  EXPECT_TRUE(sheet->HandleListKey(left));
  EXPECT_FALSE(a->IsExpanded());
  CKeyboardMessage plainRight = KeyDown(0x27);
  // Without Ctrl the Right key is left unhandled, even on a node that could expand.
  EXPECT_FALSE(sheet->HandleListKey(plainRight));
}

TEST_F(ListSheets, ClicksMakeRowsCurrentAndDoubleClicksToggleNodes) {
  Sheet* sheet = Make();
  EXPECT_TRUE(sheet->PrimaryMouseDown(Click(CPoint(5, 15))));  // "b"
  EXPECT_EQ(NameOf(sheet->GetCurrent()), "b");
  EXPECT_FALSE(sheet->PrimaryMultiClick(Click(CPoint(5, 15)), 2));  // a plain row
  EXPECT_TRUE(sheet->PrimaryMouseDown(Click(CPoint(5, 5))));        // "a"
  EXPECT_TRUE(sheet->PrimaryMultiClick(Click(CPoint(5, 5)), 2));
  EXPECT_TRUE(sheet->NodeAt(0)->IsExpanded());
  EXPECT_EQ(NameOf(sheet->GetCurrent()), "a");
  // The expansion moved the rows: y 15 was "b" before and is a.0 now. The press before it was on
  // "a", so this does not count as a repeated click on one row, though a.0 is remembered as the
  // clicked slot.
  EXPECT_FALSE(sheet->PrimaryMultiClick(Click(CPoint(5, 15)), 3));  // another row
  EXPECT_EQ(NameOf(sheet->GetClickSlot()), "a.0");
  // Five rows of 10 end at y 50, so 90 hits none. The press is still handled, and it clears both
  // the current row and the clicked one.
  EXPECT_TRUE(sheet->PrimaryMouseDown(Click(CPoint(5, 90))));  // outside the rows
  EXPECT_EQ(sheet->GetCurrent(), nullptr);
  EXPECT_EQ(sheet->GetClickSlot(), nullptr);
}

TEST_F(ListSheets, AContextPressOutsideShowsTheSheetsMenuOrClears) {
  Sheet* sheet = Make();
  (void)sheet->SetCurrent(sheet->NodeAt(0), false);
  EXPECT_TRUE(sheet->ContextMouseDown(Click(CPoint(5, 90))));
  // With no menu set, the press below the rows takes away the current row and asks for no menu.
  EXPECT_EQ(sheet->GetCurrent(), nullptr);
  EXPECT_TRUE(sheet->menus.empty());
  CMenu menu(CMenuID(), 0);
  sheet->SetContextMenu(&menu);
  (void)sheet->SetCurrent(sheet->NodeAt(0), false);
  EXPECT_TRUE(sheet->ContextMouseDown(Click(CPoint(5, 90))));
  EXPECT_TRUE(sheet->ContextMouseDown(Click(CPoint(5, 15))));  // a row: its menu
  EXPECT_EQ(sheet->menus,
            (std::vector<std::pair<CMenu*, std::string>>{{&menu, "-"}, {&menu, "b"}}));
  // Neither press changed the current row: one opened the menu for the sheet, with no slot, and
  // the other for "b".
  EXPECT_EQ(NameOf(sheet->GetCurrent()), "a");
  // The menu is a local object that dies before the sheet does, so the sheet must let go of the
  // pointer first.
  sheet->SetContextMenu(nullptr);
}

// The cursor the window's cursor update shows with the pointer at a point
// of the view.
uint32_t CursorShownAt(CWindow& window, CView& view, CPoint at) {
  const CPoint screen = view.LocalToScreen(at);
  (void)platform::SetCursorPos(screen.x, screen.y);
  const platform::WindowHandle h = window.GetHandle();
  (void)platform::SendMessageW(h, platform::kWmSetCursor, platform::HandleToParam(h),
                               platform::MakeLParam(platform::kHtClient, 0));
  platform::CursorDetails details;
  // 0 means that the cursor's details could not be read; it matches none of the expected cursors.
  return platform::GetCursorDetails(platform::GetCursor(), &details) ? details.id : 0;
}

TEST_F(ListSheets, WhereAContextClickOpensAMenuTheAlternativeCursorShows) {
  twtest::ScopedResourceModule module(&ProgramResources());  // the context cursor's picture
  Sheet* sheet = Make();
  sheet->SetContextClick(true);
  CMenu menu(CMenuID(), 0);
  // Taking context clicks is not enough: without a menu to open, the arrow stays.
  EXPECT_EQ(CursorShownAt(*window, *sheet, CPoint(5, 15)), platform::kIdcArrow);
  sheet->SetContextMenu(&menu);
  EXPECT_EQ(CursorShownAt(*window, *sheet, CPoint(5, 15)), 25046u);  // a row
  EXPECT_EQ(CursorShownAt(*window, *sheet, CPoint(5, 90)), 25046u);  // below the rows
  // A view that takes no context clicks keeps its own cursor.
  sheet->SetContextClick(false);
  EXPECT_EQ(CursorShownAt(*window, *sheet, CPoint(5, 15)), platform::kIdcArrow);
  sheet->SetContextMenu(nullptr);
}

TEST_F(ListSheets, RemovedOrReloadedRowsAreForgotten) {
  Sheet* sheet = Make();
  Node* a = sheet->NodeAt(0);
  sheet->ExpandNode(a, false);
  (void)sheet->SetCurrent(a->GetChild(1), false);
  // Hover is set on the row that is about to go, with a part other than 0, so the reset of both
  // can be seen.
  sheet->SetHover(a->GetChild(1), 3, false);
  // The children are replaced but the node stays, so `a` remains valid while pointers to its old
  // children do not.
  EXPECT_TRUE(sheet->ReloadNode(a, false));
  EXPECT_EQ(sheet->GetCurrent(), nullptr);
  EXPECT_EQ(sheet->GetHover(), nullptr);
  EXPECT_EQ(sheet->GetHoverPart(), 0);
  EXPECT_EQ(a->loads, 2);
  CListSheetSlot* b = sheet->GetRoot()->GetChild(1);
  (void)sheet->SetCurrent(b, false);
  sheet->GetRoot()->RemoveChild(b, true, false);
  EXPECT_EQ(sheet->GetCurrent(), nullptr);
  // The 60 wide "b" is gone, which leaves the width of 40 of the nodes. "a" is still expanded
  // after its reload: 10 + 20 + 10 = 40 high.
  EXPECT_EQ(sheet->GetContentRect(), CRect(0, 0, 40, 40));
}

TEST_F(ListSheets, TheEndOfTheScrollKeepsTheHorizontalPosition) {
  Sheet* sheet = Make(true);
  CListSheetRoot* root = sheet->GetRoot();
  for (int i = 0; i < 30; ++i)
    root->AppendChild(new Row(root, std::to_string(i), CPoint(500, 10)), false, false);
  sheet->ExpandNode(root, false);
  sheet->ScrollTo(CPoint(40, 0), false, false);
  // Vertically this is the content height less the view height, 200. Horizontally it is the
  // present position, 40, not the 500 - 200 = 300 that the content would allow.
  EXPECT_EQ(sheet->GetMaxScrollPosition(), CPoint(40, 300 - 100));
  CPoint line, page;
  sheet->GetScrollSteps(line, page);
  EXPECT_EQ(line, CPoint(16, 16));
  // A page is the view less one line, so that a line stays in sight: 200 - 16 = 184 and 100 - 16 =
  // 84.
  EXPECT_EQ(page, CPoint(184, 84));
}

}  // namespace list_sheet_test
