/*
 * Resamples and filters 16-bit samples with fixed-point weights, and transposes blocks of them.
 * The two resampling kernels pick a run function by tap count and call it once per plane or per
 * row; the run walks along the source, taking a window start and a weight phase for each output
 * sample. The column filter instead applies one set of weights to every column. AddSkewKernels
 * puts these functions into a kernel suite, through which they can be called.
 */
#include "fk/lens/fk_skew_kernels.h"

#include <cstddef>

#include "dng/image/dng_reference.h"
#include "fk/lens/fk_skew_window.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// Sums wrap in 32 bits, as the vector forms do, so that both agree on
// every input and no overflow is undefined.
template <uint32_t N>
inline int16_t DotFixed(const int16_t* s, const int16_t* w) {
  // A product of two 16-bit values is at most 2^30 in size and fits a signed 32-bit integer, so
  // only the unsigned sum can wrap.
  uint32_t sum = 0;
  for (uint32_t t = 0; t < N; ++t)
    sum += uint32_t(int32_t(w[t]) * int32_t(s[t]));
  return skew::RoundSum(sum);
}

inline int16_t DotAny(const int16_t* s, const int16_t* w, uint32_t taps) {
  uint32_t sum = 0;
  for (uint32_t t = 0; t < taps; ++t)
    sum += uint32_t(int32_t(w[t]) * int32_t(s[t]));
  return skew::RoundSum(sum);
}

// One run of `count` samples; N fixed for the unrolled forms, 0 for any.
template <uint32_t N>
void ResampleRun(const int16_t* s, int16_t* d, uint32_t count, int64_t position,
                 int64_t step, int32_t low, int32_t high,
                 const int16_t* weights, uint32_t taps, uint32_t stride) {
  skew::Walker walk(position, step, low, high);
  for (uint32_t j = 0; j < count; ++j, walk.Next()) {
    int32_t start;
    uint32_t phase;
    walk.Window(start, phase);
    // Each phase has its own row of weights, and the rows lie stride apart, which need not equal
    // the tap count: phase 3 with a stride of 8 starts at weight 24.
    const int16_t* w = weights + size_t(phase) * stride;
    if constexpr (N == 0)
      d[j] = DotAny(s + start, w, taps);
    else
      d[j] = DotFixed<N>(s + start, w);
  }
}

using RunFn = void (*)(const int16_t*, int16_t*, uint32_t, int64_t, int64_t,
                       int32_t, int32_t, const int16_t*, uint32_t, uint32_t);

// The unrolled forms for the even tap counts the weight tables make.
RunFn PickRun(uint32_t taps) {
  // N must equal taps, because the fixed forms ignore the taps argument. Other counts take the
  // general loop, which sums the same products with the same wrapping and so rounds to the same
  // result.
  switch (taps) {
    case 4:
      return ResampleRun<4>;
    case 6:
      return ResampleRun<6>;
    case 8:
      return ResampleRun<8>;
    case 10:
      return ResampleRun<10>;
    case 12:
      return ResampleRun<12>;
    case 14:
      return ResampleRun<14>;
    case 16:
      return ResampleRun<16>;
    case 18:
      return ResampleRun<18>;
    case 20:
      return ResampleRun<20>;
    case 22:
      return ResampleRun<22>;
    case 24:
      return ResampleRun<24>;
    default:
      return ResampleRun<0>;
  }
}

}  // namespace

void SkewResampleRow16(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                       uint32_t planes, int32_t sPlaneStep, int32_t dPlaneStep,
                       int64_t position, int64_t step, int64_t minimum,
                       int64_t maximum, const int16_t* weights, uint32_t taps,
                       uint32_t phaseStride) {
  if (count == 0 || taps == 0) return;
  const RunFn run = PickRun(taps);
  const int32_t low = skew::Whole(minimum);
  const int32_t high = skew::Whole(maximum);
  // Each plane starts again from the same position, so all planes are sampled at the same places.
  for (uint32_t p = 0; p < planes; ++p)
    run(sPtr + ptrdiff_t(p) * sPlaneStep, dPtr + ptrdiff_t(p) * dPlaneStep,
        count, position, step, low, high, weights, taps, phaseStride);
}

void ResampleRows16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                    uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                    int64_t start, int64_t step, int64_t minimum,
                    int64_t maximum, const int16_t* weights, uint32_t taps,
                    uint32_t weightStep) {
  if (cols == 0 || taps == 0) return;
  const RunFn run = PickRun(taps);
  const int32_t low = skew::Whole(minimum);
  const int32_t high = skew::Whole(maximum);
  // Here weightStep serves as the stride between phases, and each row restarts at the same start
  // position.
  for (uint32_t r = 0; r < rows; ++r)
    run(sPtr + ptrdiff_t(r) * sRowStep, dPtr + ptrdiff_t(r) * dRowStep, cols,
        start, step, low, high, weights, taps, weightStep);
}

void FilterColumns16(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                     int32_t sRowStep, const int16_t* weights, uint32_t taps) {
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < taps; ++k) {
      // A zero weight adds nothing to the sum, so its source row is not read at all.
      if (weights[k] == 0) continue;
      sum += uint32_t(int32_t(weights[k]) *
                      int32_t(sPtr[ptrdiff_t(k) * sRowStep + j]));
    }
    dPtr[j] = skew::RoundSum(sum);
  }
}

// The sample at row 2, column 5 moves from sPtr[2 * sRowStep + 5] to dPtr[5 * dRowStep + 2]. The
// casts to unsigned only suit the copy kernel's signature.
void Transpose16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  if (rows == 0 || cols == 0) return;
  // One row whose "planes" are the source rows: the plane steps of the two
  // sides swap the roles of rows and columns.
  gDngKernels.CopyArea16(reinterpret_cast<const uint16_t*>(sPtr),
                         reinterpret_cast<uint16_t*>(dPtr), 1, cols, rows, 0, 1,
                         sRowStep, 0, dRowStep, 1);
}

// Sets these four entries and leaves the rest of the suite as it was.
void AddSkewKernels(fk_kernel_suite& suite) {
  suite.SkewResampleRow16 = SkewResampleRow16;
  suite.ResampleRows16 = ResampleRows16;
  suite.FilterColumns16 = FilterColumns16;
  suite.Transpose16 = Transpose16;
}
