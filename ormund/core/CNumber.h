// The framework's number: one double, as sliders, scroll bars and number
// fields keep their values and as value messages carry them. Comparisons
// are those of the doubles, so a NaN is unequal to everything and never
// less; ClampNumber keeps a value inside a range the way the value models
// normalise.
#pragma once

#include <cstdint>

namespace Ormund {

struct CNumber {
  double fValue = 0;

  constexpr CNumber() = default;
  constexpr CNumber(double value) : fValue(value) {}
  static constexpr CNumber ConstructFromInt(int32_t n) { return CNumber(double(n)); }
  // The marker of "no number yet": the smallest 32-bit integer.
  static constexpr CNumber NoValue() { return CNumber(-2147483648.0); }

  // Halves go away from zero; values no 32-bit integer holds (and NaN) give
  // the machine's own 0x80000000.
  [[nodiscard]] int32_t RoundToInt() const;
  [[nodiscard]] bool IsNoValue() const { return fValue == NoValue().fValue; }

  friend constexpr bool operator==(CNumber a, CNumber b) { return a.fValue == b.fValue; }
  friend constexpr bool operator!=(CNumber a, CNumber b) { return a.fValue != b.fValue; }
  friend constexpr bool operator<(CNumber a, CNumber b) { return a.fValue < b.fValue; }
  friend constexpr bool operator<=(CNumber a, CNumber b) { return a.fValue <= b.fValue; }
  friend constexpr bool operator>(CNumber a, CNumber b) { return a.fValue > b.fValue; }
  friend constexpr bool operator>=(CNumber a, CNumber b) { return a.fValue >= b.fValue; }

  friend constexpr CNumber operator+(CNumber a, CNumber b) { return a.fValue + b.fValue; }
  friend constexpr CNumber operator-(CNumber a, CNumber b) { return a.fValue - b.fValue; }
  constexpr CNumber operator-() const { return -fValue; }
  constexpr CNumber& operator+=(CNumber b) { return fValue += b.fValue, *this; }
  constexpr CNumber& operator-=(CNumber b) { return fValue -= b.fValue, *this; }
  [[nodiscard]] constexpr CNumber Abs() const { return fValue < 0 ? -fValue : fValue; }
};

// The value when it lies in [minimum, maximum]; else the maximum when the
// value is at least the minimum; else the minimum (a NaN becomes the
// minimum).
[[nodiscard]] constexpr CNumber ClampNumber(CNumber value, CNumber minimum, CNumber maximum) {
  if (value >= minimum) return value <= maximum ? value : maximum;
  return minimum;
}

}  // namespace Ormund
