// Box downsampling and the moves between three planes and one interleaved
// plane.
#include <cstddef>
#include <cstdint>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// floor((sum + floor(n / 2)) / n): the mean rounded half up, also for
// negative sums.
inline int16_t RoundedMean(int64_t sum, int64_t n) {
  // Adding n / 2 and then flooring rounds to nearest with ties going up. C++ division truncates
  // toward zero, so a negative q is negated and rounded away from zero instead: sum -7 with n 4
  // gives q = -5, then -((5 + 3) / 4) = -2, where plain division would give -1.
  const int64_t q = sum + n / 2;
  return int16_t(q >= 0 ? q / n : -((-q + n - 1) / n));
}

// Square factors known at compile time unroll their block loops.
template <uint32_t F>
void BoxDownsampleSquare(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                         uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  // Row steps count samples, not bytes. Each output row advances F source rows, so the source must
  // hold rows * F rows of cols * F samples; partial blocks at the edges get no special handling.
  for (uint32_t r = 0; r < rows; ++r) {
    const int16_t* s = sPtr + ptrdiff_t(r) * F * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      int64_t sum = 0;
      for (uint32_t i = 0; i < F; ++i)
        for (uint32_t j = 0; j < F; ++j)
          sum += s[ptrdiff_t(i) * sRowStep + ptrdiff_t(c) * F + j];
      d[c] = RoundedMean(sum, F * F);
    }
  }
}

// Averages each block of fv by fh source samples into one output sample. Equal factors from 2 to 6
// take the template; the rest, including 1 by 1, which amounts to a copy, use the general loops
// below with the same rounding.
void BoxDownsample16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                     uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                     uint32_t fv, uint32_t fh) {
  if (fv == fh) {
    switch (fv) {
      case 2:
        return BoxDownsampleSquare<2>(sPtr, dPtr, rows, cols, sRowStep,
                                      dRowStep);
      case 3:
        return BoxDownsampleSquare<3>(sPtr, dPtr, rows, cols, sRowStep,
                                      dRowStep);
      case 4:
        return BoxDownsampleSquare<4>(sPtr, dPtr, rows, cols, sRowStep,
                                      dRowStep);
      case 5:
        return BoxDownsampleSquare<5>(sPtr, dPtr, rows, cols, sRowStep,
                                      dRowStep);
      case 6:
        return BoxDownsampleSquare<6>(sPtr, dPtr, rows, cols, sRowStep,
                                      dRowStep);
      default:
        break;
    }
  }
  // A zero factor leaves the destination untouched; going on would divide by n = 0.
  if (fv == 0 || fh == 0) return;
  const int64_t n = int64_t(fv) * fh;
  for (uint32_t r = 0; r < rows; ++r) {
    const int16_t* s = sPtr + ptrdiff_t(r) * fv * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      int64_t sum = 0;
      for (uint32_t i = 0; i < fv; ++i)
        for (uint32_t j = 0; j < fh; ++j)
          sum += s[ptrdiff_t(i) * sRowStep + ptrdiff_t(c) * fh + j];
      d[c] = RoundedMean(sum, n);
    }
  }
}

// The output must not share memory with the planes: with dPtr equal to p0, writing pixel 0 would
// overwrite p0[1] before it is read. The index is widened before the multiplication so that 3 * i
// does not wrap at 32 bits where size_t is wider.
template <class T>
void Interleave3(const T* p0, const T* p1, const T* p2, T* dPtr,
                 uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    dPtr[3 * size_t(i)] = p0[i];
    dPtr[3 * size_t(i) + 1] = p1[i];
    dPtr[3 * size_t(i) + 2] = p2[i];
  }
}

template <class T>
void Deinterleave3(const T* sPtr, T* p0, T* p1, T* p2, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    p0[i] = sPtr[3 * size_t(i)];
    p1[i] = sPtr[3 * size_t(i) + 1];
    p2[i] = sPtr[3 * size_t(i) + 2];
  }
}

}  // namespace

void AddPlaneKernels(fk_kernel_suite& suite) {
  suite.BoxDownsample16 = BoxDownsample16;
  suite.Interleave3x8 = Interleave3<uint8_t>;
  suite.Interleave3x16 = Interleave3<uint16_t>;
  suite.Deinterleave3x8 = Deinterleave3<uint8_t>;
  suite.Deinterleave3x16 = Deinterleave3<uint16_t>;
}
