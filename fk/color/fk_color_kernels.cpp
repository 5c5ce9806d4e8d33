// Portable colour-table, tone and colour-space kernels, and the entry that
// puts every colour and tone kernel's portable form into a kernel table.
#include "fk/color/fk_color_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dng/base/dng_utils.h"
#include "fk/color/fk_hue_sat_lookup.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

inline int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

// Shifts each sample from -32768..32767 to an index in 0..65535, so the table needs 65536 entries:
// -32768 reads entry 0 and 0 reads entry 32768. The entry is shifted back the same way and
// replaces the sample.
void TableRows(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
               const uint16_t* table) {
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* row = p + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c)
      row[c] = int16_t(int32_t(table[row[c] + 32768]) - 32768);
  }
}

inline void MapPixel(float& r, float& g, float& b, const float* table,
                     uint32_t hueDivisions, uint32_t satDivisions,
                     uint32_t valDivisions, float encodeScale, bool threeD) {
  float h, s, v;
  RGBToHueSatVal(r, g, b, h, s, v);
  const fk_hue_sat::modifiers mod =
      fk_hue_sat::Lookup(h, s, v, table, hueDivisions, satDivisions,
                         valDivisions, encodeScale, threeD);
  // The shifted hue is passed on without wrapping, while saturation and value are capped at 1 but
  // have no lower limit here.
  h += mod.hueShift;
  s = std::min(s * mod.satScale, 1.0f);
  v = std::min(v * mod.valScale, 1.0f);
  HueSatValToRGB(h, s, v, r, g, b);
}

// ThreeD is a template parameter, so each form gets its own loop with the choice fixed at compile
// time. The three planes share one row step and are changed in place.
template <bool ThreeD>
void HueSatMap(float* p0, float* p1, float* p2, uint32_t rows, uint32_t cols,
               int32_t rowStep, const float* table, uint32_t hueDivisions,
               uint32_t satDivisions, uint32_t valDivisions,
               float encodeScale) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c)
      MapPixel(p0[o + c], p1[o + c], p2[o + c], table, hueDivisions,
               satDivisions, valDivisions, encodeScale, ThreeD);
  }
}

}  // namespace

namespace fk_color_kernels {

void HueSatMap2D(float* p0, float* p1, float* p2, uint32_t rows, uint32_t cols,
                 int32_t rowStep, const float* table, uint32_t hueDivisions,
                 uint32_t satDivisions) {
  HueSatMap<false>(p0, p1, p2, rows, cols, rowStep, table, hueDivisions,
                   satDivisions, 1, 1.0f);
}

void HueSatMap3D(float* p0, float* p1, float* p2, uint32_t rows, uint32_t cols,
                 int32_t rowStep, const float* table, uint32_t hueDivisions,
                 uint32_t satDivisions, uint32_t valDivisions,
                 float encodeScale) {
  HueSatMap<true>(p0, p1, p2, rows, cols, rowStep, table, hueDivisions,
                  satDivisions, valDivisions, encodeScale);
}

// Does the same lookup as ApplyTable16Rows; both go through TableRows, so a change there reaches
// both suite entries.
void RampTable16(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                 const uint16_t* table) {
  TableRows(p, rows, cols, rowStep, table);
}

void ApplyTable16Rows(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                      const uint16_t* table) {
  TableRows(p, rows, cols, rowStep, table);
}

// Sends the largest and smallest channels through the curve and places the middle one between them
// at its old relative position, so a rising curve leaves the pixel's hue as it was, up to
// rounding.
void RGBTone16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
               uint32_t cols, int32_t rowStep, const uint16_t* table) {
  // The channels are scalars and picked by index with selects, not an
  // array indexed by the ranks: that array lived in checked memory in the
  // sanitized build.
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* const c0 = p0 + ptrdiff_t(r) * rowStep;
    int16_t* const c1 = p1 + ptrdiff_t(r) * rowStep;
    int16_t* const c2 = p2 + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int32_t u0 = int32_t(c0[c]) + 32768;
      const int32_t u1 = int32_t(c1[c]) + 32768;
      const int32_t u2 = int32_t(c2[c]) + 32768;
      auto at = [=](int k) { return k == 0 ? u0 : k == 1 ? u1 : u2; };
      // Indices of the largest, smallest and middle channel.
      int hi = 0;
      // The tests are strict, so a tie keeps the lower index. hi == lo then happens only when all
      // three channels are equal, and den below is never zero.
      int lo = 0;
      if (u1 > u0) hi = 1;
      if (u1 < u0) lo = 1;
      if (u2 > at(hi)) hi = 2;
      if (u2 < at(lo)) lo = 2;
      if (hi == lo) {
        const int16_t t = int16_t(int32_t(table[u0]) - 32768);
        c0[c] = t;
        c1[c] = t;
        c2[c] = t;
        continue;
      }
      // The three indices add up to 3: hi = 1 and lo = 0 leave 2.
      const int mid = 3 - hi - lo;
      const int32_t uHi = at(hi), uLo = at(lo), uMid = at(mid);
      const int32_t tHi = table[uHi];
      const int32_t tLo = table[uLo];
      const int64_t den = uHi - uLo;
      // Needs 64 bits, as both factors can reach 65535. For T[lo] = 1000, T[hi] = 2001, den = 4
      // and uMid - uLo = 2, num is 2002 and q is 2004 / 4 = 501, so the middle becomes 1501.
      const int64_t num = int64_t(tHi - tLo) * (uMid - uLo);
      // Rounded half away from T[lo], for rising and falling curves alike.
      const int64_t q = (num + (num < 0 ? -den / 2 : den / 2)) / den;
      const int16_t oHi = int16_t(tHi - 32768);
      const int16_t oLo = int16_t(tLo - 32768);
      const int16_t oMid = int16_t(tLo + q - 32768);
      auto out = [=](int k) { return k == hi ? oHi : k == lo ? oLo : oMid; };
      c0[c] = out(0);
      c1[c] = out(1);
      c2[c] = out(2);
    }
  }
}

void RGBToGray16(const int16_t* s0, const int16_t* s1, const int16_t* s2,
                 int16_t* d, uint32_t rows, uint32_t cols, int32_t sRowStep,
                 int32_t dRowStep, uint32_t w0, uint32_t w1, uint32_t w2) {
  // Samples are stored 32768 below their unsigned value, and the first term restores that for the
  // weighted sum. -536862720 is -32768 * 16384 + 8192: it takes the offset off the result again
  // and adds half a step for rounding. The weights count in 1/16384 and must total at most 16384,
  // because the result is not clamped.
  const int64_t bias = int64_t(w0 + w1 + w2) * 32768 - 536862720;
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t so = ptrdiff_t(r) * sRowStep;
    int16_t* out = d + ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c)
      out[c] = int16_t((int64_t(w0) * s0[so + c] + int64_t(w1) * s1[so + c] +
                        int64_t(w2) * s2[so + c] + bias) >>
                       14);
  }
}

void RGBToYCC16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                uint32_t cols, int32_t rowStep, int32_t kr, int32_t kb) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int64_t R = p0[o + c];
      const int64_t G = p1[o + c];
      const int64_t B = p2[o + c];
      // 729 + 295 = 1024, so Y is a weighted mean of green and red and fits without a clamp; blue
      // has no part in it. The scaled differences can exceed 16 bits and are clamped.
      const int64_t Y = (729 * G + 295 * R + 512) >> 10;
      p0[o + c] = int16_t(Y);
      p1[o + c] = Clamp16((kr * (R - Y) + 2048) >> 12);
      p2[o + c] = Clamp16((kb * (B - Y) + 2048) >> 12);
    }
  }
}

void YCCToRGB16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                uint32_t cols, int32_t rowStep) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int64_t Y = p0[o + c];
      const int64_t Dr = p1[o + c];
      const int64_t Db = p2[o + c];
      // Undoes RGBToYCC16, up to rounding and clamping, when kr is about 2877 (4096 * 4096 / 5832)
      // and kb is 1024. The red and green factors belong together: 295 * 5832 = 729 * 2360, so Dr
      // moves both channels without changing Y.
      p0[o + c] = Clamp16(Y + ((5832 * Dr + 2048) >> 12));
      p1[o + c] = Clamp16(Y + ((2048 - 2360 * Dr) >> 12));
      p2[o + c] = Clamp16(Y + 4 * Db);
    }
  }
}

}  // namespace fk_color_kernels

// Overwrites the entries it names, so faster forms have to be added after this call.
void AddColorKernels(fk_kernel_suite& suite) {
  using namespace fk_color_kernels;
  suite.ABCToRGB16 = ABCToRGB16;
  suite.ABCToRGB32 = ABCToRGB32;
  suite.ABCDToRGB16 = ABCDToRGB16;
  suite.ABCDToRGB32 = ABCDToRGB32;
  suite.HueSatMap2D = HueSatMap2D;
  suite.HueSatMap3D = HueSatMap3D;
  suite.RampTable16 = RampTable16;
  suite.ApplyTable16Rows = ApplyTable16Rows;
  suite.RGBTone16 = RGBTone16;
  suite.RGBToGray16 = RGBToGray16;
  suite.RGBToYCC16 = RGBToYCC16;
  suite.YCCToRGB16 = YCCToRGB16;
}
