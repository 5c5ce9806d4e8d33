// The choice every framework-drawn element makes at each draw: its
// visual-styles part is used only on a window's own port (a window's
// context) whose theme of the class opens; every other port (off-screen
// images, the desktop) draws the element with the theme service's inks.
#pragma once

#include "ormund/drawing/visual/CThemeData.h"

namespace Ormund {

class CSystemPort;

// Opens the class's theme for the port's window into theme; false (and
// theme empty) when the port is not a window's port or nothing opens.
bool OpenWindowTheme(CSystemPort& port, const char16_t* classList, CThemeData& theme);

}  // namespace Ormund
