/*
 * Holds the two ways a graphic paints itself: through a visual-styles theme, with OpenTheme and
 * then DrawThemePart, or with plain inks through PaintBevelBox. The port's runtime type decides
 * whether a theme can be opened at all.
 */
#include "ormund/drawing/graphics/CGraphic.h"

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/ports/CWindowPort.h"
#include "ormund/drawing/visual/CThemeData.h"

namespace Ormund {

CGraphic::~CGraphic() = default;

CWindowPort* CGraphic::WindowPortOf(CSystemPort& port) { return dynamic_cast<CWindowPort*>(&port); }

bool CGraphic::OpenTheme(CSystemPort& port, const char16_t* themeClass, CThemeData& theme) {
  CWindowPort* window = WindowPortOf(port);
  if (!window) {
    theme.ConstructEmpty();
    return false;
  }
  theme.ConstructForWindow(window->GetHWND(), themeClass);
  return theme.IsOpen();
}

void CGraphic::DrawThemePart(CSystemPort& port, const CThemeData& theme, int32_t part,
                             int32_t state, const CRect& rect) {
  // The theme draws straight on the DC, so the local rectangle must be in device coordinates
  // first.
  const CRect device = port.LocalToDevice(rect);
  theme.DrawBackground(port.PrepareDC(), part, state, device, nullptr);
}

void CGraphic::PaintBevelBox(CSystemPort& port, const CRect& rect, const CInk& band,
                             const CInk* left, const CInk* top, const CInk* right,
                             const CInk* bottom, bool topLeftWins, const CInk& fill) {
  // Each step paints one ring and then shrinks r by a pixel per side: a 20 by 10 rect leaves 18 by
  // 8 for the bevel and 16 by 6 for the fill.
  constexpr CRect kOnePixel(1, 1, 1, 1);
  CRect r = rect;
  port.PaintFrameBand(r, kOnePixel, band);
  r.InsetByMargins(kOnePixel);
  port.PaintBevel(r, kOnePixel, left, top, right, bottom, topLeftWins);
  r.InsetByMargins(kOnePixel);
  port.PaintRect(r, fill);
}

}  // namespace Ormund
