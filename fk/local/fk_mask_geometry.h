// Where masks land on an image level: normalised points and circles to
// pixel points and ellipses of the level. No lens or perspective warp is
// applied yet; points map straight onto the level's crop.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/local/retouch/fk_shape.h"

class fk_negative;
class fk_params;

class fk_mask_set {
 public:
  // Settings may be null; the warp they would bring is not applied yet.
  fk_mask_set(const fk_negative& negative, const fk_params* settings,
              uint32_t level);
  // Direct form for a level's crop and the output aspect ratio.
  fk_mask_set(const dng_rect_int32& bounds, double aspect);

  dng_point_real64 PixelPoint(const dng_point_real64& point) const;
  fk_ellipse DabShape(const dng_point_real64& center, double radius) const;

  const dng_rect_int32& Bounds() const { return fBounds; }

 private:
  dng_rect_int32 fBounds;
  double fAspect = 1.0;
};
