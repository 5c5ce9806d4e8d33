// The number conversions between sample encodings that every layout, input
// and output kernel shares (8-bit, 15-bit with 32768 as 1.0, full-range
// 16-bit, float, and the Lab and XYZ 15-bit forms), and the dither number
// generator of the dithered 15-to-8 reductions.
#pragma once

#include <cstdint>
#include <cstring>

namespace chrel {

// 15-bit words with the top bit set count as 1.0.
inline uint32_t Limit15(uint32_t v) { return v < 32768 ? v : 32768; }

inline uint32_t Widen8To15(uint32_t v) { return (v * 257 + 1) >> 1; }

inline uint32_t Round15To8(uint32_t v) {
  return (Limit15(v) * 255 + 16384) >> 15;
}

// `r` is a 15-bit dither number. The ends are exact so that black and white
// never pick up noise.
inline uint32_t Dither15To8(uint32_t v, uint32_t r) {
  if (v <= 64) return 0;
  if (v <= 127) return (v * 510 + r - 32640) >> 15;
  if (v <= 32640) return (v * 255 + r) >> 15;
  if (v <= 32703) return (v * 510 + r - 8323200) >> 15;
  return 255;
}

inline uint32_t RoundLabAB15To8(uint32_t v) {
  return v > 32703 ? 255 : (v + 64) >> 7;
}

// `s` is a fresh dither number; only its low 7 bits count.
inline uint32_t DitherLabAB15To8(uint32_t v, uint32_t s) {
  const uint32_t r = (v + (s & 127)) >> 7;
  return r < 255 ? r : 255;
}

inline uint32_t WidenLabAB8To15(uint32_t v) { return v * 128; }

// 0 for anything not above 0, NaN included; 1 above 1.
inline float Clamp01(float x) {
  return x > 0.0f ? (x > 1.0f ? 1.0f : x) : 0.0f;
}

inline uint32_t RoundFloatTo8(float x) {
  return uint32_t(Clamp01(x) * 255.0f + 0.5f);
}
inline uint32_t RoundFloatTo15(float x) {
  return uint32_t(Clamp01(x) * 32768.0f + 0.5f);
}
inline uint32_t DitherFloatTo8(float x, uint32_t r) {
  return Dither15To8(RoundFloatTo15(x), r);
}
inline float Widen8ToFloat(uint32_t v) { return float(v) / 255.0f; }
inline float Widen15ToFloat(uint32_t v) { return float(Limit15(v)) / 32768.0f; }

// The main road's "XRGB" <-> "PRGB": plain scaling, rounded down.
inline uint32_t Scale15To16(uint32_t v) { return (v * 65535) >> 15; }
inline uint32_t Scale16To15(uint32_t v) { return v * 32768 / 65535; }

// The 16-bit samples of the colour records "CS01" to "CS08".
inline uint32_t Round15To16(uint32_t v) {
  return (Limit15(v) * 65535 + 16384) >> 15;
}
inline uint32_t Round16To15(uint32_t v) { return (v * 32768 + 32767) / 65535; }

// XYZ 15-bit reaches 65535/32768.
inline constexpr float kXYZ15Max = 65535.0f / 32768.0f;
inline uint32_t RoundXYZFloatTo15(float x) {
  const float limited = x > 0.0f ? (x > kXYZ15Max ? kXYZ15Max : x) : 0.0f;
  return uint32_t(limited * 32768.0f + 0.5f);
}
inline float WidenXYZ15ToFloat(uint32_t v) { return float(v) / 32768.0f; }

// The minimal standard generator: state = 16807 * state mod (2^31 - 1), by
// Schrage's method so that nothing overflows 32 bits.
inline uint32_t NextDitherState(uint32_t state) {
  const int32_t s = int32_t(state);
  int32_t t = 16807 * (s % 127773) - 2836 * (s / 127773);
  if (t < 0) t += 2147483647;
  return uint32_t(t);
}

// A dithering kernel's copy of the state: read once at the start of the
// call and stored back once at its end.
class DitherSource {
 public:
  explicit DitherSource(uint32_t* state) : fState(state), fValue(*state) {}
  ~DitherSource() { *fState = fValue; }
  DitherSource(const DitherSource&) = delete;
  DitherSource& operator=(const DitherSource&) = delete;
  // The next 15-bit dither number.
  uint32_t Next() {
    fValue = NextDitherState(fValue);
    return fValue & 32767;
  }

 private:
  uint32_t* fState;
  uint32_t fValue;
};

// Unaligned loads and stores of the samples of a pixel.
inline uint32_t Load16(const uint8_t* p, int k) {
  uint16_t v;
  std::memcpy(&v, p + 2 * k, 2);
  return v;
}
inline void Store16(uint8_t* p, int k, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p + 2 * k, &w, 2);
}
inline float LoadFloat(const uint8_t* p, int k) {
  float v;
  std::memcpy(&v, p + 4 * k, 4);
  return v;
}
inline void StoreFloat(uint8_t* p, int k, float v) {
  std::memcpy(p + 4 * k, &v, 4);
}

}  // namespace chrel
