/*
 * Keeps an array of plane addresses together with the geometry needed to step through the pixels.
 * The array belongs to the descriptor, but the pixels do not: copies get their own array holding
 * the same addresses. SetPlanes is the one place that allocates the array, and it clears the
 * addresses, so they have to be set after it. Rebase then shifts them all to describe another
 * rectangle.
 */
#include "ormund/core/CPixelBuffer.h"

#include "ormund/core/CException.h"
#include "ormund/core/Memory.h"

namespace Ormund {

namespace {

int64_t GroupsFor(int32_t count) {
  return (static_cast<int64_t>(count) + CPixelBuffer::kPlaneGroup - 1) / CPixelBuffer::kPlaneGroup;
}

// Keeps the low 32 bits, so 268435456 bytes become -2147483648 bits while the byte step stays
// exact.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

CPixelBuffer::CPixelBuffer(const CPixelBuffer& other) { CopyFrom(other); }

CPixelBuffer::CPixelBuffer(const CPixelBuffer& other, const CRect& rect) {
  CopyFrom(other);
  Rebase(rect);
}

CPixelBuffer& CPixelBuffer::operator=(const CPixelBuffer& other) {
  // Copying from itself would lose the addresses, since SetPlanes clears them before the loop in
  // CopyFrom reads them.
  if (this != &other) CopyFrom(other);
  return *this;
}

CPixelBuffer::~CPixelBuffer() { FreeMemory(planes_); }

void CPixelBuffer::CopyFrom(const CPixelBuffer& other) {
  bitOffset_ = other.bitOffset_;
  left_ = other.left_;
  top_ = other.top_;
  width_ = other.width_;
  height_ = other.height_;
  rowBits_ = other.rowBits_;
  rowBytes_ = other.rowBytes_;
  pixelBits_ = other.pixelBits_;
  pixelBytes_ = other.pixelBytes_;
  SetPlanes(other.firstPlane_, other.planeCount_);
  for (int32_t i = 0; i < planeCount_; ++i) planes_[i] = other.PlaneAddress(i);
}

void CPixelBuffer::Reset() {
  FreeMemory(planes_);
  planes_ = nullptr;
  bitOffset_ = left_ = top_ = width_ = height_ = 0;
  firstPlane_ = planeCount_ = 0;
  rowBits_ = rowBytes_ = pixelBits_ = pixelBytes_ = 0;
}

int32_t CPixelBuffer::GetPlaneCapacity() const {
  return static_cast<int32_t>(GroupsFor(planeCount_) * kPlaneGroup);
}

void CPixelBuffer::SetPlanes(int32_t firstPlane, int32_t count) {
  if (count < 0) count = 0;
  if (count != planeCount_) {
    const int64_t oldGroups = GroupsFor(planeCount_);
    const int64_t newGroups = GroupsFor(count);
    // Going from 3 to 4 planes stays within one group and keeps the array; 5 planes need a second
    // group and a new array of 8 entries.
    if (newGroups != oldGroups) {
      uint8_t** planes = nullptr;
      if (newGroups > 0) {
        const uint64_t bytes = static_cast<uint64_t>(newGroups) * kPlaneGroup * sizeof(uint8_t*);
        if (bytes > UINT32_MAX) throw CSystemError(kErrorOutOfMemory);
        planes = static_cast<uint8_t**>(AllocateMemory(static_cast<uint32_t>(bytes), false));
      }
      // The old array is freed only after the size check and the allocation, so an exception from
      // either leaves it in place.
      FreeMemory(planes_);
      planes_ = planes;
    }
  }
  firstPlane_ = firstPlane;
  planeCount_ = count;
  for (int32_t i = 0; i < count; ++i) planes_[i] = nullptr;
}

uint8_t* CPixelBuffer::PlaneAddress(int32_t index) const {
  if (!planes_ || index < 0 || index >= planeCount_) return nullptr;
  return planes_[index];
}

void CPixelBuffer::SetPlaneAddress(int32_t index, uint8_t* address) {
  if (!planes_ || index < 0 || index >= planeCount_) return;
  planes_[index] = address;
}

void CPixelBuffer::SetBounds(const CRect& rect) {
  left_ = rect.left;
  top_ = rect.top;
  width_ = rect.Width();
  height_ = rect.Height();
}

CRect CPixelBuffer::GetBounds() const {
  return CRect(left_, top_, geometry_detail::Add(left_, width_),
               geometry_detail::Add(top_, height_));
}

void CPixelBuffer::SetRowBits(int32_t bits) {
  rowBits_ = bits;
  rowBytes_ = bits / 8;
}

void CPixelBuffer::SetRowBytes(int32_t bytes) {
  rowBits_ = Wrap(static_cast<int64_t>(bytes) * 8);
  rowBytes_ = bytes;
}

// The division drops odd bits, so a 1-bit pixel has a byte step of 0; Rebase therefore moves
// sideways by pixelBits_.
void CPixelBuffer::SetPixelBits(int32_t bits) {
  pixelBits_ = bits;
  pixelBytes_ = bits / 8;
}

void CPixelBuffer::SetPixelBytes(int32_t bytes) {
  pixelBits_ = Wrap(static_cast<int64_t>(bytes) * 8);
  pixelBytes_ = bytes;
}

void CPixelBuffer::Rebase(const CRect& rect) {
  const int32_t oldLeft = left_;
  const int32_t oldTop = top_;
  SetBounds(rect);
  const int64_t b =
      bitOffset_ + (static_cast<int64_t>(left_) - oldLeft) * static_cast<int64_t>(pixelBits_);
  int64_t d = b / 8 + (static_cast<int64_t>(top_) - oldTop) * static_cast<int64_t>(rowBytes_);
  int64_t bit = b % 8;
  // Division rounds toward zero, but the bit offset must stay within 0 to 7. Moving 1-bit pixels
  // left by 5 from bit offset 3 gives b = -2, which becomes bit 6 of the byte before.
  if (bit < 0) {
    bit += 8;
    d -= 1;
  }
  bitOffset_ = static_cast<int32_t>(bit);
  // Address arithmetic on integers: a described area may start outside the
  // allocation of the pixmap it belongs to.
  for (int32_t i = 0; i < planeCount_; ++i) {
    // A negative distance wraps in the unsigned sum and so moves the address back.
    planes_[i] = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(planes_[i]) +
                                            static_cast<uintptr_t>(d));
  }
}

}  // namespace Ormund
