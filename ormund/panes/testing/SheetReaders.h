// What tests read of a cell sheet found by view id: its selected cells, its
// hot cell and its cells' rectangles, without reaching into it.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"

namespace Ormund {

class CView;

namespace testing {

// The selected cell indices, ascending; empty when none or no sheet.
std::vector<int32_t> SheetSelection(CView* root, CObjID id);
// The hovered cell, -1 when none or no sheet.
int32_t SheetHotCell(CView* root, CObjID id);
// A cell's rectangle in the sheet's coordinates; empty when out of range.
CRect SheetCellRect(CView* root, CObjID id, int32_t index);

}  // namespace testing
}  // namespace Ormund
