// Resize following, extent, scrolling, invalidation and drawing of CView.
#include "ormund/windows/views/CView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

namespace {

// One axis of following the supervisor. lo/hi are the frame's edges, w the
// size; e* the new enclosing edges; d* the supervisor's edge deltas.
void FollowAxis(bool center, bool sizeable, bool bindLo, bool bindHi, int32_t eLo, int32_t eHi,
                int32_t dLo, int32_t dHi, int32_t& lo, int32_t& hi, int32_t w) {
  if (center) {
    // A centred axis hangs on the middle of the enclosing edges, which are taken as already
    // resized. Subtracting the deltas gives the old edges, so the growth of each half can be
    // measured: 0..80 widened to 0..100 moves the middle from 40 to 50 and gives gLo = gHi = 10.
    int32_t c = (eLo + eHi) / 2;
    if (sizeable) {
      int32_t oLo = eLo - dLo, oHi = eHi - dHi;
      int32_t oC = (oLo + oHi) / 2;
      int32_t gLo = (c - eLo) - (oC - oLo);
      int32_t gHi = (eHi - c) - (oHi - oC);
      // With bindLo the high edge sits on the middle and the size grows by the low half's growth
      // alone: in the example a width of 30 becomes 40 and the frame spans 10..50. w is a by-value
      // copy, so the caller's size does not change.
      if (bindLo) {
        w += gLo;
        hi = c;
        lo = c - w;
      } else if (bindHi) {
        w += gHi;
        lo = c;
        hi = c + w;
      } else {
        w += gLo + gHi;
        lo = c - w / 2;
        hi = lo + w;
      }
    } else if (bindLo) {
      hi = c;
      lo = c - w;
    } else if (bindHi) {
      lo = c;
      hi = c + w;
    } else {
      // The halving truncates, so hi comes from lo plus w and not from the middle. A width of 31
      // around 50 gives 35..66 and keeps its size.
      lo = c - w / 2;
      hi = lo + w;
    }
    return;
  }
  if (sizeable) {
    if (bindLo) {
      lo += dLo;
    } else {
      // With neither edge bound, both frame edges follow their own supervisor edge and the margins
      // stay: 10..90 with dHi = 20 becomes 10..110.
      hi += dHi;
      if (!bindHi) lo += dLo;
    }
  } else if (bindLo) {
    // Both edges take the same delta, so the frame moves without changing size. An unbound,
    // unsizeable axis falls through and stays put.
    lo += dLo;
    hi += dLo;
  } else if (bindHi) {
    lo += dHi;
    hi += dHi;
  }
}

// One axis of the extent; returns the correction of the bounds (or, with
// big coordinates, of extent and content) to keep the bounds inside.
void ExtentAxis(bool scrollable, bool limitLo, bool limitHi, bool big, int32_t& bLo, int32_t& bHi,
                int32_t& cLo, int32_t& cHi, int32_t& eLo, int32_t& eHi) {
  // Without scrolling the bounds rule: content and extent are overwritten with them, whatever
  // content rectangle was set before.
  if (!scrollable) {
    cLo = eLo = bLo;
    cHi = eHi = bHi;
    return;
  }
  // The extent is at least as wide as the bounds. Content that is too narrow gets padded on the
  // side away from its limit, or equally on both sides: content 0..60 in bounds 100 wide gives an
  // extent of -20..80.
  int32_t bw = bHi - bLo, cw = cHi - cLo;
  if (cw >= bw) {
    eLo = cLo;
    eHi = cHi;
  } else if (limitLo) {
    eLo = cLo;
    eHi = eLo + bw;
  } else if (limitHi) {
    eHi = cHi;
    eLo = eHi - bw;
  } else {
    eLo = cLo - (bw - cw) / 2;
    eHi = eLo + bw;
  }
  // One side per call.
  int32_t shift = 0;
  // Since the extent is no narrower than the bounds, they can stick out at one end at most. An
  // extent of 0..300 with bounds 250..350 gives a shift of -50.
  if (bLo < eLo)
    shift = eLo - bLo;
  else if (eHi < bHi)
    shift = eHi - bHi;
  if (!shift) return;
  // Big coordinates hold the bounds still and slide extent and content the opposite way, here to
  // 50..350; otherwise the bounds move to 200..300. The relative position is the same either way.
  if (big) {
    eLo -= shift;
    eHi -= shift;
    cLo -= shift;
    cHi -= shift;
  } else {
    bLo += shift;
    bHi += shift;
  }
}

}  // namespace

// Takes edge deltas of the supervisor's content, not an offset, and turns them into edge deltas of
// this view's own frame, axis by axis. It does not invalidate, unlike AdjustFrameBy.
void CView::AdjustToParentResize(const CRect& d) {
  int32_t w = fBounds.Width(), h = fBounds.Height();
  CRect oldFrame(fLocation.x, fLocation.y, fLocation.x + w, fLocation.y + h);
  CRect frame = oldFrame;
  CRect e;
  // FollowAxis reads the enclosing edges just for a centred axis, so the default rectangle is
  // enough otherwise.
  if (fBinding & (kBind_XCenter | kBind_YCenter)) GetEnclosingRect(e);
  FollowAxis(fBinding & kBind_XCenter, fBinding & kBind_XSizeable, fBinding & kBind_Left,
             fBinding & kBind_Right, e.left, e.right, d.left, d.right, frame.left, frame.right, w);
  FollowAxis(fBinding & kBind_YCenter, fBinding & kBind_YSizeable, fBinding & kBind_Top,
             fBinding & kBind_Bottom, e.top, e.bottom, d.top, d.bottom, frame.top, frame.bottom, h);
  CRect fd(frame.left - oldFrame.left, frame.top - oldFrame.top, frame.right - oldFrame.right,
           frame.bottom - oldFrame.bottom);
  // The location has to move first: ApplyFrameEdgeDeltas does not touch it, and rebuilds
  // port-coordinate bounds from it.
  fLocation.x += fd.left;
  fLocation.y += fd.top;
  ApplyFrameEdgeDeltas(fd);
}

// Brings bounds, extent, content and children in line with a frame whose edges moved by d.
// fLocation must already hold the new position, while fBounds must still have the old size.
void CView::ApplyFrameEdgeDeltas(const CRect& d) {
  CRect oldContent = fContent;
  if (fBinding & kBind_PortCoordinates) {
    int32_t w = fBounds.Width() + d.right - d.left;
    int32_t h = fBounds.Height() + d.bottom - d.top;
    CPoint at = fLocation;
    if (CView* super = GetSuperView()) at += super->GetContextOffset();
    fBounds = CRect(at.x, at.y, at.x + w, at.y + h);
  } else {
    // In each case the size changes by dHi - dLo; the pins choose which coordinates stay. For
    // bounds 0..100 and dHi = 20, the high pin alone gives -20..100 and the other cases give
    // 0..120. A pure move by 10 shifts the coordinates to 10..110 with both pins and leaves them
    // alone otherwise.
    auto axis = [](uint32_t binding, uint32_t pinLo, uint32_t pinHi, int32_t dLo, int32_t dHi,
                   int32_t& lo, int32_t& hi) {
      if ((binding & pinLo) && (binding & pinHi)) {
        lo += dLo;
        hi += dHi;
      } else if (binding & pinHi) {
        lo += dLo - dHi;
      } else {
        hi += dHi - dLo;
      }
    };
    axis(fBinding, kBind_PinLeft, kBind_PinRight, d.left, d.right, fBounds.left, fBounds.right);
    axis(fBinding, kBind_PinTop, kBind_PinBottom, d.top, d.bottom, fBounds.top, fBounds.bottom);
  }
  // The extent comes before the children because it may rewrite fContent, for instance on an axis
  // that does not scroll. The content was saved at the top so that the children get the full
  // change.
  AdjustExtent();
  ContentChanged(oldContent);
}

// The axes are independent. Either may alter fContent, so a caller that has to tell the children
// must save the old content before calling this.
void CView::AdjustExtent() {
  bool big = fFlags & kViewBigCoordinates;
  ExtentAxis(fBinding & kBind_XScrollable, fBinding & kBind_LimitLeft, fBinding & kBind_LimitRight,
             big, fBounds.left, fBounds.right, fContent.left, fContent.right, fExtent.left,
             fExtent.right);
  ExtentAxis(fBinding & kBind_YScrollable, fBinding & kBind_LimitTop, fBinding & kBind_LimitBottom,
             big, fBounds.top, fBounds.bottom, fContent.top, fContent.bottom, fExtent.top,
             fExtent.bottom);
}

// Children follow the content rectangle and not the frame, so a frame change that leaves the
// content alone hands them zero deltas. They are still called then. A scroll in big coordinates
// arrives here as equal deltas on opposite edges.
void CView::ContentChanged(const CRect& old) {
  CRect d(fContent.left - old.left, fContent.top - old.top, fContent.right - old.right,
          fContent.bottom - old.bottom);
  AdjustChildrenToResize(d);
}

void CView::AdjustChildrenToResize(const CRect& d) {
  for (CPane* c : fChildren) c->AdjustToParentResize(d);
}

CRect CView::GetFrame() const {
  return CRect(fLocation.x, fLocation.y, fLocation.x + fBounds.Width(),
               fLocation.y + fBounds.Height());
}

// The area is invalidated twice, at the old place and at the new one, as both need repainting
// after a move. Equal left and right deltas move the frame; unequal ones resize it.
void CView::AdjustFrameBy(const CRect& d) {
  if (!d.left && !d.top && !d.right && !d.bottom) return;
  bool visible = IsVisible();
  if (visible) InvalidateAll();
  fLocation.x += d.left;
  fLocation.y += d.top;
  ApplyFrameEdgeDeltas(d);
  if (visible) InvalidateAll();
}

// A frame of 10..110 set to 20..140 gives deltas of 10 and 30, hence a width of 100 + 30 - 10 =
// 120.
void CView::SetFrame(const CRect& r) {
  CRect f = GetFrame();
  AdjustFrameBy(CRect(r.left - f.left, r.top - f.top, r.right - f.right, r.bottom - f.bottom));
}

void CView::SetFrameSize(int32_t width, int32_t height) {
  AdjustFrameBy(CRect(0, 0, width - fBounds.Width(), height - fBounds.Height()));
}

void CView::SetContentRect(const CRect& r, bool invalidate) {
  // Big coordinates keep the content's corner where it is; otherwise the
  // bounds stay and the content takes the rectangle's edges.
  CPoint anchor(fBounds.left, fBounds.top);
  // With content.left at -50, bounds.left at 0 and r.left at 0 the anchor is 50, and
  // PlaceContentRect puts the content back at 0 + (0 - 50) = -50.
  if (fFlags & kViewBigCoordinates)
    anchor = CPoint(r.left + fBounds.left - fContent.left, r.top + fBounds.top - fContent.top);
  PlaceContentRect(
      r, anchor, 0, 0, [](double v) { return std::floor(v); }, invalidate);
}

// Places the content so that the anchor, a point in r's coordinates, lands at the fraction fx, fy
// of the bounds. An anchor of 500 with width 200 and fx 0.5 asks for a left edge of 400. Without a
// rounding function the cast truncates towards zero.
void CView::PlaceContentRect(const CRect& r, const CPoint& anchor, double fx, double fy,
                             double (*round)(double), bool invalidate) {
  const int32_t w = fBounds.Width(), h = fBounds.Height();
  auto offset = [round](int32_t size, double fraction) {
    double v = size * fraction;
    return static_cast<int32_t>(round ? round(v) : v);
  };
  const int32_t left = anchor.x - offset(w, fx);
  const int32_t top = anchor.y - offset(h, fy);
  if (invalidate && IsVisible()) Invalidate();
  CRect old = fContent;
  const bool big = fFlags & kViewBigCoordinates;
  if (IsXScrollable()) {
    // In the example the bounds become 400..600, or with big coordinates they stay at 0..200 and
    // content starting at 0 is put at -400.
    if (big) {
      fContent.left = fBounds.left + (r.left - left);
      fContent.right = fContent.left + r.Width();
    } else {
      fContent.left = r.left;
      fContent.right = r.right;
      fBounds.left = left;
      fBounds.right = left + w;
    }
  }
  if (IsYScrollable()) {
    if (big) {
      fContent.top = fBounds.top + (r.top - top);
      fContent.bottom = fContent.top + r.Height();
    } else {
      fContent.top = r.top;
      fContent.bottom = r.bottom;
      fBounds.top = top;
      fBounds.bottom = top + h;
    }
  }
  // An anchor near an end can ask for more than there is. Here the bounds are pulled back:
  // 400..600 over content 0..500 ends up as 300..500. Axes that do not scroll get their content
  // reset to the bounds.
  AdjustExtent();
  ContentChanged(old);
}

// Positions count from the extent's top-left corner, not from the content's or from coordinate
// zero, so the valid range on each axis is 0 to GetMaxScroll.
void CView::ConstrainScrollPosition(CPoint& p) const {
  CPoint max = GetMaxScroll();
  if (p.x < 0)
    p.x = 0;
  else if (p.x > max.x)
    p.x = max.x;
  if (p.y < 0)
    p.y = 0;
  else if (p.y > max.y)
    p.y = max.y;
}

// Jumps without moving pixels and without calling NotifyScroll, ScrollChanged or AfterScroll; a
// visible view is simply invalidated as a whole. Use ScrollTo when those calls are needed.
void CView::SetScrollPosition(const CPoint& position) {
  CPoint p = position;
  ConstrainScrollPosition(p);
  CPoint current = GetScrollPosition();
  if (p == current) return;
  CRect old = fContent;
  if (fFlags & kViewBigCoordinates) {
    CPoint d(current.x - p.x, current.y - p.y);
    fExtent.Offset(d.x, d.y);
    fContent.Offset(d.x, d.y);
  } else {
    fBounds.Offset(fExtent.left + p.x - fBounds.left, fExtent.top + p.y - fBounds.top);
  }
  ContentChanged(old);
  if (IsVisible()) Invalidate();
}

// The position is clamped here because ScrollBy applies its deltas unchecked. If clamping leaves
// the current position, ScrollBy returns at once and nobody is notified.
void CView::ScrollTo(const CPoint& position, bool notify, bool usePortState) {
  CPoint p = position;
  ConstrainScrollPosition(p);
  CPoint current = GetScrollPosition();
  ScrollBy(p.x - current.x, p.y - current.y, notify, usePortState);
}

bool CView::AnyWantsUpdateAfterScroll(int32_t dx, int32_t dy) {
  if (WantsUpdateAfterScroll(dx, dy)) return true;
  for (CPane* c : fChildren)
    if (c->AnyWantsUpdateAfterScroll(dx, dy)) return true;
  return false;
}

// Runs before the coordinates change, so hooks still see the old ones. The view goes first, then
// its children from last to first.
void CView::NotifyScroll(int32_t dx, int32_t dy) {
  ScrollingHook(dx, dy);
  for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) (*it)->NotifyScroll(dx, dy);
}

// A positive delta shows what lies further right or down, so the pixels move by -dx, -dy. The
// order is fixed: notify, move pixels, move coordinates, adjust children, draw what was exposed.
// Out-of-range deltas are not corrected here, so callers must pass ones that fit.
void CView::ScrollBy(int32_t dx, int32_t dy, bool notify, bool usePortState) {
  if (!dx && !dy) return;
  CRect oldContent = fContent;
  bool big = fFlags & kViewBigCoordinates;
  auto moveCoordinates = [&] {
    if (big) {
      fExtent.Offset(-dx, -dy);
      fContent.Offset(-dx, -dy);
    } else {
      fBounds.Offset(dx, dy);
    }
  };
  bool visible = IsVisible() && fPort && fContext;
  if (!visible) {
    NotifyScroll(dx, dy);
    moveCoordinates();
    ContentChanged(oldContent);
  } else {
    CSystemPort& port = *fPort;
    CPortStateSaver saver(port);
    CPoint origin;
    CRegion clip;
    // With usePortState the caller's current origin and clip limit the scroll. Otherwise the
    // view's own are worked out and set on the port; the saver puts the old state back.
    if (usePortState) {
      port.SaveOriginAndClip(origin, clip);
    } else {
      origin = GetDrawOrigin();
      GetRegion(clip);
      port.RestoreOriginAndClip(origin, clip);
    }
    NotifyScroll(dx, dy);
    CRegion area(clip);
    AdjustScrollRegion(area, dx, dy);
    CRect r = area.GetBoundsRect();
    CRegion exposed(area);
    exposed.OffsetByNegatedPoint(origin);
    // Shifting pixels pays only while some of them remain in the box. With a box 200 wide, dx =
    // 200 leaves nothing to reuse and everything is redrawn.
    bool movePixels =
        !(fFlags & kViewEntireScroll) && std::abs(dx) < r.Width() && std::abs(dy) < r.Height();
    CRegion top, side, bottom;
    if (movePixels) {
      CRegion contextArea(area);
      LocalRegionToContext(contextArea);
      // Pending updates must be painted before the shift. Otherwise stale pixels would be carried
      // to a place that is not marked for updating.
      fContext->UpdateRegionNow(contextArea);
      // The update may have drawn through this port, so origin and clip are set again, now
      // narrowed to the area.
      port.RestoreOriginAndClip(origin, area);
      port.Scroll(r, -dx, -dy, exposed);
      // Splits the exposed part into plain strips. For a box of 200 by 100 with dx = 10 and dy =
      // 20, the bottom strip is 0..200 by 80..100 and the side strip 190..200 by 0..80, so the
      // corner is drawn once. Whatever else was exposed stays in the remainder.
      if (fFlags & kViewChunkyScroll) {
        CRect vs;
        if (dx > 0)
          vs = CRect(r.right - dx, r.top, r.right, r.bottom);
        else if (dx < 0)
          vs = CRect(r.left, r.top, r.left - dx, r.bottom);
        if (dy > 0) {
          bottom.SetRect(CRect(r.left, r.bottom - dy, r.right, r.bottom));
          vs.bottom -= dy;
        } else if (dy < 0) {
          top.SetRect(CRect(r.left, r.top, r.right, r.top - dy));
          vs.top -= dy;
        }
        // With dx = 0 the side rectangle has no width and is dropped here.
        if (vs.HasArea()) side.SetRect(vs);
        for (CRegion* strip : {&top, &side, &bottom}) {
          strip->Intersect(area);
          exposed.Subtract(*strip);
        }
      }
    } else {
      CRegion contextArea(area);
      LocalRegionToContext(contextArea);
      // The whole area is about to be drawn directly, so updates pending for it are cancelled.
      fContext->ValidateRegion(contextArea);
      exposed = area;
    }
    moveCoordinates();
    // The regions were computed in the old coordinates. When the bounds move, origin and regions
    // must move with them to name the same pixels: a strip at 190..200 becomes 200..210 after dx =
    // 10. Big coordinates keep the bounds, so nothing is shifted.
    if (!big) origin += CPoint(dx, dy);
    // Children have to be in their new places before the strips are drawn.
    ContentChanged(oldContent);
    for (CRegion* part : {&top, &side, &exposed, &bottom}) {
      if (part->IsEmpty()) continue;
      if (!big) part->Offset(dx, dy);
      CPortStateSaver partSaver(port);
      port.RestoreOriginAndClip(origin, *part);
      DrawTreeOrTracker(CDrawArea(fPort, *part));
    }
  }
  if (notify) ScrollChanged(CPoint(dx, dy), GetScrollPosition(), GetMaxScroll(), GetBoundsSize());
  // By now the saver has restored the port, and the coordinates and children are final.
  if (visible && AnyWantsUpdateAfterScroll(dx, dy)) UpdateNow();
  if (fPort) fPort->Flush();
  AfterScroll(dx, dy);
}

// Centres a rectangle that is smaller than the bounds and sticks out at one end: 140..160 against
// bounds 0..100 scrolls by 150 - 50 = 100. One at least as large has its inner edge aligned, so
// 20..180 scrolls by 20. A rectangle inside the bounds, or covering them, causes no scroll.
void CView::ScrollToShow(const CRect& r, bool notify, bool usePortState) {
  const CRect& b = fBounds;
  auto axis = [](int32_t rLo, int32_t rHi, int32_t bLo, int32_t bHi) {
    bool narrower = rHi - rLo < bHi - bLo;
    int32_t centres = (rLo + rHi) / 2 - (bLo + bHi) / 2;
    if (rLo < bLo && rHi < bHi) return narrower ? centres : rHi - bHi;
    if (bHi < rHi && rLo >= bLo) return narrower ? centres : rLo - bLo;
    return 0;
  };
  int32_t dx = axis(r.left, r.right, b.left, b.right);
  int32_t dy = axis(r.top, r.bottom, b.top, b.bottom);
  if (!dx && !dy) return;
  CPoint p = GetScrollPosition();
  ScrollTo(CPoint(p.x + dx, p.y + dy), notify, usePortState);
}

void CView::RevealRect(const CRect& r, bool partial, bool notify, bool usePortState) {
  const CRect& b = fBounds;
  auto axis = [partial](int32_t rLo, int32_t rHi, int32_t bLo, int32_t bHi) {
    bool narrower = rHi - rLo < bHi - bLo;
    if (rLo < bLo && (partial || bLo >= rHi)) return narrower ? rLo - bLo : rHi - bHi;
    if (bHi < rHi && (partial || rLo >= bHi)) return narrower ? rHi - bHi : rLo - bLo;
    return 0;
  };
  int32_t dx = axis(r.left, r.right, b.left, b.right);
  int32_t dy = axis(r.top, r.bottom, b.top, b.bottom);
  if (!dx && !dy) return;
  CPoint p = GetScrollPosition();
  ScrollTo(CPoint(p.x + dx, p.y + dy), notify, usePortState);
}

// Right and bottom edges are exclusive: with bounds 0..100, 99 is inside and 100 outside.
bool CView::IsOutsideBounds(const CPoint& p) const {
  return !(fBounds.left <= p.x && p.x <= fBounds.right - 1 && fBounds.top <= p.y &&
           p.y <= fBounds.bottom - 1);
}

// ---- Port focus, appearance ----

CPoint CView::GetDrawOrigin() const {
  // The port origin is the negated context offset: a view 30 to the right in its context draws
  // with an origin of -30.
  CPoint o = GetContextOffset();
  return CPoint(-o.x, -o.y);
}

// Sets the origin alone. The clip functions below use local regions, so the port should be focused
// on this view first.
void CView::FocusPort() {
  if (fPort) fPort->SetOrigin(GetDrawOrigin());
}

// Works from the port's present origin, so the port must already be focused on this view. An
// origin of -30 and a child offset of 12 give -42; a second call would subtract the offset again.
void CView::FocusPortOnChild(const CView* child) {
  if (!fPort || !child) return;
  CPoint origin;
  fPort->GetOrigin(origin);
  origin -= child->GetSuperOffset();
  fPort->SetOrigin(origin);
}

void CView::ClipToRegion() {
  if (!fPort) return;
  CRegion r;
  GetRegion(r);
  fPort->SetClip(r);
}

void CView::ClipToUncoveredRegion() {
  if (!fPort) return;
  CRegion r;
  GetUncoveredRegion(r);
  fPort->SetClip(r);
}

void CView::ClipToContent() {
  if (!fPort) return;
  CRegion r, content;
  GetUncoveredRegion(r);
  GetContentArea(content);
  r.Intersect(content);
  fPort->SetClip(r);
}

void CView::GetContentArea(CRegion& out) const {
  CRect c = fContent;
  // Content scrolled fully out of the bounds counts as an empty area.
  if (!c.IntersectWith(fBounds)) c = CRect();
  out.SetRect(c);
}

// Leaves ink untouched when there are no tools or no white ink, so callers pass one that already
// holds a usable default. patternOffset may be null.
void CView::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  if (CDrawTools* tools = CDrawTools::Instance(true))
    if (const CInk* white = tools->GetWhiteInk()) ink = *white;
  if (patternOffset) *patternOffset = CPoint();
}

void CView::PrepareBackground() {
  if (!fPort) return;
  CInk ink;
  CPoint offset;
  GetBackgroundInk(ink, &offset);
  fPort->SetPatternOrigin(offset.x, offset.y);
  fPort->SetBackInk(ink);
}

namespace {

CFontSpec ThemeFont(bool bold) {
  CDrawTools* tools = CDrawTools::Instance(true);
  const CFontSpec* font = tools ? (bold ? tools->GetUIBoldFont() : tools->GetUIFont()) : nullptr;
  return font ? *font : CFontSpec();
}

}  // namespace

CFontSpec CView::GetFont() const { return ThemeFont(false); }
CFontSpec CView::GetBoldFont() const { return ThemeFont(true); }
CFontSpec CView::GetSecondFont() const { return ThemeFont(false); }
CFontSpec CView::GetThirdFont() const { return ThemeFont(false); }

// ---- Invalidation ----

void CView::ValidateLocalRegion(const CRegion& region) {
  if (!fContext) return;
  // The conversion works in place, so a copy protects the caller's region.
  CRegion r(region);
  LocalRegionToContext(r);
  fContext->ValidateRegion(r);
}

void CView::InvalidateLocalRegion(const CRegion& region) {
  if (!fContext) return;
  CRegion r(region);
  LocalRegionToContext(r);
  fContext->InvalidateUpdateRegion(r);
}

// Cuts the region to the view's own area first, which InvalidateLocalRegion does not do. Parts
// outside the view are thus ignored.
void CView::InvalidateRegion(const CRegion& region) {
  CRegion r;
  GetRegion(r);
  r.Intersect(region);
  if (r.IsEmpty()) return;
  InvalidateLocalRegion(r);
}

void CView::Invalidate() {
  CRegion r;
  GetRegion(r);
  InvalidateLocalRegion(r);
}

void CView::InvalidateUncoveredRegion(const CRegion& region) {
  CRegion r;
  GetUncoveredRegion(r);
  r.Intersect(region);
  if (r.IsEmpty()) return;
  InvalidateLocalRegion(r);
}

void CView::InvalidateUncovered() {
  CRegion r;
  GetUncoveredRegion(r);
  InvalidateLocalRegion(r);
}

void CView::UpdateLocalRegionNow(const CRegion& region) {
  if (!fContext) return;
  CRegion r(region);
  LocalRegionToContext(r);
  fContext->UpdateRegionNow(r);
}

void CView::UpdateNow() {
  CRegion r;
  GetRegion(r);
  UpdateLocalRegionNow(r);
}

void CView::UpdateUncoveredNow() {
  CRegion r;
  GetUncoveredRegion(r);
  UpdateLocalRegionNow(r);
}

namespace {

// Draws an area of a view at once: the port focused on the view and
// clipped to the area, put back afterwards.
template <typename Draw>
void DrawNow(CView& view, const CRegion& area, Draw draw) {
  CSystemPort* port = view.GetPort();
  if (!port || area.IsEmpty()) return;
  {
    CPortStateSaver saver(*port);
    view.FocusPort();
    port->SetClip(area);
    draw(CDrawArea(port, area));
  }
  // The flush waits until the inner block has ended and the saver has restored the port.
  port->Flush();
}

}  // namespace

// Immediate drawing goes straight to the port and does not validate anything in the context; the
// deferred path just marks the region.
void CView::RedrawRegion(const CRegion& region, bool now) {
  if (!IsVisible()) return;
  if (!now) {
    InvalidateRegion(region);
    return;
  }
  CRegion area;
  GetRegion(area);
  area.Intersect(region);
  DrawNow(*this, area, [this](const CDrawArea& a) { DrawTreeOrTracker(a); });
}

void CView::Redraw(bool now) {
  CRegion area;
  GetRegion(area);
  RedrawRegion(area, now);
}

void CView::RedrawUncoveredRegion(const CRegion& region, bool now) {
  if (!IsVisible()) return;
  if (!now) {
    InvalidateUncoveredRegion(region);
    return;
  }
  CRegion area;
  GetUncoveredRegion(area);
  area.Intersect(region);
  // The view without its children.
  DrawNow(*this, area, [this](const CDrawArea& a) { DrawSelfBuffered(a); });
}

void CView::RedrawUncovered(bool now) {
  // The uncovered region once: it is the costly part of a text's update.
  if (!IsVisible()) return;
  if (!now) {
    InvalidateUncovered();
    return;
  }
  CRegion area;
  GetUncoveredRegion(area);
  DrawNow(*this, area, [this](const CDrawArea& a) { DrawSelfBuffered(a); });
}

// Goes by the uncovered region, so children lying over the content are not redrawn.
void CView::RedrawContentRegion(const CRegion& region, bool now) {
  CRegion area;
  GetContentArea(area);
  area.Intersect(region);
  RedrawUncoveredRegion(area, now);
}

void CView::RedrawContent(bool now) {
  CRegion area;
  GetContentArea(area);
  RedrawUncoveredRegion(area, now);
}

// ---- Drawing ----

void CView::DrawTree(const CDrawArea& area) {
  // Draws the children first, from the front, and then the view itself in whatever area they left
  // over. With an update of 0..100 and a child at 20..50, the view draws 0..20 and 50..100.
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CPortStateSaver saver(*port);
  if (fChildren.empty()) {
    port->SetClip(area.GetRegion());
    DrawSelfBuffered(area);
    return;
  }
  CRegion update(area.GetRegion());
  CRegion covered;
  CPoint origin;
  port->GetOrigin(origin);
  for (CPane* c : fChildren) {
    if (!c->IsVisible()) continue;
    CRegion r;
    c->GetOuterRegion(r);
    CPoint offset = c->GetSuperOffset();
    // covered, update and r are compared in this view's coordinates. r goes back to the child's
    // coordinates only after covered has taken it in.
    r.OffsetByPoint(offset);
    r.Intersect(update);
    if (r.IsEmpty()) continue;
    // Front children first: each pixel is drawn once.
    r.Subtract(covered);
    if (r.IsEmpty()) continue;
    covered.Unite(r);
    r.OffsetByNegatedPoint(offset);
    // Worked out from the saved origin each time, so the offsets of siblings do not add up.
    port->SetOrigin(CPoint(origin.x - offset.x, origin.y - offset.y));
    c->DrawPaneArea(CDrawArea(c->GetPort() ? c->GetPort() : port, r));
  }
  port->SetOrigin(origin);
  CRegion rest(update);
  rest.Subtract(covered);
  if (rest.IsEmpty()) return;
  port->SetClip(rest);
  DrawSelfBuffered(CDrawArea(area, rest));
}

// A tracker takes over drawing for its own view alone. While an entry's bit is set in
// PassingEntries the normal drawing runs, so a tracker can call back into that entry without
// looping.
CTracker* CView::TrackerFor(uint32_t entry) const {
  CTracker* tracker = CTracker::Current();
  if (!tracker || tracker->GetView() != this || (tracker->PassingEntries() & entry)) return nullptr;
  return tracker;
}

void CView::DrawTreeOrTracker(const CDrawArea& area) {
  if (CTracker* tracker = TrackerFor(kDrawEntryTree))
    tracker->DrawViewTree(area);
  else
    DrawTree(area);
}

void CView::DrawSelfBuffered(const CDrawArea& area) {
  if (CTracker* tracker = TrackerFor(kDrawEntryLayers)) {
    tracker->DrawViewLayers(area);
    return;
  }
  CSystemPort* target = area.GetPort();
  if (!UsesDrawBuffer() || !target) {
    DrawSelf(area);
    return;
  }
  CDrawTools* tools = CDrawTools::Instance(true);
  CRect box = area.GetBoundsRect();
  if (!box.HasArea()) return;
  // The image shows the view's own coordinates: its first pixel is the
  // top-left corner of the bounds (or of the area, when that reaches out).
  CRect cover(std::min(fBounds.left, box.left), std::min(fBounds.top, box.top),
              std::max(fBounds.right, box.right), std::max(fBounds.bottom, box.bottom));
  CImage* image = tools->GetViewScratchImage(cover);
  image->SetClip(area.GetRegion());
  CSystemPort* windowPort = fPort;
  // Drawing code that goes through the view's own port must reach the image too, so fPort is
  // swapped for the duration. It has to be put back on an exception as well, or the view would go
  // on drawing into the scratch image.
  fPort = image;
  try {
    DrawSelf(CDrawArea(image, area.GetRegion()));
  } catch (...) {
    fPort = windowPort;
    throw;
  }
  fPort = windowPort;
  // The whole box is copied, though the area's region may be smaller. DrawTree and DrawNow set the
  // target's clip to that region beforehand.
  target->CopyFromPort(*image, box, box);
}

void CView::DrawSelf(const CDrawArea& area) {
  if (fFlags & kViewDrawParts)
    DrawParts(area);
  else
    DrawWhole(area);
}

// Splits the area at the content's edge and draws the margin first, then the content, each under
// its own clip. If no content is in the area, all of it is treated as margin.
void CView::DrawParts(const CDrawArea& area) {
  CRegion inside;
  GetContentArea(inside);
  if (!inside.IsEmpty()) inside.Intersect(area.GetRegion());
  CSystemPort* port = area.GetPort();
  if (inside.IsEmpty() || !port) {
    DrawOutsideContent(area);
    return;
  }
  CRegion outside(area.GetRegion());
  outside.Subtract(inside);
  CPortStateSaver saver(*port);
  if (!outside.IsEmpty()) {
    port->SetClip(outside);
    DrawOutsideContent(CDrawArea(area, outside));
  }
  port->SetClip(inside);
  DrawInsideContent(CDrawArea(area, inside));
}

void CView::DrawWhole(const CDrawArea& area) {
  if (CTracker* tracker = TrackerFor(kDrawEntryWhole))
    tracker->DrawViewContent(area);
  else
    Draw(area);
}

void CView::DrawInsideContent(const CDrawArea& area) {
  if (CTracker* tracker = TrackerFor(kDrawEntryInside))
    tracker->DrawViewBackground(area);
  else
    DrawContentPart(area);
}

void CView::DrawOutsideContent(const CDrawArea& area) {
  if (CTracker* tracker = TrackerFor(kDrawEntryOutside))
    tracker->DrawViewOutside(area);
  else
    DrawMarginPart(area);
}

namespace {

void EraseWithBackground(const CView& view, const CDrawArea& area) {
  if (!area.GetPort()) return;
  // Starts with a default ink because GetBackgroundInk may leave it as it is.
  CInk ink;
  view.GetBackgroundInk(ink, nullptr);
  area.GetPort()->EraseRegion(area.GetRegion(), ink);
}

}  // namespace

void CView::Draw(const CDrawArea& area) { EraseWithBackground(*this, area); }
void CView::DrawContentPart(const CDrawArea& area) { EraseWithBackground(*this, area); }
void CView::DrawMarginPart(const CDrawArea& area) { EraseWithBackground(*this, area); }

}  // namespace Ormund
