// Running medians: an ascending window of 2r + 1 samples updated by one
// insertion and one removal per output, instead of a sort per window.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "fk/noise/fk_filter_kernels.h"

namespace fk_filter_kernels {

namespace {

// The largest int16_t value, so free slots sort to the top of the window.
constexpr int16_t kSentinel = 32767;

// Windows of a capacity fixed at compile time, so the short ones unroll.
template <uint32_t C>
inline void WindowInsert(int16_t* w, int16_t v) {
  // The shift below drops whatever the top slot holds, so that slot must be free on entry.
  uint32_t pos = 0;
  while (pos < C - 1 && w[pos] <= v) ++pos;
  for (uint32_t j = C - 1; j > pos; --j) w[j] = w[j - 1];
  w[pos] = v;
}

template <uint32_t C>
inline void WindowRemove(int16_t* w, int16_t v) {
  // Finds the first slot not below `v`, closes the gap and frees the top slot for the next
  // insertion.
  uint32_t pos = 0;
  while (pos < C - 1 && w[pos] < v) ++pos;
  for (uint32_t j = pos; j + 1 < C; ++j) w[j] = w[j + 1];
  w[C - 1] = kSentinel;
}

// One running median along a line of `count` outputs whose samples lie
// `step` apart; `s` addresses the first output's sample.
template <uint32_t C, void (*Insert)(int16_t*, int16_t),
          void (*Remove)(int16_t*, int16_t)>
void MedianLine(const int16_t* s, int16_t* d, uint32_t count, ptrdiff_t step,
                ptrdiff_t dStep, uint32_t r) {
  // C may exceed 2r + 1; the spare slots hold sentinels above the samples, so w[r] is still the
  // median. With r 3 and C 15, seven samples lie below eight sentinels and w[3] is the fourth of
  // them.
  int16_t w[C];
  std::fill(w, w + C, kSentinel);
  const ptrdiff_t ir = ptrdiff_t(r);
  // Loads the first 2r samples, so each output needs just one more. The line must be readable r
  // samples beyond both ends.
  for (ptrdiff_t k = -ir; k < ir; ++k) Insert(w, s[k * step]);
  for (uint32_t x = 0; x < count; ++x) {
    const int16_t* c = s + ptrdiff_t(x) * step;
    Insert(w, c[ir * step]);
    d[ptrdiff_t(x) * dStep] = w[r];
    Remove(w, c[-ir * step]);
    w[C - 1] = kSentinel;
  }
}

using LineFn = void (*)(const int16_t*, int16_t*, uint32_t, ptrdiff_t,
                        ptrdiff_t, uint32_t);

// Picks the smallest capacity that holds 2r + 1 samples: r 7 fills 15 slots, while r 12 needs 25
// and takes 31. The radius must not exceed 15.
LineFn LineFor(uint32_t r) {
  if (r <= 2) return MedianLine<5, WindowInsert<5>, WindowRemove<5>>;
  if (r <= 7) return MedianLine<15, WindowInsert<15>, WindowRemove<15>>;
  if (r <= 11) return MedianLine<23, WindowInsert<23>, WindowRemove<23>>;
  return MedianLine<31, SortedWindow31Insert, SortedWindow31Remove>;
}

}  // namespace

void SortedWindow31Insert(int16_t* w, int16_t v) {
  // Halve the run by its middle slot down to four, then place directly.
  uint32_t lo = 0, n = 31;
  // The insertion point stays within lo to lo + n. From 31 slots, the first test reads w[15] and
  // leaves either the upper 15 or the lower 16.
  while (n > 4) {
    const uint32_t half = (n + 1) / 2;
    if (w[lo + half - 1] <= v) {
      lo += half;
      n -= half;
    } else {
      n = half;
    }
  }
  // The scan may run to lo + n, since every slot in the run can be at or below `v`, but stops at
  // 30, the free slot.
  uint32_t pos = lo;
  while (pos < lo + n && pos < 30 && w[pos] <= v) ++pos;
  std::memmove(w + pos + 1, w + pos, (30 - pos) * sizeof(int16_t));
  w[pos] = v;
}

void SortedWindow31Remove(int16_t* w, int16_t v) {
  uint32_t lo = 0, n = 31;
  while (n > 4) {
    const uint32_t half = (n + 1) / 2;
    // Strictly less, so the search ends on the lowest of equal samples; the insertion search uses
    // <= and ends above them.
    if (w[lo + half - 1] < v) {
      lo += half;
      n -= half;
    } else {
      n = half;
    }
  }
  uint32_t pos = lo;
  while (pos < lo + n - 1 && w[pos] < v) ++pos;
  std::memmove(w + pos, w + pos + 1, (30 - pos) * sizeof(int16_t));
  w[30] = kSentinel;
}

void MedianHorizontal16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        uint32_t radius) {
  const LineFn line = LineFor(radius);
  for (uint32_t y = 0; y < rows; ++y)
    line(sPtr + ptrdiff_t(y) * sRowStep, dPtr + ptrdiff_t(y) * dRowStep, cols,
         1, 1, radius);
}

// Runs each column as one line, with the row steps as strides, so the window slides down without
// being rebuilt.
void MedianVertical16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                      uint32_t radius) {
  const LineFn line = LineFor(radius);
  for (uint32_t x = 0; x < cols; ++x)
    line(sPtr + x, dPtr + x, rows, sRowStep, dRowStep, radius);
}

void LimitChange16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   uint32_t limit) {
  // 65535 is the widest gap between two int16_t values, so a larger limit changes nothing and the
  // cap keeps the sums within int32_t.
  const int32_t l = int32_t(std::min<uint32_t>(limit, 65535));
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      const int32_t sv = s[x];
      const int32_t m = d[x];
      // The result lies between m and sv, so the cast back cannot overflow. With sv 100 and l 20,
      // 70 becomes 80.
      d[x] = int16_t(m < sv ? std::max(m, sv - l) : std::min(m, sv + l));
    }
  }
}

}  // namespace fk_filter_kernels
