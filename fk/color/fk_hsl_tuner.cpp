/*
 * Applies the hue, saturation, luminance and vibrance sliders and the masked local corrections to
 * float pixels, in place. The Append functions read the settings and add a stage only when
 * something it handles is in use. A stage reserves named scratch in Prepare; Process32 then
 * acquires it by the same names, binds the masks to it and runs the kernels. A mask that is
 * uniform over a tile shrinks to one row. The HSL stage works through bands of rows in a minimum,
 * maximum, hue and chroma form, while the other two take the whole area at once.
 */
#include "fk/color/fk_hsl_tuner.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/color/fk_tone_curves.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"

namespace {

// Prepare and Process32 must use the same name for a buffer. The masks of one stage are in use at
// the same time, so each needs a name of its own.
constexpr char kBandScratch[] = "fk_stage_HSLTuner_mmhg";
constexpr char kLuminosityScratch[] = "fk_stage_HSLTuner_mmhg_luminosityMask";
constexpr char kContrastScratch[] = "fk_stage_HSLTuner_mmhg_contrastMask";
constexpr char kSaturationScratch[] = "fk_stage_HSLTuner_mmhg_saturationMask";
constexpr char kGrayLuminosityScratch[] = "fk_stage_LuminanceTuner_luminosity";
constexpr char kGrayContrastScratch[] = "fk_stage_LuminanceTuner_contrast";
constexpr char kBlueYellowScratch[] = "fk_stage_LocalColorToning_blueYellow";
constexpr char kMagentaGreenScratch[] =
    "fk_stage_LocalColorToning_magentaGreen";

// Band n's centre with whole turns for n outside 0..7, so that the gaps
// across 360 degrees come out right.
double WrappedCentre(int32_t n) {
  // Division that rounds down, which C++ integer division does not do for negative n. Band -1
  // gives turn -1 and band 7, so its centre less 360 degrees; band 8 gives turn 1 and band 0, so
  // its centre plus 360.
  const int32_t turns = n >= 0 ? n / 8 : -((7 - n) / 8);
  return 360.0 * turns + HueBandCentre(uint32_t(n - 8 * turns));
}

// The amount of local parameter n over a tile: one constant row (step 0)
// or a rendered plane.
struct LocalMask {
  fk_pipe_buffer_32 buffer;
  // Step 0 makes a kernel read the same row again for each image row, so a uniform amount needs no
  // full plane.
  int32_t step = 0;
  bool zero = true;

  // A rendered mask is addressed by image row. A constant one holds only its top row, so `row` is
  // ignored and any band of the tile gets the same pointer.
  const float* Row(int32_t row, int32_t col) {
    return buffer.Pixel(step ? row : buffer.Area().t, col);
  }
};

// Leaves `mask` in one of two states: a rendered plane with its own step, or one row filled with a
// constant. An unused parameter takes the second path with amount 0. `size` must be what Prepare
// reserved under `name`, and must hold a full plane over `a` if the mask may have to be rendered.
void BindMask(const fk_stage_local_correction<fk_pipe_stage>& stage,
              fk_pipe& pipe, uint32_t t, const dng_rect_int32& a, uint32_t n,
              bool used, uint32_t size, const char* name, LocalMask& mask) {
  void* memory = pipe.AcquireScratch(t, size, name);
  float amount = 0.0f;
  // A true result means one amount holds for the whole area and is now in `amount`, so only a
  // varying mask is rendered.
  if (used && !stage.MaskAmountInArea(n, a, amount)) {
    mask.buffer.Initialize(a, 1, memory, size);
    if (stage.RenderMaskArea(n, a, mask.buffer.Buffer(), nullptr)) {
      mask.step = mask.buffer.RowStep();
      mask.zero = false;
      return;
    }
    // No mask reached the tile: amount 0.
    amount = 0.0f;
  }
  const dng_rect_int32 row(a.t, a.l, a.t + 1, a.r);
  // The same scratch is laid out again as a single row, replacing any layout made for the
  // rendering attempt.
  mask.buffer.Initialize(row, 1, memory, size);
  std::fill_n(mask.buffer.Pixel(a.t, a.l), a.W(), amount);
  mask.step = 0;
  // Lets the caller skip work when no mask has an effect. A rendered mask counts as non-zero
  // without its pixels being examined.
  mask.zero = amount == 0.0f;
}

// Adds to the end of `list` and keeps what is there. Areas are not merged, so an area found under
// two parameters appears twice.
void AppendLists(fk_area_list& list, const fk_local_change_lists& changes,
                 std::initializer_list<uint32_t> parameters) {
  for (uint32_t n : parameters) {
    const fk_area_list& more = changes.fLists[n];
    list.insert(list.end(), more.begin(), more.end());
  }
}

}  // namespace

fk_hue_tables BuildHueTables(const fk_hue_bands& hue, const fk_hue_bands& sat,
                             const fk_hue_bands& lum) {
  fk_hue_bands shifted;
  for (int32_t k : {1, 2, 3, 4, 5, 6, 7, 0}) {
    // The sign of the slider picks the neighbour that the hue moves towards, and the distance to
    // that neighbour sets the reach. Bands 0 and 7 look across the 360 degree seam, hence the
    // wrapped centres.
    const double d = hue.band[k].value;
    const double gap = d < 0.0 ? WrappedCentre(k) - WrappedCentre(k - 1)
                               : WrappedCentre(k + 1) - WrappedCentre(k);
    // A full slider goes 90 percent of the way to the neighbour, but never less than 30 degrees. A
    // gap of 60 gives a limit of 54 degrees, stored as 0.9 sextants; a gap of 30 gives 30.
    const double limit = std::max(30.0, 0.9 * gap);
    shifted.band[k].hue = HueBandCentre(uint32_t(k));
    // In sextants: at most `limit` degrees.
    shifted.band[k].value = limit * d / 60.0;
  }
  fk_hue_tables t;
  const std::vector<float> h = SampleHueBands(shifted, kHueTableSteps, 2);
  const std::vector<float> s = SampleHueBands(sat, kHueTableSteps, 2);
  const std::vector<float> l = SampleHueBands(lum, kHueTableSteps, 2);
  // A first entry below 0 moves the whole table up a turn, so hues stay
  // positive; the kernels take them back into 0..6.
  const float offset = h[0] < 0.0f ? 6.0f : 0.0f;
  for (uint32_t i = 0; i < kHueTableSteps + 2; ++i) {
    // The hue table holds the resulting hue, not the shift: entry i stands for i / 12 sextants, or
    // 5 degrees each. Without a shift, entry 12 is 1.0, which is 60 degrees. If entry 0 is shifted
    // by -0.5, the table starts at 5.5 instead.
    t.hue[i] = h[i] + (float(i) * (1.0f / 12.0f) + offset);
    t.sat[i] = s[i];
    t.lum[i] = l[i];
  }
  return t;
}

// ---------------------------------------------------------------------------

fk_stage_HSLTuner::fk_stage_HSLTuner(fk_render_context& context, double midGray)
    : fk_stage_local_correction<fk_pipe_stage>(context) {
  Init(context.fSettings.fAdjust, midGray);
}

fk_stage_HSLTuner::fk_stage_HSLTuner(dng_memory_allocator& allocator,
                                     const fk_local_corrections& corrections,
                                     const fk_mask_set& maskSet,
                                     const fk_adjust_set& set, double midGray)
    : fk_stage_local_correction<fk_pipe_stage>(allocator, corrections, maskSet,
                                               fk_color_mask_ref()) {
  Init(set, midGray);
}

// Shared by both constructors and called from their bodies, because it reads `fCorrections`, which
// the base class must have set up first.
void fk_stage_HSLTuner::Init(const fk_adjust_set& set, double midGray) {
  fSupports32 = true;
  fInPlace = true;
  fDstPlanes = 3;
  fk_hue_bands hue, sat, lum;
  fHSL = GetHueBands(set, kAdjustHueFirst, 100.0, hue);
  // The call stands to the left of `||` so that it runs even when `fHSL` is already true. The
  // other way round, `sat` or `lum` would be left unfilled and still go into BuildHueTables.
  fHSL = GetHueBands(set, kAdjustSaturationFirst, 100.0, sat) || fHSL;
  fHSL = GetHueBands(set, kAdjustLuminanceFirst, 100.0, lum) || fHSL;
  fTables = BuildHueTables(hue, sat, lum);
  // A setting of -100 to 100 becomes -1 to 1, and values beyond that are pinned. The sign later
  // selects the kernel.
  fVibrance =
      std::clamp(float(set.Param(kAdjustVibrance) / 100.0), -1.0f, 1.0f);
  fLocalLuminance = fCorrections.UsesParameter(fk_local_brightness);
  fLocalContrast = fCorrections.UsesParameter(fk_local_contrast);
  fLocalSaturation = fCorrections.UsesParameter(fk_local_saturation);
  fMidGray = float(midGray);
}

void fk_stage_HSLTuner::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                const dng_point_int32& tile,
                                const dng_rect_int32&, dng_memory_allocator&,
                                dng_abort_sniffer*) {
  const dng_point_int32 row(1, tile.h);
  // Bands of at most 16 KB of the four hue-range planes stay in cache.
  fBandSize = std::max(
      fk_pipe_buffer_32::SpaceNeeded(row, 4),
      std::min<uint32_t>(fk_pipe_buffer_32::SpaceNeeded(tile, 4), 16384));
  pipe.ReserveScratch(fBandSize, kBandScratch);
  fMaskSize = 0;
  // One local parameter in use reserves all three masks, since Process32 then binds all three and
  // the kernel takes them together.
  if (fLocalLuminance || fLocalContrast || fLocalSaturation) {
    fMaskSize = std::max(fk_pipe_buffer_32::SpaceNeeded(tile, 1),
                         fk_pipe_buffer_32::SpaceNeeded(row, 1));
    pipe.ReserveScratch(fMaskSize, kLuminosityScratch);
    pipe.ReserveScratch(fMaskSize, kContrastScratch);
    pipe.ReserveScratch(fMaskSize, kSaturationScratch);
  }
}

void fk_stage_HSLTuner::Process32(fk_pipe& pipe, uint32_t t,
                                  fk_pipe_buffer_32& b,
                                  const dng_rect_int32& a) {
  const uint32_t rows = a.H(), cols = a.W();
  if (rows == 0 || cols == 0) return;
  const fk_kernel_suite& k = gFkKernels;

  LocalMask lum, con, sat;
  bool local = false;
  if (fLocalLuminance || fLocalContrast || fLocalSaturation) {
    // Masks are bound once for the whole area, ahead of the band loop, which then picks the rows
    // it needs from them.
    BindMask(*this, pipe, t, a, fk_local_brightness, fLocalLuminance, fMaskSize,
             kLuminosityScratch, lum);
    BindMask(*this, pipe, t, a, fk_local_contrast, fLocalContrast, fMaskSize,
             kContrastScratch, con);
    BindMask(*this, pipe, t, a, fk_local_saturation, fLocalSaturation,
             fMaskSize, kSaturationScratch, sat);
    // If all the masks turn out to be zero on this tile, the cheaper global path is taken even
    // though local corrections exist.
    local = !(lum.zero && con.zero && sat.zero);
  }

  const uint32_t s1 = fk_pipe_buffer_32::SpaceNeeded({1, int32_t(a.W())}, 4);
  const uint32_t s2 = fk_pipe_buffer_32::SpaceNeeded({2, int32_t(a.W())}, 4);
  // An area wider than the tile given to Prepare could not fit even one row, and the unsigned
  // subtraction below would wrap around.
  if (fBandSize < s1) ThrowProgramError("HSL tuner band scratch");
  // The difference s2 - s1 is the cost of one more row, so any fixed overhead in s1 is counted
  // once. If s1 were 4096 and s2 8192, a 16384 byte band would hold 12288 / 4096 + 1 = 4 rows.
  const uint32_t band = (fBandSize - s1) / (s2 - s1) + 1;
  void* memory = pipe.AcquireScratch(t, fBandSize, kBandScratch);
  for (uint32_t r0 = 0; r0 < rows; r0 += band) {
    // The last band may be shorter: 10 rows in bands of 4 run as 4, 4 and 2.
    const uint32_t n = std::min(band, rows - r0);
    const int32_t top = a.t + int32_t(r0);
    fk_pipe_buffer_32 H;
    // The scratch is laid out afresh for each band but keeps image coordinates, so `top` and `a.l`
    // address both buffers.
    H.Initialize(dng_rect_int32(top, a.l, top + int32_t(n), a.r), 4, memory,
                 fBandSize);
    float* mn = H.Pixel(top, a.l, 0);
    float* mx = H.Pixel(top, a.l, 1);
    float* hue = H.Pixel(top, a.l, 2);
    float* chroma = H.Pixel(top, a.l, 3);
    const int32_t step = H.RowStep();
    k.RGBToHueRange32(b.Pixel(top, a.l, 0), b.Pixel(top, a.l, 1),
                      b.Pixel(top, a.l, 2), mn, mx, hue, chroma, n, cols,
                      b.RowStep(), step);
    // Vibrance comes before the hue tables, and exactly 0 runs neither kernel. `chroma` is not
    // passed here, so the tables get it as measured from the original pixels.
    if (fVibrance > 0.0f)
      k.VibranceBoost32(mn, mx, hue, n, cols, step, fVibrance);
    else if (fVibrance < 0.0f)
      k.VibranceReduce32(mn, mx, n, cols, step, fVibrance);
    // The local kernel takes the hue tables as well, so it replaces the global one and must not be
    // followed by it. `lum.Row` and the others move down with the band for a rendered mask and
    // stay on the one row for a constant.
    if (local)
      k.ApplyHueTablesLocal32(mn, mx, hue, chroma, n, cols, step, fTables.hue,
                              fTables.lum, fTables.sat, kHueTableSteps,
                              lum.Row(top, a.l), lum.step, con.Row(top, a.l),
                              con.step, sat.Row(top, a.l), sat.step, fMidGray);
    else if (fHSL)
      k.ApplyHueTables32(mn, mx, hue, chroma, n, cols, step, fTables.hue,
                         fTables.lum, fTables.sat, kHueTableSteps);
    // Runs even if no adjustment did, and writes the band over the pixels it was read from. The
    // next band reads rows not yet touched.
    k.HueRangeToRGB32(mn, mx, hue, b.Pixel(top, a.l, 0), b.Pixel(top, a.l, 1),
                      b.Pixel(top, a.l, 2), n, cols, step, b.RowStep());
  }
}

void fk_stage_HSLTuner::ForwardAreaList(fk_area_list& list,
                                        fk_local_change_lists& changes) {
  AppendLists(list, changes,
              {fk_local_brightness, fk_local_contrast, fk_local_saturation});
}

// ---------------------------------------------------------------------------

fk_stage_LuminanceTuner::fk_stage_LuminanceTuner(fk_render_context& context,
                                                 double midGray)
    : fk_stage_local_correction<fk_pipe_stage>(context) {
  Init(midGray);
}

fk_stage_LuminanceTuner::fk_stage_LuminanceTuner(
    dng_memory_allocator& allocator, const fk_local_corrections& corrections,
    const fk_mask_set& maskSet, double midGray)
    : fk_stage_local_correction<fk_pipe_stage>(allocator, corrections, maskSet,
                                               fk_color_mask_ref()) {
  Init(midGray);
}

void fk_stage_LuminanceTuner::Init(double midGray) {
  fSupports32 = true;
  fInPlace = true;
  fDstPlanes = 3;
  fLocalLuminance = fCorrections.UsesParameter(fk_local_brightness);
  fLocalContrast = fCorrections.UsesParameter(fk_local_contrast);
  fMidGray = float(midGray);
}

void fk_stage_LuminanceTuner::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                      const dng_point_int32& tile,
                                      const dng_rect_int32&,
                                      dng_memory_allocator&,
                                      dng_abort_sniffer*) {
  // Both masks get a full plane, whether used or not; an unused one fills only its first row.
  fMaskSize = fk_pipe_buffer_32::SpaceNeeded(tile, 1);
  pipe.ReserveScratch(fMaskSize, kGrayLuminosityScratch);
  pipe.ReserveScratch(fMaskSize, kGrayContrastScratch);
}

void fk_stage_LuminanceTuner::Process32(fk_pipe& pipe, uint32_t t,
                                        fk_pipe_buffer_32& b,
                                        const dng_rect_int32& a) {
  const uint32_t rows = a.H(), cols = a.W();
  if (rows == 0 || cols == 0) return;
  LocalMask lum, con;
  BindMask(*this, pipe, t, a, fk_local_brightness, fLocalLuminance, fMaskSize,
           kGrayLuminosityScratch, lum);
  BindMask(*this, pipe, t, a, fk_local_contrast, fLocalContrast, fMaskSize,
           kGrayContrastScratch, con);
  // Nothing has been written yet, so leaving here keeps all three planes as they came.
  if (lum.zero && con.zero) return;
  // Only plane 0 is read and corrected. The stage therefore suits gray data held as three equal
  // planes; real colour would be lost in the copies that follow.
  gFkKernels.ApplyLocalLuminance32(b.Pixel(a.t, a.l, 0), rows, cols,
                                   b.RowStep(), lum.Row(a.t, a.l), lum.step,
                                   con.Row(a.t, a.l), con.step, fMidGray);
  dng_pixel_buffer& pixels = b.Buffer();
  // Repeats the corrected plane 0 in planes 1 and 2, so it must come after the kernel.
  pixels.CopyAreaFrom(pixels, a, 0, 1, 1);
  pixels.CopyAreaFrom(pixels, a, 0, 2, 1);
}

void fk_stage_LuminanceTuner::ForwardAreaList(fk_area_list& list,
                                              fk_local_change_lists& changes) {
  AppendLists(list, changes, {fk_local_brightness, fk_local_contrast});
}

// ---------------------------------------------------------------------------

fk_stage_LocalColorToning::fk_stage_LocalColorToning(fk_render_context& context)
    : fk_stage_local_correction<fk_pipe_stage>(context) {
  Init();
}

fk_stage_LocalColorToning::fk_stage_LocalColorToning(
    dng_memory_allocator& allocator, const fk_local_corrections& corrections,
    const fk_mask_set& maskSet)
    : fk_stage_local_correction<fk_pipe_stage>(allocator, corrections, maskSet,
                                               fk_color_mask_ref()) {
  Init();
}

// The two flags do more than switch masks on: Prepare sizes each scratch buffer by them, so they
// must be set before it runs.
void fk_stage_LocalColorToning::Init() {
  fSupports32 = true;
  fInPlace = true;
  fDstPlanes = 3;
  fBlueYellow = fCorrections.UsesParameter(fk_local_toning_blue_yellow);
  fMagentaGreen = fCorrections.UsesParameter(fk_local_toning_magenta_green);
}

void fk_stage_LocalColorToning::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                        const dng_point_int32& tile,
                                        const dng_rect_int32&,
                                        dng_memory_allocator&,
                                        dng_abort_sniffer*) {
  // An unused parameter needs only its one constant row.
  const dng_point_int32 row(1, tile.h);
  // The sizes are kept per parameter because BindMask must be given the size that was reserved for
  // that very name.
  fBlueYellowSize = fk_pipe_buffer_32::SpaceNeeded(fBlueYellow ? tile : row, 1);
  fMagentaGreenSize =
      fk_pipe_buffer_32::SpaceNeeded(fMagentaGreen ? tile : row, 1);
  pipe.ReserveScratch(fBlueYellowSize, kBlueYellowScratch);
  pipe.ReserveScratch(fMagentaGreenSize, kMagentaGreenScratch);
}

void fk_stage_LocalColorToning::Process32(fk_pipe& pipe, uint32_t t,
                                          fk_pipe_buffer_32& b,
                                          const dng_rect_int32& a) {
  const uint32_t rows = a.H(), cols = a.W();
  if (rows == 0 || cols == 0) return;
  LocalMask by, mg;
  BindMask(*this, pipe, t, a, fk_local_toning_blue_yellow, fBlueYellow,
           fBlueYellowSize, kBlueYellowScratch, by);
  BindMask(*this, pipe, t, a, fk_local_toning_magenta_green, fMagentaGreen,
           fMagentaGreenSize, kMagentaGreenScratch, mg);
  // With both amounts 0 over the tile the pixels are left untouched.
  if (by.zero && mg.zero) return;
  // The argument order differs from the other kernels called here: the pixel row step follows the
  // planes, and rows and columns come last.
  gFkKernels.LocalColorToning32(b.Pixel(a.t, a.l, 0), b.Pixel(a.t, a.l, 1),
                                b.Pixel(a.t, a.l, 2), b.RowStep(),
                                by.Row(a.t, a.l), by.step, mg.Row(a.t, a.l),
                                mg.step, rows, cols);
}

void fk_stage_LocalColorToning::ForwardAreaList(
    fk_area_list& list, fk_local_change_lists& changes) {
  AppendLists(list, changes, {fk_local_toning_hue, fk_local_toning_saturation});
}

// ---------------------------------------------------------------------------

void AppendHSLTunerStage(fk_render_context& context,
                         const fk_tone_setup& setup) {
  const fk_adjust_set& set = context.fSettings.fAdjust;
  // One set of bands is reused for the three queries because only the yes or no answers matter
  // here; the stage reads the values again itself.
  fk_hue_bands bands;
  bool any = GetHueBands(set, kAdjustHueFirst, 100.0, bands);
  any = GetHueBands(set, kAdjustSaturationFirst, 100.0, bands) || any;
  any = GetHueBands(set, kAdjustLuminanceFirst, 100.0, bands) || any;
  const bool vibrance = set.Param(kAdjustVibrance) != 0;
  const bool local = set.UsesLocalParameter(fk_local_brightness) ||
                     set.UsesLocalParameter(fk_local_contrast) ||
                     set.UsesLocalParameter(fk_local_saturation);
  // Tested before the mid-gray search, so settings that change nothing cost neither that search
  // nor a stage.
  if (!any && !vibrance && !local) return;
  const double x = FindMidGrayInput(setup, context.fNegative);
  context.fPipe.Append(std::make_unique<fk_stage_HSLTuner>(context, x));
}

void AppendLuminanceTunerStage(fk_render_context& context,
                               const fk_tone_setup& setup) {
  const fk_adjust_set& set = context.fSettings.fAdjust;
  // Without local brightness or contrast this stage would have nothing to do, so the global
  // sliders are not consulted.
  if (!set.UsesLocalParameter(fk_local_brightness) &&
      !set.UsesLocalParameter(fk_local_contrast))
    return;
  const double x = FindMidGrayInput(setup, context.fNegative);
  context.fPipe.Append(std::make_unique<fk_stage_LuminanceTuner>(context, x));
}

void AppendLocalColorToningStage(fk_render_context& context) {
  const fk_adjust_set& set = context.fSettings.fAdjust;
  // Either toning parameter is enough to add the stage; the other is then bound as a constant row
  // of 0.
  if (!set.UsesLocalParameter(fk_local_toning_blue_yellow) &&
      !set.UsesLocalParameter(fk_local_toning_magenta_green))
    return;
  context.fPipe.Append(std::make_unique<fk_stage_LocalColorToning>(context));
}
