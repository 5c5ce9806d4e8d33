/*
 * Looks up output sharpening parameters for a resolution and amount, and runs the pipe stage that
 * applies them. Lookup picks or interpolates a row of a device's table, and
 * AppendOutputSharpenStage turns the result into a stage unless it is none. The stage encodes the
 * tile, builds a sharpened copy in scratch, blurs that copy, overlays the difference on the image
 * and decodes it. Prepare must run before Process16, which acquires the scratch with the size
 * stored there.
 */
#include "fk/detail/fk_output_sharpen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_1d_function.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_output_sharpen_settings.h"

namespace {

constexpr const char* kOutputSharpenScratch = "fk_stage_output_sharpen";
// Planes 0 to 2 hold the first blur and then the sharpened result, 3 to 5 the second blur, and 6
// is the work plane shared by the blurs.
constexpr uint32_t kScratchPlanes = 7;

double PinSharpen01(double x) { return std::min(std::max(x, 0.0), 1.0); }

}  // namespace

fk_output_sharpening_device::fk_output_sharpening_device()
    : fMultipliers{0.6, 1.0, 1.7} {}

fk_output_sharpening_device::~fk_output_sharpening_device() = default;

// Rows must be in ascending key order. A resolution at or beyond either end takes the end row
// unchanged; one in between blends the two rows around it.
fk_output_sharpen_params fk_output_sharpening_device::Lookup(
    double ppi, int32_t amountIndex) const {
  if (fRows.empty()) ThrowProgramError("Output sharpening device has no rows.");
  fk_output_sharpen_params p;
  if (ppi <= double(fRows.front().fKey)) {
    p = fRows.front().fParams;
  } else if (ppi >= double(fRows.back().fKey)) {
    p = fRows.back().fParams;
  } else {
    // Stops at the first key above ppi, which exists because ppi is below the last key. With keys
    // 150 and 300 and ppi 200, f is 1/3.
    size_t i = 1;
    while (i < fRows.size() && double(fRows[i].fKey) <= ppi) ++i;
    const Row& r0 = fRows[i - 1];
    const Row& r1 = fRows[i];
    if (r0.fKey == r1.fKey) ThrowProgramError("Duplicate sharpening key.");
    const double f =
        PinSharpen01((ppi - double(r0.fKey)) / double(r1.fKey - r0.fKey));
    const fk_output_sharpen_params& a = r0.fParams;
    const fk_output_sharpen_params& b = r1.fParams;
    auto lerp = [f](double x, double y) { return x + (y - x) * f; };
    p.fAmount = lerp(a.fAmount, b.fAmount);
    p.fRadius = lerp(a.fRadius, b.fRadius);
    // Threshold and window entries are integers, so they are rounded after blending.
    p.fThreshold = int32_t(std::lround(lerp(a.fThreshold, b.fThreshold)));
    p.fLumaBlend = lerp(a.fLumaBlend, b.fLumaBlend);
    p.fBandRadius = lerp(a.fBandRadius, b.fBandRadius);
    for (int k = 0; k < 8; ++k)
      p.fWindow[k] = uint8_t(std::lround(lerp(a.fWindow[k], b.fWindow[k])));
    p.fOpacity = lerp(a.fOpacity, b.fOpacity);
  }
  // Applied after the lookup, so the table's radii are unscaled on all three paths.
  p.fRadius *= std::sqrt(2.0);
  p.fBandRadius *= std::sqrt(2.0);
  // The amount setting changes only the opacity; an index outside 0..2 leaves it as the row gives
  // it. With the base multipliers, index 2 turns 0.5 into 0.85.
  if (amountIndex >= 0 && amountIndex <= 2 && fMultipliers[amountIndex] != 1.0)
    p.fOpacity *= fMultipliers[amountIndex];
  return p;
}

fk_output_generic::fk_output_generic() {
  static const uint8_t kWindow[8] = {0, 10, 240, 250, 0, 10, 240, 250};
  // With this single row the two end cases of Lookup cover the resolutions, so the result varies
  // only with the amount index.
  Row row{0, {}};
  row.fParams.Set(1.5, 0.3, 4, 0.5, 1.0, kWindow, 0.5);
  fRows.push_back(row);
  fMultipliers[0] = 0.666666;
  fMultipliers[1] = 1.0;
  fMultipliers[2] = 1.5;
}

fk_output_sharpen_params GetOutputSharpenParams(int32_t /*mode*/,
                                                int32_t amount, double ppi) {
  return fk_output_generic().Lookup(ppi, amount);
}

fk_output_sharpen_params fk_output_sharpen_settings::MakeParams(
    double ppi) const {
  return GetOutputSharpenParams(fMode, fAmount, ppi);
}

// The kernel radii returned here set the margins used by SrcArea, Prepare and Process16, so they
// must not change after construction.
fk_stage_output_sharpen::fk_stage_output_sharpen(
    dng_host& host, double radius, double amount, double threshold,
    double lumaBlend, double bandRadius, double opacity,
    const uint8_t window[8])
    : fAmount(amount),
      fThreshold(PinSharpen01(threshold)),
      fBeta(PinSharpen01(lumaBlend)),
      fAlpha(opacity) {
  fR1 = MakeGaussianWeights(fKernel1, kTableCapacity, radius);
  fR2 = MakeGaussianWeights(fKernel2, kTableCapacity, bandRadius);
  // Only the last four window entries are used: the rise runs from a to b and the fall from c to
  // d. The 0.00001 gaps keep the divisions below from meeting zero when two entries are equal.
  const double a = PinSharpen01(window[4] / 255.0);
  const double b = std::max(window[5] / 255.0, a + 0.00001);
  const double d = PinSharpen01(window[7] / 255.0);
  const double c = std::min(window[6] / 255.0, d - 0.00001);
  fWindow[0] = a;
  fWindow[1] = b;
  fWindow[2] = c;
  fWindow[3] = d;
  // Each ramp is stored as slope and offset. For entries 0, 10, 240, 250 the slopes are 25.5 and
  // -25.5 and the offsets 0 and 25, so a level of 0.02 gets a weight of 0.51.
  fUp1 = float(1.0 / (b - a));
  fUp0 = float(-a / (b - a));
  fDown1 = float(-1.0 / (d - c));
  fDown0 = float(d / (d - c));
  // Sharpening works on gamma-encoded samples; the inverse table brings the result back at the
  // end.
  const dng_1d_function& encode = dng_function_GammaEncode_1_8::Get();
  fEncode.Build(host, encode, false);
  fDecode.Build(host, dng_1d_inverse(encode), false);
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

fk_stage_output_sharpen::~fk_stage_output_sharpen() = default;

// The radii add up because the second blur reads the output of the first: radii 3 and 2 need 5
// extra samples on each side.
dng_rect_int32 fk_stage_output_sharpen::SrcArea(
    const dng_rect_int32& dstArea) const {
  return Grow(dstArea, int32_t(fR1 + fR2));
}

// The reach is symmetric, so a changed source area affects results within the same margin.
dng_rect_int32 fk_stage_output_sharpen::MapArea(
    const dng_rect_int32& srcArea) const {
  return SrcArea(srcArea);
}

void fk_stage_output_sharpen::ForwardAreaList(fk_area_list& list,
                                              fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_output_sharpen::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                      const dng_point_int32& dstTileSize,
                                      const dng_rect_int32&,
                                      dng_memory_allocator&,
                                      dng_abort_sniffer*) {
  // The margin lies on both sides, hence the factor 2: a 256-sample tile with radii 3 and 2 needs
  // 266.
  const int32_t g = 2 * int32_t(fR1 + fR2);
  const dng_point_int32 size(dstTileSize.v + g, dstTileSize.h + g);
  fScratchSize = fk_pipe_buffer_16::SpaceNeeded(size, kScratchPlanes);
  pipe.ReserveScratch(fScratchSize, kOutputSharpenScratch);
}

void fk_stage_output_sharpen::Process16(fk_pipe& pipe, uint32_t threadIndex,
                                        fk_pipe_buffer_16& buffer,
                                        const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  const dng_rect_int32 p = SrcArea(dstArea);
  // Each blur uses up its radius of margin: p is the whole source area, p1 still has fR2 around
  // the destination, and p2 equals dstArea.
  const dng_rect_int32 p1 = Grow(p, -int32_t(fR1));
  const dng_rect_int32 p2 = Grow(p1, -int32_t(fR2));

  fk_pipe_buffer_16 s;
  s.Initialize(
      p, kScratchPlanes,
      pipe.AcquireScratch(threadIndex, fScratchSize, kOutputSharpenScratch),
      fScratchSize, true);
  s.AlignPhaseTo(buffer);

  auto lookup = [&](const uint16_t* table, const dng_rect_int32& a) {
    for (uint32_t j = 0; j < 3; ++j)
      for (int32_t r = a.t; r < a.b; ++r) {
        int16_t* row = buffer.Signed(r, a.l, j);
        gFkKernels.LookupTable16(row, row, uint32_t(a.W()), table);
      }
  };

  // The margin is encoded too, because the first blur reads it.
  lookup(fEncode.Data(), p);
  for (uint32_t j = 0; j < 3; ++j)
    BlurPlane16(buffer, j, s, 6, s, j, p1, fR1, fKernel1);
  // Replaces the blur in planes 0 to 2 with the sharpened result and leaves the buffer alone, so
  // the overlay below still starts from the unsharpened image.
  gFkKernels.OutputSharpenStep16(
      buffer.Signed(p1.t, p1.l, 0), buffer.Signed(p1.t, p1.l, 1),
      buffer.Signed(p1.t, p1.l, 2), s.Signed(p1.t, p1.l, 0),
      s.Signed(p1.t, p1.l, 1), s.Signed(p1.t, p1.l, 2), uint32_t(p1.H()),
      uint32_t(p1.W()), buffer.RowStep(), s.RowStep(), float(fAmount),
      float(fThreshold), float(fBeta));
  // Runs after the sharpening step, since it blurs that step's output; it needs the result over p1
  // to fill p2.
  for (uint32_t j = 0; j < 3; ++j)
    BlurPlane16(s, j, s, 6, s, j + 3, p2, fR2, fKernel2);
  for (uint32_t j = 0; j < 3; ++j)
    gFkKernels.OutputSharpenOverlay16(
        buffer.Signed(p2.t, p2.l, j), s.Signed(p2.t, p2.l, j),
        s.Signed(p2.t, p2.l, j + 3), uint32_t(p2.H()), uint32_t(p2.W()),
        buffer.RowStep(), s.RowStep(), s.RowStep(), float(fAlpha), fUp1, fUp0,
        fDown1, fDown0);
  // Only the destination is decoded; the margin in the buffer stays encoded and must not be read
  // as image data afterwards.
  lookup(fDecode.Data(), p2);
}

void AppendOutputSharpenStage(dng_host& host, fk_pipe& pipe,
                              const fk_output_sharpen_params& params) {
  if (params.IsNone()) return;
  // The threshold is in 8-bit steps, so 4 becomes about 0.0157; the window goes in as bytes and is
  // scaled by the constructor.
  pipe.Append(std::make_unique<fk_stage_output_sharpen>(
      host, params.fRadius, params.fAmount, params.fThreshold / 255.0,
      params.fLumaBlend, params.fBandRadius, params.fOpacity, params.fWindow));
}
