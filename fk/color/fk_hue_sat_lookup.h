// The table step shared by the portable and SSE2 hue/saturation kernels:
// one pixel's hue, saturation and value to the interpolated modifiers of
// an expanded table (each slice's first hue row repeated after its last,
// four floats per entry).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fk_hue_sat {

struct modifiers {
  float hueShift;  // sextants
  float satScale;
  float valScale;
};

// x limited to [low, high]; a NaN gives low.
inline float Pin(float x, float low, float high) {
  return x > low ? (x < high ? x : high) : low;
}

// The lookup stays inside the table: a pixel with a negative component
// (saturation above 1, as denoised data near the gamut's edge has) or a
// value past the last slice takes the last column or slice as it is;
// interpolating on beyond it would turn small noise into large shifts.
inline modifiers Lookup(float h, float s, float v, const float* table,
                        uint32_t hueDivisions, uint32_t satDivisions,
                        uint32_t valDivisions, float encodeScale, bool threeD) {
  const float hueScale =
      hueDivisions == 1 ? 0.0f : float(hueDivisions) * (1.0f / 6.0f);
  const float satScale = float(satDivisions - 1);
  const float hs = Pin(h * hueScale, 0.0f, float(hueDivisions));
  const int32_t ih = std::min(int32_t(hs), int32_t(hueDivisions) - 1);
  const float fh = hs - float(ih);
  const float ss = Pin(s, 0.0f, 1.0f) * satScale;
  const int32_t is = std::min(int32_t(ss), int32_t(satDivisions) - 2);
  const float fs = ss - float(is);
  const ptrdiff_t rowStride = ptrdiff_t(satDivisions) * 4;
  const ptrdiff_t sliceStride = ptrdiff_t(hueDivisions + 1) * rowStride;
  const float* e0 = table + ih * rowStride + is * 4;
  float fv = 0.0f;
  if (threeD) {
    const float valScale = float(valDivisions - 1);
    const float vs = Pin(v * encodeScale, 0.0f, 1.0f) * valScale;
    const int32_t iv =
        valDivisions < 2 ? 0 : std::min(int32_t(vs), int32_t(valDivisions) - 2);
    fv = vs - float(iv);
    e0 += iv * sliceStride;
  }
  float mod[3];
  for (int k = 0; k < 3; ++k) {
    // Hue first, then value, for the two saturation columns.
    float col[2];
    for (int j = 0; j < 2; ++j) {
      const float* e = e0 + j * 4 + k;
      float x = e[0] + fh * (e[rowStride] - e[0]);
      if (threeD && valDivisions > 1) {
        const float* n = e + sliceStride;
        const float y = n[0] + fh * (n[rowStride] - n[0]);
        x = x + fv * (y - x);
      }
      col[j] = x;
    }
    mod[k] = col[0] + fs * (col[1] - col[0]);
  }
  return {mod[0], mod[1], mod[2]};
}

}  // namespace fk_hue_sat
