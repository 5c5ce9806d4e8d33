// Portable forms of the luminance pyramid's kernels: edge classes, line
// directions, directional smoothing, the two combines and the final blend.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fk/noise/fk_denoise_kernels.h"

namespace fk_denoise_kernels {

// Every line is symmetric about the centre, which is itself left out: each offset has its negative
// in the same row. Equal weights on a linear ramp therefore average back to the centre's value. No
// offset exceeds 4, which sets the four-sample margin of the kernels that use the table, and the
// row order decides ties between directions.
const DenoiseOffset kDenoiseDirectionTable[16][8] = {
    {{-4, 0}, {-3, 0}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
    {{0, -4}, {0, -3}, {0, -2}, {0, -1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}},
    {{-4, 4}, {-3, 3}, {-2, 2}, {-1, 1}, {1, -1}, {2, -2}, {3, -3}, {4, -4}},
    {{-4, -4}, {-3, -3}, {-2, -2}, {-1, -1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}},
    {{-4, 2}, {-3, 2}, {-2, 1}, {-1, 1}, {1, -1}, {2, -1}, {3, -2}, {4, -2}},
    {{-4, -2}, {-3, -2}, {-2, -1}, {-1, -1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}},
    {{2, -4}, {2, -3}, {1, -2}, {1, -1}, {-1, 1}, {-1, 2}, {-2, 3}, {-2, 4}},
    {{-2, -4}, {-2, -3}, {-1, -2}, {-1, -1}, {1, 1}, {1, 2}, {2, 3}, {2, 4}},
    {{-4, 1}, {-3, 1}, {-2, 1}, {-1, 0}, {1, 0}, {2, -1}, {3, -1}, {4, -1}},
    {{-4, -1}, {-3, -1}, {-2, -1}, {-1, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}},
    {{-4, 3}, {-3, 2}, {-2, 2}, {-1, 1}, {1, -1}, {2, -2}, {3, -2}, {4, -3}},
    {{-4, -3}, {-3, -2}, {-2, -2}, {-1, -1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}},
    {{3, -4}, {2, -3}, {2, -2}, {1, -1}, {-1, 1}, {-2, 2}, {-2, 3}, {-3, 4}},
    {{-3, -4}, {-2, -3}, {-2, -2}, {-1, -1}, {1, 1}, {2, 2}, {2, 3}, {3, 4}},
    {{1, -4}, {1, -3}, {1, -2}, {0, -1}, {0, 1}, {-1, 2}, {-1, 3}, {-1, 4}},
    {{-1, -4}, {-1, -3}, {-1, -2}, {0, -1}, {0, 1}, {1, 2}, {1, 3}, {1, 4}},
};

namespace {

// The edge map's eight (row, column) offsets at distance 3.
constexpr int kEdgeOffsets[8][2] = {{-3, 0}, {-2, -2}, {-2, 2}, {0, -3},
                                    {0, 3},  {2, -2},  {2, 2},  {3, 0}};

inline int16_t ClampLuma16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

// |c - s| of the difference clamped to 16 bits: 0..32768.
inline uint32_t AbsDiff16(int32_t c, int32_t s) {
  // The clamp comes before the sign is dropped, so the two ends differ by one: a difference of
  // -40000 gives 32768 and +40000 gives 32767.
  const int32_t d = std::clamp(c - s, -32768, 32767);
  return uint32_t(d < 0 ? -d : d);
}

// (1 + 0.2 x d^2)^3 pinned to [0, 1]; x is negative.
inline double RangeWeight(double x, int32_t d) {
  // The weight is 1 at d = 0 and reaches 0 where d^2 = 5 / |x|. With x = -0.05, d = 5 gives 0.75^3
  // = 0.42 and d = 10 gives 0. Beyond that the base is negative, and an odd power keeps it so,
  // which lets the clamp hold the weight at 0.
  const double b = 1.0 + 0.2 * x * double(d) * double(d);
  return std::clamp(b * b * b, 0.0, 1.0);
}

// The weight must be above 0. Halves round away from zero, so -2.5 becomes -3.
inline int16_t RoundedMean(double sum, double weight) {
  return ClampLuma16(int64_t(std::round(sum / weight)));
}

// Largest value on the square ring at Chebyshev distance k.
int32_t RingMax(const int16_t* s, ptrdiff_t step, int k) {
  int32_t m = -32768;
  // This loop takes the top and bottom rows with their corners; the next takes the two sides
  // without them, 8k samples in all. Samples inside the ring are not looked at.
  for (int i = -k; i <= k; ++i) {
    m = std::max<int32_t>(m, s[-k * step + i]);
    m = std::max<int32_t>(m, s[k * step + i]);
  }
  for (int i = -k + 1; i < k; ++i) {
    m = std::max<int32_t>(m, s[i * step - k]);
    m = std::max<int32_t>(m, s[i * step + k]);
  }
  return m;
}

}  // namespace

void DenoiseEdgeMap16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                      uint32_t strong, uint32_t weak) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      const int32_t c = s[x];
      int16_t cls = 0;
      for (const auto& o : kEdgeOffsets) {
        const uint32_t a =
            AbsDiff16(c, s[ptrdiff_t(o[0]) * sRowStep + ptrdiff_t(x) + o[1]]);
        // Class 4 cannot be exceeded, so the search stops here. A weak hit must go on, because a
        // later neighbour may still pass `strong`.
        if (a > strong) {
          cls = 4;
          break;
        }
        if (a > weak) cls = 3;
      }
      d[x] = cls;
    }
  }
}

void DenoiseEdgeCleanup16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      // Neighbours are counted in the source only, so a change made at one sample does not affect
      // the next; the destination must be another plane. A marked sample with two or more marked
      // neighbours keeps its 3 or 4, while a filled gap gets 3 whatever its neighbours hold.
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dy | dx) != 0 && s[ptrdiff_t(dy) * sRowStep + x + dx] > 0) ++n;
      const int16_t c = s[x];
      if (c > 0 && n <= 1)
        d[x] = 0;
      else if (c <= 0 && n > 3)
        d[x] = 3;
      else
        d[x] = c;
    }
  }
}

void DenoiseRingClass16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      // Classes are never negative, so a ring maximum of 0 means that the whole ring is unmarked.
      // The smallest such ring wins, and marks inside it do not count: a small cluster with clear
      // space around it still gives 2 at its middle.
      int16_t v = 1;
      for (int k = 2; k <= 4; ++k)
        if (RingMax(s + x, sRowStep, k) == 0) {
          v = int16_t(k);
          break;
        }
      d[x] = v;
    }
  }
}

void DenoiseClearNearFlat16(const int16_t* rings, int16_t* classes,
                            uint32_t rows, uint32_t cols, int32_t rRowStep,
                            int32_t cRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = rings + ptrdiff_t(y) * rRowStep;
    int16_t* d = classes + ptrdiff_t(y) * cRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      // Square maxima grow ring by ring.
      int32_t m = s[x];
      // A clear ring at distance r encloses the samples up to r - 1 away, so marks there belong to
      // an isolated cluster and are dropped. A ring value of 3 two samples away clears the class
      // at k = 2; a value of 2 at that distance does not, as k = 2 needs 3. Only `rings` is read,
      // so clearing in place is sound.
      for (int k = 1; k <= 3; ++k) {
        m = std::max(m, RingMax(s + x, rRowStep, k));
        if (m >= k + 1) {
          d[x] = 0;
          break;
        }
      }
    }
  }
}

void DenoiseGrowClass16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        int32_t v) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      int16_t c = s[x];
      // Samples that already have a class keep it. Run with v = 4, 3 and 2 in turn, the passes
      // surround a 4 with bands of 3, 2 and 1. Growth is one sample a pass, because new values go
      // to the destination and are not seen until the next pass.
      if (c == 0) {
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if ((dy | dx) != 0 && s[ptrdiff_t(dy) * sRowStep + x + dx] == v) {
              near = true;
              break;
            }
        if (near) c = int16_t(v - 1);
      }
      d[x] = c;
    }
  }
}

void DenoiseDirection16(const int16_t* sPtr, int32_t sRowStep,
                        const int16_t* classes, int32_t cRowStep, int16_t* dPtr,
                        int32_t dRowStep, uint32_t rows, uint32_t cols) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    const int16_t* k = classes + ptrdiff_t(y) * cRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      if (k[x] <= 0) {
        d[x] = 0;
        continue;
      }
      const int32_t c = s[x];
      // The largest possible start value makes direction 1 win its first comparison, so a sample
      // with a class always ends with a direction from 1 to 16.
      uint32_t best = ~0u;
      int16_t dir = 0;
      for (int n = 0; n < 16; ++n) {
        uint32_t sum = 0;
        // Each difference is cut to 32767 and divided by 8, at most 4095, so eight of them reach
        // 32760 and still fit a signed 16-bit sum. The shift also makes differences below 8 count
        // as 0; where all are that small, every direction ties and the first is kept.
        for (const DenoiseOffset& o : kDenoiseDirectionTable[n])
          sum += std::min<uint32_t>(
                     AbsDiff16(c, s[ptrdiff_t(o.row) * sRowStep + x + o.col]),
                     32767) >>
                 3;
        if (sum < best) {
          best = sum;
          dir = int16_t(n + 1);
        }
      }
      d[x] = dir;
    }
  }
}

void BlendToward16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   int32_t k) {
  // The destination is both input and output. The weights add up to 16384, so the sum stays near
  // 2^29 at most and fits 32 bits. With source 100, destination 200 and k = 4096 the result is
  // 2056192 >> 14 = 125.
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x)
      d[x] = ClampLuma16(
          (int32_t(s[x]) * (16384 - k) + int32_t(d[x]) * k + 8192) >> 14);
  }
}

void DenoiseDirectionMode16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      const int16_t c = s[x];
      if (c <= 0) {
        d[x] = c;
        continue;
      }
      int count[17] = {};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dy | dx) == 0) continue;
          const int16_t n = s[ptrdiff_t(dy) * sRowStep + x + dx];
          if (n >= 0 && n <= 16) ++count[n];
        }
      // The search starts at 1, so neighbours without a direction, counted in slot 0, can never
      // win; equal counts go to the lower number.
      int mode = 1;
      for (int n = 2; n <= 16; ++n)
        if (count[n] > count[mode]) mode = n;
      // The centre is not counted itself, but it wins ties. A centre of 5 with two neighbours of 5
      // keeps it against two of 3 and yields to three of 3. With no directed neighbours both
      // counts are 0 and it stays.
      const int own = c <= 16 ? count[c] : 0;
      d[x] = count[mode] > own ? int16_t(mode) : c;
    }
  }
}

void DenoiseDirectionalSmooth16(const int16_t* sPtr, int32_t sRowStep,
                                const int16_t* dirs, int32_t dirRowStep,
                                int16_t* dPtr, int32_t dRowStep, uint32_t rows,
                                uint32_t cols, double x) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    const int16_t* k = dirs + ptrdiff_t(y) * dirRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t i = 0; i < cols; ++i) {
      const int32_t c = s[i];
      const int16_t dir = k[i];
      if (dir <= 0 || dir > 16) {
        d[i] = int16_t(c);
        continue;
      }
      // The centre enters with weight 1, so the divisor is at least 1 even when all eight
      // neighbours fall outside the range. Neighbours come from the source, never from samples
      // already smoothed.
      double sum = c;
      double weight = 1.0;
      for (const DenoiseOffset& o : kDenoiseDirectionTable[dir - 1]) {
        const int32_t v = s[ptrdiff_t(o.row) * sRowStep + i + o.col];
        const double w = RangeWeight(x, v - c);
        sum += w * v;
        weight += w;
      }
      d[i] = RoundedMean(sum, weight);
    }
  }
}

void DenoiseCoarseCombine16(const int16_t* sPtr, int32_t sRowStep,
                            const int16_t* classes, int32_t cRowStep,
                            int16_t* rPtr, int32_t rRowStep, uint32_t rows,
                            uint32_t cols, double m) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    const int16_t* k = classes + ptrdiff_t(y) * cRowStep;
    int16_t* r = rPtr + ptrdiff_t(y) * rRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      const int16_t cls = k[x];
      // Skipping class 4 leaves the directional result already in the plane and saves the
      // 81-sample mean.
      if (cls >= 4) continue;
      const int32_t c = s[x];
      double sum = 0.0;
      double weight = 0.0;
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
          const int32_t v = s[ptrdiff_t(dy) * sRowStep + x + dx];
          const double w = RangeWeight(m, v - c);
          sum += w * v;
          weight += w;
        }
      // The centre's own weight is 1, so the sum of weights is never 0.
      const int32_t e = RoundedMean(sum, weight);
      const int32_t cur = r[x];
      int32_t out;
      // The lower the class, the larger the share of the wide mean. With a current value of 100
      // and a mean of 200, classes 3, 2, 1 and 0 give 125, 150, 175 and 200.
      switch (cls) {
        case 3:
          out = (e + 3 * cur + 2) >> 2;
          break;
        case 2:
          out = (cur + e + 1) >> 1;
          break;
        case 1:
          out = (cur + 3 * e + 2) >> 2;
          break;
        default:
          out = e;
          break;
      }
      r[x] = ClampLuma16(out);
    }
  }
}

void DenoiseGuideCombine16(const int16_t* guide, int32_t gRowStep,
                           const int16_t* classes, int32_t cRowStep,
                           int16_t* rPtr, int32_t rRowStep, uint32_t rows,
                           uint32_t cols) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* g = guide + ptrdiff_t(y) * gRowStep;
    const int16_t* k = classes + ptrdiff_t(y) * cRowStep;
    int16_t* r = rPtr + ptrdiff_t(y) * rRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      const int32_t gv = g[x];
      const int32_t cur = r[x];
      int32_t out;
      // The guide's share falls as the class rises: with a current value of 100 and a guide of
      // 200, classes 0 to 4 give 200, 188, 175, 150 and 113. Unlike in the coarse combine, class 4
      // is not left alone but still takes an eighth of the guide.
      switch (k[x]) {
        case 0:
          out = gv;
          break;
        case 1:
          out = (7 * gv + cur + 4) >> 3;
          break;
        case 2:
          out = (cur + 3 * gv + 2) >> 2;
          break;
        case 3:
          out = (cur + gv + 1) >> 1;
          break;
        default:
          out = (7 * cur + gv + 4) >> 3;
          break;
      }
      r[x] = ClampLuma16(out < -32767 ? -32768 : out);
    }
  }
}

}  // namespace fk_denoise_kernels
