// Resizing whole images through the render pipe: a box pyramid first when
// a side shrinks a lot, then an exact affine scale by the skew stages,
// optionally on linear values of an encoded image. The negative cache and
// the healing solver resize this way.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"

class dng_1d_function;
class dng_host;
class dng_image;
class fk_pipe;

// Appends stages that scale an area of `srcSize` (rows, columns) at the
// origin to `dstSize`. With both flags a side reduced by 2.7 or more first
// goes through an fk_stage_pyramid (factor round(source / (1.8 x
// destination)), 1 to 64); the rest is AppendAffineWarpStages with the
// scale matrix and `fast` as its filter option. Equal sizes append
// nothing. Sizes must be positive (the program error otherwise).
void AppendResampleStages(dng_host& host, fk_pipe& pipe,
                          const dng_point_int32& srcSize,
                          const dng_point_int32& dstSize, uint32_t planes,
                          bool fast, bool pyramid);

// Resizes the whole source image into the destination image. With an
// encoding, samples are decoded to linear values before the resampling
// and encoded again after it. Images need not start at the origin.
void ResampleImageThroughPipe(dng_host& host, const dng_image& source,
                              dng_image& destination, bool fast, bool pyramid,
                              const dng_1d_function* encoding = nullptr);
