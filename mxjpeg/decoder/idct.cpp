#include "mxjpeg/decoder/idct.h"

#include <bit>
#include <cstdint>

#include "mxjpeg/decoder/idct_butterfly.h"

namespace MXJPEG {

namespace {

bool gIdctSSE2 = false;
bool gIdctAVX2 = false;  // counts only with gIdctSSE2

// cos(k pi / 16) * sqrt(2) for k >= 1, in single precision.
constexpr float kAAN[8] = {1.0f, 1.3870399f,  1.306563f,  1.1758755f,
                           1.0f, 0.78569496f, 0.5411951f, 0.27589938f};

// Corrupt coefficients can overflow 32 bits; the arithmetic wraps in
// unsigned form so that only values, never behaviour, go wrong.
using U = uint32_t;

// ((v + 256) >> 9) * K with K in units of 1/512.
inline U Mul(U v, U k) { return U(int32_t(v + 256) >> 9) * k; }

inline int16_t Descale(U v) { return int16_t(int32_t(v + 0x7FFF) >> 16); }

struct ScalarOps {
  static U Zero() { return 0; }
  static U Add(U a, U b) { return a + b; }
  static U Sub(U a, U b) { return a - b; }
  static U Mul724(U v) { return Mul(v, 724); }
  static U Mul946(U v) { return Mul(v, 946); }
  static U Mul554(U v) { return Mul(v, 554); }
  static U Mul1338(U v) { return Mul(v, 1338); }
};

template <int N>
inline void Butterfly(const U* in, U* out) {
  AANButterfly<ScalarOps, N>(in, out);
}

// The transform with coefficients only in rows and columns below N.
template <int N>
void Transform(int16_t* output, const int16_t* block,
               const QuantizationTable& table, int32_t stride) {
  U ws[64] = {};  // column-pass results, row-major
  for (int c = 0; c < N; ++c) {
    U x[8];
    bool acZero = true;
    for (int r = 0; r < N; ++r) {
      x[r] = U(int32_t(block[r * 8 + c])) * U(table.fixed[r * 8 + c]);
      if (r && x[r]) acZero = false;
    }
    U col[8];
    if (acZero) {
      for (int r = 0; r < 8; ++r) col[r] = x[0];
    } else {
      Butterfly<N>(x, col);
    }
    for (int r = 0; r < 8; ++r) ws[r * 8 + c] = col[r];
  }
  for (int r = 0; r < 8; ++r) {
    const U* w = ws + r * 8;
    int16_t* out = output + r * stride;
    bool acZero = true;
    for (int c = 1; c < N; ++c)
      if (w[c]) acZero = false;
    if (acZero) {
      const int16_t v = Descale(w[0]);
      for (int c = 0; c < 8; ++c) out[c] = v;
      continue;
    }
    U row[8];
    Butterfly<N>(w, row);
    for (int c = 0; c < 8; ++c) out[c] = Descale(row[c]);
  }
}

// A float's significand as an integer, and the power of two that scales
// it to the float's value.
constexpr uint64_t Significand(float f) {
  return (std::bit_cast<uint32_t>(f) & 0x7FFFFF) | 0x800000;
}
constexpr int Exponent(float f) {
  return int((std::bit_cast<uint32_t>(f) >> 23) & 0xFF) - 150;
}

// kAAN[r] kAAN[c] as an integer below 2^48 and its power-of-two scale.
struct ScaledProduct {
  uint64_t significand[64];
  float scale[64];
  constexpr ScaledProduct() : significand(), scale() {
    for (int z = 0; z < 64; ++z) {
      const int r = z / 8, c = z % 8;
      significand[z] = Significand(kAAN[r]) * Significand(kAAN[c]);
      scale[z] = std::bit_cast<float>(
          uint32_t(Exponent(kAAN[r]) + Exponent(kAAN[c]) + 127) << 23);
    }
  }
};
constexpr ScaledProduct kProducts;

}  // namespace

void QuantizationTable::Set(const uint16_t values[64]) {
  for (int z = 0; z < 64; ++z) {
    // The float nearest to kAAN[r] * value * kAAN[c]: the exact product is an
    // integer below 2^64 times a power of two, so one rounding (the
    // conversion) gives it, and the scaling is exact.
    factors[z] = static_cast<float>(kProducts.significand[z] * values[z]) *
                 kProducts.scale[z];
    // 16-bit tables can exceed 32 bits here; the value wraps like the
    // column arithmetic that uses it. The sum is positive: the conversion
    // truncates.
    const auto q =
        static_cast<int64_t>(static_cast<double>(factors[z]) * 65536.0 + 0.5);
    fixed[z] = static_cast<int32_t>(static_cast<uint32_t>(q));
    const auto low = static_cast<int16_t>(static_cast<uint16_t>(q));
    halves[2 * z] = low;
    halves[2 * z + 1] = static_cast<int16_t>(static_cast<uint16_t>(
        (static_cast<uint32_t>(q) - static_cast<uint32_t>(int32_t(low))) >>
        16));
  }
  defined = true;
}

void InverseDCTFull(int16_t* output, const int16_t* block,
                    const QuantizationTable& table, int32_t stride) {
  Transform<8>(output, block, table, stride);
}

void InverseDCT2x2(int16_t* output, const int16_t* block,
                   const QuantizationTable& table, int32_t stride) {
  Transform<2>(output, block, table, stride);
}

void InverseDCT4x4(int16_t* output, const int16_t* block,
                   const QuantizationTable& table, int32_t stride) {
  Transform<4>(output, block, table, stride);
}

void InverseDCT(int16_t* output, const int16_t* block,
                const QuantizationTable& table, int32_t stride, int32_t count) {
  if (count <= 1) {
    const int16_t v = DCValue(block[0], table);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) output[r * stride + c] = v;
  } else if (count <= 3) {
    if (gIdctSSE2 && gIdctAVX2)
      InverseDCT2x2AVX2(output, block, table, stride);
    else
      InverseDCT2x2(output, block, table, stride);
  } else if (count <= 10) {
    if (gIdctSSE2)
      InverseDCT4x4SSE2(output, block, table, stride);
    else
      InverseDCT4x4(output, block, table, stride);
  } else if (gIdctSSE2 && gIdctAVX2) {
    InverseDCTFullAVX2(output, block, table, stride);
  } else if (gIdctSSE2) {
    InverseDCTFullSSE2(output, block, table, stride);
  } else {
    InverseDCTFull(output, block, table, stride);
  }
}

void SetInverseDCTUsesSSE2(bool use) { gIdctSSE2 = use; }
bool InverseDCTUsesSSE2() { return gIdctSSE2; }
void SetInverseDCTUsesAVX2(bool use) { gIdctAVX2 = use; }

}  // namespace MXJPEG
