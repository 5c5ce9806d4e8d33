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
  const CRect device = port.LocalToDevice(rect);
  theme.DrawBackground(port.PrepareDC(), part, state, device, nullptr);
}

}  // namespace Ormund
