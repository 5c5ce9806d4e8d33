// How the N-D grid kernels find a pixel's cell: the grid's shape from the
// step's parameter words, the cell index and fraction along each axis, and
// the linear interpolation they all use. Shared by the portable and SSE2
// grid kernels so both locate cells alike.
#pragma once

#include <cstdint>

#include "chrel/kernels/grid_kernels.h"

namespace chrel::grid {

// The cell of one axis: index limited to 0 .. g - 2 and the fraction,
// which leaves 0..1 for inputs outside the range (extrapolation).
struct Axis {
  uint32_t index;
  float fraction;
};

inline Axis Locate(float x, uint32_t g) {
  const float u = x * float(g - 1);
  const uint32_t last = g - 2;
  uint32_t i = 0;
  // Truncation toward zero; NaN and negatives take cell 0.
  if (u > 0.0f) i = (u >= float(last)) ? last : uint32_t(u);
  return {i, u - float(i)};
}

inline float Lerp(float p, float q, float t) { return p + t * (q - p); }

// The grid sizes, strides (in entries) and input count of a record.
struct GridShape {
  uint32_t d;
  uint32_t n;
  uint32_t g[kGridMaxInputs];
  uint32_t s[kGridMaxInputs];
};

inline GridShape Shape(const ICCKernelWord* words) {
  GridShape shape;
  shape.d = words[kGridInputCount].u;
  shape.n = words[kGridOutputCount].u;
  if (shape.d > kGridMaxInputs) shape.d = kGridMaxInputs;
  uint32_t stride = shape.n;
  for (int k = int(shape.d) - 1; k >= 0; --k) {
    shape.g[k] = words[kGridSizes + k].u;
    shape.s[k] = stride;
    stride *= shape.g[k];
  }
  return shape;
}

inline uint32_t Base(const GridShape& shape, const Axis* axes) {
  uint32_t b = 0;
  for (uint32_t k = 0; k < shape.d; ++k) b = b * shape.g[k] + axes[k].index;
  return b * shape.n;
}

}  // namespace chrel::grid
