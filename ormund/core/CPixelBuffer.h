// The descriptor of a set of pixel planes that pixmaps hand to the pixel
// code: one base address per plane, the described area in the pixmap's
// coordinates, the bit offset of the first pixel and the row and pixel steps.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CPixelBuffer {
 public:
  // Plane addresses are kept in groups of this many entries, so that
  // nearby plane counts share one allocation.
  static constexpr int32_t kPlaneGroup = 4;

  CPixelBuffer() = default;
  CPixelBuffer(const CPixelBuffer& other);
  // A copy moved to another rectangle of the same pixmap.
  CPixelBuffer(const CPixelBuffer& other, const CRect& rect);
  CPixelBuffer& operator=(const CPixelBuffer& other);
  ~CPixelBuffer();

  // Frees the plane array and clears every field.
  void Reset();

  // Sets the described planes; every address becomes null. A negative count
  // counts as 0. The array is replaced only when its group count changes.
  void SetPlanes(int32_t firstPlane, int32_t count);
  int32_t GetFirstPlane() const { return firstPlane_; }
  int32_t GetPlaneCount() const { return planeCount_; }
  // Entries the plane array has room for (a multiple of kPlaneGroup).
  int32_t GetPlaneCapacity() const;

  // Outside the planes (or without an array) the read answers null and the
  // write does nothing.
  uint8_t* PlaneAddress(int32_t index) const;
  void SetPlaneAddress(int32_t index, uint8_t* address);

  void SetBounds(const CRect& rect);
  CRect GetBounds() const;
  int32_t GetLeft() const { return left_; }
  int32_t GetTop() const { return top_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }

  // Bit position (0 to 7) of the first pixel within the byte each plane
  // address points to.
  int32_t GetBitOffset() const { return bitOffset_; }
  void SetBitOffset(int32_t bits) { bitOffset_ = bits; }

  void SetRowBits(int32_t bits);
  void SetRowBytes(int32_t bytes);
  void SetPixelBits(int32_t bits);
  void SetPixelBytes(int32_t bytes);
  int32_t GetRowBits() const { return rowBits_; }
  int32_t GetRowBytes() const { return rowBytes_; }
  int32_t GetPixelBits() const { return pixelBits_; }
  int32_t GetPixelBytes() const { return pixelBytes_; }

  // Describes another rectangle of the same pixmap: the plane addresses and
  // the bit offset move by the distance between the old and new corner.
  void Rebase(const CRect& rect);

 private:
  void CopyFrom(const CPixelBuffer& other);

  uint8_t** planes_ = nullptr;
  int32_t bitOffset_ = 0;
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t firstPlane_ = 0;
  int32_t planeCount_ = 0;
  int32_t rowBits_ = 0;
  int32_t rowBytes_ = 0;
  int32_t pixelBits_ = 0;
  int32_t pixelBytes_ = 0;
};

}  // namespace Ormund
