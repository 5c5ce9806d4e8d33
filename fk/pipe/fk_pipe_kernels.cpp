// Portable forms of the pipe-buffer conversions and the 16-bit table
// mappings.
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

#include <cstddef>
#include <cstdint>

namespace {

// Calls f(source sample, row, column) for every sample, rows then planes
// then columns, and stores its result.
template <class S, class D, class F>
void ForEachSample(const S* sPtr, D* dPtr, uint32_t rows, uint32_t cols,
                   uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                   int32_t sPlaneStep, int32_t dPlaneStep, F f) {
  // The casts to ptrdiff_t keep the offsets signed: uint32_t times int32_t would be computed
  // unsigned, and a negative step would wrap. Steps count samples, not bytes, because they are
  // added to typed pointers.
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t p = 0; p < planes; ++p) {
      const S* s = sPtr + ptrdiff_t(r) * sRowStep + ptrdiff_t(p) * sPlaneStep;
      D* d = dPtr + ptrdiff_t(r) * dRowStep + ptrdiff_t(p) * dPlaneStep;
      // Just cols samples are written per row, so slack beside the area stays as it was. f is not
      // told the plane, which is why the dithered callers use the same pattern in each plane.
      for (uint32_t c = 0; c < cols; ++c) d[c] = f(s[c], r, c);
    }
  }
}

// v * maxValue + bias, truncated and held to 0..top. The product of a float
// and a 16-bit integer is exact in double, so this equals the extended
// precision form. NaN fails the first test and gives 0, as the vector
// form's saturation does; a cast of NaN would be undefined.
inline int32_t ScaleAndClamp(float v, uint32_t maxValue, double bias,
                             int32_t top) {
  // The caller picks the rounding through bias: with 0.5, v = 0.25 and maxValue = 255 give 63.75 +
  // 0.5 = 64.25, which truncates to 64.
  const double x = double(v) * double(maxValue) + bias;
  if (!(x >= 0.0)) return 0;
  // This test has to come before the cast, since converting infinity or a value beyond int32_t is
  // undefined. For v = 2.0, maxValue = 65535 and bias 0.5, x is 131070.5 and the result is top.
  if (x >= double(top)) return top;
  return int32_t(x);
}

// Takes the reciprocal ready-made, so the division happens once per conversion, and narrows to
// float last. v equal to maxValue gives exactly 1.0; a larger v can exceed 1.0, as nothing is
// clamped here.
inline float ToFloat(uint32_t v, long double scale) {
  return float(static_cast<long double>(v) * scale);
}

// Repeats the table over the plane by reducing top + r and left + c with mask. The mask must be a
// power of two minus one and applies to rows and columns alike.
inline uint32_t DitherAt(const uint16_t* table, uint32_t tableRowStep,
                         int32_t top, int32_t left, uint32_t mask, uint32_t r,
                         uint32_t c) {
  // Going through uint32_t makes negative coordinates wrap as well: with mask 127, top = -3 and r
  // = 0 give row 125, and r = 3 gives row 0.
  const uint32_t row = uint32_t(top + int32_t(r)) & mask;
  const uint32_t col = uint32_t(left + int32_t(c)) & mask;
  return table[size_t(row) * tableRowStep + col];
}

// The sample itself is the index, so the table needs an entry for each value that can occur, 65536
// for the full range.
void Map16Row(const uint16_t* sPtr, uint16_t* dPtr, uint32_t count,
              const uint16_t* table) {
  for (uint32_t i = 0; i < count; ++i) dPtr[i] = table[sPtr[i]];
}

// The table is in unsigned terms on both sides, so the offset is added to the index and taken off
// the result: -32768 reads entry 0, and an entry of 40000 is stored as 7232.
void LookupTable16(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                   const uint16_t* table) {
  for (uint32_t i = 0; i < count; ++i)
    dPtr[i] = int16_t(int32_t(table[sPtr[i] + 32768]) - 32768);
}

// Flipping the top bit adds or subtracts 32768 modulo 65536, so one kernel serves both directions
// and a second call restores the data: 40000 (0x9C40) becomes 7232 (0x1C40) and back.
void FlipSign16(uint16_t* dPtr, uint32_t rows, uint32_t cols, uint32_t planes,
                int32_t rowStep, int32_t planeStep) {
  // The run length n comes from ForEachRowGroups16, not from cols, so this form covers the same
  // runs as the vector form.
  ForEachRowGroups16(dPtr, rows, cols, planes, rowStep, planeStep,
                     [](uint16_t* s, size_t n) {
                       for (size_t i = 0; i < n; ++i) s[i] ^= 0x8000;
                     });
}

// 257 is 65535 / 255, so bytes span the whole 16-bit range: 0 gives -32768 and 255 gives 65535 -
// 32768 = 32767.
void Convert8To16Signed(const uint8_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, uint32_t planes, int32_t sRowStep,
                        int32_t dRowStep, int32_t sPlaneStep,
                        int32_t dPlaneStep) {
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [](uint8_t v, uint32_t, uint32_t) {
                  return int16_t(int32_t(v) * 257 - 32768);
                });
}

void Convert8To16Unsigned(const uint8_t* sPtr, uint16_t* dPtr, uint32_t rows,
                          uint32_t cols, uint32_t planes, int32_t sRowStep,
                          int32_t dRowStep, int32_t sPlaneStep,
                          int32_t dPlaneStep) {
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [](uint8_t v, uint32_t, uint32_t) {
                  // The product repeats the byte in both halves, 0x12 becoming 0x1212. The
                  // largest, 255 * 257 = 65535, just fits, so the cast drops nothing.
                  return uint16_t(v * 257u);
                });
}

// Takes the offset off and keeps the high byte, truncating rather than rounding: -1 stands for
// 32767 and gives 127. A value made by Convert8To16Signed returns to its byte exactly.
void Convert16SignedTo8(const int16_t* sPtr, uint8_t* dPtr, uint32_t rows,
                        uint32_t cols, uint32_t planes, int32_t sRowStep,
                        int32_t dRowStep, int32_t sPlaneStep,
                        int32_t dPlaneStep) {
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [](int16_t v, uint32_t, uint32_t) {
                  return uint8_t((int32_t(v) + 32768) >> 8);
                });
}

void Convert16UnsignedTo8(const uint16_t* sPtr, uint8_t* dPtr, uint32_t rows,
                          uint32_t cols, uint32_t planes, int32_t sRowStep,
                          int32_t dRowStep, int32_t sPlaneStep,
                          int32_t dPlaneStep) {
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep,
                [](uint16_t v, uint32_t, uint32_t) { return uint8_t(v >> 8); });
}

void Convert16SignedTo8Dither(const int16_t* sPtr, const uint16_t* dither,
                              uint8_t* dPtr, uint32_t rows, uint32_t cols,
                              uint32_t planes, int32_t sRowStep,
                              int32_t dRowStep, int32_t sPlaneStep,
                              int32_t dPlaneStep, uint32_t tableRowStep,
                              int32_t top, int32_t left, uint32_t mask) {
  ForEachSample(
      sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
      dPlaneStep, [&](int16_t v, uint32_t r, uint32_t c) {
        const uint32_t d =
            DitherAt(dither, tableRowStep, top, left, mask, r, c);
        // The dither decides the rounding of v * 255 / 65536: v = 0 stands for 32768, whose
        // product is 127.5 * 65536, so d below 32768 gives 127 and any other d gives 128. The
        // largest sum, 65535 * 255 + 65535 = 16776960, shifts down to 255, so the byte cannot
        // overflow.
        return uint8_t((uint32_t(int32_t(v) + 32768) * 255u + d) >> 16);
      });
}

void Convert16UnsignedTo8Dither(const uint16_t* sPtr, const uint16_t* dither,
                                uint8_t* dPtr, uint32_t rows, uint32_t cols,
                                uint32_t planes, int32_t sRowStep,
                                int32_t dRowStep, int32_t sPlaneStep,
                                int32_t dPlaneStep, uint32_t tableRowStep,
                                int32_t top, int32_t left, uint32_t mask) {
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [&](uint16_t v, uint32_t r, uint32_t c) {
                  const uint32_t d =
                      DitherAt(dither, tableRowStep, top, left, mask, r, c);
                  // A sample of 0 stays 0 whatever the dither, because d is below 65536 and the
                  // shift removes it.
                  return uint8_t((uint32_t(v) * 255u + d) >> 16);
                });
}

void Convert8ToFloat(const uint8_t* sPtr, float* dPtr, uint32_t rows,
                     uint32_t cols, uint32_t planes, int32_t sRowStep,
                     int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep,
                     uint32_t maxValue) {
  // maxValue is the sample value that maps to 1.0 and must not be zero. With 255, a byte of 51
  // gives 0.2.
  const long double scale = 1.0L / static_cast<long double>(maxValue);
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [scale](uint8_t v, uint32_t, uint32_t) {
                  return ToFloat(v, scale);
                });
}

void Convert16SignedToFloat(const int16_t* sPtr, float* dPtr, uint32_t rows,
                            uint32_t cols, uint32_t planes, int32_t sRowStep,
                            int32_t dRowStep, int32_t sPlaneStep,
                            int32_t dPlaneStep, uint32_t maxValue) {
  const long double scale = 1.0L / static_cast<long double>(maxValue);
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [scale](int16_t v, uint32_t, uint32_t) {
                  // The offset is added in int32_t first, so the value is already 0..65535 when it
                  // becomes unsigned.
                  return ToFloat(uint32_t(int32_t(v) + 32768), scale);
                });
}

void Convert16UnsignedToFloat(const uint16_t* sPtr, float* dPtr, uint32_t rows,
                              uint32_t cols, uint32_t planes, int32_t sRowStep,
                              int32_t dRowStep, int32_t sPlaneStep,
                              int32_t dPlaneStep, uint32_t maxValue) {
  // maxValue need not be the top of the sample type: with 32768, a sample of 65535 gives just
  // under 2.0.
  const long double scale = 1.0L / static_cast<long double>(maxValue);
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [scale](uint16_t v, uint32_t, uint32_t) {
                  return ToFloat(v, scale);
                });
}

void ConvertFloatTo8(const float* sPtr, uint8_t* dPtr, uint32_t rows,
                     uint32_t cols, uint32_t planes, int32_t sRowStep,
                     int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep,
                     uint32_t maxValue) {
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [maxValue](float v, uint32_t, uint32_t) {
                  // The bias of 0.5 rounds halves up, so a scaled 2.5 gives 3. The limit of 255 is
                  // separate from maxValue and holds even when maxValue is larger.
                  return uint8_t(ScaleAndClamp(v, maxValue, 0.5, 255));
                });
}

void ConvertFloatTo8Dither(const float* sPtr, const uint16_t* dither,
                           uint8_t* dPtr, uint32_t rows, uint32_t cols,
                           uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                           int32_t sPlaneStep, int32_t dPlaneStep,
                           uint32_t maxValue, uint32_t tableRowStep,
                           int32_t top, int32_t left, uint32_t mask) {
  ForEachSample(
      sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
      dPlaneStep, [&](float v, uint32_t r, uint32_t c) {
        const uint32_t d =
            DitherAt(dither, tableRowStep, top, left, mask, r, c);
        // The dither replaces the fixed 0.5 with a fraction from 0 up to, but not including, 1. A
        // scaled 100.25 becomes 101 when d is at least 49152 (0.75), a quarter of the possible
        // values, and 100 otherwise; a whole 100.0 stays 100.
        return uint8_t(ScaleAndClamp(v, maxValue, double(d) / 65536.0, 255));
      });
}

void ConvertFloatTo16Signed(const float* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, uint32_t planes, int32_t sRowStep,
                            int32_t dRowStep, int32_t sPlaneStep,
                            int32_t dPlaneStep, uint32_t maxValue) {
  ForEachSample(
      sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
      dPlaneStep, [maxValue](float v, uint32_t, uint32_t) {
        // Clamping happens in the unsigned range and the offset comes off afterwards, so negative
        // input and NaN give -32768, the encoded zero, and 1.0 with maxValue 65535 gives 32767.
        return int16_t(ScaleAndClamp(v, maxValue, 0.5, 65535) - 32768);
      });
}

void ConvertFloatTo16Unsigned(const float* sPtr, uint16_t* dPtr, uint32_t rows,
                              uint32_t cols, uint32_t planes, int32_t sRowStep,
                              int32_t dRowStep, int32_t sPlaneStep,
                              int32_t dPlaneStep, uint32_t maxValue) {
  ForEachSample(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [maxValue](float v, uint32_t, uint32_t) {
                  return uint16_t(ScaleAndClamp(v, maxValue, 0.5, 65535));
                });
}

}  // namespace

// Fills each table entry this family has, replacing what was there. It must run before
// AddPipeBufferKernelsSSE2: run later, it would put the portable forms back over the vector ones.
void AddPipeBufferKernels(fk_kernel_suite& suite) {
  suite.Map16Row = Map16Row;
  suite.LookupTable16 = LookupTable16;
  suite.FlipSign16 = FlipSign16;
  suite.Convert8To16Signed = Convert8To16Signed;
  suite.Convert8To16Unsigned = Convert8To16Unsigned;
  suite.Convert16SignedTo8 = Convert16SignedTo8;
  suite.Convert16UnsignedTo8 = Convert16UnsignedTo8;
  suite.Convert16SignedTo8Dither = Convert16SignedTo8Dither;
  suite.Convert16UnsignedTo8Dither = Convert16UnsignedTo8Dither;
  suite.Convert8ToFloat = Convert8ToFloat;
  suite.Convert16SignedToFloat = Convert16SignedToFloat;
  suite.Convert16UnsignedToFloat = Convert16UnsignedToFloat;
  suite.ConvertFloatTo8 = ConvertFloatTo8;
  suite.ConvertFloatTo8Dither = ConvertFloatTo8Dither;
  suite.ConvertFloatTo16Signed = ConvertFloatTo16Signed;
  suite.ConvertFloatTo16Unsigned = ConvertFloatTo16Unsigned;
}
