/*
 * Hands the negative code four functions, through which it obtains its pre-render cache, sample
 * cache, mosaic info and camera noise profile without depending on the folders that implement
 * them.
 */
#include "fk/render/fk_negative_installs.h"

#include <memory>
#include <new>

#include "dng/base/dng_exceptions.h"
#include "dng/negative/dng_mosaic_info.h"
#include "fk/demosaic/fk_mosaic_info.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_parts.h"
#include "fk/host/fk_render_caches.h"
#include "fk/noise/fk_noise_model.h"
#include "fk/render/fk_render_caches.h"

namespace {

std::unique_ptr<fk_prerender_cache> NewPrerenderCache(
    const fk_negative& negative) {
  return std::make_unique<fk_prerender_cache_impl>(negative);
}

std::unique_ptr<fk_sample_cache> NewSampleCache() {
  return std::make_unique<fk_sample_cache_impl>();
}

std::unique_ptr<dng_mosaic_info> NewMosaicInfo() {
  // The non-throwing new turns a failed allocation into the DNG layer's own memory error.
  std::unique_ptr<dng_mosaic_info> info(new (std::nothrow) fk_mosaic_info());
  if (!info) ThrowOutOfMemory();
  return info;
}

bool AssignCameraNoiseProfile(fk_negative& negative) {
  return AssignBuiltInNoiseProfile(negative);
}

}  // namespace

void InstallNegativeRenderParts() {
  // The functions are matched by position, so their order must follow the parts structure.
  InstallNegativeParts({NewPrerenderCache, NewSampleCache, NewMosaicInfo,
                        AssignCameraNoiseProfile});
}
