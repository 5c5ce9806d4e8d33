// tw-unity: alone: its using-directive sits in the anonymous namespace batches
// share SSE2 forms of four curve step kernels (ops 9, 10, 11, 14), four pixels
// per step with the power function called per lane as the portable kernels
// call it. The last pixel-count-modulo-4 pixels go through the portable
// kernels. Op 14 takes its extension from u >= n inside a group of four
// (portable: u > n).
#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "chrel/kernels/curve_kernels.h"
#include "chrel/kernels/kernel_float_mode.h"
#include "chrel/kernels/kernels_sse2.h"
#include "chrel/kernels/sse2_util.h"

namespace chrel {

namespace {

using namespace sse2;

float Pow(float x, float y) { return float(std::pow(double(x), double(y))); }

const float* Floats(const ICCKernelWord& word) {
  return static_cast<const float*>(word.p);
}

__m128 Gather(const float* v, uint32_t stride) {
  return _mm_setr_ps(v[0], v[stride], v[2 * stride], v[3 * stride]);
}

void Scatter(float* v, uint32_t stride, __m128 y) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, y);
  for (int l = 0; l < 4; ++l) v[l * stride] = lanes[l];
}

// u limited to 0..last, NaN as 0 (max returns its second operand for NaN).
__m128 LimitPosition(__m128 u, float last) {
  return _mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), _mm_set1_ps(last));
}

int32_t Lane(__m128i v, int l) {
  switch (l) {
    case 0:
      return _mm_cvtsi128_si32(v);
    case 1:
      return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1));
    case 2:
      return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 2));
    default:
      return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 3));
  }
}

// The two neighbouring entries t[j], t[j + 1] in the low lanes.
__m128 EntryPair(const float* t, int32_t j) {
  return _mm_castsi128_ps(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + j)));
}

// a + (b − a)·f from the entry pairs at j.
[[gnu::always_inline]] inline __m128 Lerp(const float* t, __m128i j, __m128 f) {
  const __m128 p01 =
      _mm_unpacklo_ps(EntryPair(t, Lane(j, 0)), EntryPair(t, Lane(j, 1)));
  const __m128 p23 =
      _mm_unpacklo_ps(EntryPair(t, Lane(j, 2)), EntryPair(t, Lane(j, 3)));
  const __m128 a = _mm_movelh_ps(p01, p23);
  const __m128 b = _mm_movehl_ps(p23, p01);
  return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
}

// Linear interpolation of a table at positions in 0..last; a position at
// or past the last entry gives that entry exactly. Each lane's pair of
// entries comes in one load, and no entry past the last is read.
[[gnu::always_inline]] inline __m128 Interpolate(const float* t, __m128 u,
                                                 uint32_t last) {
  const __m128i i = _mm_cvttps_epi32(u);
  const __m128 f = _mm_sub_ps(u, _mm_cvtepi32_ps(i));
  const __m128i atEnd = _mm_cmpgt_epi32(i, _mm_set1_epi32(int32_t(last) - 1));
  // The common case: every lane inside the table.
  if (_mm_movemask_epi8(atEnd) == 0) return Lerp(t, i, f);
  const __m128i j =
      _mm_or_si128(_mm_andnot_si128(atEnd, i),
                   _mm_and_si128(atEnd, _mm_set1_epi32(int32_t(last) - 1)));
  const __m128 y = Lerp(t, j, f);
  const __m128 end = _mm_castsi128_ps(atEnd);
  return _mm_or_ps(_mm_andnot_ps(end, y),
                   _mm_and_ps(end, _mm_set1_ps(t[last])));
}

const __m128 kSignMask = _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u)));

__m128 Abs(__m128 x) { return _mm_andnot_ps(kSignMask, x); }

// -y where x < 0.
__m128 MirrorNegative(__m128 x, __m128 y) {
  return _mm_xor_ps(y,
                    _mm_and_ps(_mm_cmplt_ps(x, _mm_setzero_ps()), kSignMask));
}

void Table2048SSE2(float* data, uint32_t count, uint32_t stride,
                   const ICCKernelWord* words) {
  const float* t = Floats(words[1]);
  float* v = data + words[0].u;
  auto group = [t](__m128 x) {
    const __m128 u = LimitPosition(_mm_mul_ps(x, _mm_set1_ps(2048.0f)), 2048);
    return ClipNaNToZero(Interpolate(t, u, 2048));
  };
  // Two groups at a time: independent chains of lookups overlap.
  for (; count >= 8; count -= 8, v += 8 * stride) {
    const __m128 a = group(Gather(v, stride));
    const __m128 b = group(Gather(v + 4 * stride, stride));
    Scatter(v, stride, a);
    Scatter(v + 4 * stride, stride, b);
  }
  for (; count >= 4; count -= 4, v += 4 * stride)
    Scatter(v, stride, group(Gather(v, stride)));
  if (count) StepTable2048(v - words[0].u, count, stride, words);
}

void GammaSSE2(float* data, uint32_t count, uint32_t stride,
               const ICCKernelWord* words) {
  KernelFloatMode mode;
  const float* t = Floats(words[1]);
  const float g = Floats(words[2])[0];
  const bool tableRange = !(double(g) < 0.4 || double(g) > 2.5);
  float* v = data + words[0].u;
  for (; count >= 4; count -= 4, v += 4 * stride) {
    const __m128 x = Gather(v, stride);
    const __m128 a = Abs(x);
    __m128 y;
    int power = 15;  // lanes taking the power function
    if (tableRange) {
      y = Interpolate(
          t, LimitPosition(_mm_mul_ps(a, _mm_set1_ps(2048.0f)), 2048), 2048);
      power = _mm_movemask_ps(_mm_cmpgt_ps(a, _mm_set1_ps(1.0f)));
    } else {
      y = _mm_setzero_ps();
    }
    if (power) {
      alignas(16) float lanes[4], abs[4];
      _mm_store_ps(lanes, y);
      _mm_store_ps(abs, a);
      for (int l = 0; l < 4; ++l)
        if (power & (1 << l)) lanes[l] = Pow(abs[l], g);
      y = _mm_load_ps(lanes);
    }
    Scatter(v, stride, MirrorNegative(x, y));
  }
  if (count) StepGamma(v - words[0].u, count, stride, words);
}

void SquareRootSSE2(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words) {
  float* v = data + words[0].u;
  for (; count >= 4; count -= 4, v += 4 * stride) {
    const __m128 x = Gather(v, stride);
    Scatter(v, stride, MirrorNegative(x, _mm_sqrt_ps(Abs(x))));
  }
  if (count) StepSquareRoot(v - words[0].u, count, stride, words);
}

void Table2048WithTailSSE2(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words) {
  KernelFloatMode mode;
  const float* t = Floats(words[1]);
  const float n = float(words[3].u);
  const float* e = Floats(words[4]);
  const float scale = e[1] * (1.0f / 2048.0f);
  const __m128 twiceFirst = _mm_set1_ps(t[0] + t[0]);
  float* v = data + words[0].u;
  for (; count >= 4; count -= 4, v += 4 * stride) {
    const __m128 x = Gather(v, stride);
    const __m128 u = _mm_mul_ps(Abs(x), _mm_set1_ps(2048.0f));
    const __m128 extend = _mm_cmpge_ps(u, _mm_set1_ps(n));
    const int lanes = _mm_movemask_ps(extend);
    __m128 y = _mm_setzero_ps();
    if (lanes != 15) {
      // Lanes taking the extension look up no entry past the last distinct
      // one.
      const __m128 limit = n >= 1.0f ? _mm_set1_ps(n - 1.0f) : _mm_setzero_ps();
      const __m128 position = LimitPosition(u, 2048);
      y = Interpolate(
          t,
          _mm_or_ps(_mm_andnot_ps(extend, position),
                    _mm_and_ps(extend, _mm_min_ps(position, limit))),
          2048);
    }
    if (lanes) {
      alignas(16) float out[4], positions[4];
      _mm_store_ps(out, y);
      _mm_store_ps(positions, u);
      for (int l = 0; l < 4; ++l)
        if (lanes & (1 << l))
          out[l] = Pow(positions[l] * scale + e[2], e[0]) + e[3];
      y = _mm_load_ps(out);
    }
    const __m128 negative = _mm_cmplt_ps(x, _mm_setzero_ps());
    y = _mm_or_ps(_mm_andnot_ps(negative, y),
                  _mm_and_ps(negative, _mm_sub_ps(twiceFirst, y)));
    Scatter(v, stride, y);
  }
  if (count) StepTable2048WithTail(v - words[0].u, count, stride, words);
}

}  // namespace

void ChrelAddCurveKernelsSSE2(ChrelKernelEntry* list) {
  list[11] = ChrelEntry<ChrelStepKernel>(&Table2048SSE2);
  list[12] = ChrelEntry<ChrelStepKernel>(&GammaSSE2);
  list[13] = ChrelEntry<ChrelStepKernel>(&SquareRootSSE2);
  list[16] = ChrelEntry<ChrelStepKernel>(&Table2048WithTailSSE2);
}

}  // namespace chrel
