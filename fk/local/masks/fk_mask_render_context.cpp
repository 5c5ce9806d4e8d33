/*
 * Turns normalised mask points and dabs into pixels of one render level. The warp, if there is
 * one, is applied first in normalised coordinates, and the level's bounds then scale and shift the
 * result. The constructor that takes a negative also collects the cache and digests that callers
 * read back; the direct one has no cache and stays at level 0.
 */
#include "fk/local/masks/fk_mask_render_context.h"

#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_warp_shapes.h"
#include "fk/lens/warp/fk_warp_transform.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/settings/fk_params.h"

namespace {

// Subtracts as double, so far-apart int32 edges cannot overflow; a reversed or empty span gives 0.
double Extent(int32_t a, int32_t b) { return b > a ? double(b) - a : 0.0; }

}  // namespace

fk_mask_render_context::fk_mask_render_context(
    const fk_negative& negative, const fk_params* settings,
    const fk_warp_transform* transform, uint32_t level)
    : fLevel(int32_t(level)),
      fBounds(negative.LevelCropArea(1.0, 1.0, level)),
      fAspect(negative.DefaultOutputAspectRatio()),
      fTransform(transform) {
  if (settings) {
    fFingerprint = settings->fAdjust.fRetouch.Digest();
    // A transform passed in is not owned and must outlive the context and its copies.
    if (!fTransform) {
      fOwnedTransform =
          MakeCombinedWarpTransform(negative, settings->fAdjust, false);
      fTransform = fOwnedTransform.get();
    }
    if (fTransform) {
      const dng_md5_fingerprint warp = TransformDigest(*fTransform);
      // Without this step two renders that differ only in their warp would share a fingerprint.
      for (int i = 0; i < 16; ++i) fFingerprint.data[i] ^= warp.data[i];
    }
  }
  fNegativeFingerprint = negative.RawDataUniqueID();
  fCache = negative.RenderChannelCache();
}

fk_mask_render_context::fk_mask_render_context(
    const dng_rect_int32& bounds, double aspect,
    const fk_warp_transform* transform)
    : fBounds(bounds), fAspect(aspect), fTransform(transform) {}

dng_point_real64 fk_mask_render_context::PixelPoint(
    const dng_point_real64& point) const {
  const dng_point_real64 p =
      fTransform ? fTransform->MapSrcToDst(point) : point;
  return dng_point_real64(p.v * Extent(fBounds.t, fBounds.b) + fBounds.t,
                          p.h * Extent(fBounds.l, fBounds.r) + fBounds.l);
}

fk_ellipse fk_mask_render_context::DabShape(const dng_point_real64& center,
                                            double radius) const {
  dng_point_real64 c = center;
  if (fTransform) {
    // The mapped dab is again a centre and one radius, so SetFromNormalized treats warped and
    // plain dabs alike.
    const fk_warp_circle mapped =
        MapCircle(*fTransform, fk_warp_circle{center.v, center.h, radius});
    c = dng_point_real64(mapped.fRow, mapped.fCol);
    radius = mapped.fRadius;
  }
  fk_ellipse e;
  e.SetFromNormalized(c, radius, fBounds, fAspect);
  return e;
}

fk_ellipse fk_mask_render_context::DabShape(const fk_paint_dab& dab) const {
  return DabShape(dab.center, dab.radius);
}

dng_rect_int32 fk_mask_render_context::DabBounds(
    const fk_paint_dab& dab) const {
  return DabShape(dab).IntegerBounds();
}
