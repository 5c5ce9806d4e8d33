// Small Bayer fixtures for the interpolator and dispatch tests: a one-plane
// mosaic filled from a function, a classified Bayer mosaic description, sample
// access, and a plain block-mean reference of the fast Bayer interpolators (red
// at even row and column).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "fk/demosaic/fk_mosaic_info.h"

namespace fktest {

// Describes a Bayer mosaic of `size` with the 2 x 2 pattern `cells` (plane
// colours 0, 1, 2 for red, green, blue), classified, with a neutral-ish
// camera white.
inline void SetBayerInfo(fk_mosaic_info& info, const uint8_t cells[4],
                         const dng_point_int32& size) {
  info.fColorPlanes = 3;
  for (uint8_t p = 0; p < 3; ++p) info.fCFAPlaneColor[p] = p;
  info.fCFALayout = 1;
  info.fCFAPatternSize = dng_point_int32(2, 2);
  for (uint32_t i = 0; i < 4; ++i) info.fCFAPattern[i / 2][i % 2] = cells[i];
  info.fSrcSize = size;
  info.fCroppedSize = size;
  info.ClassifyPattern();
  dng_vector white(3);
  white[0] = 0.5;
  white[1] = 1.0;
  white[2] = 0.7;
  info.fCameraWhite = white;
}

// `value` is called directly and each row written through one pointer: the
// tests are built unoptimised and some mosaics hold a million samples.
template <class Value>
std::unique_ptr<dng_simple_image> MakeMosaic(
    int32_t rows, int32_t cols, const Value& value,
    dng_memory_allocator& allocator = DefaultMemoryAllocator()) {
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, rows, cols), 1, kPixelType_uint16, allocator);
  dng_pixel_buffer b;
  image->GetPixelBuffer(b);
  for (int32_t r = 0; r < rows; ++r) {
    uint16_t* row = b.DirtyPixel_uint16(r, 0, 0);
    for (int32_t c = 0; c < cols; ++c)
      row[ptrdiff_t(c) * b.fColStep] = uint16_t(value(r, c));
  }
  return image;
}

inline uint32_t Sample(const dng_simple_image& image, int32_t r, int32_t c,
                       uint32_t p) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  return *b.ConstPixel_uint16(r, c, p);
}

// The sample at (r, c) of a rows x cols mosaic's buffer, past the edges
// repeated with period 2.
inline uint32_t RepeatedSample(const dng_pixel_buffer& mosaic, int32_t rows,
                               int32_t cols, int32_t r, int32_t c) {
  while (r >= rows) r -= 2;
  while (c >= cols) c -= 2;
  return *mosaic.ConstPixel_uint16(r, c, 0);
}

inline uint32_t RepeatedSample(const dng_simple_image& mosaic, int32_t r,
                               int32_t c) {
  dng_pixel_buffer b;
  mosaic.GetPixelBuffer(b);
  return RepeatedSample(b, mosaic.Bounds().b, mosaic.Bounds().r, r, c);
}

// Each destination pixel: per colour, the rounded mean of its block.
inline std::unique_ptr<dng_simple_image> BayerReference(
    const dng_simple_image& mosaic, int32_t rows, int32_t cols,
    int32_t rowFactor, int32_t colFactor, dng_memory_allocator& allocator) {
  auto out = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, rows, cols), 3, kPixelType_uint16, allocator);
  dng_pixel_buffer b;
  out->GetPixelBuffer(b);
  // The mosaic's buffer once, not once a sample.
  dng_pixel_buffer m;
  mosaic.GetPixelBuffer(m);
  const int32_t mosaicRows = mosaic.Bounds().b;
  const int32_t mosaicCols = mosaic.Bounds().r;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) {
      uint64_t sum[3] = {};
      uint64_t count[3] = {};
      for (int32_t r = i * rowFactor; r < (i + 1) * rowFactor; ++r) {
        // The repeated row, then each repeated column within it.
        int32_t mr = r;
        while (mr >= mosaicRows) mr -= 2;
        const uint16_t* row = m.ConstPixel_uint16(mr, 0, 0);
        for (int32_t c = j * colFactor; c < (j + 1) * colFactor; ++c) {
          const uint32_t colour = ((r & 1) == 0 && (c & 1) == 0) ? 0
                                  : ((r & 1) && (c & 1))         ? 2
                                                                 : 1;
          int32_t mc = c;
          while (mc >= mosaicCols) mc -= 2;
          sum[colour] += row[ptrdiff_t(mc) * m.fColStep];
          ++count[colour];
        }
      }
      for (uint32_t p = 0; p < 3; ++p)
        *b.DirtyPixel_uint16(i, j, p) =
            uint16_t((sum[p] + count[p] / 2) / count[p]);
    }
  return out;
}

}  // namespace fktest
