/*
 * Ties one frame kind to one rectangle and leaves drawing and insets to the FrameKinds functions.
 */
#include "ormund/drawing/frames/CFrameGraphic.h"

#include "ormund/drawing/frames/FrameKinds.h"

namespace Ormund {

CFrameGraphic::CFrameGraphic(int32_t kind) : fKind(kind) {}

CFrameGraphic::CFrameGraphic(const CRect& rect, int32_t kind) : fRect(rect), fKind(kind) {}

CFrameGraphic::~CFrameGraphic() = default;

bool CFrameGraphic::Draw(CSystemPort& port) const {
  DrawFrame(port, fRect, fKind);
  return true;
}

bool CFrameGraphic::IsGroupFrame() const { return IsGroupFrameKind(fKind); }

// An etched frame on (0, 0, 10, 10) leaves (2, 2, 8, 8) for content.
CRect CFrameGraphic::GetContentRect() const { return FrameInnerRect(fRect, fKind); }

bool CFrameGraphic::GetBackgroundInk(CInk& ink) const {
  return GetFrameKindBackgroundInk(fKind, ink);
}

}  // namespace Ormund
