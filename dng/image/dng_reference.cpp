/*
 * Implements pixel operations as plain scalar loops: filling, copying, sample conversion, demosaic
 * interpolation, colour transforms, tone mapping, resampling and vignette correction. Area
 * operations pass a small per-sample function to the shared loop templates, while row operations
 * run their own loops over separate channel pointers. The kernels keep no state between calls, and
 * steps count samples rather than bytes. Several 16-bit kernels use a signed form in which 0 is
 * stored as -32768, reached by flipping the top bit. The functions meet in one constant table,
 * which also supplies the starting contents of the writable global table that callers can dispatch
 * through.
 */
#include "dng/image/dng_reference.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_table.h"
#include "dng/color/dng_matrix.h"

namespace {

// Every area loop walks outer, middle, inner with sample offsets kept in
// ptrdiff_t, so no pointer is ever formed outside the caller's memory.
template <typename S, typename D, typename F>
inline void AreaLoop2(const S* sPtr, D* dPtr, uint32_t count0, uint32_t count1,
                      uint32_t count2, int32_t sStep0, int32_t sStep1,
                      int32_t sStep2, int32_t dStep0, int32_t dStep1,
                      int32_t dStep2, F op) {
  // The offset of a sample is i * step0 + j * step1 + k * step2, built up by addition. With steps
  // 100, 3 and 1, the sample at i = 2, j = 5, k = 1 lies at 200 + 15 + 1 = 216. Source and
  // destination have separate steps, so one call can also change the layout.
  ptrdiff_t s0 = 0;
  ptrdiff_t d0 = 0;
  for (uint32_t i = 0; i < count0; ++i, s0 += sStep0, d0 += dStep0) {
    ptrdiff_t s1 = s0;
    ptrdiff_t d1 = d0;
    for (uint32_t j = 0; j < count1; ++j, s1 += sStep1, d1 += dStep1) {
      // Both innermost steps must be 1 here, since the short loop uses one index for the two
      // sides. It visits the same samples in the same order as the general loop below.
      if (sStep2 == 1 && dStep2 == 1) {
        // Unit-stride runs in a form the compiler can vectorise.
        const S* s = sPtr + s1;
        D* d = dPtr + d1;
        for (uint32_t k = 0; k < count2; ++k) d[k] = op(s[k]);
        continue;
      }
      ptrdiff_t s2 = s1;
      ptrdiff_t d2 = d1;
      for (uint32_t k = 0; k < count2; ++k, s2 += sStep2, d2 += dStep2)
        dPtr[d2] = op(sPtr[s2]);
    }
  }
}

// In-place counterpart of AreaLoop2: op receives the old sample and its result replaces it. A
// count of zero in any dimension leaves the memory untouched.
template <typename D, typename F>
inline void AreaLoop1(D* dPtr, uint32_t count0, uint32_t count1,
                      uint32_t count2, int32_t step0, int32_t step1,
                      int32_t step2, F op) {
  ptrdiff_t o0 = 0;
  for (uint32_t i = 0; i < count0; ++i, o0 += step0) {
    ptrdiff_t o1 = o0;
    for (uint32_t j = 0; j < count1; ++j, o1 += step1) {
      ptrdiff_t o2 = o1;
      for (uint32_t k = 0; k < count2; ++k, o2 += step2)
        dPtr[o2] = op(dPtr[o2]);
    }
  }
}

// Stops at the first difference. An area with a zero count has nothing to compare and so counts as
// equal.
template <typename T>
inline bool AreaEqual(const T* sPtr, const T* dPtr, uint32_t count0,
                      uint32_t count1, uint32_t count2, int32_t sStep0,
                      int32_t sStep1, int32_t sStep2, int32_t dStep0,
                      int32_t dStep1, int32_t dStep2) {
  ptrdiff_t s0 = 0;
  ptrdiff_t d0 = 0;
  for (uint32_t i = 0; i < count0; ++i, s0 += sStep0, d0 += dStep0) {
    ptrdiff_t s1 = s0;
    ptrdiff_t d1 = d0;
    for (uint32_t j = 0; j < count1; ++j, s1 += sStep1, d1 += dStep1) {
      ptrdiff_t s2 = s1;
      ptrdiff_t d2 = d1;
      for (uint32_t k = 0; k < count2; ++k, s2 += sStep2, d2 += dStep2)
        if (sPtr[s2] != dPtr[d2]) return false;
    }
  }
  return true;
}

// Truncation toward zero that never leaves the defined range of the
// conversion: NaN gives 0 and values beyond 32 bits saturate (such inputs
// have no meaningful result; in-range ones keep their exact low bits).
// Written without branches so that the loops stay vectorisable.
inline int32_t TruncateToInt32(float x) {
  // NaN is the only value that differs from itself. This step has to come first, because both
  // range tests below are false for NaN and would let it reach the conversion. Compiler options
  // that assume there are no NaNs would remove it.
  x = x == x ? x : 0.0f;
  x = x < -2147483648.0f ? -2147483648.0f : x;
  // 2147483520 is the largest float below 2^31. INT32_MAX itself would round up to 2^31 as a
  // float, which the conversion cannot represent.
  x = x > 2147483520.0f ? 2147483520.0f : x;
  return int32_t(x);
}

// Index of a table position: truncation, at least 0, NaN as 0.
inline int32_t TruncateIndex(float x) {
  // The negated test is deliberate in effect: NaN fails x > 0 and so returns 0, whereas x <= 0
  // would let NaN through.
  if (!(x > 0.0f)) return 0;
  if (x >= 2147483520.0f) return INT32_MAX;
  return int32_t(x);
}

// Limits x to 0..1. The colour, tone and float resampling kernels rely on it to turn NaN into 0 as
// well, so the first test must keep its negated form.
inline float Pin01(float x) {
  if (!(x > 0.0f)) return 0.0f;  // also NaN
  return x > 1.0f ? 1.0f : x;
}

// ---------------------------------------------------------------------------

void ZeroBytes(void* dPtr, uint32_t byteCount) {
  if (byteCount) std::memset(dPtr, 0, byteCount);
}

// The two ranges must not overlap, as memcpy requires. The count is tested first because memcpy
// does not accept null pointers even for zero bytes.
void CopyBytes(const void* sPtr, void* dPtr, uint32_t byteCount) {
  if (byteCount) std::memcpy(dPtr, sPtr, byteCount);
}

// The operands are promoted to int, so the left shift leaves bits above the low 16 and the cast
// drops them: 0x1234 gives 0x123400 | 0x12, stored as 0x3412.
void SwapBytes16(uint16_t* dPtr, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    dPtr[i] = uint16_t((dPtr[i] >> 8) | (dPtr[i] << 8));
}

// Reverses the four bytes, so 0x11223344 becomes 0x44332211. The masks keep the two middle bytes
// free of bits from their neighbours.
void SwapBytes32(uint32_t* dPtr, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t x = dPtr[i];
    dPtr[i] = (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) |
              (x << 24);
  }
}

// The function passed on ignores its argument, because AreaLoop1 hands over the old sample whether
// it is needed or not.
template <typename T>
void SetArea(T* dPtr, T value, uint32_t count0, uint32_t count1,
             uint32_t count2, int32_t step0, int32_t step1, int32_t step2) {
  AreaLoop1(dPtr, count0, count1, count2, step0, step1, step2,
            [value](T) { return value; });
}

template <typename T>
void CopyArea(const T* sPtr, T* dPtr, uint32_t count0, uint32_t count1,
              uint32_t count2, int32_t sStep0, int32_t sStep1, int32_t sStep2,
              int32_t dStep0, int32_t dStep1, int32_t dStep2) {
  AreaLoop2(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
            dStep1, dStep2, [](T x) { return x; });
}

// Changes the type but not the number: 255 in 8 bits stays 255 in 16 or 32 bits and is not
// stretched to the wider range.
template <typename S, typename D>
void CopyAreaWiden(const S* sPtr, D* dPtr, uint32_t count0, uint32_t count1,
                   uint32_t count2, int32_t sStep0, int32_t sStep1,
                   int32_t sStep2, int32_t dStep0, int32_t dStep1,
                   int32_t dStep2) {
  AreaLoop2(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
            dStep1, dStep2, [](S x) { return D(x); });
}

// Widens without rescaling, then flips the top bit, so 0 becomes -32768 and 255 becomes 0x80FF,
// which is -32513.
void CopyArea8ToOffset16(const uint8_t* sPtr, int16_t* dPtr, uint32_t count0,
                         uint32_t count1, uint32_t count2, int32_t sStep0,
                         int32_t sStep1, int32_t sStep2, int32_t dStep0,
                         int32_t dStep1, int32_t dStep2) {
  AreaLoop2(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
            dStep1, dStep2,
            [](uint8_t x) { return int16_t(uint16_t(x ^ 0x8000u)); });
}

// Flipping the top bit equals subtracting 32768: 0 becomes -32768, 32768 becomes 0 and 65535
// becomes 32767. Order between samples is kept.
void CopyArea16FlipOffset(const uint16_t* sPtr, int16_t* dPtr, uint32_t count0,
                          uint32_t count1, uint32_t count2, int32_t sStep0,
                          int32_t sStep1, int32_t sStep2, int32_t dStep0,
                          int32_t dStep1, int32_t dStep2) {
  AreaLoop2(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
            dStep1, dStep2,
            [](uint16_t x) { return int16_t(uint16_t(x ^ 0x8000u)); });
}

// Maps 0..sRange to about 0..1, so with sRange 255 the byte 51 becomes about 0.2. sRange must not
// be zero. The reciprocal is taken once in double and rounded to float, leaving one multiplication
// per sample.
template <typename S>
void CopyAreaToFloat(const S* sPtr, float* dPtr, uint32_t count0,
                     uint32_t count1, uint32_t count2, int32_t sStep0,
                     int32_t sStep1, int32_t sStep2, int32_t dStep0,
                     int32_t dStep1, int32_t dStep2, uint32_t sRange) {
  const float scale = float(1.0 / double(sRange));
  AreaLoop2(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
            dStep1, dStep2, [scale](S x) { return float(x) * scale; });
}

// Undoes the top-bit flip before scaling, so -32768 gives 0 and 32767 gives 65535 * scale. The
// casts to uint16_t keep sign extension out of the value.
void CopyAreaOffset16ToFloat(const int16_t* sPtr, float* dPtr, uint32_t count0,
                             uint32_t count1, uint32_t count2, int32_t sStep0,
                             int32_t sStep1, int32_t sStep2, int32_t dStep0,
                             int32_t dStep1, int32_t dStep2, uint32_t sRange) {
  const float scale = float(1.0 / double(sRange));
  AreaLoop2(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
            dStep1, dStep2, [scale](int16_t x) {
              return float(uint16_t(uint16_t(x) ^ 0x8000u)) * scale;
            });
}

// Adding 0.5 before truncation rounds non-negative values to nearest: with dRange 255, an input of
// 0.5 gives 128.0 and stores 128. Inputs should already lie in 0..1, since nothing here clamps to
// dRange and the cast to D keeps only the low bits.
template <typename D>
void CopyAreaFromFloat(const float* sPtr, D* dPtr, uint32_t count0,
                       uint32_t count1, uint32_t count2, int32_t sStep0,
                       int32_t sStep1, int32_t sStep2, int32_t dStep0,
                       int32_t dStep1, int32_t dStep2, uint32_t dRange) {
  const float scale = float(dRange);
  AreaLoop2(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
            dStep1, dStep2,
            [scale](float x) { return D(TruncateToInt32(x * scale + 0.5f)); });
}

// Rounds like CopyAreaFromFloat and then moves the result to the signed form. With dRange 65535,
// an input of 0 stores -32768 and an input of 1 stores 32767.
void CopyAreaFloatToOffset16(const float* sPtr, int16_t* dPtr, uint32_t count0,
                             uint32_t count1, uint32_t count2, int32_t sStep0,
                             int32_t sStep1, int32_t sStep2, int32_t dStep0,
                             int32_t dStep1, int32_t dStep2, uint32_t dRange) {
  const float scale = float(dRange);
  AreaLoop2(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
            dStep1, dStep2, [scale](float x) {
              // Wrapping subtraction: the low 16 bits are what is stored.
              return int16_t(uint16_t(
                  uint32_t(TruncateToInt32(x * scale + 0.5f)) - 32768u));
            });
}

// Tiles the destination with a pattern of repeatV by repeatH pixels that is laid out with the same
// steps as the destination. The phases say where in the pattern the first pixel falls. If either
// repeat size is zero, the destination stays as it was.
template <typename T>
void RepeatArea(const T* sPtr, T* dPtr, uint32_t rows, uint32_t cols,
                uint32_t planes, int32_t rowStep, int32_t colStep,
                int32_t planeStep, uint32_t repeatV, uint32_t repeatH,
                uint32_t phaseV, uint32_t phaseH) {
  if (!repeatV || !repeatH) return;
  uint32_t sRow = phaseV % repeatV;
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t dRowOffset = ptrdiff_t(r) * rowStep;
    const ptrdiff_t sRowOffset = ptrdiff_t(sRow) * rowStep;
    // With repeatH 3 and phaseH 5 a row starts at pattern column 2 and goes on with 0, 1, 2. The
    // remainder is taken once per row, and after that a compare and reset is enough.
    uint32_t sCol = phaseH % repeatH;
    for (uint32_t c = 0; c < cols; ++c) {
      const ptrdiff_t dOffset = dRowOffset + ptrdiff_t(c) * colStep;
      const ptrdiff_t sOffset = sRowOffset + ptrdiff_t(sCol) * colStep;
      for (uint32_t p = 0; p < planes; ++p)
        dPtr[dOffset + ptrdiff_t(p) * planeStep] =
            sPtr[sOffset + ptrdiff_t(p) * planeStep];
      if (++sCol == repeatH) sCol = 0;
    }
    if (++sRow == repeatV) sRow = 0;
  }
}

void ShiftRight16(uint16_t* dPtr, uint32_t count0, uint32_t count1,
                  uint32_t count2, int32_t step0, int32_t step1, int32_t step2,
                  uint32_t shift) {
  // Shifting a 32-bit value by 32 or more is undefined, hence the mask. Shifts of 16 to 31 give 0,
  // while 32 acts as no shift.
  const uint32_t s = shift & 31u;
  AreaLoop1(dPtr, count0, count1, count2, step0, step1, step2,
            [s](uint16_t x) { return uint16_t(uint32_t(x) >> s); });
}

// Interpolates one row with a set of kernels that repeats every patCount pixels. Weights carry 8
// fractional bits, so those of one phase must sum to 256 for a flat area to keep its level.
// patPhase has to be below patCount on entry, because the wrap tests only for equality.
void BilinearRow16(const uint16_t* sPtr, uint16_t* dPtr, uint32_t cols,
                   uint32_t patPhase, uint32_t patCount,
                   const uint32_t* kernCounts,
                   const int32_t* const* kernOffsets,
                   const int16_t* const* kernWeights, uint32_t sShift) {
  for (uint32_t i = 0; i < cols; ++i) {
    // The source position advances once every 2^sShift output pixels; with sShift 1, outputs 6 and
    // 7 both use base 3. Offsets are signed and relative to that base, so the samples they reach
    // around the row must be readable.
    const ptrdiff_t base = ptrdiff_t(i >> sShift);
    const int32_t* offsets = kernOffsets[patPhase];
    const int16_t* weights = kernWeights[patPhase];
    int64_t total = 0;
    for (uint32_t j = 0; j < kernCounts[patPhase]; ++j)
      total += int64_t(sPtr[base + offsets[j]]) * weights[j];
    // Adding 128 rounds to nearest: samples 10 and 13 with weights 128 each total 2944, and (2944
    // + 128) >> 8 is 12. The result is not clamped, so the weights must keep it within 16 bits.
    dPtr[i] = uint16_t((total + 128) >> 8);
    if (++patPhase == patCount) patPhase = 0;
  }
}

// Same walk as BilinearRow16 with float weights, which must sum to 1 per phase to keep a flat
// level. The total is stored without rounding or pinning.
void BilinearRowFloat(const float* sPtr, float* dPtr, uint32_t cols,
                      uint32_t patPhase, uint32_t patCount,
                      const uint32_t* kernCounts,
                      const int32_t* const* kernOffsets,
                      const float* const* kernWeights, uint32_t sShift) {
  for (uint32_t i = 0; i < cols; ++i) {
    const ptrdiff_t base = ptrdiff_t(i >> sShift);
    const int32_t* offsets = kernOffsets[patPhase];
    const float* weights = kernWeights[patPhase];
    float total = 0.0f;
    for (uint32_t j = 0; j < kernCounts[patPhase]; ++j)
      total += sPtr[base + offsets[j]] * weights[j];
    dPtr[i] = total;
    if (++patPhase == patCount) patPhase = 0;
  }
}

// Returns b when a is NaN, since the comparison is false. Callers pass the limit as b, so a NaN
// sample turns into that limit; swapping the arguments would let it through.
inline float MinFloat(float a, float b) { return a < b ? a : b; }

// Cuts each camera channel to its white level before the matrix, so a pixel at or above white in
// all three channels gives the same colour however far it exceeds it. The inputs of a pixel are
// read before its outputs are written, so the output rows may be the input rows.
void ABCToRGB(const float* sPtrA, const float* sPtrB, const float* sPtrC,
              float* dPtrR, float* dPtrG, float* dPtrB, uint32_t count,
              const dng_vector& cameraWhite, const dng_matrix& cameraToRGB) {
  const float w0 = float(cameraWhite[0]);
  const float w1 = float(cameraWhite[1]);
  const float w2 = float(cameraWhite[2]);
  const float m00 = float(cameraToRGB[0][0]);
  const float m01 = float(cameraToRGB[0][1]);
  const float m02 = float(cameraToRGB[0][2]);
  const float m10 = float(cameraToRGB[1][0]);
  const float m11 = float(cameraToRGB[1][1]);
  const float m12 = float(cameraToRGB[1][2]);
  const float m20 = float(cameraToRGB[2][0]);
  const float m21 = float(cameraToRGB[2][1]);
  const float m22 = float(cameraToRGB[2][2]);
  for (uint32_t j = 0; j < count; ++j) {
    const float A = MinFloat(sPtrA[j], w0);
    const float B = MinFloat(sPtrB[j], w1);
    const float C = MinFloat(sPtrC[j], w2);
    const float r = m00 * A + m01 * B + m02 * C;
    const float g = m10 * A + m11 * B + m12 * C;
    const float b = m20 * A + m21 * B + m22 * C;
    dPtrR[j] = Pin01(r);
    dPtrG[j] = Pin01(g);
    dPtrB[j] = Pin01(b);
  }
}

// Four-channel form of ABCToRGB: cameraWhite needs four entries and cameraToRGB three rows of four
// columns.
void ABCDToRGB(const float* sPtrA, const float* sPtrB, const float* sPtrC,
               const float* sPtrD, float* dPtrR, float* dPtrG, float* dPtrB,
               uint32_t count, const dng_vector& cameraWhite,
               const dng_matrix& cameraToRGB) {
  float w[4];
  float m[3][4];
  for (uint32_t i = 0; i < 4; ++i) w[i] = float(cameraWhite[i]);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 4; ++c) m[r][c] = float(cameraToRGB[r][c]);
  for (uint32_t j = 0; j < count; ++j) {
    const float A = MinFloat(sPtrA[j], w[0]);
    const float B = MinFloat(sPtrB[j], w[1]);
    const float C = MinFloat(sPtrC[j], w[2]);
    const float D = MinFloat(sPtrD[j], w[3]);
    const float r = m[0][0] * A + m[0][1] * B + m[0][2] * C + m[0][3] * D;
    const float g = m[1][0] * A + m[1][1] * B + m[1][2] * C + m[1][3] * D;
    const float b = m[2][0] * A + m[2][1] * B + m[2][2] * C + m[2][3] * D;
    dPtrR[j] = Pin01(r);
    dPtrG[j] = Pin01(g);
    dPtrB[j] = Pin01(b);
  }
}

// Adjusts hue, saturation and value by factors interpolated from a table. An entry holds three
// floats: hue shift, saturation scale and value scale. Saturation varies fastest, then hue, then
// value. Hue wraps round at the end of the table, while saturation and value stop at their last
// entry.
void HueSatMap(const float* sPtrR, const float* sPtrG, const float* sPtrB,
               float* dPtrR, float* dPtrG, float* dPtrB, uint32_t count,
               const dng_hue_sat_table& map) {
  const uint32_t hueCount = map.hueDivisions;
  const uint32_t satCount = map.satDivisions;
  const uint32_t valCount = map.valDivisions;
  // Interpolation needs two saturation entries, because satCount - 2 is used as the highest lower
  // index. A table that cannot be used leaves the colours unchanged.
  if (!hueCount || satCount < 2 || !valCount || !map.entries) {
    for (uint32_t j = 0; j < count; ++j) {
      dPtrR[j] = sPtrR[j];
      dPtrG[j] = sPtrG[j];
      dPtrB[j] = sPtrB[j];
    }
    return;
  }

  // Hue runs over 6 units per full circle, so 36 divisions give a scale of 6 and a hue of 2.25
  // lands at 13.5, halfway between entries 13 and 14. A single division gets scale 0, which keeps
  // the index and fraction at 0.
  const float hScale = hueCount < 2 ? 0.0f : float(hueCount) / 6.0f;
  const float sScale = float(satCount - 1);
  const float vScale = float(valCount - 1);
  const int32_t maxHueIndex0 = int32_t(hueCount - 1);
  const int32_t maxSatIndex0 = int32_t(satCount - 2);
  const int32_t maxValIndex0 = valCount > 1 ? int32_t(valCount - 2) : 0;
  const ptrdiff_t hueStep = ptrdiff_t(satCount);             // entries per hue
  const ptrdiff_t valStep = ptrdiff_t(hueCount) * satCount;  // per value

  for (uint32_t j = 0; j < count; ++j) {
    float h, s, v;
    RGBToHueSatVal(sPtrR[j], sPtrG[j], sPtrB[j], h, s, v);

    const float hScaled = h * hScale;
    const float sScaled = s * sScale;

    int32_t hIndex0 = TruncateIndex(hScaled);
    int32_t sIndex0 = TruncateIndex(sScaled);
    // Stopping one short of the end keeps the upper neighbour inside the table. With 8 divisions,
    // s = 1 scales to 7, the index becomes 6 and the fraction 1, so entry 7 counts in full.
    if (sIndex0 > maxSatIndex0) sIndex0 = maxSatIndex0;

    int32_t hIndex1 = hIndex0 + 1;
    // The last hue entry is followed by the first. With 36 divisions, a scaled hue of 35.4 blends
    // 0.6 of entry 35 with 0.4 of entry 0.
    if (hIndex0 >= maxHueIndex0) {
      hIndex0 = maxHueIndex0;
      hIndex1 = 0;
    }

    // Fractions are taken after the indexes have been limited, so that index and fraction still
    // add up to the scaled position.
    const float hFract1 = hScaled - float(hIndex0);
    const float sFract1 = sScaled - float(sIndex0);
    const float hFract0 = 1.0f - hFract1;
    const float sFract0 = 1.0f - sFract1;

    float hueShift, satScale, valScale;

    // With one value division there is no second value plane to read, so only hue and saturation
    // are interpolated. In the pointer names the first digit stands for the saturation neighbour
    // and the second for the hue neighbour.
    if (valCount < 2) {
      const float* e00 = map.entries + 3 * (hIndex0 * hueStep + sIndex0);
      const float* e01 = map.entries + 3 * (hIndex1 * hueStep + sIndex0);
      const float* e10 = e00 + 3;
      const float* e11 = e01 + 3;

      const float hueShift0 = hFract0 * e00[0] + hFract1 * e01[0];
      const float satScale0 = hFract0 * e00[1] + hFract1 * e01[1];
      const float valScale0 = hFract0 * e00[2] + hFract1 * e01[2];
      const float hueShift1 = hFract0 * e10[0] + hFract1 * e11[0];
      const float satScale1 = hFract0 * e10[1] + hFract1 * e11[1];
      const float valScale1 = hFract0 * e10[2] + hFract1 * e11[2];

      hueShift = sFract0 * hueShift0 + sFract1 * hueShift1;
      satScale = sFract0 * satScale0 + sFract1 * satScale1;
      valScale = sFract0 * valScale0 + sFract1 * valScale1;
    } else {
      const float vScaled = v * vScale;
      int32_t vIndex0 = TruncateIndex(vScaled);
      if (vIndex0 > maxValIndex0) vIndex0 = maxValIndex0;
      const float vFract1 = vScaled - float(vIndex0);
      const float vFract0 = 1.0f - vFract1;

      const float* e00 =
          map.entries + 3 * (vIndex0 * valStep + hIndex0 * hueStep + sIndex0);
      const float* e01 =
          map.entries + 3 * (vIndex0 * valStep + hIndex1 * hueStep + sIndex0);
      const float* e10 = e00 + 3;
      const float* e11 = e01 + 3;
      // The f pointers address the same four corners one value plane further on. Limiting vIndex0
      // to valCount - 2 guarantees that this plane exists.
      const float* f00 = e00 + 3 * valStep;
      const float* f01 = e01 + 3 * valStep;
      const float* f10 = f00 + 3;
      const float* f11 = f01 + 3;

      // Blends along hue, then along value, once for each of the two saturation neighbours; the
      // final step below blends along saturation.
      const float hueShift0 = vFract0 * (hFract0 * e00[0] + hFract1 * e01[0]) +
                              vFract1 * (hFract0 * f00[0] + hFract1 * f01[0]);
      const float satScale0 = vFract0 * (hFract0 * e00[1] + hFract1 * e01[1]) +
                              vFract1 * (hFract0 * f00[1] + hFract1 * f01[1]);
      const float valScale0 = vFract0 * (hFract0 * e00[2] + hFract1 * e01[2]) +
                              vFract1 * (hFract0 * f00[2] + hFract1 * f01[2]);
      const float hueShift1 = vFract0 * (hFract0 * e10[0] + hFract1 * e11[0]) +
                              vFract1 * (hFract0 * f10[0] + hFract1 * f11[0]);
      const float satScale1 = vFract0 * (hFract0 * e10[1] + hFract1 * e11[1]) +
                              vFract1 * (hFract0 * f10[1] + hFract1 * f11[1]);
      const float valScale1 = vFract0 * (hFract0 * e10[2] + hFract1 * e11[2]) +
                              vFract1 * (hFract0 * f10[2] + hFract1 * f11[2]);

      hueShift = sFract0 * hueShift0 + sFract1 * hueShift1;
      satScale = sFract0 * satScale0 + sFract1 * satScale1;
      valScale = sFract0 * valScale0 + sFract1 * valScale1;
    }

    // Table shifts are in degrees and one hue unit is 60 degrees, so a shift of 30 adds 0.5.
    // Saturation and value are scaled and limited to 1 at the top only.
    h += hueShift * (1.0f / 60.0f);
    s = MinFloat(s * satScale, 1.0f);
    v = MinFloat(v * valScale, 1.0f);

    float r, g, b;
    HueSatValToRGB(h, s, v, r, g, b);
    dPtrR[j] = r;
    dPtrG[j] = g;
    dPtrB[j] = b;
  }
}

// Uses only the first row of the matrix, so a matrix with a single row is enough.
void RGBToGrey(const float* sPtrR, const float* sPtrG, const float* sPtrB,
               float* dPtrG, uint32_t count, const dng_matrix& matrix) {
  const float m00 = float(matrix[0][0]);
  const float m01 = float(matrix[0][1]);
  const float m02 = float(matrix[0][2]);
  for (uint32_t j = 0; j < count; ++j)
    dPtrG[j] = Pin01(m00 * sPtrR[j] + m01 * sPtrG[j] + m02 * sPtrB[j]);
}

// The three inputs are copied to locals before any output is stored. Without that, an in-place
// call would feed the new red into the green and blue sums.
void RGBToRGB(const float* sPtrR, const float* sPtrG, const float* sPtrB,
              float* dPtrR, float* dPtrG, float* dPtrB, uint32_t count,
              const dng_matrix& matrix) {
  const float m00 = float(matrix[0][0]);
  const float m01 = float(matrix[0][1]);
  const float m02 = float(matrix[0][2]);
  const float m10 = float(matrix[1][0]);
  const float m11 = float(matrix[1][1]);
  const float m12 = float(matrix[1][2]);
  const float m20 = float(matrix[2][0]);
  const float m21 = float(matrix[2][1]);
  const float m22 = float(matrix[2][2]);
  for (uint32_t j = 0; j < count; ++j) {
    const float r = sPtrR[j];
    const float g = sPtrG[j];
    const float b = sPtrB[j];
    dPtrR[j] = Pin01(m00 * r + m01 * g + m02 * b);
    dPtrG[j] = Pin01(m10 * r + m11 * g + m12 * b);
    dPtrB[j] = Pin01(m20 * r + m21 * g + m22 * b);
  }
}

// The table is indexed at x * 4096 with no range check of its own, so the
// input is pinned to [0, 1] first.
void Table1D(const float* sPtr, float* dPtr, uint32_t count,
             const dng_1d_table& table) {
  for (uint32_t j = 0; j < count; ++j)
    dPtr[j] = table.InterpolateAt(Pin01(sPtr[j]));
}

// The largest and smallest go through the table; the middle keeps its
// relative place between them.
inline void ToneLargeMiddleSmall(const dng_1d_table& table, float large,
                                 float middle, float small, float& dLarge,
                                 float& dMiddle, float& dSmall) {
  // large must be strictly greater than small, or the division is by zero; RGBTone chooses its
  // cases to ensure this. If the table takes 0.8 to 0.9 and 0.2 to 0.1, a middle of 0.35 becomes
  // 0.1 + 0.8 * 0.15 / 0.6 = 0.3.
  dLarge = table.InterpolateAt(large);
  dSmall = table.InterpolateAt(small);
  dMiddle = dSmall + (dLarge - dSmall) * (middle - small) / (large - small);
}

// Sorts the channels and sends only the extremes through the table, which limits hue changes
// compared with three separate lookups. Pinning first removes NaN, so the comparisons below cover
// every possible order, and keeps the table index in range.
void RGBTone(const float* sPtrR, const float* sPtrG, const float* sPtrB,
             float* dPtrR, float* dPtrG, float* dPtrB, uint32_t count,
             const dng_1d_table& table) {
  for (uint32_t j = 0; j < count; ++j) {
    const float r = Pin01(sPtrR[j]);
    const float g = Pin01(sPtrG[j]);
    const float b = Pin01(sPtrB[j]);
    float rr, gg, bb;
    if (r >= g) {
      if (b < g) {
        // Here r >= g > b.
        ToneLargeMiddleSmall(table, r, g, b, rr, gg, bb);
      } else if (b > r) {
        // Here b > r >= g.
        ToneLargeMiddleSmall(table, b, r, g, bb, rr, gg);
      } else if (b > g) {
        // Here r >= b > g.
        ToneLargeMiddleSmall(table, r, b, g, rr, bb, gg);
      } else {  // b == g
        // Equal green and blue need one shared lookup. Greys with r == g == b also end up here,
        // which keeps a zero difference away from the division.
        rr = table.InterpolateAt(r);
        gg = table.InterpolateAt(g);
        bb = gg;
      }
    } else {
      if (b <= r) {
        // Here g > r >= b.
        ToneLargeMiddleSmall(table, g, r, b, gg, rr, bb);
      } else if (b > g) {
        // Here b > g > r.
        ToneLargeMiddleSmall(table, b, g, r, bb, gg, rr);
      } else {
        // Here g >= b > r.
        ToneLargeMiddleSmall(table, g, b, r, gg, bb, rr);
      }
    }
    dPtrR[j] = rr;
    dPtrG[j] = gg;
    dPtrB[j] = bb;
  }
}

// Weights carry 14 fractional bits, so 16384 means 1.0 and 8192 is the rounding half. Weights are
// signed, so a sum can fall below 0 or exceed pixelRange; both ends are clamped before the cast
// could wrap them.
inline uint16_t PinSum16(int64_t total, uint32_t pixelRange) {
  int64_t x = (total + 8192) >> 14;
  if (x < 0) x = 0;
  if (x > int64_t(pixelRange)) x = pixelRange;
  return uint16_t(x);
}

// Filters vertically: each output sample is the weighted sum of wCount samples in the same column,
// sRowStep apart, with sPtr at the first of those rows. The 64-bit total is needed because one
// product can already come close to the limit of 32 bits.
void ResampleDown16(const uint16_t* sPtr, uint16_t* dPtr, uint32_t sCount,
                    int32_t sRowStep, const int16_t* wPtr, uint32_t wCount,
                    uint32_t pixelRange) {
  for (uint32_t j = 0; j < sCount; ++j) {
    int64_t total = 0;
    ptrdiff_t offset = ptrdiff_t(j);
    for (uint32_t k = 0; k < wCount; ++k, offset += sRowStep)
      total += int64_t(sPtr[offset]) * wPtr[k];
    dPtr[j] = PinSum16(total, pixelRange);
  }
}

// Float form of ResampleDown16. The weights should sum to 1 to preserve a flat level, and the
// result is pinned to 0..1 instead of to a pixel range.
void ResampleDownFloat(const float* sPtr, float* dPtr, uint32_t sCount,
                       int32_t sRowStep, const float* wPtr, uint32_t wCount) {
  for (uint32_t j = 0; j < sCount; ++j) {
    float total = 0.0f;
    ptrdiff_t offset = ptrdiff_t(j);
    for (uint32_t k = 0; k < wCount; ++k, offset += sRowStep)
      total += sPtr[offset] * wPtr[k];
    dPtr[j] = Pin01(total);
  }
}

// Filters horizontally, with a source position per output pixel. A coordinate has 7 fractional
// bits: 1000 means sample 7 (1000 >> 7) and weight row 104 (1000 & 127). wPtr therefore holds 128
// rows, wStep apart, and wStep may exceed wCount to allow padding.
void ResampleAcross16(const uint16_t* sPtr, uint16_t* dPtr, uint32_t dCount,
                      const int32_t* coord, const int16_t* wPtr,
                      uint32_t wCount, uint32_t wStep, uint32_t pixelRange) {
  for (uint32_t j = 0; j < dCount; ++j) {
    const int32_t c = coord[j];
    // The samples from this one up to wCount - 1 further on must be readable. For a negative
    // coordinate the shift rounds down, so -1 means sample -1 with weight row 127 and still
    // matches the mask.
    const uint16_t* run = sPtr + (c >> 7);
    const int16_t* w = wPtr + ptrdiff_t(wStep) * (c & 127);
    int64_t total = 0;
    for (uint32_t k = 0; k < wCount; ++k) total += int64_t(run[k]) * w[k];
    dPtr[j] = PinSum16(total, pixelRange);
  }
}

void ResampleAcrossFloat(const float* sPtr, float* dPtr, uint32_t dCount,
                         const int32_t* coord, const float* wPtr,
                         uint32_t wCount, uint32_t wStep) {
  for (uint32_t j = 0; j < dCount; ++j) {
    const int32_t c = coord[j];
    const float* run = sPtr + (c >> 7);
    const float* w = wPtr + ptrdiff_t(wStep) * (c & 127);
    float total = 0.0f;
    for (uint32_t k = 0; k < wCount; ++k) total += run[k] * w[k];
    dPtr[j] = Pin01(total);
  }
}

// A count of zero is equal without looking at the pointers, which memcmp would not allow to be
// null.
bool EqualBytes(const void* sPtr, const void* dPtr, uint32_t byteCount) {
  return byteCount == 0 || std::memcmp(sPtr, dPtr, byteCount) == 0;
}

// Fixed-point positions advance with wrapping adds so that no step size can
// make the accumulation undefined.
inline int64_t WrapAdd(int64_t a, int64_t b) {
  return int64_t(uint64_t(a) + uint64_t(b));
}

// Distance of a 16.16 position in whole units, rounded.
inline int64_t FixedToUnits(int64_t x) { return WrapAdd(x, 32768) >> 16; }

// Fills a mask by looking up the squared distance from the origin, which avoids a square root.
// After FixedToUnits, 65536 units are distance 1.0, which maps to index 2^tableBits. The table
// needs 2^tableBits + 1 entries, as that last index is used, and tableBits must not exceed 31.
void VignetteMask16(uint16_t* mPtr, uint32_t rows, uint32_t cols,
                    int32_t rowStep, int64_t startH, int64_t startV,
                    int64_t stepH, int64_t stepV, uint32_t tableBits,
                    const uint16_t* table) {
  const uint64_t maxIndex = uint64_t(1) << tableBits;
  const uint64_t round = uint64_t(1) << (31 - tableBits);
  const uint32_t shift = 32 - tableBits;
  const int64_t limit = int64_t(1) << 31;

  int64_t v = startV;
  ptrdiff_t rowOffset = 0;
  for (uint32_t row = 0; row < rows; ++row, rowOffset += rowStep) {
    const int64_t dy = FixedToUnits(v);
    const bool farV = dy >= limit || dy <= -limit;
    // A far row would overflow the square, so it gets a placeholder 0, and the farV test below
    // keeps it from being used. Such pixels take the last table entry.
    const uint64_t dy2 = farV ? 0 : uint64_t(dy * dy);
    int64_t h = startH;
    for (uint32_t col = 0; col < cols; ++col) {
      const int64_t dx = FixedToUnits(h);
      uint64_t index = maxIndex;
      if (!farV && dx < limit && dx > -limit) {
        // Both squares are below 2^62, so the sum cannot wrap.
        index = (uint64_t(dx * dx) + dy2 + round) >> shift;
        if (index > maxIndex) index = maxIndex;
      }
      mPtr[rowOffset + ptrdiff_t(col)] = table[index];
      h = WrapAdd(h, stepH);
    }
    v = WrapAdd(v, stepV);
  }
}

// Multiplies samples in place by a gain with mBits fractional bits, one mask value serving all
// planes of a pixel. With mBits 15, a mask of 49152 is 1.5 and takes 20000 to 30000. Neighbouring
// columns lie one sample apart in both buffers.
void VignetteApply16(int16_t* sPtr, const uint16_t* mPtr, uint32_t rows,
                     uint32_t cols, uint32_t planes, int32_t sRowStep,
                     int32_t sPlaneStep, int32_t mRowStep, uint32_t mBits) {
  // The half for rounding exists only when there are fractional bits; for mBits 0 the shift count
  // would be negative.
  const uint64_t round = mBits ? uint64_t(1) << (mBits - 1) : 0;
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t sRow = ptrdiff_t(row) * sRowStep;
    const ptrdiff_t mRow = ptrdiff_t(row) * mRowStep;
    for (uint32_t col = 0; col < cols; ++col) {
      const uint64_t k = mPtr[mRow + ptrdiff_t(col)];
      for (uint32_t plane = 0; plane < planes; ++plane) {
        int16_t& sample =
            sPtr[sRow + ptrdiff_t(col) + ptrdiff_t(plane) * sPlaneStep];
        // The gain must apply to the unsigned value, so the top bit is flipped back first and
        // flipped again when storing. Scaling the signed form would pull samples towards mid-range
        // instead of towards 0.
        const uint64_t x = uint16_t(uint16_t(sample) ^ 0x8000u);
        uint64_t y = (k * x + round) >> mBits;
        // Gains above 1 can pass the 16-bit range: 50000 * 1.5 is 75000, which is held at 65535
        // instead of wrapping to a dark value.
        if (y > 65535) y = 65535;
        sample = int16_t(uint16_t(y ^ 0x8000u));
      }
    }
  }
}

// Any 16-bit sample can serve as an index, so the table must have 65536 entries unless the caller
// knows the samples stay below a smaller size.
void MapArea16(uint16_t* dPtr, uint32_t count0, uint32_t count1,
               uint32_t count2, int32_t step0, int32_t step1, int32_t step2,
               const uint16_t* table) {
  AreaLoop1(dPtr, count0, count1, count2, step0, step1, step2,
            [table](uint16_t x) { return table[x]; });
}

// Entries are matched to the members of dng_pixel_kernel_table by position alone, so a new or
// moved member there needs the same change here.
constexpr dng_pixel_kernel_table kReferenceKernels = {
    ZeroBytes,
    CopyBytes,
    SwapBytes16,
    SwapBytes32,
    SetArea<uint8_t>,
    SetArea<uint16_t>,
    SetArea<uint32_t>,
    CopyArea<uint8_t>,
    CopyArea<uint16_t>,
    CopyArea<uint32_t>,
    CopyAreaWiden<uint8_t, uint16_t>,
    CopyArea8ToOffset16,
    CopyAreaWiden<uint8_t, uint32_t>,
    CopyArea16FlipOffset,
    CopyAreaWiden<uint16_t, uint32_t>,
    CopyAreaToFloat<uint8_t>,
    CopyAreaToFloat<uint16_t>,
    CopyAreaOffset16ToFloat,
    CopyAreaFromFloat<uint8_t>,
    CopyAreaFromFloat<uint16_t>,
    CopyAreaFloatToOffset16,
    RepeatArea<uint8_t>,
    RepeatArea<uint16_t>,
    RepeatArea<uint32_t>,
    ShiftRight16,
    BilinearRow16,
    BilinearRowFloat,
    ABCToRGB,
    ABCDToRGB,
    HueSatMap,
    RGBToGrey,
    RGBToRGB,
    Table1D,
    RGBTone,
    ResampleDown16,
    ResampleDownFloat,
    ResampleAcross16,
    ResampleAcrossFloat,
    EqualBytes,
    AreaEqual<uint8_t>,
    AreaEqual<uint16_t>,
    AreaEqual<uint32_t>,
    VignetteMask16,
    VignetteApply16,
    MapArea16,
};

}  // namespace

// Initialised at compile time, so code that runs during static initialisation already finds usable
// pointers. It is a writable copy, and replacing an entry here leaves kReferenceKernels unchanged.
constinit dng_pixel_kernel_table gDngKernels = kReferenceKernels;

// Returns the constant table itself, so the result does not depend on what has been stored in
// gDngKernels.
const dng_pixel_kernel_table& DngReferenceKernels() {
  return kReferenceKernels;
}
