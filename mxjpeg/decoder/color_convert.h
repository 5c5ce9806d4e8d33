// The decoder's last step: samples of 8 x (sample - 128) to 8-bit output
// planes in the requested colour space, with fixed-point tables built once
// by MXJPEGLibInit and SSE2 forms for the common cases.
#pragma once

#include <cstdint>

#include "mxjpeg/mxjpeg.h"

namespace MXJPEG {

// Builds the range-limit and colour-difference tables and records whether
// the SSE2 forms may run (the processor's answer).
void BuildDecoderTables(bool useSSE2);
bool DecoderUsesSSE2();
// How often the tables were built, so that a once-only set-up can be seen.
int32_t DecoderTableBuilds();

// An output request settled: 0 chooses by component count (grey for one,
// CMYK for four, RGB otherwise); -1 for a code that names no output.
int32_t SettleOutputSpace(int32_t requested, int32_t components);

// Whether an output colour space can be made from `components` components.
bool OutputSpaceSupported(int32_t components, int32_t outputSpace);

// Planes that an output colour space fills (0 for an unknown code).
int32_t OutputPlaneCount(int32_t outputSpace);

struct ConvertRequest {
  const int16_t* samples[4];  // one row-major area per component
  int32_t stride;             // samples from a row to the next
  // Output row j takes row j >> rowShift[k] of component k: a component
  // sampled at half or a quarter of the rows needs no repeated rows.
  uint8_t rowShift[4];
  int32_t components;
  int32_t outputSpace;
  bool transform0;  // four stored components are CMYK as they stand
  const MXJPEGImageContent* content;
  int32_t column, row;  // where the rectangle lands in the content
  int32_t width, height;
};

// Writes the rectangle; a combination the components cannot give writes
// nothing (callers refuse it before decoding).
void ConvertColors(const ConvertRequest& request);

// The three-component conversion to R, G, B of the SSE2 form on one row of
// 16-pixel groups; returns the pixels done (a multiple of 16).
int32_t ConvertRowYCCToRGBSSE2(const int16_t* y, const int16_t* cb,
                               const int16_t* cr, int32_t width, uint8_t* r,
                               uint8_t* g, uint8_t* b, int32_t columnStep);
// The same into packed pixels: R G B three bytes apart, or with `fill`
// 255 R G B four bytes apart (rgb pointing at R); pixels done.
int32_t ConvertRowYCCToPackedSSE2(const int16_t* y, const int16_t* cb,
                                  const int16_t* cr, int32_t width,
                                  uint8_t* rgb, bool fill);
// ConvertRowYCCToPackedSSE2 in AVX2, with its pixels exactly; only for
// processors that have it.
int32_t ConvertRowYCCToPackedAVX2(const int16_t* y, const int16_t* cb,
                                  const int16_t* cr, int32_t width,
                                  uint8_t* rgb, bool fill);
// Chooses the AVX2 form within the SSE2 ones; set by MXJPEGLibInit.
void SetDecoderConversionUsesAVX2(bool use);
// One component to L(Y) into a plane with columnStep 1; pixels done.
int32_t ConvertRowGraySSE2(const int16_t* y, int32_t width, uint8_t* out);

}  // namespace MXJPEG
