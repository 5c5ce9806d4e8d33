// Helpers for the mosaic interpolator tests: small 16-bit images filled
// from a function, sample access, and a destination view that fails the
// test when anything is written outside its bounds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "fk/demosaic/fk_log_tables.h"

namespace mosaictest {

inline std::unique_ptr<dng_simple_image> MakeImage(int32_t rows, int32_t cols,
                                                   uint32_t planes) {
  return std::make_unique<dng_simple_image>(dng_rect_int32(0, 0, rows, cols),
                                            planes, kPixelType_uint16,
                                            DefaultMemoryAllocator());
}

inline uint16_t Get(const dng_simple_image& image, int32_t r, int32_t c,
                    uint32_t p = 0) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  return *static_cast<const uint16_t*>(b.ConstPixel(r, c, p));
}

inline void Set(dng_simple_image& image, int32_t r, int32_t c, uint32_t p,
                uint16_t v) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  *static_cast<uint16_t*>(b.DirtyPixel(r, c, p)) = v;
}

inline void Fill(dng_simple_image& image,
                 const std::function<uint16_t(int32_t, int32_t, uint32_t)>& f) {
  const dng_rect_int32 b = image.Bounds();
  for (uint32_t p = 0; p < image.Planes(); ++p)
    for (int32_t r = b.t; r < b.b; ++r)
      for (int32_t c = b.l; c < b.r; ++c) Set(image, r, c, p, f(r, c, p));
}

// A deterministic pseudo-random sample.
inline uint16_t Noise(int32_t r, int32_t c, uint32_t p, uint32_t seed = 1) {
  uint32_t x = uint32_t(r) * 73856093u ^ uint32_t(c) * 19349663u ^
               (p + 1) * 83492791u ^ seed * 2654435761u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return uint16_t(x);
}

// The value a sample comes back as after the trip into the log domain and
// back through the interpolators' tables.
inline uint16_t RoundTrip(uint16_t v) {
  static const fk_log_tables16* tables = [] {
    auto* t = new fk_log_tables16;
    t->Build(DefaultMemoryAllocator());
    return t;
  }();
  return tables->Decode()[tables->Encode()[v]];
}

// The destination seen through bounds smaller than the image behind it:
// every store must lie inside them.
class GuardedImage : public dng_image {
 public:
  GuardedImage(dng_image& image, const dng_rect_int32& bounds)
      : dng_image(bounds, image.Planes(), image.PixelType()), fImage(image) {}

  void WritePixels(const dng_pixel_buffer& buffer) override {
    const dng_rect_int32 inside = IntersectRects(buffer.fArea, Bounds());
    EXPECT_EQ(inside, buffer.fArea) << "write outside the destination";
    EXPECT_LE(buffer.fPlane + buffer.fPlanes, Planes());
    fImage.StorePixels(buffer);
  }
  void ReadPixels(dng_pixel_buffer& buffer) const override {
    fImage.FetchPixels(buffer);
  }

 private:
  dng_image& fImage;
};

}  // namespace mosaictest
