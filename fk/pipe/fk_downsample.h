// Shrinking one image into another by whole-number factors through a pipe
// (get image, pyramid, put image): each destination sample is the rounded
// mean of the source block it covers. The negative builds its reduced-size
// levels this way, whole or only where a level changed.
#pragma once

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_host;
class dng_image;

// Fills `dstArea` of the destination; samples outside it stay. Source
// samples outside the source's bounds repeat its edges. The destination
// takes the source's first planes; more planes than the source has is a
// program error. Errors pass on with the tiles written so far kept.
void DownsampleImageArea(dng_host& host, const dng_image& srcImage,
                         dng_image& dstImage, const dng_point_int32& factors,
                         const dng_rect_int32& dstArea);

// The whole destination.
void DownsampleImage(dng_host& host, const dng_image& srcImage,
                     dng_image& dstImage, const dng_point_int32& factors);
