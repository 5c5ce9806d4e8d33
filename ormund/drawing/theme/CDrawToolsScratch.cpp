// The theme service's scratch images: off-screen images lent for one
// drawing operation at a time, made on first use and only ever grown, so
// that drawing the same sizes again allocates nothing.
#include "ormund/drawing/theme/CDrawTools.h"

#include <algorithm>

#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawToolsCells.h"

namespace Ormund {

namespace {

// A few pixels of room, and never smaller than this.
constexpr int32_t kScratchMargin = 4;
constexpr int32_t kScratchMinimum = 128;

// Extent plus the margin, computed wide: a huge rectangle must not wrap.
int32_t ScratchExtent(int32_t from, int32_t to) {
  const int64_t extent = int64_t{to} - from + kScratchMargin;
  return int32_t(std::clamp<int64_t>(extent, kScratchMinimum, INT32_MAX));
}

int32_t EdgeAfter(int32_t from, int32_t extent) {
  return int32_t(std::min<int64_t>(int64_t{from} + extent, INT32_MAX));
}

CImage* Prepare(std::unique_ptr<CImage>& cell, int32_t mode, int32_t depth, const CRect& r) {
  const int32_t w = ScratchExtent(r.left, r.right);
  const int32_t h = ScratchExtent(r.top, r.bottom);
  const CPoint topLeft(r.left, r.top);
  if (!cell) {
    cell = std::make_unique<CImage>(mode, depth, w, h);
    cell->SetOrigin(topLeft);
  } else {
    const CRect bounds = cell->GetPixmapBounds();
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    if (width < w || height < h) {
      // Grows only in the direction that was too small. An image the system
      // refuses to grow has lost its bitmap: the cell starts again next time.
      try {
        cell->SetPixmapBounds(CRect(r.left, r.top, EdgeAfter(r.left, std::max(w, width)),
                                    EdgeAfter(r.top, std::max(h, height))));
      } catch (...) {
        cell.reset();
        throw;
      }
    } else {
      cell->SetOrigin(topLeft);
    }
  }
  cell->SetClip(CRegion(r));
  return cell.get();
}

}  // namespace

CImage* CDrawTools::GetScratchImage(const CRect& rect) {
  return Prepare(fCells->fScratchImages[0], CImagePort::kNoPalette, 32, rect);
}

CImage* CDrawTools::GetGrayScratchImage(const CRect& rect) {
  return Prepare(fCells->fScratchImages[1], CImagePort::kGreyPalette, 8, rect);
}

CImage* CDrawTools::GetViewScratchImage(const CRect& rect) {
  return Prepare(fCells->fScratchImages[2], CImagePort::kNoPalette, 32, rect);
}

CImage* CDrawTools::GetCopyScratchImage(const CRect& rect) {
  return Prepare(fCells->fScratchImages[3], CImagePort::kNoPalette, 32, rect);
}

}  // namespace Ormund
