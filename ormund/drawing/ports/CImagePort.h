// Off-screen drawing. CImagePort is a port over a memory DC into which a
// CDisplayPixmap's bitmap is selected: everything drawn through the port
// lands in the pixmap's bits, which the program can also read and write.
// While a pixmap is attached the port's coordinates are the pixmap's (its
// top-left pixel is the bitmap's first) and moving the port's origin moves
// the pixmap's; without one, every drawing is clipped away. CImage is an
// image port that owns its display pixmap: the framework's off-screen
// image.
//
// Palette modes: 0 none; 1 a palette of black entries; 2 a descending grey
// palette (entry 0 white, the last black), for depths up to 8.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/images/CDisplayPixmap.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "platform/ui/gdi.h"

namespace Ormund {

class CRegion;

class CImagePort : public CSystemPort {
 public:
  static constexpr int32_t kNoPalette = 0;
  static constexpr int32_t kBlackPalette = 1;
  static constexpr int32_t kGreyPalette = 2;

  // A failed DC raises CSystemError 14, a failed palette the system's
  // error; the half-built port releases what it made first.
  CImagePort(int32_t mode, int32_t depth);
  ~CImagePort() override;

  platform::DcHandle GetDC() override { return fDC; }
  // (0, 0, width, height) of the pixmap; empty without one.
  void GetBounds(CRect& out) override;
  // The pixmap's bounds as they are; empty without one.
  void GetLocalBounds(CRect& out) override;
  int32_t GetDepth() override { return fDepth; }
  void SetOrigin(const CPoint& origin) override;
  void RestoreOriginAndClip(const CPoint& origin, const CRegion& clip) override;

  // Selects the pixmap's bitmap (or the DC's own again, for null).
  virtual void AttachPixmap(CDisplayPixmap* pixmap);
  virtual CRect GetPixmapBounds();
  // Nothing without a pixmap.
  virtual void SetPixmapBounds(const CRect& bounds);
  // Window origin at the pixmap's top-left, patterns fixed to it, and the
  // pixmap's area as the clip.
  virtual void ApplyPixmapOrigin();
  // Origin 0 and an empty clip: nothing is drawn.
  virtual void ResetPixmapOrigin();

  CDisplayPixmap* GetPixmap() const { return fPixmap; }
  int32_t GetMode() const { return fMode; }
  platform::PaletteHandle GetPalette() const { return fPalette; }

  // For the pixmap replacing its bitmap: the DC's own bitmap, then the
  // attached pixmap's again.
  void SelectSavedBitmap();
  void SelectAttachedBitmap();

 private:
  void Release();

  CDisplayPixmap* fPixmap = nullptr;
  int32_t fMode;
  int32_t fDepth;
  platform::DcHandle fDC;
  platform::PaletteHandle fPalette;
  platform::PaletteHandle fSavedPalette;
  platform::BitmapHandle fSavedBitmap;
};

class CImage : public CImagePort {
 public:
  // The framework uses (0, 32, ...) and (2, 8, ...).
  CImage(int32_t mode, int32_t depth, int32_t width, int32_t height);
  ~CImage() override;

  CDisplayPixmap& GetImagePixmap() { return fPixmap; }
  const CDisplayPixmap& GetImagePixmap() const { return fPixmap; }

 private:
  CDisplayPixmap fPixmap;
};

}  // namespace Ormund
