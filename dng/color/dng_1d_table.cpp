/*
 * Samples a curve into a float table and expands that table to 65536 16-bit values.
 * BuildFromFunction either evaluates each entry or lets SubDivide evaluate only where the curve
 * needs it and interpolate the rest. It must run before ExpandToUInt16, which reads the table,
 * including the extra entry past the end.
 */
#include "dng/color/dng_1d_table.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_function.h"

dng_1d_table::dng_1d_table() = default;

dng_1d_table::~dng_1d_table() = default;

void dng_1d_table::BuildFromFunction(dng_memory_allocator& allocator,
                                     const dng_1d_function& function,
                                     bool subdivide) {
  // Cleared before the block goes, so the pointer does not dangle if the allocation throws.
  fTable = nullptr;
  fBlock.reset();
  fBlock = allocator.NewBlock((kTableEntries + 2) * uint32_t(sizeof(float)));
  fTable = static_cast<float*>(fBlock->Data());

  if (!subdivide) {
    for (uint32_t i = 0; i <= kTableEntries; i++)
      fTable[i] = float(function.Evaluate(i * (1.0 / kTableEntries)));
  } else {
    // SubDivide reads both ends of its range, so they must be filled first.
    fTable[0] = float(function.Evaluate(0.0));
    fTable[kTableEntries] = float(function.Evaluate(1.0));
    const double maxDelta =
        std::max(std::fabs(double(fTable[kTableEntries]) - double(fTable[0])),
                 1.0) *
        (1.0 / 256.0);
    SubDivide(function, 0, kTableEntries, maxDelta);
  }

  // ExpandToUInt16 steps once more after its last output and then reads this entry; the copy keeps
  // that read inside the block.
  fTable[kTableEntries + 1] = fTable[kTableEntries];
}

void dng_1d_table::SubDivide(const dng_1d_function& function, uint32_t lower,
                             uint32_t upper, double maxDelta) {
  while (true) {
    const uint32_t range = upper - lower;

    // Interpolates only over at most 16 steps with close end values; a wider range is always
    // split, so a bend between equal ends is not missed at large scale.
    if (range <= 16 &&
        std::fabs(double(fTable[upper]) - double(fTable[lower])) <= maxDelta) {
      const double step =
          (double(fTable[upper]) - double(fTable[lower])) / range;
      double value = fTable[lower];
      for (uint32_t j = lower + 1; j < upper; j++) {
        value += step;
        fTable[j] = float(value);
      }
      return;
    }

    const uint32_t middle = (lower + upper) / 2;
    fTable[middle] = float(function.Evaluate(middle * (1.0 / kTableEntries)));

    // At range 2 the middle was the last entry left to fill.
    if (range <= 2) return;

    // Recurses into the lower half and loops on the upper one, with the new middle as their
    // shared, already filled end.
    SubDivide(function, lower, middle, maxDelta);
    lower = middle;
  }
}

namespace {

// Truncation toward zero kept to its low 16 bits. Values a 32-bit integer
// cannot hold (and NaN) give 0, as the hardware conversion does, without
// relying on an undefined cast.
uint16_t TruncateToUInt16Bits(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return uint16_t(int32_t(v));
}

}  // namespace

void dng_1d_table::ExpandToUInt16(uint16_t* out) const {
  uint32_t index = 0;
  double a = fTable[0];
  double b = fTable[1];
  // The added 0.5 turns the later truncation into rounding: an entry of 1.0 gives 65535.5, stored
  // as 65535.
  double base = a * 65535.0 + 0.5;
  double slope = (b - a) * 65535.0;
  double fract = 0.0;

  for (uint32_t i = 0; i < 65536; i++) {
    out[i] = TruncateToUInt16Bits(base + fract * slope);
    fract += 0.06250095368886854;  // 4096 / 65535
    // The step is below 1, so one output crosses at most one table entry; subtracting 1 carries
    // the remainder into the next interval.
    if (fract > 1.0) {
      fract -= 1.0;
      index++;
      a = b;
      b = fTable[index + 1];
      base = a * 65535.0 + 0.5;
      slope = (b - a) * 65535.0;
    }
  }
}
