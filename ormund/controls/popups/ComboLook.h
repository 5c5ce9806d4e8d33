// The look shared by the framework-drawn controls shaped like a drop-down
// list (the well popup, the popup edit slider): with the "EDIT" and
// "COMBOBOX" visual styles open for the window, the edit part over the
// bounds and the drop-down button part at the right; otherwise a sunken
// well with an inner black frame and the popup arrow box, or their flat
// disabled forms.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CSystemPort;

// The drop-down button's width at the right of the bounds.
inline constexpr int32_t kComboButtonWidth = 17;

struct CComboLook {
  CRect bounds;
  CRect field;          // painted with the window ink, or the face ink when not enabled
  CRect button;         // the arrow box of the unthemed look, its 2-pixel margin included
  bool enabled = true;  // enabled in an active window
  bool pressed = false;
  bool hot = false;
  int32_t disabledArrowState = 4;  // the arrow box's state when not enabled
};

void DrawComboLook(CSystemPort& port, const CComboLook& look);

}  // namespace Ormund
