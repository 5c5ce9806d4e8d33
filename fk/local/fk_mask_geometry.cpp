/*
 * Places a mask's normalised points and dab circles in the pixels of one rectangle, which the
 * constructors take from a negative's crop at a level or directly.
 */
#include "fk/local/fk_mask_geometry.h"

#include "fk/host/fk_negative.h"

namespace {

// Converting before the subtraction keeps a wide span from overflowing int32_t; an empty or
// reversed span counts as 0.
double Extent(int32_t a, int32_t b) { return b > a ? double(b) - a : 0.0; }

}  // namespace

fk_mask_set::fk_mask_set(const fk_negative& negative, const fk_params*,
                         uint32_t level)
    : fBounds(negative.LevelCropArea(1.0, 1.0, level)),
      fAspect(negative.DefaultOutputAspectRatio()) {}

fk_mask_set::fk_mask_set(const dng_rect_int32& bounds, double aspect)
    : fBounds(bounds), fAspect(aspect) {}

dng_point_real64 fk_mask_set::PixelPoint(const dng_point_real64& p) const {
  return dng_point_real64(p.v * Extent(fBounds.t, fBounds.b) + fBounds.t,
                          p.h * Extent(fBounds.l, fBounds.r) + fBounds.l);
}

fk_ellipse fk_mask_set::DabShape(const dng_point_real64& c,
                                 double radius) const {
  fk_ellipse e;
  e.SetFromNormalized(c, radius, fBounds, fAspect);
  return e;
}
