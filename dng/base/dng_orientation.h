// Image orientation as a 3-bit code: bits 0-1 quarter turns clockwise,
// bit 2 mirror (applied first); 8 means unknown.
#pragma once

#include <cstdint>

class dng_image_orientation {
 public:
  enum : int32_t {
    kNormal = 0,
    kRotate90CW = 1,
    kRotate180 = 2,
    kRotate90CCW = 3,
    kMirror = 4,
    kMirror90CW = 5,
    kMirror180 = 6,
    kMirror90CCW = 7,
    kUnknown = 8
  };

  dng_image_orientation() = default;
  explicit dng_image_orientation(int32_t code) : fCode(code) {}

  static dng_image_orientation Normal() {
    return dng_image_orientation(kNormal);
  }

  int32_t Code() const { return fCode; }

  // From and to the TIFF Orientation tag value (1-9).
  static dng_image_orientation FromTiffValue(uint32_t tiff);
  uint32_t ToTiffValue() const;

  bool SwapsAxes() const { return (fCode & 1) != 0; }
  bool FlipsHorizontally() const {
    return (((fCode >> 1) ^ (fCode >> 2)) & 1) != 0;
  }
  bool FlipsVertically() const {
    return SwapsAxes() != (FlipsHorizontally() != ((fCode & 4) != 0));
  }

  dng_image_orientation Inverse() const;

  // This orientation followed by `other`.
  dng_image_orientation Compose(const dng_image_orientation& other) const;

  bool operator==(const dng_image_orientation& o) const {
    return fCode == o.fCode;
  }
  bool operator!=(const dng_image_orientation& o) const {
    return fCode != o.fCode;
  }

 private:
  int32_t fCode = kNormal;
};
