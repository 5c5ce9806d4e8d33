// The source of already quantised coefficients that the encoder reads
// instead of converting pixels: the lossless rotation supplies the source
// image's blocks through it, turned.
#pragma once

#include <cstdint>

namespace MXJPEG {

class DCTReader {
 public:
  // Copies the first `count` coefficients of the component's buffer:
  // blocks of 64 zigzag-ordered values in MCU order. False when they
  // cannot be given.
  virtual bool ReadCoefficients(int16_t* destination, uint32_t count,
                                int32_t component) = 0;
  virtual ~DCTReader() = default;
};

}  // namespace MXJPEG
