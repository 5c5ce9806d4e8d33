// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the separable blur, minimum and maximum kernels. Each row
// is widened to whole aligned groups of eight destination samples; the
// source moves back by the same number of samples, so both must share a
// 16-byte phase and the buffers' slack absorbs the extra samples.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

constexpr uint32_t kLargestVectorRadius = 256;

using BlurKernel = void (*)(const int16_t*, int16_t*, uint32_t, uint32_t,
                            int32_t, int32_t, uint32_t, const int16_t*);
// The portable forms the vector forms replace, for radii beyond them:
// taken from the table when the vector forms go in.
BlurKernel gPortableBlurHorizontal16 = nullptr;
BlurKernel gPortableBlurVertical16 = nullptr;

// Sample groups of one widened row: the lead moves both pointers back.
struct RowSpan {
  const int16_t* s;
  int16_t* d;
  uint32_t groups;
};

inline RowSpan Widen(const int16_t* s, int16_t* d, uint32_t cols) {
  const uint32_t lead = LeadSamples(d);
  return {s - lead, d - lead, (lead + cols + 7) / 8};
}

// Weight pairs (w, w) broadcast over the lanes; the centre pair is
// (w[0], 8192) so that one multiply-add of (s, 1) also adds the half.
struct WeightPairs {
  __m128i pair[kLargestVectorRadius + 1];
  WeightPairs(const int16_t* w, uint32_t r) {
    pair[0] = _mm_set_epi16(8192, w[0], 8192, w[0], 8192, w[0], 8192, w[0]);
    for (uint32_t d = 1; d <= r; ++d) pair[d] = _mm_set1_epi16(w[d]);
  }
};

inline __m128i Centre(__m128i c, __m128i pair0, __m128i& hi) {
  const __m128i one = _mm_set1_epi16(1);
  hi = _mm_madd_epi16(_mm_unpackhi_epi16(c, one), pair0);
  return _mm_madd_epi16(_mm_unpacklo_epi16(c, one), pair0);
}

inline void AddPair(__m128i a, __m128i b, __m128i pair, __m128i& lo,
                    __m128i& hi) {
  lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair));
}

inline __m128i Finish(__m128i lo, __m128i hi) {
  return _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14));
}

inline __m128i LoadU(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i LoadA(const int16_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreA(int16_t* p, __m128i v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}

// R > 0: unrolled taps; R == 0: the general member over `r`.
template <int R, bool kVertical>
void BlurRowsSSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                  uint32_t cols, int32_t sRowStep, int32_t dRowStep, uint32_t r,
                  const int16_t* weights) {
  if (cols == 0) return;
  const uint32_t taps = R > 0 ? uint32_t(R) : r;
  const WeightPairs w(weights, taps);
  const ptrdiff_t step = kVertical ? ptrdiff_t(sRowStep) : 1;
  for (uint32_t y = 0; y < rows; ++y) {
    const RowSpan row = Widen(sPtr + ptrdiff_t(y) * sRowStep,
                              dPtr + ptrdiff_t(y) * dRowStep, cols);
    for (uint32_t g = 0; g < row.groups; ++g) {
      const int16_t* c = row.s + 8 * ptrdiff_t(g);
      __m128i hi;
      __m128i lo = Centre(LoadA(c), w.pair[0], hi);
      if constexpr (R > 0) {
        for (int d = 1; d <= R; ++d)
          AddPair(LoadU(c - d * step), LoadU(c + d * step), w.pair[d], lo, hi);
      } else {
        for (uint32_t d = 1; d <= taps; ++d)
          AddPair(LoadU(c - ptrdiff_t(d) * step),
                  LoadU(c + ptrdiff_t(d) * step), w.pair[d], lo, hi);
      }
      StoreA(row.d + 8 * ptrdiff_t(g), Finish(lo, hi));
    }
  }
}

template <bool kVertical>
void BlurSSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
              int32_t sRowStep, int32_t dRowStep, uint32_t r,
              const int16_t* w) {
  using Member = void (*)(const int16_t*, int16_t*, uint32_t, uint32_t, int32_t,
                          int32_t, uint32_t, const int16_t*);
  static constexpr Member kUnrolled[8] = {
      BlurRowsSSE2<0, kVertical>, BlurRowsSSE2<1, kVertical>,
      BlurRowsSSE2<2, kVertical>, BlurRowsSSE2<3, kVertical>,
      BlurRowsSSE2<4, kVertical>, BlurRowsSSE2<5, kVertical>,
      BlurRowsSSE2<6, kVertical>, BlurRowsSSE2<7, kVertical>};
  if (r > kLargestVectorRadius) {
    (kVertical ? gPortableBlurVertical16 : gPortableBlurHorizontal16)(
        sPtr, dPtr, rows, cols, sRowStep, dRowStep, r, w);
    return;
  }
  kUnrolled[r < 8 ? r : 0](sPtr, dPtr, rows, cols, sRowStep, dRowStep, r, w);
}

void BlurHorizontal16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                          uint32_t r, const int16_t* w) {
  BlurSSE2<false>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, r, w);
}

void BlurVertical16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        uint32_t r, const int16_t* w) {
  BlurSSE2<true>(sPtr, dPtr, rows, cols, sRowStep, dRowStep, r, w);
}

struct MinOp {
  static __m128i Apply(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
};
struct MaxOp {
  static __m128i Apply(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
};

template <class Op, bool kVertical>
void ExtremeSSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                 uint32_t r) {
  if (cols == 0) return;
  const ptrdiff_t step = kVertical ? ptrdiff_t(sRowStep) : 1;
  for (uint32_t y = 0; y < rows; ++y) {
    const RowSpan row = Widen(sPtr + ptrdiff_t(y) * sRowStep,
                              dPtr + ptrdiff_t(y) * dRowStep, cols);
    for (uint32_t g = 0; g < row.groups; ++g) {
      const int16_t* c = row.s + 8 * ptrdiff_t(g);
      __m128i m = LoadA(c);
      if (r == 1) {
        m = Op::Apply(Op::Apply(LoadU(c - step), m), LoadU(c + step));
      } else {
        for (uint32_t k = 1; k <= r; ++k)
          m = Op::Apply(Op::Apply(m, LoadU(c - ptrdiff_t(k) * step)),
                        LoadU(c + ptrdiff_t(k) * step));
      }
      StoreA(row.d + 8 * ptrdiff_t(g), m);
    }
  }
}

}  // namespace

void AddBlurKernelsSSE2(fk_kernel_suite& suite) {
  gPortableBlurHorizontal16 = suite.BlurHorizontal16;
  gPortableBlurVertical16 = suite.BlurVertical16;
  suite.BlurHorizontal16 = BlurHorizontal16SSE2;
  suite.BlurVertical16 = BlurVertical16SSE2;
  suite.MinHorizontal16 = ExtremeSSE2<MinOp, false>;
  suite.MaxHorizontal16 = ExtremeSSE2<MaxOp, false>;
  suite.MinVertical16 = ExtremeSSE2<MinOp, true>;
  suite.MaxVertical16 = ExtremeSSE2<MaxOp, true>;
}
