// The one-plane pixmap over a drawing-layer DIB section: selected into an
// image port's memory DC, it is what the port draws into, and the program
// reads and writes its bits directly. Its depth is the port's, its rows
// are padded to 4 bytes, and it has a bitmap exactly while it has a port
// (or after copying one that has). The port and the pixmap point at each
// other while attached; the pixmap calls the port to keep the pair whole.
#pragma once

#include <cstdint>

#include "ormund/pixmaps/raster/CPixmap.h"
#include "platform/ui/gdi.h"

namespace Ormund {

class CImagePort;

class CDisplayPixmap : public CBasicPixmap {
 public:
  // The port's depth; makes the bitmap and has the port select it.
  CDisplayPixmap(CImagePort& port, int32_t width, int32_t height);
  // No port and no bitmap until SetPort.
  CDisplayPixmap(int32_t depth, int32_t width, int32_t height);
  // The same geometry and port, not attached to it, with a new bitmap
  // holding a copy of the other's bits.
  CDisplayPixmap(const CDisplayPixmap& other);
  CDisplayPixmap& operator=(const CDisplayPixmap& other);
  ~CDisplayPixmap() override;

  using CBasicPixmap::SetSize;
  // A new size makes a new bitmap; the pixels are lost.
  void SetSize(int32_t width, int32_t height) override;
  uint8_t* GetBaseAddress() const override { return fBits; }

  // Moves the pixmap to another port (or none): the old port lets go of
  // it when it holds this pixmap, the bitmap is made anew on the new port's
  // DC and the new port selects it.
  virtual void SetPort(CImagePort* port);
  CImagePort* GetPort() const { return fPort; }
  platform::BitmapHandle GetBitmap() const { return fBitmap; }
  uint32_t GetByteSize() const { return fByteSize; }

  // The port is going away: forget it without touching its DC.
  void ForgetPort(const CImagePort* port);

 private:
  bool IsAttached() const;
  void CreateBitmap();
  void DeleteBitmap();
  void CopyBitsFrom(const CDisplayPixmap& other);

  CImagePort* fPort = nullptr;
  platform::BitmapHandle fBitmap;
  uint8_t* fBits = nullptr;
  uint32_t fByteSize = 0;
};

}  // namespace Ormund
