/*
 * Answers a window port's geometry by putting each question to the current CWindowQueries, so
 * nothing is cached and a moved window reports its new place at once. A failed query becomes a
 * zero rectangle, a zero offset or, for the shape, the plain client rectangle.
 */
#include "ormund/drawing/ports/CWindowPort.h"

#include "ormund/drawing/ports/CWindowQueries.h"

namespace Ormund {

CWindowPort::~CWindowPort() = default;

void CWindowPort::GetBounds(CRect& out) {
  CWindowQueries* queries = GetWindowQueries();
  if (!queries || !queries->GetClientRect(GetHWND(), out)) out = CRect();
}

void CWindowPort::GetLocalBounds(CRect& out) {
  GetBounds(out);
  out += GetOriginPoint();
}

void CWindowPort::GetScreenOffset(CPoint& out) {
  CWindowQueries* queries = GetWindowQueries();
  if (!queries || !queries->GetClientOrigin(GetHWND(), out)) out = CPoint(0, 0);
}

void CWindowPort::Scroll(const CRect& rect, int32_t dx, int32_t dy, CRegion& update) {
  CSystemPort::Scroll(rect, dx, dy, update);
}

void CWindowPort::GetWindowShape(CRegion& out) {
  CRect bounds;
  GetBounds(bounds);
  CWindowQueries* queries = GetWindowQueries();
  const platform::WindowHandle window = GetHWND();
  CRect frame;
  if (!queries || !queries->GetWindowRegion(window, out) ||
      !queries->GetWindowRect(window, frame)) {
    out.SetRect(bounds);
    return;
  }
  // The shape is relative to the window's corner; the port's device
  // coordinates start at the client area's.
  const CPoint client = GetScreenOffsetPoint();
  // With the window's corner at 100, 100 and the client corner at 108, 130, the shape moves by -8,
  // -30.
  out.Offset(frame.left - client.x, frame.top - client.y);
  out.IntersectWith(CRegion(bounds));
}

}  // namespace Ormund
