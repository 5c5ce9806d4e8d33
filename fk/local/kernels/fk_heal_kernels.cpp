/*
 * Portable healing kernels, with intermediates in double. Two stencils compute one sample's new
 * value: BiharmonicSmooth32 applies one everywhere, while the two step kernels go through
 * MaskedStep. Stencil kernels need separate source and destination planes, because writing in
 * place would change neighbours still to be read; HealTransfer32 uses no neighbours and updates
 * its membrane in place. AddHealKernels puts all five in the table, where AddHealKernelsSSE2 can
 * then replace four.
 */
#include "fk/local/kernels/fk_heal_kernels.h"

#include <algorithm>
#include <cstddef>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace fk_heal_kernels {

namespace {

// The weights sum to 12 + 32 - 8 - 4 = 32, so a flat area keeps its value. A full Jacobi step
// would be (8 axial - 2 diagonal - far) / 20; this moves 20/32 of the way there and keeps 12/32 of
// the old sample.
double Biharmonic(const float* s, ptrdiff_t rs) {
  const double axial =
      double(s[-rs]) + double(s[rs]) + double(s[-1]) + double(s[1]);
  const double diagonal = double(s[-rs - 1]) + double(s[-rs + 1]) +
                          double(s[rs - 1]) + double(s[rs + 1]);
  const double far =
      double(s[-2 * rs]) + double(s[2 * rs]) + double(s[-2]) + double(s[2]);
  return (12.0 * double(s[0]) + 8.0 * axial - 2.0 * diagonal - far) / 32.0;
}

// Diagonal neighbours share the parity of row plus column, so the two checkerboard halves of the
// plane never mix in this step.
double Harmonic(const float* s, ptrdiff_t rs) {
  return (double(s[-rs - 1]) + double(s[-rs + 1]) + double(s[rs - 1]) +
          double(s[rs + 1])) *
         0.25;
}

// Inside the mask the stencil, elsewhere the sample.
template <class Step>
void MaskedStep(const float* src, int32_t srcRowStep, float* dst,
                int32_t dstRowStep, const uint8_t* mask, int32_t maskRowStep,
                uint32_t rows, uint32_t cols, Step step) {
  // Samples outside the mask are written too, so dst comes out complete and can be the source of a
  // next step.
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + ptrdiff_t(r) * srcRowStep;
    float* d = dst + ptrdiff_t(r) * dstRowStep;
    const uint8_t* m = mask + ptrdiff_t(r) * maskRowStep;
    for (uint32_t c = 0; c < cols; ++c)
      d[c] = m[c] ? float(step(s + c, srcRowStep)) : s[c];
  }
}

}  // namespace

void RetouchMaskedCopy32(const float* src, int32_t srcRowStep, float* dst,
                         int32_t dstRowStep, uint32_t rows, uint32_t cols,
                         const uint8_t* mask, int32_t maskRowStep) {
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + ptrdiff_t(r) * srcRowStep;
    float* d = dst + ptrdiff_t(r) * dstRowStep;
    const uint8_t* m = mask + ptrdiff_t(r) * maskRowStep;
    // Unlike MaskedStep, this leaves dst untouched outside the mask.
    for (uint32_t c = 0; c < cols; ++c)
      if (m[c]) d[c] = s[c];
  }
}

void HealTransfer32(const float* orig, int32_t origRowStep,
                    const float* srcHealed, int32_t srcRowStep,
                    float* dstHealed, int32_t dstRowStep, uint32_t rows,
                    uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r) {
    const float* v = orig + ptrdiff_t(r) * origRowStep;
    const float* p = srcHealed + ptrdiff_t(r) * srcRowStep;
    float* q = dstHealed + ptrdiff_t(r) * dstRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const double qc = q[c];
      // With q 0.4, p 0.2 and v 0.25 the gain is 2 and the result 0.4 + 2 * 0.05 = 0.5. The floor
      // prevents division by zero; q 0.9 over p 0.1 would be 9 and is held to 8.
      const double gain =
          std::min(qc / std::max(double(p[c]), double(kMembraneFloor)),
                   double(kMaxTransferGain));
      const double x = qc + gain * (double(v[c]) - double(p[c]));
      q[c] = float(std::clamp(x, 0.0, 1.0));
    }
  }
}

void BiharmonicSmooth32(const float* src, int32_t srcRowStep, float* dst,
                        int32_t dstRowStep, uint32_t rows, uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + ptrdiff_t(r) * srcRowStep;
    float* d = dst + ptrdiff_t(r) * dstRowStep;
    for (uint32_t c = 0; c < cols; ++c)
      d[c] = float(Biharmonic(s + c, srcRowStep));
  }
}

void HarmonicStep32(const float* src, int32_t srcRowStep, float* dst,
                    int32_t dstRowStep, const uint8_t* mask,
                    int32_t maskRowStep, uint32_t rows, uint32_t cols) {
  MaskedStep(src, srcRowStep, dst, dstRowStep, mask, maskRowStep, rows, cols,
             Harmonic);
}

void BiharmonicStep32(const float* src, int32_t srcRowStep, float* dst,
                      int32_t dstRowStep, const uint8_t* mask,
                      int32_t maskRowStep, uint32_t rows, uint32_t cols) {
  MaskedStep(src, srcRowStep, dst, dstRowStep, mask, maskRowStep, rows, cols,
             Biharmonic);
}

}  // namespace fk_heal_kernels

void AddHealKernels(fk_kernel_suite& suite) {
  using namespace fk_heal_kernels;
  suite.RetouchMaskedCopy32 = RetouchMaskedCopy32;
  suite.HealTransfer32 = HealTransfer32;
  suite.BiharmonicSmooth32 = BiharmonicSmooth32;
  suite.HarmonicStep32 = HarmonicStep32;
  suite.BiharmonicStep32 = BiharmonicStep32;
}
