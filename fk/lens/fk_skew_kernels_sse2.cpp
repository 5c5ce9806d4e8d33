// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the skew kernels. The row kernels work out each window
// once per run of 64 samples and reuse it for every plane or row; a window
// is one multiply-add per group of 8 taps, and 8 windows fold into one
// store. The column filter takes taps in pairs, 16 samples a step.
#include "fk/lens/fk_skew_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

#include "fk/lens/fk_skew_window.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// A multiple of 8, so only the last chunk of a row can leave RunChunk a tail shorter than one full
// store.
constexpr uint32_t kChunk = 64;

// Unaligned, because a window may start at any sample.
inline __m128i Load(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four 32-bit partial sums of G groups of 8 taps.
template <int G>
inline __m128i Madd(const int16_t* s, const int16_t* w) {
  // Each group reads 8 samples and 8 weights whatever the tap count; the zeros that pad a phase
  // cancel the samples past the last tap.
  __m128i acc = _mm_madd_epi16(Load(s), Load(w));
  if constexpr (G > 1)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(Load(s + 8), Load(w + 8)));
  if constexpr (G > 2)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(Load(s + 16), Load(w + 16)));
  return acc;
}

// The four lane sums of a, b, c and d, in that order.
inline __m128i Sum4(__m128i a, __m128i b, __m128i c, __m128i d) {
  // Adding the two interleavings gives a0+a2, b0+b2, a1+a3, b1+b3, and the same for c and d.
  // Pairing the 64-bit halves then lines up both partial sums of each input, so one more add
  // finishes all four.
  const __m128i ab =
      _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd =
      _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Adding half of 16384 before the shift rounds halves upwards: 24576 (1.5) becomes 2 and -24576
// becomes -1. The result is not pinned yet; the saturating pack that follows does that.
inline __m128i Round4(__m128i v) {
  return _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(8192)), 14);
}

// Starts count from the source pointer of a plane or row, not from the chunk, so the callers move
// only the destination by j0. Just the first n entries are filled for a chunk of n samples.
struct Windows {
  int32_t start[kChunk];
  const int16_t* weights[kChunk];
};

// Leaves the walker exactly n positions further on, so successive calls continue along the row
// without recomputing a position.
void FillWindows(skew::Walker& walk, uint32_t n, const int16_t* weights,
                 uint32_t stride, Windows& w) {
  // Both paths yield the same windows; this one only saves the comparisons per sample.
  if (walk.NextInside(n)) {
    for (uint32_t j = 0; j < n; ++j, walk.Next()) {
      uint32_t phase;
      walk.WindowInside(w.start[j], phase);
      w.weights[j] = weights + size_t(phase) * stride;
    }
    return;
  }
  for (uint32_t j = 0; j < n; ++j, walk.Next()) {
    uint32_t phase;
    walk.Window(w.start[j], phase);
    w.weights[j] = weights + size_t(phase) * stride;
  }
}

template <int G>
inline __m128i Eight(const int16_t* s, const Windows& w, const uint32_t* idx) {
  const __m128i lo = Sum4(Madd<G>(s + w.start[idx[0]], w.weights[idx[0]]),
                          Madd<G>(s + w.start[idx[1]], w.weights[idx[1]]),
                          Madd<G>(s + w.start[idx[2]], w.weights[idx[2]]),
                          Madd<G>(s + w.start[idx[3]], w.weights[idx[3]]));
  const __m128i hi = Sum4(Madd<G>(s + w.start[idx[4]], w.weights[idx[4]]),
                          Madd<G>(s + w.start[idx[5]], w.weights[idx[5]]),
                          Madd<G>(s + w.start[idx[6]], w.weights[idx[6]]),
                          Madd<G>(s + w.start[idx[7]], w.weights[idx[7]]));
  // The pack saturates to 16 bits, which is the same pinning as in RoundSum.
  return _mm_packs_epi32(Round4(lo), Round4(hi));
}

// n <= kChunk samples into d from the chunk's windows.
template <int G>
void RunChunk(const int16_t* s, int16_t* d, uint32_t n, const Windows& w) {
  uint32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const uint32_t idx[8] = {j,     j + 1, j + 2, j + 3,
                             j + 4, j + 5, j + 6, j + 7};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), Eight<G>(s, w, idx));
  }
  if (j < n) {
    // The missing windows repeat the last real one; only n - j are kept.
    uint32_t idx[8];
    // With n = 13 the tail starts at j = 8 and idx becomes 8, 9, 10, 11, 12, 12, 12, 12. Entries
    // from n on were not filled for this chunk, so they must not be used as pointers.
    for (uint32_t k = 0; k < 8; ++k) idx[k] = std::min(j + k, n - 1);
    alignas(16) int16_t tail[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(tail), Eight<G>(s, w, idx));
    std::copy(tail, tail + (n - j), d + j);
  }
}

using ChunkFn = void (*)(const int16_t*, int16_t*, uint32_t, const Windows&);

// Callers must turn away more than 24 taps first, since RunChunk<3> would leave out the rest. 12
// taps take two groups.
ChunkFn PickChunk(uint32_t taps) {
  return taps <= 8 ? RunChunk<1> : taps <= 16 ? RunChunk<2> : RunChunk<3>;
}

// 10 taps need 16 weights per phase.
uint32_t GroupedTaps(uint32_t taps) { return (taps + 7) / 8 * 8; }

void SkewResampleRow16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                           uint32_t planes, int32_t sPlaneStep,
                           int32_t dPlaneStep, int64_t position, int64_t step,
                           int64_t minimum, int64_t maximum,
                           const int16_t* weights, uint32_t taps,
                           uint32_t phaseStride) {
  if (count == 0 || taps == 0) return;
  // Whole groups of weights must belong to one phase.
  if (taps > 24 || phaseStride < GroupedTaps(taps))
    return SkewResampleRow16(sPtr, dPtr, count, planes, sPlaneStep, dPlaneStep,
                             position, step, minimum, maximum, weights, taps,
                             phaseStride);
  const ChunkFn run = PickChunk(taps);
  // Only the whole parts of the bounds matter: a position with the same whole part as the maximum
  // keeps its own phase.
  skew::Walker walk(position, step, skew::Whole(minimum), skew::Whole(maximum));
  Windows w;
  for (uint32_t j0 = 0; j0 < count; j0 += kChunk) {
    const uint32_t n = std::min(kChunk, count - j0);
    FillWindows(walk, n, weights, phaseStride, w);
    // Every plane starts at the same position, so one set of windows serves them all.
    for (uint32_t p = 0; p < planes; ++p)
      run(sPtr + ptrdiff_t(p) * sPlaneStep,
          dPtr + ptrdiff_t(p) * dPlaneStep + j0, n, w);
  }
}

void ResampleRows16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        int64_t start, int64_t step, int64_t minimum,
                        int64_t maximum, const int16_t* weights, uint32_t taps,
                        uint32_t weightStep) {
  if (cols == 0 || taps == 0) return;
  // Stricter than the skew kernel's test: only a stride of exactly the grouped tap count stays
  // here, and any other goes to the portable kernel.
  if (taps > 24 || weightStep != GroupedTaps(taps))
    return ResampleRows16(sPtr, dPtr, rows, cols, sRowStep, dRowStep, start,
                          step, minimum, maximum, weights, taps, weightStep);
  const ChunkFn run = PickChunk(taps);
  skew::Walker walk(start, step, skew::Whole(minimum), skew::Whole(maximum));
  Windows w;
  // A 64-column strip runs down all the rows before the next strip is read, so source and
  // destination must not overlap.
  for (uint32_t j0 = 0; j0 < cols; j0 += kChunk) {
    const uint32_t n = std::min(kChunk, cols - j0);
    FillWindows(walk, n, weights, weightStep, w);
    for (uint32_t r = 0; r < rows; ++r)
      run(sPtr + ptrdiff_t(r) * sRowStep, dPtr + ptrdiff_t(r) * dRowStep + j0,
          n, w);
  }
}

// The first weight goes into the low half, to match the interleaved samples. Going through
// uint16_t keeps the sign of a negative first weight out of the second: -1 and 2 give 0x0002FFFF.
inline __m128i WeightPair(int16_t a, int16_t b) {
  return _mm_set1_epi32(
      int32_t(uint32_t(uint16_t(a)) | (uint32_t(uint16_t(b)) << 16)));
}

// G groups of 8 samples from j on; taps in pairs, rows interleaved so one
// multiply-add takes both.
template <int G>
inline void FilterGroups(const int16_t* s, int16_t* d, int32_t rowStep,
                         const int16_t* w, uint32_t taps) {
  // Two accumulators per group: the low four samples and the high four, as the 32-bit sums need
  // twice the room.
  __m128i acc[2 * G];
  for (int g = 0; g < 2 * G; ++g) acc[g] = _mm_setzero_si128();
  uint32_t k = 0;
  // 5 taps run as pairs 0-1 and 2-3 here, and tap 4 is left for the step below.
  for (; k + 1 < taps; k += 2) {
    const int16_t* r0 = s + ptrdiff_t(k) * rowStep;
    const int16_t* r1 = r0 + rowStep;
    const __m128i pair = WeightPair(w[k], w[k + 1]);
    for (int g = 0; g < G; ++g) {
      const __m128i a = Load(r0 + 8 * g);
      const __m128i b = Load(r1 + 8 * g);
      acc[2 * g] = _mm_add_epi32(
          acc[2 * g], _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
      acc[2 * g + 1] = _mm_add_epi32(
          acc[2 * g + 1], _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair));
    }
  }
  // An odd last tap is paired with zeros instead of the next row, which may lie outside the
  // source.
  if (k < taps) {
    const int16_t* r0 = s + ptrdiff_t(k) * rowStep;
    const __m128i pair = WeightPair(w[k], 0);
    const __m128i zero = _mm_setzero_si128();
    for (int g = 0; g < G; ++g) {
      const __m128i a = Load(r0 + 8 * g);
      acc[2 * g] = _mm_add_epi32(
          acc[2 * g], _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), pair));
      acc[2 * g + 1] = _mm_add_epi32(
          acc[2 * g + 1], _mm_madd_epi16(_mm_unpackhi_epi16(a, zero), pair));
    }
  }
  for (int g = 0; g < G; ++g)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(d + 8 * g),
        _mm_packs_epi32(Round4(acc[2 * g]), Round4(acc[2 * g + 1])));
}

// A count of 29 runs as 16 samples, then 8, then 5 through the portable kernel.
void FilterColumns16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                         int32_t sRowStep, const int16_t* weights,
                         uint32_t taps) {
  uint32_t j = 0;
  for (; j + 16 <= count; j += 16)
    FilterGroups<2>(sPtr + j, dPtr + j, sRowStep, weights, taps);
  if (j + 8 <= count) {
    FilterGroups<1>(sPtr + j, dPtr + j, sRowStep, weights, taps);
    j += 8;
  }
  // The last few samples: reading a whole group there could leave a
  // caller's row.
  if (j < count)
    FilterColumns16(sPtr + j, dPtr + j, count - j, sRowStep, weights, taps);
}

}  // namespace

// Replaces three entries and leaves the others in the suite as they were. The kernels fall back by
// calling the portable functions directly, not through the suite, so a fallback cannot come back
// here.
void AddSkewKernelsSSE2(fk_kernel_suite& suite) {
  suite.SkewResampleRow16 = SkewResampleRow16SSE2;
  suite.ResampleRows16 = ResampleRows16SSE2;
  suite.FilterColumns16 = FilterColumns16SSE2;
}
