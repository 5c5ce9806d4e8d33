// Where masks land on the level being rendered: normalised points and dabs
// to pixel points and ellipses of the level, through the render's combined
// warp when there is one, plus a fingerprint of that geometry for caches
// and the negative's render-channel cache. Copies share the warp.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/local/retouch/fk_shape.h"

class fk_negative;
class fk_params;
class fk_warp_transform;
struct fk_paint_dab;

// Rendered channels of local corrections kept between renders, shared by
// the negative and the renders that use it (fk_mask_render.h).
class fk_render_channel_cache;

class fk_mask_render_context {
 public:
  // Settings and transform may be null. Without a transform, settings bring
  // their combined warp, which the context then owns.
  fk_mask_render_context(const fk_negative& negative, const fk_params* settings,
                         const fk_warp_transform* transform, uint32_t level);
  // Direct form for a level's crop and the output aspect ratio, no warp.
  fk_mask_render_context(const dng_rect_int32& bounds, double aspect,
                         const fk_warp_transform* transform = nullptr);

  // Normalised {v, h} to {row, column} in pixels of the level.
  [[nodiscard]] dng_point_real64 PixelPoint(
      const dng_point_real64& point) const;
  // A dab (radius a fraction of the longer side) as an ellipse in pixels.
  [[nodiscard]] fk_ellipse DabShape(const dng_point_real64& center,
                                    double radius) const;
  [[nodiscard]] fk_ellipse DabShape(const fk_paint_dab& dab) const;
  [[nodiscard]] dng_rect_int32 DabBounds(const fk_paint_dab& dab) const;

  int32_t Level() const { return fLevel; }
  const dng_rect_int32& Bounds() const { return fBounds; }
  double Aspect() const { return fAspect; }
  const fk_warp_transform* Transform() const { return fTransform; }
  // Zero without settings; the retouch digest, XOR the warp's when warped.
  const dng_md5_fingerprint& Fingerprint() const { return fFingerprint; }
  const dng_md5_fingerprint& NegativeFingerprint() const {
    return fNegativeFingerprint;
  }
  fk_render_channel_cache* Cache() const { return fCache.get(); }
  // Renders of this context go through `cache` (null: direct).
  void SetCache(std::shared_ptr<fk_render_channel_cache> cache) {
    fCache = std::move(cache);
  }

 private:
  int32_t fLevel = 0;
  dng_rect_int32 fBounds;
  double fAspect = 1.0;
  const fk_warp_transform* fTransform = nullptr;
  std::shared_ptr<const fk_warp_transform> fOwnedTransform;
  dng_md5_fingerprint fNegativeFingerprint;
  std::shared_ptr<fk_render_channel_cache> fCache;
  dng_md5_fingerprint fFingerprint;
};
