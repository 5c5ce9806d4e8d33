// Line, shape and frame operations of the port. The variants of each shape
// family name their tools and hand them to the family's general operation,
// which selects the tools through the port's setters and draws in local
// coordinates.
#include "ormund/drawing/ports/CSystemPort.h"

#include <algorithm>
#include <cmath>

#include "ormund/core/CNumeric.h"
#include "ormund/drawing/SystemGeometry.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "platform/ui/blit.h"
#include "platform/ui/paths.h"
#include "platform/ui/shapes.h"

namespace Ormund {

namespace {

// Rounds to the nearest whole number and pins results outside the 32-bit range to its ends. The
// range tests come before the cast because converting a double that does not fit an int32_t is
// undefined in C++. 2.5 gives 3, and 1e12 gives INT32_MAX.
int32_t RoundToInt(double v) {
  const double r = RoundHalfAwayFromZero(v);
  if (r >= double(INT32_MAX)) return INT32_MAX;
  if (r <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(r);
}

// One step further along the line: the last pixel, which the line layer
// leaves out, is then drawn.
platform::Point PushedEnd(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The differences are taken in 64 bits, since two 32-bit coordinates can lie further apart than
  // an int32_t can hold. DrawLine handles the zero-length line itself, so at least one of the two
  // is nonzero here.
  const int64_t dx = int64_t{x2} - x1;
  const int64_t dy = int64_t{y2} - y1;
  if (dx == 0) return {x2, y2 + (dy > 0 ? 1 : -1)};
  if (dy == 0) return {x2 + (dx > 0 ? 1 : -1), y2};
  // The longer axis moves on by one whole pixel and the other follows the slope. A slope of 1 or
  // more steps in y: from (0, 0) to (2, 4) the slope is 2, y becomes 5 and x is 5 / 2 = 2.5,
  // rounded to 3.
  const double s = double(dy) / double(dx);
  if (std::fabs(s) >= 1.0) {
    const int64_t step = dy > 0 ? 1 : -1;
    return {x1 + RoundToInt(double(dy + step) / s), int32_t(y2 + step)};
  }
  // A flatter line steps in x instead: from (0, 0) to (4, 1) the slope is 0.25, x becomes 5 and y
  // is 1.25, rounded to 1.
  const int64_t step = dx > 0 ? 1 : -1;
  return {int32_t(x2 + step), y1 + RoundToInt(s * double(dx + step))};
}

// The closed outline of a rectangle through its right and bottom coordinates.
void RectOutline(platform::DcHandle dc, const CRect& r) {
  (void)platform::MoveToEx(dc, r.left, r.top, nullptr);
  (void)platform::LineTo(dc, r.right, r.top);
  (void)platform::LineTo(dc, r.right, r.bottom);
  (void)platform::LineTo(dc, r.left, r.bottom);
  (void)platform::LineTo(dc, r.left, r.top);
}

}  // namespace

// ---- Lines ----

void CSystemPort::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPen& pen) {
  // Three cases follow: a dot, a thin line and a line widened through a path. None of them moves
  // fPenPosition; LineTo, Line and DrawLineWith do that after this call.
  const platform::DcHandle dc = GetDC();
  if (x1 == x2 && y1 == y2) {
    // A dot of the pen's size, centred on the point.
    const int32_t w = pen.GetWidth();
    const int32_t h = pen.GetHeight();
    // The integer division gives the spare pixel of an even size to the left and top: a width of 4
    // at x = 10 covers 8 to 11, a width of 3 covers 9 to 11. FillRect leaves out its right and
    // bottom edges, so left + w fills exactly w columns.
    const int32_t left = x1 - w / 2;
    const int32_t top = y1 - h / 2;
    SetPen(pen);
    (void)platform::FillRect(dc, platform::Rect{left, top, left + w, top + h}, pen.GetBrush());
    return;
  }
  SetPen(pen);
  // A thin line is stroked by the line layer and so needs the pushed end. The path below is given
  // the true end point, because the widened outline already reaches past it through the cap.
  if (pen.IsThin()) {
    const platform::Point end = PushedEnd(x1, y1, x2, y2);
    (void)platform::MoveToEx(dc, x1, y1, nullptr);
    (void)platform::LineTo(dc, end.x, end.y);
    return;
  }
  // Widened by the pen: square caps, mitred joins, filled with its brush.
  (void)platform::BeginPath(dc);
  (void)platform::MoveToEx(dc, x1, y1, nullptr);
  (void)platform::LineTo(dc, x2, y2);
  (void)platform::EndPath(dc);
  (void)platform::WidenPath(dc);
  (void)platform::FillPath(dc);
}

void CSystemPort::MoveTo(const CPoint& p) { MoveTo(p.x, p.y); }
// Only the kept position changes; nothing reaches the DC. DrawLine sets the DC's own position
// whenever it needs it, so the two need not agree.
void CSystemPort::MoveTo(int32_t x, int32_t y) { fPenPosition = CPoint(x, y); }
void CSystemPort::LineTo(const CPoint& p) { LineTo(p.x, p.y); }
void CSystemPort::LineTo(int32_t x, int32_t y) {
  // The line is drawn before the position is updated, because the old position is its starting
  // point.
  DrawLine(fPenPosition.x, fPenPosition.y, x, y, fPen);
  fPenPosition = CPoint(x, y);
}
void CSystemPort::Line(const CPoint& delta) { Line(delta.x, delta.y); }
void CSystemPort::Line(int32_t dx, int32_t dy) {
  // The move is relative to the kept position: from (10, 10), Line(5, -3) draws to (15, 7) and
  // leaves the position there.
  CPoint to(fPenPosition);
  to += CPoint(dx, dy);
  DrawLine(fPenPosition.x, fPenPosition.y, to.x, to.y, fPen);
  fPenPosition = to;
}
void CSystemPort::DrawLineWith(const CPoint& from, const CPoint& to, const CPen& pen) {
  DrawLineWith(from.x, from.y, to.x, to.y, pen);
}
// The start comes from the arguments and the former pen position is ignored. The end becomes the
// new position, so a following LineTo continues from it.
void CSystemPort::DrawLineWith(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPen& pen) {
  DrawLine(x1, y1, x2, y2, pen);
  fPenPosition = CPoint(x2, y2);
}
void CSystemPort::DrawLineWith(const CPoint& from, const CPoint& to) {
  DrawLineWith(from.x, from.y, to.x, to.y);
}
void CSystemPort::DrawLineWith(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawLineWith(x1, y1, x2, y2, fPen);
}

// ---- Shape families ----

void CSystemPort::PaintArea(const CRect& rect, const CInk& ink) {
  // A copying ink fills directly; any other mode goes through a region so
  // that the ink's mix applies.
  if (ink.GetMode() == 0) {
    (void)platform::FillRect(GetDC(), ToSystemRect(rect), ink.GetBrush());
    return;
  }
  // PaintRgn takes no brush argument and uses the one selected in the DC, so the caller must have
  // selected the ink first. DrawRect does so through SetFillInk or SetBackInk just before it calls
  // here.
  const CRegion area(rect);
  (void)platform::PaintRgn(GetDC(), area.GetHandle());
}

void CSystemPort::DrawRect(const CRect& rect, const CInk* fill, const CPen* pen, const CInk* back) {
  const platform::DcHandle dc = GetDC();
  // The first matching case wins: fill with pen, fill alone, pen alone, and the back ink only when
  // both others are null. With no tool at all nothing is drawn.
  if (fill && pen) {
    SetFillInkAndPen(*fill, *pen);
    (void)platform::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  } else if (fill) {
    SetFillInk(*fill);
    PaintArea(rect, *fill);
  } else if (pen) {
    SetPen(*pen);
    // A thin frame on (0, 0, 10, 10) touches column 10 and row 10. LineTo omits the last pixel of
    // each segment, but the following segment starts on that pixel, and the closing corner was
    // already drawn by the first one.
    if (pen->IsThin()) {
      RectOutline(dc, rect);
    } else {
      (void)platform::BeginPath(dc);
      // Inside the path bracket the same calls record the outline instead of drawing it. WidenPath
      // then turns it into the area the selected pen would cover, which is why SetPen has to come
      // first.
      RectOutline(dc, rect);
      (void)platform::EndPath(dc);
      (void)platform::WidenPath(dc);
      (void)platform::FillPath(dc);
    }
  } else if (back) {
    SetBackInk(*back);
    PaintArea(rect, *back);
  }
}
// The ink passes through SetFillInk on its way, so it becomes the port's kept fill ink and a later
// PaintRect without an ink paints with it.
void CSystemPort::PaintRect(const CRect& rect, const CInk& ink) {
  DrawRect(rect, &ink, nullptr, nullptr);
}
// The variants without tools pass the address of the port's own field, so the setter is handed the
// very object it keeps. Any change to the setters must still allow for that.
void CSystemPort::PaintRect(const CRect& rect) { DrawRect(rect, &fFillInk, nullptr, nullptr); }
void CSystemPort::FrameRect(const CRect& rect, const CPen& pen) {
  DrawRect(rect, nullptr, &pen, nullptr);
}
void CSystemPort::FrameRect(const CRect& rect) { DrawRect(rect, nullptr, &fPen, nullptr); }
void CSystemPort::PaintFrameRect(const CRect& rect, const CInk& ink, const CPen& pen) {
  DrawRect(rect, &ink, &pen, nullptr);
}
void CSystemPort::PaintFrameRect(const CRect& rect) { DrawRect(rect, &fFillInk, &fPen, nullptr); }
void CSystemPort::EraseRect(const CRect& rect, const CInk& ink) {
  DrawRect(rect, nullptr, nullptr, &ink);
}
void CSystemPort::EraseRect(const CRect& rect) { DrawRect(rect, nullptr, nullptr, &fBackInk); }
// The inverting ink takes the place of the fill and so goes through SetFillInk as well. If
// InvertInk gives null, DrawRect finds no tool and draws nothing.
void CSystemPort::InvertRect(const CRect& rect) { DrawRect(rect, InvertInk(), nullptr, nullptr); }

bool CSystemPort::SelectShapeTools(const CInk* fill, const CPen* pen, const CInk* back) {
  // The order matches the cases in DrawRect: fill and pen together come before either alone, and
  // the back ink counts only when both are null.
  if (fill && pen)
    SetFillInkAndPen(*fill, *pen);
  else if (fill)
    SetFillInk(*fill);
  else if (pen)
    SetPen(*pen);
  else if (back)
    SetBackInk(*back);
  else
    return false;
  return true;
}

void CSystemPort::DrawOval(const CRect& rect, const CInk* fill, const CPen* pen, const CInk* back) {
  // Ellipse draws with whatever the DC has selected. Without this exit, a call with no tools would
  // paint an oval in the tools left over from earlier drawing.
  if (!SelectShapeTools(fill, pen, back)) return;
  // A thin pen draws on the box's edges; everything else reaches one pixel
  // further up and left.
  const int32_t grow = pen && pen->IsThin() ? 0 : 1;
  (void)platform::Ellipse(GetDC(), rect.left - grow, rect.top - grow, rect.right, rect.bottom);
}
void CSystemPort::PaintOval(const CRect& rect, const CInk& ink) {
  DrawOval(rect, &ink, nullptr, nullptr);
}
void CSystemPort::PaintOval(const CRect& rect) { DrawOval(rect, &fFillInk, nullptr, nullptr); }
void CSystemPort::FrameOval(const CRect& rect, const CPen& pen) {
  DrawOval(rect, nullptr, &pen, nullptr);
}
void CSystemPort::FrameOval(const CRect& rect) { DrawOval(rect, nullptr, &fPen, nullptr); }
void CSystemPort::PaintFrameOval(const CRect& rect, const CInk& ink, const CPen& pen) {
  DrawOval(rect, &ink, &pen, nullptr);
}
void CSystemPort::PaintFrameOval(const CRect& rect) { DrawOval(rect, &fFillInk, &fPen, nullptr); }
void CSystemPort::EraseOval(const CRect& rect, const CInk& ink) {
  DrawOval(rect, nullptr, nullptr, &ink);
}
void CSystemPort::EraseOval(const CRect& rect) { DrawOval(rect, nullptr, nullptr, &fBackInk); }
void CSystemPort::InvertOval(const CRect& rect) { DrawOval(rect, InvertInk(), nullptr, nullptr); }
void CSystemPort::DrawRoundRect(const CRect& rect, const CInk* fill, const CPen* pen,
                                const CInk* back, int32_t cornerWidth, int32_t cornerHeight) {
  // A negative corner width counts as 0, and a negative height means the same as the width. The
  // platform is then given one less of each, never below 0: corners of (8, -1) become 8 by 8 here
  // and reach RoundRect as 7 by 7.
  const int32_t w = std::max(cornerWidth, 0);
  const int32_t h = cornerHeight < 0 ? w : cornerHeight;
  if (!SelectShapeTools(fill, pen, back)) return;
  (void)platform::RoundRect(GetDC(), rect.left, rect.top, rect.right, rect.bottom,
                            std::max(w - 1, 0), std::max(h - 1, 0));
}
void CSystemPort::PaintRoundRect(const CRect& rect, const CInk& ink, int32_t cornerWidth,
                                 int32_t cornerHeight) {
  DrawRoundRect(rect, &ink, nullptr, nullptr, cornerWidth, cornerHeight);
}
void CSystemPort::PaintRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight) {
  DrawRoundRect(rect, &fFillInk, nullptr, nullptr, cornerWidth, cornerHeight);
}
void CSystemPort::FrameRoundRect(const CRect& rect, const CPen& pen, int32_t cornerWidth,
                                 int32_t cornerHeight) {
  DrawRoundRect(rect, nullptr, &pen, nullptr, cornerWidth, cornerHeight);
}
void CSystemPort::FrameRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight) {
  DrawRoundRect(rect, nullptr, &fPen, nullptr, cornerWidth, cornerHeight);
}
void CSystemPort::PaintFrameRoundRect(const CRect& rect, const CInk& ink, const CPen& pen,
                                      int32_t cornerWidth, int32_t cornerHeight) {
  DrawRoundRect(rect, &ink, &pen, nullptr, cornerWidth, cornerHeight);
}
void CSystemPort::PaintFrameRoundRect(const CRect& rect, int32_t cornerWidth,
                                      int32_t cornerHeight) {
  DrawRoundRect(rect, &fFillInk, &fPen, nullptr, cornerWidth, cornerHeight);
}
void CSystemPort::EraseRoundRect(const CRect& rect, const CInk& ink, int32_t cornerWidth,
                                 int32_t cornerHeight) {
  DrawRoundRect(rect, nullptr, nullptr, &ink, cornerWidth, cornerHeight);
}
void CSystemPort::EraseRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight) {
  DrawRoundRect(rect, nullptr, nullptr, &fBackInk, cornerWidth, cornerHeight);
}
void CSystemPort::InvertRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight) {
  DrawRoundRect(rect, InvertInk(), nullptr, nullptr, cornerWidth, cornerHeight);
}
void CSystemPort::DrawRegion(const CRegion& region, const CInk* fill, const CPen* pen,
                             const CInk* back) {
  const platform::DcHandle dc = GetDC();
  // Regions always paint through the ink's mix, whatever its mode.
  if (fill) {
    SetFillInk(*fill);
    (void)platform::PaintRgn(dc, region.GetHandle());
  }
  // Fill and pen are two separate steps for regions. The frame must come second, because FrameRgn
  // draws inside the region's edge and a later fill would cover it.
  if (pen) {
    SetPen(*pen);
    (void)platform::FrameRgn(dc, region.GetHandle(), pen->GetBrush(), pen->GetWidth(),
                             pen->GetHeight());
  }
  if (!fill && !pen && back) {
    SetBackInk(*back);
    (void)platform::PaintRgn(dc, region.GetHandle());
  }
}
void CSystemPort::PaintRegion(const CRegion& region, const CInk& ink) {
  DrawRegion(region, &ink, nullptr, nullptr);
}
void CSystemPort::PaintRegion(const CRegion& region) {
  DrawRegion(region, &fFillInk, nullptr, nullptr);
}
void CSystemPort::FrameRegion(const CRegion& region, const CPen& pen) {
  DrawRegion(region, nullptr, &pen, nullptr);
}
void CSystemPort::FrameRegion(const CRegion& region) {
  DrawRegion(region, nullptr, &fPen, nullptr);
}
void CSystemPort::PaintFrameRegion(const CRegion& region, const CInk& ink, const CPen& pen) {
  DrawRegion(region, &ink, &pen, nullptr);
}
void CSystemPort::PaintFrameRegion(const CRegion& region) {
  DrawRegion(region, &fFillInk, &fPen, nullptr);
}
void CSystemPort::EraseRegion(const CRegion& region, const CInk& ink) {
  DrawRegion(region, nullptr, nullptr, &ink);
}
void CSystemPort::EraseRegion(const CRegion& region) {
  DrawRegion(region, nullptr, nullptr, &fBackInk);
}
void CSystemPort::InvertRegion(const CRegion& region) {
  DrawRegion(region, InvertInk(), nullptr, nullptr);
}

const CInk* CSystemPort::InvertInk() { return CDrawTools::Instance(true)->GetInvertInk(); }

// ---- Frames ----

namespace {

// The margins are distances inward from each edge, not a rectangle in the port's coordinates: (0,
// 0, 100, 50) with margins (2, 3, 4, 5) gives (2, 3, 96, 45).
CRect InnerRect(const CRect& o, const CRect& m) {
  return CRect(o.left + m.left, o.top + m.top, o.right - m.right, o.bottom - m.bottom);
}

}  // namespace

void CSystemPort::PaintFramePieces(const CRect& o, const CRect& margins, const CInk* left,
                                   const CInk* topLeft, const CInk* top, const CInk* topRight,
                                   const CInk* right, const CInk* bottomRight, const CInk* bottom,
                                   const CInk* bottomLeft) {
  const CRect i = InnerRect(o, margins);
  // The eight pieces meet without overlapping: the sides span only the inner height or width and
  // the corners take the rest. For (0, 0, 10, 10) with margins of 2, the left piece is (0, 2, 2,
  // 8) and the top left one (0, 0, 2, 2). No pixel is painted twice, which matters for an ink that
  // mixes with what is already there.
  const struct {
    const CInk* ink;
    CRect piece;
  } pieces[] = {
      {left, CRect(o.left, i.top, i.left, i.bottom)},
      {topLeft, CRect(o.left, o.top, i.left, i.top)},
      {top, CRect(i.left, o.top, i.right, i.top)},
      {topRight, CRect(i.right, o.top, o.right, i.top)},
      {right, CRect(i.right, i.top, o.right, i.bottom)},
      {bottomRight, CRect(i.right, i.bottom, o.right, o.bottom)},
      {bottom, CRect(i.left, i.bottom, i.right, o.bottom)},
      {bottomLeft, CRect(o.left, i.bottom, i.left, o.bottom)},
  };
  // A null ink leaves its piece untouched, so a caller can paint just some sides or corners.
  for (const auto& p : pieces)
    if (p.ink) PaintRect(p.piece, *p.ink);
}

void CSystemPort::PaintBevel(const CRect& o, const CRect& margins, const CInk* left,
                             const CInk* top, const CInk* right, const CInk* bottom,
                             bool topLeftWins) {
  const CRect i = InnerRect(o, margins);
  // Each band runs the full length of its side, so neighbouring bands overlap in the corner
  // squares.
  const CRect leftBand(o.left, o.top, i.left, o.bottom);
  const CRect topBand(o.left, o.top, o.right, i.top);
  const CRect rightBand(i.right, o.top, o.right, o.bottom);
  const CRect bottomBand(o.left, i.bottom, o.right, o.bottom);
  // The bands painted last cover the corners.
  if (topLeftWins) {
    // Left ends up with both left corners, top with the top right one and right with the bottom
    // right one. A corner whose later band is null stays with the other band.
    if (bottom) PaintRect(bottomBand, *bottom);
    if (right) PaintRect(rightBand, *right);
    if (top) PaintRect(topBand, *top);
    if (left) PaintRect(leftBand, *left);
  } else {
    // Here right gets both right corners, bottom the bottom left one and left the top left one.
    if (top) PaintRect(topBand, *top);
    if (left) PaintRect(leftBand, *left);
    if (bottom) PaintRect(bottomBand, *bottom);
    if (right) PaintRect(rightBand, *right);
  }
}

void CSystemPort::PaintFrameBand(const CRect& outer, const CRect& margins, const CInk& ink) {
  CRegion band;
  // As a single region the band has no overlapping corners, so a mixing ink touches each pixel
  // once.
  band.SetFrame(outer, InnerRect(outer, margins));
  PaintRegion(band, ink);
}

}  // namespace Ormund
