// The demosaic dispatch of fk_mosaic_info: orientation, phase and plane
// map bring every classified pattern to its kind's canonical form before
// one of the engine's interpolators runs.
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/negative/dng_negative.h"
#include "fk/demosaic/fk_fast_bayer.h"
#include "fk/demosaic/fk_fuji_interpolators.h"
#include "fk/demosaic/fk_full_bayer_pipe.h"
#include "fk/demosaic/fk_mosaic_info.h"
#include "fk/demosaic/fk_square_interpolators.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_image.h"

namespace {

// Both axes must match, so 2 x 4 and 4 x 2 are different scales.
bool Is(const dng_point_int32& p, int32_t v, int32_t h) {
  return p.v == v && p.h == h;
}

// Used for scales when the orientation exchanges the axes: 4 x 2 as the caller sees it is 2 x 4 in
// the canonical frame.
dng_point_int32 Swapped(const dng_point_int32& p) {
  return dng_point_int32(p.h, p.v);
}

// An engine image over the same samples, or a copy when the image is of
// another kind (rotating needs the engine image's view).
std::unique_ptr<fk_image> SharedView(dng_host& host, const dng_image& image) {
  // The new object can be rotated without turning the caller's image, which is const here.
  if (const auto* engine = dynamic_cast<const fk_image*>(&image))
    return std::make_unique<fk_image>(*engine);
  // This copy has the same bounds, planes and pixel type, so code after this point treats both
  // cases alike.
  auto copy = std::make_unique<fk_image>(image.Bounds(), image.Planes(),
                                         image.PixelType(), host.Allocator());
  copy->CopyAreaFrom(image, image.Bounds(), 0, 0, image.Planes());
  return copy;
}

}  // namespace

void fk_mosaic_info::InterpolateFull(dng_host& host, dng_negative& negative,
                                     const dng_image& srcImage,
                                     dng_image& dstImage, uint32_t srcPlane) {
  DemosaicFullGeneric(host, negative, srcImage, dstImage, srcPlane);
}

void fk_mosaic_info::Interpolate(dng_host& host, dng_negative& negative,
                                 const dng_image& srcImage, dng_image& dstImage,
                                 const dng_point_int32& downScale,
                                 uint32_t srcPlane) {
  Demosaic(host, negative, srcImage, dstImage, downScale, srcPlane);
}

void fk_mosaic_info::DemosaicFullGeneric(dng_host& host, dng_negative& negative,
                                         const dng_image& srcImage,
                                         dng_image& dstImage,
                                         uint32_t srcPlane) {
  // Smoothing runs only for four colour planes, layout 1 and pattern sides of 2, 4 or 8. A 6 x 6
  // pattern, for example, goes straight from the base class into the destination.
  const auto smoothable = [](int32_t n) { return n == 2 || n == 4 || n == 8; };
  if (fColorPlanes != 4 || fCFALayout != 1 || !smoothable(fCFAPatternSize.v) ||
      !smoothable(fCFAPatternSize.h)) {
    dng_mosaic_info::InterpolateFull(host, negative, srcImage, dstImage,
                                     srcPlane);
    return;
  }
  // The smoothing pass reads the finished generic result while it writes the destination, so the
  // first pass needs an image of its own with the destination's shape and type.
  std::unique_ptr<dng_image> generic = host.MakeImage(
      dstImage.Bounds(), dstImage.Planes(), dstImage.PixelType());
  if (!generic) ThrowOutOfMemory();
  dng_mosaic_info::InterpolateFull(host, negative, srcImage, *generic,
                                   srcPlane);
  RunSmoothGeneric(host, *generic, dstImage, *this, fNoiseScale);
}

// The repeat of the mosaic in the canonical orientation, in rows and columns. Zero on both axes
// marks a kind without an interpolator here, and PhasedSrcOffset takes it as no shift.
dng_point_int32 fk_mosaic_info::KindPatternSize() const {
  switch (fPatternKind) {
    case kBayer:
    case kFourColor:
      return dng_point_int32(2, 2);
    case kStaggered:
      return dng_point_int32(2, 4);
    default:
      return dng_point_int32(0, 0);
  }
}

// Decides between the engine's interpolators and the base class. The scales accepted here have to
// stay in step with the branches of DemosaicBayer, DemosaicFourColor and DemosaicStaggered: a
// scale let through without a branch there ends in a program error instead of the generic
// fallback.
bool fk_mosaic_info::TakesOwnPath(const dng_point_int32& downScale) const {
  switch (fPatternKind) {
    case kBayer:
      return Is(downScale, 2, 4) ||
             (downScale.v == downScale.h && downScale.v >= 1);
    case kFourColor:
      return Is(downScale, 1, 1) || Is(downScale, 2, 2) || Is(downScale, 3, 3);
    case kStaggered: {
      // Judged in the canonical orientation.
      const dng_point_int32 d =
          fOrientation.SwapsAxes() ? Swapped(downScale) : downScale;
      // With an orientation that swaps axes, a requested 2 x 1 is judged as 1 x 2 and accepted;
      // without the swap the same 2 x 1 goes to the base class.
      return Is(d, 1, 1) || Is(d, 1, 2) || Is(d, 2, 4);
    }
    default:
      return false;
  }
}

void fk_mosaic_info::Demosaic(dng_host& host, dng_negative& negative,
                              const dng_image& srcImage, dng_image& dstImage,
                              const dng_point_int32& downScale,
                              uint32_t srcPlane) {
  // The fallback is chosen before anything is turned, shifted or remapped, so the base class
  // receives the images and the scale just as the caller gave them.
  if (!TakesOwnPath(downScale)) {
    dng_mosaic_info::Interpolate(host, negative, srcImage, dstImage, downScale,
                                 srcPlane);
    return;
  }
  DemosaicOriented(host, negative, srcImage, dstImage, downScale, srcPlane);
}

// First of three nested steps: turn, then shift by the phase, then map the planes. The order
// matters, because the phases and the pattern period are counted in the turned frame.
void fk_mosaic_info::DemosaicOriented(dng_host& host, dng_negative& negative,
                                      const dng_image& srcImage,
                                      dng_image& dstImage,
                                      const dng_point_int32& downScale,
                                      uint32_t srcPlane) {
  if (fOrientation == dng_image_orientation::Normal()) {
    DemosaicPhased(host, negative, srcImage, dstImage, downScale, srcPlane);
    return;
  }
  // Turned views share the samples: the destination of another kind is
  // written through an engine image and copied over afterwards.
  std::unique_ptr<fk_image> src = SharedView(host, srcImage);
  // Null when the destination is not an engine image; the result is then collected in store.
  auto* engineDst = dynamic_cast<fk_image*>(&dstImage);
  std::unique_ptr<fk_image> store;
  if (!engineDst)
    store = std::make_unique<fk_image>(dstImage.Bounds(), dstImage.Planes(),
                                       dstImage.PixelType(), host.Allocator());
  // Only this view is turned. The image behind it, the caller's or store, keeps its own
  // orientation, which is why the final copy can use the destination's untouched bounds.
  fk_image dst(engineDst ? *engineDst : *store);
  src->RotateBy(fOrientation);
  dst.RotateBy(fOrientation);
  // Source and destination are both turned, so the scale between them has to turn too: 4 x 2
  // becomes 2 x 4 when the axes swap.
  const dng_point_int32 scale =
      fOrientation.SwapsAxes() ? Swapped(downScale) : downScale;
  DemosaicPhased(host, negative, *src, dst, scale, srcPlane);
  if (store)
    dstImage.CopyAreaFrom(*store, dstImage.Bounds(), 0, 0, dstImage.Planes());
}

dng_point_int32 fk_mosaic_info::PhasedSrcOffset() const {
  // The first cell sits at the phase, so the mosaic moves forward by what
  // is left of the period. For the 2 x 2 kinds that is the phase itself;
  // the staggered column phase 1 needs 3, since a move of 1 would bring
  // the pattern two columns off, with red and blue exchanged.
  const dng_point_int32 period = KindPatternSize();
  // Without this the remainders below would divide by zero for an unclassified pattern.
  if (period.v <= 0 || period.h <= 0) return dng_point_int32(0, 0);
  // The remainder makes phase 0 a move of 0 and not of a whole period: for a period of 4, (4 - 0)
  // % 4 = 0, and for a 2 x 2 kind with row phase 1, (2 - 1) % 2 = 1. Phases from 0 up to the
  // period give moves below the period.
  return dng_point_int32((period.v - fRowPhase) % period.v,
                         (period.h - fColPhase) % period.h);
}

dng_point_int32 fk_mosaic_info::PhasedDstOffset(
    const dng_point_int32& downScale) const {
  // The output has to follow the source's move, expressed in destination pixels, so it starts from
  // the same value.
  const dng_point_int32 moved = PhasedSrcOffset();
  // The full-size staggered interpolator makes two output rows per mosaic
  // row, so its output moves by twice the rows.
  if (fPatternKind == kStaggered && Is(downScale, 1, 1))
    return dng_point_int32(2 * moved.v, moved.h);
  // Whole-number division drops a move smaller than one output pixel. A Bayer move of (1, 1) stays
  // (1, 1) at full size but becomes (0, 0) at 2 x 2; a staggered column move of 3 becomes 1 at a
  // column scale of 2 and 0 at 4.
  return dng_point_int32(moved.v / downScale.v, moved.h / downScale.h);
}

void fk_mosaic_info::DemosaicPhased(dng_host& host, dng_negative& negative,
                                    const dng_image& srcImage,
                                    dng_image& dstImage,
                                    const dng_point_int32& downScale,
                                    uint32_t srcPlane) {
  // With both phases 0 the first cell is already in place, so the offset wrappers are left out.
  if (fRowPhase == 0 && fColPhase == 0) {
    DemosaicMapped(host, negative, srcImage, dstImage, downScale, srcPlane);
    return;
  }
  // The shifted source has the canonical first cell at (0, 0); what lies
  // in front of the mosaic repeats its first pattern period.
  const fk_image_src_offset src(srcImage, PhasedSrcOffset(), KindPatternSize());
  // Both wrappers have to be used together: shifting the source alone would leave the result
  // displaced by the phase.
  fk_image_dst_offset dst(dstImage, PhasedDstOffset(downScale));
  DemosaicMapped(host, negative, src, dst, downScale, srcPlane);
}

void fk_mosaic_info::DemosaicMapped(dng_host& host, dng_negative& negative,
                                    const dng_image& srcImage,
                                    dng_image& dstImage,
                                    const dng_point_int32& downScale,
                                    uint32_t srcPlane) {
  bool identity = true;
  // Only the entries for planes in use are compared, four at most; the others may hold anything
  // without forcing the remapping wrapper.
  for (uint32_t p = 0; p < fColorPlanes && p < 4; ++p)
    if (fPlaneMap[p] != p) identity = false;
  if (identity) {
    DemosaicByKind(host, negative, srcImage, dstImage, downScale, srcPlane);
    return;
  }
  // The interpolators keep writing their planes in canonical order and the wrapper redirects them.
  // A map beginning 2, 1, 0 already differs at plane 0 and takes this route.
  fk_image_map_planes dst(dstImage, fPlaneMap);
  DemosaicByKind(host, negative, srcImage, dst, downScale, srcPlane);
}

// From here on the images are in canonical form, so the interpolators need no knowledge of
// orientation, phase or plane map. The scale is the canonical one as well.
void fk_mosaic_info::DemosaicByKind(dng_host& host, dng_negative& negative,
                                    const dng_image& srcImage,
                                    dng_image& dstImage,
                                    const dng_point_int32& downScale,
                                    uint32_t srcPlane) {
  switch (fPatternKind) {
    case kBayer:
      DemosaicBayer(host, negative, srcImage, dstImage, downScale, srcPlane);
      return;
    case kFourColor:
      DemosaicFourColor(host, srcImage, dstImage, downScale, srcPlane);
      return;
    case kStaggered:
      DemosaicStaggered(host, srcImage, dstImage, downScale, srcPlane);
      return;
    default:
      // TakesOwnPath refuses these kinds, so Demosaic does not bring one here; the throw catches a
      // caller that skips that test.
      ThrowProgramError("Demosaic of an unclassified pattern");
  }
}

void fk_mosaic_info::DemosaicBayer(dng_host& host, dng_negative& negative,
                                   const dng_image& srcImage,
                                   dng_image& dstImage,
                                   const dng_point_int32& downScale,
                                   uint32_t srcPlane) {
  if (Is(downScale, 1, 1)) {
    // Only the full-size pipe uses the negative, so the reduced scales work with any dng_negative.
    auto* engine = dynamic_cast<fk_negative*>(&negative);
    if (!engine) ThrowProgramError("Bayer pipe needs the engine's negative");
    const dng_ratio_u32& nr = negative.NoiseReductionApplied();
    // Read once, so that the pipe and the mark set afterwards on the negative agree about which
    // rendering was made.
    const bool quick = host.QuickRender();
    // A missing ISO is passed as 0, and a noise reduction ratio with a zero denominator as 0.0,
    // which avoids the division.
    RunFullBayerPipe(host, srcImage, dstImage, srcPlane, fBayerGreenSplit,
                     fNoiseScale, negative.ModelName().Text(),
                     engine->HasISO() ? engine->ISO() : 0,
                     nr.d ? nr.AsReal64() : 0.0, fCameraWhite, *engine, quick);
    // Set only after the pipe returns, so a run that throws does not mark the negative.
    if (quick) engine->SetQuickDemosaic(true);
  } else if (Is(downScale, 2, 2)) {
    RunFastBayer2by2(host, srcImage, dstImage, srcPlane);
  } else if (Is(downScale, 2, 4)) {
    RunFastBayer2by4(host, srcImage, dstImage, srcPlane);
  } else if (Is(downScale, 3, 3)) {
    RunFastBayer3by3(host, srcImage, dstImage, srcPlane);
  } else if (Is(downScale, 4, 4)) {
    RunFastBayer4by4(host, srcImage, dstImage, srcPlane);
  } else if (Is(downScale, 5, 5)) {
    RunFastBayer5by5(host, srcImage, dstImage, srcPlane);
  } else if (downScale.v == downScale.h && downScale.v > 0) {
    // Square factors 1 to 5 were taken above, so this handles 6 and up.
    RunFastBayerNbyN(host, srcImage, dstImage, srcPlane, uint32_t(downScale.v));
  } else {
    ThrowProgramError("Bayer downscale");
  }
}

// The noise scale matters only to the full-size interpolator; the two reduced ones work from the
// samples alone.
void fk_mosaic_info::DemosaicFourColor(dng_host& host,
                                       const dng_image& srcImage,
                                       dng_image& dstImage,
                                       const dng_point_int32& downScale,
                                       uint32_t srcPlane) {
  if (Is(downScale, 1, 1))
    RunSquareInterpolator(host, srcImage, dstImage, srcPlane, fNoiseScale);
  else if (Is(downScale, 2, 2))
    RunFastSquare2by2(host, srcImage, dstImage, srcPlane);
  else if (Is(downScale, 3, 3))
    RunSquare3by3(host, srcImage, dstImage, srcPlane);
  else
    ThrowProgramError("Four-colour downscale");
}

// The scale arrives already swapped by DemosaicOriented where needed, so rows and columns here are
// those of the canonical staggered pattern.
void fk_mosaic_info::DemosaicStaggered(dng_host& host,
                                       const dng_image& srcImage,
                                       dng_image& dstImage,
                                       const dng_point_int32& downScale,
                                       uint32_t srcPlane) {
  if (Is(downScale, 1, 1))
    RunFujiInterpolator(host, srcImage, dstImage, srcPlane);
  else if (Is(downScale, 1, 2))
    RunFastFuji1by2(host, srcImage, dstImage, srcPlane);
  else if (Is(downScale, 2, 4))
    RunFastFuji2by4(host, srcImage, dstImage, srcPlane);
  else
    ThrowProgramError("Staggered downscale");
}
