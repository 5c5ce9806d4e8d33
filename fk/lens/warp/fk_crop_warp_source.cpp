#include "fk/lens/warp/fk_crop_warp_source.h"

#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_combined_warp.h"

double fk_negative_crop_image::PixelAspect() const {
  return fNegative.PixelAspectRatio();
}

std::unique_ptr<fk_crop_warp> fk_negative_crop_image::MakeWarp() const {
  std::unique_ptr<fk_warp_transform> warp =
      MakeCombinedWarpTransform(fNegative, fSettings, false);
  if (!warp) return nullptr;
  return std::make_unique<fk_crop_warp_from_transform>(std::move(warp));
}
