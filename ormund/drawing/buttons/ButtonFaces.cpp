/*
 * Gives the specialised button faces their geometry and drawing on top of the base face; the tool
 * face changes geometry only. The bevel face first offers a theme part to DrawThemed and paints
 * its bands with CDrawTools inks when that returns false. The disclosure face lays a chevron over
 * the base look, or draws the chevron alone when visual styles are active. Many state and value
 * combinations forward to a neighbour through an ordinary virtual call, so overriding DrawNormalOn
 * in a derived face also changes the mixed drawing that forwards to it.
 */
#include "ormund/drawing/buttons/ButtonFaces.h"

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/visual/SystemVersion.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"

namespace Ormund {

namespace {

CDrawTools& Tools() { return *CDrawTools::Instance(true); }

// Inset by 2, and one pixel down and right while pressed.
CRect PressedContent(const CRect& rect, int32_t state) {
  // A 23 by 19 face at the origin gives (2, 2, 21, 17), and (3, 3, 22, 18) while pressed: the size
  // stays the same and the content moves.
  CRect content = rect;
  content.InsetByMargins(CRect(2, 2, 2, 2));
  if (state == kControlStatePressed) content.Offset(1, 1);
  return content;
}

}  // namespace

// ---- Tool ----

CRect CToolButtonGraphic::GetContentRect() const { return PressedContent(fRect, fState); }
// These margins repeat the 2 pixels used in PressedContent, so change the two together.
CRect CToolButtonGraphic::GetInsets() const { return CRect(2, 2, 2, 2); }
int32_t CToolButtonGraphic::GetDefaultWidth() const { return 23; }
int32_t CToolButtonGraphic::GetDefaultHeight() const { return 19; }

// ---- Bevel ----

CRect CBevelButtonGraphic::GetContentRect() const { return PressedContent(fRect, fState); }
CRect CBevelButtonGraphic::GetInsets() const { return CRect(2, 2, 2, 2); }
int32_t CBevelButtonGraphic::GetDefaultWidth() const { return 23; }
int32_t CBevelButtonGraphic::GetDefaultHeight() const { return 19; }

// Shared by the checked and pressed looks. Compared with DrawNormalOff, the highlight pair gives
// way to dark shadow and the fill is shadow ink instead of face ink, which makes the bevel read as
// sunken.
void CBevelButtonGraphic::PaintBevelOn(CSystemPort& port) const {
  CDrawTools& tools = Tools();
  const CInk* dark = tools.GetDarkShadowInk();
  const CInk* shadow = tools.GetShadowInk();
  PaintBandBevelFill(port, *tools.GetBlackColorInk(), dark, dark, shadow, shadow, true, *shadow);
}

void CBevelButtonGraphic::DrawNormalOff(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarHot)) return;
  CDrawTools& tools = Tools();
  const CInk* highlight = tools.GetBevelHighlightInk();
  const CInk* shadow = tools.GetShadowInk();
  PaintBandBevelFill(port, *tools.GetBlackColorInk(), highlight, highlight, shadow, shadow, true,
                     *tools.GetFaceInk());
}

void CBevelButtonGraphic::DrawNormalOn(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarHotChecked)) return;
  PaintBevelOn(port);
}

void CBevelButtonGraphic::DrawNormalMixed(CSystemPort& port) const { DrawNormalOn(port); }

// The value does not matter while pressed: off, on and mixed share this drawing.
void CBevelButtonGraphic::DrawPressedOff(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarPressed)) return;
  PaintBevelOn(port);
}

void CBevelButtonGraphic::DrawPressedOn(CSystemPort& port) const { DrawPressedOff(port); }
void CBevelButtonGraphic::DrawPressedMixed(CSystemPort& port) const { DrawPressedOff(port); }
// DrawNormalOff already asks for the hot theme part, so rollover has no look of its own.
void CBevelButtonGraphic::DrawRolloverOff(CSystemPort& port) const { DrawNormalOff(port); }
void CBevelButtonGraphic::DrawRolloverOn(CSystemPort& port) const { DrawNormalOn(port); }
void CBevelButtonGraphic::DrawRolloverMixed(CSystemPort& port) const { DrawNormalOn(port); }

void CBevelButtonGraphic::DrawInactiveOff(CSystemPort& port) const {
  // An inactive bevel is flat, themed in the hot state like normal off.
  if (DrawThemed(port, kToolbarHot)) return;
  CDrawTools& tools = Tools();
  PaintBandFill(port, *tools.GetShadowInk(), *tools.GetFaceInk());
}

void CBevelButtonGraphic::DrawInactiveOn(CSystemPort& port) const { DrawInactiveOff(port); }
void CBevelButtonGraphic::DrawInactiveMixed(CSystemPort& port) const { DrawInactiveOn(port); }

// ---- Disclosure ----

CRect CDisclosureButtonGraphic::GetInsets() const { return CRect(1, 1, 1, 1); }

int32_t CDisclosureButtonGraphic::GetDefaultWidth() const {
  // The style is queried on each call, so a layout that keeps the result must ask again after the
  // styles are switched.
  return IsVisualStyleActive() ? 16 : 15;
}

int32_t CDisclosureButtonGraphic::GetDefaultHeight() const {
  return IsVisualStyleActive() ? 17 : 14;
}

// Matches the drawing methods, which skip the base look under visual styles and so leave it to the
// background to show around the chevron.
bool CDisclosureButtonGraphic::IsTransparent() const { return IsVisualStyleActive(); }

void CDisclosureButtonGraphic::DrawChevron(CSystemPort& port, const CPictureSet& pictures) const {
  // States outside 1-5 take the normal picture.
  port.DrawPicture(pictures.GetPictureByIndex(fState), fRect);
}

void CDisclosureButtonGraphic::DrawDown(CSystemPort& port) const {
  DrawChevron(port, *Tools().GetDiscloseChevronDownPictures());
}

void CDisclosureButtonGraphic::DrawUp(CSystemPort& port) const {
  DrawChevron(port, *Tools().GetDiscloseChevronUpPictures());
}

void CDisclosureButtonGraphic::DrawNormalOff(CSystemPort& port) const {
  // The base look goes first, as the chevron must end up on top of it. The qualified name bypasses
  // virtual dispatch; a plain DrawNormalOff call would re-enter this method.
  if (!IsVisualStyleActive()) CButtonGraphic::DrawNormalOff(port);
  DrawDown(port);
}

void CDisclosureButtonGraphic::DrawNormalOn(CSystemPort& port) const {
  // The base look stays the off one even though the value is on. The value shows just in the
  // chevron: down for off, up for on or mixed.
  if (!IsVisualStyleActive()) CButtonGraphic::DrawNormalOff(port);
  DrawUp(port);
}

void CDisclosureButtonGraphic::DrawNormalMixed(CSystemPort& port) const { DrawNormalOn(port); }

void CDisclosureButtonGraphic::DrawPressedOff(CSystemPort& port) const {
  // The base face's on look stands in for the press, whichever value the button has.
  if (!IsVisualStyleActive()) CButtonGraphic::DrawNormalOn(port);
  DrawDown(port);
}

void CDisclosureButtonGraphic::DrawPressedOn(CSystemPort& port) const {
  if (!IsVisualStyleActive()) CButtonGraphic::DrawNormalOn(port);
  DrawUp(port);
}

void CDisclosureButtonGraphic::DrawPressedMixed(CSystemPort& port) const { DrawPressedOn(port); }

void CDisclosureButtonGraphic::DrawRolloverOff(CSystemPort& port) const {
  // Forwarding does not lose the state: DrawChevron picks its picture by fState, not by the method
  // that was called.
  if (IsVisualStyleActive()) return DrawNormalOff(port);
  CButtonGraphic::DrawRolloverOff(port);
  DrawDown(port);
}

void CDisclosureButtonGraphic::DrawRolloverOn(CSystemPort& port) const {
  if (IsVisualStyleActive()) return DrawNormalOn(port);
  CButtonGraphic::DrawRolloverOff(port);
  DrawUp(port);
}

void CDisclosureButtonGraphic::DrawRolloverMixed(CSystemPort& port) const { DrawRolloverOn(port); }

void CDisclosureButtonGraphic::DrawInactiveOff(CSystemPort& port) const {
  if (!IsVisualStyleActive()) CButtonGraphic::DrawInactiveOff(port);
  DrawDown(port);
}

void CDisclosureButtonGraphic::DrawInactiveOn(CSystemPort& port) const {
  if (!IsVisualStyleActive()) CButtonGraphic::DrawInactiveOff(port);
  DrawUp(port);
}

void CDisclosureButtonGraphic::DrawInactiveMixed(CSystemPort& port) const { DrawInactiveOn(port); }

// ---- Empty ----

bool CEmptyButtonGraphic::Draw(CSystemPort&) const { return true; }
CRect CEmptyButtonGraphic::GetInsets() const { return CRect(2, 2, 2, 2); }
// Nothing is painted, so whatever lies behind the button has to show through.
bool CEmptyButtonGraphic::IsTransparent() const { return true; }

}  // namespace Ormund
