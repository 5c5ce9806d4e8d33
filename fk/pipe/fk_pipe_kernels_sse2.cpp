// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the pipe-buffer conversions. Rows are processed in whole
// aligned destination groups (see LeadSamples), so samples next to the
// area are rewritten with converted copies of themselves or of the slack.
// Float results are rounded by the processor (ties to even) and saturated.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

// Rows in whole aligned destination groups of G samples: `doubleGroup`
// takes two groups at once while two remain, `group` finishes the row.
template <uint32_t G, class S, class D, class F, class F2>
inline void VectorRows2(const S* sPtr, D* dPtr, uint32_t rows, uint32_t cols,
                        uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                        int32_t sPlaneStep, int32_t dPlaneStep, F group,
                        F2 doubleGroup) {
  // Without this return an empty area could still be written: n would equal lead, and a nonzero
  // lead would run a group over the samples before the area.
  if (cols == 0) return;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t p = 0; p < planes; ++p) {
      D* d = dPtr + ptrdiff_t(r) * dRowStep + ptrdiff_t(p) * dPlaneStep;
      const S* s = sPtr + ptrdiff_t(r) * sRowStep + ptrdiff_t(p) * sPlaneStep;
      // Backing up by lead puts d on a 16-byte boundary, which the aligned stores in the group
      // functions need. With a 16-bit destination 3 samples past a boundary and cols = 10, n is 13
      // and two groups of 8 are written: 3 extra samples before the area and 3 after.
      const uint32_t lead = LeadSamples(d);
      d -= lead;
      // The source moves back by the same number of samples, not bytes, so s[i] still belongs to
      // d[i]. Its own alignment is then arbitrary, hence the unaligned loads in the group
      // functions, and the samples before the area must be readable.
      s -= lead;
      const uint32_t n = cols + lead;
      uint32_t i = 0;
      // Pairs run first, starting at the aligned d, so a pair may use a 16-byte aligned store even
      // where one group fills only 8 bytes. Fewer than 2 * G samples remain afterwards, which the
      // next loop covers with at most two groups, reaching up to G - 1 samples past the area.
      for (; i + 2 * G <= n; i += 2 * G) doubleGroup(s + i, d + i);
      for (; i < n; i += G) group(s + i, d + i);
    }
  }
}

// The same with one group at a time.
template <uint32_t G, class S, class D, class F>
inline void VectorRows(const S* sPtr, D* dPtr, uint32_t rows, uint32_t cols,
                       uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                       int32_t sPlaneStep, int32_t dPlaneStep, F group) {
  // For kernels without a wider step: a pair is simply two single groups in ascending order, so
  // the row walk and its tail exist in one place.
  VectorRows2<G>(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                 dPlaneStep, group, [group](const S* s, D* d) {
                   group(s, d);
                   group(s + G, d + G);
                 });
}

// Flipping the top bit of a 16-bit lane moves it between the two encodings in either direction:
// 0x8000 (-32768) becomes 0 and 0x7FFF (32767) becomes 65535.
const __m128i kSignBit = _mm_set1_epi16(int16_t(0x8000));

void FlipSign16(uint16_t* dPtr, uint32_t rows, uint32_t cols, uint32_t planes,
                int32_t rowStep, int32_t planeStep) {
  ForEachRowGroups16(
      dPtr, rows, cols, planes, rowStep, planeStep, [](uint16_t* s, size_t n) {
        // The aligned load and store and the step of 8 rely on runs that start on a 16-byte
        // boundary and are handled in whole groups of eight; a fault or a write past the run would
        // follow otherwise.
        for (size_t i = 0; i < n; i += 8) {
          __m128i* g = reinterpret_cast<__m128i*>(s + i);
          _mm_store_si128(g, _mm_xor_si128(_mm_load_si128(g), kSignBit));
        }
      });
}

template <bool Signed>
inline void Expand8To16(const uint8_t* s, void* d) {
  // Reads exactly eight bytes, the tail counterpart of Expand16To32Bytes. Interleaving with zero
  // gives 16-bit lanes, and OR with the lane shifted by 8 repeats the byte: 0x12 becomes 0x1212.
  __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  v = _mm_unpacklo_epi8(v, _mm_setzero_si128());
  v = _mm_or_si128(v, _mm_slli_epi16(v, 8));  // v * 257
  if (Signed) v = _mm_xor_si128(v, kSignBit);
  _mm_store_si128(static_cast<__m128i*>(d), v);
}

// Sixteen bytes in, two groups out; loads before it stores, so the
// in-place expansion never overwrites bytes it has yet to read.
template <bool Signed>
inline void Expand16To32Bytes(const uint8_t* s, void* d) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = _mm_unpacklo_epi8(v, zero);
  __m128i hi = _mm_unpackhi_epi8(v, zero);
  lo = _mm_or_si128(lo, _mm_slli_epi16(lo, 8));
  hi = _mm_or_si128(hi, _mm_slli_epi16(hi, 8));
  if (Signed) {
    lo = _mm_xor_si128(lo, kSignBit);
    hi = _mm_xor_si128(hi, kSignBit);
  }
  // The second store needs no alignment of its own, being 16 bytes after an aligned address.
  _mm_store_si128(static_cast<__m128i*>(d), lo);
  _mm_store_si128(static_cast<__m128i*>(d) + 1, hi);
}

template <bool Signed, class D>
void Convert8To16(const uint8_t* sPtr, D* dPtr, uint32_t rows, uint32_t cols,
                  uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                  int32_t sPlaneStep, int32_t dPlaneStep) {
  // The group size follows the destination: eight 16-bit samples fill one aligned 16-byte store.
  VectorRows2<8>(
      sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
      dPlaneStep, [](const uint8_t* s, D* d) { Expand8To16<Signed>(s, d); },
      [](const uint8_t* s, D* d) { Expand16To32Bytes<Signed>(s, d); });
}

template <bool Signed>
inline void Narrow16To8(const void* s, uint8_t* d) {
  // Reads eight samples and writes eight bytes with no alignment demand, so it can finish a row at
  // any multiple of 8.
  __m128i v = _mm_loadu_si128(static_cast<const __m128i*>(s));
  if (Signed) v = _mm_xor_si128(v, kSignBit);
  // The shift keeps the high byte and leaves each lane in 0..255. The pack reads lanes as signed
  // and saturates, so without the shift 0x1234 would give 255 instead of 0x12.
  v = _mm_srli_epi16(v, 8);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
}

template <bool Signed>
inline void Narrow32BytesTo16(const void* s, uint8_t* d) {
  __m128i lo = _mm_loadu_si128(static_cast<const __m128i*>(s));
  __m128i hi = _mm_loadu_si128(static_cast<const __m128i*>(s) + 1);
  if (Signed) {
    lo = _mm_xor_si128(lo, kSignBit);
    hi = _mm_xor_si128(hi, kSignBit);
  }
  // This store needs d on a 16-byte boundary, which holds because VectorRows2 starts its pairs at
  // the aligned address and advances 16 bytes each time.
  _mm_store_si128(
      reinterpret_cast<__m128i*>(d),
      _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
}

template <bool Signed, class S>
void Convert16To8(const S* sPtr, uint8_t* dPtr, uint32_t rows, uint32_t cols,
                  uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                  int32_t sPlaneStep, int32_t dPlaneStep) {
  // Eight samples are only half a vector of bytes here, so the tail is written in 8-byte pieces
  // and overshoots the area by at most 7 bytes.
  VectorRows2<8>(
      sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
      dPlaneStep, [](const S* s, uint8_t* d) { Narrow16To8<Signed>(s, d); },
      [](const S* s, uint8_t* d) { Narrow32BytesTo16<Signed>(s, d); });
}

// (v + 32768) * 255 + dither, its top 16 bits, as the portable form: in
// 32-bit lanes, eight samples a step over whole aligned destination groups
// (as VectorRows); the dither row is read straight unless a group crosses
// its end.
void Convert16SignedTo8Dither(const int16_t* sPtr, const uint16_t* dither,
                              uint8_t* dPtr, uint32_t rows, uint32_t cols,
                              uint32_t planes, int32_t sRowStep,
                              int32_t dRowStep, int32_t sPlaneStep,
                              int32_t dPlaneStep, uint32_t tableRowStep,
                              int32_t top, int32_t left, uint32_t mask) {
  // As in VectorRows2, an empty row must stop here, or the lead samples alone would cause a write.
  if (cols == 0) return;
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t r = 0; r < rows; ++r) {
    // The table row depends on r alone, so it is found once and shared by the planes.
    const uint16_t* row =
        dither + size_t(uint32_t(top + int32_t(r)) & mask) * tableRowStep;
    for (uint32_t p = 0; p < planes; ++p) {
      uint8_t* d = dPtr + ptrdiff_t(r) * dRowStep + ptrdiff_t(p) * dPlaneStep;
      const int16_t* s =
          sPtr + ptrdiff_t(r) * sRowStep + ptrdiff_t(p) * sPlaneStep;
      const uint32_t lead = LeadSamples(d);
      d -= lead;
      s -= lead;
      const uint32_t n = cols + lead;
      for (uint32_t i = 0; i < n; i += 8) {
        // The group starts lead samples left of the area, so the table column starts as far left;
        // each sample then gets the entry the portable form gives it, however the destination is
        // aligned. With left = 0, lead = 3 and mask = 127, at is 125 and the area's first sample,
        // in lane 3, reads entry 0.
        const uint32_t at = uint32_t(left - int32_t(lead) + int32_t(i)) & mask;
        __m128i dv;
        // mask + 1 is the table width. With 128 columns, at = 120 is the last start read straight;
        // at = 125 would run 5 entries past the row's end, so it collects entries 125 to 127 and
        // then 0 to 4.
        if (at + 8 <= mask + 1) {
          dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
        } else {
          alignas(16) uint16_t wrapped[8];
          for (uint32_t k = 0; k < 8; ++k) wrapped[k] = row[(at + k) & mask];
          dv = _mm_load_si128(reinterpret_cast<const __m128i*>(wrapped));
        }
        // The offset comes off while lanes are still 16 bits wide, so the interleave with zero
        // below widens plain unsigned values.
        const __m128i v = _mm_xor_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), kSignBit);
        const __m128i lo = _mm_unpacklo_epi16(v, zero);
        const __m128i hi = _mm_unpackhi_epi16(v, zero);
        // SSE2 has no 32-bit low multiply, so x * 255 is formed as x * 256 - x. The largest sum is
        // 16776960, which stays clear of the sign bit.
        const __m128i a = _mm_srli_epi32(
            _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(lo, 8), lo),
                          _mm_unpacklo_epi16(dv, zero)),
            16);
        const __m128i b = _mm_srli_epi32(
            _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(hi, 8), hi),
                          _mm_unpackhi_epi16(dv, zero)),
            16);
        // Lanes are 0..255 after the shift, so neither this pack nor the next one saturates.
        const __m128i w = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i),
                         _mm_packus_epi16(w, w));
      }
    }
  }
}

void Convert8ToFloat(const uint8_t* sPtr, float* dPtr, uint32_t rows,
                     uint32_t cols, uint32_t planes, int32_t sRowStep,
                     int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep,
                     uint32_t maxValue) {
  // The guard is a local, so it lasts over the arithmetic of all rows and ends on return.
  fk_sse2_denormal_guard guard;
  // Both the reciprocal and the later product are rounded to float, so the last bit can differ
  // from the portable form, which works in long double until the end.
  const __m128 scale = _mm_set1_ps(1.0f / float(maxValue));
  const __m128i zero = _mm_setzero_si128();
  VectorRows2<4>(
      sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
      dPlaneStep,
      [scale, zero](const uint8_t* s, float* d) {
        // Copying through an int32_t reads just four bytes and asks for no alignment of s.
        int32_t bytes;
        std::memcpy(&bytes, s, 4);
        __m128i v = _mm_cvtsi32_si128(bytes);
        // Two interleaves with zero take bytes to 16 and then 32 bits. Values stay at or below
        // 255, so the signed integer conversion reads them correctly.
        v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
        _mm_store_ps(d, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
      },
      // Eight bytes read before the 32 bytes they become are written.
      [scale, zero](const uint8_t* s, float* d) {
        const __m128i v = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
        const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
        const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
        _mm_store_ps(d, _mm_mul_ps(lo, scale));
        _mm_store_ps(d + 4, _mm_mul_ps(hi, scale));
      });
}

template <bool Signed>
inline void Widen16ToFloat(const void* s, float* d, __m128 scale) {
  __m128i v = _mm_loadl_epi64(static_cast<const __m128i*>(s));
  // The flip has to precede the widening, as it acts on 16-bit lanes. It also sets the four unused
  // upper lanes to 0x8000, which the low interleave then drops.
  if (Signed) v = _mm_xor_si128(v, kSignBit);
  v = _mm_unpacklo_epi16(v, _mm_setzero_si128());
  _mm_store_ps(d, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
}

// Eight samples, read before their 32 bytes are written.
template <bool Signed>
inline void Widen8x16ToFloat(const void* s, float* d, __m128 scale) {
  __m128i v = _mm_loadu_si128(static_cast<const __m128i*>(s));
  if (Signed) v = _mm_xor_si128(v, kSignBit);
  const __m128i zero = _mm_setzero_si128();
  const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
  const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
  _mm_store_ps(d, _mm_mul_ps(lo, scale));
  _mm_store_ps(d + 4, _mm_mul_ps(hi, scale));
}

template <bool Signed, class S>
void Convert16ToFloat(const S* sPtr, float* dPtr, uint32_t rows, uint32_t cols,
                      uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                      int32_t sPlaneStep, int32_t dPlaneStep,
                      uint32_t maxValue) {
  fk_sse2_denormal_guard guard;
  const __m128 scale = _mm_set1_ps(1.0f / float(maxValue));
  // Four floats fill one aligned store, so a single group takes four samples and a pair takes
  // eight from one 16-byte load.
  VectorRows2<4>(
      sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
      dPlaneStep,
      [scale](const S* s, float* d) { Widen16ToFloat<Signed>(s, d, scale); },
      [scale](const S* s, float* d) { Widen8x16ToFloat<Signed>(s, d, scale); });
}

// v * scale held to 0..top and rounded to an integer per lane. The lower
// bound comes first: max returns its second operand for NaN, so NaN gives 0.
inline __m128i ScaleRound(const float* s, __m128 scale, __m128 top) {
  __m128 x = _mm_mul_ps(_mm_loadu_ps(s), scale);
  // The limits must be applied before the conversion, which turns values outside the int32_t range
  // into 0x80000000. Infinity therefore ends at top.
  x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), top);
  // Under the default rounding mode a scaled 2.5 gives 2 and 3.5 gives 4, whereas the portable
  // form gives 3 and 4.
  return _mm_cvtps_epi32(x);
}

void ConvertFloatTo8(const float* sPtr, uint8_t* dPtr, uint32_t rows,
                     uint32_t cols, uint32_t planes, int32_t sRowStep,
                     int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep,
                     uint32_t maxValue) {
  fk_sse2_denormal_guard guard;
  const __m128 scale = _mm_set1_ps(float(maxValue));
  const __m128 top = _mm_set1_ps(255.0f);
  // Groups of four match the four floats in a register. The destination advances only 4 bytes each
  // time, so its store cannot be an aligned one.
  VectorRows<4>(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [scale, top](const float* s, uint8_t* d) {
                  __m128i v = ScaleRound(s, scale, top);
                  // ScaleRound has already limited the lanes to 0..255, so both packs only narrow.
                  // The duplicated halves are ignored, since the low four bytes hold the result.
                  v = _mm_packs_epi32(v, v);
                  v = _mm_packus_epi16(v, v);
                  const int32_t bytes = _mm_cvtsi128_si32(v);
                  std::memcpy(d, &bytes, 4);
                });
}

template <bool Signed>
inline void Narrow8Floats(const float* s, void* d, __m128 scale, __m128 top) {
  // SSE2 can pack 32-bit lanes to 16 bits only with signed saturation, which would cut anything
  // above 32767. Taking 32768 off first makes 0..65535 fit: 40000 packs as 7232.
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i lo = _mm_sub_epi32(ScaleRound(s, scale, top), bias);
  const __m128i hi = _mm_sub_epi32(ScaleRound(s + 4, scale, top), bias);
  __m128i v = _mm_packs_epi32(lo, hi);
  // The packed lanes are already in the signed encoding, so here the unsigned case needs the flip,
  // the reverse of the widening kernels: 7232 goes back to 40000.
  if (!Signed) v = _mm_xor_si128(v, kSignBit);
  _mm_store_si128(static_cast<__m128i*>(d), v);
}

template <bool Signed, class D>
void ConvertFloatTo16(const float* sPtr, D* dPtr, uint32_t rows, uint32_t cols,
                      uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                      int32_t sPlaneStep, int32_t dPlaneStep,
                      uint32_t maxValue) {
  fk_sse2_denormal_guard guard;
  const __m128 scale = _mm_set1_ps(float(maxValue));
  const __m128 top = _mm_set1_ps(65535.0f);
  // Eight 16-bit results fill one aligned store, so each group consumes two registers of four
  // floats.
  VectorRows<8>(sPtr, dPtr, rows, cols, planes, sRowStep, dRowStep, sPlaneStep,
                dPlaneStep, [scale, top](const float* s, D* d) {
                  Narrow8Floats<Signed>(s, d, scale, top);
                });
}

}  // namespace

// Replaces entries of a suite that AddPipeBufferKernels has filled. Convert16UnsignedTo8Dither and
// ConvertFloatTo8Dither are not set here and keep their portable forms, so running this on an
// unfilled suite would leave those two unset.
void AddPipeBufferKernelsSSE2(fk_kernel_suite& suite) {
  suite.Map16Row = LookupRowSSE2<false, uint16_t>;
  suite.LookupTable16 = LookupRowSSE2<true, int16_t>;
  suite.FlipSign16 = FlipSign16;
  suite.Convert8To16Signed = Convert8To16<true, int16_t>;
  suite.Convert8To16Unsigned = Convert8To16<false, uint16_t>;
  suite.Convert16SignedTo8 = Convert16To8<true, int16_t>;
  suite.Convert16UnsignedTo8 = Convert16To8<false, uint16_t>;
  suite.Convert16SignedTo8Dither = Convert16SignedTo8Dither;
  suite.Convert8ToFloat = Convert8ToFloat;
  suite.Convert16SignedToFloat = Convert16ToFloat<true, int16_t>;
  suite.Convert16UnsignedToFloat = Convert16ToFloat<false, uint16_t>;
  suite.ConvertFloatTo8 = ConvertFloatTo8;
  suite.ConvertFloatTo16Signed = ConvertFloatTo16<true, int16_t>;
  suite.ConvertFloatTo16Unsigned = ConvertFloatTo16<false, uint16_t>;
}
