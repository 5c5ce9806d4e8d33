/*
 * Implements the rows of a lazily loaded tree list: their sizes, positions, drawing, hit testing
 * and ownership. Positions are not stored: a row asks its parent, which adds up the sizes of the
 * siblings above, and so on up to the root, which asks the sheet. Sizes are cached and flow the
 * other way, from the leaves into the totals of their ancestors, so a change has to be passed
 * upwards through the invalidation calls before the next layout. The flag word shared by row and
 * node code records which caches, loads and expansions hold. Child lists are filled on first need,
 * so code that edits or measures them makes sure of the load first.
 */
#include "ormund/lists/tree/CListSheetSlot.h"

#include <algorithm>
#include <limits>

#include "ormund/drawing/regions/CRegion.h"
#include "ormund/lists/tree/CListSheet.h"

namespace Ormund {

namespace {

// Sums of many rows stay in the 32-bit range.
int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- CListSheetSlot ----

CListSheetSlot::~CListSheetSlot() = default;

CListSheet* CListSheetSlot::GetSheet() const { return fParent ? fParent->GetSheet() : nullptr; }

// Climbs to the topmost slot. A slot without a parent answers with AsRoot, which is null unless
// that slot really is a root.
CListSheetRoot* CListSheetSlot::GetRootNode() {
  return fParent ? fParent->GetRootNode() : AsRoot();
}

// The next row in display order: first child if open, then next sibling, then the next sibling of
// the nearest ancestor that has one. Null at the end of the tree.
CListSheetSlot* CListSheetSlot::GetNext(bool intoChildren, bool climb) const {
  if (intoChildren) {
    const CListSheetNode* node = AsNode();
    if (node && node->IsExpanded() && node->HasChildren()) return node->GetChild(0);
  }
  if (!fParent) return nullptr;
  const std::vector<CListSheetSlot*>& siblings = fParent->GetChildren();
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it != siblings.end() && it + 1 != siblings.end()) return *(it + 1);
  // The parent is asked with intoChildren off; otherwise it would step back into its own first
  // child and a walk would never end.
  return climb ? fParent->GetNext(false, true) : nullptr;
}

// Mirror of GetNext. For a first child with toParent set the answer is the parent, which for a
// top-level row is the invisible root, so callers walking upwards must expect it.
CListSheetSlot* CListSheetSlot::GetPrevious(bool descend, bool toParent) const {
  if (!fParent) return nullptr;
  const std::vector<CListSheetSlot*>& siblings = fParent->GetChildren();
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.begin() || it == siblings.end()) return toParent ? fParent : nullptr;
  CListSheetSlot* previous = *(it - 1);
  if (descend) {
    // The row displayed just above is the last open descendant of the previous sibling, so this
    // goes down through last children until it meets a leaf, a collapsed node or an empty one.
    for (CListSheetNode* node = previous->AsNode();
         node && node->IsExpanded() && node->HasChildren(); node = previous->AsNode())
      previous = node->GetChild(node->GetChildCount() - 1);
  }
  return previous;
}

void CListSheetSlot::SetSelected(bool on) {
  fFlags = on ? fFlags | kSlot_Selected : fFlags & ~kSlot_Selected;
}

// The parent's block size includes this row, so it is invalidated as well, and the parent decides
// whether to pass it on.
void CListSheetSlot::InvalidateSize() {
  fFlags &= ~kSlot_RowSizeValid;
  if (fParent) fParent->InvalidateChildrenSize();
}

bool CListSheetSlot::UpdateSize() {
  if (fFlags & kSlot_RowSizeValid) return false;
  const CPoint measured = MeasureRow();
  // The cache keeps 16 bits of each, as measured.
  const auto w = static_cast<int16_t>(measured.x), h = static_cast<int16_t>(measured.y);
  const bool changed = w != fRowWidth || h != fRowHeight;
  fRowWidth = w;
  fRowHeight = h;
  // Set only after MeasureRow has returned, so a measurement that throws is tried again on the
  // next call.
  fFlags |= kSlot_RowSizeValid;
  return changed;
}

CPoint CListSheetSlot::GetRowSize() {
  (void)UpdateSize();  // the stored pair is what counts
  return CPoint(fRowWidth, fRowHeight);
}

// Parent and child work in turns here: GetChildTop needs the parent's own top, which leads back to
// this method one level up, until the root ends the climb.
bool CListSheetSlot::GetTop(int32_t& top) { return fParent && fParent->GetChildTop(this, top); }

bool CListSheetSlot::GetRowRect(const CListSheet& sheet, CRect& out) {
  int32_t top = 0;
  if (!GetTop(top)) return false;
  out = sheet.RowRect(top, GetRowSize().y);
  return true;
}

bool CListSheetSlot::GetTotalRect(const CListSheet& sheet, CRect& out) {
  int32_t top = 0;
  if (!GetTop(top)) return false;
  out = sheet.RowRect(top, GetTotalSize().y);
  return true;
}

// The climb ends at the root, which answers true. A chain that ends in a slot without a parent
// that is not a root counts as not shown.
bool CListSheetSlot::IsShown() const {
  return fParent && fParent->IsExpanded() && fParent->IsShown();
}

// Works from the nearest parent outwards. An inner node's size change stops at a collapsed
// ancestor, and that ancestor passes it on when its own turn to expand comes.
void CListSheetSlot::RevealAncestors() {
  if (!fParent) return;
  (void)fParent->SetExpanded(true);
  fParent->RevealAncestors();
}

void CListSheetSlot::Refresh(bool now) {
  if (!IsShown()) return;
  if (CListSheet* sheet = GetSheet()) sheet->RefreshSlot(this, now);
}

void CListSheetSlot::DrawRow(CListSheet& sheet, CSystemPort& port, CRegion& region,
                             const CRect& rect, int32_t depth) {
  sheet.DrawSlot(this, port, region, rect, depth);
}

void CListSheetSlot::Draw(CListSheet& sheet, CSystemPort& port, CRegion& region, int32_t, int32_t,
                          int32_t y, int32_t depth) {
  const CRect r = sheet.RowRect(y, GetRowSize().y);
  DrawRow(sheet, port, region, r, depth);
  // Taking the row out leaves in the region only the area that rows have not covered so far.
  region -= CRegion(r);
}

CListSheetSlot* CListSheetSlot::HitTest(const CPoint& point, int32_t y, int32_t& top) {
  const int32_t h = GetRowSize().y;
  // The range is half open: a row at y 10 with height 20 is hit from 10 to 29, and 30 belongs to
  // the next row. A row of height 0 is not hit.
  if (point.y < y || point.y >= y + h) return nullptr;
  top = y;
  return this;
}

CMenu* CListSheetSlot::GetMenu(bool& selectFirst) {
  CListSheet* sheet = GetSheet();
  return sheet ? sheet->GetSlotMenu(this, selectFirst) : nullptr;
}

void CListSheetSlot::GetMenuPlacement(CPoint& point, double& hAlign, double& vAlign) {
  if (CListSheet* sheet = GetSheet()) sheet->GetMenuPlacement(this, point, hAlign, vAlign);
}

CCursor* CListSheetSlot::GetCursor(const CMouseEvent& event, int32_t x, int32_t y) {
  CListSheet* sheet = GetSheet();
  return sheet ? sheet->GetSlotCursor(this, event, x, y) : nullptr;
}

CCursor* CListSheetSlot::GetAltCursor(const CMouseEvent& event, int32_t x, int32_t y) {
  CListSheet* sheet = GetSheet();
  return sheet ? sheet->GetSlotAltCursor(this, event, x, y) : nullptr;
}

bool CListSheetSlot::Clicked(const CMouseButtonEvent& event, int32_t x, int32_t y) {
  CListSheet* sheet = GetSheet();
  return sheet && sheet->ClickedSlot(this, event, x, y);
}

bool CListSheetSlot::ContextClicked(const CMouseButtonEvent& event, int32_t x, int32_t y) {
  CListSheet* sheet = GetSheet();
  return sheet && sheet->ContextClickedSlot(this, event, x, y);
}

bool CListSheetSlot::MultiClicked(const CMouseButtonEvent& event, int32_t count, int32_t x,
                                  int32_t y) {
  CListSheet* sheet = GetSheet();
  return sheet && sheet->MultiClickedSlot(this, event, count, x, y);
}

// ---- CListSheetNode ----

CListSheetNode::~CListSheetNode() {
  // The node owns its children and deletes them last to first.
  for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) delete *it;
}

CListSheetSlot* CListSheetNode::GetChild(int32_t index) const {
  return index >= 0 && index < GetChildCount() ? fChildren[size_t(index)] : nullptr;
}

int32_t CListSheetNode::Find(const CListSheetSlot* child) const {
  if (!child) return -1;
  const auto it = std::find(fChildren.begin(), fChildren.end(), child);
  return it == fChildren.end() ? -1 : int32_t(it - fChildren.begin());
}

int32_t CListSheetNode::IndexOf(const CListSheetSlot* child) const {
  return std::max(Find(child), 0);
}

void CListSheetNode::SetSelected(bool on) {
  // Children are loaded before they are marked, since rows loaded later would start without the
  // flag.
  if (SelectsSubtree()) {
    (void)EnsureLoaded();
    for (CListSheetSlot* child : fChildren) child->SetSelected(on);
  }
  CListSheetSlot::SetSelected(on);
}

// Flips the flag first, so that the parent and the hooks see the new state, and puts it back if
// one of them throws. The parent is notified directly because only this node's total changes, not
// its children block; on collapse InvalidateChildrenSize would not even pass the news on, as the
// node no longer counts as expanded.
bool CListSheetNode::SetExpanded(bool on) {
  if (on == IsExpanded()) return false;
  if (on) {
    (void)EnsureLoaded();
    // Asked after the load, because the default answer depends on the child list, which is empty
    // in a node not yet loaded.
    if (!CanExpand()) return false;
    fFlags |= kSlot_Expanded;
    try {
      NotifyParent();
      DidExpand();
    } catch (...) {
      fFlags &= ~kSlot_Expanded;
      throw;
    }
    return true;
  }
  if (!CanCollapse()) return false;
  fFlags &= ~kSlot_Expanded;
  try {
    NotifyParent();
    DidCollapse();
  } catch (...) {
    fFlags |= kSlot_Expanded;
    throw;
  }
  return true;
}

// The old children stay in place and usable until the next EnsureLoaded, which removes them before
// loading again.
void CListSheetNode::MarkUnloaded() {
  fFlags &= ~kSlot_Loaded;
  InvalidateChildrenSize();
}

bool CListSheetNode::EnsureLoaded() {
  if (fFlags & kSlot_Loaded) return false;
  // Set first: loading may add children, which asks for the load again.
  fFlags |= kSlot_Loaded;
  try {
    // Drops what is left from before MarkUnloaded or from a load that failed halfway, so that rows
    // do not appear twice.
    RemoveAllChildren();
    LoadChildren();
  } catch (...) {
    // Clears the flag again so that a later call retries the load.
    MarkUnloaded();
    throw;
  }
  Refresh(false);
  return true;
}

bool CListSheetNode::Reload() {
  MarkUnloaded();
  return EnsureLoaded();
}

// Unlike ResetChildren, this leaves the node unloaded, so the next EnsureLoaded runs LoadChildren
// again.
void CListSheetNode::Unload() {
  MarkUnloaded();
  RemoveAllChildren();
}

// The recursive call stands to the left of the or, so it runs even when something has already been
// loaded. The other way round, short-circuiting would skip the remaining subtrees.
bool CListSheetNode::LoadAll() {
  bool loaded = EnsureLoaded();
  for (CListSheetSlot* child : fChildren)
    if (CListSheetNode* node = child->AsNode()) loaded = node->LoadAll() || loaded;
  return loaded;
}

// Goes below expanded nodes only. A collapsed child of an expanded node still gets its own
// children loaded, but not its grandchildren.
bool CListSheetNode::LoadExpanded() {
  bool loaded = EnsureLoaded();
  if (IsExpanded())
    for (CListSheetSlot* child : fChildren)
      if (CListSheetNode* node = child->AsNode()) loaded = node->LoadExpanded() || loaded;
  return loaded;
}

void CListSheetNode::RelayoutSheet(bool relayout, bool now) {
  if (!relayout) return;
  if (CListSheet* sheet = GetSheet()) sheet->Relayout(now);
}

// Owns the child from the moment of the call, so both failure paths delete it. The load comes
// first because it empties the list and would otherwise delete the child just inserted.
void CListSheetNode::InsertChild(CListSheetSlot* child, int32_t index, bool relayout, bool now) {
  try {
    (void)EnsureLoaded();
  } catch (...) {
    delete child;
    throw;
  }
  if (!child) return;
  // Out-of-range positions go to the nearest end: index 9 among 3 children appends at 3, and -1
  // inserts at 0.
  index = std::clamp(index, 0, GetChildCount());
  try {
    fChildren.insert(fChildren.begin() + index, child);
  } catch (...) {
    delete child;
    throw;
  }
  InvalidateChildrenSize();
  RelayoutSheet(relayout, now);
}

// Loads before reading the count, since the count of an unloaded node is not the end of its list.
// The load inside InsertChild then has nothing to do.
void CListSheetNode::AppendChild(CListSheetSlot* child, bool relayout, bool now) {
  try {
    (void)EnsureLoaded();
  } catch (...) {
    delete child;
    throw;
  }
  InsertChild(child, GetChildCount(), relayout, now);
}

void CListSheetNode::PrependChild(CListSheetSlot* child, bool relayout, bool now) {
  InsertChild(child, 0, relayout, now);
}

// The index is the child's final position, counted after it has been taken out: moving A to 2 in A
// B C D gives B C A D.
void CListSheetNode::MoveChild(CListSheetSlot* child, int32_t index, bool relayout, bool now) {
  (void)EnsureLoaded();
  if (index < 0 || index >= GetChildCount()) return;
  // Find is used rather than IndexOf, whose 0 for a stranger would look like the first child.
  const int32_t at = Find(child);
  if (at < 0 || at == index) return;
  fChildren.erase(fChildren.begin() + at);
  // The erase has just left room for one element, so this insert does not allocate and the child
  // cannot be lost between the two steps.
  fChildren.insert(fChildren.begin() + index, child);
  InvalidateChildrenSize();
  RelayoutSheet(relayout, now);
}

void CListSheetNode::RemoveChild(CListSheetSlot* child, bool relayout, bool now) {
  (void)EnsureLoaded();
  const int32_t at = Find(child);
  if (at >= 0) RemoveChildAt(at, relayout, now);
}

void CListSheetNode::RemoveChildAt(int32_t index, bool relayout, bool now) {
  (void)EnsureLoaded();
  if (index < 0 || index >= GetChildCount()) return;
  CListSheetSlot* child = fChildren[size_t(index)];
  // The sheet is told while the child is still alive and in the list; after the delete its pointer
  // would dangle.
  if (CListSheet* sheet = GetSheet()) sheet->ForgetSlot(child);
  fChildren.erase(fChildren.begin() + index);
  delete child;
  InvalidateChildrenSize();
  RelayoutSheet(relayout, now);
}

void CListSheetNode::ResetChildren(bool relayout, bool now) {
  if (HasChildren()) {
    RemoveAllChildren();
    InvalidateChildrenSize();
  }
  // An emptied node counts as loaded, so LoadChildren does not fill it again behind the caller's
  // back.
  fFlags |= kSlot_Loaded;
  RelayoutSheet(relayout, now);
}

void CListSheetNode::RemoveAllChildren() {
  if (fChildren.empty()) return;
  if (CListSheet* sheet = GetSheet())
    for (CListSheetSlot* child : fChildren) sheet->ForgetSlot(child);
  std::vector<CListSheetSlot*> gone;
  // The list is already empty while the children are being destroyed, so code that runs from their
  // destructors does not find half-deleted siblings in it. The cached block size is left to the
  // callers.
  gone.swap(fChildren);
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) delete *it;
}

bool CListSheetNode::GetChildrenTop(int32_t& top) {
  if (!GetTop(top)) return false;
  top += GetRowSize().y;
  return true;
}

// Adds up the totals of the siblings before the child: with the block at 100 and siblings of 20
// and 60 the child's top is 180. If the child is not found the result is false and top holds the
// end of the block.
bool CListSheetNode::GetChildTop(const CListSheetSlot* child, int32_t& top) {
  if (!IsExpanded() || !GetChildrenTop(top)) return false;
  (void)EnsureLoaded();
  int64_t y = top;
  for (CListSheetSlot* c : fChildren) {
    if (c == child) {
      top = Saturate(y);
      return true;
    }
    y += c->GetTotalSize().y;
  }
  top = Saturate(y);
  return false;
}

bool CListSheetNode::GetChildrenRect(const CListSheet& sheet, CRect& out) {
  int32_t top = 0;
  if (!IsExpanded() || !GetChildrenTop(top)) return false;
  out = sheet.RowRect(top, GetChildrenSize().y);
  return true;
}

void CListSheetNode::NotifyParent() {
  if (CListSheetNode* parent = GetParent()) parent->InvalidateChildrenSize();
}

// A collapsed node's total is its row alone, so the change stops here; SetExpanded notifies the
// parent when the block comes into view.
void CListSheetNode::InvalidateChildrenSize() {
  fFlags &= ~kSlot_ChildrenSizeValid;
  if (IsExpanded()) NotifyParent();
}

bool CListSheetNode::UpdateChildrenSize() {
  if (fFlags & kSlot_ChildrenSizeValid) return false;
  const CPoint size = MeasureChildren();
  const bool changed = size.x != fChildrenWidth || size.y != fChildrenHeight;
  fChildrenWidth = size.x;
  fChildrenHeight = size.y;
  fFlags |= kSlot_ChildrenSizeValid;
  return changed;
}

// Width is the widest child and height the sum: totals of (80, 20) and (120, 30) give (120, 50).
// Asking for totals measures expanded descendants on the way.
CPoint CListSheetNode::MeasureChildren() {
  (void)EnsureLoaded();
  int32_t width = 0;
  int64_t height = 0;
  for (CListSheetSlot* child : fChildren) {
    const CPoint total = child->GetTotalSize();
    width = std::max(width, total.x);
    height += total.y;
  }
  return CPoint(width, Saturate(height));
}

CPoint CListSheetNode::GetChildrenSize() {
  (void)UpdateChildrenSize();
  return CPoint(fChildrenWidth, fChildrenHeight);
}

CPoint CListSheetNode::GetTotalSize() {
  const CPoint row = GetRowSize();
  if (!IsExpanded()) return row;
  const CPoint children = GetChildrenSize();
  return CPoint(std::max(row.x, children.x), Saturate(int64_t{row.y} + children.y));
}

void CListSheetNode::RefreshSubtree(bool now) {
  if (!IsShown()) return;
  if (CListSheet* sheet = GetSheet()) sheet->RefreshNode(this, now);
}

void CListSheetNode::DrawChildren(CListSheet& sheet, CSystemPort& port, CRegion& region,
                                  int32_t top, int32_t bottom, int32_t y, int32_t depth) {
  const int32_t g = GetChildrenSize().y;
  // The whole block lies outside the band: nothing of it is visited.
  if (g < 1 || y >= bottom || int64_t{top} >= int64_t{y} + g) return;
  (void)EnsureLoaded();
  int64_t at = y;
  for (CListSheetSlot* child : fChildren) {
    // Children are stacked downwards, so once one starts at or below the band the later ones do
    // too.
    if (at >= bottom) break;
    const int32_t h = child->GetTotalSize().y;
    if (h > 0 && top < at + h) child->Draw(sheet, port, region, top, bottom, Saturate(at), depth);
    at += h;
  }
}

void CListSheetNode::Draw(CListSheet& sheet, CSystemPort& port, CRegion& region, int32_t top,
                          int32_t bottom, int32_t y, int32_t depth) {
  // The row and the block below it are tested separately, because the row may lie above the band
  // while its children are inside it.
  const int32_t h = GetRowSize().y;
  if (h > 0 && y < bottom && int64_t{top} < int64_t{y} + h)
    CListSheetSlot::Draw(sheet, port, region, top, bottom, y, depth);
  if (IsExpanded())
    DrawChildren(sheet, port, region, top, bottom, Saturate(int64_t{y} + h), depth + 1);
}

CListSheetSlot* CListSheetNode::ChildAt(const CPoint& point, int32_t y, int32_t& top) {
  const int32_t g = GetChildrenSize().y;
  if (g <= 0 || point.y < y || point.y >= int64_t{y} + g) return nullptr;
  (void)EnsureLoaded();
  int64_t at = y;
  for (CListSheetSlot* child : fChildren) {
    if (point.y < at) break;
    const int32_t h = child->GetTotalSize().y;
    if (h > 0 && point.y < at + h) {
      // A local takes the result so that the caller's top is written only on a hit.
      int32_t found = 0;
      if (CListSheetSlot* hit = child->HitTest(point, Saturate(at), found)) {
        top = found;
        return hit;
      }
    }
    at += h;
  }
  return nullptr;
}

CListSheetSlot* CListSheetNode::HitTest(const CPoint& point, int32_t y, int32_t& top) {
  if (CListSheetSlot* row = CListSheetSlot::HitTest(point, y, top)) return row;
  if (!IsExpanded()) return nullptr;
  // The children block starts directly under the row, the same place Draw gives it, so hits agree
  // with what is on screen.
  return ChildAt(point, Saturate(int64_t{y} + GetRowSize().y), top);
}

// ---- CListSheetRoot ----

bool CListSheetRoot::GetChildrenTop(int32_t& top) {
  // Ends the climb for positions. The root's GetTop calls this method, so the inherited version,
  // which calls GetTop, would recurse without end.
  top = fSheet ? fSheet->GetInteriorTop() : 0;
  return fSheet != nullptr;
}

void CListSheetRoot::NotifyParent() {
  // Size changes that climb through expanded nodes end here, as a request to the sheet for a new
  // layout.
  if (fSheet) fSheet->InvalidateLayout();
}

void CListSheetRoot::LoadChildren() {
  if (fSheet) fSheet->LoadRootChildren(*this);
}

}  // namespace Ormund
