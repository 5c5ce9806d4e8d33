/*
 * Builds brush and pen objects from a logical brush record, and reads a pen back as the facts the
 * shapes need to draw with it. Creation checks its input, fills the object and hands it to
 * AddObject, which yields the handle; solid and pattern brushes are passed on to their own
 * creators. GetPenInfo reduces plain pens and the extended ones made here to one PenInfo.
 */
#include "platform/ui/brushes_pens.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/syserror.h"
#include "platform/ui/objects.h"

namespace platform {

using namespace ui_detail;

BrushHandle CreateBrushIndirect(const LogBrush& brush) {
  switch (brush.style) {
    case BrushStyle::kSolid:
      return CreateSolidBrush(brush.color);
    case BrushStyle::kNull: {
      auto b = std::make_unique<BrushObject>();
      b->style = BrushStyle::kNull;
      return HandleCast<HandleKind::kBrush>(AddObject(HandleKind::kBrush, std::move(b)));
    }
    case BrushStyle::kPattern:
      if (!brush.pattern) {
        SetLastError(kErrorInvalidParameter);
        return BrushHandle{};
      }
      return CreatePatternBrush(brush.pattern);
  }
  SetLastError(kErrorInvalidParameter);
  return BrushHandle{};
}

PenHandle ExtCreatePen(uint32_t style, uint32_t width, const LogBrush& brush) {
  const bool geometric = (style & kPsTypeMask) == kPsGeometric;
  // Type bits above the geometric value are refused, so 0x00020000 fails, and a cosmetic pen must
  // have width 1. The last test keeps the cast to int32_t below from turning negative.
  if ((style & kPsTypeMask) > kPsGeometric || (!geometric && width != 1) ||
      width > uint32_t(INT32_MAX)) {
    SetLastError(kErrorInvalidParameter);
    return PenHandle{};
  }
  auto p = std::make_unique<PenObject>();
  p->extended = true;
  p->extStyle = style;
  p->pen = LogPen{int32_t(style & kPsStyleMask), int32_t(width), brush.color & 0xFFFFFF};
  p->brush.style = brush.style;
  p->brush.color = brush.color & 0xFFFFFF;
  if (brush.style == BrushStyle::kPattern) {
    auto* b = Find<BitmapObject>(brush.pattern);
    if (!b || !b->surface) {
      SetLastError(kErrorInvalidParameter);
      return PenHandle{};
    }
    // The pen owns its pattern, so deleting the bitmap later changes nothing.
    p->brush.pattern =
        Surface::Create(b->surface->Width(), b->surface->Height(), b->surface->BitsPerPixel(), 4,
                        false, b->surface->ColorTable());
    if (!p->brush.pattern) return PenHandle{};
    // The new surface has the same size, depth and colour table, so raw pixel values carry over
    // without conversion.
    for (int32_t y = 0; y < b->surface->Height(); ++y)
      for (int32_t x = 0; x < b->surface->Width(); ++x)
        p->brush.pattern->Set(x, y, b->surface->Get(x, y));
  }
  return HandleCast<HandleKind::kPen>(AddObject(HandleKind::kPen, std::move(p)));
}

bool GetPenInfo(PenHandle pen, PenInfo& out) {
  auto* p = Find<PenObject>(pen);
  if (!p) return false;
  out = PenInfo{};
  const uint32_t lineStyle = uint32_t(p->pen.style) & kPsStyleMask;
  out.insideFrame = lineStyle == kPsInsideFrame;
  if (p->extended) {
    out.null = lineStyle == kPsNull || p->brush.style == BrushStyle::kNull;
    out.cosmetic = (p->extStyle & kPsTypeMask) != kPsGeometric;
    out.endCap = p->extStyle & kPsEndcapMask;
    out.join = p->extStyle & kPsJoinMask;
  } else {
    out.null = lineStyle == kPsNull;
    // A plain pen wider than one pixel draws like a geometric one.
    out.cosmetic = p->pen.width <= 1;
  }
  // A geometric width of 0 becomes 1. A plain pen of width 3 is not cosmetic, reports 3 and keeps
  // PenInfo's default square caps and mitre joins.
  out.width = out.cosmetic ? 1 : std::max<int32_t>(p->pen.width, 1);
  return true;
}

}  // namespace platform
