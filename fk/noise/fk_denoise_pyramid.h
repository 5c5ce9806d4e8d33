// The pyramid operations of the denoise stage. Every level of a tile is
// stored in its own plane with one origin `v`: the level-(i + 1) sample at
// (v.v + y, v.h + x) lies over the 2 by 2 cell at (v.v + 2y, v.h + 2x) of
// level i. Areas are given in the coordinates of the level they write.
// Down and up use the filter [819, 4096, 6554, 4096, 819] / 16384 along
// both axes; the colour differences keep the detail that a round trip
// loses in planes of their own, and are filtered at half size by a
// luminance-guided float filter.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class fk_pipe_buffer_16;
class fk_pipe_buffer_32;

// The one-sided weights of the pyramid filter.
extern const int16_t kDenoisePyramidWeights[3];

// Level i + 1 over `area` from level i (`src`'s plane), through the
// horizontal pass into `work`'s map plane A. Reads level i two samples
// around the area's footprint.
void DownsamplePlane(fk_pipe_buffer_16& src, uint32_t srcPlane,
                     fk_pipe_buffer_16& work, uint32_t dstPlane,
                     const dng_rect_int32& area, const dng_point_int32& v);

// Level i over `area` interpolated from level i + 1 (`lowPlane`): the
// closed form of zero stuffing and filtering twice.
void UpsamplePlane(fk_pipe_buffer_16& work, uint32_t lowPlane,
                   uint32_t dstPlane, const dng_rect_int32& area,
                   const dng_point_int32& v);

// Half the difference between level i (`src`'s plane) and its
// interpolation from level i + 1, over `area`, centred on 0.
void ExtractDetailPlane(fk_pipe_buffer_16& src, uint32_t srcPlane,
                        fk_pipe_buffer_16& work, uint32_t lowPlane,
                        uint32_t detailPlane, const dng_rect_int32& area,
                        const dng_point_int32& v);

// Level i over `area` from level i + 1 plus twice the stored detail:
// zero stuffing into map plane A, the pyramid filter into plane C (B as
// its temporary), then the detail added.
void UpsampleWithDetail(fk_pipe_buffer_16& work, uint32_t lowPlane,
                        uint32_t detailPlane, uint32_t dstPlane,
                        const dng_rect_int32& area, const dng_point_int32& v);

// The colour filter's settings (see fk_denoise_params).
struct fk_chroma_filter {
  uint32_t radius = 1;
  double spatialWeight = -1.0;  // -1 / (2w)^2
  double rangeWeightY = -1.0;
  double rangeWeightR = -1.0;
  double rangeWeightB = -1.0;
  double detail = 1.0;
};

// Filters the two colour differences of the three consecutive planes from
// `firstPlane` (luminance, red, blue difference) over `area` in float
// through `floats` (five planes), reading `radius` samples around it.
void ChromaBilateralPass(fk_pipe_buffer_16& work, uint32_t firstPlane,
                         fk_pipe_buffer_32& floats, const dng_rect_int32& area,
                         const fk_chroma_filter& filter);
