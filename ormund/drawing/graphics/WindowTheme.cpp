#include "ormund/drawing/graphics/WindowTheme.h"

#include "ormund/drawing/ports/CWindowPort.h"

namespace Ormund {

bool OpenWindowTheme(CSystemPort& port, const char16_t* classList, CThemeData& theme) {
  // Window contexts are the only window ports the framework makes.
  auto* window = dynamic_cast<CWindowPort*>(&port);
  if (!window) {
    theme.ConstructEmpty();
    return false;
  }
  theme.ConstructForWindow(window->GetHWND(), classList);
  return theme.IsOpen();
}

}  // namespace Ormund
