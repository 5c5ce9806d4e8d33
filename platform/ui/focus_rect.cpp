#include "platform/ui/focus_rect.h"

#include "platform/ui/blit.h"

namespace platform {

bool DrawFocusRect(DcHandle dc, const Rect& rect) {
  if (rect.IsEmpty()) return true;
  auto dot = [&](int32_t x, int32_t y) {
    // The dots lie on one checkerboard so edges meet in step.
    if (((x + y) & 1) == 0) return PatBlt(dc, x, y, 1, 1, RasterOp::kDstInvert);
    return true;
  };
  bool ok = true;
  // Each edge pixel once: top and bottom rows whole, the sides between.
  for (int32_t x = rect.left; x < rect.right; ++x) {
    ok &= dot(x, rect.top);
    if (rect.bottom - 1 > rect.top) ok &= dot(x, rect.bottom - 1);
  }
  for (int32_t y = rect.top + 1; y < rect.bottom - 1; ++y) {
    ok &= dot(rect.left, y);
    if (rect.right - 1 > rect.left) ok &= dot(rect.right - 1, y);
  }
  return ok;
}

}  // namespace platform
