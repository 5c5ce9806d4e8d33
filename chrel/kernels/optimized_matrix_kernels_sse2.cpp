// tw-unity: alone: its helpers share names with the portable kernels
#include "chrel/kernels/optimized_matrix_kernels.h"

#include <emmintrin.h>

#include <cstring>

namespace chrel {

namespace {

// The repeat tests drop the lowest byte of an RGB word and the lowest 16 bits of an XYZ pixel, so
// pixels that differ only there count as equal.
constexpr uint32_t kRGBMask = 0xFFFFFF00u;
constexpr uint64_t kXYZMask = 0xFFFFFFFFFFFF0000ull;

// Rows of a matrix as broadcast floats.
struct FloatMatrix {
  __m128 m[9];
  explicit FloatMatrix(const int16_t* matrix) {
    for (int i = 0; i < 9; ++i) m[i] = _mm_set1_ps(float(matrix[i]));
  }
  // Sums row k with one pixel per lane. A product such as 32767 * 65535 needs 31 bits while a
  // float keeps 24, so low bits may be rounded away before the caller shifts.
  __m128 Row(int k, __m128 a, __m128 b, __m128 c, __m128 bias) const {
    __m128 s = _mm_mul_ps(m[3 * k], a);
    s = _mm_add_ps(s, _mm_mul_ps(m[3 * k + 1], b));
    s = _mm_add_ps(s, _mm_mul_ps(m[3 * k + 2], c));
    return _mm_add_ps(s, bias);
  }
};

// Four sums to output indices 0..4096: clamped as floats so that the
// conversion never sees a value past its range.
void Indices(__m128 sum, uint32_t* out) {
  sum = _mm_max_ps(sum, _mm_setzero_ps());
  // 268435456 is 4096 * 65536, so the shift gives at most 4096, the last entry of an output table.
  // Unclamped, a sum of 2^31 or more would convert to 0x80000000 and give index 32768, and a sum
  // of -1 would give 65535.
  sum = _mm_min_ps(sum, _mm_set1_ps(268435456.0f));
  const __m128i index = _mm_srli_epi32(_mm_cvtps_epi32(sum), 16);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), index);
}

uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

void ChrelKernelMatrixRGBtoRGBSSE2(const void* source, void* destination,
                                   uint32_t count,
                                   const ChrelRGBToRGBForm* record) {
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  const FloatMatrix m(record->matrix);
  const __m128 bias = _mm_set1_ps(32768.0f);
  const __m128i mask = _mm_set1_epi32(int(kRGBMask));
  uint32_t i = 0;
  if (count >= 4) {
    // andnot complements its first operand, so every lane of last differs from the first group.
    // That group is therefore computed, and the copy from dst - 16 is not reached before a
    // finished group exists.
    __m128i last = _mm_andnot_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), mask);
    for (; i + 4 <= count; i += 4, src += 16, dst += 16) {
      const __m128i group = _mm_and_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), mask);
      // Each pixel is compared with the one four places before it, so A B A B after A B A B is
      // copied just like a run of one colour.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(group, last)) == 0xFFFF) {
        std::memcpy(dst, dst - 16, 16);
        continue;
      }
      last = group;
      alignas(16) uint32_t words[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(words), group);
      alignas(16) float r[4], g[4], b[4];
      for (int p = 0; p < 4; ++p) {
        r[p] = record->input[0][(words[p] >> 8) & 0xFF];
        g[p] = record->input[1][(words[p] >> 16) & 0xFF];
        b[p] = record->input[2][words[p] >> 24];
      }
      const __m128 vr = _mm_load_ps(r), vg = _mm_load_ps(g),
                   vb = _mm_load_ps(b);
      alignas(16) uint32_t index[3][4];
      for (int k = 0; k < 3; ++k) Indices(m.Row(k, vr, vg, vb, bias), index[k]);
      uint32_t out[4];
      for (int p = 0; p < 4; ++p)
        out[p] = (uint32_t(record->output8[0][index[0][p]]) << 8) |
                 (uint32_t(record->output8[1][index[1][p]]) << 16) |
                 (uint32_t(record->output8[2][index[2][p]]) << 24);
      std::memcpy(dst, out, 16);
    }
  }
  // The tail goes one pixel at a time, carrying the repeat test on.
  if (i < count) {
    if (i > 0 && (Word(src) & kRGBMask) == (Word(src - 4) & kRGBMask)) {
      // Copying keeps a run of one colour even across the seam, since the integer kernel may pick
      // an index one away from the float result. If this was the last pixel, the call below gets a
      // count of 0 and returns at once.
      std::memcpy(dst, dst - 4, 4);
      ++i, src += 4, dst += 4;
    }
    ChrelKernelMatrixRGBtoRGB(src, dst, count - i, record);
  }
}

void ChrelKernelXYZtoMatrixRGBSSE2(const void* source, void* destination,
                                   uint32_t count,
                                   const ChrelXYZToRGBForm* record) {
  if (count == 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  const FloatMatrix m(record->matrix);
  const __m128 bias = _mm_set1_ps(32768.0f);
  uint64_t last;
  std::memcpy(&last, src, 8);
  last = ~last & kXYZMask;
  uint32_t result = 0;
  uint32_t i = 0;
  while (i + 4 <= count) {
    uint64_t first;
    std::memcpy(&first, src, 8);
    first &= kXYZMask;
    // A repeated pixel advances by one and a new colour by four, so a group may start at any
    // pixel, not just at multiples of 4.
    if (first == last) {
      std::memcpy(dst, &result, 4);
      ++i, src += 8, dst += 4;
      continue;
    }
    alignas(16) float x[4], y[4], z[4];
    for (int p = 0; p < 4; ++p) {
      uint16_t s[4];
      std::memcpy(s, src + 8 * p, 8);
      x[p] = s[1], y[p] = s[2], z[p] = s[3];
    }
    const __m128 vx = _mm_load_ps(x), vy = _mm_load_ps(y), vz = _mm_load_ps(z);
    alignas(16) uint32_t index[3][4];
    for (int k = 0; k < 3; ++k) Indices(m.Row(k, vx, vy, vz, bias), index[k]);
    for (int p = 0; p < 4; ++p) {
      result = (uint32_t(record->output[0][index[0][p]]) << 8) |
               (uint32_t(record->output[1][index[1][p]]) << 16) |
               (uint32_t(record->output[2][index[2][p]]) << 24);
      std::memcpy(dst + 4 * p, &result, 4);
    }
    // The group's fourth pixel becomes the colour to compare with, matching result, which the loop
    // above leaves at that pixel's output.
    std::memcpy(&last, src + 24, 8);
    last &= kXYZMask;
    i += 4, src += 32, dst += 16;
  }
  for (; i < count; ++i, src += 8, dst += 4) {
    uint64_t pixel;
    std::memcpy(&pixel, src, 8);
    pixel &= kXYZMask;
    if (pixel != last) {
      last = pixel;
      // The word is read back into result so that equal pixels after it can reuse it. Six pixels
      // of different colours take one group of four and two of these calls.
      ChrelKernelXYZtoMatrixRGB(src, dst, 1, record);
      std::memcpy(&result, dst, 4);
    }
    std::memcpy(dst, &result, 4);
  }
}

namespace {

// Converts exactly four pixels, 16 source bytes to 32 destination bytes. The words need no mask
// because the shifts pick out only the colour bytes.
void XYZGroup(const uint8_t* src, uint8_t* dst, const FloatMatrix& m,
              const ChrelRGBToXYZForm* record) {
  alignas(16) float r[4], g[4], b[4];
  for (int p = 0; p < 4; ++p) {
    const uint32_t w = Word(src + 4 * p);
    r[p] = record->input[0][(w >> 8) & 0xFF];
    g[p] = record->input[1][(w >> 16) & 0xFF];
    b[p] = record->input[2][w >> 24];
  }
  const __m128 vr = _mm_load_ps(r), vg = _mm_load_ps(g), vb = _mm_load_ps(b);
  const __m128 bias = _mm_set1_ps(4096.0f);
  alignas(16) int32_t xyz[3][4];
  for (int k = 0; k < 3; ++k) {
    __m128 s = m.Row(k, vr, vg, vb, bias);
    s = _mm_max_ps(s, _mm_setzero_ps());
    // 65535 * 8192 is exact in a float and below 2^31, so the conversion stays in range and the
    // shift by 13 gives at most 65535. The bias is half of 8192: a raw sum of 12288 becomes 16384
    // and gives 2.
    s = _mm_min_ps(s, _mm_set1_ps(65535.0f * 8192.0f));
    _mm_store_si128(reinterpret_cast<__m128i*>(xyz[k]),
                    _mm_srai_epi32(_mm_cvtps_epi32(s), 13));
  }
  for (int p = 0; p < 4; ++p) {
    uint16_t out[3];
    for (int k = 0; k < 3; ++k)
      out[k] = uint16_t(xyz[k][p] > 65535 ? 65535 : xyz[k][p]);
    std::memcpy(dst + 8 * p + 2, out, 6);
  }
}

}  // namespace

void ChrelKernelMatrixRGBtoXYZSSE2(const void* source, void* destination,
                                   uint32_t count,
                                   const ChrelRGBToXYZForm* record) {
  if (count == 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  uint32_t i = 0;
  // One 8-byte pixel brings dst to a 16-byte boundary if it was 8 bytes off; the group stores use
  // memcpy and work at any alignment. With a count of 4 this leaves three pixels, too few for a
  // group, so the tail takes them.
  if (count >= 4 && (reinterpret_cast<uintptr_t>(dst) & 15) != 0) {
    ChrelKernelMatrixRGBtoXYZ(src, dst, 1, record);
    i = 1, src += 4, dst += 8;
  }
  if (i + 4 <= count) {
    const FloatMatrix m(record->matrix);
    const __m128i mask = _mm_set1_epi32(int(kRGBMask));
    __m128i last = _mm_andnot_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), mask);
    for (; i + 4 <= count; i += 4, src += 16, dst += 32) {
      const __m128i group = _mm_and_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), mask);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(group, last)) == 0xFFFF) {
        std::memcpy(dst, dst - 32, 32);
        continue;
      }
      last = group;
      XYZGroup(src, dst, m, record);
    }
  }
  if (i < count) {
    if (i > 0 && (Word(src) & kRGBMask) == (Word(src - 4) & kRGBMask)) {
      std::memcpy(dst, dst - 8, 8);
      ++i, src += 4, dst += 8;
    }
    ChrelKernelMatrixRGBtoXYZ(src, dst, count - i, record);
  }
}

// These are the slots ChrelAddOptimizedMatrixKernels fills, so on the same list this call has to
// come second for the SSE2 forms to remain.
void ChrelAddOptimizedMatrixKernelsSSE2(ChrelKernelEntry* list) {
  list[kSlotXYZtoMatrixRGB] = ChrelEntry(&ChrelKernelXYZtoMatrixRGBSSE2);
  list[kSlotMatrixRGBtoXYZ] = ChrelEntry(&ChrelKernelMatrixRGBtoXYZSSE2);
  list[kSlotMatrixRGBtoRGB] = ChrelEntry(&ChrelKernelMatrixRGBtoRGBSSE2);
}

}  // namespace chrel
