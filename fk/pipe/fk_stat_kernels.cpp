// Portable forms of the statistics kernels: largest sample and the
// automatic white balance's row sums.
#include <cstddef>
#include <cstdint>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// Steps count samples, not bytes, and are widened to ptrdiff_t so that large or negative offsets
// do not wrap. A count of zero gives 0.
template <class T>
uint32_t MaxValue(const T* sPtr, uint32_t count0, uint32_t count1,
                  uint32_t count2, int32_t step0, int32_t step1,
                  int32_t step2) {
  uint32_t best = 0;
  for (uint32_t i = 0; i < count0; ++i)
    for (uint32_t j = 0; j < count1; ++j) {
      const T* p = sPtr + ptrdiff_t(i) * step0 + ptrdiff_t(j) * step1;
      for (uint32_t k = 0; k < count2; ++k) {
        const uint32_t v = p[ptrdiff_t(k) * step2];
        if (v > best) best = v;
      }
    }
  return best;
}

// Adds up each plane of one row, leaving out pixels where any plane reaches limit. With limit 1000
// the pixel (200, 1000, 300) adds nothing, while (200, 999, 300) adds to all three sums.
template <uint32_t Planes>
void AutoWhiteSums(const uint16_t* row, uint32_t width, int32_t planeStep,
                   uint32_t limit, uint32_t* sums) {
  uint32_t total[Planes] = {};
  for (uint32_t c = 0; c < width; ++c) {
    uint32_t v[Planes];
    bool clipped = false;
    for (uint32_t p = 0; p < Planes; ++p) {
      v[p] = row[ptrdiff_t(p) * planeStep + c];
      clipped |= v[p] >= limit;
    }
    // A pixel with any clipped sample says nothing about the light.
    if (clipped) continue;
    for (uint32_t p = 0; p < Planes; ++p) total[p] += v[p];
  }
  // The sums are overwritten, not added to, so a caller combining rows keeps its own running
  // totals.
  for (uint32_t p = 0; p < Planes; ++p) sums[p] = total[p];
}

}  // namespace

void AddStatisticsKernels(fk_kernel_suite& suite) {
  suite.MaxValue8 = MaxValue<uint8_t>;
  suite.MaxValue16 = MaxValue<uint16_t>;
  suite.MaxValue32 = MaxValue<uint32_t>;
  suite.AutoWhiteSums3 = AutoWhiteSums<3>;
  suite.AutoWhiteSums4 = AutoWhiteSums<4>;
}
