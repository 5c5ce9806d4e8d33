// Helpers shared by the SSE2 kernel sources: the control-register guard
// that float kernels hold while they run, the row-edge rule that lets a
// kernel work on whole aligned groups, and the perceptual square-root
// estimate. Included only by *_sse2.cpp files (x86-64 builds).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/cpu.h"

// Sets flush-to-zero and denormals-are-zero where the processor allows
// them, and puts the register back on scope exit.
class fk_sse2_denormal_guard {
 public:
  fk_sse2_denormal_guard() : fSaved(_mm_getcsr()) {
    _mm_setcsr(fSaved | (platform::GetMXCSRMask() & 0x8040u));
  }
  ~fk_sse2_denormal_guard() { _mm_setcsr(fSaved); }
  fk_sse2_denormal_guard(const fk_sse2_denormal_guard&) = delete;
  fk_sse2_denormal_guard& operator=(const fk_sse2_denormal_guard&) = delete;

 private:
  unsigned fSaved;
};

// Samples the destination pointer lies past its 16-byte boundary; a row
// kernel steps both pointers back by this many samples and widens the row,
// rewriting the neighbours in the buffers' slack.
template <class D>
inline uint32_t LeadSamples(const D* dPtr) {
  return uint32_t((reinterpret_cast<uintptr_t>(dPtr) & 15) / sizeof(D));
}

// (sqrt(x + 1/256) - 1/16) * 1.0644512 per lane, through the reciprocal
// square-root estimate refined by one Newton step.
inline __m128 SqrtEncode4(__m128 x) {
  const __m128 xp = _mm_add_ps(x, _mm_set1_ps(0.00390625f));
  __m128 r = _mm_rsqrt_ps(xp);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 one = _mm_set1_ps(1.0f);
  r = _mm_add_ps(r,
                 _mm_mul_ps(_mm_mul_ps(half, r),
                            _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(r, r), xp))));
  const __m128 root = _mm_mul_ps(r, xp);
  return _mm_mul_ps(_mm_sub_ps(root, _mm_set1_ps(0.0625f)),
                    _mm_set1_ps(1.0644512f));
}
