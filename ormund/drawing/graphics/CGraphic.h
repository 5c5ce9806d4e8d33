// A graphic: a small value object that knows how to draw one element the
// framework draws itself (a frame, a popup arrow, a button face) into a
// port. Callers make one on the stack and hand it to the port's DrawObject,
// which calls Draw with the port. The base also holds the one themed-drawing
// path every graphic shares: a visual-styles part is tried only on a
// window's port whose theme opens, and the choice is made anew at each draw.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CInk;
class CSystemPort;
class CThemeData;
class CWindowPort;

// The states of a framework-drawn control, shared by button faces,
// graphics, trackers and skin picture sets.
enum ControlState : int32_t {
  kControlStateNormal = 0,
  kControlStatePressed = 1,
  kControlStateRollover = 2,
  kControlStateInactive = 3,
  kControlStateDisabled = 4,
  // Disabled in an inactive window.
  kControlStateDisabledInactive = 5,
};

class CGraphic {
 public:
  CGraphic() = default;
  CGraphic(const CGraphic&) = default;
  CGraphic& operator=(const CGraphic&) = default;
  virtual ~CGraphic();

  // What the port's DrawObject answers.
  virtual bool Draw(CSystemPort& port) const = 0;

  // The themed path, shared with the frame operations that draw without
  // a graphic object.
  // The port as a window's port, or null: only windows are themed, so any
  // other port (an image, the desktop) draws the unthemed look.
  static CWindowPort* WindowPortOf(CSystemPort& port);
  // Opens the theme class for the port's window into theme; false, with
  // the theme empty, for a port of no window or a theme that does not
  // open. The caller's handle closes the theme when it goes, so a theme is
  // held for one draw and released on every path.
  static bool OpenTheme(CSystemPort& port, const char16_t* themeClass, CThemeData& theme);
  // Draws a themed part over rect (the port's local coordinates), without
  // a clip, on the port's neutral DC.
  static void DrawThemePart(CSystemPort& port, const CThemeData& theme, int32_t part, int32_t state,
                            const CRect& rect);

 protected:
  // The unthemed bevelled box of button faces and popup arrows: a
  // one-pixel band around rect, a one-pixel bevel (left, top, right,
  // bottom inks) inside it, then the fill of what is left.
  static void PaintBevelBox(CSystemPort& port, const CRect& rect, const CInk& band,
                            const CInk* left, const CInk* top, const CInk* right,
                            const CInk* bottom, bool topLeftWins, const CInk& fill);
};

}  // namespace Ormund
