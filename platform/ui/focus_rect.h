// The focus rectangle: a dotted one-pixel frame drawn by inverting every
// other pixel of the rectangle's edge, so drawing it twice restores what
// was there. Logical coordinates of the DC.
#pragma once

#include "platform/ui/geometry.h"
#include "platform/ui/handles.h"

namespace platform {

bool DrawFocusRect(DcHandle dc, const Rect& rect);

}  // namespace platform
