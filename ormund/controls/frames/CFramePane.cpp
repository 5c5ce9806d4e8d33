/*
 * Frame geometry and drawing rest on one rule: a side's margin is the larger of the style's line
 * inset and the frame size. FrameMarginsFor applies it for layout, before a pane exists, and
 * ComputeFrameRects applies it to the bounds of a live pane, so children are laid out where the
 * drawing leaves room. The builder puts the margins into the layout record, the constructor reads
 * the same attributes, and Draw and the interior queries derive their rectangles afresh from the
 * stored style and size.
 */
#include "ormund/controls/frames/CFramePane.h"

#include <algorithm>

#include "ormund/drawing/frames/CFrameGraphic.h"
#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

// The split of one side's margin: out before the line, in after it.
struct CSideSplit {
  int32_t out, line, in;
};

// The three parts add up to the larger of the two arguments. An inset of 2 with a frame size of 7
// leaves 5 extra: 3 outside, 2 for the line, 2 inside. A frame size below the inset leaves no
// extra, so the line keeps its full width.
CSideSplit SplitSide(int32_t lineInset, int32_t frameSize) {
  const int32_t extra = std::max(frameSize, lineInset) - lineInset;
  const int32_t in = extra / 2;
  return {extra - in, lineInset, in};
}

}  // namespace

CRect FrameMarginsFor(int32_t style, const CRect& frameSize) {
  const CRect line = GetFrameInsets(style);
  return CRect(std::max(line.left, frameSize.left), std::max(line.top, frameSize.top),
               std::max(line.right, frameSize.right), std::max(line.bottom, frameSize.bottom));
}

// The rectangles are nested by insetting one from the other. With a left inset of 2, a left frame
// size of 7 and bounds starting at 0, the left edges fall at 3, 5 and 7.
CFrameRects ComputeFrameRects(int32_t style, const CRect& frameSize, const CRect& bounds) {
  const CRect line = GetFrameInsets(style);
  const CSideSplit l = SplitSide(line.left, frameSize.left);
  const CSideSplit t = SplitSide(line.top, frameSize.top);
  const CSideSplit r = SplitSide(line.right, frameSize.right);
  const CSideSplit b = SplitSide(line.bottom, frameSize.bottom);
  CFrameRects rects;
  rects.outer = bounds;
  rects.outer.InsetByMargins(CRect(l.out, t.out, r.out, b.out));
  rects.inner = rects.outer;
  rects.inner.InsetByMargins(line);
  rects.interior = rects.inner;
  rects.interior.InsetByMargins(CRect(l.in, t.in, r.in, b.in));
  return rects;
}

// The sums are made in 64 bits and then saturated, so huge margins cannot overflow the 32-bit
// addition.
void ApplyFrameMarginsToLayout(CQelLayoutRecord& r, const CRect& m, const CPoint& interiorSize) {
  if (r.width == kLayoutSizeNotGiven)
    r.width = SaturatedLayoutValue(int64_t(interiorSize.x) + m.left + m.right);
  if (r.height == kLayoutSizeNotGiven)
    r.height = SaturatedLayoutValue(int64_t(interiorSize.y) + m.top + m.bottom);
  // A layout that gives any margin of a side keeps its own.
  auto given = [](int32_t v) { return v != kLayoutSizeNotGiven; };
  // A side is filled in only if the general, the axis and the side margin are all absent. Giving
  // marginWidth alone blocks left and right, while top and bottom still get the frame's.
  if (!given(r.margin) && !given(r.marginWidth) && !given(r.marginLeft)) r.marginLeft = m.left;
  if (!given(r.margin) && !given(r.marginWidth) && !given(r.marginRight)) r.marginRight = m.right;
  if (!given(r.margin) && !given(r.marginHeight) && !given(r.marginTop)) r.marginTop = m.top;
  if (!given(r.margin) && !given(r.marginHeight) && !given(r.marginBottom))
    r.marginBottom = m.bottom;
}

// ---- CFramePane ----

CFramePane::CFramePane(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
            ReadViewOptionsAttribute(context, 0, kView_Target),
            ReadViewBindingAttribute(context, 0), ReadViewBoundsWidthAttribute(context, 0),
            ReadViewBoundsHeightAttribute(context, 0), ReadViewIdAttribute(context)),
      fFrameStyle(ReadFrameStyleAttribute(context, 0)),
      fFrameSize(ReadFrameSizeAttribute(context, CRect())) {}

CFramePane::CFramePane(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                       uint32_t binding, int32_t frameStyle, const CRect& frameSize)
    : CPane(CPaneParent(parent), frame, options | kView_Target, binding, id),
      fFrameStyle(frameStyle),
      fFrameSize(frameSize) {}

CFramePane::CFramePane(CView* parent, const CQelBuildContext& context, CObjID id,
                       const CRect& frame, uint32_t options, uint32_t binding, int32_t frameStyle,
                       const CRect& frameSize)
    : CPane(CPaneParent(parent), context, frame, options | kView_Target, binding, id),
      fFrameStyle(frameStyle),
      fFrameSize(frameSize) {}

CFramePane::~CFramePane() = default;

// Only stores and repaints: children are not laid out again here, and a pane that is not shown
// just keeps the new size.
void CFramePane::SetFrameSize(const CRect& frameSize) {
  fFrameSize = frameSize;
  if (IsShown()) InvalidateUncovered();
}

CFrameRects CFramePane::GetFrameRects() const {
  return ComputeFrameRects(fFrameStyle, fFrameSize, GetBounds());
}

// The right and bottom values are distances from the bounds' edges, not coordinates, so the result
// can serve as margins.
CRect CFramePane::GetInteriorInsets() const {
  const CRect bounds = GetBounds();
  const CRect interior = GetFrameRects().interior;
  return CRect(interior.left - bounds.left, interior.top - bounds.top,
               bounds.right - interior.right, bounds.bottom - interior.bottom);
}

// Each strip runs the full length of its side, so neighbours share corners. With bounds of 100 by
// 80 and an interior from 10,20 to 90,70, the top strip is 0,0 to 100,20 and the left one 0,0 to
// 10,80.
void CFramePane::GetInteriorRect(CRect& out, int32_t kind) const {
  const CRect interior = GetFrameRects().interior;
  out = GetBounds();
  switch (kind) {
    case kInterior_FrameInsertTop:
      out.bottom = interior.top;
      break;
    case kInterior_FrameInsertLeft:
      out.right = interior.left;
      break;
    case kInterior_FrameInsertBottom:
      out.top = interior.bottom;
      break;
    case kInterior_FrameInsertRight:
      out.left = interior.right;
      break;
    default:
      out = interior;
      break;
  }
}

void CFramePane::DrawContent(const CDrawArea& area) { DrawBehind(area); }

void CFramePane::Draw(const CDrawArea& area) {
  if (fFrameStyle == kFrameEmpty) {
    DrawContent(area);
    return;
  }
  const CFrameRects rects = GetFrameRects();
  const CFrameGraphic graphic(rects.outer, fFrameStyle);
  if (IsGroupFrameKind(fFrameStyle)) {
    // Group frames paint their whole face.
    DrawContent(area);
  } else {
    // The ring between the line's two edges is left out of the content, so those pixels are
    // painted once, by the graphic. If nothing of the area remains outside it, the content is
    // skipped.
    CRegion ring;
    ring.SetFrame(rects.outer, rects.inner);
    CRegion rest(area.GetRegion());
    if (rest.Subtract(ring)) DrawContent(CDrawArea(area, rest));
  }
  // An area without a port of its own falls back to the pane's.
  CSystemPort* port = area.GetPort() ? area.GetPort() : GetPort();
  if (port) (void)graphic.Draw(*port);  // a frame graphic always draws
}

// ---- Builder ----

namespace {
CPaneBuilder<CFramePane> gFramePaneBuilder;
}  // namespace

CPaneBuilder<CFramePane>& FramePaneBuilder() { return gFramePaneBuilder; }

CView* CPaneBuilder<CFramePane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CFramePane(parent, context);
}

// The attributes are read with the same defaults as in the constructor, so layout and drawing
// agree. The interior size is passed as zero, so a missing width becomes just the two margins: 7
// and 7 give 14. The base adjustment must follow, since it is to see the completed record.
void CPaneBuilder<CFramePane>::AdjustProperties(CView* root, CQelBuildContext& context) {
  const CRect margins = FrameMarginsFor(ReadFrameStyleAttribute(context, 0),
                                        ReadFrameSizeAttribute(context, CRect()));
  ApplyFrameMarginsToLayout(context.GetLayoutRecord(), margins, CPoint());
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

}  // namespace Ormund
