/*
 * Derives a border's regions from the pane's rectangle and paints the frame around it. The inner
 * region is the rectangle itself, so ring and interior never overlap; without a pane or port
 * nothing is painted.
 */
#include "ormund/windows/views/CFrameBorder.h"

#include "ormund/drawing/frames/CFrameGraphic.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

CFrameBorder::~CFrameBorder() = default;

void CFrameBorder::GetOuterRegion(CRegion& out, const CRect& rect) {
  out.SetRect(FrameOuterRect(rect, fKind));
}

void CFrameBorder::GetInnerRegion(CRegion& out, const CRect& rect) { out.SetRect(rect); }

// With widths of 2 on each side, 100 by 50 inside 104 by 54 leaves a ring 2 wide.
void CFrameBorder::GetBorderRegion(CRegion& out, const CRect& rect) {
  GetOuterRegion(out, rect);
  out.Subtract(CRegion(rect));
}

void CFrameBorder::DrawBorder(const CRegion& update, const CRect& rect) {
  CPane* pane = GetPane();
  CSystemPort* port = pane ? pane->GetPort() : nullptr;
  if (!port) return;
  const CFrameGraphic graphic(FrameOuterRect(rect, fKind), fKind);
  if (IsGroupFrameKind(fKind)) pane->DrawBehind(CDrawArea(port, update));
  (void)graphic.Draw(*port);  // a frame graphic always draws
}

}  // namespace Ormund
