/*
 * Draws the outline that follows a dragged tab and turns a drop outside every dock into a float.
 * The outline is built in the dock's coordinates, and the constructor shifts it to the screen. A
 * float is only posted here, and the tab stays in its dock until that event runs.
 */
#include "ormund/lists/tabdock/CTabDrag.h"

#include "ormund/lists/tabdock/CTabDock.h"
#include "ormund/lists/tabdock/CTabEvent.h"
#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/lists/tabdock/CTabPane.h"

namespace Ormund {

namespace {

CRegion Moved(const CRegion& region, int32_t dx, int32_t dy) {
  CRegion out = region;
  out.Offset(dx, dy);
  return out;
}

CRegion RectRegion(const CRect& rect) {
  CRegion out;
  out.SetRect(rect);
  return out;
}

}  // namespace

CRegion TabDragOutline(const CTabPane& tab) {
  const CTabDock* dock = tab.GetTabDock();
  const CRegion& t = tab.GetTabRegion();
  // A pixel stays in inner when the pixels one to its left, two to its right, one above and one
  // below are also in the tab. A tab spanning x 0 to 10 keeps 1 to 8, so the border is two pixels
  // wide on the right and one elsewhere.
  CRegion inner = Moved(t, 1, 0);
  inner.IntersectWith(Moved(t, -2, 0));
  inner.IntersectWith(Moved(t, 0, 1));
  inner.IntersectWith(Moved(t, 0, -1));
  CRegion border;
  border.AssignDifference(t, inner);
  if (!dock) return border;
  CRect f = dock->GetBounds();
  f.bottom -= kTabSplitterHeight;
  CRegion ring;
  ring.AssignDifference(RectRegion(CRect(f.left - 1, f.top - 1, f.right + 1, f.bottom + 1)),
                        RectRegion(f));
  // Drops the part of the tab's border that lies below the bar, so no line crosses the content.
  border -= RectRegion(CRect(f.left - 1, f.top + kTabBarHeight, f.right + 1, f.bottom + 1));
  ring |= border;
  return ring;
}

CTabDrag::CTabDrag(CTabPane* tab, const CPoint& grabOffset)
    : CDrag(tab ? tab->GetTabDock() : nullptr, kTabDragOptions),
      fTab(tab),
      fGrabOffset(grabOffset) {
  CTabDock* dock = tab ? tab->GetTabDock() : nullptr;
  if (!dock) return;
  CRegion outline = TabDragOutline(*tab);
  outline.OffsetByPoint(dock->GetScreenOffset());
  SetFeedbackRegion(outline);
}

CTabDrag::~CTabDrag() = default;

void CTabDrag::OnDropNowhere() {
  CTabDock* dock = fTab ? fTab->GetTabDock() : nullptr;
  CTabHost* host = dock ? dock->GetHost() : nullptr;
  if (!host || !host->AllowsFloating()) return;
  // A drop at (300, 200) with a grab offset of (40, 6) floats the tab at (260, 194).
  const CPoint at = GetCurrentEvent().GetPoint();
  (void)PostTabFloat(fTab, CPoint(at.x - fGrabOffset.x, at.y - fGrabOffset.y));
}

}  // namespace Ormund
