/*
 * Denoises the luminance and colour-difference planes of a signed 16-bit tile over a pyramid of
 * halved levels. The constructor fixes the levels, borders and plane layout, and the geometry of a
 * tile then follows from its destination rectangle alone, so the source request, the scratch
 * reservation and the processing agree. Processing downsamples into scratch planes, filters the
 * colour at level 1, refines the luminance from the coarsest level to the finest, and copies only
 * the planes it changed back into the tile.
 */
#include "fk/noise/fk_stage_denoise.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "fk/noise/fk_denoise_luma.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

constexpr const char* kDenoiseScratch = "fk_stage_denoise";

// The next coarser level's rectangle: every coordinate c becomes
// v + ((c - v) >> 1).
dng_rect_int32 MapDown(const dng_rect_int32& a, const dng_point_int32& v) {
  // The arithmetic shift rounds down, so an odd distance from v goes to the lower sample: with v =
  // -10, c = -3 gives -10 + 3 = -7.
  return dng_rect_int32(v.v + ((a.t - v.v) >> 1), v.h + ((a.l - v.h) >> 1),
                        v.v + ((a.b - v.v) >> 1), v.h + ((a.r - v.h) >> 1));
}

dng_rect_int32 Bound(const dng_rect_int32& a, const dng_rect_int32& b) {
  return dng_rect_int32(std::min(a.t, b.t), std::min(a.l, b.l),
                        std::max(a.b, b.b), std::max(a.r, b.r));
}

dng_rect_int32 Intersect(const dng_rect_int32& a, const dng_rect_int32& b) {
  return dng_rect_int32(std::max(a.t, b.t), std::max(a.l, b.l),
                        std::min(a.b, b.b), std::min(a.r, b.r));
}

bool RectContains(const dng_rect_int32& outer, const dng_rect_int32& inner) {
  return inner.t >= outer.t && inner.l >= outer.l && inner.b <= outer.b &&
         inner.r <= outer.r;
}

}  // namespace

// The areas of one tile. Each level keeps v as its origin and shrinks towards it, so all levels
// fit in planes of one buffer the size of the source.
struct fk_stage_denoise::Geometry {
  dng_rect_int32 dst;
  dng_rect_int32 aligned;
  // The origin of every level.
  dng_point_int32 v;
  dng_rect_int32 src;
  // Downward-pass areas S(i) and upward-pass luminance areas d(i).
  dng_rect_int32 down[4];
  dng_rect_int32 up[4];
  // Level-1 area the colour differences are downsampled into, and the
  // level-0 area their detail is extracted over.
  dng_rect_int32 colorLow;
  dng_rect_int32 detail;
};

fk_stage_denoise::fk_stage_denoise(const fk_denoise_stage_values& values)
    : fValues(values) {
  fSupports16 = true;
  fSupports32 = false;
  fSupportsGPU = false;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;

  const fk_denoise_stage_values& p = fValues;
  fLumBorder = p.doLuminance ? (p.fastLuminance ? 4 : 16) : 0;
  // Colour alone needs only level 1, where its filter runs; luminance uses four levels.
  fLevels = p.doLuminance ? 4 : 2;
  if (fLevels < 2 || fLevels > 4) ThrowProgramError("Bad fLevels param.");
  fCoarsest = fLevels - 1;
  // Samples of the coarsest level lie this many level-0 samples apart: 8 with four levels, 2 with
  // two.
  fAlignment = 1 << fCoarsest;
  fAlignMask = fAlignment - 1;

  // Borders: the widest reach of one level, then doubled level by level.
  int32_t b = 0;
  // The border counts samples of the coarsest level. The colour radius counts level-1 samples, and
  // level 3 is four times coarser, so it is divided by 4 and rounded up: radius 10 needs 3.
  // Without luminance level 1 is itself the coarsest, and the radius is used as it is.
  if (p.doLuminance) {
    b = fLumBorder;
    if (p.doColor) b = std::max(b, (p.colorRadius + 3) >> 2);
  } else if (p.doColor) {
    b = p.colorRadius;
  }
  fBaseBorder = (b + 1) & ~1;
  // Carries the border back to level 0, doubling it and adding two samples of margin per level. A
  // luminance border of 16 grows 18, 38, 78, 158; a colour-only radius of 5 is evened to 6 and
  // grows 8, 18.
  int32_t a = fBaseBorder + 2;
  for (int32_t i = 0; i < fCoarsest; ++i) a = 2 * a + 2;
  fFullBorder = a;

  // Planes 0..2 are level 0's results, 3..7 work planes; then each
  // coarser level's luminance (and colour differences), then the colour
  // detail of every level but the coarsest.
  for (auto& l : fLevelPlanes) l[0] = l[1] = l[2] = -1;
  // A plane number of -1 marks one that the chosen settings do not have.
  for (auto& l : fDetailPlanes) l[0] = l[1] = l[2] = -1;
  fLevelPlanes[0][0] = 0;
  fLevelPlanes[0][1] = 1;
  fLevelPlanes[0][2] = 2;
  int32_t next = 8;
  for (int32_t i = 1; i <= fCoarsest; ++i) {
    fLevelPlanes[i][0] = next++;
    if (p.doColor) {
      fLevelPlanes[i][1] = next++;
      fLevelPlanes[i][2] = next++;
    }
  }
  if (p.doColor && p.hasColorDetail)
    for (int32_t i = 0; i < fCoarsest; ++i) {
      fDetailPlanes[i][1] = next++;
      fDetailPlanes[i][2] = next++;
    }
  // Colour with detail and luminance together come to 8 + 9 + 6 = 23 planes; luminance alone needs
  // 8 + 3 = 11.
  fPlaneCount16 = uint32_t(next);

  fChroma.radius = uint32_t(std::max(p.colorRadius, 1));
  fChroma.spatialWeight = p.colorSpatialWeight;
  fChroma.rangeWeightY = p.colorRangeWeightY;
  fChroma.rangeWeightR = p.colorRangeWeightR;
  fChroma.rangeWeightB = p.colorRangeWeightB;
  fChroma.detail = p.colorDetail;

  if (p.hasColorDetail) {
    // Small differences shrink toward 0, large ones pass nearly as they
    // are.
    fCoringTable.resize(65536);
    for (int32_t i = 0; i < 65536; ++i) {
      const double d = double(i - 32768);
      // Entry i stands for the difference i - 32768 and stores its result with the same bias. With
      // a weight of -0.01 a difference of 10 keeps 1 - exp(-1) = 0.632 of itself and becomes 6. A
      // weight of 0 would remove every difference.
      const double keep =
          std::clamp(1.0 - std::exp(p.coringWeight * d * d), 0.0, 1.0);
      fCoringTable[size_t(i)] =
          uint16_t(std::clamp(RoundToNearestInt(keep * d) + 32768, 0, 65535));
    }
  }
}

// Works out every area from the destination. With luminance borders of 16 and 158, a destination
// of 0..64 puts v at -158; the numbers below follow one axis of that tile.
fk_stage_denoise::Geometry fk_stage_denoise::MakeGeometry(
    const dng_rect_int32& dstArea) const {
  Geometry g;
  const int32_t m = fAlignMask;
  const int32_t f = fFullBorder;
  g.dst = dstArea;
  // Widening to the alignment keeps v at the same phase for every tile, so a pixel meets the same
  // pyramid grid whichever tile holds it. The mask rounds down for negative coordinates too: -1
  // becomes -8.
  g.aligned = dng_rect_int32(dstArea.t & ~m, dstArea.l & ~m,
                             (dstArea.b + m) & ~m, (dstArea.r + m) & ~m);
  g.v = dng_point_int32(g.aligned.t - f, g.aligned.l - f);

  int32_t h = int32_t(g.aligned.H()) + f;
  int32_t w = int32_t(g.aligned.W()) + f;
  // Makes the size a multiple of the alignment plus 2, a form that survives adding 2 and halving:
  // 64 + 158 = 222 becomes 226, then 114, 58 and 30 without a remainder.
  h = ((h + m - 2) & ~m) + 2;
  w = ((w + m - 2) & ~m) + 2;
  const int32_t h0 = h, w0 = w;
  for (int32_t i = 0; i < fCoarsest; ++i) {
    h = (h + 2) >> 1;
    w = (w + 2) >> 1;
  }
  // The filter border is added at the coarsest level, and the size is then carried back up: 30 +
  // 16 = 46 grows to 94, 190 and 382.
  h += fBaseBorder;
  w += fBaseBorder;
  for (int32_t i = 0; i < fCoarsest; ++i) {
    h = 2 * h + 2;
    w = 2 * w + 2;
  }
  // A multiple of 8 halves exactly down to level 3: 382 becomes 384, then 192, 96 and 48.
  h = (h + 7) & ~7;
  w = (w + 7) & ~7;
  // The outer two samples on each side are only there to be read; level 0 of the downward pass
  // leaves them out again.
  g.src = Grow(dng_rect_int32(g.v.v, g.v.h, g.v.v + h, g.v.h + w), 2);

  g.down[0] = Grow(g.src, -2);
  for (int32_t i = 1; i < fLevels; ++i) {
    const dng_rect_int32& s = g.down[i - 1];
    g.down[i] = dng_rect_int32(g.v.v, g.v.h, g.v.v + int32_t(s.H() / 2),
                               g.v.h + int32_t(s.W() / 2));
  }
  g.up[0] = dng_rect_int32(g.aligned.t, g.aligned.l, g.v.v + h0, g.v.h + w0);
  // Each coarser area covers the finer one grown by 2, which is the area the luminance pass
  // upsamples its guide over. Measured from v, 158..226 leads to 78..114, 38..58 and 18..30; the
  // last, grown by the border of 16, stays within the 48 samples of its level.
  for (int32_t i = 1; i < fLevels; ++i)
    g.up[i] = MapDown(Grow(g.up[i - 1], 2), g.v);

  if (fValues.doColor) {
    dng_rect_int32 c0 = Grow(g.up[0], fValues.hasColorDetail ? 4 : 2);
    // The start is moved down to an even distance from v, so that it coincides with a level-1
    // sample.
    c0.t = g.v.v + ((c0.t - g.v.v) & ~1);
    c0.l = g.v.h + ((c0.l - g.v.h) & ~1);
    const dng_rect_int32 c1 = MapDown(c0, g.v);
    const int32_t rad = int32_t(fChroma.radius);
    // Covers both what upsampling reads and the filter's radius around the area it writes, cut to
    // what level 1 holds.
    g.colorLow = Intersect(Bound(Grow(c1, 1), Grow(g.up[1], rad)), g.down[1]);
    // The level-1 area doubled back to level 0. It is wider than the destination because the rank
    // clamp reads one neighbour on every side.
    g.detail = Intersect(
        dng_rect_int32(g.v.v + 2 * (c1.t - g.v.v), g.v.h + 2 * (c1.l - g.v.h),
                       g.v.v + 2 * (c1.b - g.v.v), g.v.h + 2 * (c1.r - g.v.h)),
        g.down[0]);
  }
  return g;
}

dng_rect_int32 fk_stage_denoise::SrcArea(const dng_rect_int32& dstArea) const {
  return MakeGeometry(dstArea).src;
}

// Gives the worst case over all tile positions: a tile of 64 starting at -1 covers -8..64 once
// aligned, 72 samples instead of 64.
dng_point_int32 fk_stage_denoise::SrcTileSize(
    const dng_point_int32& dstTileSize, const dng_rect_int32&) const {
  // A tile one sample before an alignment boundary needs the most.
  return SrcArea(dng_rect_int32(-1, -1, dstTileSize.v - 1, dstTileSize.h - 1))
      .Size();
}

void fk_stage_denoise::Prepare(fk_pipe& pipe, uint32_t, uint32_t bufferKind,
                               const dng_point_int32& dstTileSize,
                               const dng_rect_int32& dstArea,
                               dng_memory_allocator&, dng_abort_sniffer*) {
  if (bufferKind != kPipeBufferKind16) ThrowProgramError();
  const dng_point_int32 size = SrcTileSize(dstTileSize, dstArea);
  // Process16 derives its sizes from the buffer it is handed, so these reservations suffice only
  // while that buffer is no larger than this size. It holds both blocks at once, hence two
  // reservations under one name.
  fScratchSize16 = fk_pipe_buffer_16::SpaceNeeded(size, fPlaneCount16);
  fScratchSize32 = fk_pipe_buffer_32::SpaceNeeded(size, kFloatPlanes);
  pipe.ReserveScratch(fScratchSize16, kDenoiseScratch);
  pipe.ReserveScratch(fScratchSize32, kDenoiseScratch);
}

void fk_stage_denoise::Process16(fk_pipe& pipe, uint32_t threadIndex,
                                 fk_pipe_buffer_16& buffer,
                                 const dng_rect_int32& dstArea) {
  if (!fValues.doLuminance && !fValues.doColor) return;
  if (dstArea.IsEmpty()) return;
  const Geometry g = MakeGeometry(dstArea);
  // Every pass reads inside the source area; a smaller buffer would let
  // them read outside its memory.
  const dng_rect_int32 area = buffer.Area();
  if (!RectContains(area, g.src) || buffer.Planes() < 3 || !buffer.IsSigned())
    ThrowProgramError("fk_stage_denoise: buffer does not cover the source");

  const dng_point_int32 size = area.Size();
  const uint32_t bytes16 = fk_pipe_buffer_16::SpaceNeeded(size, fPlaneCount16);
  const uint32_t bytes32 = fk_pipe_buffer_32::SpaceNeeded(size, kFloatPlanes);
  fk_pipe_buffer_16 work;
  // The scratch planes span the same area as the tile, so one set of coordinates addresses both.
  work.Initialize(area, fPlaneCount16,
                  pipe.AcquireScratch(threadIndex, bytes16, kDenoiseScratch),
                  bytes16, true);
  fk_pipe_buffer_32 floats;
  floats.Initialize(area, kFloatPlanes,
                    pipe.AcquireScratch(threadIndex, bytes32, kDenoiseScratch),
                    bytes32);

  // Downward pass: luminance through every level, the colour differences
  // to level 1 (with their detail).
  for (int32_t i = 0; i + 1 < fLevels; ++i) {
    // Level 0 is read from the tile itself; coarser levels are read from the plane that the
    // previous step wrote.
    fk_pipe_buffer_16& src = i == 0 ? buffer : work;
    DownsamplePlane(src, uint32_t(fLevelPlanes[i][0]), work,
                    uint32_t(fLevelPlanes[i + 1][0]), g.down[i + 1], g.v);
    if (i == 0 && fValues.doColor)
      for (int k = 1; k <= 2; ++k) {
        // The low plane comes first because the detail extraction takes it as an input.
        DownsamplePlane(buffer, uint32_t(k), work, uint32_t(fLevelPlanes[1][k]),
                        g.colorLow, g.v);
        if (fValues.hasColorDetail)
          ExtractDetailPlane(buffer, uint32_t(k), work,
                             uint32_t(fLevelPlanes[1][k]),
                             uint32_t(fDetailPlanes[0][k]), g.detail, g.v);
      }
  }
  // Colour must run before luminance: it is guided by the level-1 luminance plane, which the
  // luminance pass overwrites with its own result.
  if (fValues.doColor) RunColor(work, floats, g);
  if (fValues.doLuminance) RunLuminance(buffer, work, g);

  const dng_rect_int32& d = g.dst;
  if (fValues.doColor && fValues.hasColorDetail)
    for (int k = 1; k <= 2; ++k)
      UpsampleWithDetail(work, uint32_t(fLevelPlanes[1][k]),
                         uint32_t(fDetailPlanes[0][k]), uint32_t(k), d, g.v);
  else if (fValues.doColor)
    for (int k = 1; k <= 2; ++k)
      UpsamplePlane(work, uint32_t(fLevelPlanes[1][k]), uint32_t(k), d, g.v);

  // Copies planes 0..0 for luminance alone, 1..2 for colour alone and 0..2 for both. Until this
  // point the tile is unchanged, so every pass above still read the original samples.
  const uint32_t first = fValues.doLuminance ? 0 : 1;
  const uint32_t last = fValues.doColor ? 2 : 0;
  buffer.Buffer().CopyAreaFrom(work.Buffer(), d, first, first,
                               last - first + 1);
}

void fk_stage_denoise::RunColor(fk_pipe_buffer_16& work,
                                fk_pipe_buffer_32& floats, const Geometry& g) {
  if (fValues.hasColorDetail) {
    // Rank-clamp the detail against its neighbours, then core it.
    const dng_rect_int32& d = g.dst;
    // Codes run from 1 to 1024: the part above the low eight bits is a rank, and those bits blend
    // towards the next one. Code 384 limits a sample from below by the midpoint of the second and
    // third smallest in its window, and from above by the mirrored pair.
    const uint32_t code = uint32_t(fValues.rankCode);
    for (int k = 1; k <= 2; ++k) {
      const uint32_t p = uint32_t(fDetailPlanes[0][k]);
      for (int32_t y = d.t; y < d.b; ++y)
        gFkKernels.RankClamp3x3(
            work.Signed(y - 1, d.l, p), work.Signed(y, d.l, p),
            work.Signed(y + 1, d.l, p), work.Signed(y, d.l, kDenoiseMapPlaneA),
            d.W(), code);
      // Runs as a second loop because the clamp of each row reads the rows above and below;
      // writing cored rows back earlier would feed them into the next row's window.
      for (int32_t y = d.t; y < d.b; ++y)
        gFkKernels.LookupTable16(work.Signed(y, d.l, kDenoiseMapPlaneA),
                                 work.Signed(y, d.l, p), d.W(),
                                 fCoringTable.data());
    }
  }
  ChromaBilateralPass(work, uint32_t(fLevelPlanes[1][0]), floats, g.up[1],
                      fChroma);
}

void fk_stage_denoise::RunLuminance(fk_pipe_buffer_16& buffer,
                                    fk_pipe_buffer_16& work,
                                    const Geometry& g) {
  const fk_denoise_stage_values& p = fValues;
  const int32_t c = fCoarsest;
  const uint32_t coarsePlane = uint32_t(fLevelPlanes[c][0]);
  // The coarsest level has nothing below it to be guided by, which the plane number -1 states.
  DenoiseLumaLevel(work, coarsePlane, work, g.up[c], p.lumStrongThreshold[c],
                   p.lumWeakThreshold[c], p.lumRangeWeight[c],
                   p.lumRangeWeight[c], p.lumStrength[c], -1, p.fastLuminance);
  // The level filter leaves its output in a shared result plane, so it is moved into the level's
  // own plane before the next level overwrites it and so that the upsampling can read it.
  work.Buffer().CopyAreaFrom(work.Buffer(), g.up[c], kDenoiseResultPlane,
                             coarsePlane, 1);
  // Goes from coarse to fine, each level guided by the finished result of the one below it, so the
  // order cannot be changed.
  for (int32_t i = fLevels - 2; i >= 0; --i) {
    UpsamplePlane(work, uint32_t(fLevelPlanes[i + 1][0]), kDenoiseGuidePlane,
                  Grow(g.up[i], 2), g.v);
    // Nothing is upsampled from level 0, so only the destination is filtered there, without the
    // margin the coarser levels carry.
    const dng_rect_int32& a = i == 0 ? g.dst : g.up[i];
    fk_pipe_buffer_16& src = i == 0 ? buffer : work;
    const uint32_t plane = uint32_t(fLevelPlanes[i][0]);
    DenoiseLumaLevel(src, plane, work, a, p.lumStrongThreshold[i],
                     p.lumWeakThreshold[i], p.lumRangeWeight[i], 0.0,
                     p.lumStrength[i], int32_t(kDenoiseGuidePlane),
                     p.fastLuminance);
    // At level 0 this fills plane 0 of the scratch buffer; Process16 moves it into the tile.
    work.Buffer().CopyAreaFrom(work.Buffer(), a, kDenoiseResultPlane, plane, 1);
  }
}
