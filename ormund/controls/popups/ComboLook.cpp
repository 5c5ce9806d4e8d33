/*
 * Draws a combo-shaped control from a filled-in CComboLook in one of two ways. The themed drawing
 * is tried first and takes its geometry from the bounds alone; if it reports false, the unthemed
 * one paints the field, the arrow box and the edges with inks from the shared drawing tools.
 * Nothing is kept between calls, so a change of state needs a new call.
 */
#include "ormund/controls/popups/ComboLook.h"

#include "ormund/drawing/graphics/CGraphic.h"
#include "ormund/drawing/graphics/CPopupGraphic.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/visual/CThemeData.h"

namespace Ormund {

namespace {

// Theme states of the parts.
constexpr int32_t kThemeStateDisabled = 4;
constexpr int32_t kThemeStatePressed = 3;
constexpr int32_t kThemeStateHot = 2;

// Copies the ink out, and gives a default CInk when the tools or the ink are missing, so callers
// need no null tests.
CInk ToolInk(const CInk* (CDrawTools::*getter)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* ink = tools ? (tools->*getter)() : nullptr;
  return ink ? *ink : CInk();
}

bool DrawThemed(CSystemPort& port, const CComboLook& look) {
  CThemeData edit, combo;
  // Both themes must open before the first part is drawn, so a false return means that no theme
  // part has been drawn.
  if (!CGraphic::OpenTheme(port, kThemeClassEdit, edit) ||
      !CGraphic::OpenTheme(port, kThemeClassComboBox, combo))
    return false;
  const CRect& b = look.bounds;
  CGraphic::DrawThemePart(port, edit, kThemePartEditText,
                          look.enabled ? kThemeStateNormal : kThemeStateDisabled, b);
  // The first match wins: disabled hides pressed, and pressed hides hot.
  const int32_t state = !look.enabled  ? kThemeStateDisabled
                        : look.pressed ? kThemeStatePressed
                        : look.hot     ? kThemeStateHot
                                       : kThemeStateNormal;
  // For bounds 0, 0, 100, 20 the button part is 83, 1, 99, 19.
  CGraphic::DrawThemePart(port, combo, kThemePartComboDropDown, state,
                          CRect(b.right - kComboButtonWidth, b.top + 1, b.right - 1, b.bottom - 1));
  return true;
}

}  // namespace

void DrawComboLook(CSystemPort& port, const CComboLook& look) {
  CPortStateSaver saver(port);
  if (DrawThemed(port, look)) return;
  const CRect& b = look.bounds;
  const CRect arrow(look.button.left, look.button.top + 1, look.button.right - 1,
                    look.button.bottom - 1);
  const CRect inner(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
  const CRect one(1, 1, 1, 1);
  // The arrow box points down: the drop-down's own direction.
  if (look.enabled) {
    port.PaintRect(look.field, ToolInk(&CDrawTools::GetWindowInk));
    (void)port.DrawObject(CPopupGraphic(arrow, kPopupArrowDown,
                                        look.pressed ? kControlStatePressed : kControlStateNormal));
    const CInk shadow = ToolInk(&CDrawTools::GetShadowInk);
    const CInk highlight = ToolInk(&CDrawTools::GetBevelHighlightInk);
    // The edges go on after the field and the arrow box, so they stay whole where the areas
    // overlap.
    port.PaintBevel(b, one, &shadow, &shadow, &highlight, &highlight, true);
    port.PaintFrameBand(inner, one, ToolInk(&CDrawTools::GetBlackColorInk));
  } else {
    const CInk face = ToolInk(&CDrawTools::GetFaceInk);
    port.PaintRect(look.field, face);
    (void)port.DrawObject(CPopupGraphic(arrow, kPopupArrowDown, look.disabledArrowState));
    port.PaintFrameBand(b, one, face);
    port.PaintFrameBand(inner, one, ToolInk(&CDrawTools::GetShadowInk));
  }
}

}  // namespace Ormund
