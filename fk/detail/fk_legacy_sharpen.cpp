/*
 * Sharpens plane 0 of a tile in place for older process versions. AppendLegacySharpenStage turns
 * the sliders into widths and gains, and the constructor reduces those to weight tables, a
 * parameter block and a border. Prepare sizes the scratch buffer from that border and must run
 * before Process16 acquires it. Process16 builds the optional edge mask first, then two blurs and
 * a local range, which one kernel combines row by row.
 */
#include "fk/detail/fk_legacy_sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "fk/detail/fk_capture_sharpen.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr char kLegacySharpenScratch[] = "fk_stage_sharpen_2";

// 1 - the weights of distances i + 1 .. count.
double StepResponse(const int16_t* w, uint32_t i, uint32_t count) {
  // Weights are 14-bit, so 16384 stands for 1.0. With count 1 and weights {8192, 4096}, i = 0
  // gives 1 - 0.25 = 0.75; i = 1 finds no weight left and gives 1.0.
  double s = 0.0;
  for (uint32_t j = i + 1; j <= count; ++j) s += double(w[j]) / 16384.0;
  return 1.0 - s;
}

// Bends 0..1 upwards but keeps both ends: 0.5 becomes 0.75. Three rounds, as for detail in the
// constructor, lift 0.25 to about 0.90.
double Soft(double t) { return t * (2.0 - t); }

}  // namespace

bool HasLegacySharpenPreview(const fk_params& settings) {
  return fk_params::IsLegacyProcessVersion(settings) &&
         SharpenPreviewMode(settings) != 0;
}

bool WantsLegacySharpening(bool detail, const fk_params& settings) {
  return fk_params::IsLegacyProcessVersion(settings) && detail &&
         (HasLegacySharpenPreview(settings) ||
          settings.fAdjust.Param(kAdjustSharpness) != 0);
}

void AppendLegacySharpenStage(dng_host&, fk_pipe& pipe, uint32_t planes,
                              const fk_params& settings, double baseline) {
  if (!fk_params::IsLegacyProcessVersion(settings)) return;
  const fk_adjust_set& set = settings.fAdjust;
  const uint32_t type = SharpenPreviewMode(settings);
  if (type == 0 && set.Param(kAdjustSharpness) == 0) return;
  double amount = set.Param(kAdjustSharpness) / 100.0;
  const double detail = set.Param(kAdjustSharpenDetail) / 100.0;
  double em = set.Param(kAdjustSharpenEdgeMasking) / 100.0;
  // Type 2 runs with an amount of at least 1 and no masking; em = 0 also makes w come out as 1
  // below, whatever the masking slider says.
  if (type == 2) {
    amount = std::max(1.0, amount);
    em = 0.0;
  }
  double w = 0.0;
  // w fades from 1 to 0 over the first tenth of the masking slider: 0 gives 1, 5 gives keep 9.5
  // and w 0.25, and from 10 on it is 0.
  const double keep = (1.0 - em) * 10.0;
  if (set.Param(kAdjustSharpenEdgeMasking) == 0)
    w = 1.0;
  else if (keep > 9.0)
    w = (keep - 9.0) * (keep - 9.0);
  const double lm = 0.95 - 0.8 * em;
  // A radius setting of 5 gives rad 0.5, gr 2.5 and mask blur widths h and l of 1.25. The larger
  // detail blur stays at width 1 or more; e carries the shortfall, here 2 * (1 - 0.5) = 1.
  const double rad = set.Param(kAdjustSharpenRadius) * 0.1;
  const double gr = 1.0 + 9.0 * rad * rad / (rad * rad + 1.25);
  const double h = std::max(0.3, gr / 2.0);
  const double l = std::max(0.3, gr - h);
  const double mm = std::max(1.0, rad);
  const double e = 2.0 * (mm - rad);
  SharedEncodingTable();
  pipe.Append(std::make_unique<fk_stage_sharpen_2>(planes, amount, detail,
                                                   baseline, 0.5, mm, 1, e, h,
                                                   1, 1, l, lm, w, type));
}

double StepResponseSum(const int16_t* a, const int16_t* b, uint32_t count,
                       double blend) {
  double s = 0.0;
  for (uint32_t i = 0; i < count; ++i)
    s += StepResponse(a, i, count) -
         (blend + StepResponse(b, i, count) * (1.0 - blend));
  return s;
}

// Makes up for the signal lost when the second response is blended towards 1. For a = {16384, 0},
// b = {8192, 4096}, count 1 and blend 0.5 the sums are 0.25 and 0.125, so the gain is 2.
double StepResponseGain(const int16_t* a, const int16_t* b, uint32_t count,
                        double blend) {
  return StepResponseSum(a, b, count, 0.0) /
         StepResponseSum(a, b, count, blend);
}

void DilateMax16(fk_pipe_buffer_16& src, uint32_t srcPlane,
                 fk_pipe_buffer_16& dst, uint32_t dstPlane,
                 const dng_rect_int32& area, uint32_t r) {
  if (area.IsEmpty()) return;
  const int32_t ri = int32_t(r);
  // The vertical pass also needs r rows above and below the area: with r = 1, rows 10 to 19 need 9
  // to 20 here. Going through plane 0 lets srcPlane and dstPlane be the same.
  gFkKernels.MaxHorizontal16(src.Signed(area.t - ri, area.l, srcPlane),
                             dst.Signed(area.t - ri, area.l, 0),
                             area.H() + 2 * r, area.W(), src.RowStep(),
                             dst.RowStep(), r);
  gFkKernels.MaxVertical16(dst.Signed(area.t, area.l, 0),
                           dst.Signed(area.t, area.l, dstPlane), area.H(),
                           area.W(), dst.RowStep(), dst.RowStep(), r);
}

void EdgeMaskRows16(fk_pipe_buffer_16& b, const dng_rect_int32& area,
                    uint32_t minPlane, uint32_t maxPlane, float gain) {
  for (int32_t r = area.t; r < area.b; ++r)
    gFkKernels.EdgeMaskFromMinMax16(b.Signed(r, area.l, minPlane),
                                    b.Signed(r, area.l, maxPlane), area.W(),
                                    gain);
}

fk_stage_sharpen_2::fk_stage_sharpen_2(uint32_t planes, double amount,
                                       double detail, double baseline,
                                       double smallWidth, double radiusWidth,
                                       uint32_t rangeRadius, double e,
                                       double widthMask, uint32_t maskWindow,
                                       uint32_t dilation, double widthSpread,
                                       double lm, double w, uint32_t type)
    : fSmallWidth(float(smallWidth)),
      fRangeRadius(rangeRadius),
      fAmount(float(amount)),
      fDetail(float(detail)),
      fBaseline(float(baseline)),
      fMaskWindow(maskWindow),
      fDilation(dilation),
      fW(float(w)),
      fType(type) {
  fRadiusS = MakeGaussianWeights(fKernelS, kCapacity, smallWidth);
  fRadiusR = MakeGaussianWeights(fKernelR, kCapacity, radiusWidth);
  fEdge = !(w == 1.0 || type == 1 || type == 2);
  fRadius3 = MakeGaussianWeights(fKernel3, kCapacity, widthMask);
  fRadius4 = MakeGaussianWeights(fKernel4, kCapacity, widthSpread);
  fInv3 = float(InverseCentrePairWeight(fKernel3));
  fInv4 = float(InverseCentrePairWeight(fKernel4));
  fLq = float(lm / (1.0 - lm));

  const double s0 = fKernelS[0] / 16384.0, r0 = fKernelR[0] / 16384.0;
  const double g = CentrePairWeight(fKernelS);
  const double hc = CentrePairWeight(fKernelR);
  // E is how far the large blur must move towards the unblurred pixel to match the small blur's
  // two-dimensional centre weight: E + (1 - E) * r0 * r0 = s0 * s0. With s0 0.8 and r0 0.4 that is
  // 0.48 / 0.84, about 0.57.
  const float E = float((s0 * s0 - r0 * r0) / (1.0 - r0 * r0));
  const double F = StepResponseGain(fKernelS, fKernelR, fRadiusR, E);
  const double I = StepResponseSum(fKernelS, fKernelR, fRadiusR, 0.0);
  const double O = Soft(Soft(Soft(fDetail)));
  const double lim = std::min(double(fAmount), 1.0);
  const double mx = std::max(0.0, double(fAmount) - lim);
  // P grows with the part of the amount above 1: 1.25 gives mx 0.25 and P 0.25, and 1.5 or more
  // gives 1. t2 later divides K28; its constant terms keep it at 0.125 or above.
  const double P = std::min(1.0, 4.0 * mx * mx);
  const double t1 = 0.25 + 0.28125 * P;
  const double t2 = t1 * (0.5 + 0.5 * double(fDetail) * fDetail);
  fk_legacy_sharpen_params& k = fParams;
  k.edge = fEdge ? 1 : 0;
  k.w = fW;
  k.detail = fDetail;
  k.E = E;
  k.K10 = float(6.0 * fAmount * F);
  k.K20 = float((mx + 1.0) * (1.0 / g - 1.0));
  k.P18 = float(Soft(O) * lim * t2);
  k.K28 = float((mx + 1.0) * 4.0 * double(0.1774f) * fBaseline /
                (I + e * (double(0.08f) - I)) / t2);
  k.e = float(e);
  k.halfP = float(P / 2.0);
  k.Pq = float(0.46875 * P + 0.03125);
  k.P = float(P);
  k.inv = float(1.0 / (1.0 - (hc + e * (g - hc))));

  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = planes;
  // The mask passes feed one another, so their reaches add up. The detail branch starts again from
  // the luminance, so fBorder takes the larger branch, not the sum of both.
  const uint32_t edgeBorder =
      fEdge ? fDilation + fRadius3 + fRadius4 + fMaskWindow : 0;
  fBorder = std::max(
      {edgeBorder, fRangeRadius, fRadiusS, fRadiusR, fRadiusS + fRangeRadius});
}

dng_rect_int32 fk_stage_sharpen_2::SrcArea(
    const dng_rect_int32& dstArea) const {
  return Grow(dstArea, int32_t(fBorder));
}

dng_rect_int32 fk_stage_sharpen_2::MapArea(
    const dng_rect_int32& srcArea) const {
  return Grow(srcArea, int32_t(fBorder));
}

void fk_stage_sharpen_2::ForwardAreaList(fk_area_list& list,
                                         fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_sharpen_2::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                 const dng_point_int32& dstTileSize,
                                 const dng_rect_int32&, dng_memory_allocator&,
                                 dng_abort_sniffer*) {
  const int32_t g = 2 * int32_t(fBorder);
  fScratchSize = fk_pipe_buffer_16::SpaceNeeded(
      dng_point_int32(dstTileSize.v + g, dstTileSize.h + g), ScratchPlanes());
  pipe.ReserveScratch(fScratchSize, kLegacySharpenScratch);
}

void fk_stage_sharpen_2::Process16(fk_pipe& pipe, uint32_t t,
                                   fk_pipe_buffer_16& b,
                                   const dng_rect_int32& A) {
  if (A.IsEmpty()) return;
  fk_pipe_buffer_16 s;
  s.Initialize(SrcArea(A), ScratchPlanes(),
               pipe.AcquireScratch(t, fScratchSize, kLegacySharpenScratch),
               fScratchSize, true);
  s.AlignPhaseTo(b);
  // The mask comes first because it works in planes 0 and 1, which the detail blurs reuse; the
  // finished mask waits in plane 5. Areas shrink by the reach of the next pass: with fRadius4 3
  // and a window and dilation of 1, the passes cover A grown by 5, 4, 3 and 0.
  if (fEdge) {
    const dng_rect_int32 a4 = Grow(A, int32_t(fRadius4));
    const dng_rect_int32 a5 = Grow(a4, int32_t(fDilation));
    const dng_rect_int32 a6 = Grow(a5, int32_t(fMaskWindow));
    BlurPlane16(b, 0, s, 0, s, 1, a6, fRadius3, fKernel3);
    MinMaxPlane16(s, 1, s, 0, s, 5, 6, a5, fMaskWindow);
    EdgeMaskRows16(s, a5, 5, 6, MaskGain());
    DilateMax16(s, 6, s, 6, a4, fDilation);
    BlurPlane16(s, 6, s, 0, s, 5, A, fRadius4, fKernel4);
  }
  if (fType != 4) {
    BlurPlane16(b, 0, s, 0, s, 1, Grow(A, int32_t(fRangeRadius)), fRadiusS,
                fKernelS);
    MinMaxPlane16(s, 1, s, 0, s, 3, 4, A, fRangeRadius);
    BlurPlane16(b, 0, s, 0, s, 2, A, fRadiusR, fKernelR);
  }
  for (int32_t r = A.t; r < A.b; ++r) {
    // Luminance is overwritten only after the blurs have read it with its border. Without a mask,
    // x also fills the mask argument while the parameter block's edge flag is 0.
    int16_t* x = b.Signed(r, A.l, 0);
    gFkKernels.ApplyLegacySharpen16(x, s.Signed(r, A.l, 1), s.Signed(r, A.l, 2),
                                    s.Signed(r, A.l, 3), s.Signed(r, A.l, 4),
                                    fEdge ? s.Signed(r, A.l, 5) : x, x, A.W(),
                                    &fParams, fType);
  }
  if (fType != 0)
    for (uint32_t p = 1; p < b.Planes(); ++p)
      for (int32_t r = A.t; r < A.b; ++r)
        std::fill(b.Signed(r, A.l, p), b.Signed(r, A.l, p) + A.W(), int16_t(0));
}
