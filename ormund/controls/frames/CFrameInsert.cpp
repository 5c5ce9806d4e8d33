/*
 * An insert reserves its strip once, at construction, by raising the parent frame pane's margin on
 * its side. When drawing, it splits its bounds into two regions: its own background away from the
 * children, and a border around the visible children that the parent paints through DrawBehind.
 * The second part needs the port moved into the parent's coordinates.
 */
#include "ormund/controls/frames/CFrameInsert.h"

#include <algorithm>

#include "ormund/controls/frames/CFramePane.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

// Vertical alignment wins: a node that is both top and left goes to the top. A node with neither a
// leading nor a trailing alignment also ends at the top.
int32_t SideFromAlignment(const CQelLayoutRecord& r) {
  if (r.vertical == kLayoutAlignLeading) return kInsertSide_Top;
  if (r.vertical == kLayoutAlignTrailing) return kInsertSide_Bottom;
  if (r.horizontal == kLayoutAlignLeading) return kInsertSide_Left;
  if (r.horizontal == kLayoutAlignTrailing) return kInsertSide_Right;
  return kInsertSide_Top;
}

}  // namespace

CFrameInsert::CFrameInsert(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
            ReadViewOptionsAttribute(context, 0, kView_Target),
            ReadViewBindingAttribute(context, 0), ReadViewBoundsWidthAttribute(context, 0),
            ReadViewBoundsHeightAttribute(context, 0), ReadViewIdAttribute(context)),
      fSide(SideFromAlignment(context.GetLayoutRecord())) {
  WidenParentFrame();
}

CFrameInsert::CFrameInsert(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                           uint32_t binding, int32_t side)
    : CPane(CPaneParent(parent), frame, options | kView_Target, binding, id), fSide(side) {
  WidenParentFrame();
}

CFrameInsert::~CFrameInsert() = default;

// The margin only grows, so several inserts can share a side: with a top margin of 12, an insert
// 20 high raises it to 20 and a later one 16 high leaves it there. Under a parent that is not a
// frame pane nothing happens.
void CFrameInsert::WidenParentFrame() {
  auto* parent = dynamic_cast<CFramePane*>(GetSupervisor());
  if (!parent) return;
  CRect size = parent->GetFrameSize();
  const CRect frame = GetFrame();
  switch (fSide) {
    case kInsertSide_Left:
      size.left = std::max(size.left, frame.Width());
      break;
    case kInsertSide_Right:
      size.right = std::max(size.right, frame.Width());
      break;
    case kInsertSide_Bottom:
      size.bottom = std::max(size.bottom, frame.Height());
      break;
    // Any side value outside the four constants counts as top.
    default:
      size.top = std::max(size.top, frame.Height());
      break;
  }
  parent->SetFrameSize(size);
}

void CFrameInsert::GetDrawRegions(CRegion& own, CRegion& around) const {
  own.SetRect(GetBounds());
  around.SetEmpty();
  for (int32_t i = 0; i < CountChildren(); ++i) {
    const CPane* child = ChildAt(i);
    if (!child->IsVisible()) continue;
    CRect near = child->GetFrame();
    // Negative margins grow the rectangle: a child at 10,10 to 50,30 covers 8,8 to 52,32.
    near.InsetByMargins(CRect(-2, -2, -2, -2));
    around.Unite(CRegion(near));
  }
  // Clipping comes before the subtraction, so the two regions do not overlap and together fill the
  // bounds.
  around.Intersect(own);
  own.Subtract(around);
}

void CFrameInsert::Draw(const CDrawArea& area) {
  CRegion own, around;
  GetDrawRegions(own, around);
  if (own.Intersect(area.GetRegion())) DrawBehind(CDrawArea(area, own));
  auto* parent = dynamic_cast<CPane*>(GetSupervisor());
  CSystemPort* port = area.GetPort();
  if (!parent || !port || !around.Intersect(area.GetRegion())) return;
  // Around the children the strip shows what lies behind the frame pane.
  const CPoint offset = GetSuperOffset();
  // The region and the port origin shift by the same offset, so the same pixels are now named in
  // the parent's coordinates. Shifting only one would paint in the wrong place.
  around.OffsetByPoint(offset);
  // The saver has to be created before SetOrigin, while the port still holds the insert's own
  // origin.
  CPortStateSaver saver(*port);
  CPoint origin;
  port->GetOrigin(origin);
  port->SetOrigin(CPoint(origin.x + offset.x, origin.y + offset.y));
  parent->DrawBehind(CDrawArea(port, around));
}

// ---- Builder ----

namespace {
CPaneBuilder<CFrameInsert> gFrameInsertBuilder;
}  // namespace

CPaneBuilder<CFrameInsert>& FrameInsertBuilder() { return gFrameInsertBuilder; }

CView* CPaneBuilder<CFrameInsert>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CFrameInsert(parent, context);
}

}  // namespace Ormund
