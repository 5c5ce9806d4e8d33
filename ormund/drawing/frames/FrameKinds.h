// Frame kinds: the frames and divider lines that panes draw around their
// content, named by the layout language's constants. Each kind has insets
// (how far the frame reaches into the rectangle it frames), which layout
// uses to size panes, and a look drawn by DrawFrame: a visual-styles part
// for group frames and dividers on a themed window, bevels and bands in the
// theme service's inks otherwise. Kinds outside the table have no insets
// and draw nothing.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CInk;
class CSystemPort;

inline constexpr int32_t kFrameEmpty = 0;
inline constexpr int32_t kFramePrimaryGroup = 1;
inline constexpr int32_t kFrameSecondaryGroup = 2;
inline constexpr int32_t kFrameSolidDark = 3;
inline constexpr int32_t kFrameSolidGray = 4;
inline constexpr int32_t kFrameSolidLight = 5;
inline constexpr int32_t kFrameActiveBorder = 6;
inline constexpr int32_t kFrameDimBorder = 7;
inline constexpr int32_t kFrameOut3D = 8;
inline constexpr int32_t kFrameIn3D = 9;
inline constexpr int32_t kFrameScrollerWell = 10;
inline constexpr int32_t kFrameEtched = 11;
inline constexpr int32_t kFrameTargetRing = 12;
inline constexpr int32_t kFramePlacard = 13;
inline constexpr int32_t kDividerLeft = 50;
inline constexpr int32_t kDividerTop = 51;
inline constexpr int32_t kDividerRight = 52;
inline constexpr int32_t kDividerBottom = 53;
inline constexpr int32_t kDividerLeftRight = 54;
inline constexpr int32_t kDividerTopBottom = 55;

// The insets as {left, top, right, bottom}; zero for unknown kinds.
[[nodiscard]] CRect GetFrameInsets(int32_t kind);
[[nodiscard]] int32_t GetFrameLeftInset(int32_t kind);
[[nodiscard]] int32_t GetFrameTopInset(int32_t kind);
[[nodiscard]] int32_t GetFrameRightInset(int32_t kind);
[[nodiscard]] int32_t GetFrameBottomInset(int32_t kind);

// In place: grown by the insets (left and top decrease), or shrunk.
void OutsetRectByFrame(CRect& rect, int32_t kind);
void InsetRectByFrame(CRect& rect, int32_t kind);
// The grown or shrunk copy.
[[nodiscard]] CRect FrameOuterRect(const CRect& rect, int32_t kind);
[[nodiscard]] CRect FrameInnerRect(const CRect& rect, int32_t kind);

// The group frames (primary, secondary, active, dim, placard): their pane
// paints the area behind them before they are drawn.
[[nodiscard]] bool IsGroupFrameKind(int32_t kind);

// Whether the kind has a background ink of its own for its pane: no kind
// has one, so the answer is false and the ink is left alone.
[[nodiscard]] bool GetFrameKindBackgroundInk(int32_t kind, CInk& ink);

// Draws the frame of the kind whose outer edge is rect (the port's local
// coordinates). Group frames and dividers draw their visual-styles part on
// a window's port whose theme opens; everything else, and every kind on
// other ports, draws the framework's own look.
void DrawFrame(CSystemPort& port, const CRect& rect, int32_t kind);

}  // namespace Ormund
