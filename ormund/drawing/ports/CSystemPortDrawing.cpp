// Line, shape, frame, image, scroll and copy operations of the port. The
// variants of each shape family name their tools and hand them to the
// family's general operation. The drawing bodies arrive with the shape
// layer; until then the general operations draw nothing.
#include "ormund/drawing/ports/CSystemPort.h"

namespace Ormund {

// ---- Lines ----

void CSystemPort::DrawLine(int32_t, int32_t, int32_t, int32_t, const CPen&) {}

void CSystemPort::MoveTo(const CPoint& p) { MoveTo(p.x, p.y); }
void CSystemPort::MoveTo(int32_t x, int32_t y) { fPenPosition = CPoint(x, y); }
void CSystemPort::LineTo(const CPoint& p) { LineTo(p.x, p.y); }
void CSystemPort::LineTo(int32_t x, int32_t y) {
  DrawLine(fPenPosition.x, fPenPosition.y, x, y, fPen);
  fPenPosition = CPoint(x, y);
}
void CSystemPort::Line(const CPoint& delta) { Line(delta.x, delta.y); }
void CSystemPort::Line(int32_t dx, int32_t dy) {
  CPoint to(fPenPosition);
  to += CPoint(dx, dy);
  DrawLine(fPenPosition.x, fPenPosition.y, to.x, to.y, fPen);
  fPenPosition = to;
}
void CSystemPort::DrawLineWith(const CPoint& from, const CPoint& to, const CPen& pen) {
  DrawLineWith(from.x, from.y, to.x, to.y, pen);
}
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

void CSystemPort::DrawRect(const CRect& rect, const CInk*, const CPen*, const CInk*) { (void)rect; }
void CSystemPort::PaintRect(const CRect& rect, const CInk& ink) {
  DrawRect(rect, &ink, nullptr, nullptr);
}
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
void CSystemPort::InvertRect(const CRect& rect) { (void)rect; }
void CSystemPort::DrawOval(const CRect& rect, const CInk*, const CPen*, const CInk*) { (void)rect; }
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
void CSystemPort::InvertOval(const CRect& rect) { (void)rect; }
void CSystemPort::DrawRoundRect(const CRect& rect, const CInk*, const CPen*, const CInk*, int32_t,
                                int32_t) {
  (void)rect;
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
  (void)rect;
  (void)cornerWidth;
  (void)cornerHeight;
}
void CSystemPort::DrawRegion(const CRegion& region, const CInk*, const CPen*, const CInk*) {
  (void)region;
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
void CSystemPort::InvertRegion(const CRegion& region) { (void)region; }

// ---- Frames ----

void CSystemPort::PaintFramePieces(const CRect&, const CRect&, const CInk*, const CInk*,
                                   const CInk*, const CInk*, const CInk*, const CInk*, const CInk*,
                                   const CInk*) {}
void CSystemPort::PaintBevel(const CRect&, const CRect&, const CInk*, const CInk*, const CInk*,
                             const CInk*, bool) {}
void CSystemPort::PaintFrameBand(const CRect&, const CRect&, const CInk&) {}

// ---- Images ----

void CSystemPort::DrawIcon(const CIcon&, const CRect&) {}
void CSystemPort::DrawIconAt(const CIcon&, const CPoint&, double, double, RoundingFunction) {}
void CSystemPort::DrawPicture(const CPicture&, const CRect&) {}
void CSystemPort::DrawPictureAt(const CPicture&, const CPoint&, double, double, RoundingFunction) {}
void CSystemPort::DrawPictureWithInk(const CPicture&, const CRect&, const CInk&, bool) {}
void CSystemPort::DrawPictureWithInkAt(const CPicture&, const CPoint&, double, double,
                                       RoundingFunction, const CInk&, bool) {}
void CSystemPort::DrawBitmap(const CBitmap&, const CRect&) {}
void CSystemPort::DrawBitmapAt(const CBitmap&, const CPoint&, double, double, RoundingFunction) {}
void CSystemPort::DrawPixmap(const CPixmap&, const CRect&, const CRect&) {}
void CSystemPort::DrawPixmapWithInk(const CPixmap&, const CRect&, const CRect&, const CInk&, bool) {
}

bool CSystemPort::DrawObject(const CGraphic&) { return false; }
void CSystemPort::Scroll(const CRect&, int32_t, int32_t, CRegion& update) { update.SetEmpty(); }
void CSystemPort::CopyFromPort(CSystemPort&, const CRect&, const CRect&) {}
void CSystemPort::CopyFromPortBuffered(CSystemPort&, const CRect&, const CRect&) {}
void CSystemPort::Flush() {}

}  // namespace Ormund
