#include "ormund/drawing/images/CDisplayPixmap.h"

#include <algorithm>
#include <cstring>

#include "ormund/core/CException.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "platform/syserror.h"

namespace Ormund {

CDisplayPixmap::CDisplayPixmap(CImagePort& port, int32_t width, int32_t height)
    : CBasicPixmap(port.GetDepth(), width, height, 1, 4), fPort(&port) {
  CreateBitmap();
  port.AttachPixmap(this);
}

CDisplayPixmap::CDisplayPixmap(int32_t depth, int32_t width, int32_t height)
    : CBasicPixmap(depth, width, height, 1, 4) {}

CDisplayPixmap::CDisplayPixmap(const CDisplayPixmap& other)
    : CBasicPixmap(other), fPort(other.fPort) {
  if (fPort) {
    CreateBitmap();
    CopyBitsFrom(other);
  }
}

CDisplayPixmap& CDisplayPixmap::operator=(const CDisplayPixmap& other) {
  if (this == &other) return *this;
  // Let go of the port first: its DC must not keep a bitmap deleted here.
  if (IsAttached()) fPort->AttachPixmap(nullptr);
  DeleteBitmap();
  CBasicPixmap::operator=(other);
  fPort = other.fPort;
  if (fPort) {
    CreateBitmap();
    CopyBitsFrom(other);
  }
  return *this;
}

CDisplayPixmap::~CDisplayPixmap() {
  // A pixmap still selected would leave its port drawing into a deleted
  // bitmap (and the bitmap alive): the port lets go first.
  if (IsAttached()) fPort->AttachPixmap(nullptr);
  DeleteBitmap();
}

bool CDisplayPixmap::IsAttached() const { return fPort && fPort->GetPixmap() == this; }

void CDisplayPixmap::CopyBitsFrom(const CDisplayPixmap& other) {
  if (fBits && other.fBits) std::memcpy(fBits, other.fBits, std::min(fByteSize, other.fByteSize));
}

void CDisplayPixmap::SetSize(int32_t width, int32_t height) {
  if (width == GetWidth() && height == GetHeight()) return;
  CBasicPixmap::SetSize(width, height);
  if (!fPort) return;
  // The DC lets go of the old bitmap while it is replaced.
  const bool attached = IsAttached();
  if (attached) fPort->SelectSavedBitmap();
  DeleteBitmap();
  CreateBitmap();
  if (attached) fPort->SelectAttachedBitmap();
}

void CDisplayPixmap::SetPort(CImagePort* port) {
  if (port == fPort) return;
  if (fPort) {
    // Only the pixmap the port holds tells it to let go: a copy shares the
    // original's port without being attached to it.
    if (IsAttached()) fPort->AttachPixmap(nullptr);
    DeleteBitmap();
    fPort = nullptr;
  }
  if (!port) return;
  fPort = port;
  try {
    CreateBitmap();
  } catch (...) {
    fPort = nullptr;
    throw;
  }
  port->AttachPixmap(this);
}

void CDisplayPixmap::ForgetPort(const CImagePort* port) {
  if (fPort == port) fPort = nullptr;
}

void CDisplayPixmap::CreateBitmap() {
  const int32_t width = std::max(GetWidth(), 1);
  const int32_t height = std::max(GetHeight(), 1);
  platform::DibInfo info;
  info.header.width = width;
  info.header.height = -height;  // top-down: row 0 first in memory
  info.header.planes = 1;
  info.header.bitCount = uint16_t(GetDepth());
  info.header.compression = 0;
  info.header.sizeImage = 0;
  info.header.xPelsPerMeter = 2835;
  info.header.yPelsPerMeter = 2835;
  platform::DibColors usage = platform::DibColors::kRgb;
  if (GetDepth() <= 8) {
    // Index i shows entry i of the palette selected into the port's DC.
    info.colors.resize(256);
    for (uint32_t i = 0; i < 256; ++i) info.colors[i] = i;
    usage = platform::DibColors::kPalette;
  }
  uint8_t* bits = nullptr;
  platform::SetLastError(0);
  const platform::BitmapHandle bitmap =
      platform::CreateDIBSection(fPort->GetDC(), info, usage, &bits);
  if (!bitmap) {
    const uint32_t code = platform::GetLastError();
    throw CSystemError(code ? code : kErrorOutOfMemory);
  }
  fBitmap = bitmap;
  fBits = bits;
  fByteSize = uint32_t(height) * uint32_t(GetRowBytes());
}

void CDisplayPixmap::DeleteBitmap() {
  if (fBitmap) (void)platform::DeleteObject(fBitmap);
  fBitmap = {};
  fBits = nullptr;
  fByteSize = 0;
}

}  // namespace Ormund
