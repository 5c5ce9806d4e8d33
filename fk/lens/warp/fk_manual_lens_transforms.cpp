/*
 * Implements two radial warps about the image centre: a cubic distortion, and one scale per colour
 * plane. The distortion maps single points in normalised coordinates, where the image spans 0 to 1
 * both ways, and Prepare restates the same curve in pixels for a kernel. The plane scales have
 * only the pixel form here. In both classes MapBlock passes on the bounds and frame centres that
 * Prepare stored, so Prepare has to run first for the render geometry in use.
 */
#include "fk/lens/warp/fk_manual_lens_transforms.h"

#include <algorithm>
#include <cmath>

#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/settings/fk_adjust_set.h"

namespace {

// Rectangles are half-open while these limits are inclusive: rows 0 to 100 give 0 and 99. MapBlock
// passes the four values on by position, so their order matters.
void SetBounds(float b[4], const dng_rect_int32& r) {
  b[0] = float(r.t);
  b[1] = float(r.b - 1);
  b[2] = float(r.l);
  b[3] = float(r.r - 1);
}

}  // namespace

// Rows 0 to 100 give 49.5, halfway between pixels 49 and 50. Without the half pixel the warps
// would scale about a point off the true centre.
dng_point_real64 WarpFrameCenter(const dng_rect_int32& r) {
  return {(double(r.t) + r.b) / 2 - 0.5, (double(r.l) + r.r) / 2 - 0.5};
}

void fk_warp_frame_centers::Set(const dng_rect_int32& refArea,
                                const dng_rect_int32& refArea2) {
  const dng_point_real64 src = WarpFrameCenter(refArea);
  const dng_point_real64 dst = WarpFrameCenter(refArea2);
  fSrcRow = float(src.v);
  fSrcCol = float(src.h);
  fDstRow = float(dst.v);
  fDstCol = float(dst.h);
}

// ---- manual distortion

fk_manual_distortion_transform::fk_manual_distortion_transform(
    const dng_negative& negative, const fk_adjust_set& settings,
    const fk_warp_transform* preceding)
    : fk_manual_distortion_transform(
          negative.DefaultOutputAspectRatio(), negative.PixelAspectRatio(),
          settings.Param(kAdjustLensManualDistortionAmount), preceding) {}

// The sign flips: amount 100 gives fK = -0.4, which reads the source farther out than the
// destination, and -100 gives 0.5, which reads nearer the centre. The curve rises over radii 0 to
// 1, and so can be inverted, while fK lies between -0.5 and 1, meaning amounts above -200 and
// below 125. fCurve takes fK, so fK must stay declared before it.
fk_manual_distortion_transform::fk_manual_distortion_transform(
    double aspectRatio, double pixelAspect, int32_t amount,
    const fk_warp_transform* preceding)
    : fk_warp_transform(aspectRatio),
      fAmount(amount),
      fK(amount > 0 ? -0.004 * amount : -0.005 * amount),
      fCurve(fK),
      fPixelAspect(pixelAspect) {
  const double a = aspectRatio;
  // Scales offsets so that a corner has radius 1 whatever the aspect ratio: for 1.5, d is 1.109
  // and the corner gives 0.555² + 0.832² = 1.
  double d = 2 / std::sqrt(a * a + 1);
  // Measures how far from the centre the preceding warp puts the farthest corner, so that this
  // corner, not the frame's, can take radius 1.
  if (preceding) {
    double L2 = 0;
    for (const dng_point_real64 corner :
         {dng_point_real64(0, 0), dng_point_real64(0, 1),
          dng_point_real64(1, 0), dng_point_real64(1, 1)}) {
      const dng_point_real64 m = preceding->MapSrcToDst(corner);
      L2 = std::max(L2, (m.v - 0.5) * (m.v - 0.5) + (m.h - 0.5) * (m.h - 0.5));
    }
    const double L = std::sqrt(L2);
    // An unmoved corner lies at 0.7071 and gives a fit of 1; one pulled in to 0.5657 gives 1.25.
    // The clamp limits extreme chains, and L = 0 takes the upper limit rather than dividing by
    // zero.
    fCornerFit = L > 0 ? std::clamp(0.5 * std::sqrt(2.0) / L, 0.5, 2.0) : 2.0;
    d *= fCornerFit;
  }
  fHF = d * a;
  fVF = d;
}

std::unique_ptr<fk_warp_transform> fk_manual_distortion_transform::Clone()
    const {
  return std::make_unique<fk_manual_distortion_transform>(*this);
}

bool fk_manual_distortion_transform::IsEqual(
    const fk_warp_transform& other) const {
  const auto* o = dynamic_cast<const fk_manual_distortion_transform*>(&other);
  return o && o->fAmount == fAmount;
}

void fk_manual_distortion_transform::WriteFingerprint(
    dng_stream& stream) const {
  WriteWarpTag(stream, "mdis");
  stream.WriteU32(uint32_t(fAmount));
}

double fk_manual_distortion_transform::Radius2(
    const dng_point_real64& p) const {
  const double dv = (p.v - 0.5) * fVF, dh = (p.h - 0.5) * fHF;
  return dv * dv + dh * dh;
}

dng_point_real64 fk_manual_distortion_transform::MapDstToSrc(
    const dng_point_real64& p) const {
  const double r2 = Radius2(p);
  // The factor below reaches 1 at radius 1, so returning the point unchanged from there on joins
  // without a jump. The negated test also catches NaN.
  if (!(r2 < 1)) return p;
  // This is the curve divided by r, which needs no square root. With fK = -0.4 and r = 0.5 it is
  // 1.4 - 0.1 = 1.3, so the source radius is 0.65.
  const double e = (1 - fK) + fK * r2;
  return {(p.v - 0.5) * e + 0.5, (p.h - 0.5) * e + 0.5};
}

dng_point_real64 fk_manual_distortion_transform::MapSrcToDst(
    const dng_point_real64& p) const {
  const double r2 = Radius2(p);
  // The centre is returned early because the factor below divides by r.
  if (r2 <= 0 || !(r2 < 1)) return p;
  const double r = std::sqrt(r2);
  const double f = fCurve.EvaluateInverse(r) / r;
  return {(p.v - 0.5) * f + 0.5, (p.h - 0.5) * f + 0.5};
}

void fk_manual_distortion_transform::Prepare(
    dng_host&, const dng_rect_int32& srcBounds, const dng_rect_int32&,
    const dng_rect_int32&, const dng_rect_int32&, const dng_rect_int32& refArea,
    const dng_rect_int32& refArea2, bool) {
  SetBounds(fBounds, srcBounds);
  fCenters.Set(refArea, refArea2);
  const double W = refArea.W(), H = refArea.H(), c = fCornerFit;
  // The squared half diagonal in pixels, with columns weighted by the pixel aspect and the corner
  // fit divided out. Square pixels, 6000 by 4000 and a fit of 1 give 3000² + 2000² = 13,000,000.
  // Dividing fK by it lets the curve take squared pixel distances directly; an empty area gives 0
  // instead of a division by zero.
  const double O = (H / (2 * c)) * (H / (2 * c)) +
                   (fPixelAspect * W / (2 * c)) * (fPixelAspect * W / (2 * c));
  fO = float(O);
  fOneMinusK = float(1 - fK);
  fKOverO = O > 0 ? float(fK / O) : 0.0f;
}

void fk_manual_distortion_transform::MapBlock(float* rowPlane, float* colPlane,
                                              uint32_t rows, uint32_t cols,
                                              int32_t rowStep, int32_t) const {
  // The centres go column first, unlike the bounds, which go row first. The plane is ignored
  // because the distortion is the same for every plane.
  gFkKernels.WarpManualDistortion32(
      rowPlane, colPlane, rows, cols, rowStep, fBounds[0], fBounds[1],
      fBounds[2], fBounds[3], fOneMinusK, fKOverO, fCenters.fDstCol,
      fCenters.fDstRow, fCenters.fSrcCol, fCenters.fSrcRow, float(fPixelAspect),
      fO);
}

// ---- manual chromatic aberration

fk_manual_ca_transform::fk_manual_ca_transform(const dng_negative& negative,
                                               const dng_vector& scales)
    : fk_manual_ca_transform(negative.DefaultOutputAspectRatio(), scales) {}

fk_manual_ca_transform::fk_manual_ca_transform(double aspectRatio,
                                               const dng_vector& scales)
    : fk_warp_transform(aspectRatio), fCount(std::min(scales.Count(), 4u)) {
  for (uint32_t i = 0; i < fCount; ++i) fScale[i] = float(scales[i]);
}

std::unique_ptr<fk_warp_transform> fk_manual_ca_transform::Clone() const {
  return std::make_unique<fk_manual_ca_transform>(*this);
}

bool fk_manual_ca_transform::IsEqual(const fk_warp_transform& other) const {
  const auto* o = dynamic_cast<const fk_manual_ca_transform*>(&other);
  if (!o || o->fCount != fCount) return false;
  return std::equal(fScale, fScale + fCount, o->fScale);
}

void fk_manual_ca_transform::WriteFingerprint(dng_stream& stream) const {
  WriteWarpTag(stream, "mcab");
  stream.WriteU32(fCount);
  for (uint32_t i = 0; i < fCount; ++i) stream.WriteReal32(fScale[i]);
}

void fk_manual_ca_transform::Prepare(dng_host&, const dng_rect_int32& srcBounds,
                                     const dng_rect_int32&,
                                     const dng_rect_int32& edgeArea,
                                     const dng_rect_int32&,
                                     const dng_rect_int32& refArea,
                                     const dng_rect_int32& refArea2,
                                     bool withStatistics) {
  // Has to be set before the early return below, as MapBlock needs it, the bounds and the centres
  // even when no statistics are wanted.
  fFramesCoincide = srcBounds == edgeArea && refArea == refArea2;
  SetBounds(fBounds, srcBounds);
  fCenters.Set(refArea, refArea2);
  const dng_point_real64 src = WarpFrameCenter(refArea);
  if (!withStatistics || fCount == 0) return;
  const float lo = *std::min_element(fScale, fScale + fCount);
  const float hi = *std::max_element(fScale, fScale + fCount);
  fMaxSrcStep = hi;
  // The longest distance along one axis from the source centre to the bounds. With a reach of
  // 2999.5 pixels and scales from 0.999 to 1.001, planes part by about 6 pixels.
  const double reach = std::max({src.v - srcBounds.t, srcBounds.b - 1 - src.v,
                                 src.h - srcBounds.l, srcBounds.r - 1 - src.h});
  fPlaneShift = (double(hi) - lo) * reach;
}

void fk_manual_ca_transform::MapBlock(float* rowPlane, float* colPlane,
                                      uint32_t rows, uint32_t cols,
                                      int32_t rowStep, int32_t plane) const {
  float scale = 1;
  // A negative plane asks for the mapping without a plane scale. With coinciding frames that is
  // the identity, so the coordinates stay as they are; otherwise scale 1 still carries them
  // between the frames.
  if (plane < 0) {
    if (fFramesCoincide) return;
  } else {
    scale = Scale(uint32_t(plane));
  }
  gFkKernels.WarpManualCA32(rowPlane, colPlane, rows, cols, rowStep, fBounds[0],
                            fBounds[1], fBounds[2], fBounds[3], scale,
                            fCenters.fDstCol, fCenters.fDstRow,
                            fCenters.fSrcCol, fCenters.fSrcRow);
}
