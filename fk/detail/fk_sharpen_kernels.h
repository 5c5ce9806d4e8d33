// Pixel kernels of capture sharpening, both generations: the fixed-point
// unsharp step, the final combination of the current process (halo limit,
// edge mask, shadow and highlight protection, colour-keeping ratio), the
// edge mask from a local minimum and maximum, and the older process's
// one-plane sharpening. Stages reach them through the kernel table; tests
// and benchmarks call the forms here. 16-bit samples are signed-offset.
#pragma once

#include <cstdint>

// Constants of the current process's final combination.
struct fk_capture_sharpen_params {
  float detail = 0.0f;
  // Halo range factor H = (H0 - 1) * detail + 1, and the share q of the
  // overshoot that survives the clamp.
  float halo = 1.0f;
  float q = 0.33f;
  float shadowSlope = 5.882353f;
  float shadowOffset = -0.1764706f;
  float highlightSlope = -8.333333f;
  float highlightOffset = 8.083333f;
  // Floor of the edge mask.
  float m0 = 1.0f;
  // Soft limit of the luminance change: |D| / (1 + (1 / soft - 1) |D|).
  float soft = 0.25f;
  uint32_t previewMode = 0;
};

// Constants of the older process's sharpening, in the order it keeps them.
struct fk_legacy_sharpen_params {
  uint8_t edge = 0;
  float w = 1.0f;
  float detail = 0.0f;
  float E = 0.0f;
  float K10 = 0.0f;
  float K20 = 0.0f;
  float P18 = 0.0f;
  float K28 = 0.0f;
  float e = 0.0f;
  float halfP = 0.0f;
  float Pq = 0.0f;
  float P = 0.0f;
  float inv = 0.0f;
};

namespace fk_sharpen_kernels {

// (v + 32768) / 65535 and back (rounded half up, pinned).
inline float Offset16ToUnit(int32_t v) {
  return float(v + 32768) * (1.0f / 65535.0f);
}
int16_t UnitToOffset16(float v);

// One pixel of the final combination (0..1 values): returns the colour
// ratio G and sets the new luminance `v`; `factor` scales the blend of the
// masks and ramps (1 outside local corrections).
float CaptureSharpenPixel(float y, float iterate, float band, float mask,
                          float lo, float hi,
                          const fk_capture_sharpen_params& k, float factor,
                          float& v);

// The fixed-point form of an unsharp gain below 128: gain = q / 2^shift
// with q at most 16384 for positive gains.
void UnsharpFixedPoint(float gain, uint32_t& shift, int32_t& q);

// dst = base + gain * (dst - blur). Gains below 128 run in 14-bit fixed
// point from the aligned group before each row start through whole groups
// of eight (the rows' slack takes the spill); larger gains run in float
// over the exact row.
void UnsharpIterate16(const int16_t* base, const int16_t* blur, int16_t* dst,
                      uint32_t rows, uint32_t cols, int32_t baseStep,
                      int32_t blurStep, int32_t dstStep, float gain);
void UnsharpIterate16SSE2(const int16_t* base, const int16_t* blur,
                          int16_t* dst, uint32_t rows, uint32_t cols,
                          int32_t baseStep, int32_t blurStep, int32_t dstStep,
                          float gain);

// Final combination over three colour planes (`pStep` apart by rows) from
// the encoded luminance, the iterate, the band-pass result, the edge mask
// and the 3 by 3 minimum and maximum (all `sStep` apart by rows).
void ApplyCaptureSharpen16(int16_t* p0, int16_t* p1, int16_t* p2, int32_t pStep,
                           const int16_t* y0, const int16_t* iterate,
                           const int16_t* band, const int16_t* mask,
                           const int16_t* mn, const int16_t* mx, int32_t sStep,
                           uint32_t rows, uint32_t cols,
                           const fk_capture_sharpen_params* k);
void ApplyCaptureSharpen16SSE2(int16_t* p0, int16_t* p1, int16_t* p2,
                               int32_t pStep, const int16_t* y0,
                               const int16_t* iterate, const int16_t* band,
                               const int16_t* mask, const int16_t* mn,
                               const int16_t* mx, int32_t sStep, uint32_t rows,
                               uint32_t cols,
                               const fk_capture_sharpen_params* k);

// The edge mask of one row, written over the maximum row.
void EdgeMaskFromMinMax16(const int16_t* mn, int16_t* mx, uint32_t count,
                          float gain);
void EdgeMaskFromMinMax16SSE2(const int16_t* mn, int16_t* mx, uint32_t count,
                              float gain);

// One row of the older sharpening of the luminance plane; `type` is the
// preview mode (0 none).
void ApplyLegacySharpen16(const int16_t* x, const int16_t* small,
                          const int16_t* radius, const int16_t* mn,
                          const int16_t* mx, const int16_t* mask, int16_t* out,
                          uint32_t count, const fk_legacy_sharpen_params* k,
                          uint32_t type);
void ApplyLegacySharpen16SSE2(const int16_t* x, const int16_t* small,
                              const int16_t* radius, const int16_t* mn,
                              const int16_t* mx, const int16_t* mask,
                              int16_t* out, uint32_t count,
                              const fk_legacy_sharpen_params* k, uint32_t type);

}  // namespace fk_sharpen_kernels
