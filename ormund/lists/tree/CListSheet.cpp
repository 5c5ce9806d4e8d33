/*
 * Keeps a scrolling tree of rows on screen and turns mouse, key and menu messages into changes to
 * it. fRoot owns the root of the tree; fCurrent, fHover, fMenuSlot and fClickSlot only point to
 * rows and own nothing. Relayout fits the content rectangle to the rows after nodes are loaded,
 * reloaded or expanded, and does work only once InvalidateLayout has cleared the valid flag.
 * Drawing and hit testing both start at the interior top and descend through the root. Clicks and
 * cursor requests over a row go to the row SlotAt finds, with the point made relative to that row.
 */
#include "ormund/lists/tree/CListSheet.h"

#include <algorithm>

#include "ormund/core/CException.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"

namespace Ormund {

namespace {

constexpr uint32_t kKeyLeft = 140, kKeyRight = 141, kKeyUp = 142, kKeyDown = 143;
constexpr uint32_t kContextCursor = 25046;

CCursor* ContextCursor() {
  // Without its picture (no resource) the arrow stands in.
  try {
    // A null cursor and a thrown CSystemError both end at the arrow; other exceptions pass through
    // to the caller.
    if (CCursor* cursor = GetSystemCursor(kContextCursor)) return cursor;
  } catch (const CSystemError&) {
  }
  return GetArrowCursor();
}

}  // namespace

CListSheet::CListSheet(CView* parent, const CQelBuildContext& context) : CSheet(parent, context) {}

CListSheet::CListSheet(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                       CObjID id)
    : CSheet(parent, frame, options, binding, 0, 0, id) {}

CListSheet::~CListSheet() { TearDown(); }

// The row pointers are cleared before the tree is deleted, so none of them is left pointing at a
// freed row. The destructor may run this a second time; the pointers and fRoot are then already
// null.
void CListSheet::TearDown() {
  fCurrent = fHover = fMenuSlot = fClickSlot = nullptr;
  fHoverPart = 0;
  fRoot.reset();
  CSheet::TearDown();
}

// ---- Tree ----

CListSheetRoot* CListSheet::GetRoot() {
  // MakeRoot is virtual, so a subclass's override is reached here, which a call from this class's
  // constructor could not do.
  if (!fRoot) fRoot.reset(MakeRoot());
  return fRoot.get();
}

CListSheetRoot* CListSheet::MakeRoot() { return new CListSheetRoot(this); }

// Compares addresses and never looks inside the row, so it can be called for a row already being
// destroyed. It neither redraws nor calls CurrentChanged.
void CListSheet::ForgetSlot(const CListSheetSlot* slot) {
  if (!slot) return;
  if (fCurrent == slot) fCurrent = nullptr;
  if (fHover == slot) {
    fHover = nullptr;
    fHoverPart = 0;
  }
  if (fClickSlot == slot) fClickSlot = nullptr;
}

void CListSheet::FinishCreate() {
  // Draw and SlotAt pass over a root that is not expanded, so without the expansion below the
  // sheet would show no rows and find none under the mouse.
  CSheet::FinishCreate();
  (void)GetRoot()->SetExpanded(true);
  Relayout(false);
}

// ---- Layout ----

int32_t CListSheet::GetInteriorTop() const {
  CRect interior;
  GetInteriorRect(interior, 0);
  return interior.top;
}

// Callers that need only the left edge pass a height of 0. With the interior's left at 0 and the
// extent's right at 300, top 40 and height 18 give (0, 40, 300, 58). The max keeps the width from
// going negative.
CRect CListSheet::RowRect(int32_t top, int32_t height) const {
  CRect interior;
  GetInteriorRect(interior, 0);
  return CRect(interior.left, top, std::max(GetExtent().right, interior.left), top + height);
}

// Returns at once while the valid flag is set, so a change in row sizes needs InvalidateLayout
// before Relayout has an effect.
void CListSheet::UpdateLayout(bool now) {
  if (IsLayoutValid()) return;
  const CPoint size = GetRoot()->GetChildrenSize();
  SetContentRect(size.y > 0 ? CRect(0, 0, size.x, size.y) : CRect(0, 0, 0, size.y), true);
  // Set only after the content rectangle is in place; should SetContentRect throw, the layout
  // still counts as invalid and the next call tries again.
  fLayoutFlags |= kListSheet_LayoutValid;
  RedrawAll(now);
}

bool CListSheet::LoadNode(CListSheetNode* node, bool now) {
  if (!node || !node->EnsureLoaded()) return false;
  Relayout(now);
  return true;
}

bool CListSheet::ReloadNode(CListSheetNode* node, bool now) {
  if (!node) return false;
  // A current row below the node is deselected before Reload touches the children, while it can
  // still be told and redrawn. The walk starts at the parent, so the node itself may stay current.
  // The selection stays cleared even when Reload then returns false.
  for (CListSheetSlot* up = fCurrent ? fCurrent->GetParent() : nullptr; up; up = up->GetParent()) {
    if (up == node) {
      ClearCurrent(now);
      break;
    }
  }
  if (!node->Reload()) return false;
  Relayout(now);
  return true;
}

// Asking for the state the node already has does nothing, not even a scroll. Otherwise the layout
// comes first, because the scroll needs the node's new total height.
void CListSheet::SetNodeExpanded(CListSheetNode* node, bool expand, bool now) {
  if (!node || node->IsExpanded() == expand) return;
  (void)node->SetExpanded(expand);
  Relayout(now);
  ScrollNodeIntoView(node, true);
}

void CListSheet::ToggleNode(CListSheetNode* node, bool now) {
  if (node) SetNodeExpanded(node, !node->IsExpanded(), now);
}

// Reaches one level down only: the node's direct children change, not their descendants, and one
// layout serves them all.
void CListSheet::SetChildrenExpanded(CListSheetNode* node, bool expand, bool now) {
  if (!node) return;
  (void)node->EnsureLoaded();
  bool changed = false;
  for (CListSheetSlot* child : node->GetChildren()) {
    CListSheetNode* inner = child->AsNode();
    // SetExpanded stands left of the || so that it runs for each child; the other way round, the
    // first success would skip the rest.
    if (inner && inner->IsExpanded() != expand) changed = inner->SetExpanded(expand) || changed;
  }
  if (changed) Relayout(now);
}

// ---- The current row ----

void CListSheet::ShowSelection(CListSheetSlot* slot, bool now) {
  // A node that selects its subtree changes the look of its children too, so its whole block is
  // redrawn and not just its own row.
  CListSheetNode* node = slot->AsNode();
  if (node && node->SelectsSubtree())
    RefreshNode(node, now);
  else
    RefreshSlot(slot, now);
}

// The old row is deselected and redrawn before fCurrent moves, and CurrentChanged comes last, when
// both rows and fCurrent are settled. A null slot leaves no current row; setting the same row
// again returns false and notifies nobody.
bool CListSheet::SetCurrent(CListSheetSlot* slot, bool now) {
  if (slot == fCurrent) return false;
  if (CListSheetSlot* old = fCurrent) {
    old->SetSelected(false);
    ShowSelection(old, now);
  }
  fCurrent = slot;
  if (slot) {
    slot->SetSelected(true);
    ShowSelection(slot, now);
  }
  CurrentChanged(now);
  return true;
}

// A row under a collapsed ancestor is not scrolled to; RevealSlot opens the ancestors before it
// calls this.
void CListSheet::ScrollSlotIntoView(CListSheetSlot* slot, bool edge) {
  CRect r;
  if (!slot || !slot->IsShown() || !slot->GetRowRect(*this, r)) return;
  if (edge)
    RevealRect(r, true, true, false);
  else
    ScrollToShow(r, true, false);
}

void CListSheet::ScrollNodeIntoView(CListSheetNode* node, bool edge) {
  CRect r;
  if (!node || !node->IsShown() || !node->GetTotalRect(*this, r)) return;
  if (edge)
    RevealRect(r, true, true, false);
  else
    ScrollToShow(r, true, false);
}

void CListSheet::RevealSlot(CListSheetSlot* slot, bool scroll, bool makeCurrent, bool expand,
                            bool updateNow) {
  if (!slot) return;
  // Passing false leaves the repainting for later, since the steps below may still move the row.
  if (makeCurrent) (void)SetCurrent(slot, false);
  bool changed = false;
  CListSheetNode* node = slot->AsNode();
  if (expand && node && !node->IsExpanded()) {
    (void)node->SetExpanded(true);
    changed = true;
  }
  if (!slot->IsShown()) {
    slot->RevealAncestors();
    changed = true;
  }
  // Expansion and revealed ancestors share one layout. It has to come before the scroll, which
  // relies on the row's rectangle and the content size.
  if (changed) Relayout(false);
  if (updateNow && IsVisible()) UpdateNow();
  if (scroll) ScrollSlotIntoView(slot, false);
}

void CListSheet::RefreshSlot(CListSheetSlot* slot, bool now) {
  CRect r;
  if (!slot || !IsVisible() || !slot->GetRowRect(*this, r)) return;
  const CRect visible = GetBounds();
  // Edges that merely touch do not count as overlap: with bounds from 0 to 200, a row from 200 to
  // 218 is skipped, while one from 190 to 208 is redrawn.
  if (r.right <= visible.left || r.left >= visible.right || r.bottom <= visible.top ||
      r.top >= visible.bottom || !r.HasArea())
    return;
  RedrawRegion(CRegion(r), now);
}

void CListSheet::RefreshNode(CListSheetNode* node, bool now) {
  CRect r;
  if (!node || !IsVisible() || !node->GetTotalRect(*this, r)) return;
  const CRect visible = GetBounds();
  if (r.right <= visible.left || r.left >= visible.right || r.bottom <= visible.top ||
      r.top >= visible.bottom || !r.HasArea())
    return;
  RedrawRegion(CRegion(r), now);
}

// ---- Drawing ----

void CListSheet::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  // A working copy, since DrawChildren takes the region by non-const reference. Whatever it leaves
  // in the region is painted as background below.
  CRegion region(area.GetRegion());
  if (fRoot && fRoot->IsExpanded()) {
    const CRect box = region.GetBoundsRect();
    fRoot->DrawChildren(*this, *port, region, box.top, box.bottom, GetInteriorTop(), 0);
  }
  if (!region.IsEmpty()) DrawBackground(*port, region);
}

void CListSheet::DrawSlot(CListSheetSlot*, CSystemPort& port, CRegion&, const CRect& rect,
                          int32_t) {
  CInk ink;
  GetBackgroundInk(ink, nullptr);
  port.PaintRect(rect, ink);
}

void CListSheet::DrawBackground(CSystemPort& port, const CRegion& region) {
  CInk ink;
  GetBackgroundInk(ink, nullptr);
  port.PaintRegion(region, ink);
}

// ---- Hit testing and hover ----

CListSheetSlot* CListSheet::SlotAt(const CPoint& point, int32_t& top) {
  // Serves as the starting position for ChildAt and as the place for its result. Without an
  // expanded root the caller gets null and the interior top. fRoot is tested directly, so a hit
  // test never creates the tree.
  top = GetInteriorTop();
  if (!fRoot || !fRoot->IsExpanded()) return nullptr;
  return fRoot->ChildAt(point, top, top);
}

void CListSheet::RedrawRow(CListSheetSlot* slot) {
  if (slot) RefreshSlot(slot, true);
}

// With now false the new hover is only recorded. Otherwise the old row is redrawn when the row
// changed, and the new one in either case, so moving between two parts of one row redraws it once.
void CListSheet::SetHover(CListSheetSlot* slot, int32_t part, bool now) {
  if (slot == fHover && part == fHoverPart) return;
  CListSheetSlot* old = fHover;
  fHover = slot;
  fHoverPart = part;
  if (!now) return;
  if (old != slot) RedrawRow(old);
  RedrawRow(slot);
}

void CListSheet::UpdateHover(const CPoint& point) {
  CListSheetSlot* slot = nullptr;
  int32_t part = 0;
  if (TakesInput()) {
    int32_t top = 0;
    slot = SlotAt(point, top);
    // A point can lie in a row yet hit none of its parts; that counts as no hover. HitPart gets
    // row coordinates: x 30 with the row's left at 10 is passed as 20.
    if (slot && !slot->HitPart(point.x - RowRect(top, 0).left, point.y - top, part)) {
      slot = nullptr;
      part = 0;
    }
  }
  SetHover(slot, part, true);
}

void CListSheet::MouseMovedInside(const CMouseEvent& event) { UpdateHover(event.GetPoint()); }

// ---- Menus and cursors ----

CMenu* CListSheet::GetSlotMenu(CListSheetSlot*, bool&) { return GetMenu(); }

void CListSheet::GetMenuPlacement(CListSheetSlot*, CPoint& point, double& hAlign, double& vAlign) {
  point.x += 4;
  hAlign = 0.0;
  vAlign = 0.0;
}

void CListSheet::PopUpMenu(const CMouseButtonEvent& event, CMenu* menu, CListSheetSlot* slot) {
  if (!menu) return;
  // The event is const, so a copy carries the adjusted position. The row places the point in sheet
  // coordinates first; only then is it converted to the screen.
  CMouseButtonEvent at(event);
  CPoint point = event.GetPoint();
  double h = 0.0, v = 0.0;
  if (slot)
    slot->GetMenuPlacement(point, h, v);
  else
    point.x += 4;
  at.SetPoint(LocalToScreen(point));
  fMenuSlot = slot;
  RedrawRow(slot);
  // Runs when TrackPopup returns or throws, so the row does not stay marked as the menu's. The
  // pointer is cleared before the redraw, so that GetMenuSlot no longer names the row while it is
  // painted.
  struct MenuSlotReset {
    CListSheet* sheet;
    ~MenuSlotReset() {
      CListSheetSlot* slot = sheet->fMenuSlot;
      sheet->fMenuSlot = nullptr;
      sheet->RedrawRow(slot);
    }
  } reset{this};
  menu->TrackPopup(this, at, h, v);
}

CCursor* CListSheet::GetCursor(const CMouseEvent&) { return GetArrowCursor(); }

CCursor* CListSheet::GetAltCursor(const CMouseEvent& event) {
  return GetMenu() ? ContextCursor() : GetCursor(event);
}

CCursor* CListSheet::GetSlotCursor(CListSheetSlot*, const CMouseEvent&, int32_t, int32_t) {
  return GetArrowCursor();
}

CCursor* CListSheet::GetSlotAltCursor(CListSheetSlot* slot, const CMouseEvent& event, int32_t x,
                                      int32_t y) {
  bool selectFirst = false;
  // The menu is fetched only to learn whether there is one; selectFirst is ignored here, and the
  // current row does not change.
  if (slot && slot->GetMenu(selectFirst)) return ContextCursor();
  return slot ? slot->GetCursor(event, x, y) : GetCursor(event);
}

void CListSheet::AdjustCursor(const CMouseEvent& event) { SetCursorAt(event, false); }

void CListSheet::AdjustContextCursor(const CMouseEvent& event) { SetCursorAt(event, true); }

void CListSheet::SetCursorAt(const CMouseEvent& event, bool alternative) {
  int32_t top = 0;
  CCursor* cursor = nullptr;
  if (CListSheetSlot* slot = SlotAt(event.GetPoint(), top)) {
    const int32_t x = event.GetPoint().x - RowRect(top, 0).left;
    const int32_t y = event.GetPoint().y - top;
    cursor = alternative ? slot->GetAltCursor(event, x, y) : slot->GetCursor(event, x, y);
  } else {
    cursor = alternative ? GetAltCursor(event) : GetCursor(event);
  }
  // A null answer leaves the present cursor as it is.
  if (cursor) cursor->Set();
}

// ---- Clicks ----

bool CListSheet::ClickedEmpty(const CMouseButtonEvent&) {
  ClearCurrent(true);
  return true;
}

bool CListSheet::ContextClickedEmpty(const CMouseButtonEvent& event) {
  if (CMenu* menu = GetMenu()) {
    PopUpMenu(event, menu, nullptr);
    return true;
  }
  return ClickedEmpty(event);
}

bool CListSheet::ClickedSlot(CListSheetSlot* slot, const CMouseButtonEvent&, int32_t, int32_t) {
  (void)SetCurrent(slot, true);
  return true;
}

// A row without a menu treats the press as an ordinary click. With a menu, the current row moves
// only when GetMenu sets selectFirst, and it does so before the menu opens.
bool CListSheet::ContextClickedSlot(CListSheetSlot* slot, const CMouseButtonEvent& event, int32_t x,
                                    int32_t y) {
  bool selectFirst = false;
  CMenu* menu = slot->GetMenu(selectFirst);
  if (!menu) return slot->Clicked(event, x, y);
  if (selectFirst) (void)SetCurrent(slot, true);
  PopUpMenu(event, menu, slot);
  return true;
}

bool CListSheet::MultiClickedSlot(CListSheetSlot* slot, const CMouseButtonEvent&, int32_t count,
                                  int32_t, int32_t) {
  CListSheetNode* node = slot ? slot->AsNode() : nullptr;
  // Rows that are not nodes have nothing to expand, so their multiple clicks are reported as
  // unhandled.
  if (count <= 1 || !node) return false;
  SetNodeExpanded(node, !node->IsExpanded(), true);
  return true;
}

bool CListSheet::PrimaryMouseDown(const CMouseButtonEvent& event) {
  if (!TakesInput()) {
    fClickSlot = nullptr;
    return false;
  }
  int32_t top = 0;
  CListSheetSlot* slot = SlotAt(event.GetPoint(), top);
  // Remembered before the row handles the press, because PrimaryMultiClick compares the next press
  // with it. A press on empty space stores null.
  fClickSlot = slot;
  if (!slot) return ClickedEmpty(event);
  return slot->Clicked(event, event.GetPoint().x - RowRect(top, 0).left, event.GetPoint().y - top);
}

// Counts as a multiple click only if the previous primary press hit the same row. After a press on
// row A, a quick second one on row B starts a new sequence there and returns false.
bool CListSheet::PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) {
  if (!TakesInput()) return false;
  int32_t top = 0;
  CListSheetSlot* slot = SlotAt(event.GetPoint(), top);
  if (!slot) {
    fClickSlot = nullptr;
    return false;
  }
  if (slot != fClickSlot) {
    // Another row: a first click there, handled as a single press.
    StartClickSequence(event);
    fClickSlot = slot;
    return false;
  }
  return slot->MultiClicked(event, count, event.GetPoint().x - RowRect(top, 0).left,
                            event.GetPoint().y - top);
}

bool CListSheet::ContextMouseDown(const CMouseButtonEvent& event) {
  // A context press breaks a running sequence, so a primary press after it cannot complete a
  // double click on the earlier row.
  fClickSlot = nullptr;
  if (!TakesInput()) return false;
  int32_t top = 0;
  if (CListSheetSlot* slot = SlotAt(event.GetPoint(), top))
    return slot->ContextClicked(event, event.GetPoint().x - RowRect(top, 0).left,
                                event.GetPoint().y - top);
  return ContextClickedEmpty(event);
}

// ---- Keys ----

void CListSheet::SelectNext() {
  if (!fCurrent) {
    SelectFirst();
    return;
  }
  CListSheetSlot* next = fCurrent->GetNext(true, true);
  // At the end of the list the current row stays; the root itself never becomes current this way.
  if (!next || next->AsRoot()) return;
  RevealSlot(next, true, true, false, false);
}

void CListSheet::SelectPrevious() {
  if (!fCurrent) {
    SelectLast();
    return;
  }
  CListSheetSlot* previous = fCurrent->GetPrevious(true, true);
  if (!previous || previous->AsRoot()) return;
  RevealSlot(previous, true, true, false, false);
}

void CListSheet::SelectFirst() {
  CListSheetRoot* root = GetRoot();
  (void)root->EnsureLoaded();
  if (CListSheetSlot* first = root->GetChild(0)) RevealSlot(first, true, true, false, false);
}

void CListSheet::SelectLast() {
  CListSheetRoot* root = GetRoot();
  (void)root->EnsureLoaded();
  // An empty root asks for index -1; the code below copes with a null answer and then selects
  // nothing.
  CListSheetSlot* row = root->GetChild(root->GetChildCount() - 1);
  // Descends through last children while they are expanded. With A and an expanded B holding B1
  // and a collapsed B2, row goes from B to B2 and stops. An expanded node without children is
  // itself the last row.
  for (CListSheetNode* node = row ? row->AsNode() : nullptr; node && node->IsExpanded();
       node = row->AsNode()) {
    (void)node->EnsureLoaded();
    CListSheetSlot* last = node->GetChild(node->GetChildCount() - 1);
    if (!last) break;
    row = last;
  }
  if (row) RevealSlot(row, true, true, false, false);
}

bool CListSheet::HandleListKey(const CKeyboardMessage& message) {
  if (message.IsKeyDown(kKeyDown)) {
    SelectNext();
    return true;
  }
  if (message.IsKeyDown(kKeyUp)) {
    SelectPrevious();
    return true;
  }
  const CModifierKeys control(kModControl);
  if (message.MatchesKeyCommand(kKeyRight, control, false)) {
    CListSheetNode* node = fCurrent ? fCurrent->AsNode() : nullptr;
    if (node && !node->IsExpanded()) {
      (void)node->EnsureLoaded();
      // The children are loaded first because only then is it known whether there are any; an
      // empty node stays collapsed. The key counts as handled either way, so the base class does
      // not see it.
      if (node->HasChildren()) SetNodeExpanded(node, true, false);
    }
    return true;
  }
  if (message.MatchesKeyCommand(kKeyLeft, control, false)) {
    CListSheetNode* node = fCurrent ? fCurrent->AsNode() : nullptr;
    if (node && node->IsExpanded()) SetNodeExpanded(node, false, false);
    return true;
  }
  return false;
}

bool CListSheet::DoSheetKey(CKeyboardMessage* message) {
  return (message && HandleListKey(*message)) || CSheet::DoSheetKey(message);
}

// ---- Routing ----

bool CListSheet::DoMenu(CMenuMessage* message) {
  // The first to return true ends the routing; the base class is asked only when neither row took
  // the message. The command, value and key handlers follow the same order.
  return (fMenuSlot && fMenuSlot->DoMenu(message)) || (fCurrent && fCurrent->DoMenu(message)) ||
         CSheet::DoMenu(message);
}

bool CListSheet::DoCommand(CCommandMessage* message) {
  return (fMenuSlot && fMenuSlot->DoCommand(message)) ||
         (fCurrent && fCurrent->DoCommand(message)) || CSheet::DoCommand(message);
}

bool CListSheet::DoValue(CValueMessage* message) {
  return (fMenuSlot && fMenuSlot->DoValue(message)) || (fCurrent && fCurrent->DoValue(message)) ||
         CSheet::DoValue(message);
}

bool CListSheet::DoKey(CKeyboardMessage* message) {
  // A hidden, disabled or inactive sheet skips its rows and CSheet's key handling and goes
  // straight to CView.
  if (!IsVisible() || !TakesInput()) return CView::DoKey(message);
  return (fMenuSlot && fMenuSlot->DoKey(message)) || (fCurrent && fCurrent->DoKey(message)) ||
         CSheet::DoKey(message);
}

// ---- Scrolling ----

void CListSheet::GetScrollSteps(CPoint& line, CPoint& page) const {
  line = CPoint(16, 16);
  const CPoint size = GetBoundsSize();
  // A page keeps 16 units of the old view in sight: a height of 300 scrolls by 284. The lower
  // limit matters in tiny views, where a height of 20 would give 4 and gets 16.
  page = CPoint(std::max(size.x - 16, 16), std::max(size.y - 16, 16));
}

// For content 1000 high in a view of 300 the lowest position is 700.
CPoint CListSheet::GetMaxScrollPosition() const {
  return CPoint(GetScrollPosition().x, GetExtent().Height() - GetBoundsSize().y);
}

// ---- Builder ----

namespace {
// Constructed during static initialization, which hands the pane's name to the base builder;
// ListSheetBuilder returns this one object.
CPaneBuilder<CListSheet> gListSheetBuilder;
}  // namespace

CPaneBuilder<CListSheet>& ListSheetBuilder() { return gListSheetBuilder; }

CView* CPaneBuilder<CListSheet>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CListSheet(parent, context);
}

}  // namespace Ormund
