// A snapshot of a DC's drawing state (brush, pen, font, text and
// background colours, brush origin, line mix, background mode) that a port
// can put back. Built with a port and the restore flag it saves at once and
// restores when destroyed; a copy never restores, so only the snapshot that
// was copied from puts the state back.
#pragma once

#include <cstdint>

#include "ormund/core/CFlags.h"
#include "ormund/core/CGeometry.h"
#include "platform/ui/gdi.h"

namespace Ormund {

class CSystemPort;

class CGdiState {
 public:
  static constexpr FlagWord kRestoreWhenDestroyed = 1;

  // No port; the neutral state of a DC (null brush and pen, system font,
  // black on white, brush origin 0, copy mix, opaque).
  CGdiState();
  // Saves the port's state now; with restore set, puts it back at the end.
  explicit CGdiState(CSystemPort& port, bool restore = true);
  CGdiState(const CGdiState& other);
  CGdiState& operator=(const CGdiState& other);
  ~CGdiState();

  CSystemPort* GetPort() const { return fPort; }
  FlagWord GetFlags() const { return fFlags; }

  platform::BrushHandle fBrush;
  platform::PenHandle fPen;
  platform::FontHandle fFont;
  platform::ColorRef fTextColor = 0x02000000u;
  platform::ColorRef fBackColor = 0x02FFFFFFu;
  CPoint fBrushOrigin;
  int32_t fRop2 = 13;
  platform::BackgroundMode fBackgroundMode = platform::BackgroundMode::kOpaque;

 private:
  CSystemPort* fPort = nullptr;
  FlagWord fFlags = 0;
};

}  // namespace Ormund
