// tw-unity: alone: its using-directive sits in the anonymous namespace batches
// share SSE2 forms of four input kernels (kinds 38, 40, 53, 54) and four output
// kernels (kinds 65, 67, 80, 81). They give the portable kernels' samples,
// except that the output kinds clip a NaN to 1 where the portable ones give
// 0. Strides below 4 (never made by the chunk) use the portable kernels.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "chrel/kernels/kernels_sse2.h"
#include "chrel/kernels/sse2_util.h"

namespace chrel {

namespace {

using namespace sse2;

constexpr int kSlotKind38 = 48, kSlotKind40 = 50, kSlotKind53 = 52,
              kSlotKind54 = 64, kSlotKind65 = 76, kSlotKind67 = 78,
              kSlotKind80 = 80, kSlotKind81 = 92;

const __m128 kInverse15 = _mm_set1_ps(1.0f / 32768.0f);

// Wider strides: the portable kernels clear the whole chunk first.
void ClearWide(float* data, uint32_t count, uint32_t stride) {
  if (stride != 4) std::memset(data, 0, size_t(count) * stride * sizeof(float));
}

// Strides below 4 go to the portable kernel of the slot; wider ones are
// cleared as the portable input kernels clear them.
template <int kSlot>
bool ByPortable(const void* source, float* data, uint32_t count,
                uint32_t stride) {
  if (stride >= 4) {
    ClearWide(data, count, stride);
    return false;
  }
  reinterpret_cast<ChrelUnpackKernel4>(ChrelPortableKernel(kSlot))(
      source, data, count, stride);
  return true;
}

template <int kSlot>
bool ByPortable(void* destination, const float* data, uint32_t count,
                uint32_t stride) {
  if (stride >= 4) return false;
  reinterpret_cast<ChrelPackKernel>(ChrelPortableKernel(kSlot))(
      destination, data, count, stride);
  return true;
}

__m128 Widen15(__m128i words) {
  return _mm_mul_ps(
      _mm_cvtepi32_ps(_mm_unpacklo_epi16(Limit15(words), _mm_setzero_si128())),
      kInverse15);
}

// Kind 38: one 15-bit gray sample per pixel, channels 1 to 3 cleared.
void Unpack15Gray(const void* source, float* data, uint32_t count,
                  uint32_t stride) {
  if (ByPortable<kSlotKind38>(source, data, count, stride)) return;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (; count > 0; --count, s += 2, data += stride) {
    uint16_t v;
    std::memcpy(&v, s, 2);
    _mm_storeu_ps(data, Widen15(_mm_cvtsi32_si128(v)));
  }
}

// Kind 40: pad, then three 15-bit samples; channel 3 cleared.
void Unpack15Padded3(const void* source, float* data, uint32_t count,
                     uint32_t stride) {
  if (ByPortable<kSlotKind40>(source, data, count, stride)) return;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (; count > 0; --count, s += 8, data += stride)
    _mm_storeu_ps(data, Widen15(_mm_srli_si128(Load4x16(s), 2)));
}

// Kind 53: four 15-bit samples, inverted.
void Unpack15Inverted4(const void* source, float* data, uint32_t count,
                       uint32_t stride) {
  if (ByPortable<kSlotKind53>(source, data, count, stride)) return;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  const __m128i full = _mm_set1_epi32(32768);
  for (; count > 0; --count, s += 8, data += stride) {
    const __m128i w =
        _mm_unpacklo_epi16(Limit15(Load4x16(s)), _mm_setzero_si128());
    _mm_storeu_ps(
        data, _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(full, w)), kInverse15));
  }
}

// Kind 54: pad, then three full-range 16-bit samples; two pixels per step.
void Unpack16Padded3(const void* source, float* data, uint32_t count,
                     uint32_t stride) {
  if (ByPortable<kSlotKind54>(source, data, count, stride)) return;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  const __m128 k = _mm_set1_ps(1.0f / 65535.0f);
  const __m128i zero = _mm_setzero_si128();
  auto convert = [k](__m128i pixel) {  // (pad, a, b, c) as 32-bit lanes
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_si128(pixel, 4)), k);
  };
  for (; count >= 2; count -= 2, s += 16, data += 2 * stride) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_ps(data, convert(_mm_unpacklo_epi16(w, zero)));
    _mm_storeu_ps(data + stride, convert(_mm_unpackhi_epi16(w, zero)));
  }
  if (count)
    _mm_storeu_ps(data, convert(_mm_unpacklo_epi16(Load4x16(s), zero)));
}

// truncate(clip(x) * scale + 0.5), NaN as 1.
__m128i Quantize(__m128 x, __m128 scale) {
  return _mm_cvttps_epi32(
      _mm_add_ps(_mm_mul_ps(ClipNaNToOne(x), scale), _mm_set1_ps(0.5f)));
}

// Kind 65: one 15-bit sample per pixel, eight pixels per step.
void PackGray15(void* destination, const float* data, uint32_t count,
                uint32_t stride) {
  // One process-wide constant, set on the first call.
  static const __m128 k32768 = _mm_set1_ps(32768.0f);
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* v = data;
  for (; count >= 8; count -= 8, d += 16, v += 8 * stride) {
    const __m128 a = _mm_setr_ps(v[0], v[stride], v[2 * stride], v[3 * stride]);
    const __m128 b =
        _mm_setr_ps(v[4 * stride], v[5 * stride], v[6 * stride], v[7 * stride]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     PackUnsigned16(Quantize(a, k32768), Quantize(b, k32768)));
  }
  for (; count > 0; --count, d += 2, v += stride) {
    const uint16_t w = uint16_t(Word32(Quantize(_mm_set_ss(*v), k32768)));
    std::memcpy(d, &w, 2);
  }
}

// Pixels of four 16-bit samples, from `pixel`'s four 32-bit lanes; two
// pixels per store.
template <class Pixel>
void PackPairs(void* destination, const float* data, uint32_t count,
               uint32_t stride, Pixel pixel) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (; count >= 2; count -= 2, d += 16, data += 2 * stride)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     PackUnsigned16(pixel(data), pixel(data + stride)));
  if (count) {
    const __m128i q = pixel(data);
    Store4x16(d, PackUnsigned16(q, q));
  }
}

// Kinds 67 and 81: pad word 0, then three samples.
template <int kSlot>
void PackPadded3(void* destination, const float* data, uint32_t count,
                 uint32_t stride) {
  if (ByPortable<kSlot>(destination, data, count, stride)) return;
  const __m128 scale = _mm_set1_ps(kSlot == kSlotKind67 ? 32768.0f : 65535.0f);
  const __m128i lanes012 = _mm_set_epi32(0, -1, -1, -1);
  auto pixel = [&](const float* p) {  // (0, q0, q1, q2)
    return _mm_slli_si128(
        _mm_and_si128(Quantize(_mm_loadu_ps(p), scale), lanes012), 4);
  };
  PackPairs(destination, data, count, stride, pixel);
}

// Kind 80: four colorant samples, 32768 minus the 15-bit value; two pixels
// per step.
void PackColorants(void* destination, const float* data, uint32_t count,
                   uint32_t stride) {
  if (ByPortable<kSlotKind80>(destination, data, count, stride)) return;
  const __m128 scale = _mm_set1_ps(32768.0f);
  const __m128i full = _mm_set1_epi32(32768);
  auto pixel = [&](const float* p) {
    return _mm_sub_epi32(full, Quantize(_mm_loadu_ps(p), scale));
  };
  PackPairs(destination, data, count, stride, pixel);
}

}  // namespace

void ChrelAddPixelIOKernelsSSE2(ChrelKernelEntry* list) {
  list[kSlotKind38] = ChrelEntry<ChrelUnpackKernel4>(&Unpack15Gray);
  list[kSlotKind40] = ChrelEntry<ChrelUnpackKernel4>(&Unpack15Padded3);
  list[kSlotKind53] = ChrelEntry<ChrelUnpackKernel4>(&Unpack15Inverted4);
  list[kSlotKind54] = ChrelEntry<ChrelUnpackKernel4>(&Unpack16Padded3);
  list[kSlotKind65] = ChrelEntry<ChrelPackKernel>(&PackGray15);
  list[kSlotKind67] = ChrelEntry<ChrelPackKernel>(&PackPadded3<kSlotKind67>);
  list[kSlotKind80] = ChrelEntry<ChrelPackKernel>(&PackColorants);
  list[kSlotKind81] = ChrelEntry<ChrelPackKernel>(&PackPadded3<kSlotKind81>);
}

}  // namespace chrel
