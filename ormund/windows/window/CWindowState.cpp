/*
 * Fills a window's placement record from a layout's named values or from a stream, and writes it
 * back to a stream. Both readers replace the whole record, so nothing from before survives them.
 * In the stream a version and a byte length come before the fields, which lets Read step over a
 * record it cannot use and fall back to defaults. Write and Read must keep the same field order.
 */
#include "ormund/windows/window/CWindowState.h"

#include "ormund/core/CContainer.h"
#include "ormund/core/CStream.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

CWindowState::CWindowState(const CQelBuildContext& context) { ReadFromLayout(context); }

// Leaves fLast and fUser as they were.
void CWindowState::Reset(int32_t monitor, const CPoint& size, const CPoint& position, int16_t slopX,
                         int16_t slopY) {
  fState = kWinState_Default;
  fMonitor = monitor;
  fSize = size;
  fPosition = position;
  fSlopX = slopX;
  fSlopY = slopY;
}

// Each axis is filled on its own: (0, 300) filled with (640, 480) becomes (640, 300).
void CWindowState::FillZeroSize(const CPoint& size) {
  if (fSize.x == 0) fSize.x = size.x;
  if (fSize.y == 0) fSize.y = size.y;
}

void CWindowState::ReadFromLayout(const CQelBuildContext& c) {
  *this = CWindowState();
  fState = c.GetInteger("window_state", 0);
  fMonitor = c.GetInteger("window_monitor", 0);
  // Without a stored size, the layout's computed size is used.
  fSize.x = c.GetInteger("window_size_x", LayoutSizeOrZero(c.GetComputedWidth()));
  fSize.y = c.GetInteger("window_size_y", LayoutSizeOrZero(c.GetComputedHeight()));
  fPosition.x = c.GetInteger("window_position_x", 0);
  fPosition.y = c.GetInteger("window_position_y", 0);
  fSlopX = static_cast<int16_t>(c.GetInteger("window_slop_x", 2));
  fSlopY = static_cast<int16_t>(c.GetInteger("window_slop_y", 2));
  fLast = CRect(c.GetInteger("window_last_left", 0), c.GetInteger("window_last_top", 0),
                c.GetInteger("window_last_right", 0), c.GetInteger("window_last_bottom", 0));
  fUser = CRect(c.GetInteger("window_user_left", 0), c.GetInteger("window_user_top", 0),
                c.GetInteger("window_user_right", 0), c.GetInteger("window_user_bottom", 0));
}

void CWindowState::Write(CStream& stream) const {
  // The fields go to memory first because their length must be written ahead of them. The byte
  // order has to match the stream's, as the payload is added as a finished block.
  CMemoryContainer payload(4096);
  payload.SetSwapBytes(stream.GetSwapBytes());
  payload.WriteInt32(fState);
  payload.WriteInt32(fMonitor);
  payload.WriteRect(fLast);
  payload.WriteRect(fUser);
  payload.WritePoint(fSize);
  payload.WritePoint(fPosition);
  payload.WriteInt16(fSlopX);
  payload.WriteInt16(fSlopY);
  stream.WriteInt32(kStreamVersion);
  stream.WriteInt32(static_cast<int32_t>(payload.GetLength()));
  stream.WriteContainer(payload);
}

void CWindowState::Read(CStream& stream) {
  const int32_t version = stream.ReadInt32();
  const uint32_t length = static_cast<uint32_t>(stream.ReadInt32());
  // The length bounds the record: a short one cannot hold the fields and
  // a long one has more after them.
  if (version == kStreamVersion && length >= kPayloadLength) {
    // Read into a temporary, so this record changes only once all fields have arrived.
    CWindowState read;
    read.fState = stream.ReadInt32();
    read.fMonitor = stream.ReadInt32();
    read.fLast = stream.ReadRect();
    read.fUser = stream.ReadRect();
    read.fSize = stream.ReadPoint();
    read.fPosition = stream.ReadPoint();
    read.fSlopX = stream.ReadInt16();
    read.fSlopY = stream.ReadInt16();
    // Skips the extra bytes, so that the stream stands at whatever follows the record.
    if (length > kPayloadLength) stream.MoveReadPosition(length - kPayloadLength);
    *this = read;
    return;
  }
  stream.MoveReadPosition(length);
  *this = CWindowState();
}

}  // namespace Ormund
