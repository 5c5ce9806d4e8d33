/*
 * Draws off screen through a memory DC that the port creates and deletes. Attaching a pixmap
 * selects its bitmap and lines up window origin, brush origin and clip with its bounds; detaching
 * selects the DC's first bitmap again and empties the clip. The port only borrows the pixmap,
 * while CImage holds one as a member and links the two in its constructor and destructor.
 */
#include "ormund/drawing/ports/CImagePort.h"

#include <vector>

#include "ormund/core/CException.h"
#include "ormund/drawing/regions/CRegion.h"
#include "platform/syserror.h"

namespace Ormund {

CImagePort::CImagePort(int32_t mode, int32_t depth) : fMode(mode), fDepth(depth) {
  fDC = platform::CreateCompatibleDC({});
  if (!fDC) throw CSystemError(kErrorOutOfMemory);
  // The DC's first bitmap and palette are kept so that Release can select them again before it
  // deletes anything.
  fSavedBitmap = platform::HandleCast<platform::HandleKind::kBitmap>(
      platform::GetCurrentObject(fDC, platform::HandleKind::kBitmap));
  fSavedPalette = platform::HandleCast<platform::HandleKind::kPalette>(
      platform::GetCurrentObject(fDC, platform::HandleKind::kPalette));
  // A palette has an entry per pixel value, so only small depths have one.
  if ((mode == kBlackPalette || mode == kGreyPalette) && depth >= 1 && depth <= 8) {
    const int32_t n = 1 << depth;
    std::vector<platform::PaletteEntry> entries(static_cast<size_t>(n));
    if (mode == kGreyPalette) {
      for (int32_t i = 0; i < n; ++i) {
        // The division rounds to nearest. Depth 2 has n = 4, so q runs 0, 85, 170, 255 and the
        // greys are 255, 170, 85, 0. Depth is at least 1 here, so n - 1 is never zero.
        const int32_t q = (i * 255 + (n - 1) / 2) / (n - 1);
        const uint8_t v = uint8_t(255 - q);
        entries[size_t(i)] = platform::PaletteEntry{v, v, v, 0};
      }
    }
    // Cleared so that a code read after a failure comes from CreatePalette and not from an earlier
    // call.
    platform::SetLastError(0);
    fPalette = platform::CreatePalette(entries);
    if (!fPalette) {
      const uint32_t code = platform::GetLastError();
      // A constructor that throws gets no destructor call, so the DC has to be released by hand.
      Release();
      throw CSystemError(code ? code : kErrorOutOfMemory);
    }
    (void)platform::SelectPalette(fDC, fPalette, false);
    (void)platform::RealizePalette(fDC);
  }
}

CImagePort::~CImagePort() {
  // An attached pixmap must not call back into a port that is gone.
  if (fPixmap) fPixmap->ForgetPort(this);
  fPixmap = nullptr;
  Release();
}

void CImagePort::Release() {
  // A cleared fDC marks the port as released, so a second call does nothing.
  if (!fDC) return;
  (void)platform::SelectObject(fDC, fSavedBitmap);
  if (fSavedPalette) (void)platform::SelectPalette(fDC, fSavedPalette, false);
  // GDI will not delete a palette that is still selected in a DC, so this follows the reselection
  // above.
  if (fPalette) (void)platform::DeleteObject(fPalette);
  fPalette = {};
  (void)platform::DeleteDC(fDC);
  fDC = {};
}

void CImagePort::GetBounds(CRect& out) {
  out = fPixmap ? CRect(0, 0, fPixmap->GetWidth(), fPixmap->GetHeight()) : CRect();
}

void CImagePort::GetLocalBounds(CRect& out) { out = fPixmap ? fPixmap->GetBounds() : CRect(); }

void CImagePort::SetOrigin(const CPoint& origin) {
  CSystemPort::SetOrigin(origin);
  // The pixmap takes the same origin, so its bounds and the DC's window origin stay in step.
  if (fPixmap) fPixmap->SetOrigin(origin);
}

void CImagePort::RestoreOriginAndClip(const CPoint& origin, const CRegion& clip) {
  CSystemPort::RestoreOriginAndClip(origin, clip);
  if (fPixmap) fPixmap->SetOrigin(origin);
}

void CImagePort::AttachPixmap(CDisplayPixmap* pixmap) {
  fPixmap = pixmap;
  if (pixmap) {
    (void)platform::SelectObject(fDC, pixmap->GetBitmap());
    ApplyPixmapOrigin();
  } else {
    (void)platform::SelectObject(fDC, fSavedBitmap);
    ResetPixmapOrigin();
  }
}

CRect CImagePort::GetPixmapBounds() { return fPixmap ? fPixmap->GetBounds() : CRect(); }

void CImagePort::SetPixmapBounds(const CRect& bounds) {
  if (!fPixmap) return;
  // The bitmap leaves the DC while the bounds change, since the pixmap may replace it; afterwards
  // whichever bitmap it then has is selected.
  SelectSavedBitmap();
  fPixmap->SetBounds(bounds);
  SelectAttachedBitmap();
  ApplyPixmapOrigin();
}

void CImagePort::SelectSavedBitmap() {
  if (fDC) (void)platform::SelectObject(fDC, fSavedBitmap);
}

void CImagePort::SelectAttachedBitmap() {
  if (fDC && fPixmap) (void)platform::SelectObject(fDC, fPixmap->GetBitmap());
}

void CImagePort::ApplyPixmapOrigin() {
  if (!fPixmap || !fDC) return;
  // The brush origin is the negated corner modulo 8: left = 3 gives 5, so the pattern starts
  // afresh at local x = 8.
  const int32_t x = fPixmap->GetBounds().left;
  const int32_t y = fPixmap->GetBounds().top;
  (void)platform::SetWindowOrgEx(fDC, x, y, nullptr);
  (void)platform::SetBrushOrgEx(fDC, int32_t((0u - uint32_t(x)) & 7u),
                                int32_t((0u - uint32_t(y)) & 7u), nullptr);
  // Clip regions are in device coordinates, so the area starts at (0, 0) wherever the bounds lie.
  const CRegion clip(0, 0, fPixmap->GetWidth(), fPixmap->GetHeight());
  (void)platform::SelectClipRgn(fDC, clip.GetHandle());
}

void CImagePort::ResetPixmapOrigin() {
  if (!fDC) return;
  (void)platform::SetWindowOrgEx(fDC, 0, 0, nullptr);
  (void)platform::SetBrushOrgEx(fDC, 0, 0, nullptr);
  // An empty region blocks all drawing, whereas selecting a null one would lift the clip.
  const CRegion nothing(0, 0, 0, 0);
  (void)platform::SelectClipRgn(fDC, nothing.GetHandle());
}

// ---- CImage --------------------------------------------------------------------------

CImage::CImage(int32_t mode, int32_t depth, int32_t width, int32_t height)
    : CImagePort(mode, depth), fPixmap(depth, width, height) {
  fPixmap.SetPort(this);
}

// Here fPixmap is the owned member, not the base's private pointer of that name. It is unlinked
// while the port is still whole, since members are destroyed before the base class.
CImage::~CImage() { fPixmap.SetPort(nullptr); }

}  // namespace Ormund
