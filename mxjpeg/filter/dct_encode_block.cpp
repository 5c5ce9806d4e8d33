// One block of the DCT encode filter: the scaled forward DCT (AAN rows,
// a column pass of shifts and additions) and the dead-zone quantiser with
// Huffman coding.
#include "mxjpeg/filter/dct_encode_filter.h"

#include <bit>

#include "mxjpeg/zigzag.h"

namespace MXJPEG {
namespace {

// The sums and differences both row passes start from.
struct Butterflies {
  explicit Butterflies(const uint16_t* x)
      : t0(x[0] + x[7]),
        t1(x[1] + x[6]),
        t2(x[2] + x[5]),
        t3(x[3] + x[4]),
        t5(x[2] - x[5]),
        t6(x[1] - x[6]),
        t7(x[0] - x[7]),
        a(x[3] - x[4] + t5),
        c(t6 + t7) {}
  int32_t t0, t1, t2, t3, t5, t6, t7, a, c;
};

// Row pass over 8-bit samples; outputs carry 16 fraction bits.
void RowPass8(const uint16_t* x, int32_t* out) {
  const Butterflies b(x);
  const int32_t t0 = b.t0, t1 = b.t1, t2 = b.t2, t3 = b.t3;
  const int32_t t5 = b.t5, t6 = b.t6, t7 = b.t7, a = b.a, c = b.c;
  out[0] = (t0 + t3 + t1 + t2) * 65536;
  out[4] = (t0 + t3 - t1 - t2) * 65536;
  const int32_t h = ((t1 - t2) + (t0 - t3)) * 46336;
  out[2] = (t0 - t3) * 65536 + h;
  out[6] = (t0 - t3) * 65536 - h;
  const int32_t m = (t5 + t6) * 46336;
  const int32_t z5 = -((c - a) * 25080);
  const int32_t z2 = a * 35464 + z5;
  const int32_t z4 = c * 85632 + z5;
  const int32_t l = t7 * 65536;
  out[1] = l + m + z4;
  out[7] = l + m - z4;
  out[3] = l - m - z2;
  out[5] = l - m + z2;
}

// Row pass over samples with 8 fraction bits; the same output scale.
void RowPassPrecise(const uint16_t* x, int32_t* out) {
  const Butterflies b(x);
  const int32_t t0 = b.t0, t1 = b.t1, t2 = b.t2, t3 = b.t3;
  const int32_t t5 = b.t5, t6 = b.t6, t7 = b.t7, a = b.a, c = b.c;
  out[0] = (t0 + t3 + t1 + t2) * 256;
  out[4] = (t0 + t3 - t1 - t2) * 256;
  const int32_t w = ((t1 - t2) + (t0 - t3)) * 181;
  out[2] = (t0 - t3) * 256 + w;
  out[6] = (t0 - t3) * 256 - w;
  const int32_t z3 = (t5 + t6) * 181;
  const int32_t r = (c - a) * 98 - ((c - a) >> 5);
  const int32_t z2 = ((a * 17) >> 5) + a * 138 - r;
  const int32_t z4 = c * 335 - (c >> 1) - r;
  const int32_t l = t7 * 256;
  const int32_t z13 = l - z3;
  out[3] = z13 - z2;
  out[5] = z13 + z2;
  out[1] = z4 + z3 + l;
  out[7] = z3 + l - z4;
}

// Column pass with shifts and additions only (arithmetic shifts).
void ColumnPass(const int32_t* in, int32_t* out) {
  const int32_t x0 = in[0], x1 = in[8], x2 = in[16], x3 = in[24];
  const int32_t x4 = in[32], x5 = in[40], x6 = in[48], x7 = in[56];
  const int32_t o = x0 + x7, r = x3 + x4;
  out[32] = o + r - (x2 + x5) - (x1 + x6);
  int32_t t = (x1 + x6) - (x2 + x5) + (o - r);
  t = (t + (t >> 2) + ((t + (t >> 2) + (t >> 4)) >> 3)) >> 1;
  out[16] = o - r + t;
  out[48] = o - r - t;
  out[0] = x0 + x1 + x2 + x3 + x4 + x5 + x6 + x7;
  int32_t l = x1 - x6, m = x2 - x5;
  int32_t u = l + m + ((l + m) >> 2);
  u = (u + ((u + ((l + m) >> 4)) >> 3)) >> 1;
  const int32_t b = x0 - x7;
  l = l + b;
  m = m + (x3 - x4);
  int32_t v = l - m;
  v = ((v - (v >> 2)) >> 1) + ((v - (v >> 6)) >> 7);
  l = l + (l >> 4) + (l >> 2) - ((l - (l >> 2)) >> 7) - v;
  m = ((m + (m >> 4) + ((m + ((m + (m >> 4)) >> 2)) >> 6)) >> 1) - v;
  out[56] = b + u - l;
  out[24] = b - u - m;
  out[40] = b + m - u;
  out[8] = l + b + u;
}

// Bits of |value|: the JPEG magnitude category.
int32_t Category(int32_t value) {
  return int32_t(std::bit_width(uint32_t(value < 0 ? -value : value)));
}

void PutSymbol(DCTEncodeFilter& f, const DCTHuffmanCodes& codes,
               int32_t symbol) {
  if (symbol > 255 || codes.length[symbol] == 0)
    f.Fail("Event with no Huffcode in the table");
  f.PutBits(codes.code[symbol], codes.length[symbol]);
}

// The category's extra bits: the value, or for negatives the low bits of
// its one's complement.
void PutValueBits(DCTEncodeFilter& f, int32_t value, int32_t category) {
  if (category == 0) return;
  const int32_t bits = value < 0 ? value - 1 : value;
  f.PutBits(uint32_t(bits) & ((1u << category) - 1u), category);
}

}  // namespace

void DCTEncodeFDCT(const uint16_t* samples, size_t stride, bool precise,
                   int32_t out[64]) {
  int32_t rows[64];
  for (int32_t y = 0; y < 8; ++y) {
    const uint16_t* row = samples + size_t(y) * stride;
    if (precise)
      RowPassPrecise(row, rows + 8 * y);
    else
      RowPass8(row, rows + 8 * y);
  }
  for (int32_t x = 0; x < 8; ++x) ColumnPass(rows + x, out + x);
  out[0] -= int32_t(1) << 29;  // the level shift of 128
}

void DCTEncodeCodeBlocks(DCTEncodeFilter& f, int32_t component,
                         const int32_t coefficients[64]) {
  DCTEncodeComponent& comp = f.fComponents[component];
  const std::array<int32_t, 64>& divisor = f.fDivisor[comp.quantTable];
  const std::array<int32_t, 64>& threshold = f.fThreshold[comp.quantTable];
  const DCTHuffmanCodes& dc = *f.fDCCodes[comp.dcTable];
  const DCTHuffmanCodes& ac = *f.fACCodes[comp.acTable];

  // 32-bit arithmetic suffices: transform outputs stay within ±2^30 and
  // divisors below 2^27.
  const int32_t u = coefficients[0];
  const int32_t d0 = divisor[0];
  const int32_t q0 = u >= 0 ? (u + d0) / (2 * d0) : (u - d0) / (2 * d0);
  const int32_t diff = q0 - comp.predictor;
  comp.predictor = q0;
  const int32_t dcCategory = Category(diff);
  PutSymbol(f, dc, dcCategory);
  PutValueBits(f, diff, dcCategory);

  // Trailing coefficients inside their dead zone cost no division.
  int32_t last = 0;
  for (int32_t j = 63; j >= 1; --j) {
    const int32_t x = coefficients[kZigZag[j]];
    if (x >= threshold[j] || x < -threshold[j]) {
      last = j;
      break;
    }
  }
  int32_t run = 0;
  for (int32_t j = 1; j <= last; ++j) {
    const int32_t x = coefficients[kZigZag[j]];
    if (x >= -threshold[j] && x < threshold[j]) {
      ++run;
      continue;
    }
    const int32_t d = divisor[j];
    const int32_t q = x >= 0 ? (x + d) / (2 * d) : -((d - x) / (2 * d));
    for (; run >= 16; run -= 16) PutSymbol(f, ac, 0xF0);
    const int32_t category = Category(q);
    // A size beyond 10 has no symbol in any table.
    if (category > 10) f.Fail("Event with no Huffcode in the table");
    PutSymbol(f, ac, (run << 4) | category);
    PutValueBits(f, q, category);
    run = 0;
  }
  if (last < 63) PutSymbol(f, ac, 0x00);
}

}  // namespace MXJPEG
