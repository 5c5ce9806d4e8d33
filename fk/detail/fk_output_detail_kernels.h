// The pixel loops of output sharpening, Clarity, defringing and the
// post-crop vignette, reached through the kernel table. Samples are 16-bit
// signed-offset (value - 32768); row steps count samples.
#pragma once

#include <cstdint>

// Cored unsharp step of output sharpening over `rows` x `cols`: the three
// colour rows with the image step, three scratch rows holding each
// plane's blur (overwritten by the result) with the scratch step.
void OutputSharpenStep16(const int16_t* r, const int16_t* g, const int16_t* b,
                         int16_t* s0, int16_t* s1, int16_t* s2, uint32_t rows,
                         uint32_t cols, int32_t imageRowStep,
                         int32_t scratchRowStep, float amount, float threshold,
                         float lumaBlend);

// Overlay of the band-pass (sharp - blur + 0.5) over one image plane,
// weighted by the tonal window's two ramps and the opacity.
void OutputSharpenOverlay16(int16_t* image, const int16_t* sharp,
                            const int16_t* blur, uint32_t rows, uint32_t cols,
                            int32_t imageRowStep, int32_t sharpRowStep,
                            int32_t blurRowStep, float opacity, float up1,
                            float up0, float down1, float down0);

// The post-crop vignette gain on three colour planes, in place: each
// sample's distance from white times the gain (fixed point, `shift`
// fraction bits). Portable form only.
void PostCropVignetteApply16(int16_t* p0, int16_t* p1, int16_t* p2,
                             const uint16_t* gain, uint32_t rows, uint32_t cols,
                             int32_t rowStep, int32_t gainRowStep,
                             uint32_t shift);

// Clarity: out = (p0 + 2 p1 + p2 + 2) >> 2; `out` may be p0. Portable
// form only.
void LuminanceFromRGB16(const int16_t* p0, const int16_t* p1, const int16_t* p2,
                        int16_t* out, uint32_t rows, uint32_t cols,
                        int32_t inRowStep, int32_t outRowStep);

// Clarity against a blurred luminance: the midtone-weighted perceptual
// contrast change of each pixel's luminance, applied to the three planes
// in place as one gain (below 2, 14 fraction bits).
void ApplyLocalContrast16(const int16_t* blur, int16_t* p0, int16_t* p1,
                          int16_t* p2, uint32_t rows, uint32_t cols,
                          int32_t blurRowStep, int32_t rowStep, float amount);

// Defringe, colour-difference edges: each sample pulled to the mean of
// itself and those of its eight neighbours weaker in magnitude. The rows
// supply one sample on each side. Portable form only.
void DefringeEdgesRow16(const int16_t* above, const int16_t* row,
                        const int16_t* below, int16_t* out, uint32_t cols);

// Defringe, highlight rings: where the weight (14 fraction bits) is below
// 1, both colour differences move towards their 3 x 3 weighted mean. The
// weight and source rows supply one row and sample on every side.
// Portable form only.
void DefringeSmoothRow16(const int16_t* c2, const int16_t* weights,
                         const int16_t* c1, int16_t* c1Out, int16_t* c2Out,
                         uint32_t cols, int32_t weightRowStep,
                         int32_t sourceRowStep);
