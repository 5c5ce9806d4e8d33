// Dequantisation folded into a fixed-point AAN inverse DCT. Each DQT table
// becomes 64 factors carrying the AAN scale of their row and column and a
// 2^16 fixed-point scale; the transform then runs in 32-bit integers and
// writes every sample as 8 x (sample - 128), unclamped, for the colour
// conversion to finish.
#pragma once

#include <cstdint>

namespace MXJPEG {

struct QuantizationTable {
  float factors[64];  // natural order
  int32_t fixed[64];  // trunc(factor * 65536 + 0.5)
  // Each fixed factor as a 16-bit pair (low, high) with fixed = low +
  // 65536 high modulo 2^32, the low half taken as signed: the SSE2 form's
  // 32-bit products from 16-bit multiplies.
  int16_t halves[128];
  bool defined = false;

  // Fills both forms from 64 values in natural order.
  void Set(const uint16_t values[64]);
};

// Rows of 8 output samples at `stride` samples apart from 64 natural-order
// coefficients. `count` is the index after the last coefficient the entropy
// decoder wrote; it picks a reduced transform with identical results.
void InverseDCT(int16_t* output, const int16_t* block,
                const QuantizationTable& table, int32_t stride, int32_t count);

// The full portable transform, the reference for every other form.
void InverseDCTFull(int16_t* output, const int16_t* block,
                    const QuantizationTable& table, int32_t stride);

// The 2x2 and 4x4 transforms (coefficients only in the top-left corner).
void InverseDCT2x2(int16_t* output, const int16_t* block,
                   const QuantizationTable& table, int32_t stride);
void InverseDCT4x4(int16_t* output, const int16_t* block,
                   const QuantizationTable& table, int32_t stride);

// SSE2 forms: the column pass as the portable one, each result rounded to
// 16 bits (keeping two fractional bits), then the rows eight at a time in
// 16-bit lanes. They may differ from the portable results in the last unit.
void InverseDCTFullSSE2(int16_t* output, const int16_t* block,
                        const QuantizationTable& table, int32_t stride);
void InverseDCT4x4SSE2(int16_t* output, const int16_t* block,
                       const QuantizationTable& table, int32_t stride);

// The full SSE2 form in AVX2, with its results exactly; only for
// processors that have it (platform::ProcessorHasAVX2).
void InverseDCTFullAVX2(int16_t* output, const int16_t* block,
                        const QuantizationTable& table, int32_t stride);
// InverseDCT2x2 in AVX2, with its samples exactly.
void InverseDCT2x2AVX2(int16_t* output, const int16_t* block,
                       const QuantizationTable& table, int32_t stride);

// The block's mean sample, 8 x (sample - 128): its only value at 1/8 size.
inline int16_t DCValue(int16_t coefficient, const QuantizationTable& table) {
  const uint32_t v = uint32_t(int32_t(coefficient)) * uint32_t(table.fixed[0]);
  return int16_t(int32_t(v + 0x7FFF) >> 16);
}

// Chooses the SSE2 forms in the streaming decoder, and the AVX2 one within
// them; set by MXJPEGLibInit.
void SetInverseDCTUsesSSE2(bool use);
bool InverseDCTUsesSSE2();
void SetInverseDCTUsesAVX2(bool use);

}  // namespace MXJPEG
