// Helpers for the noise-filter kernel tests: planes of samples whose rows
// carry 16-byte-aligned slack on both sides, as pipe-buffer rows do, so
// the SSE2 forms may work on whole groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "dng/image/dng_simple_image.h"

namespace fktest {

// Sample access on simple images (their pixel buffer shares the store).
template <class T>
T& ImageSample(const dng_simple_image& image, int32_t r, int32_t c,
               uint32_t p = 0) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  return *static_cast<T*>(b.DirtyPixel(r, c, p));
}

template <class T>
class PaddedPlane {
 public:
  // `margin` samples of readable slack around every row and above and
  // below the plane.
  PaddedPlane(uint32_t rows, uint32_t cols, uint32_t margin = 32)
      : fRows(rows), fCols(cols), fMargin(margin) {
    const uint32_t group = 16 / sizeof(T);
    fStep = int32_t((cols + 2 * margin + group - 1) / group * group);
    fData.resize(size_t(fStep) * (rows + 2 * margin) + 2 * group);
    const uintptr_t base = reinterpret_cast<uintptr_t>(fData.data());
    fOrigin = reinterpret_cast<T*>((base + 15) & ~uintptr_t(15)) +
              ptrdiff_t(margin) * fStep + margin;
  }
  T* at(int32_t r, int32_t c) { return fOrigin + ptrdiff_t(r) * fStep + c; }
  const T* at(int32_t r, int32_t c) const {
    return fOrigin + ptrdiff_t(r) * fStep + c;
  }
  int32_t Step() const { return fStep; }
  uint32_t Rows() const { return fRows; }
  uint32_t Cols() const { return fCols; }
  int32_t Margin() const { return int32_t(fMargin); }
  // Fills the plane and its margins.
  template <class F>
  void Fill(F f) {
    const int32_t m = int32_t(fMargin);
    for (int32_t r = -m; r < int32_t(fRows) + m; ++r)
      for (int32_t c = -m; c < int32_t(fCols) + m; ++c) *at(r, c) = f(r, c);
  }

 private:
  uint32_t fRows, fCols, fMargin;
  int32_t fStep;
  std::vector<T> fData;
  T* fOrigin;
};

using Plane16 = PaddedPlane<int16_t>;
using Plane32 = PaddedPlane<float>;

}  // namespace fktest
