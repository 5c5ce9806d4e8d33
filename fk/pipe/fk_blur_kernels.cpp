// Portable forms of the separable blur, minimum and maximum kernels.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// One output sample: mirrored pairs are added before their common weight
// multiplies them; the half is added and the sum shifted arithmetically.
// `t` holds the 2R + 1 taps, the centre at t[R]; the weights and taps are
// indexed by constants only, so both stay in registers instead of being
// fetched again for every sample.
template <int R, size_t... D>
[[gnu::always_inline]] inline int16_t BlurTap(const int32_t (&t)[2 * R + 1],
                                              const int32_t (&w)[R + 1],
                                              std::index_sequence<D...>) {
  int32_t sum = w[0] * t[R] + 8192;
  ((sum += w[D + 1] * (t[R - 1 - int(D)] + t[R + 1 + int(D)])), ...);
  return int16_t(sum >> 14);
}

// Moves the window one sample on: t[k] = t[k + 1].
template <int R, size_t... K>
[[gnu::always_inline]] inline void Slide(int32_t (&t)[2 * R + 1],
                                         std::index_sequence<K...>) {
  ((t[K] = t[K + 1]), ...);
}

template <int R, size_t... K>
[[gnu::always_inline]] inline void Fill(int32_t (&t)[2 * R + 1],
                                        const int16_t* s, ptrdiff_t step,
                                        std::index_sequence<K...>) {
  ((t[K] = s[(ptrdiff_t(K) - R) * step]), ...);
}

// Walks each line along the taps with a window of 2R + 1 samples, so every
// source sample is read once per line rather than once per tap. `lines`
// lines start `lineStep` apart (source) and `dLineStep` apart (output);
// along a line samples lie `tapStep` and `dStep` apart.
template <int R>
void BlurLines(const int16_t* sPtr, int16_t* dPtr, uint32_t lines,
               uint32_t length, ptrdiff_t lineStep, ptrdiff_t dLineStep,
               ptrdiff_t tapStep, ptrdiff_t dStep, const int16_t* weights) {
  if (length == 0) return;
  int32_t w[R + 1];
  for (int d = 0; d <= R; ++d) w[d] = weights[d];
  constexpr auto kPairs = std::make_index_sequence<R>();
  constexpr auto kSlide = std::make_index_sequence<2 * R>();
  for (uint32_t i = 0; i < lines; ++i) {
    const int16_t* s = sPtr + ptrdiff_t(i) * lineStep;
    int16_t* d = dPtr + ptrdiff_t(i) * dLineStep;
    int32_t t[2 * R + 1];
    // The first 2R taps of sample 0; each step reads the newest one.
    Fill<R>(t, s, tapStep, kSlide);
    const int16_t* next = s + R * tapStep;
    for (uint32_t x = 0; x < length; ++x) {
      t[2 * R] = next[ptrdiff_t(x) * tapStep];
      d[ptrdiff_t(x) * dStep] = BlurTap<R>(t, w, kPairs);
      Slide<R>(t, kSlide);
    }
  }
}

// Rows along the rows for the horizontal pass; for the vertical pass each
// column is walked down, so the window slides along the taps there too.
template <int R>
void BlurRows(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
              int32_t sRowStep, int32_t dRowStep, ptrdiff_t tapStep,
              const int16_t* w) {
  if (tapStep == 1)
    BlurLines<R>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, 1, 1, w);
  else
    BlurLines<R>(sPtr, dPtr, cols, rows, 1, 1, tapStep, dRowStep, w);
}

inline int16_t BlurTapN(const int16_t* s, ptrdiff_t step, const int16_t* w,
                        uint32_t r) {
  int32_t sum = int32_t(w[0]) * s[0] + 8192;
  for (uint32_t d = 1; d <= r; ++d)
    sum += int32_t(w[d]) *
           (int32_t(s[-ptrdiff_t(d) * step]) + s[ptrdiff_t(d) * step]);
  return int16_t(sum >> 14);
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

// std::min and std::max by value: their references kept the running
// extreme in checked memory in the sanitized build.
struct MinOp {
  static int16_t Apply(int16_t a, int16_t b) { return b < a ? b : a; }
};
struct MaxOp {
  static int16_t Apply(int16_t a, int16_t b) { return a < b ? b : a; }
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
