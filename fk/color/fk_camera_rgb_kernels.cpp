// Portable camera-to-RGB kernels: white-balance multipliers, the camera
// matrix and, when the exposure leaves headroom or the sensor clips early,
// the highlight reconstruction. The 16-bit form is the fixed-point image
// of the float form.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fk/color/fk_color_kernels.h"

namespace {

// 65535 x 32768: the largest value, in 1/65535 units, that a Q15 scale can
// lift back to full scale.
constexpr int64_t kScaleLimitNumerator = 2147450880;

// Weights of the headroom estimate for N channels: w(x) is one over the
// number of channels that can still reach x. Edge 0 is the clip, edge 1
// full scale, the others the multipliers from the smallest up.
template <int N>
struct HeadroomWeights;
// The integer weights are the fractions 1/3, 1/2 and 1 over the common denominator 6, so a sum of
// bands stays exact and is divided once, by kUnits, at the end.
template <>
struct HeadroomWeights<3> {
  static constexpr int64_t kUnits = 6;
  static constexpr int64_t kInt[3] = {2, 3, 6};
  static constexpr float kFloat[3] = {1.0f / 3.0f, 0.5f, 1.0f};
};
// Here the denominator is 12, giving 1/4, 1/3, 1/2 and 1.
template <>
struct HeadroomWeights<4> {
  static constexpr int64_t kUnits = 12;
  static constexpr int64_t kInt[4] = {3, 4, 6, 12};
  static constexpr float kFloat[4] = {0.25f, 1.0f / 3.0f, 0.5f, 1.0f};
};

inline int64_t Clamp16Range(int64_t v) {
  return v < 0 ? 0 : v > 65535 ? 65535 : v;
}

// The direct path (no headroom, no early clip) with the multipliers and the
// matrix held in locals and the channels as scalars: the general loop's
// arrays and std::min's references keep every value in memory, which the
// sanitized build checks at each access.
template <int N>
void CameraToRGB16Direct(const int16_t* const* src, int16_t* const* dst,
                         uint32_t rows, uint32_t cols, int32_t sRowStep,
                         int32_t dRowStep, const uint32_t* mult,
                         const int32_t* m, uint32_t shift) {
  static_assert(N == 3 || N == 4);
  // Half of the final divisor, so the shift rounds to nearest. The shift must be at least 1.
  const int64_t round = int64_t(1) << (shift - 1);
  // Channels below the last are multiplied and held to full scale; the
  // last is taken as it is.
  const int64_t k0 = mult[0], k1 = mult[1], k2 = N == 4 ? mult[2] : 0;
  // The matrix is stored by rows of N coefficients, so row i starts at m[i * N]. With three
  // channels the fourth column is zero and unused.
  const int64_t m00 = m[0], m01 = m[1], m02 = m[2], m03 = N == 4 ? m[3] : 0;
  const int64_t m10 = m[N], m11 = m[N + 1], m12 = m[N + 2],
                m13 = N == 4 ? m[N + 3] : 0;
  const int64_t m20 = m[2 * N], m21 = m[2 * N + 1], m22 = m[2 * N + 2],
                m23 = N == 4 ? m[2 * N + 3] : 0;
  const int16_t* const s0 = src[0];
  const int16_t* const s1 = src[1];
  const int16_t* const s2 = src[2];
  const int16_t* const s3 = N == 4 ? src[3] : nullptr;
  int16_t* const o0 = dst[0];
  int16_t* const o1 = dst[1];
  int16_t* const o2 = dst[2];
  // The multipliers have 12 fraction bits, so 4096 is 1.0 and 2048 is the rounding half. A
  // multiplier of 8192 takes 40000 to 80000, which is held to 65535.
  auto scaled = [](int64_t k, int64_t u) {
    const int64_t v = (k * u + 2048) >> 12;
    return v < 65535 ? v : 65535;
  };
  for (uint32_t r = 0; r < rows; ++r) {
    // Widened before multiplying, so that a large image does not overflow 32 bits; the steps are
    // signed and may run backwards.
    const ptrdiff_t so = ptrdiff_t(r) * sRowStep;
    const ptrdiff_t d0 = ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      // Samples are stored with an offset: -32768 stands for 0 and 32767 for 65535. The offset is
      // removed before the arithmetic and put back on writing.
      const int64_t u0 = int64_t(s0[so + c]) + 32768;
      const int64_t u1 = int64_t(s1[so + c]) + 32768;
      const int64_t u2 = int64_t(s2[so + c]) + 32768;
      int64_t v0, v1, v2, v3 = 0;
      v0 = scaled(k0, u0);
      v1 = scaled(k1, u1);
      if constexpr (N == 4) {
        v2 = scaled(k2, u2);
        v3 = int64_t(s3[so + c]) + 32768;
      } else {
        v2 = u2;
      }
      int64_t sum0 = round + m00 * v0 + m01 * v1 + m02 * v2;
      int64_t sum1 = round + m10 * v0 + m11 * v1 + m12 * v2;
      int64_t sum2 = round + m20 * v0 + m21 * v1 + m22 * v2;
      if constexpr (N == 4) {
        sum0 += m03 * v3;
        sum1 += m13 * v3;
        sum2 += m23 * v3;
      }
      // A negative sum stays negative through the shift and becomes 0 in the clamp, so subtracting
      // 32768 always fits in 16 bits.
      o0[d0 + c] = int16_t(Clamp16Range(sum0 >> shift) - 32768);
      o1[d0 + c] = int16_t(Clamp16Range(sum1 >> shift) - 32768);
      o2[d0 + c] = int16_t(Clamp16Range(sum2 >> shift) - 32768);
    }
  }
}

template <int N>
void CameraToRGB16(const int16_t* const* src, int16_t* const* dst,
                   uint32_t rows, uint32_t cols, int32_t sRowStep,
                   int32_t dRowStep, const uint32_t* mult, uint32_t clip,
                   uint32_t scale, const int32_t* m, uint32_t shift) {
  // A scale of 32768 is 1.0 in 15 fraction bits. With that and a full-range clip there is nothing
  // to reconstruct, and the shorter loop is enough.
  const bool direct = scale == 32768 && clip == 65535;
  if (direct)
    return CameraToRGB16Direct<N>(src, dst, rows, cols, sRowStep, dRowStep,
                                  mult, m, shift);
  const int64_t round = int64_t(1) << (shift - 1);
  // The value that scaling brings to full scale: a scale of 16384, one half, gives 131070. A zero
  // scale would divide by zero, so it gets 0.
  const int64_t limit = scale ? kScaleLimitNumerator / scale : 0;
  // Edges of the headroom weights: clip, full scale, then the reach of
  // each multiplied channel from the smallest multiplier up.
  int64_t edge[N + 1];
  edge[0] = clip;
  edge[1] = 65535;
  // Reads the multipliers from the back, so they must come in falling order, the largest first,
  // for the edges to rise. The largest gives no edge because the last band is open at the top.
  for (int j = 2; j < N; ++j)
    edge[j] =
        std::min<int64_t>(limit, (int64_t(mult[N - j]) * 65535 + 2048) >> 12);
  // The headroom gain, scale over clip, in 15 fraction bits; a zero clip yields no gain.
  const int64_t k = clip ? int64_t(scale) * 32768 / clip : 0;
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t so = ptrdiff_t(r) * sRowStep;
    const ptrdiff_t d0 = ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      int64_t v[N];
      for (int j = 0; j < N; ++j) {
        const int64_t u = int64_t(src[j][so + c]) + 32768;
        // Unlike the direct path, this does not hold the product to full scale, since the part
        // above it is what the headroom estimate measures.
        v[j] = j < N - 1 ? (int64_t(mult[j]) * u + 2048) >> 12 : u;
      }
      int64_t out[3];
      bool clipped = false;
      int64_t e = 0;
      int64_t lim[N];
      for (int j = 0; j < N; ++j) {
        clipped |= v[j] > int64_t(clip);
        lim[j] = std::min<int64_t>(v[j], clip);
        const int64_t top = std::min(v[j], limit);
        // Splits each channel's value above the clip into bands between edges, each with its own
        // weight. With three channels, clip 65535, an edge at 98303 and a limit above 100000, a
        // value of 100000 adds 32768 x 3 and 1697 x 6, in all 108486, or 18081 after division by
        // 6.
        for (int s = 0; s < N; ++s) {
          const int64_t hi = s + 1 < N ? std::min(top, edge[s + 1]) : top;
          e += HeadroomWeights<N>::kInt[s] * std::max<int64_t>(0, hi - edge[s]);
        }
      }
      const int64_t units = HeadroomWeights<N>::kUnits;
      e = (e + units / 2) / units;
      // Brighter highlights get a larger boost. For scale 16384 and clip 65535, k is 8192; an e of
      // 32768 adds 8192, so the boost is 24576, or 0.75.
      const int64_t boost = int64_t(scale) + ((k * e + 16384) >> 15);
      for (int i = 0; i < 3; ++i) {
        int64_t sum = round;
        for (int j = 0; j < N; ++j) sum += int64_t(m[i * N + j]) * lim[j];
        const int64_t row = sum >> shift;
        // The matrix can push a row past the clip even when no channel was, and such a pixel needs
        // the correction below as well.
        clipped |= row > int64_t(clip);
        const int64_t held = std::clamp<int64_t>(row, 0, clip);
        out[i] = std::min<int64_t>(65535, (held * boost + 16384) >> 15);
      }
      if (clipped) {
        // The target is the colour the matrix gives without the clip, with the multiplied channels
        // held to twice full scale.
        int64_t target[3];
        for (int i = 0; i < 3; ++i) {
          int64_t sum = round;
          for (int j = 0; j < N; ++j) {
            const int64_t t =
                j < N - 1 ? std::min<int64_t>(v[j], 131070) : v[j];
            sum += int64_t(m[i * N + j]) * t;
          }
          // Limiting the row before scaling keeps the target within 65535.
          const int64_t row = std::min(sum >> shift, limit);
          target[i] = row <= 0 ? 0 : (int64_t(scale) * row + 16384) >> 15;
        }
        // Taken before the loop, which changes the outputs it is measured from. An output only
        // rises, by no more than the spread: from 60000, 50000 and 40000 the spread is 20000, so a
        // third target of 45000 is reached, while one of 65000 stops at 60000. A neutral pixel has
        // no spread and stays neutral.
        const int64_t spread = std::max({out[0], out[1], out[2]}) -
                               std::min({out[0], out[1], out[2]});
        for (int i = 0; i < 3; ++i)
          if (out[i] < target[i])
            out[i] = std::min({out[i] + spread, int64_t(65535), target[i]});
      }
      // Written only after the pixel's channels have all been read.
      for (int i = 0; i < 3; ++i) dst[i][d0 + c] = int16_t(out[i] - 32768);
    }
  }
}

template <int N>
void CameraToRGB32(const float* const* src, float* const* dst, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   const float* mult, float clip, float scale, const float* m) {
  const bool direct = scale == 1.0f && clip == 1.0f;
  // Scale and clip are both divisors in this form, so they must be nonzero.
  const float limit = 1.0f / scale;
  float edge[N + 1];
  edge[0] = clip;
  edge[1] = 1.0f;
  // These edges need no cap at the limit, because each value is held to it before the bands are
  // measured.
  for (int j = 2; j < N; ++j) edge[j] = mult[N - j];
  const float gain = scale / clip;
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t so = ptrdiff_t(r) * sRowStep;
    const ptrdiff_t d0 = ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      float v[N];
      for (int j = 0; j < N; ++j) {
        const float s = src[j][so + c];
        v[j] = j < N - 1 ? mult[j] * s : s;
      }
      float out[3];
      if (direct) {
        // The last channel is not capped here, as in the 16-bit form.
        for (int j = 0; j < N - 1; ++j) v[j] = std::min(v[j], 1.0f);
        for (int i = 0; i < 3; ++i) {
          float sum = 0.0f;
          for (int j = 0; j < N; ++j) sum += m[i * N + j] * v[j];
          out[i] = std::clamp(sum, 0.0f, 1.0f);
        }
      } else {
        bool clipped = false;
        float e = 0.0f;
        float lim[N];
        for (int j = 0; j < N; ++j) {
          clipped |= v[j] > clip;
          lim[j] = std::min(v[j], clip);
          const float top = std::min(v[j], limit);
          for (int s = 0; s < N; ++s) {
            const float hi = s + 1 < N ? std::min(top, edge[s + 1]) : top;
            e += HeadroomWeights<N>::kFloat[s] * std::max(0.0f, hi - edge[s]);
          }
        }
        // The same rule in plain units: scale 0.5, clip 1 and an estimate of 0.5 give 0.75.
        const float boost = scale + gain * e;
        for (int i = 0; i < 3; ++i) {
          float sum = 0.0f;
          for (int j = 0; j < N; ++j) sum += m[i * N + j] * lim[j];
          clipped |= sum > clip;
          out[i] = std::min(1.0f, boost * std::clamp(sum, 0.0f, clip));
        }
        if (clipped) {
          float target[3];
          for (int i = 0; i < 3; ++i) {
            float sum = 0.0f;
            for (int j = 0; j < N; ++j)
              sum += m[i * N + j] * (j < N - 1 ? std::min(v[j], 2.0f) : v[j]);
            // A negative target needs no clamp, since it cannot exceed an output that is at least
            // 0.
            target[i] = scale * sum;
          }
          const float spread = std::max({out[0], out[1], out[2]}) -
                               std::min({out[0], out[1], out[2]});
          for (int i = 0; i < 3; ++i)
            if (out[i] < target[i])
              out[i] = std::min({out[i] + spread, 1.0f, target[i]});
        }
      }
      for (int i = 0; i < 3; ++i) dst[i][d0 + c] = out[i];
    }
  }
}

}  // namespace

namespace fk_color_kernels {

// Expects two multipliers, for the first two channels, and nine matrix coefficients.
void ABCToRGB16(const int16_t* const* src, int16_t* const* dst, uint32_t rows,
                uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                const uint32_t* mult, uint32_t clip, uint32_t scale,
                const int32_t* matrix, uint32_t shift) {
  CameraToRGB16<3>(src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale,
                   matrix, shift);
}

// Expects three multipliers and twelve coefficients, four to a row.
void ABCDToRGB16(const int16_t* const* src, int16_t* const* dst, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                 const uint32_t* mult, uint32_t clip, uint32_t scale,
                 const int32_t* matrix, uint32_t shift) {
  CameraToRGB16<4>(src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale,
                   matrix, shift);
}

// Samples carry no offset here, and full scale is 1.0.
void ABCToRGB32(const float* const* src, float* const* dst, uint32_t rows,
                uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                const float* mult, float clip, float scale,
                const float* matrix) {
  CameraToRGB32<3>(src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale,
                   matrix);
}

// The multipliers must fall in order here too, as the band edges are built from them.
void ABCDToRGB32(const float* const* src, float* const* dst, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                 const float* mult, float clip, float scale,
                 const float* matrix) {
  CameraToRGB32<4>(src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale,
                   matrix);
}

}  // namespace fk_color_kernels
