/*
 * Pairs saving a DC's state with restoring it by object lifetime. The port does the real work: the
 * constructor has it fill the snapshot's fields, and the destructor hands the snapshot back to it.
 * A snapshot that restores therefore has to end before its port does.
 */
#include "ormund/drawing/ports/CGdiState.h"

#include "ormund/drawing/ports/CSystemPort.h"

namespace Ormund {

CGdiState::CGdiState()
    : fBrush(platform::HandleCast<platform::HandleKind::kBrush>(
          platform::GetStockObject(platform::StockObject::kNullBrush))),
      fPen(platform::HandleCast<platform::HandleKind::kPen>(
          platform::GetStockObject(platform::StockObject::kNullPen))),
      fFont(platform::HandleCast<platform::HandleKind::kFont>(
          platform::GetStockObject(platform::StockObject::kSystemFont))) {}

CGdiState::CGdiState(CSystemPort& port, bool restore) : CGdiState() {
  fPort = &port;
  SetOrClearFlags(fFlags, kRestoreWhenDestroyed, restore);
  // Runs last because it overwrites the neutral values that the delegated constructor put in the
  // fields.
  port.SaveGdiState(*this);
}

CGdiState::CGdiState(const CGdiState& other)
    : fBrush(other.fBrush),
      fPen(other.fPen),
      fFont(other.fFont),
      fTextColor(other.fTextColor),
      fBackColor(other.fBackColor),
      fBrushOrigin(other.fBrushOrigin),
      fRop2(other.fRop2),
      fBackgroundMode(other.fBackgroundMode),
      fPort(other.fPort),
      fFlags(other.fFlags) {
  // With the flag left on, the state would be put back twice, the second time over later changes.
  RemoveFlags(fFlags, kRestoreWhenDestroyed);
}

CGdiState& CGdiState::operator=(const CGdiState& other) {
  if (&other == this) return *this;
  fBrush = other.fBrush;
  fPen = other.fPen;
  fFont = other.fFont;
  fTextColor = other.fTextColor;
  fBackColor = other.fBackColor;
  fBrushOrigin = other.fBrushOrigin;
  fRop2 = other.fRop2;
  fBackgroundMode = other.fBackgroundMode;
  fPort = other.fPort;
  fFlags = other.fFlags;
  // The target's own restore flag is lost too, so after an assignment it puts nothing back when
  // destroyed.
  RemoveFlags(fFlags, kRestoreWhenDestroyed);
  return *this;
}

CGdiState::~CGdiState() {
  if (fPort && TestAnyFlags(fFlags, kRestoreWhenDestroyed)) fPort->RestoreGdiState(*this);
}

}  // namespace Ormund
