// Portable forms of the grain kernels: mixing the blurred noise fields into
// grain, and adding weighted grain to three planes.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_grain.h"

namespace {

inline int32_t Pin16(int32_t n) { return std::clamp(n, -32768, 32767); }

void GrainMix16(const int16_t* wide, const int16_t* narrow, const int16_t* low,
                int16_t* dPtr, uint32_t count, int32_t kB, int32_t kL,
                int32_t kF) {
  for (uint32_t i = 0; i < count; ++i) {
    // kB counts in 1/1024 and the 512 rounds: narrow 300, wide 100 and kB 1536 give 307712 >> 10 =
    // 300. The difference can reach 65535, so kB must not exceed 32767 or the 32-bit product
    // overflows.
    const int32_t band =
        Pin16(((int32_t(narrow[i]) - int32_t(wide[i])) * kB + 512) >> 10);
    const int32_t lo = Pin16((kL * int32_t(low[i]) + 512) >> 10);
    // kF counts in 1/16384: 0 leaves the band alone, 16384 leaves only the low field and 8192
    // gives their mean.
    dPtr[i] = int16_t(Pin16(band + (((lo - band) * kF + 8192) >> 14)));
  }
}

void GrainAdd16(const int16_t* gPtr, const int16_t* sPtr, int16_t* dPtr,
                uint32_t count, uint32_t planes, int32_t sPlaneStep,
                int32_t dPlaneStep, int32_t kS, const float* trapezoid) {
  for (uint32_t i = 0; i < count; ++i) {
    const float g = float(Pin16((int32_t(gPtr[i]) * kS + 8192) >> 14));
    for (uint32_t p = 0; p < planes; ++p) {
      const int32_t s = sPtr[ptrdiff_t(p) * sPlaneStep + i];
      const float v = Offset16ToUnit(s);
      // The planes share g, but each is weighted by its own sample. Both lines are pinned before
      // they are multiplied, so the weight stays within 0 to 1.
      const float w = PinUnitFloat32(v * trapezoid[2] + trapezoid[3]) *
                      PinUnitFloat32(v * trapezoid[0] + trapezoid[1]);
      dPtr[ptrdiff_t(p) * dPlaneStep + i] =
          int16_t(Pin16(s + RoundFloat32ToInt32(g * w)));
    }
  }
}

}  // namespace

void AddGrainKernels(fk_kernel_suite& suite) {
  suite.GrainMix16 = GrainMix16;
  suite.GrainAdd16 = GrainAdd16;
}
