/*
 * Lays numbered cells out in a grid or a single strip inside a scrolling sheet and handles their
 * drawing, selection, mouse, keys and hover. The geometry setters go through SetGeometry to
 * RecalcLayout, which renews the grid that cell lookups depend on. A cell may have a
 * CCellSheetItem, which holds its selected flag and is asked first about drawing and clicks; the
 * item's defaults hand the call back to the sheet's own cell methods. Selection changes end in
 * ApplySelection, which repaints what differs and notifies.
 */
#include "ormund/panes/cells/CCellSheet.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/layout/qel/CExpressionScope.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"

namespace Ormund {

namespace {

// Extents are summed in 64 bits: a large count times a pitch would wrap.
int32_t SaturateCells(int64_t v) {
  // Clamps where a plain cast would wrap: 3,000,000,000 becomes 2,147,483,647, so an oversized
  // extent stays large and positive.
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Negative sizes, gaps and margins become 0 here, so the layout code can add and subtract them
// without checking signs.
CPoint NonNegative(const CPoint& p) { return CPoint(std::max(p.x, 0), std::max(p.y, 0)); }
CRect NonNegative(const CRect& r) {
  return CRect(std::max(r.left, 0), std::max(r.top, 0), std::max(r.right, 0),
               std::max(r.bottom, 0));
}

// The result is in the caller's form, with the bits as the kCellSheet constants give them; the
// constructor shifts the word before storing it.
uint32_t ReadCellOptions(const CQelBuildContext& context) {
  static const CQelFlagBit kBits[] = {
      {"cell_flow_right", kCellSheet_FlowRight},
      {"cell_one_dimension", kCellSheet_OneDimension},
      {"cell_size_variable", kCellSheet_SizeVariable},
      {"cell_variable_resizes", kCellSheet_VariableResizes},
      {"cell_fill_empty", kCellSheet_FillEmpty},
      {"cell_multi_select", kCellSheet_MultiSelect},
      {"cell_contiguous_select", kCellSheet_ContiguousSelect},
      {"cell_track_select", kCellSheet_TrackSelect},
      {"cell_track_range", kCellSheet_TrackRange},
      {"cell_deselect_outside", kCellSheet_DeselectOutside},
  };
  return ReadFlagWordAttribute(context, "cell_options", kBits, std::size(kBits), 0, 0, 0);
}

}  // namespace

// ---- Items ----

CCellSheetItem::~CCellSheetItem() {
  // An item deleted on its own goes through ReleaseItem so that the sheet hears of it. DeleteItems
  // makes that call itself and detaches the item before deleting it.
  if (fSheet) fSheet->ReleaseItem(this);
}

void CCellSheetItem::GetSize(CPoint& size) {
  Measure();
  size = fMeasured;
}

void CCellSheetItem::Measure() {
  // ComputeSize runs once and its result is kept until the size is invalidated. RecalcLayout does
  // that for sheets with both SizeVariable and VariableResizes, whose items may depend on the room
  // worked out below.
  if (fState & kMeasured) return;
  CPoint available;
  if (fSheet) {
    // The room offered is the bounds less the outer margins: 200 wide with margins of 5 and 5
    // gives 190, and margins wider than the bounds give 0. A detached item is offered a default
    // point.
    const CRect b = fSheet->GetBounds();
    const CRect f = fSheet->GetCellFrameSize();
    available = CPoint(std::max(b.Width() - f.left - f.right, 0),
                       std::max(b.Height() - f.top - f.bottom, 0));
  }
  ComputeSize(fMeasured, available);
  fState |= kMeasured;
}

void CCellSheetItem::Redraw(bool now) {
  if (fSheet) fSheet->RedrawCell(fSheet->IndexOfItem(this), now);
}

void CCellSheetItem::DrawCell(CSystemPort& port, int32_t index, const CRect& cell,
                              const CRect& frame, CRegion& remaining, CRegion& lines,
                              CRegion& highlight) {
  if (fSheet) fSheet->DrawEmptyCell(port, index, cell, frame, remaining, lines, highlight);
}

bool CCellSheetItem::HitTest(int32_t index, int32_t x, int32_t y, int32_t& part) {
  return fSheet && fSheet->HitTestEmptyCell(index, x, y, part);
}

// The default hands the click back to the sheet, so an item that overrides nothing behaves like a
// cell without an item. The drawing, hit-test, menu and cursor defaults work the same way. A
// detached item returns false, which leaves the click unhandled.
bool CCellSheetItem::PrimaryClick(const CMouseButtonEvent& event, int32_t index, int32_t x,
                                  int32_t y) {
  return fSheet && fSheet->ClickCell(event, index, x, y);
}

CMenu* CCellSheetItem::GetContextMenu(int32_t index, int32_t x, int32_t y, bool& selectFirst) {
  selectFirst = false;
  return fSheet ? fSheet->GetCellContextMenu(index, x, y, selectFirst) : nullptr;
}

// The sheet's ContextClickCell comes back to this item: it asks GetContextMenu for a menu and,
// without one, calls PrimaryClick. An item that only wants its own menu can override
// GetContextMenu and leave this method alone.
bool CCellSheetItem::ContextClick(const CMouseButtonEvent& event, int32_t index, int32_t x,
                                  int32_t y) {
  return fSheet && fSheet->ContextClickCell(event, index, x, y);
}

bool CCellSheetItem::MultiClick(const CMouseButtonEvent& event, int32_t count, int32_t index,
                                int32_t x, int32_t y) {
  return fSheet && fSheet->MultiClickCell(event, count, index, x, y);
}

void CCellSheetItem::AdjustCursor(const CMouseEvent& event, int32_t index, int32_t x, int32_t y) {
  if (fSheet) fSheet->AdjustCellCursor(event, index, x, y);
}

void CCellSheetItem::AdjustContextCursor(const CMouseEvent& event, int32_t index, int32_t x,
                                         int32_t y) {
  if (fSheet) fSheet->AdjustCellContextCursor(event, index, x, y);
}

// The room offered is ignored, so an item without its own override takes the sheet's uniform cell
// size.
void CCellSheetItem::ComputeSize(CPoint& size, const CPoint&) {
  size = fSheet ? fSheet->GetCellSize() : CPoint();
}

// ---- Construction ----

CCellSheet::CCellSheet(CView* parent, const CQelBuildContext& context)
    : CSheet(parent, context),
      fCellOptions(ReadCellOptions(context) << 1),
      fFrameSize(NonNegative(ReadFrameSizeAttribute(context, CRect()))),
      fCellSize(NonNegative(
          CPoint(ReadIntegerChain(context, "cell_size", "cell_size_x", "cell_size_x", 0),
                 ReadIntegerChain(context, "cell_size", "cell_size_y", "cell_size_y", 0)))),
      fCellSpacing(NonNegative(CPoint(
          ReadIntegerChain(context, "cell_spacing", "cell_spacing_x", "cell_spacing_x", 0),
          ReadIntegerChain(context, "cell_spacing", "cell_spacing_y", "cell_spacing_y", 0)))),
      fCellCount(std::max(context.GetInteger("cell_count", 0), 0)) {
  // The first argument places the content at the origin, as there is no earlier offset to keep.
  RecalcLayout(true, true, false);
}

// The option word is stored shifted left by one, because fCellOptions also carries the sheet's own
// kGridValid flag. Code that edits the stored word directly must shift the constants too, as
// SetGeometry does.
CCellSheet::CCellSheet(CView* parent, const CQelBuildContext& context, const CRect& frame,
                       uint32_t options, uint32_t binding, CObjID id, uint32_t cellOptions,
                       const CRect& frameSize, const CPoint& cellSize, const CPoint& cellSpacing,
                       int32_t cellCount)
    : CSheet(parent, context, frame, options, binding, frame.Width(), frame.Height(), id),
      fCellOptions(cellOptions << 1),
      fFrameSize(NonNegative(frameSize)),
      fCellSize(NonNegative(cellSize)),
      fCellSpacing(NonNegative(cellSpacing)),
      fCellCount(std::max(cellCount, 0)) {
  RecalcLayout(true, true, false);
}

CCellSheet::CCellSheet(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                       CObjID id, uint32_t cellOptions, const CRect& frameSize,
                       const CPoint& cellSize, const CPoint& cellSpacing, int32_t cellCount)
    : CSheet(parent, frame, options, binding, frame.Width(), frame.Height(), id),
      fCellOptions(cellOptions << 1),
      fFrameSize(NonNegative(frameSize)),
      fCellSize(NonNegative(cellSize)),
      fCellSpacing(NonNegative(cellSpacing)),
      fCellCount(std::max(cellCount, 0)) {
  RecalcLayout(true, true, false);
}

// TearDown may have deleted the items already. DeleteItems empties fItems as its first step, so
// the second call finds nothing to do.
CCellSheet::~CCellSheet() { DeleteItems(); }

void CCellSheet::TearDown() {
  DeleteItems();
  CSheet::TearDown();
}

void CCellSheet::FinishCreate() {
  CSheet::FinishCreate();
  // From here on the count is the one GetItemCount gives, in place of the count passed at
  // construction.
  Reload(false);
}

void CCellSheet::AdjustToParentResize(const CRect& deltas) {
  CSheet::AdjustToParentResize(deltas);
  // A new width or height can change how many cells fit side by side, so the grid is worked out
  // again. Passing false first keeps the content where it is.
  RecalcLayout(false, true, false);
}

// ---- Items ----

int32_t CCellSheet::CellsWithItems() const {
  // The item list and the cell count can differ in length, so loops over items stop at the shorter
  // of the two.
  return fItems ? static_cast<int32_t>(std::min<size_t>(fItems->size(), size_t(fCellCount))) : 0;
}

std::vector<CCellSheetItem*>& CCellSheet::ItemList() {
  if (!fItems) fItems = std::make_unique<std::vector<CCellSheetItem*>>();
  return *fItems;
}

CCellSheetItem* CCellSheet::GetCellItem(int32_t index) const {
  if (!fItems || index < 0 || static_cast<size_t>(index) >= fItems->size()) return nullptr;
  return (*fItems)[static_cast<size_t>(index)];
}

// A linear search that returns -1 for an unknown item. An item's own Redraw goes through it, and
// RedrawCell then ignores the -1.
int32_t CCellSheet::IndexOfItem(const CCellSheetItem* item) const {
  if (!fItems || !item) return -1;
  const auto it = std::find(fItems->begin(), fItems->end(), item);
  return it == fItems->end() ? -1 : static_cast<int32_t>(it - fItems->begin());
}

void CCellSheet::DeleteItems() {
  // The list leaves fItems before an item is touched, so a lookup made while items are being
  // released or destroyed finds none, not one that is half gone.
  std::unique_ptr<std::vector<CCellSheetItem*>> items = std::move(fItems);
  if (!items) return;
  for (CCellSheetItem* item : *items)
    if (item) ReleaseItem(item);
  // Deletion is a second pass, from back to front, so no destructor runs while other items still
  // await their release.
  for (auto it = items->rbegin(); it != items->rend(); ++it) {
    if (!*it) continue;
    (*it)->DetachFromSheet();  // already released above
    delete *it;
  }
}

void CCellSheet::InvalidateItemSizes() {
  if (!fItems) return;
  for (CCellSheetItem* item : *fItems)
    if (item) item->InvalidateSize();
}

// The order matters: the selected flags live in the items, so they are cleared while the items
// exist, and notification 0 keeps that silent. Forcing the count through recalculates the layout
// even if the number is unchanged, since new items may have other sizes.
void CCellSheet::Reload(bool now) {
  fHotCell = -1;
  fHotPart = 0;
  fLastClicked = -1;
  SelectNone(0, false);
  DeleteItems();
  ChangeCellCount(GetItemCount(), 0, false, true);
  Redraw(now);
}

void CCellSheet::ResetCells(bool now) {
  fHotCell = -1;
  fHotPart = 0;
  fLastClicked = -1;
  SelectNone(0, false);
  DeleteItems();
  // A count of 0 also makes the grid invalid, so cell lookups find nothing until cells are added
  // again.
  ChangeCellCount(0, 0, false, true);
  Redraw(now);
}

// ---- Layout ----

CPoint CCellSheet::ComputeGrid() const {
  const CRect b = GetBounds();
  const CRect& f = fFrameSize;
  const CPoint& s = fCellSpacing;
  const CPoint& c = fCellSize;
  const int64_t n = fCellCount;
  const bool right = HasOption(kCellSheet_FlowRight);
  // A strip puts its cells in one row or one column however little room there is; scrolling
  // reaches the rest.
  if (HasOption(kCellSheet_OneDimension))
    return right ? CPoint(fCellCount, 1) : CPoint(1, fCellCount);
  // Flowing right, the height fixes the rows and the columns grow with the count; otherwise the
  // width fixes the columns and the rows grow. This works from fCellSize, because GetCellSize may
  // itself depend on the grid being computed.
  if (right) {
    if (c.y <= 0) return CPoint();
    const int64_t room = std::max<int64_t>(int64_t{b.Height()} - f.top - f.bottom + s.y, 0);
    const int64_t rows = std::max<int64_t>(room / (int64_t{c.y} + s.y), 1);
    return CPoint(SaturateCells((n + rows - 1) / rows), SaturateCells(rows));
  }
  if (c.x <= 0) return CPoint();
  // One gap is added to the room because n columns need only n - 1 gaps. With bounds 100 wide,
  // margins of 5 and 5, cells of 20 and gaps of 4, the room is 94 and the pitch 24, so 3 columns
  // fit, and 10 cells take (10 + 2) / 3 = 4 rows. One column is kept even when none fits.
  const int64_t room = std::max<int64_t>(int64_t{b.Width()} - f.left - f.right + s.x, 0);
  const int64_t columns = std::max<int64_t>(room / (int64_t{c.x} + s.x), 1);
  return CPoint(SaturateCells(columns), SaturateCells((n + columns - 1) / columns));
}

CPoint CCellSheet::GetCellSize() const {
  CPoint size = fCellSize;
  const CRect b = GetBounds();
  const CRect& f = fFrameSize;
  const CPoint& s = fCellSpacing;
  const bool right = HasOption(kCellSheet_FlowRight);
  // Cells of a strip stretch across it to fill the bounds but do not shrink below fCellSize. Their
  // size along the strip stays as set.
  if (HasOption(kCellSheet_OneDimension)) {
    if (right)
      size.y = std::max(b.Height() - f.top - f.bottom, size.y);
    else
      size.x = std::max(b.Width() - f.left - f.right, size.x);
  } else if (HasOption(kCellSheet_FillEmpty)) {
    if (right && fGrid.y > 0) {
      const int64_t d =
          int64_t{s.y} + b.Height() - int64_t{fGrid.y} * (size.y + s.y) - f.top - f.bottom;
      if (d > 0) size.y = SaturateCells(size.y + d / fGrid.y);
    } else if (!right && fGrid.x > 0) {
      // Shares out the unused width. For 3 columns of 20 with gaps of 4 and margins of 5 and 5 in
      // 100, d is 4 + 100 - 72 - 10 = 22, so each column gains 7 and 1 pixel is left over.
      const int64_t d =
          int64_t{s.x} + b.Width() - int64_t{fGrid.x} * (size.x + s.x) - f.left - f.right;
      if (d > 0) size.x = SaturateCells(size.x + d / fGrid.x);
    }
  }
  return size;
}

int32_t CCellSheet::StripCellLength(int32_t index) const {
  const bool right = HasOption(kCellSheet_FlowRight);
  CPoint size = GetCellSize();
  // An item answers with its own measured size; a cell without one keeps the uniform size.
  if (CCellSheetItem* item = GetCellItem(index)) item->GetSize(size);
  return right ? size.x : size.y;
}

CRect CCellSheet::ComputeContentRect() const {
  if (!IsGridValid()) return CRect();
  const CPoint c = GetCellSize();
  const CRect& f = fFrameSize;
  const CPoint& s = fCellSpacing;
  // Each column brings one gap, so the last gap is taken back: 3 columns of 20 with gaps of 4 and
  // margins of 5 and 5 give 72 + 10 - 4 = 78.
  int64_t w = (int64_t{c.x} + s.x) * fGrid.x + f.left + f.right - s.x;
  int64_t h = (int64_t{c.y} + s.y) * fGrid.y + f.top + f.bottom - s.y;
  // Lengths differ in a variable strip, so the extent along it is their sum plus the gaps between
  // cells. The other axis keeps the value computed above.
  if (IsVariableStrip()) {
    int64_t sum = 0;
    for (int32_t i = 0; i < fCellCount; ++i) sum += StripCellLength(i);
    if (HasOption(kCellSheet_FlowRight))
      w = int64_t{s.x} * (fGrid.x - 1) + f.left + f.right + sum;
    else
      h = int64_t{s.y} * (fGrid.y - 1) + f.top + f.bottom + sum;
  }
  return CRect(0, 0, SaturateCells(w), SaturateCells(h));
}

void CCellSheet::RecalcLayout(bool fitBounds, bool redraw, bool updateNow) {
  if (HasOption(kCellSheet_SizeVariable) && HasOption(kCellSheet_VariableResizes))
    InvalidateItemSizes();
  // The flag and then fGrid must be set before ComputeContentRect, which returns an empty
  // rectangle for an invalid grid and multiplies by fGrid. A sheet without cells, or with a zero
  // cell width or height, has no valid grid.
  const bool valid = fCellCount > 0 && fCellSize.x > 0 && fCellSize.y > 0;
  fCellOptions = valid ? fCellOptions | kGridValid : fCellOptions & ~kGridValid;
  fGrid = ComputeGrid();
  CRect content = ComputeContentRect();
  // Carries the old top-left corner over, so recalculating does not by itself move the content.
  if (!fitBounds) {
    const CRect old = GetContentRect();
    content.Offset(old.left, old.top);
  }
  SetContentRect(content, redraw);
  // The old indices may now lie at other places, so the hovered cell and the cell of the running
  // click sequence are forgotten. The selection is kept, since it belongs to the items.
  fHotCell = -1;
  fHotPart = 0;
  fLastClicked = -1;
  if (redraw && updateNow && IsShown()) Refresh(true);
}

CRect CCellSheet::GetCellArea() const {
  const CRect a = GetContentRect();
  return CRect(a.left + fFrameSize.left, a.top + fFrameSize.top, a.right - fFrameSize.right,
               a.bottom - fFrameSize.bottom);
}

CPoint CCellSheet::IndexToCell(int32_t index) const {
  // Without columns the division below would be by zero. Numbering runs along the rows whichever
  // way the cells flow: with 4 columns, index 6 is column 2 of row 1.
  if (fGrid.x <= 0) return CPoint();
  return CPoint(index % fGrid.x, index / fGrid.x);
}

int32_t CCellSheet::CellToIndex(const CPoint& cell) const {
  // The product is taken in 64 bits and clamped, so a cell far outside the grid gives a huge index
  // that range checks reject, not a wrapped one that might pass.
  return SaturateCells(int64_t{cell.y} * fGrid.x + cell.x);
}

CRect CCellSheet::GetCellRect(int32_t index) const {
  // An empty rectangle stands for "no such cell". GetCellFrame passes it on, which is why callers
  // can test HasArea and skip checking the index.
  if (!IsGridValid() || index < 0 || index >= fCellCount) return CRect();
  const CRect area = GetContentRect();
  const CPoint c = GetCellSize();
  const CRect& f = fFrameSize;
  const CPoint& s = fCellSpacing;
  if (IsVariableStrip()) {
    const bool right = HasOption(kCellSheet_FlowRight);
    int64_t offset = right ? f.left : f.top;
    // Positions in a variable strip are not stored: each call adds up the lengths before the cell.
    // The cost grows with the index, so asking for many cells in a loop is quadratic.
    for (int32_t i = 0; i < index; ++i) offset += int64_t{StripCellLength(i)} + (right ? s.x : s.y);
    const int32_t length = StripCellLength(index);
    if (right) {
      const int32_t left = SaturateCells(area.left + offset);
      const int32_t top = area.top + f.top;
      return CRect(left, top, SaturateCells(int64_t{left} + length),
                   SaturateCells(int64_t{top} + c.y));
    }
    const int32_t left = area.left + f.left;
    const int32_t top = SaturateCells(area.top + offset);
    return CRect(left, top, SaturateCells(int64_t{left} + c.x),
                 SaturateCells(int64_t{top} + length));
  }
  const CPoint cell = IndexToCell(index);
  // With cells of 20, a gap of 4, a left margin of 5 and content at 0, index 4 in a 3-column grid
  // is column 1, so left is 5 + 24 = 29.
  const int32_t left = SaturateCells(area.left + f.left + (int64_t{c.x} + s.x) * cell.x);
  const int32_t top = SaturateCells(area.top + f.top + (int64_t{c.y} + s.y) * cell.y);
  return CRect(left, top, SaturateCells(int64_t{left} + c.x), SaturateCells(int64_t{top} + c.y));
}

// The cell grown by a full gap on each side, so neighbouring frames overlap in the gap they share
// and redrawing one frame includes the lines around its cell. An empty rectangle is returned as it
// is; growing it would give area to a cell that does not exist.
CRect CCellSheet::GetCellFrame(int32_t index) const {
  const CRect r = GetCellRect(index);
  if (!r.HasArea()) return r;
  return CRect(r.left - fCellSpacing.x, r.top - fCellSpacing.y, r.right + fCellSpacing.x,
               r.bottom + fCellSpacing.y);
}

bool CCellSheet::FindCellAt(const CPoint& point, int32_t& index) const {
  index = -1;
  if (!IsGridValid()) return false;
  const CRect area = GetContentRect();
  const int64_t px = int64_t{point.x} - area.left;
  const int64_t py = int64_t{point.y} - area.top;
  const CRect& f = fFrameSize;
  const CPoint& s = fCellSpacing;
  if (IsVariableStrip()) {
    // A point in the outer margins of a strip hits no cell.
    if (!GetCellArea().ContainsPoint(point)) return false;
    const bool right = HasOption(kCellSheet_FlowRight);
    const int64_t p = right ? px : py;
    const int64_t gap = right ? s.x : s.y;
    int64_t x = right ? f.left : f.top;
    for (int32_t i = 0; i < fCellCount; ++i) {
      const int64_t end = x + StripCellLength(i) + 2 * gap;
      if (end > p) {
        index = i;
        return true;
      }
      x = end - gap;
    }
    return false;
  }
  const CPoint c = GetCellSize();
  const int64_t pitchX = int64_t{c.x} + s.x;
  const int64_t pitchY = int64_t{c.y} + s.y;
  if (fGrid.x <= 0 || fGrid.y <= 0) return false;
  if (px < int64_t{f.left} - s.x || px >= pitchX * fGrid.x + f.left) return false;
  if (py < int64_t{f.top} - s.y || py >= pitchY * fGrid.y + f.top) return false;
  // Half the gap goes to either neighbour. With cells of 20, gaps of 4 and a left margin of 5, the
  // gap covers 25 to 28: 26 gives 23 / 24 = column 0 and 27 gives 24 / 24 = column 1. The clamp
  // keeps the space beside the outermost columns from giving a column outside the grid.
  const int64_t column = std::clamp<int64_t>((px + s.x / 2 - f.left) / pitchX, 0, fGrid.x - 1);
  const int64_t row = std::clamp<int64_t>((py + s.y / 2 - f.top) / pitchY, 0, fGrid.y - 1);
  const int64_t i = row * fGrid.x + column;
  // The last row may be partly empty: 10 cells in 3 columns leave two places in the fourth row
  // that belong to no cell.
  if (i >= fCellCount) return false;
  index = static_cast<int32_t>(i);
  return true;
}

// ---- Geometry changes ----

void CCellSheet::SetGeometry(int32_t count, const CPoint& cellSize, const CPoint& spacing,
                             const CRect& frameSize, bool flowRight, bool oneDimension,
                             bool sizeVariable, bool variableResizes, bool redraw, bool updateNow,
                             bool force) {
  // Values are brought into range before the comparison below, so a count of -3 given to an empty
  // sheet is no change.
  count = std::max(count, 0);
  const CPoint size = NonNegative(cellSize);
  const CPoint gap = NonNegative(spacing);
  const CRect frame = NonNegative(frameSize);
  // Starting from the stored word carries over the bits not set below, such as multi-select and
  // kGridValid.
  uint32_t options = fCellOptions;
  const auto set = [&options](uint32_t option, bool on) {
    options = on ? options | (option << 1) : options & ~(option << 1);
  };
  set(kCellSheet_FlowRight, flowRight);
  set(kCellSheet_OneDimension, oneDimension);
  set(kCellSheet_SizeVariable, sizeVariable);
  set(kCellSheet_VariableResizes, variableResizes);
  // Equal geometry returns early, which also preserves the hover and click state that RecalcLayout
  // would reset. Callers pass force when the layout must run anyway.
  if (!force && count == fCellCount && size == fCellSize && gap == fCellSpacing &&
      frame == fFrameSize && options == fCellOptions)
    return;
  fCellCount = count;
  fCellSize = size;
  fCellSpacing = gap;
  fFrameSize = frame;
  fCellOptions = options;
  RecalcLayout(false, redraw, updateNow);
}

bool CCellSheet::IsChangeVisible(int32_t firstChanged) const {
  int32_t last = -1;
  const CRect b = GetBounds();
  // The cell under the bottom-right pixel marks the end of what is in view. If that is cell 11, a
  // change from cell 12 on needs no repaint; if no cell lies there, the answer is a cautious yes.
  if (!FindCellAt(CPoint(b.right - 1, b.bottom - 1), last)) return true;
  return last >= firstChanged;
}

void CCellSheet::SetCellCount(int32_t count, int32_t firstChanged, bool updateNow) {
  // An equal count can still mean new contents, so the sheet is repainted when the first changed
  // cell may be in view, without a new layout.
  if (count == fCellCount) {
    if (IsChangeVisible(firstChanged)) Redraw(updateNow);
    return;
  }
  ChangeCellCount(count, firstChanged, updateNow, true);
}

void CCellSheet::ChangeCellCount(int32_t count, int32_t firstChanged, bool updateNow, bool force) {
  // IsChangeVisible is evaluated as an argument, so it judges by the old layout, before
  // SetGeometry replaces it.
  SetGeometry(count, fCellSize, fCellSpacing, fFrameSize, HasOption(kCellSheet_FlowRight),
              HasOption(kCellSheet_OneDimension), HasOption(kCellSheet_SizeVariable),
              HasOption(kCellSheet_VariableResizes), IsChangeVisible(firstChanged), updateNow,
              force);
}

// This setter and the ones below change one setting and pass the others back as they stand. Each
// change runs its own layout pass, so several together cost less through one SetGeometry call.
void CCellSheet::SetCellSize(const CPoint& size, bool updateNow, bool force) {
  SetGeometry(fCellCount, size, fCellSpacing, fFrameSize, HasOption(kCellSheet_FlowRight),
              HasOption(kCellSheet_OneDimension), HasOption(kCellSheet_SizeVariable),
              HasOption(kCellSheet_VariableResizes), true, updateNow, force);
}
void CCellSheet::SetCellSpacing(const CPoint& spacing, bool updateNow, bool force) {
  SetGeometry(fCellCount, fCellSize, spacing, fFrameSize, HasOption(kCellSheet_FlowRight),
              HasOption(kCellSheet_OneDimension), HasOption(kCellSheet_SizeVariable),
              HasOption(kCellSheet_VariableResizes), true, updateNow, force);
}
void CCellSheet::SetCellFrameSize(const CRect& frameSize, bool updateNow, bool force) {
  SetGeometry(fCellCount, fCellSize, fCellSpacing, frameSize, HasOption(kCellSheet_FlowRight),
              HasOption(kCellSheet_OneDimension), HasOption(kCellSheet_SizeVariable),
              HasOption(kCellSheet_VariableResizes), true, updateNow, force);
}
void CCellSheet::SetFlowRight(bool on, bool updateNow, bool force) {
  SetGeometry(fCellCount, fCellSize, fCellSpacing, fFrameSize, on,
              HasOption(kCellSheet_OneDimension), HasOption(kCellSheet_SizeVariable),
              HasOption(kCellSheet_VariableResizes), true, updateNow, force);
}
void CCellSheet::SetOneDimension(bool on, bool updateNow, bool force) {
  SetGeometry(fCellCount, fCellSize, fCellSpacing, fFrameSize, HasOption(kCellSheet_FlowRight), on,
              HasOption(kCellSheet_SizeVariable), HasOption(kCellSheet_VariableResizes), true,
              updateNow, force);
}

// ---- Selection ----

bool CCellSheet::HasSelection() const {
  // The selected flag is stored in the item, so a cell without an item cannot be selected.
  if (!fItems) return false;
  return std::any_of(fItems->begin(), fItems->end(),
                     [](const CCellSheetItem* item) { return item && item->IsSelected(); });
}

bool CCellSheet::GetSelectionRange(int32_t& first, int32_t& last, int32_t& number) const {
  first = last = -1;
  number = 0;
  // The range may have holes: with 2, 3 and 7 selected, first is 2, last is 7 and number is 3. It
  // is one unbroken run exactly when number equals last - first + 1, which MoveTo relies on.
  for (int32_t i = 0; i < CellsWithItems(); ++i) {
    const CCellSheetItem* item = GetCellItem(i);
    if (!item || !item->IsSelected()) continue;
    if (first < 0) first = i;
    last = i;
    ++number;
  }
  return number > 0;
}

void CCellSheet::GetSelectionFlags(std::vector<uint8_t>& flags) const {
  // The list has one flag for each cell, with or without an item, so SelectCell can index it by
  // cell number.
  flags.assign(static_cast<size_t>(fCellCount), 0);
  for (int32_t i = 0; i < fCellCount; ++i) {
    const CCellSheetItem* item = GetCellItem(i);
    flags[static_cast<size_t>(i)] = item && item->IsSelected() ? 1 : 0;
  }
}

bool CCellSheet::ApplySelection(const std::vector<uint8_t>& flags, uint32_t notification,
                                bool now) {
  CRegion changed;
  bool any = false;
  const CRect bounds = GetBounds();
  for (int32_t i = 0; i < CellsWithItems(); ++i) {
    CCellSheetItem* item = GetCellItem(i);
    if (!item) continue;
    // A flag list shorter than the items counts as 0 for the rest, so those items are deselected.
    const bool want = static_cast<size_t>(i) < flags.size() && flags[static_cast<size_t>(i)];
    if (item->IsSelected() == want) continue;
    item->SetSelected(want);
    any = true;
    const CRect frame = GetCellFrame(i);
    // The copy is there because IntersectWith cuts down the rectangle it is called on, while the
    // whole frame should join the region. Items out of view change state without adding anything
    // to repaint.
    CRect visible = frame;
    if (visible.IntersectWith(bounds)) changed |= CRegion(frame);
  }
  if (!changed.IsEmpty()) RedrawRegion(changed, now);
  // Sent after the loop, so a handler that reads the selection finds it complete. Nothing is sent
  // when no item changed.
  if (any) NotifySelection(notification, now);
  return any;
}

void CCellSheet::NotifySelection(uint32_t notification, bool) {
  // Code 0 is how callers ask for silence, and a sheet without an id sends nothing either. The
  // message below is a local object, so a receiver must not keep its address.
  if (notification == 0 || GetID() == CObjID()) return;
  CValueMessage message(this, GetID(), notification);
  (void)PassValueUp(&message);
}

void CCellSheet::SelectNone(uint32_t notification, bool now) {
  // Only items are selected: cells without one need no flags.
  (void)ApplySelection(std::vector<uint8_t>(static_cast<size_t>(CellsWithItems()), 0), notification,
                       now);
  // Without an anchor, a following Shift and Control click has no range to add and falls to the
  // plain toggle.
  fAnchor = -1;
}

void CCellSheet::SelectAll(uint32_t notification, bool now) {
  (void)ApplySelection(std::vector<uint8_t>(static_cast<size_t>(CellsWithItems()), 1), notification,
                       now);
  // On an empty sheet this comes to -1, which means no anchor.
  fAnchor = fCellCount - 1;
}

void CCellSheet::SelectCell(int32_t index, bool extend, bool toggle, uint32_t notification,
                            bool now) {
  if (index < 0 || index >= fCellCount) return;
  std::vector<uint8_t> flags;
  GetSelectionFlags(flags);
  const auto at = [&flags](int32_t i) -> uint8_t& { return flags[static_cast<size_t>(i)]; };
  int32_t first = -1, last = -1, number = 0;
  const bool any = GetSelectionRange(first, last, number);
  // Whichever branch runs, the given cell becomes the anchor for the next range, unless a toggle
  // switches it off, which leaves no anchor.
  int32_t anchor = index;
  // With nothing selected there is no range to extend, so the result is the same as for a plain
  // click.
  if (extend && !any) {
    std::fill(flags.begin(), flags.end(), 0);
    at(index) = 1;
  } else if (extend && toggle && fAnchor >= 0 && fAnchor < fCellCount) {
    // Adds the run between anchor and cell and keeps the rest: with cell 0 selected and the anchor
    // at 2, index 5 leaves 0 and 2 to 5 selected.
    for (int32_t i = std::min(fAnchor, index); i <= std::max(fAnchor, index); ++i) at(i) = 1;
  } else if (toggle) {  // with or without extend: the anchor is unusable
    at(index) = at(index) ? 0 : 1;
    anchor = at(index) ? index : -1;
  } else if (extend) {
    // Extends from the selection's own ends and not from the anchor. With 3 to 6 selected, index 1
    // gives 1 to 6, index 9 gives 3 to 9, and index 4 shortens it to 3 to 4.
    const int32_t from = index < first ? index : first;
    const int32_t to = index < first ? last : index;
    std::fill(flags.begin(), flags.end(), 0);
    for (int32_t i = from; i <= to; ++i) at(i) = 1;
  } else {
    std::fill(flags.begin(), flags.end(), 0);
    at(index) = 1;
  }
  fAnchor = anchor;
  (void)ApplySelection(flags, notification, now);
}

bool CCellSheet::ClickCell(const CMouseButtonEvent& event, int32_t index, int32_t, int32_t) {
  const CModifierKeys keys = event.GetModifiers();
  const bool multi = HasOption(kCellSheet_MultiSelect);
  const bool extend = multi && keys.IsShiftDown();
  // ContiguousSelect rules out toggling, which could leave holes; Control is then ignored, while
  // Shift still extends. Without MultiSelect both keys are ignored and a click selects one cell.
  const bool toggle = multi && !HasOption(kCellSheet_ContiguousSelect) && keys.IsControlDown();
  SelectCell(index, extend, toggle, kCellNotify_SelectionChanged, false);
  return true;
}

bool CCellSheet::ClickOutsideCells(const CMouseButtonEvent&) {
  // False means the press was not used, and PrimaryMouseDown returns it to its own caller.
  if (!HasOption(kCellSheet_DeselectOutside)) return false;
  SelectNone(kCellNotify_SelectionChanged, true);
  return true;
}

bool CCellSheet::HitTestEmptyCell(int32_t, int32_t, int32_t, int32_t& part) {
  // The whole cell counts as hit and has no separate parts. A subclass or item that tells parts
  // apart sets its own number, and SetHotCell redraws when that changes.
  part = 0;
  return true;
}

// ---- Mouse ----

bool CCellSheet::PrimaryMouseDown(const CMouseButtonEvent& event) {
  if (!IsViewEnabled() || !IsActive()) {
    // Forgetting the cell here means that a click after the sheet is usable again begins a new
    // sequence.
    fLastClicked = -1;
    return false;
  }
  int32_t index = -1;
  if (!FindCellAt(event.GetPoint(), index)) {
    fLastClicked = -1;
    return ClickOutsideCells(event);
  }
  if (index != fLastClicked) {
    // A press on another cell counts from one.
    fLastClicked = index;
    StartClickSequence(event);
  }
  const CRect cell = GetCellRect(index);
  // Relative to the cell's corner, and possibly negative: a press in the half gap before a cell
  // belongs to that cell. With a cell starting at 29, a press at 27 arrives as -2.
  const int32_t x = event.GetPoint().x - cell.left;
  const int32_t y = event.GetPoint().y - cell.top;
  if (CCellSheetItem* item = GetCellItem(index)) return item->PrimaryClick(event, index, x, y);
  return ClickCell(event, index, x, y);
}

bool CCellSheet::ContextMouseDown(const CMouseButtonEvent& event) {
  // A context press breaks a run of primary clicks, so the next primary press on any cell begins a
  // new sequence.
  fLastClicked = -1;
  if (!IsViewEnabled() || !IsActive()) return false;
  int32_t index = -1;
  if (!FindCellAt(event.GetPoint(), index)) return ContextClickOutsideCells(event);
  const CRect cell = GetCellRect(index);
  const int32_t x = event.GetPoint().x - cell.left;
  const int32_t y = event.GetPoint().y - cell.top;
  if (CCellSheetItem* item = GetCellItem(index)) return item->ContextClick(event, index, x, y);
  return ContextClickCell(event, index, x, y);
}

bool CCellSheet::PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) {
  int32_t index = -1;
  if (!FindCellAt(event.GetPoint(), index)) {
    fLastClicked = -1;
    return false;
  }
  // fLastClicked also differs after a layout pass, which resets it to -1. A handler that changes
  // the geometry on the first click thus prevents the second from counting as a double click.
  if (index != fLastClicked) {
    // A press on another cell starts over: the press handler takes it as
    // a first click.
    EndClickSequence();
    fLastClicked = index;
    return false;
  }
  const CRect cell = GetCellRect(index);
  const int32_t x = event.GetPoint().x - cell.left;
  const int32_t y = event.GetPoint().y - cell.top;
  if (CCellSheetItem* item = GetCellItem(index)) return item->MultiClick(event, count, index, x, y);
  return MultiClickCell(event, count, index, x, y);
}

// x and y are written only when a cell is hit, so callers read them after a true result.
bool CCellSheet::CellPointAt(const CPoint& point, int32_t& index, int32_t& x, int32_t& y) const {
  if (!FindCellAt(point, index)) return false;
  const CRect cell = GetCellRect(index);
  x = point.x - cell.left;
  y = point.y - cell.top;
  return true;
}

void CCellSheet::AdjustCursor(const CMouseEvent& event) {
  int32_t index = -1, x = 0, y = 0;
  if (!CellPointAt(event.GetPoint(), index, x, y)) {
    AdjustCursorOutsideCells(event);
    return;
  }
  if (CCellSheetItem* item = GetCellItem(index))
    item->AdjustCursor(event, index, x, y);
  else
    AdjustCellCursor(event, index, x, y);
}

void CCellSheet::AdjustContextCursor(const CMouseEvent& event) {
  int32_t index = -1, x = 0, y = 0;
  if (!CellPointAt(event.GetPoint(), index, x, y)) {
    AdjustContextCursorOutsideCells(event);
    return;
  }
  if (CCellSheetItem* item = GetCellItem(index))
    item->AdjustContextCursor(event, index, x, y);
  else
    AdjustCellContextCursor(event, index, x, y);
}

void CCellSheet::AdjustCursorOutsideCells(const CMouseEvent& event) { CSheet::AdjustCursor(event); }

void CCellSheet::AdjustContextCursorOutsideCells(const CMouseEvent& event) {
  // Mirrors ContextClickOutsideCells: without a menu the context button acts like the primary one,
  // so the primary cursor is shown.
  if (GetContextMenu())
    CSheet::AdjustContextCursor(event);
  else
    CSheet::AdjustCursor(event);
}

void CCellSheet::AdjustCellCursor(const CMouseEvent& event, int32_t, int32_t, int32_t) {
  CSheet::AdjustCursor(event);
}

void CCellSheet::AdjustCellContextCursor(const CMouseEvent& event, int32_t index, int32_t x,
                                         int32_t y) {
  // Makes the same choice as ContextClickCell, so the cursor matches what a press would do: open a
  // menu if the cell offers one, otherwise act as a primary click.
  CCellSheetItem* item = GetCellItem(index);
  bool selectFirst = false;
  const CMenu* menu = item ? item->GetContextMenu(index, x, y, selectFirst)
                           : GetCellContextMenu(index, x, y, selectFirst);
  if (menu)
    CSheet::AdjustContextCursor(event);
  else if (item)
    item->AdjustCursor(event, index, x, y);
  else
    AdjustCellCursor(event, index, x, y);
}

CMenu* CCellSheet::GetCellContextMenu(int32_t, int32_t, int32_t, bool& selectFirst) {
  selectFirst = false;
  return GetContextMenu();
}

bool CCellSheet::ContextClickCell(const CMouseButtonEvent& event, int32_t index, int32_t x,
                                  int32_t y) {
  CCellSheetItem* item = GetCellItem(index);
  bool selectFirst = false;
  CMenu* menu = item ? item->GetContextMenu(index, x, y, selectFirst)
                     : GetCellContextMenu(index, x, y, selectFirst);
  // A cell without a menu treats the context button as the primary one.
  if (!menu) return item ? item->PrimaryClick(event, index, x, y) : ClickCell(event, index, x, y);
  // Selected before the menu opens, so that commands acting on the selection apply to the clicked
  // cell.
  if (selectFirst) SelectCell(index, false, false, kCellNotify_SelectionChanged, true);
  ShowCellMenu(event, menu, index);
  return true;
}

bool CCellSheet::ContextClickOutsideCells(const CMouseButtonEvent& event) {
  if (CMenu* menu = GetContextMenu()) {
    ShowCellMenu(event, menu, -1);
    return true;
  }
  return ClickOutsideCells(event);
}

void CCellSheet::ShowCellMenu(const CMouseButtonEvent& event, CMenu* menu, int32_t index) {
  if (!menu) return;
  // Set before the redraw, so drawing code can already see which cell the menu belongs to. An
  // index of -1, from a press outside the cells, redraws nothing, as its frame is empty.
  fMenuCell = index;
  RedrawCell(index, true);
  // The popup gets a copy in screen coordinates; the caller's event keeps its point in the sheet's
  // own.
  CMouseButtonEvent at(event);
  CPoint screen = LocalToScreen(event.GetPoint());
  screen.x += 4;
  at.SetPoint(screen);
  // A guard object, so the menu cell is cleared and redrawn however TrackPopup ends, including by
  // an exception. As a local class of a member function it may reach the sheet's private members.
  struct MenuCellReset {
    CCellSheet* sheet;
    int32_t index;
    ~MenuCellReset() {
      sheet->fMenuCell = -1;
      sheet->RedrawCell(index, true);
    }
  } reset{this, index};
  menu->TrackPopup(this, at, 0, 0);
}

// ---- Messages ----

bool CCellSheet::DoMenu(CMenuMessage* message) {
  // The item that MenuCellItem returns has the first chance, and CSheet sees the message only if
  // the item declines it or there is none. DoCommand, DoValue and DoKey below follow the same
  // path.
  CCellSheetItem* item = MenuCellItem();
  return (item && item->DoMenu(message)) || CSheet::DoMenu(message);
}

bool CCellSheet::DoCommand(CCommandMessage* message) {
  CCellSheetItem* item = MenuCellItem();
  return (item && item->DoCommand(message)) || CSheet::DoCommand(message);
}

bool CCellSheet::DoValue(CValueMessage* message) {
  CCellSheetItem* item = MenuCellItem();
  return (item && item->DoValue(message)) || CSheet::DoValue(message);
}

bool CCellSheet::DoKey(CKeyboardMessage* message) {
  // Keys reach the item only while the sheet takes them itself.
  CCellSheetItem* item = IsVisible() && IsActive() && IsViewEnabled() ? MenuCellItem() : nullptr;
  return (item && item->DoKey(message)) || CSheet::DoKey(message);
}

// ---- Keys ----

void CCellSheet::MoveTo(int32_t target, bool extend) {
  int32_t first = -1, last = -1, number = 0;
  (void)GetSelectionRange(first, last, number);
  // The range the move would leave selected, against the one there is.
  int32_t from = target, to = target;
  // Predicts what SelectCell would do for an extension: with 3 to 6 selected, a target of 7 gives
  // 3 to 7 and a target of 2 gives 2 to 6.
  if (extend && number > 0) {
    from = target < first ? target : first;
    to = target < first ? last : target;
  }
  // The move changes nothing if the selection is already exactly that run. An arrow key pressed at
  // the edge then sends no notification and leaves the anchor alone, but the cell is still
  // scrolled into view.
  const bool same = number == to - from + 1 && first == from && last == to;
  if (!same) {
    if (extend) {
      SelectCell(target, true, false, kCellNotify_SelectionChanged, false);
    } else {
      std::vector<uint8_t> flags(static_cast<size_t>(fCellCount), 0);
      // The target is not checked here: callers must pass a number from 0 to fCellCount - 1, and
      // the key methods below return early on an empty sheet and limit their steps.
      flags[static_cast<size_t>(target)] = 1;
      fAnchor = target;
      (void)ApplySelection(flags, kCellNotify_SelectionChanged, false);
    }
  }
  ScrollToCell(target, false);
}

void CCellSheet::MoveRight(bool shift) {
  if (fCellCount < 1) return;
  int32_t first = -1, last = -1, number = 0;
  if (!GetSelectionRange(first, last, number)) return SelectFirst();
  // Steps from the end of the selection, as MoveLeft steps from its start: with 3 to 6 selected,
  // Right goes to 7 and Left to 2. At the last cell the target stays there, so without Shift a
  // longer selection shrinks to that one cell.
  MoveTo(last == fCellCount - 1 ? last : last + 1, shift && HasOption(kCellSheet_MultiSelect));
}

void CCellSheet::MoveLeft(bool shift) {
  if (fCellCount < 1) return;
  int32_t first = -1, last = -1, number = 0;
  if (!GetSelectionRange(first, last, number)) return SelectLast();
  MoveTo(std::max(first - 1, 0), shift && HasOption(kCellSheet_MultiSelect));
}

void CCellSheet::MoveDown(bool shift) {
  if (fCellCount < 1) return;
  int32_t first = -1, last = -1, number = 0;
  if (!GetSelectionRange(first, last, number)) return SelectFirst();
  // One row down is one grid width further on, added in 64 bits so that a large index cannot
  // overflow. In a horizontal strip the width equals the cell count, so the sum is past the end
  // and the target remains the last selected cell.
  const int64_t below = int64_t{last} + std::max(fGrid.x, 1);
  MoveTo(below >= fCellCount ? last : static_cast<int32_t>(below),
         shift && HasOption(kCellSheet_MultiSelect));
}

void CCellSheet::MoveUp(bool shift) {
  if (fCellCount < 1) return;
  int32_t first = -1, last = -1, number = 0;
  if (!GetSelectionRange(first, last, number)) return SelectLast();
  const int32_t above = first - std::max(fGrid.x, 1);
  // With no cell above, the target is the first selected cell itself, not cell 0.
  MoveTo(above < 0 ? first : above, shift && HasOption(kCellSheet_MultiSelect));
}

void CCellSheet::SelectFirst() {
  if (fCellCount < 1) return;
  MoveTo(0, false);
}

void CCellSheet::SelectLast() {
  if (fCellCount < 1) return;
  MoveTo(fCellCount - 1, false);
}

void CCellSheet::ScrollToCell(int32_t index, bool minimal) {
  const CRect frame = GetCellFrame(index);
  // An index out of range, or an invalid grid, has an empty frame and scrolls nothing. This also
  // covers a notification handler that removed cells just before.
  if (!frame.HasArea()) return;
  if (minimal) {
    ScrollToShow(frame, true, false);
  } else {
    const CRect b = GetBounds();
    if (frame.Width() <= b.Width() && frame.Height() <= b.Height()) {
      const CPoint scroll = GetScrollPosition();
      // Centres the cell by moving the scroll position by the distance between the two centres.
      // With bounds 0 to 100, a frame from 240 to 280 and no scroll yet, x becomes 260 - 50 = 210,
      // then is held between 0 and the maximum.
      const CPoint to(scroll.x + (frame.left + frame.right) / 2 - (b.left + b.right) / 2,
                      scroll.y + (frame.top + frame.bottom) / 2 - (b.top + b.bottom) / 2);
      CPoint position(std::clamp(to.x, 0, std::max(GetMaxScrollX(), 0)),
                      std::clamp(to.y, 0, std::max(GetMaxScrollY(), 0)));
      if (position != scroll) ScrollTo(position, true, false);
    } else {
      // A frame larger than the view cannot be centred as a whole, so ScrollToShow decides what is
      // brought in.
      ScrollToShow(frame, true, false);
    }
  }
  if (IsShown()) UpdateNow();
}

bool CCellSheet::DoSheetKey(CKeyboardMessage* message) {
  if (message && IsShown() && IsActive() && IsViewEnabled() && !IsEditing()) {
    const CModifierKeys keys = message->GetModifiers();
    const CKeyStroke& stroke = message->GetKeyStroke();
    // Shift is left out of this test because it extends the selection; the other modifiers send
    // the key on to CSheet.
    const bool plain = !keys.IsCommandDown() && !keys.IsOptionDown() && !keys.IsControlDown();
    const uint32_t code = stroke.GetVirtualKey();
    const CFrameworkIDs& ids = FrameworkIDs();
    const bool down = message->GetKind() == ids.fKeyDown || message->GetKind() == ids.fSysKeyDown;
    if (plain && down) {
      const bool shift = keys.IsShiftDown();
      // The comma runs the void move and then returns true, so an arrow key counts as handled even
      // when the selection could not move any further.
      if (stroke.IsRightArrow()) return MoveRight(shift), true;
      if (stroke.IsLeftArrow()) return MoveLeft(shift), true;
      if (stroke.IsDownArrow()) return MoveDown(shift), true;
      if (stroke.IsUpArrow()) return MoveUp(shift), true;
      constexpr uint32_t kHome = 0x24, kEnd = 0x23;
      // Home and End select a single cell and do not extend, so with Shift held they go on to
      // CSheet.
      if (!shift && code == kHome) return SelectFirst(), true;
      if (!shift && code == kEnd) return SelectLast(), true;
    }
  }
  return CSheet::DoSheetKey(message);
}

// ---- Scrolling ----

void CCellSheet::GetScrollSteps(CPoint& line, CPoint& page) const {
  // These fixed steps stay in force while the grid is invalid and, in a strip, for the axis across
  // it.
  line = CPoint(16, 16);
  if (IsGridValid()) {
    const CPoint c = GetCellSize();
    if (!HasOption(kCellSheet_OneDimension))
      line = c;
    else if (HasOption(kCellSheet_FlowRight))
      line.x = c.x;
    else
      line.y = c.y;
    line = CPoint(std::max(line.x, 1), std::max(line.y, 1));
  }
  const CPoint size = GetBoundsSize();
  // A page is the view less one line, so one line stays visible as a guide: 100 with a line of 20
  // gives 80. A view smaller than that still moves by a full line.
  page = CPoint(std::max(size.x - line.x, line.x), std::max(size.y - line.y, line.y));
}

CPoint CCellSheet::GetMaxScrollPosition() const {
  const CPoint max = CView::GetMaxScroll();
  if (!HasOption(kCellSheet_OneDimension)) return max;
  const CPoint at = GetScrollPosition();
  // Across a strip the limit is the present position, which leaves no room to scroll further that
  // way.
  return HasOption(kCellSheet_FlowRight) ? CPoint(max.x, at.y) : CPoint(at.x, max.y);
}

// ---- Drawing ----

bool CCellSheet::GetCellsInRect(const CRect& rect, CRect& range) const {
  // The range holds the first and last column and row, both included, unlike the pixel rectangles,
  // whose right and bottom lie outside. Loops over it use <=, and its Width would be one too
  // small.
  range = CRect(-1, -1, -1, -1);
  if (!IsGridValid() || !rect.HasArea()) return false;
  const CRect area = GetContentRect();
  const CRect& f = fFrameSize;
  const CPoint& s = fCellSpacing;
  if (IsVariableStrip()) {
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < fCellCount; ++i) {
      // Tested by frame, so a cell counts as soon as the gap beside it is touched. Each
      // GetCellFrame call adds up lengths again, which makes this costly for long strips.
      CRect r = GetCellFrame(i);
      if (!r.IntersectWith(rect)) continue;
      if (first < 0) first = i;
      last = i;
    }
    if (first < 0) return false;
    range = HasOption(kCellSheet_FlowRight) ? CRect(first, 0, last, 0) : CRect(0, first, 0, last);
    return true;
  }
  const CPoint c = GetCellSize();
  const int64_t pitchX = int64_t{c.x} + s.x;
  const int64_t pitchY = int64_t{c.y} + s.y;
  const int64_t left = (int64_t{rect.left} - area.left - f.left) / pitchX;
  const int64_t top = (int64_t{rect.top} - area.top - f.top) / pitchY;
  // Finds the last column whose frame starts before rect.right. With cells of 20, gaps of 4 and a
  // margin of 5, column 1's frame starts at 25: a right edge of 25 gives 23 / 24 = 0, and 26 gives
  // 24 / 24 = 1.
  const int64_t right = (int64_t{rect.right} - area.left + s.x - f.left - 1) / pitchX;
  const int64_t bottom = (int64_t{rect.bottom} - area.top + s.y - f.top - 1) / pitchY;
  // The limits come from the grid, not the count, so the range can include empty places in the
  // last row. Callers check the index, as Draw and the band selector do.
  const CRect r(SaturateCells(std::max<int64_t>(left, 0)), SaturateCells(std::max<int64_t>(top, 0)),
                SaturateCells(std::min<int64_t>(right, fGrid.x - 1)),
                SaturateCells(std::min<int64_t>(bottom, fGrid.y - 1)));
  if (r.left > r.right || r.top > r.bottom) return false;
  range = r;
  return true;
}

void CCellSheet::DrawBandFrame(CSystemPort& port, const CRect& band) {
  const CInk black(CColor::ConstructFromRGB(0, 0, 0));
  // The four strips lie inside the band and are one pixel thick, so erasing the band's rectangle
  // removes the frame completely.
  port.PaintRect(CRect(band.left, band.top, band.right, band.top + 1), black);
  port.PaintRect(CRect(band.left, band.bottom - 1, band.right, band.bottom), black);
  port.PaintRect(CRect(band.left, band.top, band.left + 1, band.bottom), black);
  port.PaintRect(CRect(band.right - 1, band.top, band.right, band.bottom), black);
}

void CCellSheet::EraseCellRect(CSystemPort& port, const CRect& rect) {
  CInk ink;
  GetBackgroundInk(ink, nullptr);
  port.PaintRect(rect, ink);
}

void CCellSheet::DrawEmptyCell(CSystemPort& port, int32_t, const CRect& cell, const CRect& frame,
                               CRegion& remaining, CRegion& lines, CRegion&) {
  EraseCellRect(port, cell);
  // What a cell's drawing owes to Draw: take what it painted out of remaining, and add its frame
  // to lines if it wants grid lines. The frame includes the cell, but lines is later cut to
  // remaining, which leaves just the gaps.
  remaining -= CRegion(cell);
  lines |= CRegion(frame);
}

void CCellSheet::FillGridLines(CSystemPort& port, const CRegion& lines) {
  port.PaintRegion(lines, CInk(CColor::ConstructFromRGB(0, 0, 0)));
}

void CCellSheet::FillHighlight(CSystemPort& port, const CRegion& highlight) {
  port.PaintRegion(highlight, CInk(CColor::ConstructFromRGB(255, 0, 0)));
}

void CCellSheet::EraseRegion(CSystemPort& port, const CRegion& region) {
  CInk ink;
  GetBackgroundInk(ink, nullptr);
  port.PaintRegion(region, ink);
}

void CCellSheet::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  // Holds what is still unpainted. Each step paints its part and takes it out, so the background
  // fill at the end does not cover the cells.
  CRegion remaining(area.GetRegion());
  CRect range;
  if (GetCellsInRect(remaining.GetBoundsRect(), range)) {
    CRegion lines, highlight;
    const bool strip = IsVariableStrip();
    for (int32_t row = range.top; row <= range.bottom; ++row) {
      for (int32_t column = range.left; column <= range.right; ++column) {
        // In a strip either the row or the column is 0, so the larger of the two is the cell's
        // index.
        const int32_t index = strip ? std::max(row, column) : CellToIndex(CPoint(column, row));
        // Indices rise along a row, so the remaining columns are past the count as well.
        if (index >= fCellCount) break;
        const CRect cell = GetCellRect(index);
        const CRect frame = GetCellFrame(index);
        if (CCellSheetItem* item = GetCellItem(index))
          item->DrawCell(*port, index, cell, frame, remaining, lines, highlight);
        else
          DrawEmptyCell(*port, index, cell, frame, remaining, lines, highlight);
      }
    }
    // Highlight comes before the lines and leaves remaining, so it wins where the two overlap.
    highlight.IntersectWith(remaining);
    if (!highlight.IsEmpty()) {
      FillHighlight(*port, highlight);
      remaining -= highlight;
    }
    lines.IntersectWith(remaining);
    if (!lines.IsEmpty()) {
      FillGridLines(*port, lines);
      remaining -= lines;
    }
  }
  // Margins, gaps without lines and empty places end up here. With an invalid grid the loop is
  // skipped and this fills the whole area.
  if (!remaining.IsEmpty()) EraseRegion(*port, remaining);
}

void CCellSheet::RedrawCell(int32_t index, bool now) {
  const CRect frame = GetCellFrame(index);
  if (frame.HasArea()) RedrawRegion(CRegion(frame), now);
}

// ---- Hover ----

void CCellSheet::SetHotCell(int32_t index, int32_t part, bool now) {
  // Pointer moves within the same part stop here and cause no redraw. A new part of the same cell
  // redraws that cell once, and a new cell redraws the old one too, since it must lose its hot
  // look.
  if (index == fHotCell && part == fHotPart) return;
  const int32_t previous = fHotCell;
  fHotCell = index;
  fHotPart = part;
  bool redrawn = false;
  if (previous >= 0 && previous != index) {
    RedrawCell(previous, false);
    redrawn = true;
  }
  if (index >= 0) {
    RedrawCell(index, false);
    redrawn = true;
  }
  if (now && redrawn && IsShown()) UpdateNow();
}

void CCellSheet::TrackHover(const CPoint& point) {
  int32_t index = -1, part = 0;
  // A disabled or inactive sheet keeps index at -1, so SetHotCell clears the old hover even while
  // the pointer rests on a cell.
  if (IsViewEnabled() && IsActive() && FindCellAt(point, index)) {
    const CRect cell = GetCellRect(index);
    const int32_t x = point.x - cell.left, y = point.y - cell.top;
    CCellSheetItem* item = GetCellItem(index);
    const bool hit = item ? item->HitTest(index, x, y, part) : HitTestEmptyCell(index, x, y, part);
    if (!hit) {
      index = -1;
      part = 0;
    }
  }
  SetHotCell(index, part, true);
}

// ---- Builder ----

namespace {
CPaneBuilder<CCellSheet> gCellSheetBuilder;
}  // namespace

CPaneBuilder<CCellSheet>& GetCellSheetBuilder() { return gCellSheetBuilder; }

CView* CPaneBuilder<CCellSheet>::CreatePane(CView* parent, const CQelBuildContext& context) {
  // A count above the limit is refused before a pane is created. A negative count passes this
  // test, and the constructor turns it into 0.
  if (context.GetInteger("cell_count", 0) > kLayoutLargestScreenArea)
    throw std::logic_error(kQelParamError);
  return new CCellSheet(parent, context);
}

}  // namespace Ormund
