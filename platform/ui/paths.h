// Paths: lines recorded between BeginPath and EndPath instead of drawn,
// widened by the selected pen into its outline (square caps, mitre joins)
// and filled with the selected brush through the line mix. A widened
// path fills by the winding rule (overlapping pieces stay filled); a plain
// one by the alternate rule, each figure closed.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/objects.h"

namespace platform {

// Starts recording; a path recorded before is discarded.
bool BeginPath(DcHandle dc);
// Stops recording; false (last error 1003) when no path was open.
bool EndPath(DcHandle dc);
// Discards the path, open or not.
bool AbortPath(DcHandle dc);
// Replaces the finished path by its outline stroked with the selected pen
// (a one-pixel pen strokes one pixel wide); false (last error 1003) with no
// finished path, or 6 with a bad DC.
bool WidenPath(DcHandle dc);
// Fills the finished path and discards it.
bool FillPath(DcHandle dc);

inline constexpr uint32_t kErrorCanNotComplete = 1003;

namespace ui_detail {
// A line drawn while a path is open.
void RecordPathLine(DcState& state, Point from, Point to);
}  // namespace ui_detail

}  // namespace platform
