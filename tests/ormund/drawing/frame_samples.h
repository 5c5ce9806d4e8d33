// Every frame kind drawn once, side by side, for pictures that show them
// all. Each kind gets a cell of kFrameSampleCell pixels; the frame fills the
// cell less a margin of kFrameSampleMargin on every side.
#pragma once

#include <cstdint>
#include <iterator>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/drawing/ports/CSystemPort.h"

namespace twtest {

inline constexpr int32_t kFrameSampleKinds[] = {
    Ormund::kFramePrimaryGroup, Ormund::kFrameSecondaryGroup, Ormund::kFrameSolidDark,
    Ormund::kFrameSolidGray,    Ormund::kFrameSolidLight,     Ormund::kFrameActiveBorder,
    Ormund::kFrameDimBorder,    Ormund::kFrameOut3D,          Ormund::kFrameIn3D,
    Ormund::kFrameScrollerWell, Ormund::kFrameEtched,         Ormund::kFrameTargetRing,
    Ormund::kFramePlacard,      Ormund::kDividerLeft,         Ormund::kDividerTop,
    Ormund::kDividerRight,      Ormund::kDividerBottom,       Ormund::kDividerLeftRight,
    Ormund::kDividerTopBottom};
inline constexpr int32_t kFrameSampleCount = int32_t(std::size(kFrameSampleKinds));
inline constexpr Ormund::CPoint kFrameSampleCell(24, 18);
inline constexpr int32_t kFrameSampleMargin = 3;

// The rectangle that the sample of the index-th kind frames; columns
// kinds a row, from origin.
inline Ormund::CRect FrameSampleRect(const Ormund::CPoint& origin, int32_t columns, int32_t index) {
  const int32_t left = origin.x + (index % columns) * kFrameSampleCell.x + kFrameSampleMargin;
  const int32_t top = origin.y + (index / columns) * kFrameSampleCell.y + kFrameSampleMargin;
  return Ormund::CRect(left, top, left + kFrameSampleCell.x - 2 * kFrameSampleMargin,
                       top + kFrameSampleCell.y - 2 * kFrameSampleMargin);
}

// Draws every kind in rows of columns cells, the first cell's corner at
// origin (the port's local coordinates). The area behind is left as it was.
inline void DrawFrameSamples(Ormund::CSystemPort& port, const Ormund::CPoint& origin,
                             int32_t columns) {
  for (int32_t i = 0; i < kFrameSampleCount; ++i)
    Ormund::DrawFrame(port, FrameSampleRect(origin, columns, i), kFrameSampleKinds[i]);
}

}  // namespace twtest
