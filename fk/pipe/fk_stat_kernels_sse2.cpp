// SSE2 form of the largest 16-bit sample: long unit-step runs are scanned
// 32 samples a step with signed maxima of sign-flipped values.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// The portable form, for short or strided runs: taken from the table when
// the vector form goes in.
uint32_t (*gPortableMaxValue16)(const uint16_t*, uint32_t, uint32_t, uint32_t,
                                int32_t, int32_t, int32_t) = nullptr;

uint32_t MaxRun16(const uint16_t* p, uint32_t count) {
  uint32_t best = 0;
  uint32_t i = 0;
  // The aligned loads below need a 16-byte boundary. Single samples are taken until p + i reaches
  // one, at most 7 for a 2-byte aligned pointer.
  for (; i < count && (reinterpret_cast<uintptr_t>(p + i) & 15) != 0; ++i)
    if (p[i] > best) best = p[i];
  // SSE2 has a 16-bit maximum for signed values only. Flipping the top bit maps 0 to -32768 and
  // 65535 to 32767, which keeps the unsigned order.
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  __m128i m0 = _mm_set1_epi16(int16_t(0x8000));  // 0 flipped
  __m128i m1 = m0, m2 = m0, m3 = m0;
  for (; i + 32 <= count; i += 32) {
    const __m128i* g = reinterpret_cast<const __m128i*>(p + i);
    m0 = _mm_max_epi16(m0, _mm_xor_si128(_mm_load_si128(g), flip));
    m1 = _mm_max_epi16(m1, _mm_xor_si128(_mm_load_si128(g + 1), flip));
    m2 = _mm_max_epi16(m2, _mm_xor_si128(_mm_load_si128(g + 2), flip));
    m3 = _mm_max_epi16(m3, _mm_xor_si128(_mm_load_si128(g + 3), flip));
  }
  __m128i m = _mm_max_epi16(_mm_max_epi16(m0, m1), _mm_max_epi16(m2, m3));
  alignas(16) int16_t lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), m);
  for (int16_t lane : lanes) {
    // Flips back: a lane of -32768 gives 0, so lanes that no vector step touched cannot raise the
    // result.
    const uint32_t v = uint16_t(lane) ^ 0x8000u;
    if (v > best) best = v;
  }
  for (; i < count; ++i)
    if (p[i] > best) best = p[i];
  return best;
}

uint32_t MaxValue16(const uint16_t* sPtr, uint32_t count0, uint32_t count1,
                    uint32_t count2, int32_t step0, int32_t step1,
                    int32_t step2) {
  // From 64 samples on, at least 57 remain after the alignment steps, so the vector loop runs at
  // least once per run.
  if (step2 != 1 || count2 < 64)
    return gPortableMaxValue16(sPtr, count0, count1, count2, step0, step1,
                               step2);
  uint32_t best = 0;
  for (uint32_t i = 0; i < count0; ++i)
    for (uint32_t j = 0; j < count1; ++j) {
      const uint32_t v =
          MaxRun16(sPtr + ptrdiff_t(i) * step0 + ptrdiff_t(j) * step1, count2);
      if (v > best) best = v;
    }
  return best;
}

}  // namespace

void AddStatisticsKernelsSSE2(fk_kernel_suite& suite) {
  // Must run after AddStatisticsKernels has set MaxValue16. A second call on the same table would
  // save the vector form as its own fallback, which would then call itself without end.
  gPortableMaxValue16 = suite.MaxValue16;
  suite.MaxValue16 = MaxValue16;
}
