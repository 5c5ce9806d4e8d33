/*
 * Keeps a raster's geometry and the block holding its pixels in step, and pairs such a raster with
 * a ready-made descriptor. A size change first updates the geometry in CBasicPixmap, then reserves
 * the byte count that follows from it, with the growth unit deciding whether the block may shrink.
 * CBufferedPixmap forwards changes to its pixmap and then describes the planes again, since the
 * descriptor holds addresses into the block. Size and origin changes have to go through its own
 * setters for the descriptor to match.
 */
#include "ormund/pixmaps/raster/CMemoryPixmap.h"

#include "ormund/core/CException.h"

namespace Ormund {

// ---- CMemoryPixmap -------------------------------------------------------------------

CMemoryPixmap::CMemoryPixmap(int32_t depth, int32_t planeCount, int32_t rowAlignment,
                             uint32_t growthUnit)
    : CBasicPixmap(depth, 0, 0, planeCount, rowAlignment),
      storage_(0, growthUnit < 1 ? 1 : growthUnit),
      growthUnit_(growthUnit) {}

CMemoryPixmap::CMemoryPixmap(int32_t depth, int32_t width, int32_t height, int32_t planeCount,
                             int32_t rowAlignment, uint32_t growthUnit)
    : CMemoryPixmap(depth, planeCount, rowAlignment, growthUnit) {
  CBasicPixmap::SetSize(width, height);
  ReserveRaster();
}

CMemoryPixmap::CMemoryPixmap(int32_t depth, int32_t left, int32_t top, int32_t width,
                             int32_t height, int32_t planeCount, int32_t rowAlignment,
                             uint32_t growthUnit)
    : CMemoryPixmap(depth, width, height, planeCount, rowAlignment, growthUnit) {
  SetOrigin(left, top);
}

CMemoryPixmap::CMemoryPixmap(const CRect& bounds, int32_t depth, int32_t planeCount,
                             int32_t rowAlignment, uint32_t growthUnit)
    : CMemoryPixmap(depth, bounds.left, bounds.top, bounds.Width(), bounds.Height(), planeCount,
                    rowAlignment, growthUnit) {}

CMemoryPixmap::CMemoryPixmap(const CMemoryPixmap& other)
    : CBasicPixmap(other), storage_(other.storage_), growthUnit_(other.growthUnit_) {}

CMemoryPixmap& CMemoryPixmap::operator=(const CMemoryPixmap& other) {
  if (this != &other) {
    // The bytes first: when they cannot be had, the geometry stays too.
    storage_ = other.storage_;
    // Only copies numbers and cannot fail, so nothing can go wrong once the bytes are in place.
    // growthUnit_ is not taken over: the destination keeps its own rule for reserving.
    CBasicPixmap::operator=(other);
  }
  return *this;
}

CMemoryPixmap::~CMemoryPixmap() = default;

void CMemoryPixmap::MakeEmpty() {
  CBasicPixmap::MakeEmpty();
  // The base call reaches SetSize(0, 0) and so Reserve(0). With a growth unit, Reserve never
  // shrinks the block, so the memory has to be released here; with unit 0, Reserve has already
  // resized it to 0.
  if (growthUnit_ != 0 && (GetWidth() <= 0 || GetHeight() <= 0)) ReleaseMemory();
}

void CMemoryPixmap::SetSize(int32_t width, int32_t height) {
  // An unchanged size leaves the block and its pixels alone.
  if (width == GetWidth() && height == GetHeight()) return;
  CBasicPixmap::SetSize(width, height);
  ReserveRaster();
}

// With unit 4096, a request for 5000 bytes becomes 8192, and a later one for 6000 returns at once.
// Unit 1 grows without rounding, and unit 0 resizes on every call, downwards too. The limit is
// tested after rounding, because rounding can pass it: 4294967000 bytes round up to 4294967296,
// one more than fits in 32 bits.
void CMemoryPixmap::Reserve(uint64_t bytes) {
  if (growthUnit_ != 0 && storage_.GetSize() >= bytes) return;
  if (growthUnit_ > 1) bytes = (bytes + growthUnit_ - 1) / growthUnit_ * growthUnit_;
  // A block holds at most 4 GiB - 1 bytes.
  if (bytes > UINT32_MAX) throw CSystemError(kErrorOutOfMemory);
  storage_.ResizeKeepingContents(static_cast<uint32_t>(bytes));
}

// Width, height and row bytes keep their values, and SetSize with the same size reserves nothing,
// so the memory comes back only through Reserve.
void CMemoryPixmap::ReleaseMemory() { storage_.ReleaseStorage(); }

// ---- CBufferedPixmap -----------------------------------------------------------------

CBufferedPixmap::CBufferedPixmap(int32_t depth, int32_t planeCount, int32_t rowAlignment,
                                 uint32_t growthUnit)
    : pixmap_(depth, planeCount, rowAlignment, growthUnit) {
  Describe();
}

CBufferedPixmap::CBufferedPixmap(int32_t depth, int32_t width, int32_t height, int32_t planeCount,
                                 int32_t rowAlignment, uint32_t growthUnit)
    : pixmap_(depth, width, height, planeCount, rowAlignment, growthUnit) {
  Describe();
}

CBufferedPixmap::CBufferedPixmap(int32_t depth, int32_t left, int32_t top, int32_t width,
                                 int32_t height, int32_t planeCount, int32_t rowAlignment,
                                 uint32_t growthUnit)
    : pixmap_(depth, left, top, width, height, planeCount, rowAlignment, growthUnit) {
  Describe();
}

CBufferedPixmap::CBufferedPixmap(const CRect& bounds, int32_t depth, int32_t planeCount,
                                 int32_t rowAlignment, uint32_t growthUnit)
    : pixmap_(bounds, depth, planeCount, rowAlignment, growthUnit) {
  Describe();
}

CBufferedPixmap::~CBufferedPixmap() = default;

void CBufferedPixmap::SetOrigin(const CPoint& origin) {
  pixmap_.SetOrigin(origin);
  // The addresses stay the same here, but the descriptor also carries the bounds, which have
  // moved.
  Describe();
}

void CBufferedPixmap::SetOrigin(int32_t x, int32_t y) {
  pixmap_.SetOrigin(x, y);
  Describe();
}

void CBufferedPixmap::SetBounds(const CRect& bounds) {
  pixmap_.SetBounds(bounds);
  Describe();
}

void CBufferedPixmap::SetSize(const CPoint& size) {
  pixmap_.SetSize(size);
  Describe();
}

void CBufferedPixmap::SetSize(int32_t width, int32_t height) {
  pixmap_.SetSize(width, height);
  // Resizing may give the block another address, and the row bytes and plane stride change with
  // the size.
  Describe();
}

void CBufferedPixmap::MakeEmpty() {
  pixmap_.MakeEmpty();
  // Reset rather than described again, so that no address into the released block remains.
  planes_.Reset();
}

}  // namespace Ormund
