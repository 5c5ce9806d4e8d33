// Portable forms of the colour pyramid's kernels: detail planes, zero
// stuffing and the two passes of the luminance-guided colour filter.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fk/noise/fk_denoise_kernels.h"

namespace fk_denoise_kernels {

namespace {

// Limits the value before narrowing, since a plain conversion would wrap. The SSE2 forms get the
// same result from the saturating pack.
inline int16_t Clamp16(int32_t v) {
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// One pass: `tap` is the distance between neighbours along the pass.
void ChromaBilateralPass(const float* y, const float* r, const float* b,
                         float* dr, float* db, uint32_t rows, uint32_t cols,
                         int32_t sRowStep, int32_t dRowStep, ptrdiff_t tap,
                         uint32_t radius, double wY, double wR, double wB,
                         double spatial, double detail) {
  // Signed, so that the loop below can start at -rad; negating the unsigned radius would give a
  // huge value.
  const int32_t rad = int32_t(radius);
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t so = ptrdiff_t(row) * sRowStep;
    const ptrdiff_t dO = ptrdiff_t(row) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      const ptrdiff_t c = so + x;
      const double cy = y[c], cr = r[c], cb = b[c];
      // The centre's weight is 1.
      double sumR = cr, sumB = cb, weight = 1.0;
      for (int32_t k = -rad; k <= rad; ++k) {
        if (k == 0) continue;
        // Reaches up to radius * tap on either side of the centre with no edge test, so the three
        // source planes need readable samples that far beyond the block.
        const ptrdiff_t n = c + k * tap;
        const double dy = y[n] - cy, dR = r[n] - cr, dB = b[n] - cb;
        const double q = wY * dy * dy + wR * dR * dR + wB * dB * dB;
        const double s = double(k) * double(k) * spatial;
        // Blends between pure distance and no distance: detail 0 leaves f = s, detail 1 makes f =
        // 1 for every offset. With s = 0.25 and detail = 0.5, f is 0.625.
        const double f = s + detail * (1.0 - s);
        // A neighbour loses weight only where f * q is negative, which takes negative colour
        // weights. At f * q = -1 the base is 0.8 and the weight 0.512; from -5 down the weight is
        // 0. A positive product is cut back to 1.
        const double base = 1.0 + 0.2 * f * q;
        // Clamped by value, as std::clamp would: its references kept the
        // cube in memory.
        const double cube = base * base * base;
        const double w = cube < 0.0 ? 0.0 : 1.0 < cube ? 1.0 : cube;
        sumR += w * r[n];
        sumB += w * b[n];
        weight += w;
      }
      // The total starts at the centre's 1 and gains only values from 0 to 1, so for finite input
      // the divisor is at least 1.
      dr[dO + x] = float(sumR / weight);
      db[dO + x] = float(sumB / weight);
    }
  }
}

}  // namespace

// Inverse of ExtractDetail16. Samples are stored with -32768 standing for zero, so the factor 4
// needs the bias 98304 to keep zero in place: 4 * -32768 + 98304 = -32768. The factor 2 undoes the
// halving of the detail.
void AddDetail16(const int16_t* blurred, const int16_t* detail, int16_t* dPtr,
                 uint32_t rows, uint32_t cols, int32_t bRowStep,
                 int32_t detRowStep, int32_t dRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* b = blurred + ptrdiff_t(y) * bRowStep;
    const int16_t* e = detail + ptrdiff_t(y) * detRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x)
      d[x] = Clamp16(4 * int32_t(b[x]) + 2 * int32_t(e[x]) + 98304);
  }
}

// Filters down the columns and keeps every second one. The weights 819, 4096, 6554, 4096, 819 add
// up to 16384, so a flat area keeps its value and the result needs no clamp; 8192 rounds the
// shift. Two rows above and two below h must be readable.
void DownsampleColumns16(const int16_t* h, int16_t* d, uint32_t cols,
                         int32_t rowStep) {
  const ptrdiff_t step = rowStep;
  for (uint32_t x = 0; x < cols; ++x) {
    const int16_t* s = h + 2 * ptrdiff_t(x);
    d[x] =
        int16_t((819 * (int32_t(s[-2 * step]) + s[2 * step]) +
                 4096 * (int32_t(s[-step]) + s[step]) + 6554 * s[0] + 8192) >>
                14);
  }
}

void ExtractInterpolatedDetail16(const int16_t* src, const int16_t* low,
                                 int16_t* detail, uint32_t cols,
                                 int32_t lowRowStep, uint32_t rowParity,
                                 uint32_t columnParity) {
  for (uint32_t i = 0; i < cols; ++i) {
    // Starting on an odd column shifts the pairing: with columnParity 1, column 0 is the odd half
    // of low[0] and column 1 the even half of low[1].
    const uint32_t phase = columnParity + i;
    const int32_t up = InterpolateLevel16(
        low + phase / 2, lowRowStep, int32_t(rowParity), int32_t(phase & 1));
    // The difference can span 17 bits, so it is halved to fit, rounding halves up: 3 becomes 2 and
    // -3 becomes -1. The largest, 65535, becomes 32768 and is clamped to 32767.
    detail[i] = Clamp16((int32_t(src[i]) - up + 1) >> 1);
  }
}

// Subtracts the same 4 * b + 98304 that AddDetail16 puts back. Because of the halving, an
// unclamped round trip may come back one too high: a difference of 3 is stored as 2 and returned
// as 4.
void ExtractDetail16(const int16_t* sPtr, const int16_t* blurred,
                     int16_t* detail, uint32_t rows, uint32_t cols,
                     int32_t sRowStep, int32_t bRowStep, int32_t detRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    const int16_t* b = blurred + ptrdiff_t(y) * bRowStep;
    int16_t* d = detail + ptrdiff_t(y) * detRowStep;
    for (uint32_t x = 0; x < cols; ++x)
      d[x] = Clamp16((int32_t(s[x]) - (4 * int32_t(b[x]) + 98304) + 1) >> 1);
  }
}

void ChromaBilateralRows32(const float* y, const float* r, const float* b,
                           float* dr, float* db, uint32_t rows, uint32_t cols,
                           int32_t sRowStep, int32_t dRowStep, uint32_t radius,
                           float wY, float wR, float wB, float spatial,
                           float detail) {
  ChromaBilateralPass(y, r, b, dr, db, rows, cols, sRowStep, dRowStep, 1,
                      radius, wY, wR, wB, spatial, detail);
}

// The neighbour distance is the source row step, so the pass needs radius readable rows above and
// below the block, where the row pass needs columns left and right.
void ChromaBilateralColumns32(const float* y, const float* r, const float* b,
                              float* dr, float* db, uint32_t rows,
                              uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                              uint32_t radius, float wY, float wR, float wB,
                              float spatial, float detail) {
  ChromaBilateralPass(y, r, b, dr, db, rows, cols, sRowStep, dRowStep, sRowStep,
                      radius, wY, wR, wB, spatial, detail);
}

// Spreads each sample over a two by two block with three zeros, where zero is stored as -32768.
// That leaves a quarter of the signal, which the factor 4 in AddDetail16 makes up for after
// blurring.
void ZeroStuff16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    if (y & 1) {
      std::fill(d, d + cols, int16_t(-32768));
      continue;
    }
    // Sample and zero pairs, without a test per column.
    const int16_t* s = sPtr + ptrdiff_t(y >> 1) * sRowStep;
    for (uint32_t i = 0; i < cols / 2; ++i) {
      d[2 * i] = s[i];
      d[2 * i + 1] = int16_t(-32768);
    }
    // With an odd width the last column is an even one and takes a sample: for 5 columns, d[4]
    // gets s[2].
    if (cols & 1) d[cols - 1] = s[cols >> 1];
  }
}

}  // namespace fk_denoise_kernels
