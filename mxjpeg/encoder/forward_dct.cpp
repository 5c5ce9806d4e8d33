#include "mxjpeg/encoder/forward_dct.h"

#include <cmath>

#include "mxjpeg/zigzag.h"

namespace MXJPEG {

namespace {

constexpr float kAAN[8] = {1.0f, 1.3870399f,  1.306563f,  1.1758755f,
                           1.0f, 0.78569496f, 0.5411951f, 0.27589938f};

inline int32_t Round8(int32_t x) { return (x + 127) >> 8; }

// One line of the AAN forward DCT, unscaled.
void Line(const int32_t* x, int32_t step, int32_t* out) {
  const int32_t t0 = x[0] + x[7 * step], t7 = x[0] - x[7 * step];
  const int32_t t1 = x[step] + x[6 * step], t6 = x[step] - x[6 * step];
  const int32_t t2 = x[2 * step] + x[5 * step], t5 = x[2 * step] - x[5 * step];
  const int32_t t3 = x[3 * step] + x[4 * step], t4 = x[3 * step] - x[4 * step];
  // Even part.
  const int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
  out[0] = t10 + t11;
  out[4 * step] = t10 - t11;
  const int32_t z1 = Round8((t12 + t13) * 181);
  out[2 * step] = t13 + z1;
  out[6 * step] = t13 - z1;
  // Odd part.
  const int32_t a = t4 + t5, b = t5 + t6, c = t6 + t7;
  const int32_t z5 = (a - c) * 98;
  const int32_t z3 = b * 181;
  const int32_t z2 = a * 139 + z5;
  const int32_t z4 = c * 334 + z5;
  out[step] = t7 + Round8(z3 + z4);
  out[7 * step] = t7 + Round8(z3 - z4);
  out[3 * step] = t7 - Round8(z2 + z3);
  out[5 * step] = t7 + Round8(z2 - z3);
}

}  // namespace

void QuantizationDivisors::Set(const uint16_t values[64]) {
  for (int k = 0; k < 64; ++k) {
    const long double d = static_cast<long double>(kAAN[k / 8]) * kAAN[k % 8] *
                          8.0L *
                          // A zero (a table a source names but never defines)
                          // would divide by nothing.
                          (values[k] ? values[k] : 1);
    divisors[k] = static_cast<float>(d);
    reciprocals[k] = static_cast<int32_t>(
        std::trunc(65536.0 / static_cast<double>(divisors[k]) + 0.5));
  }
}

void ForwardDCTQuantise(const int16_t* samples,
                        const QuantizationDivisors& divisors, int16_t* zigzag) {
  int32_t in[64], columns[64], rows[64];
  for (int k = 0; k < 64; ++k) in[k] = samples[k];
  for (int c = 0; c < 8; ++c) Line(in + c, 8, columns + c);
  for (int r = 0; r < 8; ++r) Line(columns + 8 * r, 1, rows + 8 * r);
  for (int z = 0; z < 64; ++z) {
    const int k = kZigZag[z];
    // Removes the converter's scale of 256, then quantises; 64-bit so
    // that extreme blocks cannot overflow the product.
    const int64_t c = Round8(rows[k]);
    zigzag[z] = int16_t((int64_t(divisors.reciprocals[k]) * c + 32767) >> 16);
  }
}

}  // namespace MXJPEG
