// What a crop asks of the image it crops, answered for a negative and its
// settings: the pixel aspect and, when geometric corrections warp the
// image, the combined warp as the crop's "where does this output point come
// from" map.
#pragma once

#include <memory>
#include <utility>

#include "dng/base/dng_orientation.h"
#include "fk/lens/warp/fk_warp_transform.h"
#include "fk/settings/fk_crop_params.h"

class fk_adjust_set;
class fk_negative;

// An output point of the warp to its source point, both relative and in
// the upright image the crop is drawn on: the warp itself works on the
// stored image, so points go through `orientation` on the way.
class fk_crop_warp_from_transform : public fk_crop_warp {
 public:
  explicit fk_crop_warp_from_transform(
      std::unique_ptr<fk_warp_transform> transform,
      const dng_image_orientation& orientation = dng_image_orientation())
      : fTransform(std::move(transform)), fOrientation(orientation) {}
  dng_point_real64 Map(const dng_point_real64& p) const override;

 private:
  std::unique_ptr<fk_warp_transform> fTransform;
  dng_image_orientation fOrientation;
};

// A relative point of the upright image in the stored image, and back.
dng_point_real64 UprightToStored(const dng_image_orientation& orientation,
                                 dng_point_real64 p);
dng_point_real64 StoredToUpright(const dng_image_orientation& orientation,
                                 dng_point_real64 p);

class fk_negative_crop_image : public fk_crop_image {
 public:
  // Both must outlive this object.
  fk_negative_crop_image(const fk_negative& negative,
                         const fk_adjust_set& settings)
      : fNegative(negative), fSettings(settings) {}
  double PixelAspect() const override;
  std::unique_ptr<fk_crop_warp> MakeWarp() const override;

 private:
  const fk_negative& fNegative;
  const fk_adjust_set& fSettings;
};
