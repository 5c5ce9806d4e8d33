// List boxes: 1-based positions against 0-based indices, clamped
// insertion, silent selection by position, entry widths (separators,
// icons) and the cell width following the widest entry.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/panes/cells/CListBox.h"
#include "ormund/panes/testing/SheetReaders.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "tests/ormund/panes/native_fixture.h"

namespace list_box_test {

using namespace Ormund;
using native_fixture::NativeControls;

const CObjID kList("Test/List/Box");

// Makes a multi-select list, which the drawing test needs in order to select several entries at
// once. The list stays with its parent.
CListBox* MakeList(CView* parent, std::initializer_list<const char*> texts) {
  auto* list = new CListBox(parent, CRect(0, 0, 150, 200), kView_Target | kView_Bullseye,
                            kBind_Fixed, kList, kListBox_MultiSelect, CFontSpec());
  for (const char* text : texts) list->AppendText(CString(text), true, false);
  return list;
}

// Walks the 0-based GetItemAt until it returns null past the last entry, whereas GetItem counts
// from 1.
std::vector<std::string> Texts(const CListBox* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; CListBoxItem* item = list->GetItemAt(i); ++i)
    out.push_back(item->GetText().ToStdString());
  return out;
}

int32_t WidthOf(CListBoxItem* item) {
  CPoint size;
  item->GetSize(size);
  return size.x;
}

// Keeps the texts drawn with their flags and counts fills in the
// selection ink; draws nothing.
class RecordingPort : public CSystemPort {
 public:
  platform::DcHandle GetDC() override { return {}; }
  // Matches the frame MakeList gives, so the list sees its whole area as drawable.
  void GetBounds(CRect& out) override { out = CRect(0, 0, 150, 200); }
  void GetLocalBounds(CRect& out) override { out = CRect(0, 0, 150, 200); }
  void SetPen(const CPen&, bool) override {}
  void PaintRect(const CRect& rect, const CInk& ink) override {
    const CInk* selection = CDrawTools::Instance(true)->GetSelectionInk();
    // Compares addresses, not colours: a fill counts only when the list passes the shared
    // selection ink object itself.
    if (selection && &ink == selection) selectionFills.push_back(rect);
  }
  void PaintRegion(const CRegion&, const CInk&) override {}
  void DrawString(const CString& text, const CPoint&, const CFontSpec&, int32_t, int32_t,
                  uint32_t flags) override {
    texts.push_back({text.ToStdString(), flags});
  }
  std::vector<CRect> selectionFills;
  std::vector<std::pair<std::string, uint32_t>> texts;
};

class ListBoxes : public NativeControls {};

// From b, c the insertions go as follows: position 0 is raised to 1, giving a, b, c; 99 is lowered
// to the end, adding d; 3 puts x before c. Reading with GetItem does not clamp and returns null
// outside 1 to 5.
TEST_F(ListBoxes, PositionsAreOneBasedAndInsertionIsClamped) {
  CListBox* list = MakeList(window.get(), {"b", "c"});
  list->InsertText(CString("a"), 0, true, false);
  list->InsertText(CString("d"), 99, true, false);
  list->InsertText(CString("x"), 3, true, false);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "x", "c", "d"}));
  EXPECT_EQ(list->GetCellCount(), 5);
  EXPECT_EQ(list->GetItem(0), nullptr);
  EXPECT_EQ(list->GetItem(6), nullptr);
  EXPECT_EQ(list->GetItem(1)->GetText().ToStdString(), "a");

  // Built for the list but never added. IndexOf answers 0 for it just as for the first entry, so
  // only PositionOf, where 0 is no position, can tell whether an entry is present.
  CListBoxItem absent(list, CString("absent"), 0, 0, 0);
  EXPECT_EQ(list->IndexOf(list->GetItem(1)), 0);
  EXPECT_EQ(list->IndexOf(&absent), 0);
  EXPECT_EQ(list->PositionOf(list->GetItem(1)), 1);
  EXPECT_EQ(list->PositionOf(&absent), 0);
  // Cuts the tie to the list before this local item goes out of scope.
  absent.DetachFromSheet();

  list->RemoveItem(0, true, false);   // clamped to the first
  list->RemoveItem(42, true, false);  // clamped to the last
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"b", "x", "c"}));
}

TEST_F(ListBoxes, SelectingByPositionIsSilent) {
  CListBox* list = MakeList(window.get(), {"a", "b", "c"});
  list->SelectPosition(2, false);
  EXPECT_EQ(list->GetSelectedPosition(), 2);
  // These lie just outside 1 to 3. Position 2 is selected again each time, so that reading 0 shows
  // the old selection was cleared.
  for (int32_t outside : {0, 4}) {
    list->SelectPosition(2, false);
    list->SelectPosition(outside, false);
    EXPECT_EQ(list->GetSelectedPosition(), 0) << outside;
  }
  EXPECT_TRUE(window->CodesOf(kList).empty());
}

TEST_F(ListBoxes, EntryWidthsAndTheCellWidthFollowingTheWidest) {
  CListBox* list = MakeList(window.get(), {"a"});
  auto* separator = new CListBoxItem(list, kListItem_Separator, 0);
  EXPECT_TRUE(separator->IsDisabled());
  list->AppendItem(separator, true, false);
  EXPECT_EQ(WidthOf(separator), 0);
  auto* icon = new CListBoxItem(list, CString(), CPictureSet(), 0, 5, 16, 0);
  list->AppendItem(icon, true, false);
  // Indent 5, icon width 16 and a constant 4 make 25; the new indent at the end of the test gives
  // 10 + 16 + 4 = 30 likewise.
  EXPECT_EQ(WidthOf(icon), 5 + 16 + 4);

  CListBoxItem* a = list->GetItem(1);
  // Measured and not written as a number, because it depends on the font.
  const int32_t narrow = WidthOf(a);
  EXPECT_GT(narrow, 4);
  EXPECT_EQ(list->GetCellSizeStored().x, std::max(narrow, 25));
  EXPECT_EQ(list->GetCellSizeStored().y, list->GetTextLineHeight());
  a->SetText(CString("a much longer entry than before"), false);
  EXPECT_GT(WidthOf(a), narrow);
  EXPECT_EQ(list->GetCellSizeStored().x, WidthOf(a));
  // With the widest entry gone, the cell width must shrink to the icon's 25, so it has to follow
  // the remaining entries and not merely grow. The pointer a is not used after this.
  list->RemoveItem(1, true, false);
  EXPECT_EQ(list->GetCellSizeStored().x, 25);
  icon->SetIndent(10, false);
  EXPECT_EQ(list->GetCellSizeStored().x, 30);
}

TEST_F(ListBoxes, SelectionShowsOnlyOnEnabledEntriesOfAnActiveList) {
  CListBox* list = MakeList(window.get(), {"a", "b"});
  list->AppendItem(new CListBoxItem(list, kListItem_Separator, 0), true, false);
  // Selects all three entries, the disabled separator included, yet only the two texts may get a
  // selection fill.
  list->SelectAll(0, false);
  const CRegion all(list->GetBounds());
  {
    RecordingPort port;
    list->Draw(CDrawArea(&port, all));
    EXPECT_EQ(port.selectionFills.size(), 2u);  // never the separator
    EXPECT_EQ(port.texts,
              (std::vector<std::pair<std::string, uint32_t>>{{"a", 1 | 16}, {"b", 1 | 16}}));
  }
  // Once inactive, the list draws no fills and the texts' flags change from 17 to 3. A second port
  // starts with empty records, so nothing from the first drawing can slip in.
  list->Deactivate();
  RecordingPort port;
  list->Draw(CDrawArea(&port, all));
  EXPECT_TRUE(port.selectionFills.empty());
  EXPECT_EQ(port.texts, (std::vector<std::pair<std::string, uint32_t>>{{"a", 3}, {"b", 3}}));
}

TEST_F(ListBoxes, TheMouseNeverMakesAnEntryHot) {
  CListBox* list = MakeList(window.get(), {"a", "b"});
  // The point lies in the first entry, and both ways of reporting the mouse are tried; -1 from the
  // sheet means no hot cell.
  list->TrackHover(CPoint(3, 3));
  list->MouseEntered(CPoint(3, 3));
  EXPECT_EQ(Ormund::testing::SheetHotCell(window.get(), kList), -1);
}

}  // namespace list_box_test
