/*
 * Joins the active corrections into one warp by nesting pairs: a new link becomes the second of a
 * pair whose first is the chain so far. Points travel forward through first and then second, while
 * blocks start from destination pixels and run through second and then first. A pair derives its
 * limits from those of its two links, and Prepare hands each link the areas it works between.
 */
#include "fk/lens/warp/fk_combined_warp.h"

#include "fk/host/fk_negative.h"
#include "fk/lens/fk_ca_plane_model.h"
#include "fk/lens/fk_manual_ca.h"
#include "fk/lens/warp/fk_lens_profile_warp.h"
#include "fk/lens/warp/fk_manual_lens_transforms.h"
#include "fk/lens/warp/fk_perspective_transform.h"
#include "fk/settings/fk_adjust_set.h"

// Neither link may be null. The base takes the aspect ratio from first before the member
// initialiser moves it away, since bases are initialised before members.
fk_concatenated_warp_transform::fk_concatenated_warp_transform(
    std::unique_ptr<fk_warp_transform> first,
    std::unique_ptr<fk_warp_transform> second)
    : fk_warp_transform(first->AspectRatio()),
      fFirst(std::move(first)),
      fSecond(std::move(second)) {}

std::unique_ptr<fk_warp_transform> fk_concatenated_warp_transform::Clone()
    const {
  return std::make_unique<fk_concatenated_warp_transform>(fFirst->Clone(),
                                                          fSecond->Clone());
}

bool fk_concatenated_warp_transform::IsEqual(
    const fk_warp_transform& other) const {
  const auto* o = dynamic_cast<const fk_concatenated_warp_transform*>(&other);
  return o && fFirst->IsEqual(*o->fFirst) && fSecond->IsEqual(*o->fSecond);
}

void fk_concatenated_warp_transform::WriteFingerprint(
    dng_stream& stream) const {
  fFirst->WriteFingerprint(stream);
  fSecond->WriteFingerprint(stream);
}

dng_point_real64 fk_concatenated_warp_transform::MapSrcToDst(
    const dng_point_real64& p) const {
  return fSecond->MapSrcToDst(fFirst->MapSrcToDst(p));
}

dng_point_real64 fk_concatenated_warp_transform::MapDstToSrc(
    const dng_point_real64& p) const {
  return fFirst->MapDstToSrc(fSecond->MapDstToSrc(p));
}

bool fk_concatenated_warp_transform::IsPlaneDependent() const {
  return fFirst->IsPlaneDependent() || fSecond->IsPlaneDependent();
}

bool fk_concatenated_warp_transform::MayUncoverEdges() const {
  return fFirst->MayUncoverEdges() || fSecond->MayUncoverEdges();
}

void fk_concatenated_warp_transform::Prepare(
    dng_host& host, const dng_rect_int32& srcBounds,
    const dng_rect_int32& midBounds, const dng_rect_int32& edgeArea,
    const dng_rect_int32& imageArea, const dng_rect_int32& refArea,
    const dng_rect_int32& refArea2, bool withStatistics) {
  // The first link produces the intermediate image, so midBounds serves as its edge area and
  // refArea as its second reference area. Only the second link gets the real edgeArea and
  // refArea2. When first is itself a pair, it passes midBounds on again, so the intermediate
  // images share those bounds.
  fFirst->Prepare(host, srcBounds, midBounds, midBounds, imageArea, refArea,
                  refArea, withStatistics);
  fSecond->Prepare(host, midBounds, midBounds, edgeArea, imageArea, refArea,
                   refArea2, withStatistics);
}

double fk_concatenated_warp_transform::MaxSrcStep() const {
  // Steps multiply because the first link stretches what the second has already stretched: 1.2 and
  // 1.5 give 1.8.
  return fFirst->MaxSrcStep() * fSecond->MaxSrcStep();
}

fk_cross_drift fk_concatenated_warp_transform::MaxCrossDrift() const {
  const fk_cross_drift a = fFirst->MaxCrossDrift();
  const fk_cross_drift b = fSecond->MaxCrossDrift();
  // Drifts compound too: 0.1 and 0.2 give 1.1 * 1.2 - 1 = 0.32, a little more than their sum.
  return {(1 + a.fColumnPerRow) * (1 + b.fColumnPerRow) - 1,
          (1 + a.fRowPerColumn) * (1 + b.fRowPerColumn) - 1};
}

double fk_concatenated_warp_transform::MaxPlaneShift() const {
  return fFirst->MaxPlaneShift() + fSecond->MaxPlaneShift();
}

void fk_concatenated_warp_transform::MapBlock(float* rowPlane, float* colPlane,
                                              uint32_t rows, uint32_t cols,
                                              int32_t rowStep,
                                              int32_t plane) const {
  // The planes are overwritten in place: destination coordinates on entry, intermediate ones after
  // the second link, source ones at the end. Swapping the calls would feed each link coordinates
  // of the wrong space.
  fSecond->MapBlock(rowPlane, colPlane, rows, cols, rowStep, plane);
  fFirst->MapBlock(rowPlane, colPlane, rows, cols, rowStep, plane);
}

void AppendWarp(std::unique_ptr<fk_warp_transform>& chain,
                std::unique_ptr<fk_warp_transform> link) {
  if (!link) return;
  if (!chain) {
    chain = std::move(link);
    return;
  }
  chain = std::make_unique<fk_concatenated_warp_transform>(std::move(chain),
                                                           std::move(link));
}

std::unique_ptr<fk_warp_transform> MakeCombinedWarpTransform(
    const fk_negative& negative, const fk_adjust_set& settings,
    bool skipManualCA) {
  std::unique_ptr<fk_warp_transform> chain;
  const int32_t red = settings.Param(kAdjustChromaticAberrationR);
  const int32_t blue = settings.Param(kAdjustChromaticAberrationB);
  if (!skipManualCA && !negative.WarpSkipsManualCA() &&
      (red != 0 || blue != 0)) {
    const fk_ca_plane_model model(
        negative, negative.ProfileByNameDigest(settings.fCameraProfile, true));
    const dng_vector scales = ManualCAScaleVector(model, red, blue);
    if (scales.Count() >= 3)
      AppendWarp(chain,
                 std::make_unique<fk_manual_ca_transform>(negative, scales));
  }
  // The flag also turns off the profile's own lateral aberration, while the negative's
  // WarpSkipsManualCA affects the manual link alone.
  if (settings.Param(kAdjustLensProfileEnable) != 0)
    AppendWarp(chain, MakeLensProfileWarp(negative, settings, skipManualCA));
  // This link is given the warp of the links before it, null if there are none, so it has to be
  // made after them.
  if (settings.Param(kAdjustLensManualDistortionAmount) != 0)
    AppendWarp(chain, std::make_unique<fk_manual_distortion_transform>(
                          negative, settings, chain.get()));
  if (fk_perspective_transform::IsActive(
          fk_perspective_transform::FromAdjust(settings)))
    AppendWarp(chain,
               std::make_unique<fk_perspective_transform>(negative, settings));
  return chain;
}
