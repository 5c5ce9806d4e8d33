// The encoder's first step: one stripe of the caller's 8-bit planes into
// 16-bit sample blocks per JPEG component (RGB to luma and colour
// differences with 2x2 chroma averaging, CMYK to YCCK, grey copied),
// level-shifted and scaled by 256 so that eight fractional bits reach the
// forward DCT. Also the shared product and range-limit tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mxjpeg/mxjpeg.h"

namespace MXJPEG {

// Fills the product and range-limit tables; run once before encoding.
void InitCodecTables();

// Range limits: unsigned over -128..383, signed over -256..254.
uint8_t LimitUnsigned(int32_t index);
int8_t LimitSigned(int32_t index);

// SSE2 forms of the RGB conversion's inner steps, with the portable
// results; the RGB converter runs them when chosen. Planes are given by
// their first sample, samples `step` bytes apart.
// Eight pixels to luma and, unless `cb` is null, both colour differences.
void RGBToYCC8SSE2(const uint8_t* const planes[3], ptrdiff_t step, int16_t* y,
                   int16_t* cb, int16_t* cr);
// The truncated means of eight 2x2 groups (16 samples of two rows) to both
// colour differences.
void RGBToChroma2x2SSE2(const uint8_t* const top[3],
                        const uint8_t* const bottom[3], ptrdiff_t step,
                        int16_t* cb, int16_t* cr);
// Runs of `groups` such steps along one image row (two for the means):
// group g reads from g x groupStride pixels on (8 or 16 for a dense run)
// and writes its eight samples g x outStep samples on.
void RGBRunToYCCSSE2(const uint8_t* const planes[3], ptrdiff_t step,
                     int32_t groups, ptrdiff_t groupStride, ptrdiff_t outStep,
                     int16_t* y, int16_t* cb, int16_t* cr);
void RGBRunToChroma2x2SSE2(const uint8_t* const top[3],
                           const uint8_t* const bottom[3], ptrdiff_t step,
                           int32_t groups, ptrdiff_t groupStride,
                           ptrdiff_t outStep, int16_t* cb, int16_t* cr);
// Both at once for 2x2 colour differences: group g of sixteen pixels of two
// rows writes luma groups 2g and 2g + 1 of each row (yTop, yBottom) and
// the colour differences' group g.
void RGBRunToYCC420SSE2(const uint8_t* const top[3],
                        const uint8_t* const bottom[3], ptrdiff_t step,
                        int32_t groups, ptrdiff_t outStep, int16_t* yTop,
                        int16_t* yBottom, int16_t* cb, int16_t* cr);
// RGBRunToYCCSSE2 and RGBRunToChroma2x2SSE2 for packed three-byte pixels
// (r, g, b at `pixels`, step 3) in AVX2; only for processors that have it.
void RGBRunToYCCPackedAVX2(const uint8_t* pixels, int32_t groups,
                           ptrdiff_t groupStride, ptrdiff_t outStep, int16_t* y,
                           int16_t* cb, int16_t* cr);
void RGBRunToChroma2x2PackedAVX2(const uint8_t* top, const uint8_t* bottom,
                                 int32_t groups, ptrdiff_t groupStride,
                                 ptrdiff_t outStep, int16_t* cb, int16_t* cr);
// RGBRunToYCC420SSE2 for packed three-byte pixels in AVX2, the same.
void RGBRunToYCC420PackedAVX2(const uint8_t* top, const uint8_t* bottom,
                              int32_t groups, ptrdiff_t outStep, int16_t* yTop,
                              int16_t* yBottom, int16_t* cb, int16_t* cr);
// Choose the SSE2 forms, and the AVX2 ones within them; set by
// MXJPEGLibInit.
void SetColorConversionUsesSSE2(bool use);
void SetColorConversionUsesAVX2(bool use);

class ColorConverter {
 public:
  // The image size and each component's sampling factors.
  ColorConverter(uint16_t width, uint16_t height, const uint8_t* h,
                 const uint8_t* v, int32_t components);
  virtual ~ColorConverter() = default;

  // Converts the stripe of `stripeHeight` image rows starting at `firstRow`
  // (the content's planes point at that row) into 8x8 blocks, block rows
  // top to bottom, blocks left to right, samples row-major. Component c
  // starts at out[c] + *offset / (fh x fv); *offset grows by the component-0
  // samples stored. Block columns: 8 sample columns from `firstColumn`,
  // then from each next multiple of `columnStride` (halved for a
  // subsampled component, never below 8).
  virtual void Convert(const MXJPEGImageContent& stripe, int32_t stripeHeight,
                       int32_t firstRow, int32_t firstColumn,
                       int32_t columnStride, int16_t* const out[4],
                       int32_t* offset);

  int32_t PaddedColumns(int32_t component) const { return fPadded[component]; }

 protected:
  // n samples of plane p from image (row, column) on, the image extended
  // by repeating its last row and column.
  void Row(const MXJPEGImageContent& stripe, int32_t firstRow, int p,
           int32_t row, int32_t column, int32_t n, int32_t* out) const;
  // Calls visit(row, first column, at) for every 8-sample row of every
  // selected block of component c, `at` counting from the component's
  // start; returns the samples stored.
  template <typename Visit>
  int32_t ForEachRow(int32_t c, int32_t stripeHeight, int32_t firstColumn,
                     int32_t columnStride, Visit visit) const;
  // Calls sample(component, row, first column, to) for the 8 samples of
  // every selected block row of every component.
  template <typename Sample>
  void Store(int32_t stripeHeight, int32_t firstColumn, int32_t columnStride,
             int16_t* const out[4], int32_t* offset, Sample sample);
  // True when every component has the geometry of component 0, so that
  // one pass over the pixels can fill them all.
  bool FullResolution() const;

  uint16_t fHeight, fWidth;
  int32_t fMCUColumns = 0, fMCURows = 0;
  int32_t fComponents;
  int32_t fPadded[4] = {};
  uint8_t fH[4] = {}, fV[4] = {};  // subsampling factors: largest / own
};

class ColorConverterGrey : public ColorConverter {
 public:
  using ColorConverter::ColorConverter;
  void Convert(const MXJPEGImageContent& stripe, int32_t stripeHeight,
               int32_t firstRow, int32_t firstColumn, int32_t columnStride,
               int16_t* const out[4], int32_t* offset) override;
};

class ColorConverterRGB : public ColorConverter {
 public:
  using ColorConverter::ColorConverter;
  void Convert(const MXJPEGImageContent& stripe, int32_t stripeHeight,
               int32_t firstRow, int32_t firstColumn, int32_t columnStride,
               int16_t* const out[4], int32_t* offset) override;

 private:
  // Eight pixels of image (row, column) on to luma and, unless `cb` is
  // null, both colour differences.
  void Pixels8(const MXJPEGImageContent& stripe, int32_t firstRow, int32_t row,
               int32_t column, int16_t* y, int16_t* cb, int16_t* cr) const;
  // Both colour differences of the 2x2 means of rows `row` and `row + 1`,
  // 16 columns from `column`.
  void Chroma2x2(const MXJPEGImageContent& stripe, int32_t firstRow,
                 int32_t row, int32_t column, int16_t* cb, int16_t* cr) const;
  // The coding pass (SSE2, every block column) by runs along image rows.
  // 8-pixel groups firstGroup to endGroup of one stripe row into the block
  // rows at y, cb and cr (both null for luma alone).
  void ConvertRuns(const MXJPEGImageContent& stripe, int32_t firstRow,
                   int32_t row, int32_t firstGroup, int32_t endGroup,
                   int16_t* y, int16_t* cb, int16_t* cr) const;
  // Luma and the 2x2 means of both colour differences from one read of
  // each pixel (the three components' 1x1 / 2x2 geometry); answers the
  // luma samples stored.
  int32_t ConvertRuns420(const MXJPEGImageContent& stripe, int32_t stripeHeight,
                         int32_t firstRow, int16_t* luma, int16_t* cb,
                         int16_t* cr) const;
  // The sampled pass (SSE2, block columns columnStride apart from the
  // first) for full-resolution and 2x2 colour differences by runs with
  // gaps; false, having done nothing, for other geometries.
  bool ConvertSampled(const MXJPEGImageContent& stripe, int32_t stripeHeight,
                      int32_t firstRow, int32_t columnStride,
                      int16_t* const out[4], int32_t* offset) const;
  // Where image row `row` starts in the stripe's planes (the last row
  // repeated below the image).
  ptrdiff_t RowOffset(const MXJPEGImageContent& stripe, int32_t firstRow,
                      int32_t row) const;
};

class ColorConverterCMYK : public ColorConverter {
 public:
  using ColorConverter::ColorConverter;
  void Convert(const MXJPEGImageContent& stripe, int32_t stripeHeight,
               int32_t firstRow, int32_t firstColumn, int32_t columnStride,
               int16_t* const out[4], int32_t* offset) override;
};

}  // namespace MXJPEG
