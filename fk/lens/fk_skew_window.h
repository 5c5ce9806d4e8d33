// The per-sample arithmetic the skew kernels share in their portable and
// SSE2 forms, so both pick the same window and round the same way: the
// first-tap position walk, its pinning to the allowed windows, and the
// rounding of a 14-bit weighted sum.
#pragma once

#include <cstdint>

namespace skew {

inline int32_t Whole(int64_t x) { return int32_t(x >> 32); }

// (sum + 8192) >> 14, pinned to the signed 16-bit range.
inline int16_t RoundSum(uint32_t sum) {
  const int32_t v = int32_t(sum + 8192u) >> 14;
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Steps a first-tap position and yields each window's start and phase.
// The position advances in unsigned arithmetic: it carries like the 64-bit
// add of the fixed-point format and cannot overflow into undefined values.
class Walker {
 public:
  Walker(int64_t position, int64_t step, int32_t low, int32_t high)
      : fPosition(uint64_t(position)),
        fStep(uint64_t(step)),
        fLow(low),
        fHigh(high) {}

  void Window(int32_t& start, uint32_t& phase) const {
    const int32_t i = Whole(int64_t(fPosition));
    if (i < fLow) {
      start = fLow;
      phase = 0;
    } else if (i > fHigh) {
      start = fHigh;
      phase = 0;
    } else {
      start = i;
      phase = uint32_t(fPosition) >> 25;
    }
  }
  void Next() { fPosition += fStep; }

  // Whether the next n windows need no pinning: positions move linearly,
  // so the first and the last decide.
  bool NextInside(uint32_t n) const {
    if (n == 0) return true;
    const int64_t first = int64_t(fPosition);
    int64_t delta, last;
    // Steps so large that the walk leaves the 64-bit range go the slow way.
    if (__builtin_mul_overflow(int64_t(fStep), int64_t(n - 1), &delta) ||
        __builtin_add_overflow(first, delta, &last))
      return false;
    const int32_t a = Whole(first), b = Whole(last);
    return a >= fLow && a <= fHigh && b >= fLow && b <= fHigh;
  }
  // The window of a position known to be inside.
  void WindowInside(int32_t& start, uint32_t& phase) const {
    start = Whole(int64_t(fPosition));
    phase = uint32_t(fPosition) >> 25;
  }

 private:
  uint64_t fPosition;
  uint64_t fStep;
  int32_t fLow;
  int32_t fHigh;
};

}  // namespace skew
