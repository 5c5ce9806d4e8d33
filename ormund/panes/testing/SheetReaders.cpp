/*
 * Finds the sheet anew on each call and reads one thing from it. A missing view, or one that is
 * not a cell sheet, fails the cast and gives an empty result or -1.
 */
#include "ormund/panes/testing/SheetReaders.h"

#include "ormund/panes/cells/CCellSheet.h"
#include "ormund/windows/testing/ViewReaders.h"

namespace Ormund::testing {

namespace {
CCellSheet* SheetByID(CView* root, CObjID id) {
  return dynamic_cast<CCellSheet*>(ViewByID(root, id));
}
}  // namespace

std::vector<int32_t> SheetSelection(CView* root, CObjID id) {
  std::vector<int32_t> out;
  CCellSheet* sheet = SheetByID(root, id);
  if (!sheet) return out;
  std::vector<uint8_t> flags;
  sheet->GetSelectionFlags(flags);
  // Flags 0, 1, 0, 1 give the indices 1 and 3.
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) out.push_back(static_cast<int32_t>(i));
  return out;
}

int32_t SheetHotCell(CView* root, CObjID id) {
  CCellSheet* sheet = SheetByID(root, id);
  return sheet ? sheet->GetHotCell() : -1;
}

CRect SheetCellRect(CView* root, CObjID id, int32_t index) {
  CCellSheet* sheet = SheetByID(root, id);
  return sheet ? sheet->GetCellRect(index) : CRect();
}

}  // namespace Ormund::testing
