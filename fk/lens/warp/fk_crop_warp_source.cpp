/*
 * Lets a crop drawn on the upright image ask where an output point comes from: the point is turned
 * into the stored image, taken back through the combined warp and turned upright again.
 */
#include "fk/lens/warp/fk_crop_warp_source.h"

#include <utility>

#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_combined_warp.h"

// As the render's images turn rectangles (fk_image): swap, then flips.
dng_point_real64 UprightToStored(const dng_image_orientation& orientation,
                                 dng_point_real64 p) {
  // The flips act on the stored image's axes, so the swap comes first. With a swap and a
  // horizontal flip, v 0.2, h 0.3 becomes v 0.3, h 0.8.
  if (orientation.SwapsAxes()) std::swap(p.v, p.h);
  if (orientation.FlipsVertically()) p.v = 1.0 - p.v;
  if (orientation.FlipsHorizontally()) p.h = 1.0 - p.h;
  return p;
}

dng_point_real64 StoredToUpright(const dng_image_orientation& orientation,
                                 dng_point_real64 p) {
  // Undoes the steps in reverse order; flipping after the swap would mirror the wrong axis.
  if (orientation.FlipsHorizontally()) p.h = 1.0 - p.h;
  if (orientation.FlipsVertically()) p.v = 1.0 - p.v;
  if (orientation.SwapsAxes()) std::swap(p.v, p.h);
  return p;
}

dng_point_real64 fk_crop_warp_from_transform::Map(
    const dng_point_real64& p) const {
  return StoredToUpright(
      fOrientation, fTransform->MapDstToSrc(UprightToStored(fOrientation, p)));
}

double fk_negative_crop_image::PixelAspect() const {
  return fNegative.PixelAspectRatio();
}

std::unique_ptr<fk_crop_warp> fk_negative_crop_image::MakeWarp() const {
  std::unique_ptr<fk_warp_transform> warp =
      MakeCombinedWarpTransform(fNegative, fSettings, false);
  if (!warp) return nullptr;
  return std::make_unique<fk_crop_warp_from_transform>(std::move(warp),
                                                       fNegative.Orientation());
}
