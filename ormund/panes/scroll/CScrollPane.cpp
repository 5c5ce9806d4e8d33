/*
 * Scrolls its content by wheel and drag and keeps the enclosing scroller's bars in step. The
 * constructors look up the scroller and give it this pane's ID, and a later change of the content
 * rectangle asks it to adjust its bars. Wheel and drag handling work out a new position from the
 * current one and hand it to ScrollTo. ScrollChanged passes a scroll on to the supervisor as a
 * message. All drawing is a fill of the damaged region with the background ink.
 */
#include "ormund/panes/scroll/CScrollPane.h"

#include <algorithm>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"

namespace Ormund {

CScrollerLink::~CScrollerLink() = default;

CScrollPane::CScrollPane(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context) {
  // During construction this virtual call reaches CScrollPane's own version; an override in a
  // derived class does not run.
  AttachToScroller();
}

CScrollPane::CScrollPane(CView* parent, const CQelBuildContext& context, const CRect& frame,
                         uint32_t options, uint32_t binding, int32_t boundsWidth,
                         int32_t boundsHeight, CObjID id)
    : CPane(CPaneParent(parent), context, frame, options, binding, boundsWidth, boundsHeight, id) {
  AttachToScroller();
}

CScrollPane::CScrollPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         int32_t boundsWidth, int32_t boundsHeight, CObjID id)
    : CPane(CPaneParent(parent), frame, options, binding, boundsWidth, boundsHeight, id) {
  AttachToScroller();
}

CScrollerLink* CScrollPane::FindScroller(bool searchAncestors) const {
  for (CView* v = GetSuperView(); v; v = v->GetSuperView()) {
    if (auto* scroller = dynamic_cast<CScrollerLink*>(v)) return scroller;
    // Without searchAncestors the loop ends after the direct parent.
    if (!searchAncestors) break;
  }
  return nullptr;
}

void CScrollPane::AttachToScroller() {
  if (CScrollerLink* scroller = FindScroller(true)) scroller->SetScrollPaneID(GetID());
}

void CScrollPane::GetScrollSteps(CPoint& line, CPoint& page) const {
  line = CPoint(16, 16);
  const CRect b = GetBounds();
  // A page keeps 16 pixels of the old view in sight: bounds 200 wide give 184, while bounds 20
  // wide give 16, not 4.
  page = CPoint(std::max(b.Width() - 16, 16), std::max(b.Height() - 16, 16));
}

void CScrollPane::SetContentRect(const CRect& rect, bool invalidate) {
  CPane::SetContentRect(rect, invalidate);
  // The base call comes first so that the scroller reads the new extent. The scroller is looked up
  // afresh, so no pointer to it can go stale.
  if (CScrollerLink* scroller = FindScroller(true)) scroller->AdjustScrollBars();
}

void CScrollPane::ScrollChanged(const CPoint& a, const CPoint& b, const CPoint& c,
                                const CPoint& d) {
  // The message lives on the stack, so a receiver must not keep its address.
  CScrollMessage message(this, GetID(), a, b, c, d);
  (void)PassOtherUp(&message);
}

void CScrollPane::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  if (CDrawTools* tools = CDrawTools::Instance(true))
    if (const CInk* white = tools->GetWhiteInk()) ink = *white;
  if (patternOffset) *patternOffset = CPoint();
}

void CScrollPane::PaintOpaque(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CInk ink;
  GetBackgroundInk(ink, nullptr);
  port->PaintRegion(area.GetRegion(), ink);
}

void CScrollPane::Draw(const CDrawArea& area) { PaintOpaque(area); }
void CScrollPane::DrawInsideContent(const CDrawArea& area) { PaintOpaque(area); }
void CScrollPane::DrawOutsideContent(const CDrawArea& area) { PaintOpaque(area); }

bool CScrollPane::DoWheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) {
  if (!IsViewEnabled() || !IsActive()) return CPane::DoWheelScroll(event, axis, amount);
  // These values count just for an override of GetScrollSteps that leaves them alone.
  CPoint line(1, 1), page(10, 10);
  GetScrollSteps(line, page);
  const CPoint step = (event.GetModifiers().GetFlags() & kModPageScroll) ? page : line;
  CPoint distance(step.x * amount, step.y * amount);
  // The hook may change both the distance and the axis, so the axis is tested after it.
  AdjustWheelScroll(distance, axis, amount, event.GetModifiers());
  const CPoint at = GetScrollPosition();
  // Axis 1 moves sideways, 3 both ways and other values vertically. With a line of 16 and an
  // amount of 3, y grows by 48.
  CPoint to(at.x, at.y + distance.y);
  if (axis == 1) to = CPoint(at.x + distance.x, at.y);
  if (axis == 3) to = CPoint(at.x + distance.x, at.y + distance.y);
  ScrollTo(to, true, false);
  // At the end of the range the turn still counts as handled.
  return true;
}

bool CScrollPane::DoScrollBy(const CMouseEvent& event, const CPoint& distance) {
  if (!IsViewEnabled() || !IsActive() || (distance.x == 0 && distance.y == 0))
    return CPane::DoScrollBy(event, distance);
  const CPoint at = GetScrollPosition();
  ScrollTo(CPoint(at.x + distance.x, at.y + distance.y), true, false);
  return true;
}

namespace {
CPaneBuilder<CScrollPane> gScrollPaneBuilder;
}  // namespace

CPaneBuilder<CScrollPane>& GetScrollPaneBuilder() { return gScrollPaneBuilder; }

CView* CPaneBuilder<CScrollPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CScrollPane(parent, context);
}

}  // namespace Ormund
