/*
 * Turns a negative and its settings into a chain of pipe stages and runs it. BuildPipe completes a
 * private copy of the settings, picks the image level and geometry, and has AppendRenderStages add
 * the processing between the source image and the caller's output stage. There the data goes from
 * camera values to linear RGB, through the adjustments, the geometric transform and the output
 * colour space. The tone set-up, the geometry and a few local flags carry decisions from earlier
 * steps to later ones, so the order of the steps matters. A pipe must have been built before
 * Perform is called.
 */
#include "fk/render/fk_render.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_image.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/color/fk_clip_display.h"
#include "fk/color/fk_color_space_stages.h"
#include "fk/color/fk_gray_mixer.h"
#include "fk/color/fk_hsl_tuner.h"
#include "fk/color/fk_split_tone.h"
#include "fk/color/fk_stage_ramp.h"
#include "fk/color/fk_table_stages.h"
#include "fk/color/fk_tone_curves.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/detail/fk_capture_sharpen.h"
#include "fk/detail/fk_defringe.h"
#include "fk/detail/fk_legacy_sharpen.h"
#include "fk/detail/fk_local_contrast.h"
#include "fk/detail/fk_output_sharpen.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_render_caches.h"
#include "fk/lens/fk_stage_crop_alpha.h"
#include "fk/lens/fk_stage_skew.h"
#include "fk/lens/fk_stage_zoom.h"
#include "fk/lens/vignette/fk_post_crop_vignette.h"
#include "fk/lens/vignette/fk_stage_post_crop_vignette.h"
#include "fk/lens/vignette/fk_stage_vignette.h"
#include "fk/lens/warp/fk_stage_warp_mask.h"
#include "fk/local/cache/fk_channel_cache_setup.h"
#include "fk/local/redeye/fk_redeye_stage.h"
#include "fk/noise/fk_denoise_stages.h"
#include "fk/noise/fk_stage_rank.h"
#include "fk/noise/fk_stage_wavelet.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/render/fk_fill_light.h"
#include "fk/render/fk_grain.h"
#include "fk/settings/fk_output_sharpen_settings.h"
#include "fk/settings/fk_params.h"

namespace {

// Tiles the automatic choice may grow to when stages read wide borders:
// a 158-sample border around a 32-sample tile reads 120 times the pixels
// it writes, so a larger buffer is the cheaper trade.
constexpr int32_t kWideBorderTiles[] = {512, 384, 256};
constexpr uint32_t kWideBorderBudget = 16u << 20;

class fk_render_pipe : public fk_pipe {
 public:
  // Keeps the base class's choice when a side was fixed beforehand, when the tile already reaches
  // 256, or when the whole output fits in one tile. Otherwise it takes the first larger side whose
  // buffers both stay within the budget.
  dng_point_int32 FindTileSize() override {
    const dng_point_int32 tile = fk_pipe::FindTileSize();
    if (fTileSize != 0 || std::max(tile.v, tile.h) >= 256) return tile;
    const dng_rect_int32& area = DstArea(StageCount() - 1);
    if (int32_t(area.H()) <= tile.v && int32_t(area.W()) <= tile.h) return tile;
    for (int32_t side : kWideBorderTiles) {
      // The field is borrowed to force this side while the buffers are measured. It is cleared
      // again before any return, since a nonzero value would count as a fixed side on the next
      // call.
      fTileSize = side;
      const dng_point_int32 larger = fk_pipe::FindTileSize();
      uint32_t a = 0, b = 0;
      ComputeBufferSizes(a, b);
      fTileSize = 0;
      if (std::max(a, b) <= kWideBorderBudget) return larger;
    }
    // Nothing larger fits: back to the automatic tiles.
    return fk_pipe::FindTileSize();
  }
};

dng_matrix_3by3 Identity3() { return dng_matrix_3by3(1.0, 1.0, 1.0); }

// Takes row before column and ignores the third matrix row, so it suits affine matrices only:
// there is no perspective division.
dng_point_real64 MapPoint(const dng_matrix& m, double r, double c) {
  return dng_point_real64(m[0][0] * r + m[0][1] * c + m[0][2],
                          m[1][0] * r + m[1][1] * c + m[1][2]);
}

// Area, transform, scalings and scale of one level.
void SetupGeometry(fk_render_geometry& g, const fk_negative& negative,
                   uint32_t level, const dng_point_int32& transformSize,
                   const dng_point_int32& outputSize,
                   const dng_matrix_3by3& matrix) {
  g.area = negative.LevelCropArea(1.0, 1.0, level);
  // An empty crop counts as one sample a side, which keeps the divisions below finite.
  const double h = std::max(1.0, double(g.area.H()));
  const double w = std::max(1.0, double(g.area.W()));
  // Moves the crop onto the unit square, where the caller's matrix works, before d stretches it to
  // the transform size. With top 10 and height 100, row 60 becomes 0.5, and with an identity
  // matrix and 200 transform rows it lands on row 100.
  const dng_matrix_3by3 u(1.0 / h, 0.0, -double(g.area.t) / h,  //
                          0.0, 1.0 / w, -double(g.area.l) / w,  //
                          0.0, 0.0, 1.0);
  const double tRows = std::max(1, transformSize.v);
  const double tCols = std::max(1, transformSize.h);
  const dng_matrix_3by3 d(tRows, tCols, 1.0);
  g.transform = dng_matrix_3by3(d * matrix * u);
  // Output size over transform size. If either axis shrinks, both factors go into the pre-scale,
  // so 0.5 by 1.2 is a pre-scale; the post-scale is used only when neither axis shrinks and at
  // least one grows.
  const double a = double(outputSize.v) / tRows;
  const double b = double(outputSize.h) / tCols;
  g.hasPreScale = g.hasPostScale = false;
  g.preScale = g.postScale = Identity3();
  if (a < 1.0 || b < 1.0) {
    g.hasPreScale = true;
    g.preScale = dng_matrix_3by3(a, b, 1.0);
  } else if (a > 1.0 || b > 1.0) {
    g.hasPostScale = true;
    g.postScale = dng_matrix_3by3(a, b, 1.0);
  }
  // Comes last because RenderScale multiplies all three matrices, including the identities set
  // above.
  g.scale = RenderScale(g);
}

const dng_color_space& SpaceByType(uint32_t code) {
  const dng_color_space* space = ColorSpaceByType(code);
  if (!space) ThrowProgramError("unknown output colour space");
  return *space;
}

}  // namespace

bool IsGraySpace(uint32_t code) {
  return code == dng_color_space_type_GrayGamma18 ||
         code == dng_color_space_type_GrayGamma22 ||
         code == dng_color_space_type_Gray_Linear;
}

// Output sharpening enabled in the settings themselves takes precedence over the one given in the
// render options.
fk_output_sharpen_params RenderOutputSharpenParams(const fk_params& settings) {
  if (settings.fOutputSharpening.fEnabled)
    return settings.fOutputSharpening.MakeParams(settings.ResolutionPerInch());
  return settings.fRenderOptions.fOutputSharpen;
}

// Measures how long the unit diagonal becomes, relative to its old length. Shifts cancel out, and
// unequal axis factors give their root mean square: 0.6 and 0.8 give 1.0 / 1.414, about 0.707.
double RenderScale(const fk_render_geometry& geometry) {
  const dng_matrix all =
      geometry.postScale * geometry.preScale * geometry.transform;
  const dng_point_real64 p0 = MapPoint(all, 0.0, 0.0);
  const dng_point_real64 p1 = MapPoint(all, 1.0, 1.0);
  return std::hypot(p1.v - p0.v, p1.h - p0.h) / std::sqrt(2.0);
}

fk_render::fk_render(const fk_negative& negative, fk_pipe_stage& output)
    : fNegative(negative), fOutput(output) {}

fk_render::~fk_render() = default;

void fk_render::Initialize(dng_host& host, const fk_params& settings,
                           const dng_point_int32& transformSize,
                           const dng_point_int32& outputSize, uint32_t& level,
                           const dng_matrix_3by3* matrix, uint32_t flags) {
  BuildPipe(host, settings, transformSize, outputSize,
            dng_rect_int32(0, 0, outputSize.v, outputSize.h), level, matrix,
            flags);
}

// `level` is both input and output: it may be raised to a coarser level, and the caller sees the
// level really used.
void fk_render::BuildPipe(dng_host& host, const fk_params& settings,
                          const dng_point_int32& transformSize,
                          const dng_point_int32& outputSize,
                          const dng_rect_int32& outputArea, uint32_t& level,
                          const dng_matrix_3by3* matrix, uint32_t flags) {
  // The old pipe goes first, so a failure leaves none.
  fPipe.reset();
  auto pipe = std::make_unique<fk_render_pipe>();

  fk_params copy(settings);
  // Automatic values still unset are worked out first (once per set, kept
  // with the negative's caches): the stages take them as given values.
  if (HasUnresolvedAutoValues(copy.fAdjust))
    copy.fAdjust =
        fNegative.AutoCache().ResolveAutoValues(host, fNegative, copy.fAdjust);
  // Runs after the resolved set has replaced the copy's own, so the flags act on the values the
  // stages will read.
  copy.fAdjust.ApplyEnableFlags();
  if (copy.fRenderOptions.fOmitGradientCorrections)
    copy.fAdjust.fLocalCorrections.ClearList(
        fk_local_corrections::kGradientBased);

  const dng_matrix_3by3 m = matrix ? *matrix : Identity3();
  fk_render_geometry geometry;
  // Judged by the level the caller asked for. The search below can only turn detail off, never on.
  geometry.detail =
      copy.fRenderOptions.fFullDetail && !fNegative.IsPreview() && level == 0;
  SetupGeometry(geometry, fNegative, level, transformSize, outputSize, m);
  if (geometry.scale < kRenderSmallestScale) {
    geometry.detail = false;
    copy.fRenderOptions.fFast = true;
    // A coarser level has a smaller crop, so the same output needs less reduction: 4000 samples to
    // 500 is 0.125, while 2000 to 500 is 0.25. If no level reaches the limit, the last one is
    // kept.
    while (fNegative.HasLevel(level + 1)) {
      ++level;
      SetupGeometry(geometry, fNegative, level, transformSize, outputSize, m);
      if (geometry.scale >= kRenderSmallestScale) break;
    }
  }

  // The level retouched and warped: the stages after it (the lens
  // vignette, masks, red eye, the warp mask) place themselves on the
  // warped image.
  if (!fNegative.HasLevel(level))
    ThrowProgramError("render of a negative without an image");
  pipe->Append(std::make_unique<fk_stage_get_image>(
      fNegative.RenderSourceImage(host, copy, level)));

  AppendRenderStages(host, *pipe, fNegative, geometry.area, copy, transformSize,
                     level, geometry, flags);
  // The output stage must be last, as FindTileSize takes the last stage's area for the size of the
  // output. It belongs to the caller and has to outlive the pipe.
  pipe->Append(&fOutput, false);

  if (!copy.fRenderOptions.fFast && copy.fRenderOptions.fFullDetail)
    pipe->fTileSize = int32_t(geometry.scale * 384.0 + 0.5);
  // The pipe becomes the member only after this succeeds. If it throws, fPipe stays empty and
  // Perform reports a program error instead of running a half-prepared pipe.
  pipe->Prepare(host, outputArea, 1, 0);
  fPipe = std::move(pipe);
}

void fk_render::Perform(dng_host& host, const dng_rect_int32& area) {
  if (!fPipe) ThrowProgramError("render without a pipe");
  fPipe->Perform(host, area);
}

// Changes `geometry`: the pre-scale may be merged into the transform. The product of the matrices
// stays the same, so geometry.scale remains valid for the caller.
void AppendRenderStages(dng_host& host, fk_pipe& pipe,
                        const fk_negative& negative,
                        const dng_rect_int32& sourceArea,
                        const fk_params& settings,
                        const dng_point_int32& transformSize, uint32_t level,
                        fk_render_geometry& geometry, uint32_t flags) {
  const fk_adjust_set& set = settings.fAdjust;
  const fk_render_options& options = settings.fRenderOptions;
  const uint32_t C = negative.ColorChannels();
  const bool detail = geometry.detail;
  const bool fast = options.fFast;
  const bool gray = set.IsFlagOn(kFlagConvertToGrayscale);

  // 1. Context; output sharpening runs after the transform only when it
  // has work to do at full detail, otherwise the pre-scale folds in now.
  fk_render_context context(host, pipe, negative, settings, level);
  const fk_output_sharpen_params outputSharpen =
      RenderOutputSharpenParams(settings);
  // Deferred sharpening has to see the image at transform size, before it is reduced, so the
  // pre-scale must stay a separate step.
  const bool deferSharpen = detail && !fast && !outputSharpen.IsNone();
  if (!deferSharpen && geometry.hasPreScale) {
    geometry.transform =
        dng_matrix_3by3(geometry.preScale * geometry.transform);
    geometry.preScale = Identity3();
    geometry.hasPreScale = false;
  }

  // 2. Tone set-up.
  fk_tone_setup setup;
  setup.Init(set.Value(kAdjustExposure) / 100.0,
             set.Value(kAdjustBrightness) / 50.0);
  setup.fRecovery =
      std::clamp(set.Value(kAdjustHighlightRecovery) / 100.0, 0.0, 1.0);
  // The stage 3 gain is taken off in stops: a gain of 2 lowers the baseline by 1.
  setup.fBaselineStops =
      ProfileBaselineExposure(negative, set) - std::log2(negative.Stage3Gain());

  // 3. Monochrome data becomes three equal planes first.
  if (C == 1) {
    // C itself stays 1, so the later tests still recognise monochrome data although it now has
    // three planes.
    AppendGrayToRGBStage(host, pipe);
    setup.ApplyHeadroom(0.0);
  }

  // 4. Undo the encoding of already rendered images.
  const dng_1d_function& encoding = negative.DefaultToneCurve();
  if (C != 4 && !encoding.IsIdentity()) {
    const dng_1d_inverse inverse(encoding);
    // The subdivided table interpolates where the curve is straight: the
    // cheaper one, for drafts.
    AppendRGBToneStage(host, pipe, inverse, fast);
  }

  // 5, 6.
  setup.fLocalExposure = set.UsesLocalParameter(0);
  bool showFirst = !negative.IsPreview() && C != 1 && options.fShowFirstChannel;
  bool showThird = !negative.IsPreview() && C != 1 && options.fShowThirdChannel;
  // P marks a preview that replaces the normal picture. Once set it stays set, and steps such as
  // local contrast, grain and the clipping display are left out.
  bool P = showFirst || showThird;

  // 7. Camera to RGB.
  if (C == 4 || C == 3) {
    if (C == 4)
      AppendABCDToRGBStage(host, pipe, negative, settings, setup, showFirst,
                           showThird);
    else
      AppendABCToRGBStage(host, pipe, negative, settings, setup, showFirst,
                          showThird);
    // The camera stage has been given these flags, so they are cleared to keep step 19 from
    // applying them again. P still remembers them.
    showFirst = showThird = false;
  }

  // 8, 9.
  AppendDenoiseStages(context, geometry);
  AppendHueSatMapStage(host, pipe, negative, set,
                       1.0 / (negative.Stage3Gain() * setup.fScale));

  // 10 to 12.
  const double defringe = set.Value(kAdjustDefringe);
  if (C != 1 && detail && !fast && defringe >= 1.0)
    AppendDefringeHighlightsStage(host, pipe);
  AddVignetteStages(host, pipe, negative, settings, sourceArea, geometry.area);
  if (PostCropVignetteAtPosition(set, 1, P))
    AddPostCropVignetteStage(host, pipe, negative, settings, geometry.area);

  // 13, 14: the recovery exposure moves into the shadows first, so fill
  // light always sees 0 for it.
  setup.fShadowStops += setup.fRecoveryExposure;
  setup.fRecoveryExposure = 0.0;
  // Negative exposure is handed to the shadows and leaves the gain G at 1; positive exposure
  // becomes a gain, so 1 stop gives G = 2 and a ramp scale of 0.5.
  if (setup.fExposure < 0.0) setup.fShadowStops += setup.fExposure;
  const double G = setup.fExposure > 0.0 ? std::exp2(setup.fExposure) : 1.0;
  AppendFillLightStage(context, std::max(0.0, setup.fRecoveryExposure),
                       std::max(0.0, setup.fRecoveryCurve));

  // 15. Black levels and exposure gain.
  {
    double black[3], scale[3];
    const double s = negative.ShadowScale() * negative.Stage3Gain() *
                     set.Value(kAdjustShadows) * 0.001 * setup.fScale;
    for (uint32_t c = 0; c < 3; ++c) {
      scale[c] = 1.0 / G;
      const double offset = setup.fChannelOffset[c];
      // Combines the two offsets as 1 - (1 - s)(1 - offset): 0.1 and 0.05 give 0.145. The cap
      // keeps black below the scale, at most 0.495 when G is 2, so the ramp never loses its whole
      // width.
      black[c] = std::min(s + offset - s * offset, 0.99 * scale[c]);
    }
    AppendRampStage(host, pipe, black, scale);
  }

  // 16, 17.
  const bool S2 = WantsLegacySharpening(detail, settings);
  if (S2 && HasLegacySharpenPreview(settings)) P = true;
  const bool N = UseLegacyWaveletNoiseReduction(detail, negative, settings);
  bool D2 = false;
  double a = 0.0, b = 0.0, c = 0.0, rL = 0.0, rC = 0.0;
  if (detail && !fast) {
    D2 = C != 1 && defringe >= 2.0;
    if (N) {
      const double exposure = set.Value(kAdjustExposure);
      double iso = negative.ExifISOSpeed();
      // Speeds under 100 count as 100, and only positive exposure adds noise: ISO 400 with
      // exposure 100 counts as 800, so c is about 2.83 times the baseline noise.
      iso = std::max(iso, 100.0);
      if (exposure > 0.0) iso *= std::exp2(exposure / 100.0);
      c = std::sqrt(iso / 100.0) * negative.BaselineNoise();
    }
    a = set.Value(kAdjustLuminanceSmoothing) / 100.0;
    b = C == 1 ? 0.0 : set.Value(kAdjustColorNoiseReduction) / 100.0;
    // The rank amounts level off early: a luminance setting of 25 gives 1 and reaches the limit of
    // 2 at 50, while chroma reaches its limit of 4 at 25.
    rL = std::min(4.0 * a, 2.0);
    rC = std::min(16.0 * b, 4.0);
  }
  // The luminance-chroma section shared by steps 18 and 19.
  auto noiseSection = [&] {
    if (N && (rL != 0.0 || rC != 0.0)) {
      const double ranks[3] = {rL, rC, rC};
      AppendRankStage(host, pipe, 3, ranks);
      rL = rC = 0.0;
    }
    if (D2) {
      AppendDefringeEdgesStage(host, pipe);
      D2 = false;
    }
    if (N && (a != 0.0 || b != 0.0)) {
      AppendWaveletStage(host, pipe, a, b, c);
      a = b = 0.0;
    }
  };

  // 18. Grayscale conversion.
  if (gray) {
    // Noise and fringes are treated before the mixer, while there is still chroma to work on.
    if (rL != 0.0 || rC != 0.0 || D2 || a != 0.0 || b != 0.0) {
      AppendRGBToYCCStage(host, pipe, 1.0, false, false);
      noiseSection();
      AppendYCCToRGBStage(host, pipe);
    }
    // The look table needs colour as well, so it goes ahead of the mixer here and step 19 leaves
    // it out for grayscale.
    AppendLookTableStage(host, pipe, negative, set);
    if (!options.fSkipColor) {
      AppendGrayMixerStage(host, pipe, settings);
      AppendGrayToRGBStage(host, pipe);
    }
  }

  // 19. The adjustments.
  if (!options.fSkipAdjustments) {
    // Saturation -100 gives 0 and +50 gives 1.5. Gray data has no colour to scale and keeps 1,
    // which by itself calls for no conversion.
    const double x =
        gray || C == 1 ? 1.0 : (set.Value(kAdjustSaturation) + 100.0) / 100.0;
    if (x != 1.0 || showFirst || showThird || rL != 0.0 || rC != 0.0 || D2 ||
        a != 0.0 || b != 0.0 || S2) {
      AppendRGBToYCCStage(host, pipe, x, showFirst, showThird);
      noiseSection();
      // Legacy sharpening shares this luminance-chroma round trip with the noise stages and
      // follows them, so it does not sharpen noise they would have removed.
      if (S2)
        AppendLegacySharpenStage(host, pipe, 3, settings,
                                 negative.BaselineSharpness());
      AppendYCCToRGBStage(host, pipe);
    }
    if (!P) {
      AppendLocalContrastStage(context, geometry);
      AppendRedEyeStage(pipe, negative, settings, geometry.area);
      if (!gray) AppendLookTableStage(host, pipe, negative, set);
    }
    if (!options.fSkipColor) {
      if (!P) {
        if (gray)
          AppendLuminanceTunerStage(context, setup);
        else
          AppendHSLTunerStage(context, setup);
        AppendLocalColorToningStage(context);
      }
      if (PostCropVignetteAtPosition(set, 2, P))
        AddPostCropVignetteStage(host, pipe, negative, settings, geometry.area);
      const std::unique_ptr<fk_tone_stage_curve> curve =
          MakeToneStageCurve(settings, setup, negative, options.fOmitCurves);
      if (!Is1DFunctionNearIdentity(*curve, 0.0001, 32))
        AppendRGBToneStage(host, pipe, *curve, fast);
      if (!options.fOmitCurves && !P)
        AppendSplitToneStage(host, pipe, set, options.fSplitTonePreview);
    }
    if (WantsCaptureSharpening(detail, negative, settings)) {
      // The sharpening stage is added even during a preview. Its own preview raises P here, in
      // time to hold back the grain below.
      P = P || IsModernSharpenPreview(settings);
      AppendCaptureSharpenStage(context, geometry);
    }
    if (!P) AppendGrainStage(context, detail, geometry.scale, geometry);
    if (PostCropVignetteAtPosition(set, 3, P))
      AddPostCropVignetteStage(host, pipe, negative, settings, geometry.area);
  }

  // 20, 21.
  if (options.fRolloverMask != -1) {
    P = true;
    AppendRolloverMaskStage(context);
  }
  // From here on the image lies in transform coordinates, so later stages take transformArea in
  // place of the source area.
  AppendAffineWarpStages(host, pipe, geometry.transform, sourceArea, 3,
                         fast ? 1 : 0);

  // 22 to 24.
  if (deferSharpen) AppendOutputSharpenStage(host, pipe, outputSharpen);
  const dng_rect_int32 transformArea(0, 0, transformSize.v, transformSize.h);
  if (!options.fOmitWarpMask)
    AddWarpMaskStage(context, sourceArea, geometry.area, geometry.transform);
  // True only when sharpening was deferred, as the pre-scale was otherwise merged into the
  // transform at the start.
  if (geometry.hasPreScale)
    AppendAffineWarpStages(host, pipe, geometry.preScale, transformArea, 3, 1);

  // 25. Colour spaces.
  uint32_t O = uint32_t(
      settings.OutputSpace(negative.RenderIsMonochrome(settings.fAdjust)));
  // A single gray plane could not show coloured overlays or the rollover mask, so these renders
  // switch to a three-plane space.
  if (IsGraySpace(O) &&
      (options.fColorOverGray[0] || options.fColorOverGray[1] ||
       options.fColorOverGray[2] || options.fRolloverMask != -1))
    O = dng_color_space_type_ProPhoto;
  const uint32_t T = options.fOutputSpaceOverride != 0
                         ? uint32_t(options.fOutputSpaceOverride)
                         : O;
  // The conversion goes to O first and to T afterwards, so the clipping display judges the output
  // space of the settings and not the override.
  AppendColorSpaceConversion(host, pipe,
                             SpaceByType(dng_color_space_type_ProPhoto_Linear),
                             SpaceByType(O), false, false);
  if (!P) AppendClippingDisplayStages(host, pipe, options.fClipping, O);
  // The gray plane is widened to three equal ones and continues as sRGB, giving the last
  // conversion a three-plane source.
  if (IsGraySpace(O) && T == dng_color_space_type_FlatXYZ) {
    AppendGrayToRGBStage(host, pipe);
    O = dng_color_space_type_sRGB;
  }
  AppendColorSpaceConversion(host, pipe, SpaceByType(O), SpaceByType(T), false,
                             true);

  // 26 to 28.
  uint32_t planes = IsGraySpace(T) ? 1 : 3;
  // The extra stages may change the number of planes, and the zoom and crop alpha stages must be
  // given the new count.
  if (options.fExtraStages)
    planes = options.fExtraStages->Append(host, pipe, planes);
  // Enlarging comes this late so that the stages before it handle the smaller image.
  if (geometry.hasPostScale)
    AppendZoomStages(
        host, pipe,
        dng_point_real64(geometry.postScale[0][0], geometry.postScale[1][1]),
        transformArea, planes);
  // The product applies the transform first and the post-scale last, taking the crop area straight
  // to output coordinates.
  if (flags & fk_render_flags::kCropAlpha)
    AppendCropAlphaStage(
        host, pipe, geometry.postScale * geometry.preScale * geometry.transform,
        geometry.area, planes);
  // 29: the context's reference to the colour-mask data ends with it.
}
