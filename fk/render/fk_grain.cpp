/*
 * Adds synthetic grain to the image, shaped from repeatable pseudo-random noise by Gaussian blurs
 * of slightly different widths. Settings are first turned into widths, strengths and offsets in
 * fk_grain_params, which both stages read in their constructors. One stage builds grain from
 * shared noise tables and either writes it out as a single plane or mixes it straight into RGB;
 * the other fetches a ready grain image, resamples it to the render area if needed, and adds it.
 * Both can soften the picture before the grain goes on. The append functions pick the mode and
 * place the stages in the pipe.
 */
#include "fk/render/fk_grain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_function.h"
#include "dng/image/dng_image.h"
#include "fk/color/fk_table_stages.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/fk_fixed_point.h"
#include "fk/lens/fk_stage_skew.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace {

// This is 2^31 - 1, the modulus of the multiplicative generator with multiplier 16807.
constexpr int32_t kMinStdModulus = 2147483647;

// Built once; the magic static makes the first call thread-safe.
std::unique_ptr<fk_grain_noise_tables> BuildNoiseTables() {
  auto t = std::make_unique<fk_grain_noise_tables>();
  uint32_t x = kGrainSeed;
  const float twoPi = float(2.0 * 3.14159265358979323846);
  for (uint32_t i = 0; i < fk_grain_noise_tables::kSize; ++i) {
    // Each entry takes three chained draws: two feed the Gaussian value, and the third is stored
    // in rand and seeds the next entry. Changing the order or number of draws changes the whole
    // pattern.
    const uint32_t b = NextMinStdRandom(x);
    const uint32_t c = NextMinStdRandom(b);
    x = NextMinStdRandom(c);
    const float u1 = Random28ToUnit(b);
    const float u2 = Random28ToUnit(c);
    // This is the Box-Muller transform. A draw of zero has no finite logarithm, so it yields the
    // mean instead.
    const float g = u1 > 0.0f
                        ? std::sqrt(-2.0f * std::log(u1)) * std::cos(twoPi * u2)
                        : 0.0f;
    // One standard deviation becomes 0.1 around a midpoint of 0.5, so g = 2 is passed on as 0.7.
    t->gauss[i] = int16_t(UnitToOffset16(0.1 * double(g) + 0.5));
    t->rand[i] = x;
  }
  return t;
}

float TrapezoidFloat(double v) { return float(v); }

// The order rise slope, rise intercept, fall slope, fall intercept is the layout both stages hand
// to GrainAdd16.
void LoadTrapezoid(const fk_grain_params& p, float out[4]) {
  out[0] = TrapezoidFloat(p.fRiseSlope);
  out[1] = TrapezoidFloat(p.fRiseIntercept);
  out[2] = TrapezoidFloat(p.fFallSlope);
  out[3] = TrapezoidFloat(p.fFallIntercept);
}

}  // namespace

// The tables live in a function-local static, so stages can keep raw pointers into them and share
// them between threads for reading.
const fk_grain_noise_tables& GetGrainNoiseTables() {
  static const std::unique_ptr<fk_grain_noise_tables> tables =
      BuildNoiseTables();
  return *tables;
}

uint32_t NextMinStdRandom(uint32_t x) {
  // Schrage's decomposition: 127773 * 16807 = modulus - 2836, so the result
  // is exact for every 32-bit start, the seed above the modulus included.
  const int64_t q = x / 127773u;
  const int64_t r = x % 127773u;
  int64_t v = r * 16807 - q * 2836;
  // One addition is enough, because q is at most 33614 and q * 2836 stays far below the modulus.
  // For x = 127773, q is 1 and r is 0, so v goes from -2836 to 2147480811. A start of 0 or of the
  // modulus itself gives 0, and the sequence then stays there.
  if (v < 0) v += kMinStdModulus;
  return uint32_t(v);
}

// Takes the low 28 bits as a fraction of 2^28, so 0x08000000 gives 0.5. The largest inputs round
// up to exactly 1.0 in float, so the range includes both ends.
float Random28ToUnit(uint32_t n) {
  return float(double(n & 0x0FFFFFFFu) * (1.0 / 268435456.0));
}

// Edges are widened to double before subtracting, so extreme coordinates can't overflow, and an
// inverted side counts as zero. A 3000 by 4000 area gives 5000.
double AreaDiagonal(const dng_rect_int32& area) {
  const double w = std::max(0.0, double(area.r) - double(area.l));
  const double h = std::max(0.0, double(area.b) - double(area.t));
  return std::sqrt(w * w + h * h);
}

uint32_t MakeGrainWeights(double w, std::vector<int16_t>& table) {
  if (std::isnan(w) || w < 0.0) ThrowProgramError("Bad radius.");
  // Widths here come from a pinned size and the image's diagonal; the cap
  // keeps an absurd diagonal from asking for a huge table.
  const double n = std::floor(std::min(4.0 * w + 0.5, 4096.0));
  // The table holds one entry more than the largest allowed radius. A width of 0.9 gives
  // floor(4.1) = 4, hence five entries; a width of 0 leaves one entry.
  const uint32_t capacity = uint32_t(n);
  table.assign(size_t(capacity) + 1, 0);
  return MakeGaussianWeights(table.data(), capacity, w);
}

void fk_grain_params::SetFromValues(const fk_adjust_set& set, uint32_t mode,
                                    uint32_t level, double scale,
                                    const dng_rect_int32& imageArea,
                                    double diagonal) {
  fMode = mode;
  fAdjust = set;
  fAmount = PinUnitFloat64(set.Param(kAdjustGrainAmount) / 100.0);
  fSize = PinUnitFloat64(set.Param(kAdjustGrainSize) / 100.0);
  fFrequency = PinUnitFloat64(set.Param(kAdjustGrainFrequency) / 100.0);
  fStrength = 2.0 * fAmount;
  const double lowEdge = 0.05;
  const double highEdge = 0.95;
  // The two lines are 20v and 20 - 20v. The first climbs from 0 at black to 1 at 0.05, and the
  // second falls from 1 at 0.95 to 0 at white, which describes grain fading out at both ends of
  // the tone range.
  fRiseSlope = 1.0 / lowEdge;
  fRiseIntercept = 0.0;
  fFallSlope = -1.0 / (1.0 - highEdge);
  fFallIntercept = 1.0 / (1.0 - highEdge);
  fImageArea = imageArea;
  fDiagonal = diagonal;
  // The base width runs from 0.3 at size 0 to 0.0005 of the diagonal at size 1, so grain keeps its
  // proportion to the picture. With a diagonal of 5000 and full size, the widths are A 2.5, B 3.1
  // and C 2.6.
  const double r = 0.3 + (0.0005 * diagonal - 0.3) * fSize;
  fWidthA = r;
  fWidthB = r + 0.6;
  fWidthC = r + 0.1;
  const double big = diagonal / 750.0;
  // Softening is zero up to size 0.25, rises to g at 0.5 and then to big at 1, without a jump at
  // either joint. For a diagonal of 3000, big is 4 and g is 2.35, so size 0.75 gives 3.175 before
  // the amount scales it.
  const double g = 0.5 * (big - 0.7) + 0.7;
  double bs = 0.0;
  if (fSize <= 0.25)
    bs = 0.0;
  else if (fSize <= 0.5)
    bs = 4.0 * (fSize - 0.25) * g;
  else
    bs = g + (big - g) * 2.0 * (fSize - 0.5);
  fSoften = fAmount * bs;
  if (mode == kOverlay) {
    // The width is in pixels of the rendered level, so it halves per level: level 2 keeps a
    // quarter. A scale of 1 or more leaves it alone.
    fSoften *= std::pow(0.5, double(level));
    if (scale < 1.0) fSoften *= scale;
  }
  if (mode == kColor) {
    // Noise is indexed by coordinate plus offset, so this pins the pattern to the area's top-left
    // corner: with t = 100, row 100 reads row entry 0.
    fRowOffset = -imageArea.t;
    fColOffset = -imageArea.l;
  } else {
    fRowOffset = 0;
    fColOffset = 0;
  }
}

void fk_grain_params::Set(const fk_negative& negative, const fk_adjust_set& set,
                          uint32_t mode, uint32_t level, double scale,
                          const dng_rect_int32& imageArea) {
  // The diagonal comes from the level 0 crop whatever level is being rendered, so grain size
  // doesn't depend on the level.
  SetFromValues(set, mode, level, scale, imageArea,
                AreaDiagonal(negative.LevelCropArea(1.0, 1.0, 0)));
}

// ---------------------------------------------------------------------------

fk_stage_grain::fk_stage_grain(const fk_grain_params& params)
    : fRowOffset(params.fRowOffset),
      fColOffset(params.fColOffset),
      fColor(params.fMode == fk_grain_params::kColor),
      fKS(RoundToNearestInt(params.fStrength * 16384.0)),
      fKF(RoundToNearestInt(params.fFrequency * 16384.0)) {
  const fk_grain_noise_tables& tables = GetGrainNoiseTables();
  fGauss = tables.gauss;
  fRand = tables.rand;
  LoadTrapezoid(params, fTrapezoid);
  fRadiusA = MakeGrainWeights(params.fWidthA, fA);
  fRadiusB = MakeGrainWeights(params.fWidthB, fB);
  fRadiusC = MakeGrainWeights(params.fWidthC, fC);
  if (fColor) fRadiusD = MakeGrainWeights(params.fSoften, fD);
  // Grain band is the difference of blurs A and B, whose strength shrinks as the widths get
  // closer; this gain compensates, using the first two weights of each. Weights count 16384 as 1.0
  // and gains count 1024 as 1.0. If the A pair sums to 8192 and the B pair to 4096, the difference
  // is 0.25, band is 2 and fKB is 2048.
  const double band =
      0.5 / std::fabs(double(int32_t(fA[0]) + fA[1] - fB[0] - fB[1]) / 16384.0);
  const double low = 16384.0 / double(int32_t(fC[0]) + fC[1]);
  fKB = PinInt16Range(RoundToNearestInt(1024.0 * band));
  fKL = PinInt16Range(RoundToNearestInt(1024.0 * low));
  // One margin covers the widest blur, so the same grown area can feed them all.
  fMargin = std::max({fRadiusA, fRadiusB, fRadiusC, fRadiusD});
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = fColor ? 3 : 1;
}

fk_stage_grain::~fk_stage_grain() = default;

dng_rect_int32 fk_stage_grain::SrcArea(const dng_rect_int32& dstArea) const {
  return Grow(dstArea, fMargin);
}

void fk_stage_grain::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                             const dng_point_int32& dstTileSize,
                             const dng_rect_int32& dstArea,
                             dng_memory_allocator&, dng_abort_sniffer*) {
  // The seven planes are two noise fields, two that serve as blur scratch and then hold results,
  // and three for the softened picture.
  fScratchBytes =
      fk_pipe_buffer_16::SpaceNeeded(SrcTileSize(dstTileSize, dstArea), 7);
  pipe.ReserveScratch(fScratchBytes, "fk_stage_grain");
}

void fk_stage_grain::Process16(fk_pipe& pipe, uint32_t threadIndex,
                               fk_pipe_buffer_16& buffer,
                               const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  const dng_rect_int32 ag = Grow(dstArea, fMargin);
  fk_pipe_buffer_16 t;
  t.Initialize(
      ag, 7, pipe.AcquireScratch(threadIndex, fScratchBytes, "fk_stage_grain"),
      fScratchBytes, true);
  t.AlignPhaseTo(buffer);

  // Two white-noise fields; each row starts where its image row says.
  const uint32_t cols = uint32_t(ag.W());
  for (int32_t y = ag.t; y < ag.b; ++y) {
    // A row's starting points depend on its absolute coordinate, not on the tile, so neighbouring
    // tiles agree where their margins overlap. Unsigned sums with the 0xFFFF mask wrap negative
    // coordinates and long rows around the tables. The second field looks up its start through the
    // first, which gives it a different shift.
    const uint32_t m = fRand[(uint32_t(y) + uint32_t(fRowOffset)) & 0xFFFF];
    const uint32_t o = fRand[m & 0xFFFF];
    int16_t* t0 = t.Signed(y, ag.l, 0);
    int16_t* t1 = t.Signed(y, ag.l, 1);
    const uint32_t b0 = m + uint32_t(fColOffset) + uint32_t(ag.l);
    const uint32_t b1 = o + uint32_t(fColOffset) + uint32_t(ag.l);
    for (uint32_t x = 0; x < cols; ++x) {
      t0[x] = fGauss[(b0 + x) & 0xFFFF];
      t1[x] = fGauss[(b1 + x) & 0xFFFF];
    }
  }

  // The order matters. This blur uses plane 2 as scratch, so it must come before plane 2 receives
  // the A result, and the B blur overwrites the noise in plane 0 that A still needs.
  BlurPlane16(t, 1, t, 2, t, 1, dstArea, fRadiusC, fC.data());
  BlurPlane16(t, 0, t, 3, t, 2, dstArea, fRadiusA, fA.data());
  BlurPlane16(t, 0, t, 3, t, 0, dstArea, fRadiusB, fB.data());

  if (fColor) {
    for (uint32_t c = 0; c < 3; ++c) {
      // The picture is softened into separate planes because its margin pixels are still needed as
      // input; a zero radius needs just a copy.
      if (fRadiusD != 0) {
        BlurPlane16(buffer, c, t, 3, t, 4 + c, dstArea, fRadiusD, fD.data());
      } else {
        for (int32_t y = dstArea.t; y < dstArea.b; ++y)
          std::memcpy(t.Signed(y, dstArea.l, 4 + c),
                      buffer.Signed(y, dstArea.l, c),
                      size_t(dstArea.W()) * sizeof(int16_t));
      }
    }
  }

  const uint32_t w = uint32_t(dstArea.W());
  for (int32_t y = dstArea.t; y < dstArea.b; ++y) {
    // Plane 3 is free again once the blurs above are done, so colour mode builds the grain there.
    // Otherwise the grain itself is the output, in plane 0 of the buffer.
    int16_t* grain =
        fColor ? t.Signed(y, dstArea.l, 3) : buffer.Signed(y, dstArea.l, 0);
    gFkKernels.GrainMix16(t.Signed(y, dstArea.l, 0), t.Signed(y, dstArea.l, 2),
                          t.Signed(y, dstArea.l, 1), grain, w, fKB, fKL, fKF);
    if (fColor)
      gFkKernels.GrainAdd16(grain, t.Signed(y, dstArea.l, 4),
                            buffer.Signed(y, dstArea.l, 0), w, 3, t.PlaneStep(),
                            buffer.PlaneStep(), fKS, fTrapezoid);
  }
}

// ---------------------------------------------------------------------------

fk_stage_overlay_grain::fk_stage_overlay_grain(dng_host& host,
                                               std::unique_ptr<dng_image> grain,
                                               const fk_grain_params& params)
    : fKS(RoundToNearestInt(params.fStrength * 16384.0)),
      fGrain(std::move(grain)),
      fImageArea(params.fImageArea),
      fParams(params) {
  if (!fGrain || fGrain->Planes() < 1) ThrowProgramError();
  LoadTrapezoid(params, fTrapezoid);
  const dng_rect_int32 g = fGrain->Bounds();
  fResample = fImageArea != g;
  if (fResample) {
    // Checked before the divisions below, which need a non-empty image area.
    if (fImageArea.IsEmpty() || g.IsEmpty()) ThrowProgramError();
    const double sx = double(g.W()) / double(fImageArea.W());
    const double sy = double(g.H()) / double(fImageArea.H());
    // Maps an image column x to (x - l) * sx + g.l in the grain image. For an image area from 100
    // to 2100 and grain from 0 to 1000, sx is 0.5 and the origin is -50, so column 100 lands on 0.
    fSkewH = std::make_unique<fk_stage_skew_h>(
        RealToFixed32(-double(fImageArea.l) * sx + double(g.l)),
        RealToFixed32(sx), 0, g.l, g.r, 1);
    fSkewV = std::make_unique<fk_stage_skew_v>(
        RealToFixed32(-double(fImageArea.t) * sy + double(g.t)),
        RealToFixed32(sy), 0, g.t, g.b, 1);
    fSkewH->SetupWeights(host, 0);
    fSkewV->SetupWeights(host, 0);
  }
  fRadiusD = MakeGrainWeights(params.fSoften, fD);
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

fk_stage_overlay_grain::~fk_stage_overlay_grain() = default;

dng_rect_int32 fk_stage_overlay_grain::SrcArea(
    const dng_rect_int32& dstArea) const {
  return Grow(dstArea, fRadiusD);
}

void fk_stage_overlay_grain::Prepare(fk_pipe& pipe, uint32_t threadCount,
                                     uint32_t bufferKind,
                                     const dng_point_int32& dstTileSize,
                                     const dng_rect_int32& dstArea,
                                     dng_memory_allocator& allocator,
                                     dng_abort_sniffer* sniffer) {
  fBytes1 = fBytes2 = 0;
  if (fResample) {
    // Sizes are worked out backwards from the output: the vertical pass decides what the
    // horizontal pass must produce, and that decides how much grain to read.
    const dng_point_int32 s2 = fSkewV->SrcTileSize(dstTileSize, dstArea);
    const dng_rect_int32 a2 = fSkewV->SrcArea(dstArea);
    const dng_point_int32 s1 = fSkewH->SrcTileSize(s2, a2);
    fBytes1 = fk_pipe_buffer_16::SpaceNeeded(s1, 1);
    fBytes2 = fk_pipe_buffer_16::SpaceNeeded(s2, 1);
    pipe.ReserveScratch(fBytes1, "fk_stage_overlay_grain_1");
    pipe.ReserveScratch(fBytes2, "fk_stage_overlay_grain_2");
    fSkewH->Prepare(pipe, threadCount, bufferKind, s2, a2, allocator, sniffer);
    fSkewV->Prepare(pipe, threadCount, bufferKind, dstTileSize, dstArea,
                    allocator, sniffer);
  }
  fBytes3 = fk_pipe_buffer_16::SpaceNeeded(dstTileSize, 1);
  pipe.ReserveScratch(fBytes3, "fk_stage_overlay_grain_3");
  fBytes4 =
      fk_pipe_buffer_16::SpaceNeeded(SrcTileSize(dstTileSize, dstArea), 1);
  pipe.ReserveScratch(fBytes4, "fk_stage_overlay_grain_4");
}

void fk_stage_overlay_grain::Process16(fk_pipe& pipe, uint32_t threadIndex,
                                       fk_pipe_buffer_16& buffer,
                                       const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  fk_pipe_buffer_16 g;
  g.Initialize(
      dstArea, 1,
      pipe.AcquireScratch(threadIndex, fBytes3, "fk_stage_overlay_grain_3"),
      fBytes3, true);
  g.AlignPhaseTo(buffer);
  fk_pipe_buffer_16 u;
  u.Initialize(
      buffer.Area(), 1,
      pipe.AcquireScratch(threadIndex, fBytes4, "fk_stage_overlay_grain_4"),
      fBytes4, true);
  u.AlignPhaseTo(buffer);

  // The grain is read over the area both passes need, then resampled horizontally into b2 and
  // vertically into g. Matching sizes skip this and read straight into g.
  if (fResample) {
    const dng_rect_int32 a2 = fSkewV->SrcArea(dstArea);
    const dng_rect_int32 a1 = fSkewH->SrcArea(a2);
    fk_pipe_buffer_16 b1, b2;
    b1.Initialize(
        a1, 1,
        pipe.AcquireScratch(threadIndex, fBytes1, "fk_stage_overlay_grain_1"),
        fBytes1, true);
    b1.AlignPhaseTo(g);
    b2.Initialize(
        a2, 1,
        pipe.AcquireScratch(threadIndex, fBytes2, "fk_stage_overlay_grain_2"),
        fBytes2, true);
    b2.AlignPhaseTo(g);
    GetImage16(*fGrain, b1, 1, 1);
    fSkewH->Process16Into(pipe, threadIndex, b1, b2);
    fSkewV->Process16Into(pipe, threadIndex, b2, g);
  } else {
    GetImage16(*fGrain, g, 1, 1);
  }

  // Softening comes before the grain is added, so the grain itself stays crisp.
  if (fRadiusD != 0) {
    // U spans the tile buffer, which covers the area grown by the radius:
    // the rows the horizontal pass writes.
    for (uint32_t c = 0; c < 3; ++c)
      BlurPlane16(buffer, c, u, 0, buffer, c, dstArea, fRadiusD, fD.data());
  }

  const uint32_t w = uint32_t(dstArea.W());
  // The single grain plane is applied to all three colour planes, in place.
  for (int32_t y = dstArea.t; y < dstArea.b; ++y)
    gFkKernels.GrainAdd16(
        g.Signed(y, dstArea.l, 0), buffer.Signed(y, dstArea.l, 0),
        buffer.Signed(y, dstArea.l, 0), w, 3, buffer.PlaneStep(),
        buffer.PlaneStep(), fKS, fTrapezoid);
}

// ---------------------------------------------------------------------------

void AppendGrainStage(fk_render_context& context, bool detail, double scale,
                      const fk_render_geometry& geometry) {
  const fk_adjust_set& set = context.fSettings.fAdjust;
  if (set.Param(kAdjustGrainAmount) == 0) return;
  const fk_negative& negative = context.fNegative;
  const bool fullSize =
      double(negative.DefaultOutputHeight()) ==
          negative.DefaultCropPixelHeight() &&
      double(negative.DefaultOutputWidth()) == negative.DefaultCropPixelWidth();
  // Grain is generated at render time just for detail renders whose output size equals the crop's
  // pixel size. Other renders resample the negative's grain image, so the pattern scales with the
  // picture.
  const uint32_t mode = detail && fullSize
                            ? uint32_t(fk_grain_params::kColor)
                            : uint32_t(fk_grain_params::kOverlay);
  fk_grain_params params;
  params.Set(negative, set, mode, context.fLevel, scale, geometry.area);
  const dng_1d_function& gamma = dng_function_GammaEncode_sRGB::Get();
  // Grain is mixed on sRGB-encoded values, and the inverse table after the grain stage restores
  // the earlier encoding. The two table stages must stay paired around it.
  Append1DTableStage(context.fHost, context.fPipe, gamma, 3);
  if (mode == fk_grain_params::kOverlay) {
    std::unique_ptr<dng_image> image =
        negative.GrainImage(context.fHost, params.fAdjust);
    context.fPipe.Append(std::make_unique<fk_stage_overlay_grain>(
        context.fHost, std::move(image), params));
  } else {
    context.fPipe.Append(std::make_unique<fk_stage_grain>(params));
  }
  AppendInverse1DTableStage(context.fHost, context.fPipe, gamma, 3);
}

void AppendPrerenderGrainStage(const fk_negative& negative, fk_pipe& pipe,
                               const fk_adjust_set& set) {
  fk_grain_params params;
  // Level, scale and image area don't matter in this mode: the offsets are zero, and the level and
  // scale adjustments apply to overlay mode. The stage then writes one plane of bare grain.
  params.Set(negative, set, fk_grain_params::kPattern, 0, 1.0,
             dng_rect_int32());
  pipe.Append(std::make_unique<fk_stage_grain>(params));
}
