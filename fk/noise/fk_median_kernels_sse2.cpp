// SSE2 running medians and change limit. Radii 2 to 12 compute eight
// medians at once with a min/max selection network over the 2r + 1
// samples: Batcher's odd-even merge sort, cut to the comparators that can
// reach the middle output. Other radii go to the portable kernels.
#include <array>
#include <cstddef>

#include "fk/noise/fk_filter_kernels_sse2.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_filter_kernels {

namespace {

struct Comparator {
  uint8_t lo;
  uint8_t hi;
};

// At most the 191 comparators of a 32-input Batcher network.
struct Network {
  std::array<Comparator, 200> c{};
  uint32_t count = 0;
};

constexpr Network MedianNetwork(uint32_t n) {
  Network all;
  // Batcher's odd-even merge sort over 32 wires; wires from n up hold the
  // largest value, so comparators reaching them never swap.
  const uint32_t size = 32;
  for (uint32_t p = 1; p < size; p <<= 1)
    for (uint32_t k = p; k >= 1; k >>= 1) {
      for (uint32_t j = k % p; j + k < size; j += 2 * k)
        for (uint32_t i = 0; i < k && i + j + k < size; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
            const uint32_t a = i + j, b = i + j + k;
            if (b < n) all.c[all.count++] = {uint8_t(a), uint8_t(b)};
          }
      if (k == 1) break;
    }
  // Keep only what the middle wire depends on, walking backwards.
  bool needed[32] = {};
  needed[n / 2] = true;
  bool keep[200] = {};
  for (uint32_t i = all.count; i-- > 0;) {
    const Comparator c = all.c[i];
    if (needed[c.lo] || needed[c.hi]) {
      keep[i] = true;
      needed[c.lo] = needed[c.hi] = true;
    }
  }
  Network cut;
  for (uint32_t i = 0; i < all.count; ++i)
    if (keep[i]) cut.c[cut.count++] = all.c[i];
  return cut;
}

template <uint32_t R>
struct MedianNet {
  static constexpr Network kNet = MedianNetwork(2 * R + 1);
};

template <uint32_t R>
inline __m128i Median8(__m128i* v) {
  constexpr const Network& net = MedianNet<R>::kNet;
  for (uint32_t i = 0; i < net.count; ++i) {
    const Comparator c = net.c[i];
    const __m128i a = v[c.lo];
    v[c.lo] = _mm_min_epi16(a, v[c.hi]);
    v[c.hi] = _mm_max_epi16(a, v[c.hi]);
  }
  return v[R];
}

// Eight medians per step; the window's k-th sample of a group lies
// (k - R) * tap samples from it: tap 1 along rows, the row step down
// columns.
template <uint32_t R, bool kDown>
void Along(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
           int32_t sRowStep, int32_t dRowStep) {
  const ptrdiff_t tap = kDown ? sRowStep : 1;
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    const uint32_t lead = LeadSamples(d);
    s -= lead;
    d -= lead;
    const uint32_t total = lead + cols;
    for (uint32_t x = 0; x < total; x += 8) {
      __m128i v[2 * R + 1];
      for (uint32_t k = 0; k <= 2 * R; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
            s + x + (ptrdiff_t(k) - ptrdiff_t(R)) * tap));
      _mm_store_si128(reinterpret_cast<__m128i*>(d + x), Median8<R>(v));
    }
  }
}

template <uint32_t R>
void Horizontal(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  Along<R, false>(sPtr, dPtr, rows, cols, sRowStep, dRowStep);
}

template <uint32_t R>
void Vertical(const int16_t* sPtr, int16_t* dPtr, uint32_t rows, uint32_t cols,
              int32_t sRowStep, int32_t dRowStep) {
  Along<R, true>(sPtr, dPtr, rows, cols, sRowStep, dRowStep);
}

using AreaFn = void (*)(const int16_t*, int16_t*, uint32_t, uint32_t, int32_t,
                        int32_t);

constexpr AreaFn kHorizontal[13] = {
    nullptr,        nullptr,        Horizontal<2>, Horizontal<3>, Horizontal<4>,
    Horizontal<5>,  Horizontal<6>,  Horizontal<7>, Horizontal<8>, Horizontal<9>,
    Horizontal<10>, Horizontal<11>, Horizontal<12>};
constexpr AreaFn kVertical[13] = {
    nullptr,      nullptr,      Vertical<2>, Vertical<3>, Vertical<4>,
    Vertical<5>,  Vertical<6>,  Vertical<7>, Vertical<8>, Vertical<9>,
    Vertical<10>, Vertical<11>, Vertical<12>};

}  // namespace

void MedianHorizontal16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                            uint32_t radius) {
  if (radius < 2 || radius > 12 || cols == 0)
    return MedianHorizontal16(sPtr, dPtr, rows, cols, sRowStep, dRowStep,
                              radius);
  kHorizontal[radius](sPtr, dPtr, rows, cols, sRowStep, dRowStep);
}

void MedianVertical16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                          uint32_t radius) {
  if (radius < 2 || radius > 12 || cols == 0)
    return MedianVertical16(sPtr, dPtr, rows, cols, sRowStep, dRowStep, radius);
  kVertical[radius](sPtr, dPtr, rows, cols, sRowStep, dRowStep);
}

void LimitChange16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       uint32_t limit) {
  // Past 32767 the saturated bounds would differ from the 32-bit ones.
  if (limit > 32767)
    return LimitChange16(sPtr, dPtr, rows, cols, sRowStep, dRowStep, limit);
  if (cols == 0) return;
  const __m128i l = _mm_set1_epi16(int16_t(limit));
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    const uint32_t lead = LeadSamples(d);
    s -= lead;
    d -= lead;
    const uint32_t total = lead + cols;
    for (uint32_t x = 0; x < total; x += 8) {
      const __m128i sv =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
      const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(d + x));
      // Saturated bounds clamp exactly as the 32-bit ones do.
      const __m128i lo = _mm_subs_epi16(sv, l);
      const __m128i hi = _mm_adds_epi16(sv, l);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + x),
                      _mm_min_epi16(_mm_max_epi16(m, lo), hi));
    }
  }
}

}  // namespace fk_filter_kernels
