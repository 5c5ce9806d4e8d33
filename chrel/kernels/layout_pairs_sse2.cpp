// tw-unity: alone: its using-directive sits in the anonymous namespace batches
// share SSE2 forms of the layout-pair kernels. Where they differ from the
// portable kernels it is on purpose and visible to callers: several also
// convert the padding sample, slots 140 and 141 round with the processor's
// rounding (ties to even) instead of adding one half, and slot 142 multiplies
// by a single-precision 1/255 in its groups of four.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "chrel/kernels/kernels_sse2.h"
#include "chrel/kernels/layout_convert.h"
#include "chrel/kernels/sample_rules.h"
#include "chrel/kernels/sse2_util.h"

namespace chrel {

namespace {

using namespace sse2;

bool Aligned16(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

// (w * 255 + 16384) >> 15 of four 32-bit lanes holding 0..32768.
__m128i Round15To8x4(__m128i w) {
  const __m128i t = _mm_sub_epi32(_mm_slli_epi32(w, 8), w);
  return _mm_srli_epi32(_mm_add_epi32(t, _mm_set1_epi32(16384)), 15);
}

// Four 16-bit samples in the low half to four rounded bytes as 32-bit lanes.
__m128i Round4Samples(__m128i samples) {
  return Round15To8x4(
      _mm_unpacklo_epi16(Limit15(samples), _mm_setzero_si128()));
}

// Sixteen 32-bit lanes holding 0..255 to sixteen bytes.
__m128i PackBytes(__m128i a, __m128i b, __m128i c, __m128i d) {
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

void Store4Bytes(uint8_t* d, __m128i lanes) {
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes);
  const uint32_t word = Word32(bytes);
  std::memcpy(d, &word, 4);
}

// The dithering rule of the 15-to-8 reduction per lane, one number for all.
__m128i Dither4(__m128i v, __m128i r) {
  const __m128i v255 = _mm_sub_epi32(_mm_slli_epi32(v, 8), v);
  const __m128i v510 = _mm_add_epi32(v255, v255);
  const __m128i low = _mm_srai_epi32(
      _mm_add_epi32(v510, _mm_sub_epi32(r, _mm_set1_epi32(32640))), 15);
  const __m128i mid = _mm_srai_epi32(_mm_add_epi32(v255, r), 15);
  const __m128i high = _mm_srai_epi32(
      _mm_add_epi32(v510, _mm_sub_epi32(r, _mm_set1_epi32(8323200))), 15);
  auto select = [](__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  };
  __m128i out = _mm_setzero_si128();
  out = select(_mm_cmpgt_epi32(v, _mm_set1_epi32(64)), low, out);
  out = select(_mm_cmpgt_epi32(v, _mm_set1_epi32(127)), mid, out);
  out = select(_mm_cmpgt_epi32(v, _mm_set1_epi32(32640)), high, out);
  return select(_mm_cmpgt_epi32(v, _mm_set1_epi32(32703)), _mm_set1_epi32(255),
                out);
}

// Lanes 1 to 3 only: the padding sample of an 8-bit pixel is 0.
const __m128i kColourLanes = _mm_set_epi32(-1, -1, -1, 0);

// truncate(clip(x) * 32768 + 0.5) in single precision, NaN as 0.
__m128i FloatTo15(const uint8_t* s) {
  const __m128 x =
      ClipNaNToZero(_mm_loadu_ps(reinterpret_cast<const float*>(s)));
  return _mm_cvttps_epi32(
      _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(32768.0f)), _mm_set1_ps(0.5f)));
}

// Round to nearest (the processor's mode) of clip(x) * scale, NaN as 0.
__m128i FloatScaledRounded(const uint8_t* s, float scale) {
  const __m128 x =
      ClipNaNToZero(_mm_loadu_ps(reinterpret_cast<const float*>(s)));
  return _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(scale)));
}

// Slot 111: "PRGB" to "prgb", pairs converting their padding word too.
void Prgb15To8(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (; count >= 2; count -= 2, s += 16, d += 8) {
    const __m128i w =
        Limit15(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Round15To8x4(_mm_unpacklo_epi16(w, zero));
    const __m128i hi = Round15To8x4(_mm_unpackhi_epi16(w, zero));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
  }
  if (count)
    Store4Bytes(d, _mm_and_si128(Round4Samples(Load4x16(s)), kColourLanes));
}

// Slot 113: "ABCD" to "abcd", one pixel per step.
void Abcd15To8(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (; count > 0; --count, s += 8, d += 4)
    Store4Bytes(d, Round4Samples(Load4x16(s)));
}

// Slot 139: "fRGB" to "prgb" with dithering, one number per pixel in pixel
// order whatever the grouping.
void FloatToPrgbDithered(const void* source, void* destination, uint32_t count,
                         uint32_t* state) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  DitherSource dither(state);
  auto pixel = [&dither](const uint8_t* from) {
    const __m128i r = _mm_set1_epi32(int32_t(dither.Next()));
    return _mm_and_si128(Dither4(FloatTo15(from), r), kColourLanes);
  };
  for (; count > 0 && !Aligned16(d); --count, s += 16, d += 4)
    Store4Bytes(d, pixel(s));
  for (; count >= 4; count -= 4, s += 64, d += 16) {
    const __m128i p0 = pixel(s), p1 = pixel(s + 16), p2 = pixel(s + 32),
                  p3 = pixel(s + 48);
    _mm_store_si128(reinterpret_cast<__m128i*>(d), PackBytes(p0, p1, p2, p3));
  }
  for (; count > 0; --count, s += 16, d += 4) Store4Bytes(d, pixel(s));
}

// Slot 140: "fRGB" to "prgb" rounded, the padding float converted too.
void FloatToPrgb(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (; count > 0 && !Aligned16(d); --count, s += 16, d += 4)
    Store4Bytes(d, FloatScaledRounded(s, 255.0f));
  for (; count >= 4; count -= 4, s += 64, d += 16)
    _mm_store_si128(reinterpret_cast<__m128i*>(d),
                    PackBytes(FloatScaledRounded(s, 255.0f),
                              FloatScaledRounded(s + 16, 255.0f),
                              FloatScaledRounded(s + 32, 255.0f),
                              FloatScaledRounded(s + 48, 255.0f)));
  for (; count > 0; --count, s += 16, d += 4)
    Store4Bytes(d, FloatScaledRounded(s, 255.0f));
}

// Slot 141: "fRGB" to "PRGB", every word rounded from clip(x) * 32768.
void FloatToPRGB(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  auto one = [](const uint8_t* from, uint8_t* to) {
    const __m128i v = FloatScaledRounded(from, 32768.0f);
    Store4x16(to, PackUnsigned16(v, v));
  };
  for (; count > 0 && !Aligned16(d); --count, s += 16, d += 8) one(s, d);
  for (; count >= 4; count -= 4, s += 64, d += 32) {
    __m128i* out = reinterpret_cast<__m128i*>(d);
    _mm_store_si128(out, PackUnsigned16(FloatScaledRounded(s, 32768.0f),
                                        FloatScaledRounded(s + 16, 32768.0f)));
    _mm_store_si128(out + 1,
                    PackUnsigned16(FloatScaledRounded(s + 32, 32768.0f),
                                   FloatScaledRounded(s + 48, 32768.0f)));
  }
  for (; count > 0; --count, s += 16, d += 8) one(s, d);
}

// Slot 142: "prgb" to "fRGB". Only a 16-byte aligned source takes groups;
// single pixels divide as the portable kernel does and leave the padding
// float unwritten.
void PrgbToFloat(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  auto single = [](const uint8_t* from, uint8_t* to) {
    for (int k = 1; k <= 3; ++k) StoreFloat(to, k, Widen8ToFloat(from[k]));
  };
  if (Aligned16(s)) {
    const __m128 k = _mm_set1_ps(0.003921569f);
    const __m128i zero = _mm_setzero_si128();
    for (; count >= 4; count -= 4, s += 16, d += 64) {
      const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
      const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
      float* out = reinterpret_cast<float*>(d);
      _mm_storeu_ps(
          out, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), k));
      _mm_storeu_ps(
          out + 4,
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), k));
      _mm_storeu_ps(
          out + 8,
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), k));
      _mm_storeu_ps(
          out + 12,
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), k));
    }
  }
  for (; count > 0; --count, s += 4, d += 16) single(s, d);
}

// Slot 143: "PRGB" to "fRGB", every word limited and scaled by 2^-15.
void PRGBToFloat(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  const __m128 k = _mm_set1_ps(1.0f / 32768.0f);
  const __m128i zero = _mm_setzero_si128();
  auto convert = [k, zero](__m128i words, bool high) {
    const __m128i w = high ? _mm_unpackhi_epi16(words, zero)
                           : _mm_unpacklo_epi16(words, zero);
    return _mm_mul_ps(_mm_cvtepi32_ps(w), k);
  };
  auto one = [&](const uint8_t* from, uint8_t* to) {
    _mm_storeu_ps(reinterpret_cast<float*>(to),
                  convert(Limit15(Load4x16(from)), false));
  };
  for (; count > 0 && !Aligned16(s); --count, s += 8, d += 16) one(s, d);
  for (; count >= 4; count -= 4, s += 32, d += 64) {
    const __m128i* in = reinterpret_cast<const __m128i*>(s);
    const __m128i a = Limit15(_mm_load_si128(in));
    const __m128i b = Limit15(_mm_load_si128(in + 1));
    float* out = reinterpret_cast<float*>(d);
    _mm_storeu_ps(out, convert(a, false));
    _mm_storeu_ps(out + 4, convert(a, true));
    _mm_storeu_ps(out + 8, convert(b, false));
    _mm_storeu_ps(out + 12, convert(b, true));
  }
  for (; count > 0; --count, s += 8, d += 16) one(s, d);
}

}  // namespace

void ChrelKernelSamples15To8SSE2(const void* source, void* destination,
                                 uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (; count >= 4; count -= 4, s += 8, d += 4)
    Store4Bytes(d, Round4Samples(Load4x16(s)));
  for (; count > 0; --count, s += 2, ++d)
    *d = uint8_t(Round15To8(Load16(s, 0)));
}

void ChrelKernelPrgbToPRGBSSE2(const void* source, void* destination,
                               uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  for (; count >= 2; count -= 2, s += 8, d += 16) {
    const __m128i b = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
    const __m128i w = _mm_add_epi16(_mm_slli_epi16(b, 7),
                                    _mm_srli_epi16(_mm_add_epi16(b, one), 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), w);
  }
  if (count)
    for (int k = 1; k <= 3; ++k) Store16(d, k, Widen8To15(s[k]));
}

void ChrelAddLayoutKernelsSSE2(ChrelKernelEntry* list) {
  list[105] = ChrelEntry<ChrelPairKernel>(&ChrelKernelSamples15To8SSE2);
  list[111] = ChrelEntry<ChrelPairKernel>(&Prgb15To8);
  list[113] = ChrelEntry<ChrelPairKernel>(&Abcd15To8);
  list[138] = ChrelEntry<ChrelPairKernel>(&ChrelKernelPrgbToPRGBSSE2);
  list[139] = ChrelEntry<ChrelDitherPairKernel>(&FloatToPrgbDithered);
  list[140] = ChrelEntry<ChrelPairKernel>(&FloatToPrgb);
  list[141] = ChrelEntry<ChrelPairKernel>(&FloatToPRGB);
  list[142] = ChrelEntry<ChrelPairKernel>(&PrgbToFloat);
  list[143] = ChrelEntry<ChrelPairKernel>(&PRGBToFloat);
}

}  // namespace chrel
