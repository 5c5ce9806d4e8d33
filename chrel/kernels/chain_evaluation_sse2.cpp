// SSE2 forms of the run collapse and expansion around the chain's steps:
// a pixel's four words compared at once as integers (equal bit patterns),
// and runs written back one 16-byte pixel at a time.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "chrel/kernels/chain_evaluation.h"
#include "chrel/kernels/kernels_sse2.h"

namespace chrel {

namespace {

__m128i LoadPixel(const float* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void StorePixel(float* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

uint32_t CollapseRunsSSE2(float* data, uint8_t* runCounts, uint32_t count,
                          uint32_t stride) {
  if (count < 2 || stride != 4) return count;
  __m128i current = LoadPixel(data);
  uint32_t repeat = 0;
  uint32_t written = 0;
  for (uint32_t i = 1; i < count; ++i) {
    const __m128i pixel = LoadPixel(data + 4 * i);
    if (repeat < kChrelMaxRunPixels - 1 &&
        _mm_movemask_epi8(_mm_cmpeq_epi32(pixel, current)) == 0xFFFF) {
      ++repeat;
      continue;
    }
    StorePixel(data + 4 * written, current);
    runCounts[written++] = uint8_t(repeat);
    current = pixel;
    repeat = 0;
  }
  StorePixel(data + 4 * written, current);
  runCounts[written++] = uint8_t(repeat);
  return written;
}

void ExpandRunsSSE2(float* data, const uint8_t* runCounts, uint32_t runs,
                    uint32_t count, uint32_t stride) {
  if (runs == count || runs == 0) return;
  if (stride != 4) return ExpandRuns(data, runCounts, runs, count, stride);
  // From the end backwards, as the portable kernel: run k never lies above
  // the lowest position it fills, and a damaged count list cannot write
  // below the chunk.
  uint32_t position = count;
  for (uint32_t k = runs; k-- > 0;) {
    const uint32_t pixels = uint32_t(runCounts[k]) + 1;
    const uint32_t fill = pixels < position - k ? pixels : position - k;
    const __m128i pixel = LoadPixel(data + 4 * size_t(k));
    for (uint32_t j = 0; j < fill; ++j)
      StorePixel(data + 4 * size_t(--position), pixel);
  }
}

}  // namespace

void ChrelAddRunKernelsSSE2(ChrelKernelEntry* list) {
  list[kSlotCollapseRuns] =
      ChrelEntry<ChrelCollapseRunsKernel>(&CollapseRunsSSE2);
  list[kSlotExpandRuns] = ChrelEntry<ChrelExpandRunsKernel>(&ExpandRunsSSE2);
}

}  // namespace chrel
