// Portable forms of the separable blur, minimum and maximum kernels.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// One output sample: mirrored pairs are added before their common weight
// multiplies them; the half is added and the sum shifted arithmetically.
template <int R>
inline int16_t BlurTap(const int16_t* s, ptrdiff_t step, const int16_t* w) {
  int32_t sum = int32_t(w[0]) * s[0] + 8192;
  for (int d = 1; d <= R; ++d)
    sum += int32_t(w[d]) * (int32_t(s[-d * step]) + s[d * step]);
  return int16_t(sum >> 14);
}

inline int16_t BlurTapN(const int16_t* s, ptrdiff_t step, const int16_t* w,
                        uint32_t r) {
  int32_t sum = int32_t(w[0]) * s[0] + 8192;
  for (uint32_t d = 1; d <= r; ++d)
    sum += int32_t(w[d]) *
           (int32_t(s[-ptrdiff_t(d) * step]) + s[ptrdiff_t(d) * step]);
  return int16_t(sum >> 14);
}

template <int R>
void BlurRows(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
              int32_t sRowStep, int32_t dRowStep, ptrdiff_t tapStep,
              const int16_t* w) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) d[x] = BlurTap<R>(s + x, tapStep, w);
  }
}

void BlurRowsN(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
               int32_t sRowStep, int32_t dRowStep, ptrdiff_t tapStep,
               uint32_t r, const int16_t* w) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) d[x] = BlurTapN(s + x, tapStep, w, r);
  }
}

void Blur(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
          int32_t sRowStep, int32_t dRowStep, ptrdiff_t tapStep, uint32_t r,
          const int16_t* w) {
  switch (r) {
    case 1:
      return BlurRows<1>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, tapStep,
                         w);
    case 2:
      return BlurRows<2>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, tapStep,
                         w);
    case 3:
      return BlurRows<3>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, tapStep,
                         w);
    case 4:
      return BlurRows<4>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, tapStep,
                         w);
    case 5:
      return BlurRows<5>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, tapStep,
                         w);
    default:
      return BlurRowsN(sPtr, dPtr, rows, cols, sRowStep, dRowStep, tapStep, r,
                       w);
  }
}

void BlurHorizontal16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                      uint32_t r, const int16_t* weights) {
  Blur(sPtr, dPtr, rows, cols, sRowStep, dRowStep, 1, r, weights);
}

void BlurVertical16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                    uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                    uint32_t r, const int16_t* weights) {
  Blur(sPtr, dPtr, rows, cols, sRowStep, dRowStep, sRowStep, r, weights);
}

struct MinOp {
  static int16_t Apply(int16_t a, int16_t b) { return std::min(a, b); }
};
struct MaxOp {
  static int16_t Apply(int16_t a, int16_t b) { return std::max(a, b); }
};

template <class Op>
void Extreme(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
             int32_t sRowStep, int32_t dRowStep, ptrdiff_t tapStep,
             uint32_t r) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    if (r == 1) {
      for (uint32_t x = 0; x < cols; ++x)
        d[x] = Op::Apply(Op::Apply(s[ptrdiff_t(x) - tapStep], s[x]),
                         s[ptrdiff_t(x) + tapStep]);
      continue;
    }
    for (uint32_t x = 0; x < cols; ++x) {
      const int16_t* c = s + x;
      int16_t m = c[0];
      for (uint32_t k = 1; k <= r; ++k)
        m = Op::Apply(Op::Apply(m, c[-ptrdiff_t(k) * tapStep]),
                      c[ptrdiff_t(k) * tapStep]);
      d[x] = m;
    }
  }
}

void MinHorizontal16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                     uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                     uint32_t r) {
  Extreme<MinOp>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, 1, r);
}
void MaxHorizontal16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                     uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                     uint32_t r) {
  Extreme<MaxOp>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, 1, r);
}
void MinVertical16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   uint32_t r) {
  Extreme<MinOp>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, sRowStep, r);
}
void MaxVertical16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   uint32_t r) {
  Extreme<MaxOp>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, sRowStep, r);
}

template <class Op>
void Element(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
             int32_t sRowStep, int32_t dRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) d[x] = Op::Apply(d[x], s[x]);
  }
}

}  // namespace

void AddBlurKernels(fk_kernel_suite& suite) {
  suite.BlurHorizontal16 = BlurHorizontal16;
  suite.BlurVertical16 = BlurVertical16;
  suite.MinHorizontal16 = MinHorizontal16;
  suite.MaxHorizontal16 = MaxHorizontal16;
  suite.MinVertical16 = MinVertical16;
  suite.MaxVertical16 = MaxVertical16;
  suite.ElementMin16 = Element<MinOp>;
  suite.ElementMax16 = Element<MaxOp>;
}
