// One level of the luminance noise reduction: every sample is classed by
// the strength and nearness of the edges around it, smoothed along the
// line direction its neighbourhood varies least in, and mixed with a wider
// smoothing (the coarsest level's 9 by 9 range-weighted mean, or the
// already smoothed coarser level) in proportions set by its class, so flat
// areas take the strong smoothing and edges keep their own values.
#pragma once

#include <cstdint>

#include "dng/base/dng_rect.h"

class fk_pipe_buffer_16;

// Planes of the denoise stage's 16-bit scratch buffer the level works in:
// three maps, the level's result and the upsampled coarser result.
inline constexpr uint32_t kDenoiseMapPlaneA = 3;
inline constexpr uint32_t kDenoiseMapPlaneB = 4;
inline constexpr uint32_t kDenoiseMapPlaneC = 5;
inline constexpr uint32_t kDenoiseResultPlane = 6;
inline constexpr uint32_t kDenoiseGuidePlane = 7;

// Writes the smoothed level into `work`'s result plane over `area`. The
// thresholds are in 16-bit units; `x` and `m` are the (negative) range
// weights of the directional smoothing and of the coarsest combine; `t`
// the strength in [0, 1] (anything else is the program error). A negative
// `guidePlane` marks the coarsest level, whose combine uses `m`; otherwise
// the guide plane of `work` is mixed in. The source must cover `area`
// grown by 15 (4 when `fast`); the maps are made over `area` grown by 12.
void DenoiseLumaLevel(fk_pipe_buffer_16& src, uint32_t srcPlane,
                      fk_pipe_buffer_16& work, const dng_rect_int32& area,
                      double strong, double weak, double x, double m, double t,
                      int32_t guidePlane, bool fast);
