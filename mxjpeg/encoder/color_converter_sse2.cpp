// SSE2 forms of the RGB conversion's inner steps. The weighted sums are
// formed in 16-bit lanes that may wrap: every result lies within -32768..
// 32767, so arithmetic modulo 2^16 gives it exactly.
#include "mxjpeg/encoder/color_converter.h"

#include <emmintrin.h>

#include <cstring>

namespace MXJPEG {

namespace {

// Eight samples `step` bytes apart as 16-bit lanes.
__m128i Gather8(const uint8_t* p, ptrdiff_t step) {
  // The sample at p lands in lane 0, so lane order is pixel order. Just the eight sampled bytes
  // are touched, whatever the sign or size of the step.
  return _mm_setr_epi16(p[0], p[step], p[2 * step], p[3 * step], p[4 * step],
                        p[5 * step], p[6 * step], p[7 * step]);
}

// Eight pixels whose three samples lie side by side (planes one byte
// apart, `step` >= 3) as 16-bit lanes of each plane: one four-byte read a
// pixel from the byte before it, the first pixel's from its own first byte
// (the byte before may lie outside the caller's rows).
struct Planes8 {
  __m128i r, g, b;
};
// The copy permits an unaligned address. On x86 the byte at p becomes the lowest byte of the word,
// which the shifts by 8, 16 and 24 in Interleaved8 depend on.
uint32_t Load32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
[[gnu::always_inline]] inline Planes8 Interleaved8(const uint8_t* p,
                                                   ptrdiff_t step) {
  // Shifting by 8 moves the first pixel's samples to bytes 1 to 3, where the other pixels have
  // theirs because their reads start one byte early. The last read thus ends on the last pixel's
  // third sample and not beyond it. Packed pixels take Packed8, so the step here is at least 4 and
  // the first read stays ahead of pixel 1.
  const __m128i first = _mm_cvtsi32_si128(int32_t(Load32(p) << 8));
  auto at = [&](int i) {
    return _mm_cvtsi32_si128(int32_t(Load32(p + i * step - 1)));
  };
  const __m128i low = _mm_unpacklo_epi64(_mm_unpacklo_epi32(first, at(1)),
                                         _mm_unpacklo_epi32(at(2), at(3)));
  // Pixels 4 to 7, one per 32-bit lane, as low holds pixels 0 to 3.
  const __m128i high = _mm_unpacklo_epi64(_mm_unpacklo_epi32(at(4), at(5)),
                                          _mm_unpacklo_epi32(at(6), at(7)));
  // Lanes of (spare, r, g, b) bytes.
  const __m128i byte = _mm_set1_epi32(0xFF);
  // The mask leaves 0..255, so the signed saturating pack never clips, and it puts pixels 0 to 3
  // in the lower four lanes.
  auto plane = [&](int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(low, count), byte),
                           _mm_and_si128(_mm_srl_epi32(high, count), byte));
  };
  // Byte 0 of each lane is the spare one, so the planes start at bit 8; in Packed8 they start at
  // bit 0.
  return {plane(8), plane(16), plane(24)};
}

// Four pixels of three bytes each (the low twelve bytes of v) as 32-bit
// lanes of (r, g, b, next) bytes.
inline __m128i Spread4(__m128i v) {
  // Pixel k starts at byte 3k, so shifts by 0, 3, 6 and 9 bytes bring each pixel to the bottom,
  // and the unpacks keep the lowest 32 bits of each. The fourth byte belongs to the next pixel and
  // must be masked off by the caller.
  return _mm_unpacklo_epi64(
      _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3)),
      _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9)));
}

// Eight packed three-byte pixels: exactly their 24 bytes are read.
[[gnu::always_inline]] inline Planes8 Packed8(const uint8_t* p) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i low = Spread4(a);
  // Pixels 4 to 7 occupy bytes 12 to 23: the last four bytes of a, followed by the eight of b
  // moved up to make room for them.
  const __m128i high =
      Spread4(_mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4)));
  const __m128i byte = _mm_set1_epi32(0xFF);
  auto plane = [&](int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(low, count), byte),
                           _mm_and_si128(_mm_srl_epi32(high, count), byte));
  };
  return {plane(0), plane(8), plane(16)};
}

// How the three planes lie: packed three-byte pixels, side by side with a
// wider step, or anywhere.
enum class Layout { kPacked, kSideBySide, kAny };

// Picks the cheapest load that fits. The planes must ascend by one byte from planes[0]; blue-first
// pixels, whose red plane has the highest address, and steps below 3, negative ones included, are
// gathered sample by sample.
Layout LayoutOf(const uint8_t* const planes[3], ptrdiff_t step) {
  if (planes[1] != planes[0] + 1 || planes[2] != planes[0] + 2 || step < 3)
    return Layout::kAny;
  return step == 3 ? Layout::kPacked : Layout::kSideBySide;
}

// Loads the eight pixels that start `at` bytes after each plane's first sample. The layout is a
// template argument, so the test for it is made once per run and not once per group.
template <Layout kLayout>
[[gnu::always_inline]] inline Planes8 Load8(const uint8_t* const planes[3],
                                            ptrdiff_t step, ptrdiff_t at) {
  if constexpr (kLayout == Layout::kPacked) return Packed8(planes[0] + at);
  if constexpr (kLayout == Layout::kSideBySide)
    return Interleaved8(planes[0] + at, step);
  return {Gather8(planes[0] + at, step), Gather8(planes[1] + at, step),
          Gather8(planes[2] + at, step)};
}

// Keeps the low 16 bits of each product: 150 x 255 = 38250 is negative as a signed lane, but the
// wrap cancels once the whole sum is formed.
__m128i Times(__m128i v, int16_t k) {
  return _mm_mullo_epi16(v, _mm_set1_epi16(k));
}

// Unaligned store, so the destination needs no particular alignment.
void Store8(int16_t* to, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// 77 r + 150 g + 29 b - 32768, then the two colour differences.
__m128i Luma(__m128i r, __m128i g, __m128i b) {
  // The weights add up to 256, so white gives 65280 before the level shift. Flipping the top bit
  // subtracts 32768 modulo 2^16: white becomes 32512 and black -32768.
  return _mm_xor_si128(
      _mm_add_epi16(_mm_add_epi16(Times(r, 77), Times(g, 150)), Times(b, 29)),
      _mm_set1_epi16(int16_t(0x8000)));
}
__m128i ChromaBlue(__m128i r, __m128i g, __m128i b) {
  // 43 + 85 = 128 balances the shift by 7, so any grey pixel gives exactly 0. The extremes are
  // 32640 for pure blue and -32640 for yellow, both within 16 bits.
  return _mm_sub_epi16(_mm_slli_epi16(b, 7),
                       _mm_add_epi16(Times(r, 43), Times(g, 85)));
}
__m128i ChromaRed(__m128i r, __m128i g, __m128i b) {
  // Balanced in the same way, 107 + 21 = 128, with pure red at 32640.
  return _mm_sub_epi16(_mm_slli_epi16(r, 7),
                       _mm_add_epi16(Times(g, 107), Times(b, 21)));
}

// The truncated means of eight 2x2 groups: the four sums of each pair of
// lanes, for the left and right eight columns.
__m128i Mean2x2(__m128i topLeft, __m128i bottomLeft, __m128i topRight,
                __m128i bottomRight) {
  // Multiplying by ones and adding neighbours sums each pair of columns into a 32-bit lane. Four
  // samples reach at most 1020, so the pack cannot saturate. The shift drops the fraction: 10, 11,
  // 12 and 14 add up to 47 and give 11.
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i left = _mm_madd_epi16(_mm_add_epi16(topLeft, bottomLeft), ones);
  const __m128i right =
      _mm_madd_epi16(_mm_add_epi16(topRight, bottomRight), ones);
  return _mm_srli_epi16(_mm_packs_epi32(left, right), 2);
}

}  // namespace

namespace {

// Converts the groups one by one; a dense run has groupStride 8, a larger one skips pixels between
// groups.
template <Layout kLayout>
void YCCRun(const uint8_t* const planes[3], ptrdiff_t step, int32_t groups,
            ptrdiff_t groupStride, ptrdiff_t outStep, int16_t* y, int16_t* cb,
            int16_t* cr) {
  for (int32_t g = 0; g < groups; ++g) {
    // groupStride counts pixels, so it is multiplied by step to give a byte offset. With packed
    // pixels and a stride of 80, group 2 starts at byte 480.
    const Planes8 p = Load8<kLayout>(planes, step, g * groupStride * step);
    Store8(y + g * outStep, Luma(p.r, p.g, p.b));
    // A null cb asks for luma alone, and cr is then not looked at.
    if (!cb) continue;
    Store8(cb + g * outStep, ChromaBlue(p.r, p.g, p.b));
    Store8(cr + g * outStep, ChromaRed(p.r, p.g, p.b));
  }
}

// Each group takes sixteen columns of two rows and yields eight samples of each colour difference.
template <Layout kLayout>
void Chroma2x2Run(const uint8_t* const top[3], const uint8_t* const bottom[3],
                  ptrdiff_t step, int32_t groups, ptrdiff_t groupStride,
                  ptrdiff_t outStep, int16_t* cb, int16_t* cr) {
  for (int32_t g = 0; g < groups; ++g) {
    const ptrdiff_t left = g * groupStride * step, right = left + 8 * step;
    const Planes8 tl = Load8<kLayout>(top, step, left);
    const Planes8 bl = Load8<kLayout>(bottom, step, left);
    const Planes8 tr = Load8<kLayout>(top, step, right);
    const Planes8 br = Load8<kLayout>(bottom, step, right);
    // The means are taken on r, g and b before the weighting. Converting first and averaging
    // afterwards would round differently and cost four conversions per sample.
    const __m128i r = Mean2x2(tl.r, bl.r, tr.r, br.r);
    const __m128i gr = Mean2x2(tl.g, bl.g, tr.g, br.g);
    const __m128i b = Mean2x2(tl.b, bl.b, tr.b, br.b);
    Store8(cb + g * outStep, ChromaBlue(r, gr, b));
    Store8(cr + g * outStep, ChromaRed(r, gr, b));
  }
}

// Combines YCCRun and Chroma2x2Run for dense runs, so that the eight loads of a group serve both
// the luma and the means.
template <Layout kLayout>
void YCC420Run(const uint8_t* const top[3], const uint8_t* const bottom[3],
               ptrdiff_t step, int32_t groups, ptrdiff_t outStep, int16_t* yTop,
               int16_t* yBottom, int16_t* cb, int16_t* cr) {
  for (int32_t g = 0; g < groups; ++g) {
    const ptrdiff_t left = 16 * g * step, right = left + 8 * step;
    const Planes8 tl = Load8<kLayout>(top, step, left);
    const Planes8 bl = Load8<kLayout>(bottom, step, left);
    const Planes8 tr = Load8<kLayout>(top, step, right);
    const Planes8 br = Load8<kLayout>(bottom, step, right);
    // Luma advances two output groups for each one of the colour differences. With outStep 64,
    // group 3 writes luma at 384 and 448 in both rows and the colour differences at 192.
    Store8(yTop + 2 * g * outStep, Luma(tl.r, tl.g, tl.b));
    Store8(yTop + (2 * g + 1) * outStep, Luma(tr.r, tr.g, tr.b));
    Store8(yBottom + 2 * g * outStep, Luma(bl.r, bl.g, bl.b));
    Store8(yBottom + (2 * g + 1) * outStep, Luma(br.r, br.g, br.b));
    const __m128i r = Mean2x2(tl.r, bl.r, tr.r, br.r);
    const __m128i gr = Mean2x2(tl.g, bl.g, tr.g, br.g);
    const __m128i b = Mean2x2(tl.b, bl.b, tr.b, br.b);
    Store8(cb + g * outStep, ChromaBlue(r, gr, b));
    Store8(cr + g * outStep, ChromaRed(r, gr, b));
  }
}

}  // namespace

void RGBRunToYCC420SSE2(const uint8_t* const top[3],
                        const uint8_t* const bottom[3], ptrdiff_t step,
                        int32_t groups, ptrdiff_t outStep, int16_t* yTop,
                        int16_t* yBottom, int16_t* cb, int16_t* cr) {
  // The layout is judged from the top row alone, so the bottom row's planes must have the same
  // spacing.
  switch (LayoutOf(top, step)) {
    case Layout::kPacked:
      return YCC420Run<Layout::kPacked>(top, bottom, step, groups, outStep,
                                        yTop, yBottom, cb, cr);
    case Layout::kSideBySide:
      return YCC420Run<Layout::kSideBySide>(top, bottom, step, groups, outStep,
                                            yTop, yBottom, cb, cr);
    case Layout::kAny:
      return YCC420Run<Layout::kAny>(top, bottom, step, groups, outStep, yTop,
                                     yBottom, cb, cr);
  }
}

void RGBRunToYCCSSE2(const uint8_t* const planes[3], ptrdiff_t step,
                     int32_t groups, ptrdiff_t groupStride, ptrdiff_t outStep,
                     int16_t* y, int16_t* cb, int16_t* cr) {
  switch (LayoutOf(planes, step)) {
    case Layout::kPacked:
      return YCCRun<Layout::kPacked>(planes, step, groups, groupStride, outStep,
                                     y, cb, cr);
    case Layout::kSideBySide:
      return YCCRun<Layout::kSideBySide>(planes, step, groups, groupStride,
                                         outStep, y, cb, cr);
    case Layout::kAny:
      return YCCRun<Layout::kAny>(planes, step, groups, groupStride, outStep, y,
                                  cb, cr);
  }
}

void RGBRunToChroma2x2SSE2(const uint8_t* const top[3],
                           const uint8_t* const bottom[3], ptrdiff_t step,
                           int32_t groups, ptrdiff_t groupStride,
                           ptrdiff_t outStep, int16_t* cb, int16_t* cr) {
  // Both rows lie alike (one caller's planes).
  switch (LayoutOf(top, step)) {
    case Layout::kPacked:
      return Chroma2x2Run<Layout::kPacked>(top, bottom, step, groups,
                                           groupStride, outStep, cb, cr);
    case Layout::kSideBySide:
      return Chroma2x2Run<Layout::kSideBySide>(top, bottom, step, groups,
                                               groupStride, outStep, cb, cr);
    case Layout::kAny:
      return Chroma2x2Run<Layout::kAny>(top, bottom, step, groups, groupStride,
                                        outStep, cb, cr);
  }
}

void RGBToYCC8SSE2(const uint8_t* const planes[3], ptrdiff_t step, int16_t* y,
                   int16_t* cb, int16_t* cr) {
  // With a single group both strides are multiplied by zero, so the 8 and the 0 have no effect.
  RGBRunToYCCSSE2(planes, step, 1, 8, 0, y, cb, cr);
}

void RGBToChroma2x2SSE2(const uint8_t* const top[3],
                        const uint8_t* const bottom[3], ptrdiff_t step,
                        int16_t* cb, int16_t* cr) {
  // Again one group, so the strides do not matter; the sixteen columns come from Chroma2x2Run
  // itself.
  RGBRunToChroma2x2SSE2(top, bottom, step, 1, 16, 0, cb, cr);
}

}  // namespace MXJPEG
