/*
 * Paints a popup control's arrow box in two layers, first the bevelled box and then the arrow
 * picture over it. Draw chooses the inks from the state and the picture set from the direction,
 * and GetArrowCenter places the picture. Inks and pictures come from the shared CDrawTools at each
 * draw, so the object stores none of them.
 */
#include "ormund/drawing/graphics/CPopupGraphic.h"

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"

namespace Ormund {

namespace {

// The picture's own size decides the rectangle: no rounding of the half.
double Identity(double value) { return value; }

const CPictureSet* ArrowPictures(CDrawTools& tools, int32_t direction) {
  switch (direction) {
    case kPopupArrowUp:
      return tools.GetPopupUpArrowSmPictures();
    case kPopupArrowRight:
      return tools.GetPopupRtArrowSmPictures();
    case kPopupArrowLeft:
      return tools.GetPopupLfArrowSmPictures();
    default:
      return tools.GetPopupDnArrowSmPictures();
  }
}

}  // namespace

CPopupGraphic::CPopupGraphic(int32_t direction, int32_t state)
    : fDirection(direction), fState(state) {}

CPopupGraphic::CPopupGraphic(const CRect& rect, int32_t direction, int32_t state)
    : fRect(rect), fDirection(direction), fState(state) {}

CPopupGraphic::~CPopupGraphic() = default;

// A box at (0, 0), 12 wide and 11 high, gives (5, 5); a pressed right arrow in it gives (7, 6),
// since both shifts add up.
CPoint CPopupGraphic::GetArrowCenter() const {
  CPoint center(fRect.left + (fRect.Width() - 1) / 2, fRect.top + (fRect.Height() - 1) / 2);
  if (fDirection == kPopupArrowRight) center.x += 1;
  if (fState == kControlStatePressed) {
    center.x += 1;
    center.y += 1;
  }
  return center;
}

bool CPopupGraphic::Draw(CSystemPort& port) const {
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CInk* face = tools.GetFaceInk();
  const CInk* highlight = tools.GetBevelHighlightInk();
  const CInk* shadow = tools.GetShadowInk();
  const CInk* frame = tools.GetBlackColorInk();
  switch (fState) {
    case kControlStatePressed:
      // Pressed, all four bevel sides take the shadow ink, so the raised look disappears.
      highlight = shadow;
      break;
    case kControlStateInactive:
    case kControlStateDisabled:
    case kControlStateDisabledInactive:
      highlight = face;
      // The frame must take the shadow ink before the next line replaces shadow with face;
      // swapped, the frame would vanish into the face colour. With highlight and shadow both set
      // to face, the bevel blends into the fill.
      frame = shadow;
      shadow = face;
      break;
    default:
      break;
  }
  const CPictureSet* arrows = ArrowPictures(tools, fDirection);

  PaintBevelBox(port, fRect, *frame, highlight, highlight, shadow, shadow, true, *face);
  // The arrow keeps its normal look in every state; the box shows the state.
  port.DrawPictureAt(arrows->GetStatePicture(true, true, false, false), GetArrowCenter(), 0.5, 0.5,
                     Identity);
  return true;
}

}  // namespace Ormund
