// The raw engine's table of pixel kernels. Stages never call a pixel loop
// directly: they go through `gFkKernels`, which the engine's start fills
// once, with the SSE2 forms where the processor has them and the caller
// allows it, else the portable ones. Later kernel families add their slots
// here; the table is assembled above them all
// (fk/render/fk_kernel_assembly.h).
//
// Conventions: counts are unsigned, steps are signed and counted in samples
// of the pointer they move. Signed-offset 16-bit samples (int16) hold the
// unsigned value minus 32768. Area kernels loop rows, then planes, then
// columns; their pointers address the first sample of plane 0.
#pragma once

#include <cstdint>

struct fk_capture_sharpen_params;
struct fk_legacy_sharpen_params;
struct fk_radial_warp_args;

struct fk_kernel_suite {
  // Generic 16-bit table mapping (65536-entry tables of unsigned values).
  void (*Map16Row)(const uint16_t* sPtr, uint16_t* dPtr, uint32_t count,
                   const uint16_t* table);
  void (*LookupTable16)(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                        const uint16_t* table);

  // Pipe-buffer conversions. Sign flip works in place on whole 16-byte
  // groups around every plane row, so the row's slack is flipped too.
  void (*FlipSign16)(uint16_t* dPtr, uint32_t rows, uint32_t cols,
                     uint32_t planes, int32_t rowStep, int32_t planeStep);
  void (*Convert8To16Signed)(const uint8_t* sPtr, int16_t* dPtr, uint32_t rows,
                             uint32_t cols, uint32_t planes, int32_t sRowStep,
                             int32_t dRowStep, int32_t sPlaneStep,
                             int32_t dPlaneStep);
  void (*Convert8To16Unsigned)(const uint8_t* sPtr, uint16_t* dPtr,
                               uint32_t rows, uint32_t cols, uint32_t planes,
                               int32_t sRowStep, int32_t dRowStep,
                               int32_t sPlaneStep, int32_t dPlaneStep);
  void (*Convert16SignedTo8)(const int16_t* sPtr, uint8_t* dPtr, uint32_t rows,
                             uint32_t cols, uint32_t planes, int32_t sRowStep,
                             int32_t dRowStep, int32_t sPlaneStep,
                             int32_t dPlaneStep);
  void (*Convert16UnsignedTo8)(const uint16_t* sPtr, uint8_t* dPtr,
                               uint32_t rows, uint32_t cols, uint32_t planes,
                               int32_t sRowStep, int32_t dRowStep,
                               int32_t sPlaneStep, int32_t dPlaneStep);
  // Dithered forms: D = table[((top + r) & mask) * tableRowStep +
  // ((left + c) & mask)] for image row r and column c.
  void (*Convert16SignedTo8Dither)(const int16_t* sPtr, const uint16_t* dither,
                                   uint8_t* dPtr, uint32_t rows, uint32_t cols,
                                   uint32_t planes, int32_t sRowStep,
                                   int32_t dRowStep, int32_t sPlaneStep,
                                   int32_t dPlaneStep, uint32_t tableRowStep,
                                   int32_t top, int32_t left, uint32_t mask);
  void (*Convert16UnsignedTo8Dither)(const uint16_t* sPtr,
                                     const uint16_t* dither, uint8_t* dPtr,
                                     uint32_t rows, uint32_t cols,
                                     uint32_t planes, int32_t sRowStep,
                                     int32_t dRowStep, int32_t sPlaneStep,
                                     int32_t dPlaneStep, uint32_t tableRowStep,
                                     int32_t top, int32_t left, uint32_t mask);
  // Integer to float: v * (1 / maxValue).
  void (*Convert8ToFloat)(const uint8_t* sPtr, float* dPtr, uint32_t rows,
                          uint32_t cols, uint32_t planes, int32_t sRowStep,
                          int32_t dRowStep, int32_t sPlaneStep,
                          int32_t dPlaneStep, uint32_t maxValue);
  void (*Convert16SignedToFloat)(const int16_t* sPtr, float* dPtr,
                                 uint32_t rows, uint32_t cols, uint32_t planes,
                                 int32_t sRowStep, int32_t dRowStep,
                                 int32_t sPlaneStep, int32_t dPlaneStep,
                                 uint32_t maxValue);
  void (*Convert16UnsignedToFloat)(const uint16_t* sPtr, float* dPtr,
                                   uint32_t rows, uint32_t cols,
                                   uint32_t planes, int32_t sRowStep,
                                   int32_t dRowStep, int32_t sPlaneStep,
                                   int32_t dPlaneStep, uint32_t maxValue);
  // Float to integer: v * maxValue rounded and saturated; NaN gives the
  // lowest code.
  void (*ConvertFloatTo8)(const float* sPtr, uint8_t* dPtr, uint32_t rows,
                          uint32_t cols, uint32_t planes, int32_t sRowStep,
                          int32_t dRowStep, int32_t sPlaneStep,
                          int32_t dPlaneStep, uint32_t maxValue);
  void (*ConvertFloatTo8Dither)(const float* sPtr, const uint16_t* dither,
                                uint8_t* dPtr, uint32_t rows, uint32_t cols,
                                uint32_t planes, int32_t sRowStep,
                                int32_t dRowStep, int32_t sPlaneStep,
                                int32_t dPlaneStep, uint32_t maxValue,
                                uint32_t tableRowStep, int32_t top,
                                int32_t left, uint32_t mask);
  void (*ConvertFloatTo16Signed)(const float* sPtr, int16_t* dPtr,
                                 uint32_t rows, uint32_t cols, uint32_t planes,
                                 int32_t sRowStep, int32_t dRowStep,
                                 int32_t sPlaneStep, int32_t dPlaneStep,
                                 uint32_t maxValue);
  void (*ConvertFloatTo16Unsigned)(const float* sPtr, uint16_t* dPtr,
                                   uint32_t rows, uint32_t cols,
                                   uint32_t planes, int32_t sRowStep,
                                   int32_t dRowStep, int32_t sPlaneStep,
                                   int32_t dPlaneStep, uint32_t maxValue);

  // Image stages. DoubleHeightRows makes two output rows from four source
  // rows (unsigned 16-bit). The 3 by 3 matrices work in place on three
  // planes; `matrix` holds nine entries row by row.
  void (*DoubleHeightRows)(const uint16_t* sRowM1, const uint16_t* sRow0,
                           const uint16_t* sRow1, const uint16_t* sRow2,
                           uint16_t* dRow0, uint16_t* dRow1, uint32_t count);
  void (*Matrix3x3Int16)(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                         uint32_t cols, int32_t rowStep, const int32_t* matrix,
                         uint32_t shift, uint32_t mode);
  void (*Matrix3x3Float)(float* p0, float* p1, float* p2, uint32_t rows,
                         uint32_t cols, int32_t rowStep, const float* matrix);

  // Largest sample over an area in loop order (outer, middle, inner).
  uint32_t (*MaxValue8)(const uint8_t* sPtr, uint32_t count0, uint32_t count1,
                        uint32_t count2, int32_t step0, int32_t step1,
                        int32_t step2);
  uint32_t (*MaxValue16)(const uint16_t* sPtr, uint32_t count0, uint32_t count1,
                         uint32_t count2, int32_t step0, int32_t step1,
                         int32_t step2);
  uint32_t (*MaxValue32)(const uint32_t* sPtr, uint32_t count0, uint32_t count1,
                         uint32_t count2, int32_t step0, int32_t step1,
                         int32_t step2);

  // Automatic white balance: per-plane sums over the pixels of one row
  // (planes `planeStep` apart) whose samples all lie below `limit`.
  void (*AutoWhiteSums3)(const uint16_t* row, uint32_t width, int32_t planeStep,
                         uint32_t limit, uint32_t* sums);
  void (*AutoWhiteSums4)(const uint16_t* row, uint32_t width, int32_t planeStep,
                         uint32_t limit, uint32_t* sums);

  // Resampling family: mean of fv by fh blocks of signed-offset samples,
  // and moves between three planes and one interleaved plane.
  void (*BoxDownsample16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                          uint32_t fv, uint32_t fh);
  void (*Interleave3x8)(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                        uint8_t* dPtr, uint32_t count);
  void (*Interleave3x16)(const uint16_t* p0, const uint16_t* p1,
                         const uint16_t* p2, uint16_t* dPtr, uint32_t count);
  void (*Deinterleave3x8)(const uint8_t* sPtr, uint8_t* p0, uint8_t* p1,
                          uint8_t* p2, uint32_t count);
  void (*Deinterleave3x16)(const uint16_t* sPtr, uint16_t* p0, uint16_t* p1,
                           uint16_t* p2, uint32_t count);

  // Separable blur, minimum and maximum of signed-offset 16-bit planes.
  // The blur sums w[0] s + w[d] (s[-d] + s[+d]) for d = 1..r with 14-bit
  // weights, rounds and shifts; the source supplies r samples beyond the
  // area on the filtered axis. The SSE2 forms work on whole aligned groups
  // of eight around every destination row (see fk/pipe/fk_blur.h).
  void (*BlurHorizontal16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                           uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                           uint32_t r, const int16_t* weights);
  void (*BlurVertical16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                         uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                         uint32_t r, const int16_t* weights);
  void (*MinHorizontal16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                          uint32_t r);
  void (*MaxHorizontal16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                          uint32_t r);
  void (*MinVertical16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        uint32_t r);
  void (*MaxVertical16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        uint32_t r);
  // dst = min(dst, src) and dst = max(dst, src), sample by sample.
  void (*ElementMin16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep);
  void (*ElementMax16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep);

  // Bayer mosaic pre-processing on unsigned 16-bit rows in the canonical
  // phase. Gains are fixed point with `bits` fraction bits; a row of one
  // plane alternates gain0, gain1 from its first sample. With `clip`,
  // results above 65535 become 65535 (the SSE2 forms always saturate).
  void (*BayerGainRow)(uint16_t* p, uint32_t count, uint32_t gain0,
                       uint32_t gain1, uint32_t bits, bool clip);
  void (*BayerGainTwoPlanes)(uint16_t* p0, uint16_t* p1, uint32_t count,
                             uint32_t gain0, uint32_t gain1, uint32_t bits,
                             bool clip);
  // Hot and dark site repair: five source rows (-2..+2, each at the
  // destination's first column, two samples of margin on either side)
  // into one destination row; `green` tells the first site's colour.
  void (*BayerHotPixelRow)(const uint16_t* sM2, const uint16_t* sM1,
                           const uint16_t* s0, const uint16_t* sP1,
                           const uint16_t* sP2, uint16_t* dPtr, uint32_t count,
                           bool green);

  // Bayer demosaic core (float rows; `phase` is true when the span's first
  // sample is a green site). Passes 1, 2 and 4 here; 3, 5 and 6 below.
  void (*BayerGradients32)(const float* src, int32_t sRowStep, float* p0,
                           float* p1, float* p2, float* p5, float* p3,
                           float* p4, int32_t count, bool phase);
  void (*BayerActivity32)(const float* p3, const float* p4, int32_t wRowStep,
                          float* p7, float* p8, int32_t count);
  void (*BayerRedBlue32)(const float* src, const float* p4, int32_t sRowStep,
                         int32_t wRowStep, float* own, float* other,
                         int32_t count, bool phase);
  void (*BayerGreen32)(const float* src, const float* p0, const float* p1,
                       const float* p2, const float* p5, const float* p7,
                       const float* p8, int32_t sRowStep, int32_t wRowStep,
                       float* p4, float* p6, int32_t count, bool phase,
                       float angleThreshold, float angleScale, float e,
                       float k);
  void (*BayerRefineRedBlueSites32)(const float* own, const float* p4,
                                    const float* other, const float* p6,
                                    int32_t wRowStep, float* ownOut,
                                    float* greenOut, float* otherOut,
                                    int32_t count, bool phase, float lowerLimit,
                                    float raiseLimit);
  void (*BayerRefineGreenSites32)(const float* p0, const float* p1,
                                  const float* p2, const float* p6, float* d0,
                                  float* d1, float* d2, int32_t wRowStep,
                                  int32_t count, bool phase, float lowerLimit,
                                  float raiseLimit);

  // Colour conversions, tables and tone (fk/color). Camera-to-RGB kernels
  // read their inputs in channel order (largest multiplier first) and may
  // write in place over them; `matrix` holds the rows of the output
  // channels with columns in that same order. `mult` holds the
  // multipliers of every channel but the last.
  void (*ABCToRGB16)(const int16_t* const* src, int16_t* const* dst,
                     uint32_t rows, uint32_t cols, int32_t sRowStep,
                     int32_t dRowStep, const uint32_t* mult, uint32_t clip,
                     uint32_t scale, const int32_t* matrix, uint32_t shift);
  void (*ABCToRGB32)(const float* const* src, float* const* dst, uint32_t rows,
                     uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                     const float* mult, float clip, float scale,
                     const float* matrix);
  void (*ABCDToRGB16)(const int16_t* const* src, int16_t* const* dst,
                      uint32_t rows, uint32_t cols, int32_t sRowStep,
                      int32_t dRowStep, const uint32_t* mult, uint32_t clip,
                      uint32_t scale, const int32_t* matrix, uint32_t shift);
  void (*ABCDToRGB32)(const float* const* src, float* const* dst, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                      const float* mult, float clip, float scale,
                      const float* matrix);
  // Hue/saturation/value tables on three float planes in place.
  void (*HueSatMap2D)(float* p0, float* p1, float* p2, uint32_t rows,
                      uint32_t cols, int32_t rowStep, const float* table,
                      uint32_t hueDivisions, uint32_t satDivisions);
  void (*HueSatMap3D)(float* p0, float* p1, float* p2, uint32_t rows,
                      uint32_t cols, int32_t rowStep, const float* table,
                      uint32_t hueDivisions, uint32_t satDivisions,
                      uint32_t valDivisions, float encodeScale);
  // Signed-offset rows through a 65536-entry unsigned table, in place.
  void (*RampTable16)(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                      const uint16_t* table);
  void (*ApplyTable16Rows)(int16_t* p, uint32_t rows, uint32_t cols,
                           int32_t rowStep, const uint16_t* table);
  // Hue-keeping tone: largest and smallest channel through the table, the
  // middle one placed proportionally between them.
  void (*RGBTone16)(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                    uint32_t cols, int32_t rowStep, const uint16_t* table);
  // Weighted gray (14-bit weights) of three planes into one.
  void (*RGBToGray16)(const int16_t* s0, const int16_t* s1, const int16_t* s2,
                      int16_t* d, uint32_t rows, uint32_t cols,
                      int32_t sRowStep, int32_t dRowStep, uint32_t w0,
                      uint32_t w1, uint32_t w2);
  // Luminance and two colour differences (kr, kb: 12 fractional bits).
  void (*RGBToYCC16)(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                     uint32_t cols, int32_t rowStep, int32_t kr, int32_t kb);
  void (*YCCToRGB16)(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                     uint32_t cols, int32_t rowStep);

  // Render-stage kernels (clipping displays, Lab, fill light, colour masks,
  // local adjustments). 16-bit planes here are signed-offset unless named
  // unsigned.
  void (*Threshold16)(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                      int16_t threshold);
  void (*ClipWarning16)(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                        uint32_t cols, int32_t rowStep, bool shadows,
                        bool highlights, int16_t low, int16_t high,
                        const int16_t* shadowColor,
                        const int16_t* highlightColor);
  void (*XYZToLab16)(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                     uint32_t cols, int32_t rowStep);
  // Unsigned camera planes in gain order to one gray plane; `gains` holds
  // all planes but the last (12 fractional bits), `weights` all of them.
  void (*CameraToGray3)(const uint16_t* const* src, uint16_t* dst,
                        uint32_t rows, uint32_t cols, int32_t sRowStep,
                        int32_t dRowStep, const int32_t* gains,
                        const int32_t* weights);
  void (*CameraToGray4)(const uint16_t* const* src, uint16_t* dst,
                        uint32_t rows, uint32_t cols, int32_t sRowStep,
                        int32_t dRowStep, const int32_t* gains,
                        const int32_t* weights);
  void (*GrayHistogramRows)(const uint16_t* s, uint32_t rows, uint32_t cols,
                            int32_t rowStep, uint32_t* histogram);
  // Three float planes inside an ellipse: accumulates the spread of the
  // colours around `means` into `selectivity` (unchanged with no weight).
  void (*ColorSpreadInWindow32)(const float* data, uint32_t rows, uint32_t cols,
                                int32_t rowStep, int32_t planeStep,
                                double radiusV, double radiusH,
                                double rowOffset, double colOffset,
                                const float* means, float* selectivity);
  // Fill-light and local-exposure factor rows: table[index] (1 without an
  // index plane) times 2^(4 e) where e is not 0.
  void (*LocalExposureGain32)(const uint16_t* index, int32_t iRowStep,
                              const float* exposure, int32_t eRowStep,
                              float* gain, int32_t gRowStep, uint32_t rows,
                              uint32_t cols, const float* table);
  // Three float planes times the gain plane, each capped at 1.
  void (*ApplyGainCapped32)(float* p0, float* p1, float* p2, int32_t rowStep,
                            const float* gain, int32_t gRowStep, uint32_t rows,
                            uint32_t cols);
  void (*LocalColorToning32)(float* p0, float* p1, float* p2, int32_t rowStep,
                             const float* blueYellow, int32_t bRowStep,
                             const float* magentaGreen, int32_t mRowStep,
                             uint32_t rows, uint32_t cols);
  // `encode` is the 65536-entry float encoding indexed by sample + 32768.
  void (*LocalizedDetail16)(int16_t* p0, int16_t* p1, int16_t* p2,
                            int32_t rowStep, const int16_t* y, int32_t yStep,
                            const int16_t* clarityBlur, int32_t cbStep,
                            const float* clarity, int32_t cStep,
                            const int16_t* blurA, int32_t aStep,
                            const int16_t* blurB, int32_t bStep,
                            const float* sharpness, int32_t sStep,
                            uint32_t rows, uint32_t cols, float g, float m,
                            float k, const float* encode);
  // Noise filters (fk/noise): the 3 by 3 rank clamp, running medians and
  // their change limit on signed-offset samples; the bilateral grid's
  // splat and slice and the float blurs of its planes.
  void (*RankClamp3x3)(const int16_t* above, const int16_t* row,
                       const int16_t* below, int16_t* dPtr, uint32_t count,
                       uint32_t rankCode);
  void (*MedianHorizontal16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                             uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                             uint32_t radius);
  void (*MedianVertical16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                           uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                           uint32_t radius);
  void (*LimitChange16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        uint32_t limit);
  void (*BilateralSplat3D)(const float* sPtr, uint32_t rows, uint32_t cols,
                           int32_t sRowStep, uint32_t level, uint32_t bins,
                           float* sums, float* weights, int32_t gridRowStep,
                           int32_t gridPlaneStep);
  void (*BilateralSlice3D)(const float* guide, int32_t guideRowStep,
                           float* dPtr, int32_t dRowStep, uint32_t rowPhase,
                           uint32_t colPhase, uint32_t rows, uint32_t cols,
                           uint32_t level, uint32_t bins, const float* sums,
                           const float* weights, int32_t gridRowStep,
                           int32_t gridPlaneStep);
  void (*BlurHorizontal32)(const float* sPtr, float* dPtr, uint32_t rows,
                           uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                           uint32_t radius, const float* weights);
  void (*BlurVertical32)(const float* sPtr, float* dPtr, uint32_t rows,
                         uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                         uint32_t radius, const float* weights);
  void (*BlurAcrossPlanes32)(const float* sPtr, float* dPtr, uint32_t rows,
                             uint32_t cols, uint32_t planes, int32_t sRowStep,
                             int32_t sPlaneStep, int32_t dRowStep,
                             int32_t dPlaneStep, uint32_t radius,
                             const float* weights);
  // Resampling.
  void (*ZoomRowsNearest16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                            int64_t start, int64_t step, int64_t low,
                            int64_t high);

  // Colour adjustments by hue (fk/color). `table` and the hue tables hold
  // n + 2 samples over one turn of hue, the first two repeated at the end.
  // The hue-range form is min, max, hexcone hue in sextants (0..6) and
  // chroma; masks are float rows whose step may be 0 for one constant row.
  void (*GrayMixHue32)(const float* r, const float* g, const float* b,
                       float* dst, uint32_t rows, uint32_t cols,
                       int32_t sRowStep, int32_t dRowStep, const float* table,
                       uint32_t n);
  void (*RGBToHueRange32)(const float* r, const float* g, const float* b,
                          float* mn, float* mx, float* hue, float* chroma,
                          uint32_t rows, uint32_t cols, int32_t sRowStep,
                          int32_t dRowStep);
  void (*HueRangeToRGB32)(const float* mn, const float* mx, const float* hue,
                          float* r, float* g, float* b, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep);
  void (*ApplyHueTables32)(float* mn, float* mx, float* hue,
                           const float* chroma, uint32_t rows, uint32_t cols,
                           int32_t rowStep, const float* hueTable,
                           const float* lumTable, const float* satTable,
                           uint32_t n);
  void (*ApplyHueTablesLocal32)(float* mn, float* mx, float* hue,
                                const float* chroma, uint32_t rows,
                                uint32_t cols, int32_t rowStep,
                                const float* hueTable, const float* lumTable,
                                const float* satTable, uint32_t n,
                                const float* lum, int32_t lStep,
                                const float* con, int32_t cStep,
                                const float* sat, int32_t sStep, float x);
  void (*ApplyLocalLuminance32)(float* p, uint32_t rows, uint32_t cols,
                                int32_t rowStep, const float* lum,
                                int32_t lStep, const float* con, int32_t cStep,
                                float x);
  void (*VibranceBoost32)(float* mn, float* mx, const float* hue, uint32_t rows,
                          uint32_t cols, int32_t rowStep, float v);
  void (*VibranceReduce32)(float* mn, float* mx, uint32_t rows, uint32_t cols,
                           int32_t rowStep, float v);
  // Square-grid (four-colour 2 x 2) and staggered mosaic interpolation on
  // unsigned 16-bit rows of a row window (fk/demosaic). Row pointers
  // address the first sample to compute; neighbours are read around it.
  // Of n rows, rows[k] is row c + k - n / 2 of centre row c.
  void (*SquareRepairHotPixels16)(const uint16_t* const rows[5], uint16_t* dPtr,
                                  uint32_t count);
  void (*SquareDiagonal16)(const uint16_t* const rows[5], uint16_t* dPtr,
                           uint32_t count);
  // dPtr[0], dPtr[1]: colours of the centre row's cells at even and odd
  // columns; dPtr[2], dPtr[3]: those of the other row's cells.
  void (*SquareFourColors16)(const uint16_t* const rows[5],
                             const uint16_t* const diag[3],
                             uint16_t* const dPtr[4], uint32_t count,
                             bool oddColumn);
  // planes[p][k]: plane p at rows c - 1, c, c + 1.
  void (*DirectionalSmooth16)(const uint16_t* const planes[4][3],
                              uint16_t* const dPtr[4], uint32_t count,
                              uint32_t threshold);
  // Staggered lattice: greens on odd columns; an even column holds plane 0
  // where (row + column / 2) is even, else plane 2. `oddColumn`, or
  // `rowParity` and `colPhase` (column & 3), place the first sample.
  void (*FujiRepairHotPixels16)(const uint16_t* const rows[5], uint16_t* dPtr,
                                uint32_t count, bool oddColumn);
  void (*FujiGreenDiagonals16)(const uint16_t* const rows[3], uint16_t* dA,
                               uint16_t* dB, uint32_t count, bool oddColumn);
  void (*FujiGreenCleanup16)(const uint16_t* const rows[5], uint16_t* dPtr,
                             uint32_t count, int32_t threshold, bool oddColumn);
  // dPtr: plane 0 and plane 2 of candidate A, then of candidate B.
  void (*FujiRedBlueAB16)(const uint16_t* const raw[3],
                          const uint16_t* const greenA[3],
                          const uint16_t* const greenB[3],
                          uint16_t* const dPtr[4], uint32_t count,
                          uint32_t rowParity, uint32_t colPhase);
  // lab[k][r]: L, a, b of candidate A (k 0..2) and B (k 3..5), rows
  // c - 1, c, c + 1.
  void (*FujiHomogeneity16)(const uint16_t* const lab[6][3], uint16_t* dPtr,
                            uint32_t count, bool oddColumn);
  // cand: planes 0..2 of candidate A, then of B; homog: rows c - 1..c + 1.
  void (*FujiSelectAB16)(const uint16_t* const cand[6],
                         const uint16_t* const homog[3],
                         uint16_t* const dPtr[3], uint32_t count,
                         bool oddColumn);
  // One lattice row into the output rows level with its even columns
  // (upper) and with its odd columns (lower).
  void (*FujiSplitRow16)(const uint16_t* const rows[3], uint16_t* upper,
                         uint16_t* lower, uint32_t count, uint32_t white,
                         bool oddColumn);
  void (*FujiSmooth3x3_16)(const uint16_t* const rows[3], uint16_t* dPtr,
                           uint32_t count);
  void (*FujiSharpen16)(const uint16_t* const rows[3], uint16_t* dPtr,
                        uint32_t count, uint32_t white);
  void (*BayerLumaChroma16)(const uint16_t* r, const uint16_t* g,
                            const uint16_t* b, uint16_t* lPtr, uint16_t* aPtr,
                            uint16_t* bPtr, uint32_t count);
  // Denoise stage (fk/noise): the luminance pyramid's edge classes, line
  // directions and blend (see fk/noise/fk_denoise_kernels.h), the colour
  // pyramid's detail planes and the two passes of its colour filter.
  void (*DenoiseEdgeMap16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                           uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                           uint32_t strong, uint32_t weak);
  void (*DenoiseEdgeCleanup16)(const int16_t* sPtr, int16_t* dPtr,
                               uint32_t rows, uint32_t cols, int32_t sRowStep,
                               int32_t dRowStep);
  void (*DenoiseRingClass16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                             uint32_t cols, int32_t sRowStep, int32_t dRowStep);
  void (*DenoiseClearNearFlat16)(const int16_t* rings, int16_t* classes,
                                 uint32_t rows, uint32_t cols, int32_t rRowStep,
                                 int32_t cRowStep);
  void (*DenoiseGrowClass16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                             uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                             int32_t v);
  void (*DenoiseDirection16)(const int16_t* sPtr, int32_t sRowStep,
                             const int16_t* classes, int32_t cRowStep,
                             int16_t* dPtr, int32_t dRowStep, uint32_t rows,
                             uint32_t cols);
  void (*BlendToward16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        int32_t k);
  void (*AddDetail16)(const int16_t* blurred, const int16_t* detail,
                      int16_t* dPtr, uint32_t rows, uint32_t cols,
                      int32_t bRowStep, int32_t detRowStep, int32_t dRowStep);
  void (*ExtractDetail16)(const int16_t* sPtr, const int16_t* blurred,
                          int16_t* detail, uint32_t rows, uint32_t cols,
                          int32_t sRowStep, int32_t bRowStep,
                          int32_t detRowStep);
  void (*DownsampleColumns16)(const int16_t* h, int16_t* d, uint32_t cols,
                              int32_t rowStep);
  void (*ExtractInterpolatedDetail16)(const int16_t* src, const int16_t* low,
                                      int16_t* detail, uint32_t cols,
                                      int32_t lowRowStep, uint32_t rowParity,
                                      uint32_t columnParity);
  void (*ChromaBilateralRows32)(const float* y, const float* r, const float* b,
                                float* dr, float* db, uint32_t rows,
                                uint32_t cols, int32_t sRowStep,
                                int32_t dRowStep, uint32_t radius, float wY,
                                float wR, float wB, float spatial,
                                float detail);
  void (*ChromaBilateralColumns32)(const float* y, const float* r,
                                   const float* b, float* dr, float* db,
                                   uint32_t rows, uint32_t cols,
                                   int32_t sRowStep, int32_t dRowStep,
                                   uint32_t radius, float wY, float wR,
                                   float wB, float spatial, float detail);
  // Wavelet noise reduction (fk/noise): 3 by 3 biweight filters of float
  // planes, 5/3 lifting along rows and down columns with its inverse, and
  // 3-tap smoothing. See fk/noise/fk_wavelet_kernels.h.
  void (*WaveletLumaFilter32)(const float* src, float* dst, uint32_t count,
                              int32_t rowStep, float k, float s);
  void (*WaveletChromaFilter32)(const float* lum, const float* red,
                                const float* blue, float* outRed,
                                float* outBlue, uint32_t count, int32_t rowStep,
                                float kL, float kR, float kB);
  void (*WaveletPlainFilter32)(const float* src, float* dst, uint32_t count,
                               int32_t rowStep, float k, float s);
  void (*WaveletLiftRows32)(float* data, float* a, float* b, uint32_t lines,
                            uint32_t n, int32_t step);
  void (*WaveletLiftColumns32)(float* data, float* a, float* b, uint32_t lines,
                               uint32_t n, int32_t step);
  void (*WaveletUnliftColumns32)(float* data, float* a, float* b,
                                 uint32_t lines, uint32_t n, int32_t step,
                                 bool clamp);
  void (*WaveletUnliftRows32)(float* data, float* a, float* b, uint32_t lines,
                              uint32_t n, int32_t step, bool clamp);
  void (*Smooth3Horizontal32)(const float* src, float* dst, uint32_t count,
                              float c);
  void (*Smooth3Vertical32)(const float* src, float* dst, uint32_t count,
                            int32_t rowStep, float c);
  // Filtered resampling of the skew stages (fk/lens/fk_skew_kernels.h):
  // a row of several planes, rows of one plane from one start, one phase
  // down columns, and the transpose between rows and columns.
  void (*SkewResampleRow16)(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                            uint32_t planes, int32_t sPlaneStep,
                            int32_t dPlaneStep, int64_t position, int64_t step,
                            int64_t minimum, int64_t maximum,
                            const int16_t* weights, uint32_t taps,
                            uint32_t phaseStride);
  void (*ResampleRows16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                         uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                         int64_t start, int64_t step, int64_t minimum,
                         int64_t maximum, const int16_t* weights, uint32_t taps,
                         uint32_t weightStep);
  void (*FilterColumns16)(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                          int32_t sRowStep, const int16_t* weights,
                          uint32_t taps);
  void (*Transpose16)(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep);
  // Geometric warps (fk/lens/kernels/fk_warp_kernels.h): destination
  // grids, source positions of a lens table, a projective matrix, manual
  // distortion and manual aberration, in place on two float planes; and
  // the 2-D bicubic resampling at those positions.
  void (*WarpGrid32)(float* rowPlane, float* colPlane, uint32_t rows,
                     uint32_t cols, int32_t rowStep, int32_t top, int32_t left);
  void (*WarpCalculatorRow32)(float* rowPlane, float* colPlane, uint32_t rows,
                              uint32_t cols, int32_t rowStep, float top,
                              float bottom, float left, float right, float cx,
                              float cy, float t1, float t2, float t3, float t4,
                              const float* table, uint32_t n);
  void (*WarpPerspective32)(float* rowPlane, float* colPlane, uint32_t rows,
                            uint32_t cols, int32_t rowStep, float top,
                            float bottom, float left, float right,
                            const float* m, float lo, float hi);
  void (*WarpManualDistortion32)(float* rowPlane, float* colPlane,
                                 uint32_t rows, uint32_t cols, int32_t rowStep,
                                 float top, float bottom, float left,
                                 float right, float oneMinusK, float kOverO,
                                 float dstCol, float dstRow, float srcCol,
                                 float srcRow, float p, float o);
  void (*WarpManualCA32)(float* rowPlane, float* colPlane, uint32_t rows,
                         uint32_t cols, int32_t rowStep, float top,
                         float bottom, float left, float right, float scale,
                         float dstCol, float dstRow, float srcCol,
                         float srcRow);
  void (*WarpResampleRow16)(
      const float* rowPlane, const float* colPlane, const int16_t* sPtr,
      int16_t* dPtr, uint32_t rows, uint32_t cols, int32_t coordRowStep,
      int32_t sRowStep, int32_t dRowStep, uint32_t planes, int32_t sPlaneStep,
      int32_t dPlaneStep, const int16_t* weights, uint32_t taps, int32_t offset,
      uint32_t rowPhaseStride, uint32_t colPhaseStride, uint32_t phases,
      int32_t top, int32_t left, int32_t bottom, int32_t right);
  // The radial-warp stage's resampling (fk/lens/kernels/
  // fk_radial_warp_kernels.h) and the vignette stage's gain product and
  // application (fk/lens/kernels/fk_vignette_kernels.h).
  void (*RadialWarp16)(const fk_radial_warp_args& args);
  void (*VignetteGains32)(const float* rowPlane, const float* colPlane,
                          float* gainPlane, uint32_t rows, uint32_t cols,
                          int32_t rowStep, float y0, float x0, float ky,
                          float kx, const float* table, uint32_t entries);
  void (*VignetteGainProduct32)(const float* factor, int32_t factorRowStep,
                                float* target, int32_t targetRowStep,
                                uint32_t rows, uint32_t cols, bool clamp);
  void (*VignetteApplyGain32)(float* p0, float* p1, float* p2, int32_t rowStep,
                              const float* gain, int32_t gainRowStep,
                              uint32_t rows, uint32_t cols);

  // Capture sharpening, both generations (fk/detail): signed-offset 16-bit
  // planes; see fk/detail/fk_sharpen_kernels.h.
  void (*UnsharpIterate16)(const int16_t* base, const int16_t* blur,
                           int16_t* dst, uint32_t rows, uint32_t cols,
                           int32_t baseStep, int32_t blurStep, int32_t dstStep,
                           float gain);
  void (*ApplyCaptureSharpen16)(int16_t* p0, int16_t* p1, int16_t* p2,
                                int32_t pStep, const int16_t* y0,
                                const int16_t* iterate, const int16_t* band,
                                const int16_t* mask, const int16_t* mn,
                                const int16_t* mx, int32_t sStep, uint32_t rows,
                                uint32_t cols,
                                const fk_capture_sharpen_params* params);
  void (*EdgeMaskFromMinMax16)(const int16_t* mn, int16_t* mx, uint32_t count,
                               float gain);
  void (*ApplyLegacySharpen16)(const int16_t* x, const int16_t* small,
                               const int16_t* radius, const int16_t* mn,
                               const int16_t* mx, const int16_t* mask,
                               int16_t* out, uint32_t count,
                               const fk_legacy_sharpen_params* params,
                               uint32_t type);
  // Output sharpening: the cored unsharp step and the windowed overlay,
  // and the post-crop vignette gain (portable only).
  void (*OutputSharpenStep16)(const int16_t* r, const int16_t* g,
                              const int16_t* b, int16_t* s0, int16_t* s1,
                              int16_t* s2, uint32_t rows, uint32_t cols,
                              int32_t imageRowStep, int32_t scratchRowStep,
                              float amount, float threshold, float lumaBlend);
  void (*OutputSharpenOverlay16)(int16_t* image, const int16_t* sharp,
                                 const int16_t* blur, uint32_t rows,
                                 uint32_t cols, int32_t imageRowStep,
                                 int32_t sharpRowStep, int32_t blurRowStep,
                                 float opacity, float up1, float up0,
                                 float down1, float down0);
  void (*PostCropVignetteApply16)(int16_t* p0, int16_t* p1, int16_t* p2,
                                  const uint16_t* gain, uint32_t rows,
                                  uint32_t cols, int32_t rowStep,
                                  int32_t gainRowStep, uint32_t shift);
  // Clarity: luminance of three planes (portable only) and the contrast
  // change against a blurred luminance.
  void (*LuminanceFromRGB16)(const int16_t* p0, const int16_t* p1,
                             const int16_t* p2, int16_t* out, uint32_t rows,
                             uint32_t cols, int32_t inRowStep,
                             int32_t outRowStep);
  void (*ApplyLocalContrast16)(const int16_t* blur, int16_t* p0, int16_t* p1,
                               int16_t* p2, uint32_t rows, uint32_t cols,
                               int32_t blurRowStep, int32_t rowStep,
                               float amount);
  // Defringe rows (portable only): colour-difference spikes at edges, and
  // the weighted smoothing around highlights.
  void (*DefringeEdgesRow16)(const int16_t* above, const int16_t* row,
                             const int16_t* below, int16_t* out, uint32_t cols);
  void (*DefringeSmoothRow16)(const int16_t* c2, const int16_t* weights,
                              const int16_t* c1, int16_t* c1Out, int16_t* c2Out,
                              uint32_t cols, int32_t weightRowStep,
                              int32_t sourceRowStep);
  // Grain: band-pass plus low-pass noise mixed by frequency into grain, and
  // grain scaled by strength added to up to three planes, each sample's
  // share weighted by the midtone trapezoid (rising slope, rising
  // intercept, falling slope, falling intercept) of its own value.
  void (*GrainMix16)(const int16_t* wide, const int16_t* narrow,
                     const int16_t* low, int16_t* dPtr, uint32_t count,
                     int32_t kB, int32_t kL, int32_t kF);
  void (*GrainAdd16)(const int16_t* gPtr, const int16_t* sPtr, int16_t* dPtr,
                     uint32_t count, uint32_t planes, int32_t sPlaneStep,
                     int32_t dPlaneStep, int32_t kS, const float* trapezoid);

  // Masks (fk/local/kernels/fk_mask_kernels.h): dabs of paint strokes,
  // plain and limited to a colour, gradient ramps, blends and unions of
  // coverage planes, and sums of correction planes. Float planes; the
  // SSE2 forms touch nothing outside the area.
  void (*PaintDab32)(float value, float flow, float* dst, int32_t dstRowStep,
                     float radiusRows, float radiusCols, float centerWeight,
                     float rowOffset, float colOffset, uint32_t rows,
                     uint32_t cols);
  void (*PaintDabRaise32)(float value, float flow, float* dst,
                          int32_t dstRowStep, float radiusRows,
                          float radiusCols, float centerWeight, float rowOffset,
                          float colOffset, uint32_t rows, uint32_t cols);
  void (*PaintAutoMaskDab32)(float value, float flow, float* dst,
                             int32_t dstRowStep, const float* reference,
                             const float* src0, const float* src1,
                             const float* src2, int32_t srcRowStep,
                             float radiusRows, float radiusCols,
                             float centerWeight, float rowOffset,
                             float colOffset, uint32_t rows, uint32_t cols);
  void (*PaintAutoMaskDabRaise32)(float value, float flow, float* dst,
                                  int32_t dstRowStep, const float* reference,
                                  const float* src0, const float* src1,
                                  const float* src2, int32_t srcRowStep,
                                  float radiusRows, float radiusCols,
                                  float centerWeight, float rowOffset,
                                  float colOffset, uint32_t rows,
                                  uint32_t cols);
  void (*BlendMaskPlane32)(const float* src, int32_t srcRowStep, float* dst,
                           int32_t dstRowStep, float value, float strength,
                           uint32_t rows, uint32_t cols);
  void (*BlendMaskPlaneRaise32)(const float* src, int32_t srcRowStep,
                                float* dst, int32_t dstRowStep, float value,
                                float strength, uint32_t rows, uint32_t cols);
  void (*BlendMaskPlaneLower32)(const float* src, int32_t srcRowStep,
                                float* dst, int32_t dstRowStep, float value,
                                float strength, uint32_t rows, uint32_t cols);
  void (*UnionMaskPlanes32)(const float* src, int32_t srcRowStep, float* dst,
                            int32_t dstRowStep, float value, float strength,
                            uint32_t rows, uint32_t cols);
  void (*GradientRamp32)(float* dst, int32_t dstRowStep, uint32_t rows,
                         uint32_t cols, double start, double colStep,
                         double rowStep, double low, double high);
  void (*SumPlanes32)(const float* src1, int32_t src1RowStep, const float* src2,
                      int32_t src2RowStep, float* dst, int32_t dstRowStep,
                      uint32_t rows, uint32_t cols, bool clamp);
  void (*WeightedSumPlanes32)(const float* src1, int32_t src1RowStep,
                              float weight1, const float* src2,
                              int32_t src2RowStep, float weight2, float* dst,
                              int32_t dstRowStep, uint32_t rows, uint32_t cols,
                              bool clamp);
  void (*ScalePlane32)(float factor, const float* src, int32_t srcRowStep,
                       float* dst, int32_t dstRowStep, uint32_t rows,
                       uint32_t cols, bool clamp);
  void (*AddConstant32)(float value, float* dst, int32_t dstRowStep,
                        uint32_t rows, uint32_t cols, bool clamp);
  bool (*DabWindowStatistics32)(const float* src, int32_t srcRowStep,
                                int32_t srcPlaneStep, uint32_t planes,
                                float radiusRows, float radiusCols,
                                float rowOffset, float colOffset, uint32_t rows,
                                uint32_t cols, float* mean, float* variance);
  // Local-correction channels (fk/local/kernels/fk_combine_kernels.h):
  // one correction's coverage folded into the channel, summed or screened.
  void (*AddScaledPlane32)(float weight, const float* mask, int32_t maskRowStep,
                           float* acc, int32_t accRowStep, uint32_t rows,
                           uint32_t cols);
  void (*ScreenAccumulatePlane32)(const float* mask, int32_t maskRowStep,
                                  float* acc, int32_t accRowStep, float weight,
                                  uint32_t rows, uint32_t cols);

  // Healing (fk/local/kernels/fk_heal_kernels.h): the masked copy, the
  // transfer of source detail and the three relaxation steps.
  void (*RetouchMaskedCopy32)(const float* src, int32_t srcRowStep, float* dst,
                              int32_t dstRowStep, uint32_t rows, uint32_t cols,
                              const uint8_t* mask, int32_t maskRowStep);
  void (*HealTransfer32)(const float* orig, int32_t origRowStep,
                         const float* srcHealed, int32_t srcRowStep,
                         float* dstHealed, int32_t dstRowStep, uint32_t rows,
                         uint32_t cols);
  void (*BiharmonicSmooth32)(const float* src, int32_t srcRowStep, float* dst,
                             int32_t dstRowStep, uint32_t rows, uint32_t cols);
  void (*HarmonicStep32)(const float* src, int32_t srcRowStep, float* dst,
                         int32_t dstRowStep, const uint8_t* mask,
                         int32_t maskRowStep, uint32_t rows, uint32_t cols);
  void (*BiharmonicStep32)(const float* src, int32_t srcRowStep, float* dst,
                           int32_t dstRowStep, const uint8_t* mask,
                           int32_t maskRowStep, uint32_t rows, uint32_t cols);
};

// The live table: what the assembly (fk/render/fk_kernel_assembly.h)
// installs at the engine's start. Before it every slot throws the engine's
// not-started error (fk/runtime/fk_engine_not_started.h).
extern fk_kernel_suite gFkKernels;
// The table as it is before the start.
const fk_kernel_suite& NotStartedKernelSuite();

// The DNG layer's three area copies with fast paths for long runs and for
// three interleaved planes to and from planar rows.
void CopyArea8Fast(const uint8_t* sPtr, uint8_t* dPtr, uint32_t count0,
                   uint32_t count1, uint32_t count2, int32_t sStep0,
                   int32_t sStep1, int32_t sStep2, int32_t dStep0,
                   int32_t dStep1, int32_t dStep2);
void CopyArea16Fast(const uint16_t* sPtr, uint16_t* dPtr, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t sStep0,
                    int32_t sStep1, int32_t sStep2, int32_t dStep0,
                    int32_t dStep1, int32_t dStep2);
void CopyArea32Fast(const uint32_t* sPtr, uint32_t* dPtr, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t sStep0,
                    int32_t sStep1, int32_t sStep2, int32_t dStep0,
                    int32_t dStep1, int32_t dStep2);

// Single-precision ceiling.
float CeilFloat(float x);

// Lane masks for partial groups of four 32-bit lanes: kKeepFirstLanes[i]
// keeps the first 4 - i lanes, kKeepLeadingLanes[i] the first i lanes.
alignas(16) extern const uint32_t kKeepFirstLanes[4][4];
alignas(16) extern const uint32_t kKeepLeadingLanes[4][4];
