// Small numeric helpers that the transforms, the ICC machinery and the
// kernels share: clamping with the engine's tie rule, 16-bit limiting and
// float minimum and maximum.
#pragma once

#include <cstdint>

namespace chrel {

// `value` limited to low..high. The upper bound is applied first, so `low`
// wins when the bounds cross.
template <class T>
constexpr T ChrelClamp(T low, T value, T high) {
  if (value > high) value = high;
  if (value < low) value = low;
  return value;
}

constexpr uint16_t ChrelClampU16(int32_t value) {
  return uint16_t(ChrelClamp<int32_t>(0, value, 0xFFFF));
}

constexpr float ChrelMinFloat(float a, float b) { return b < a ? b : a; }
constexpr float ChrelMaxFloat(float a, float b) { return a < b ? b : a; }

}  // namespace chrel
