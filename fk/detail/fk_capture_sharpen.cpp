/*
 * Decides from the settings whether capture sharpening runs, and carries it out as an in-place
 * pipe stage. Both constructors hand one input struct to Init, which fixes the kernels, gains,
 * gamma tables and border that the other methods depend on. Prepare sizes and reserves the two
 * scratch blocks that Process16 later acquires under the same names, so it has to run first.
 * Process16 takes luminance from the linear tile, encodes it, builds an edge mask and sharpens in
 * scratch planes, then changes the three image planes by the result, or draws a preview, and
 * decodes the tile.
 */
#include "fk/detail/fk_capture_sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_1d_table.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr char kCaptureSharpenScratch[] = "fk_stage_sharpen_3";
constexpr char kLocalName[] = "fk_stage_sharpen_3_local";

using fk_sharpen_kernels::Offset16ToUnit;
using fk_sharpen_kernels::UnitToOffset16;

// A NaN fails the first comparison and comes out as 0.
float PinUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The luminance the stage sharpens: red and green only, 10-bit weights.
int16_t RedGreenLuma(int16_t r, int16_t g) {
  // The weights add up to 1024, so equal red and green come back unchanged: 0 and 0 give (32768 *
  // 1024 + 512) >> 10 = 32768, which is 0 again. The offset keeps the shifted value non-negative,
  // and the largest sum, 65535 * 1024 + 512, fits in 32 bits.
  const int32_t v =
      ((int32_t(r) + 32768) * 295 + (int32_t(g) + 32768) * 729 + 512) >> 10;
  return int16_t(std::clamp(v - 32768, -32768, 32767));
}

// Expands f to 65536 entries, one for each 16-bit code. The new block replaces the one `block`
// held, and a null allocation throws before the table is written.
void BuildTable(dng_memory_allocator& allocator, const dng_1d_function& f,
                std::unique_ptr<dng_memory_block>& block) {
  dng_1d_table table;
  table.BuildFromFunction(allocator, f);
  block = allocator.NewBlock(65536 * sizeof(uint16_t));
  if (!block) ThrowOutOfMemory();
  table.ExpandToUInt16(static_cast<uint16_t*>(block->Data()));
}

void LookupRows(fk_pipe_buffer_16& b, uint32_t plane, const dng_rect_int32& a,
                const uint16_t* table) {
  for (int32_t r = a.t; r < a.b; ++r) {
    int16_t* row = b.Signed(r, a.l, plane);
    gFkKernels.LookupTable16(row, row, a.W(), table);
  }
}

}  // namespace

uint32_t SharpenPreviewMode(const fk_params& settings) {
  const fk_render_options& o = settings.fRenderOptions;
  if (o.fShowSharpenRadius) return 1;
  if (o.fShowSharpenMask) return 4;
  if (o.fShowSharpenDetail) return 2;
  if (o.fShowSharpenGrayscale) return 3;
  return 0;
}

bool IsSharpeningOff(const fk_params& settings) {
  // A preview keeps the stage on even at Sharpness 0, because it still has a picture to draw.
  return SharpenPreviewMode(settings) == 0 &&
         settings.fAdjust.Param(kAdjustSharpness) <= 0 &&
         !settings.fAdjust.UsesLocalParameter(fk_local_sharpness);
}

bool IsModernSharpenPreview(const fk_params& settings) {
  return fk_params::HasModernProcessVersion(settings) &&
         SharpenPreviewMode(settings) != 0;
}

bool WantsCaptureSharpening(bool, const fk_negative& negative,
                            const fk_params& settings) {
  // Stricter than the test in AppendCaptureSharpenStage, which looks at neither the render mode
  // nor the preview state of the negative.
  return fk_params::HasModernProcessVersion(settings) &&
         settings.fRenderOptions.fRenderMode != 1 && !negative.IsPreview() &&
         !IsSharpeningOff(settings);
}

void AppendCaptureSharpenStage(fk_render_context& context,
                               const fk_render_geometry& geometry) {
  if (!fk_params::HasModernProcessVersion(context.fSettings) ||
      IsSharpeningOff(context.fSettings))
    return;
  context.fPipe.Append(std::make_unique<fk_stage_sharpen_3>(context, geometry));
}

double CentrePairWeight(const int16_t* weights) {
  // 16384 stands for 1.0, so weights of 8192 and 3072 give 0.6875.
  return (double(weights[0]) + double(weights[1])) / 16384.0;
}

double InverseCentrePairWeight(const int16_t* weights) {
  return 1.0 / CentrePairWeight(weights);
}

// The centre pairs of the two tables must have different sums, since equal ones make the divisor
// 0.
double InverseCentrePairDifference(const int16_t* a, const int16_t* b) {
  return 1.0 / (CentrePairWeight(a) - CentrePairWeight(b));
}

fk_sharpen_3_inputs fk_sharpen_3_inputs::From(
    const fk_render_context& context, const fk_render_geometry& geometry) {
  const fk_adjust_set& set = context.fSettings.fAdjust;
  fk_sharpen_3_inputs in;
  in.baseline = context.fNegative.BaselineSharpness();
  in.previewMode = SharpenPreviewMode(context.fSettings);
  in.detailFlag = geometry.detail;
  in.sharpness = set.Param(kAdjustSharpness);
  in.radius = set.Param(kAdjustSharpenRadius);
  in.detail = set.Param(kAdjustSharpenDetail);
  in.edge = set.Param(kAdjustSharpenEdgeMasking);
  in.level = context.fLevel;
  in.renderScale = geometry.scale;
  in.usesLocalSharpness = set.UsesLocalParameter(fk_local_sharpness);
  return in;
}

fk_stage_sharpen_3::fk_stage_sharpen_3(fk_render_context& context,
                                       const fk_render_geometry& geometry)
    : fk_stage_local_correction<fk_pipe_stage>(context) {
  Init(fk_sharpen_3_inputs::From(context, geometry));
}

fk_stage_sharpen_3::fk_stage_sharpen_3(dng_memory_allocator& allocator,
                                       const fk_local_corrections& corrections,
                                       const fk_mask_set& maskSet,
                                       const fk_sharpen_3_inputs& in)
    : fk_stage_local_correction<fk_pipe_stage>(allocator, corrections, maskSet,
                                               fk_color_mask_ref()) {
  Init(in);
}

fk_stage_sharpen_3::~fk_stage_sharpen_3() = default;

void fk_stage_sharpen_3::Init(const fk_sharpen_3_inputs& in) {
  fBaseline = in.baseline;
  fPreviewMode = in.previewMode;
  fDetailFlag = in.detailFlag;
  // A straight line through the stored tenths: 5 gives 0.8, 10 gives 1.24 and 30 gives 3.0.
  fRadius = (double(in.radius) - 5.0) / 25.0 * 2.2 + 0.8;
  fAmount = double(in.sharpness) * 0.01;
  fDetail = double(in.detail) * 0.01;
  fEdge = double(in.edge) * 0.01;
  fLevel = in.level;
  // Each level halves the widths: a radius of 1.24 asks for 0.62 at level 1 and for 0.31 at level
  // 2, which the floor of 0.5 then lifts. The cap at 30 keeps the cast and the exponent in range
  // for large levels.
  fLevelScale = std::ldexp(1.0, -int32_t(std::min(in.level, 30u)));
  fWidthA = std::max(0.5, fLevelScale * fRadius);
  fScale = std::min(1.0, in.renderScale);
  fRadiusA = MakeGaussianWeights(fKernelA, kWideCapacity, fWidthA);
  const double widthB =
      std::max(0.3, std::max(0.5, 0.3 * fRadius) * fLevelScale);
  fRadiusB = MakeGaussianWeights(fKernelB, kWideCapacity, widthB);
  // The largest disk radius of the blur for negative amounts: 16 pixels at level 0, 8 at level 1.
  // Zero also tells Process16 to leave that blur out.
  fLocalBorder = in.usesLocalSharpness ? 16.0 * fLevelScale : 0.0;

  if (fPreviewMode == 2) {
    // A fixed gain makes the unsharp steps of the detail preview independent of the Sharpness
    // setting.
    fBaseGain = 3.5;
  } else {
    // Reads kernel A, so the kernel must be built first. A wider Gaussian has a smaller centre
    // share and so gets a lower gain; Sharpness 25 at baseline 1 gives 1.3 times that share.
    fBaseGain = CentrePairWeight(fKernelA) * fBaseline * 5.2 * fAmount;
    if (!fDetailFlag) {
      // Smaller renders show less of the detail; sharpen them less.
      if (fScale > 0.0 && fScale < 1.0) fBaseGain /= fScale;
      fBaseGain *= 0.5;
    }
  }
  // Sharpness 0 gives 1, and Sharpness 25 at baseline 1 gives 5.2 * 2 * 0.25 + 1 = 3.6. FinalLocal
  // adds to this value with the same 5.2 * 2, written there as 10.4.
  fH0 = fBaseline * 5.2 * 2.0 * fAmount + 1.0;

  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;

  // Both tables come from one gamma function, the second through its inverse, so that decoding
  // undoes encoding.
  const dng_1d_function& gamma = dng_function_GammaEncode_1_8::Get();
  BuildTable(fAllocator, gamma, fEncode);
  const dng_1d_inverse inverse(gamma);
  BuildTable(fAllocator, inverse, fDecode);

  if (UsesEdgeMask()) {
    const double l = 0.95 - 0.8 * fEdge;
    // The floor falls smoothly from 1 at edge 0 to 0 at edge 0.1; an edge of 0.05 leaves 0.25.
    if (fEdge == 0.0)
      fM0 = 1.0f;
    else if (fEdge > 0.0 && fEdge < 0.1)
      fM0 = float((1.0 - 10.0 * fEdge) * (1.0 - 10.0 * fEdge));
    else
      fM0 = 0.0f;
    // A higher edge setting lowers this gain: 152 at edge 0, about 9.8 at 0.5 and about 1.4 at 1.
    // Over that range l stays between 0.15 and 0.95, so the divisor never reaches 0.
    fMaskGain = float(8.0 * l / (1.0 - l));
    const double widthC = std::max(0.3, 1.5 * fWidthA);
    // The two mask blurs share three times width A between them; with fWidthA at 0.5 each gets
    // 0.75.
    const double widthD = std::max(0.3, 3.0 * fWidthA - widthC);
    fRadiusC = MakeGaussianWeights(fKernelC, kMaskCapacity, widthC);
    fRadiusD = MakeGaussianWeights(fKernelD, kMaskCapacity, widthD);
    fMaskRadius = 1;
    fInvC = float(InverseCentrePairWeight(fKernelC));
    fInvD = float(InverseCentrePairWeight(fKernelD));
  }
  // The passes set this reach. Each of the four unsharp iterations uses up fRadiusA, the band-pass
  // blur needs one pixel more for its 3 x 3 range, and the mask chains two blurs around a min/max.
  // A pass added or widened in Process16 has to be counted here, or it reads outside the scratch
  // planes.
  fBorder = std::max({4 * fRadiusA, fRadiusB + 1, fRadiusA,
                      fRadiusC + fRadiusD + fMaskRadius,
                      uint32_t(std::ceil(fLocalBorder))});
}

fk_capture_sharpen_params fk_stage_sharpen_3::KernelParams(double h0) const {
  fk_capture_sharpen_params k;
  k.detail = float(fDetail);
  // Detail blends the halo factor between 1 and h0: with h0 at 3.6, detail 0.25 gives 1.65.
  k.halo = float((h0 - 1.0) * fDetail + 1.0);
  k.q = 0.33f + 0.67f * float(fDetail);
  // Taken as slope * x + offset, the shadow pair is 0 at 0.03 and 1 at 0.2, and the highlight pair
  // is 1 at 0.85 and 0 at 0.97.
  k.shadowSlope = fShadowSlope;
  k.shadowOffset = fShadowOffset;
  k.highlightSlope = fHighlightSlope;
  k.highlightOffset = fHighlightOffset;
  k.m0 = fM0;
  k.soft = 0.25f;
  k.previewMode = fPreviewMode;
  return k;
}

dng_rect_int32 fk_stage_sharpen_3::SrcArea(
    const dng_rect_int32& dstArea) const {
  return Grow(dstArea, int32_t(fBorder));
}

dng_rect_int32 fk_stage_sharpen_3::MapArea(
    const dng_rect_int32& srcArea) const {
  // An input pixel affects output as far away as an output pixel reads input, so both directions
  // grow by the same border.
  return Grow(srcArea, int32_t(fBorder));
}

void fk_stage_sharpen_3::ForwardAreaList(fk_area_list& list,
                                         fk_local_change_lists& changes) {
  MapAreaList(list, changes);
  const fk_area_list& more = changes.fLists[fk_local_sharpness];
  list.insert(list.end(), more.begin(), more.end());
}

void fk_stage_sharpen_3::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                 const dng_point_int32& dstTileSize,
                                 const dng_rect_int32&, dng_memory_allocator&,
                                 dng_abort_sniffer*) {
  // The scratch covers the source tile: the destination grown by the
  // border on every side.
  const int32_t g = 2 * int32_t(fBorder);
  const dng_point_int32 tile(dstTileSize.v + g, dstTileSize.h + g);
  // The eleven planes: 0 encoded luminance, 1 the iterated result, 2 the band-pass term, 3 the
  // wide blur, 4 work space for the blurs and min/max, 5 and 6 the local range, 7 the edge mask, 8
  // to 10 the blurred colours. The mask pass borrows 2, 5 and 6 before they get these contents.
  fScratch16Size = fk_pipe_buffer_16::SpaceNeeded(tile, 11);
  fScratch32Size = fk_pipe_buffer_32::SpaceNeeded(tile, 1);
  pipe.ReserveScratch(fScratch16Size, kCaptureSharpenScratch);
  pipe.ReserveScratch(fScratch32Size, kLocalName);
}

// Writes to scratch and not to the image, because averages stored in place would feed into the
// disks of later pixels. The image must hold valid samples as far as radiusScale, rounded up,
// around the area.
void fk_stage_sharpen_3::BlurByNegativeLocalSharpness(
    fk_pipe_buffer_16& image, fk_pipe_buffer_32& amounts,
    fk_pipe_buffer_16& scratch, uint32_t firstPlane, const dng_rect_int32& a,
    double radiusScale) {
  const float root2 = FastPow2(0.5f);
  for (int32_t r = a.t; r < a.b; ++r)
    for (int32_t c = a.l; c < a.r; ++c) {
      const float m = *amounts.Pixel(r, c);
      if (m >= -0.5f) {
        for (uint32_t p = 0; p < 3; ++p)
          *scratch.Signed(r, c, firstPlane + p) = *image.Signed(r, c, p);
        continue;
      }
      // The radius grows from 0 at -0.5, so the blur sets in without a jump. At -1 the root is
      // taken of 1 - 0.707 = 0.293, which gives 0.541, or 8.7 pixels for a scale of 16. Pinning
      // keeps the radius from exceeding radiusScale, and so the reads within the border.
      const double rad =
          radiusScale * std::sqrt(double(PinUnit(1.0f - root2 * FastPow2(m))));
      const int32_t t = int32_t(std::ceil(rad));
      // The squared radius with 20 fraction bits, so that the disk test below runs in integers.
      const int64_t lim = std::llround(rad * rad * 1048576.0);
      int64_t sum[3] = {0, 0, 0};
      int64_t count = 0;
      for (int32_t k = -t; k <= t; ++k) {
        const int64_t rest = lim - (int64_t(k) * k << 20);
        if (rest < 0) continue;
        for (int32_t l = -t; l <= t; ++l) {
          if ((int64_t(l) * l << 20) > rest) continue;
          for (uint32_t p = 0; p < 3; ++p)
            sum[p] += *image.Signed(r + k, c + l, p);
          ++count;
        }
      }
      for (uint32_t p = 0; p < 3; ++p) {
        // The centre pixel always passes the disk test, so count is at least 1.
        const int64_t v = std::llround(double(sum[p]) / double(count));
        *scratch.Signed(r, c, firstPlane + p) =
            int16_t(std::clamp<int64_t>(v, -32768, 32767));
      }
    }
}

// The per-pixel counterpart of ApplyCaptureSharpen16 for tiles with local amounts. The halo factor
// varies from pixel to pixel, so the kernel constants are rebuilt for each one that is sharpened.
void fk_stage_sharpen_3::FinalLocal(fk_pipe_buffer_16& b, fk_pipe_buffer_16& s,
                                    fk_pipe_buffer_32& mb,
                                    const dng_rect_int32& a,
                                    bool blurred) const {
  for (int32_t r = a.t; r < a.b; ++r)
    for (int32_t c = a.l; c < a.r; ++c) {
      const float m = *mb.Pixel(r, c);
      // From -0.5 down there is no sharpening, only the blurred colour. At exactly -0.5 planes 8
      // to 10 hold the unchanged image, so the two ranges meet.
      if (m <= -0.5f) {
        if (blurred)
          for (uint32_t p = 0; p < 3; ++p)
            *b.Signed(r, c, p) = *s.Signed(r, c, 8 + p);
        continue;
      }
      double h0 = fH0;
      if (m > 0.0f) h0 += (1.0 - double(FastPow2(-m))) * 10.4 * fBaseline;
      const fk_capture_sharpen_params k = KernelParams(h0);
      // Fades the sharpening out between 0 and -0.5: an amount of -0.25 gives a factor of 0.5.
      const float factor = m < 0.0f ? 2.0f * (m + 0.5f) : 1.0f;
      float v;
      const float g = fk_sharpen_kernels::CaptureSharpenPixel(
          Offset16ToUnit(*s.Signed(r, c, 0)),
          Offset16ToUnit(*s.Signed(r, c, 1)),
          Offset16ToUnit(*s.Signed(r, c, 2)),
          Offset16ToUnit(*s.Signed(r, c, 7)),
          Offset16ToUnit(*s.Signed(r, c, 5)),
          Offset16ToUnit(*s.Signed(r, c, 6)), k, factor, v);
      // One ratio scales all three encoded planes, which keeps their proportions unless a plane is
      // clipped at 1.
      for (uint32_t p = 0; p < 3; ++p) {
        int16_t* x = b.Signed(r, c, p);
        *x = UnitToOffset16(PinUnit(g * Offset16ToUnit(*x)));
      }
    }
}

// A is the part that is finished, P the larger part that is read. Planes 0 and 1 of b must be
// valid over all of P, since the luminance is taken there.
void fk_stage_sharpen_3::Process16(fk_pipe& pipe, uint32_t t,
                                   fk_pipe_buffer_16& b,
                                   const dng_rect_int32& A) {
  if (A.IsEmpty()) return;
  const dng_rect_int32 P = SrcArea(A);
  float constant = 0.0f;
  // Uniform means that one gain serves the whole tile. Previews ignore local amounts, and a mask
  // that is constant but not 0 still takes the per-pixel path.
  bool uniform =
      fPreviewMode != 0 ||
      (MaskAmountInArea(fk_local_sharpness, P, constant) && constant == 0.0f);
  fk_pipe_buffer_16 s;
  s.Initialize(P, 11,
               pipe.AcquireScratch(t, fScratch16Size, kCaptureSharpenScratch),
               fScratch16Size, true);
  s.AlignPhaseTo(b);
  fk_pipe_buffer_32 m;
  m.Initialize(P, 1, pipe.AcquireScratch(t, fScratch32Size, kLocalName),
               fScratch32Size);
  if (!uniform && !RenderMaskArea(fk_local_sharpness, P, m.Buffer(), nullptr))
    uniform = true;
  // Nothing to do, and the tile must be left before its planes are encoded below.
  if (fAmount == 0.0 && fPreviewMode == 0 && uniform) return;
  if (uniform)
    for (int32_t r = P.t; r < P.b; ++r)
      std::fill(m.Pixel(r, P.l), m.Pixel(r, P.l) + P.W(), 0.0f);

  const uint16_t* encode = EncodeTable();
  const uint32_t pw = P.W();
  for (int32_t r = P.t; r < P.b; ++r) {
    const int16_t* red = b.Signed(r, P.l, 0);
    const int16_t* green = b.Signed(r, P.l, 1);
    int16_t* y = s.Signed(r, P.l, 0);
    for (uint32_t c = 0; c < pw; ++c) y[c] = RedGreenLuma(red[c], green[c]);
  }
  // The luminance is weighted from linear samples and encoded afterwards. Encoding b first would
  // send it through the table twice.
  LookupRows(s, 0, P, encode);
  // The image itself is encoded only where it is read again: the tile, and
  // around it as far as the blur by negative local sharpness reaches. The
  // rest of the source area may hold samples no stage wrote.
  const bool blurs = fPreviewMode == 0 && !uniform && fLocalBorder > 0.0;
  const dng_rect_int32 E =
      blurs ? IntersectRects(Grow(A, int32_t(std::ceil(fLocalBorder))), P) : A;
  for (uint32_t p = 0; p < 3; ++p) LookupRows(b, p, E, encode);

  bool blurred = false;
  if (blurs) {
    BlurByNegativeLocalSharpness(b, m, s, 8, A, fLocalBorder);
    blurred = true;
  }

  const int32_t rs = s.RowStep();
  if (UsesEdgeMask()) {
    // The areas are worked out backwards from A: the last blur needs fRadiusD around it, and the
    // min/max before that fMaskRadius more.
    const dng_rect_int32 e1 = Grow(A, int32_t(fRadiusD));
    const dng_rect_int32 e2 = Grow(e1, int32_t(fMaskRadius));
    BlurPlane16(s, 0, s, 4, s, 2, e2, fRadiusC, fKernelC);
    MinMaxPlane16(s, 2, s, 4, s, 5, 6, e1, fMaskRadius);
    const float gain = fMaskGain * fInvC * fInvD;
    for (int32_t r = e1.t; r < e1.b; ++r)
      gFkKernels.EdgeMaskFromMinMax16(s.Signed(r, e1.l, 5),
                                      s.Signed(r, e1.l, 6), e1.W(), gain);
    // Only plane 7 outlives the mask pass; planes 2 to 6 are overwritten by the sharpening below.
    BlurPlane16(s, 6, s, 4, s, 7, A, fRadiusD, fKernelD);
  } else {
    // Without an edge mask the top code gives every pixel full weight.
    for (int32_t r = A.t; r < A.b; ++r)
      std::fill(s.Signed(r, A.l, 7), s.Signed(r, A.l, 7) + A.W(),
                int16_t(32767));
  }

  if (fPreviewMode != 4) {
    for (int32_t r = P.t; r < P.b; ++r)
      std::memcpy(s.Signed(r, P.l, 1), s.Signed(r, P.l, 0),
                  size_t(pw) * sizeof(int16_t));
    // Per pixel: the unsharp step with the local term added to the gain.
    auto localStep = [&](const dng_rect_int32& q, uint32_t dst,
                         double divisor) {
      for (int32_t r = q.t; r < q.b; ++r)
        for (int32_t c = q.l; c < q.r; ++c) {
          const float a = *m.Pixel(r, c);
          double g = fBaseGain;
          // An amount of 1 adds 2.6 at baseline 1, and the addition stays below 5.2 however large
          // the amount is. Negative amounts leave the gain alone; FinalLocal weakens their result
          // instead.
          if (a > 0.0f) g += (1.0 - double(FastPow2(-a))) * 5.2 * fBaseline;
          const float u0 = Offset16ToUnit(*s.Signed(r, c, 0));
          const float ud = Offset16ToUnit(*s.Signed(r, c, dst));
          const float ub = Offset16ToUnit(*s.Signed(r, c, 3));
          *s.Signed(r, c, dst) =
              UnitToOffset16(PinUnit(u0 + (ud - ub) * float(g / divisor)));
        }
    };
    dng_rect_int32 q = P;
    // Each pass adds the detail of the previous result to the original luminance, with the gain
    // divided by 4, 3, 2 and 1. Apart from clipping this sums the exponential series of the gain
    // to its fourth term: where the blur removes the detail fully, gain 1 amplifies it 1.25,
    // 1.417, 1.708 and finally 2.708 times. The valid area shrinks by fRadiusA per pass and still
    // covers A at the end.
    for (uint32_t k = 0; k < 4; ++k) {
      q = Grow(q, -int32_t(fRadiusA));
      BlurPlane16(s, 1, s, 4, s, 3, q, fRadiusA, fKernelA);
      const double divisor = double(4 - k);
      if (uniform)
        gFkKernels.UnsharpIterate16(
            s.Signed(q.t, q.l, 0), s.Signed(q.t, q.l, 3), s.Signed(q.t, q.l, 1),
            q.H(), q.W(), rs, rs, rs, float(fBaseGain / divisor));
      else
        localStep(q, 1, divisor);
    }
    // The narrow blur minus the wide one gives the band-pass term. The range in planes 5 and 6
    // must be taken before plane 2 is overwritten with that term.
    BlurPlane16(s, 0, s, 4, s, 2, Grow(A, 1), fRadiusB, fKernelB);
    MinMaxPlane16(s, 2, s, 4, s, 5, 6, A, 1);
    BlurPlane16(s, 0, s, 4, s, 3, A, fRadiusA, fKernelA);
    if (uniform)
      gFkKernels.UnsharpIterate16(s.Signed(A.t, A.l, 0), s.Signed(A.t, A.l, 3),
                                  s.Signed(A.t, A.l, 2), A.H(), A.W(), rs, rs,
                                  rs, float(fBaseGain));
    else
      localStep(A, 2, 1.0);
    if (fPreviewMode != 1) {
      if (uniform) {
        const fk_capture_sharpen_params k = KernelParams(fH0);
        gFkKernels.ApplyCaptureSharpen16(
            b.Signed(A.t, A.l, 0), b.Signed(A.t, A.l, 1), b.Signed(A.t, A.l, 2),
            b.RowStep(), s.Signed(A.t, A.l, 0), s.Signed(A.t, A.l, 1),
            s.Signed(A.t, A.l, 2), s.Signed(A.t, A.l, 7), s.Signed(A.t, A.l, 5),
            s.Signed(A.t, A.l, 6), rs, A.H(), A.W(), &k);
      } else {
        FinalLocal(b, s, m, A, blurred);
      }
    }
  }

  if (fPreviewMode == 4 || fPreviewMode == 1) {
    for (int32_t r = A.t; r < A.b; ++r)
      for (int32_t c = A.l; c < A.r; ++c) {
        float v;
        if (fPreviewMode == 4) {
          const float u = Offset16ToUnit(*s.Signed(r, c, 7));
          v = u + (1.0f - u) * fM0;
        } else {
          // Flat areas come out at 0.7, and a luminance 0.05 above its blur at 0.96.
          v = PinUnit((Offset16ToUnit(*s.Signed(r, c, 0)) -
                       Offset16ToUnit(*s.Signed(r, c, 3))) *
                          5.2f +
                      0.7f);
        }
        const int16_t code = UnitToOffset16(v);
        for (uint32_t p = 0; p < 3; ++p) *b.Signed(r, c, p) = code;
      }
  }

  const uint16_t* decode = DecodeTable();
  // Previews 1 and 4 pass through here too, so their grey codes count as encoded values. Only A is
  // decoded; samples of E outside it stay encoded.
  for (uint32_t p = 0; p < 3; ++p) LookupRows(b, p, A, decode);
  if (fPreviewMode == 3)
    for (int32_t r = A.t; r < A.b; ++r)
      for (int32_t c = A.l; c < A.r; ++c) {
        // Taken after decoding, so that the weights again apply to linear values.
        const int16_t g = RedGreenLuma(*b.Signed(r, c, 0), *b.Signed(r, c, 1));
        for (uint32_t p = 0; p < 3; ++p) *b.Signed(r, c, p) = g;
      }
}
