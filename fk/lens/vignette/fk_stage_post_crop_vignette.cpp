/*
 * Computes a gain for each pixel of a tile from its place in the crop, then applies it to three
 * 16-bit planes in place. The constructor does the costly work once: it fixes the shape, as
 * ellipse coefficients or as rectangle insets, and tabulates the gain curve. Prepare must run
 * before Process16, since it sets the scratch size that Process16 acquires with. For each tile,
 * Process16 fills the gain plane through ShapeAt and the table, then picks one of three ways to
 * apply it.
 */
#include "fk/lens/vignette/fk_stage_post_crop_vignette.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_reference.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/vignette/fk_post_crop_vignette.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_crop_params.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr char kPostCropVignetteTemp[] = "fk_stage_post_crop_vignette";
constexpr uint32_t kGainBits = 15;

// The crop's map from (row, column, 1) of refArea to its unit square
// (v, h, 1); the crop itself maps (column, row).
dng_matrix_3by3 CropTransform(const fk_crop_params& crop, double aspect,
                              const dng_rect_int32& refArea,
                              const dng_point_int32& imageSize) {
  const dng_matrix_3by3 xy =
      crop.MakeTransform(aspect, refArea, 1.0, 1.0, imageSize);
  // Exchanges the first two components: the right-hand factor turns (row, column) into (column,
  // row) for the crop, the left-hand one turns its result back into (v, h).
  const dng_matrix_3by3 swap(0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0);
  return dng_matrix_3by3(swap * xy * swap);
}

}  // namespace

fk_stage_post_crop_vignette::fk_stage_post_crop_vignette(
    dng_host& host, const fk_negative& negative, const fk_params& settings,
    const dng_rect_int32& refArea) {
  fSupports16 = true;
  // Process16 reads the planes through Signed() and the highlight path adds 32768 to decode them,
  // so unsigned data must stay refused.
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;

  const fk_adjust_set& set = settings.fAdjust;
  const int32_t style = set.Param(kAdjustPostCropVignetteStyle);
  fAmount = set.Param(kAdjustPostCropVignetteAmount) / 100.0;
  fHighlightContrast =
      set.Param(kAdjustPostCropVignetteHighlightContrast) / 100.0;
  fDarkens = fAmount < 0;
  fStyle = style == 1 || style == 2;
  fRoundness = set.Param(kAdjustPostCropVignetteRoundness) / 100.0;

  // A copy, so that falling back to the full crop leaves the caller's settings alone.
  fk_crop_params crop = settings.fCrop;
  if (!crop.IsValid()) crop.SetFull();
  const dng_rect_int32 level0 = negative.LevelCropArea(1.0, 1.0, 0);
  const double a = negative.DefaultOutputAspectRatio();
  fToCrop =
      CropTransform(crop, a, refArea, dng_point_int32(level0.H(), level0.W()));
  const double ratio = crop.LengthRatio(a);
  fCropAspect = ratio > 0 ? ratio : 1.0;

  if (fRoundness >= 0) {
    // An ellipse about the crop's centre, semi-axes 0.5 c (vertical) and
    // 0.5 c / b in the crop's unit square: through its corners at
    // roundness 0, a circle on the image at 1. In image pixels it is
    // L diag(...) applied to the unit circle about L (0.5, 0.5) + t, and
    // its implicit form the inverse of M M^T.
    const double b = std::pow(fCropAspect, fRoundness);
    // Keeps the ellipse through the crop's corners at every roundness, as (1 + b * b) / (c * c) =
    // 1. With aspect 1.5 and roundness 1, b = 1.5 and c = 1.803, and a corner gives 0.308 + 0.692.
    const double c = std::sqrt(b * b + 1.0);
    const dng_matrix inverse = MatrixInvert(fToCrop);
    const double l00 = inverse[0][0], l01 = inverse[0][1];
    const double l10 = inverse[1][0], l11 = inverse[1][1];
    const double cv = 0.5 * (l00 + l01) + inverse[0][2];
    const double ch = 0.5 * (l10 + l11) + inverse[1][2];
    const double sv = 0.5 * c, sh = 0.5 * c / b;
    const double m00 = l00 * sv, m01 = l01 * sh;
    const double m10 = l10 * sv, m11 = l11 * sh;
    const double s00 = m00 * m00 + m01 * m01;
    const double s01 = m00 * m10 + m01 * m11;
    const double s11 = m10 * m10 + m11 * m11;
    const double det = s00 * s11 - s01 * s01;
    // Written as a negation so that a NaN determinant throws as well; the divisions below need det
    // above 0.
    if (!(det > 0)) ThrowProgramError("post-crop vignette without a shape");
    fD = float(s11 / det);
    fE = float(-2.0 * s01 / det);
    fF = float(s00 / det);
    // ShapeAt adds these to whole pixel indices, so the 0.5 measures from the pixel's centre and
    // the rest moves the origin to the ellipse's centre.
    fG = float(0.5 - cv);
    fH = float(0.5 - ch);
  } else {
    // The inset grows from 0 to 0.45 at roundness -1, which keeps the divisors in ShapeAt above 0.
    // The other axis is scaled by the aspect so that the corners are round in the image: aspect
    // 1.5 at roundness -1 gives fInsetH 0.45 and fInsetV 0.5 - 1.5 * 0.05 = 0.425. Near roundness
    // 0 that difference goes negative and is held at 0.
    const double ri = -0.45 * fRoundness;
    if (fCropAspect >= 1) {
      fInsetH = ri;
      fInsetV = std::max(0.0, 0.5 - fCropAspect * (0.5 - ri));
    } else {
      fInsetV = ri;
      fInsetH = std::max(0.0, 0.5 - (0.5 - ri) / fCropAspect);
    }
  }

  const fk_post_crop_vignette_function curve(
      fAmount, set.Param(kAdjustPostCropVignetteMidpoint) / 100.0,
      set.Param(kAdjustPostCropVignetteFeather) / 100.0, fStyle);
  fTable.BuildFromFunction(host.Allocator(), curve,
                           settings.fRenderOptions.fTableSubdivision != 0);
}

// Returns a squared distance, not a length. In the rectangle each axis counts 0 up to its inset
// and 0.5 at the crop's side, so a corner gives 2 * (0.25 + 0.25) = 1 and the middle of a side
// 0.5. The ellipse at roundness 0 gives the same values, so the two shapes meet there without a
// jump.
float fk_stage_post_crop_vignette::ShapeAt(int32_t row, int32_t col) const {
  float q;
  if (fRoundness >= 0) {
    const float rr = float(row) + fG, cc = float(col) + fH;
    q = (cc * fF + rr * fE) * cc + rr * rr * fD;
  } else {
    const dng_matrix_3by3& T = fToCrop;
    const double y = row + 0.5, x = col + 0.5;
    const double u = T[0][0] * y + T[0][1] * x + T[0][2];
    const double w = T[1][0] * y + T[1][1] * x + T[1][2];
    const float dv = float(std::max(std::fabs(u - 0.5) - fInsetV, 0.0) * 0.5 /
                           (0.5 - fInsetV));
    const float dh = float(std::max(std::fabs(w - 0.5) - fInsetH, 0.0) * 0.5 /
                           (0.5 - fInsetH));
    q = 2.0f * (dv * dv + dh * dh);
  }
  // Rounding can take the centre just below 0, off the table.
  return std::clamp(q, 0.0f, 1.0f);
}

void fk_stage_post_crop_vignette::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                          const dng_point_int32& dstTileSize,
                                          const dng_rect_int32&,
                                          dng_memory_allocator&,
                                          dng_abort_sniffer*) {
  fTempSize = fk_pipe_buffer_16::SpaceNeeded(dstTileSize, 1);
  // Process16 must acquire with this same size and name.
  pipe.ReserveScratch(fTempSize, kPostCropVignetteTemp);
}

void fk_stage_post_crop_vignette::Process16(fk_pipe& pipe, uint32_t threadIndex,
                                            fk_pipe_buffer_16& buffer,
                                            const dng_rect_int32& a) {
  if (a.IsEmpty()) return;
  fk_pipe_buffer_16 temp;
  temp.Initialize(
      a, 1, pipe.AcquireScratch(threadIndex, fTempSize, kPostCropVignetteTemp),
      fTempSize, false);
  temp.AlignPhaseTo(buffer);
  const uint32_t rows = a.H(), cols = a.W();
  // The 15-bit gains reach 32768 at 1: unsigned.
  for (int32_t row = a.t; row < a.b; ++row) {
    uint16_t* g = temp.Unsigned(row, a.l);
    for (int32_t col = a.l; col < a.r; ++col)
      g[col - a.l] =
          uint16_t(fTable.InterpolateAt(ShapeAt(row, col)) * 32768.0f + 0.5f);
  }
  const uint16_t* gain = temp.Unsigned(a.t, a.l);
  const int32_t gainStep = temp.RowStep();
  // Amount 0 also comes this way, with a curve that is 1 throughout.
  if (!fDarkens) {
    gFkKernels.PostCropVignetteApply16(
        buffer.Signed(a.t, a.l, 0), buffer.Signed(a.t, a.l, 1),
        buffer.Signed(a.t, a.l, 2), gain, rows, cols, buffer.RowStep(),
        gainStep, kGainBits);
  } else if (fStyle && fHighlightContrast != 0) {
    ApplyHighlightPriority(buffer, gain, gainStep, a);
  } else {
    // Also serves the highlight styles at contrast 0, where the highlight formula would reduce to
    // the same plain scaling by the gain. The kernel finds the other two planes through PlaneStep.
    gDngKernels.VignetteApply16(buffer.Signed(a.t, a.l, 0), gain, rows, cols, 3,
                                buffer.RowStep(), buffer.PlaneStep(), gainStep,
                                kGainBits);
  }
}

void fk_stage_post_crop_vignette::ApplyHighlightPriority(
    fk_pipe_buffer_16& buffer, const uint16_t* gain, int32_t gainRowStep,
    const dng_rect_int32& a) const {
  const float contrast = float(fHighlightContrast);
  auto store = [](float x) {
    // Rounds to 0 to 65535 and moves to the signed offset, so 1.0 becomes 32767; the clamp catches
    // results slightly outside the range.
    return int16_t(
        std::clamp(int32_t(x * 65535.0f + 0.5f) - 32768, -32768, 32767));
  };
  for (int32_t row = a.t; row < a.b; ++row) {
    int16_t* p0 = buffer.Signed(row, a.l, 0);
    int16_t* p1 = buffer.Signed(row, a.l, 1);
    int16_t* p2 = buffer.Signed(row, a.l, 2);
    const uint16_t* g = gain + ptrdiff_t(row - a.t) * gainRowStep;
    for (uint32_t c = 0; c < uint32_t(a.W()); ++c) {
      float r = float(p0[c] + 32768) / 65535.0f;
      float gr = float(p1[c] + 32768) / 65535.0f;
      float b = float(p2[c] + 32768) / 65535.0f;
      const float k = float(g[c]) / 32768.0f;
      float hue, sat, val;
      RGBToHueSatVal(r, gr, b, hue, sat, val);
      // Highlights keep more of their brightness, the more so with more
      // highlight contrast.
      const float t = k + (1.0f - k) * contrast;
      // Uses the value before scaling: 0 up to 0.18, rising to 1 at full value. With gain 0.5 and
      // contrast 0.5, t is 0.75, so a value of 1 is scaled by 0.75, 0.59 by 0.625 and 0.1 by 0.5.
      // Hue and saturation pass through unchanged.
      const float lift = std::clamp((val - 0.18f) * 1.2195122f, 0.0f, 1.0f);
      val *= k + lift * (t - k);
      HueSatValToRGB(hue, sat, val, r, gr, b);
      p0[c] = store(r);
      p1[c] = store(gr);
      p2[c] = store(b);
    }
  }
}

void AddPostCropVignetteStage(dng_host& host, fk_pipe& pipe,
                              const fk_negative& negative,
                              const fk_params& settings,
                              const dng_rect_int32& refArea) {
  // Appends whatever the amount is; PostCropVignetteAtPosition is the test for whether the
  // vignette belongs at a position.
  pipe.Append(std::make_unique<fk_stage_post_crop_vignette>(host, negative,
                                                            settings, refArea));
}
