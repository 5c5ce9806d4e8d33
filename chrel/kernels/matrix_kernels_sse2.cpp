// tw-unity: alone: its using-directive sits in the anonymous namespace batches
// share SSE2 forms of the matrix step kernels (ops 1 to 8). Results differ from
// the portable kernels only where callers may see it by design: a NaN out
// of the clipped ops 1 to 4 becomes 1, the full matrices write channel 3 as
// 0 with a stride of 4, op 6 limits its L below too, op 7 clips its a.
#include <emmintrin.h>

#include <cstdint>

#include "chrel/kernels/kernels_sse2.h"
#include "chrel/kernels/matrix_kernels.h"
#include "chrel/kernels/sse2_util.h"

namespace chrel {

namespace {

using namespace sse2;

// The columns of a 3-by-3 matrix (row-major from `m`) and the offsets as
// vectors whose fourth lane is 0.
struct Columns {
  __m128 c0, c1, c2, offset;
};

Columns LoadColumns(const ICCKernelWord* m, const ICCKernelWord* offsets) {
  Columns k;
  k.c0 = _mm_setr_ps(m[0].f, m[3].f, m[6].f, 0.0f);
  k.c1 = _mm_setr_ps(m[1].f, m[4].f, m[7].f, 0.0f);
  k.c2 = _mm_setr_ps(m[2].f, m[5].f, m[8].f, 0.0f);
  k.offset = offsets
                 ? _mm_setr_ps(offsets[0].f, offsets[1].f, offsets[2].f, 0.0f)
                 : _mm_setzero_ps();
  return k;
}

// Sums in the portable kernel's order: c0·x0 + c1·x1 + c2·x2 + offset.
template <bool kClip>
__m128 Affine(const Columns& k, const float* p) {
  const __m128 v =
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k.c0, _mm_set1_ps(p[0])),
                                       _mm_mul_ps(k.c1, _mm_set1_ps(p[1]))),
                            _mm_mul_ps(k.c2, _mm_set1_ps(p[2]))),
                 k.offset);
  return kClip ? ClipNaNToOne(v) : v;
}

template <bool kClip>
void Matrix(float* data, uint32_t count, uint32_t stride, const Columns& k) {
  if (stride == 4) {
    // Pairs, each pixel one 16-byte group; an odd last one the same way.
    for (; count >= 2; count -= 2, data += 8) {
      const __m128 a = Affine<kClip>(k, data);
      const __m128 b = Affine<kClip>(k, data + 4);
      _mm_storeu_ps(data, a);
      _mm_storeu_ps(data + 4, b);
    }
    if (count) _mm_storeu_ps(data, Affine<kClip>(k, data));
    return;
  }
  for (; count > 0; --count, data += stride)
    Store3(data, Affine<kClip>(k, data));
}

void Matrix3by4SSE2(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words) {
  Matrix<false>(data, count, stride, LoadColumns(words + 13, words + 22));
}

void Matrix3by4ClippedSSE2(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words) {
  Matrix<true>(data, count, stride, LoadColumns(words + 13, words + 22));
}

void Matrix3by3ClippedSSE2(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words) {
  Matrix<true>(data, count, stride, LoadColumns(words + 9, nullptr));
}

__m128 Three(const ICCKernelWord* words) {
  return _mm_setr_ps(words[3].f, words[4].f, words[5].f, 0.0f);
}

// One pixel in four lanes; channel 3 is put back as it was.
template <class F>
void PerPixel(float* data, uint32_t count, uint32_t stride, F f) {
  if (stride >= 4) {
    for (; count > 0; --count, data += stride) {
      const __m128 x = _mm_loadu_ps(data);
      _mm_storeu_ps(data, WithLane3(f(x), x));
    }
    return;
  }
  for (; count > 0; --count, data += stride) {
    const __m128 x = _mm_setr_ps(data[0], data[1], data[2], 0.0f);
    Store3(data, f(x));
  }
}

void DiagonalClippedSSE2(float* data, uint32_t count, uint32_t stride,
                         const ICCKernelWord* words) {
  const __m128 d = Three(words);
  PerPixel(data, count, stride,
           [d](__m128 x) { return ClipNaNToOne(_mm_mul_ps(d, x)); });
}

void Column0ClippedSSE2(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words) {
  const __m128 c = Three(words);
  PerPixel(data, count, stride, [c](__m128 x) {
    return ClipNaNToOne(_mm_mul_ps(c, _mm_shuffle_ps(x, x, 0)));
  });
}

void Row0ClippedSSE2(float* data, uint32_t count, uint32_t stride,
                     const ICCKernelWord* words) {
  const float r0 = words[3].f, r1 = words[4].f, r2 = words[5].f;
  for (; count > 0; --count, data += stride) {
    const __m128 v = _mm_set_ss(r0 * data[0] + r1 * data[1] + r2 * data[2]);
    data[0] = _mm_cvtss_f32(ClipNaNToZero(v));
    data[1] = 0.0f;
    data[2] = 0.0f;
  }
}

// Op 6 for one pixel: (1.6·x1, (x0 − x1)·k1 + 0.5, (x1 − x2)·k2 + 0.5, 0),
// every lane clipped.
__m128 LCompandedToLab(__m128 x) {
  const __m128 lanes012 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 lanes12 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, 0));
  const __m128 a = _mm_and_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 0, 1)),
                              lanes012);  // x1, x0, x1
  const __m128 b = _mm_and_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 2, 1, 0)),
                              lanes12);  // 0, x1, x2
  const __m128 k = _mm_setr_ps(1.6f, 2.69396544f, 1.07758617f, 0.0f);
  const __m128 c = _mm_setr_ps(0.0f, 0.5f, 0.5f, 0.0f);
  const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(a, b), k), c);
  return ClipNaNToZero(_mm_and_ps(y, lanes012));
}

void LCompandedToLabSSE2(float* data, uint32_t count, uint32_t stride) {
  if (stride < 4) return StepLCompandedToLab(data, count, stride);
  for (; count >= 2; count -= 2, data += 2 * stride) {
    const __m128 a = LCompandedToLab(_mm_loadu_ps(data));
    const __m128 b = LCompandedToLab(_mm_loadu_ps(data + stride));
    _mm_storeu_ps(data, a);
    _mm_storeu_ps(data + stride, b);
  }
  if (count) {
    const __m128 x = _mm_loadu_ps(data);
    _mm_storeu_ps(data, WithLane3(LCompandedToLab(x), x));
  }
}

// Op 7: ((x0 + (x1 − 0.5)·k1)·0.625, x0·0.625, (x0 − (x2 − 0.5)·k2)·0.625, 0),
// every lane clipped.
void LabToLCompandedSSE2(float* data, uint32_t count, uint32_t stride) {
  if (stride < 4) return StepLabToLCompanded(data, count, stride);
  const __m128 lanes02 = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
  const __m128 lanes012 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 k = _mm_setr_ps(0.593920052f, 0.0f, -1.48479998f, 0.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 scale = _mm_set1_ps(0.625f);
  for (; count > 0; --count, data += stride) {
    const __m128 x = _mm_loadu_ps(data);
    const __m128 d =
        _mm_sub_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 1, 1)), half);
    const __m128 t = _mm_and_ps(_mm_mul_ps(d, k), lanes02);
    const __m128 y = _mm_mul_ps(_mm_add_ps(_mm_shuffle_ps(x, x, 0), t), scale);
    _mm_storeu_ps(data, ClipNaNToZero(_mm_and_ps(y, lanes012)));
  }
}

}  // namespace

void ChrelAddMatrixKernelsSSE2(ChrelKernelEntry* list) {
  list[3] = ChrelEntry<ChrelStepKernel>(&Matrix3by4SSE2);
  list[4] = ChrelEntry<ChrelStepKernel>(&Matrix3by4ClippedSSE2);
  list[5] = ChrelEntry<ChrelStepKernel>(&Matrix3by3ClippedSSE2);
  list[6] = ChrelEntry<ChrelStepKernel>(&DiagonalClippedSSE2);
  list[7] = ChrelEntry<ChrelStepKernel>(&Column0ClippedSSE2);
  list[8] = ChrelEntry<ChrelStepKernel>(&Row0ClippedSSE2);
  list[9] = ChrelEntry<ChrelChunkKernel>(&LCompandedToLabSSE2);
  list[10] = ChrelEntry<ChrelChunkKernel>(&LabToLCompandedSSE2);
}

}  // namespace chrel
