/*
 * Implements the parts of a raster that need no knowledge of where its memory comes from. CPixmap
 * builds its convenience forms and a tile-by-tile clear on the virtual interface. CBasicPixmap
 * keeps the geometry of a single block in which planes follow one another, each rowBytes_ x
 * height_ bytes long. Descriptors are filled from that geometry and from GetBaseAddress, so they
 * hold only until the size or the memory changes. rowBytes_ depends on width, depth and alignment
 * and has to be worked out again whenever the width changes.
 */
#include "ormund/pixmaps/raster/CPixmap.h"

#include <cstring>

#include "ormund/core/CException.h"
#include "ormund/pixmaps/process/CPixOperation.h"
#include "ormund/pixmaps/raster/PixelAddress.h"

namespace Ormund {

using pixel_address::FloorDiv8;
using pixel_address::Offset;

// ---- CPixmap -------------------------------------------------------------------------

CPixmap::~CPixmap() = default;

CPoint CPixmap::GetOrigin() const {
  CPoint origin;
  GetOrigin(origin);
  return origin;
}

CRect CPixmap::GetBounds() const {
  CRect bounds;
  GetBounds(bounds);
  return bounds;
}

void CPixmap::SetBounds(const CRect& bounds) {
  // The size goes first because it can fail, for example when a row is too long; the origin then
  // stays as it was.
  SetSize(bounds.Width(), bounds.Height());
  SetOrigin(bounds.left, bounds.top);
}

CPoint CPixmap::GetSize() const {
  CPoint size;
  GetSize(size);
  return size;
}

void CPixmap::SetSize(const CPoint& size) { SetSize(size.x, size.y); }

void CPixmap::MakeEmpty() {
  // Goes through the virtual SetSize, so a raster that owns memory can adjust it as well.
  SetSize(0, 0);
  SetOrigin(0, 0);
}

void CPixmap::Clear() {
  const int32_t depth = GetDepth();
  if (depth != 8 && depth != 16 && depth != 32 && depth != 64) return;
  // Zero is zero at every sample width: each piece's rows are cleared as
  // bytes, whatever the raster's tiling.
  CPixOperation operation(*this, GetBounds(), 0, -1);
  // Runs once per piece and reads the addresses and the size afresh each time, since pieces may
  // lie in different tiles.
  auto clear = [](CPixOperation& op) {
    CPixOperand& operand = *op.GetOperand(0);
    const CPixelBuffer& b = operand.GetBuffer();
    // Only the piece's own samples are cleared, not the whole row stride: 100 pixels of 2 bytes
    // make 200 bytes per row.
    const size_t bytes = size_t(b.GetWidth()) * size_t(b.GetPixelBytes());
    for (int32_t p = 0; p < b.GetPlaneCount(); ++p)
      for (int32_t y = 0; y < b.GetHeight(); ++y)
        std::memset(b.PlaneAddress(p) + int64_t{y} * b.GetRowBytes(), 0, bytes);
    operand.MarkTileDirty();
    return true;
  };
  // An empty area is refused as an operand without notice. The kernel uses operand 0 without a
  // null check, so it may run only when that operand was accepted.
  if (operation.GetOperandCount() == 1) operation.RunFunctor(clear);
}

// ---- CBasicPixmap --------------------------------------------------------------------

CBasicPixmap::CBasicPixmap(int32_t depth, int32_t width, int32_t height, int32_t planeCount,
                           int32_t rowAlignment)
    : depth_(depth),
      width_(width),
      height_(height),
      planeCount_(planeCount),
      rowAlignment_(rowAlignment < 1 ? 1 : rowAlignment) {
  ComputeRowBytes();
}

// rowBytes_ is copied, not worked out again, so the assignment cannot throw; CMemoryPixmap relies
// on this after it has replaced its bytes.
CBasicPixmap& CBasicPixmap::operator=(const CBasicPixmap& other) {
  if (this != &other) {
    left_ = other.left_;
    top_ = other.top_;
    depth_ = other.depth_;
    width_ = other.width_;
    height_ = other.height_;
    planeCount_ = other.planeCount_;
    rowAlignment_ = other.rowAlignment_;
    rowBytes_ = other.rowBytes_;
  }
  return *this;
}

CBasicPixmap::~CBasicPixmap() = default;

// Rounds the bits up to whole bytes, then the bytes up to the alignment, which the constructor
// keeps at 1 or more so the division is valid. At depth 1 and width 13, (13 + 7) / 8 gives 2
// bytes, and alignment 4 pads them to 4. rowBytes_ is written only after the range check, so a
// failure leaves the old value.
void CBasicPixmap::ComputeRowBytes() {
  const int64_t align = rowAlignment_;
  const int64_t bytes = (int64_t{depth_} * width_ + 7) / 8;
  const int64_t padded = (bytes + align - 1) / align * align;
  // No block can hold a row that long; the allocator's error says so.
  if (padded > INT32_MAX) throw CSystemError(kErrorOutOfMemory);
  rowBytes_ = static_cast<int32_t>(padded);
}

void CBasicPixmap::GetOrigin(CPoint& origin) const { origin = CPoint(left_, top_); }

void CBasicPixmap::SetOrigin(const CPoint& origin) { SetOrigin(origin.x, origin.y); }

void CBasicPixmap::SetOrigin(int32_t x, int32_t y) {
  left_ = x;
  top_ = y;
}

void CBasicPixmap::GetBounds(CRect& bounds) const {
  bounds =
      CRect(left_, top_, geometry_detail::Add(left_, width_), geometry_detail::Add(top_, height_));
}

void CBasicPixmap::GetSize(CPoint& size) const { size = CPoint(width_, height_); }

void CBasicPixmap::SetSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  const int32_t oldWidth = width_;
  // ComputeRowBytes reads width_, so the new width must be in place before the call. If it throws,
  // the old width is put back to match the unchanged rowBytes_, and height_ has not been touched
  // yet.
  width_ = width;
  try {
    ComputeRowBytes();
  } catch (...) {
    width_ = oldWidth;
    throw;
  }
  height_ = height;
}

int64_t CBasicPixmap::GetPlaneStrideBytes() const {
  if (planeCount_ < 2) return 0;
  return int64_t{rowBytes_} * height_;
}

int64_t CBasicPixmap::GetByteCount() const {
  // Also keeps a negative product from turning into a huge request when CMemoryPixmap casts the
  // result to unsigned.
  if (rowBytes_ <= 0 || height_ <= 0 || planeCount_ <= 0) return 0;
  return int64_t{rowBytes_} * height_ * planeCount_;
}

int32_t CBasicPixmap::ToLocalX(int32_t x) const { return geometry_detail::Sub(x, left_); }

int32_t CBasicPixmap::ToLocalY(int32_t y) const { return geometry_detail::Sub(y, top_); }

// Takes positions relative to the top-left pixel. With 4 row bytes at depth 1, x = 13 and y = 2
// give 2 * 32 + 13 = 77.
int64_t CBasicPixmap::BitOffset(int32_t x, int32_t y) const {
  return int64_t{y} * rowBytes_ * 8 + int64_t{x} * depth_;
}

// Counts whole bytes per pixel. Below depth 8 that is 0 and x has no effect, so single pixels
// there need BitOffset.
int64_t CBasicPixmap::ByteOffset(int32_t x, int32_t y) const {
  return int64_t{y} * rowBytes_ + int64_t{x} * (depth_ / 8);
}

void CBasicPixmap::GetPlane(CPixelBuffer& buffer) const {
  buffer.SetBitOffset(0);
  buffer.SetBounds(GetBounds());
  buffer.SetRowBytes(rowBytes_);
  buffer.SetPixelBits(depth_);
  buffer.SetPlanes(0, planeCount_);
  uint8_t* base = GetBaseAddress();
  const int64_t stride = int64_t{rowBytes_} * height_;
  // With 4 row bytes and height 10 the stride is 40, so plane 2 starts at byte 80.
  for (int32_t p = 0; p < planeCount_; ++p) buffer.SetPlaneAddress(p, Offset(base, p * stride));
}

int32_t CBasicPixmap::GetPlanes(CPixelBuffer& buffer, int32_t x, int32_t y, int32_t width,
                                int32_t height, int32_t firstPlane, int32_t planeCount) const {
  if (planeCount_ <= 0) {
    buffer.Reset();
    return 0;
  }
  // The first plane is pulled into range and the count cut to what remains. Of 4 planes,
  // firstPlane 2 with planeCount 5 describes 2 planes, and firstPlane 9 becomes 3 and describes 1.
  if (firstPlane < 0) firstPlane = 0;
  if (firstPlane > planeCount_ - 1) firstPlane = planeCount_ - 1;
  int32_t count = planeCount_ - firstPlane;
  if (planeCount >= 0 && planeCount < count) count = planeCount;
  // Reached only when the caller asked for 0 planes, since at least one remains after the
  // clamping.
  if (count <= 0) {
    buffer.Reset();
    return 0;
  }
  if (width <= 0) width = geometry_detail::Sub(width_, x);
  if (height <= 0) height = geometry_detail::Sub(height_, y);

  // Below depth 8 an area may begin inside a byte. At depth 1, x = 13 begins in byte 1 of the row
  // with a bit offset of 5.
  const int64_t firstBit = int64_t{x} * depth_;
  buffer.SetBitOffset(static_cast<int32_t>(firstBit - FloorDiv8(firstBit) * 8));
  const int32_t areaLeft = geometry_detail::Add(x, left_);
  const int32_t areaTop = geometry_detail::Add(y, top_);
  buffer.SetBounds(CRect(areaLeft, areaTop, geometry_detail::Add(areaLeft, width),
                         geometry_detail::Add(areaTop, height)));
  buffer.SetRowBytes(rowBytes_);
  buffer.SetPixelBits(depth_);
  buffer.SetPlanes(firstPlane, count);

  const int64_t stride = int64_t{rowBytes_} * height_;
  // Row, byte within the row and first plane add up: with 4 row bytes, height 10, depth 1, x = 13,
  // y = 2 and firstPlane 1 this is 8 + 1 + 40 = 49.
  const int64_t start = int64_t{y} * rowBytes_ + FloorDiv8(firstBit) + firstPlane * stride;
  uint8_t* base = GetBaseAddress();
  // Addresses are numbered from the first described plane, not from plane 0 of the raster.
  for (int32_t p = 0; p < count; ++p) buffer.SetPlaneAddress(p, Offset(base, start + p * stride));
  return count;
}

int32_t CBasicPixmap::GetPlaneForRect(CPixelBuffer& buffer, const CRect& rect, int32_t firstPlane,
                                      int32_t planeCount) const {
  CRect area = rect;
  // An empty overlap has to end here: GetPlanes would take a width or height of 0 as reaching to
  // the edge and describe pixels nobody asked for.
  if (!area.IntersectWith(GetBounds())) {
    buffer.Reset();
    return 0;
  }
  return GetPlanes(buffer, area.left - left_, area.top - top_, area.Width(), area.Height(),
                   firstPlane, planeCount);
}

// With one block there are no tiles to walk, so the rows are cleared directly from the base
// address.
void CBasicPixmap::Clear() {
  switch (depth_) {
    case 8:
    case 16:
    case 32:
    case 64:
      break;
    default:
      return;
  }
  uint8_t* base = GetBaseAddress();
  if (!base || width_ <= 0 || height_ <= 0) return;
  // Zero is zero at every sample width: clear each row's samples, leaving
  // the padding as it is.
  const size_t rowSamples = static_cast<size_t>(width_) * static_cast<size_t>(depth_ / 8);
  for (int32_t p = 0; p < planeCount_; ++p) {
    for (int32_t y = 0; y < height_; ++y) {
      // Counts rows through all planes before scaling to bytes: plane 1, row 2 at height 10 is row
      // 12, or byte 48 with 4 row bytes. The 64-bit product keeps large rasters from overflowing.
      const int64_t row = (int64_t{p} * height_ + y) * rowBytes_;
      std::memset(base + row, 0, rowSamples);
    }
  }
}

}  // namespace Ormund
