/*
 * Corrects red-eye spots in signed 16-bit RGB as a pipe stage. On construction each spot goes
 * through MakeRedEyeWork once, which maps it from normalised coordinates to pixels and sets the
 * box it may touch. For each tile, Process16 gathers the overlap with that box plus a margin into
 * an interleaved scratch block, lets CorrectRedEye change it in two passes, and writes back only
 * the overlap. Prepare must run first, since it supplies the per-thread blocks and the allocator.
 */
#include "fk/local/redeye/fk_redeye_stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_warp_shapes.h"
#include "fk/lens/warp/fk_warp_transform.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_params.h"

namespace {

// Weights below this change nothing a 16-bit sample can show.
constexpr double kMinWeight = 1.52587890625e-5;  // 2^-16
// Around the box the correction reads this many pixels of context.
constexpr int32_t kRedeyeMargin = 5;
// Far beyond any image: a spot there cannot be placed.
constexpr double kPixelLimit = 1.0e8;

int32_t RoundAway(double v) { return int32_t(std::round(v)); }

bool Finite(const fk_redeye_spot& s) {
  const double all[] = {s.fEllipse.x,        s.fEllipse.y,     s.fEllipse.width,
                        s.fEllipse.height,   s.fEllipse.alpha, s.fDensity,
                        s.fStrength,         s.fRedBias,       s.fPupilSize,
                        s.fPupilDarkenAmount};
  return std::all_of(std::begin(all), std::end(all),
                     [](double v) { return std::isfinite(v); });
}

// The factor 6 is the reach of the bounds in MakeRedEyeWork: one radius plus a growth of five.
// Staying below the limit keeps those roundings within int32.
bool Placeable(const fk_redeye_ellipse& e) {
  return std::isfinite(e.x) && std::isfinite(e.y) && e.width > 0.0 &&
         e.height > 0.0 && std::fabs(e.alpha) < 1.0 &&
         std::fabs(e.x) + 6.0 * e.width < kPixelLimit &&
         std::fabs(e.y) + 6.0 * e.height < kPixelLimit;
}

// The signed sample for an unsigned value: rounded, ties to even.
int16_t ToSigned(double u) {
  const double v = std::nearbyint(u - 32768.0);
  return int16_t(std::clamp(v, -32768.0, 32767.0));
}

fk_redeye_ellipse Scaled(const fk_redeye_ellipse& e, double s) {
  fk_redeye_ellipse r = e;
  r.width *= s;
  r.height *= s;
  return r;
}

// The rounded box of an ellipse (its extent is its radii at any tilt),
// clipped to [0, cols) x [0, rows).
dng_rect_int32 Box(const fk_redeye_ellipse& e, int32_t rows, int32_t cols) {
  const dng_rect_int32 box(RoundAway(e.y - e.height), RoundAway(e.x - e.width),
                           RoundAway(e.y + e.height), RoundAway(e.x + e.width));
  return IntersectRects(box, dng_rect_int32(0, 0, rows, cols));
}

struct SpotEllipses {
  fk_redeye_ellipse pupil, eye;
};

SpotEllipses Ellipses(const fk_redeye_work& work) {
  // A pupil size of 0 to 1 gives 0.6 to 1.6 times the spot's radii. At 0.5 the pupil is 1.1 and
  // the eye 3.3 times the spot.
  const double s = std::clamp(work.pupilSize, 0.0, 1.0) + 0.6;
  SpotEllipses r;
  r.pupil = Scaled(work.spot.fEllipse, s);
  r.eye = Scaled(r.pupil, 3.0);
  return r;
}

}  // namespace

double RedEyeLogistic(double t) {
  return 1.0 / (1.0 + std::exp(-std::clamp(t, -100.0, 100.0)));
}

// Gives 1 at the centre, 0 on the outline and negative values outside; without tilt, two radii
// along an axis gives 1 - 4 = -3. Needs positive radii and alpha strictly between -1 and 1, as it
// divides by terms made from them.
double RedEyeInside(const fk_redeye_ellipse& e, double x, double y) {
  const double dx = (x - e.x) / e.width;
  const double dy = (y - e.y) / e.height;
  return 1.0 - (dx * dx - 2.0 * e.alpha * dx * dy + dy * dy) /
                   (1.0 - e.alpha * e.alpha);
}

void RedEyeWeights(const fk_redeye_work& work, double x, double y, double& w1,
                   double& w2) {
  // Each weight is about 0.98 at the centre (logistic of 4), 0.5 on the outline and 0.007 at 1.5
  // radii along an untilted axis. The point must be in the same pixel frame as the spot.
  const SpotEllipses e = Ellipses(work);
  w1 = RedEyeLogistic(4.0 * RedEyeInside(e.pupil, x, y));
  w2 = RedEyeLogistic(4.0 * RedEyeInside(e.eye, x, y));
}

void RedEyeFirstPassTarget(const double u[3], double w1, double darken,
                           double target[3]) {
  // A higher darken value leaves the pupil brighter: the factor runs from 0.5 at 0 to 1.5 at 1.
  const double k = std::clamp(darken, 0.0, 1.0) + 0.5;
  const double grey = w1 * k * std::min({u[0], u[1], u[2]});
  // With u = 60000, 20000, 18000 and w1 = 0, red falls to 30000 and the rest stays. With w1 = 1
  // and darken 0.5 all three become 18000, a neutral grey.
  target[0] = (1.0 - w1) * std::min(u[0], 1.5 * u[1]) + grey;
  target[1] = (1.0 - w1) * u[1] + grey;
  target[2] = (1.0 - w1) * u[2] + grey;
}

bool MakeRedEyeWork(const fk_redeye_spot& spot, const fk_warp_transform* warp,
                    const dng_rect_int32& area, fk_redeye_work& work) {
  if (!Finite(spot) || !(spot.fEllipse.width > 0.0) ||
      !(spot.fEllipse.height > 0.0) || !(std::fabs(spot.fEllipse.alpha) < 1.0))
    return false;
  fk_redeye_work w;
  w.spot = spot;
  fk_redeye_ellipse& e = w.spot.fEllipse;
  if (warp) {
    const fk_warp_ellipse mapped = MapEllipseSrcToDst(
        *warp, fk_warp_ellipse{e.y, e.x, e.height, e.width, e.alpha});
    e.x = mapped.fCol;
    e.y = mapped.fRow;
    e.width = mapped.fRadiusH;
    e.height = mapped.fRadiusV;
    // Holds 1 - alpha squared at 0.0975 or more, since RedEyeInside divides by it.
    e.alpha = std::clamp(mapped.fSkew, -0.95, 0.95);
  }
  // An empty area gives 0 here, so the radii become 0 and Placeable rejects the spot.
  const double W = std::max(0.0, double(area.r) - area.l);
  const double H = std::max(0.0, double(area.b) - area.t);
  e.x = e.x * W + area.l;
  e.width *= W;
  e.y = e.y * H + area.t;
  e.height *= H;
  // Has to precede the rounding below, as converting an out-of-range double to int32 is undefined.
  if (!Placeable(e)) return false;
  w.pupilSize = spot.fPupilSize;
  w.darken = 1.0 - spot.fPupilDarkenAmount;

  dng_rect_int32 b(RoundAway(e.y - e.height), RoundAway(e.x - e.width),
                   RoundAway(e.y + e.height), RoundAway(e.x + e.width));
  // A centre of 100 and a radius of 10 give 90 to 110; growth of 2.5 x 20 = 50 on each side makes
  // 40 to 160.
  const int32_t growH = RoundAway(2.5 * (double(b.r) - b.l));
  const int32_t growV = RoundAway(2.5 * (double(b.b) - b.t));
  b = dng_rect_int32(b.t - growV, b.l - growH, b.b + growV, b.r + growH);
  w.bounds = IntersectRects(b, area);
  work = w;
  return true;
}

// Works on interleaved RGB whose first pixel is the top left of area. False means no copy could be
// had and no pixel was changed.
bool CorrectRedEye(int16_t* rgb, const dng_rect_int32& area,
                   const fk_redeye_work& work,
                   dng_memory_allocator& allocator) {
  const int32_t rows = area.H(), cols = area.W();
  if (rows <= 0 || cols <= 0) return true;
  const size_t rowStep = size_t(cols) * 3;
  const size_t bytes = rowStep * size_t(rows) * sizeof(int16_t);
  // The second pass reads a copy; without one the spot stays as it is.
  std::unique_ptr<dng_memory_block> copyBlock;
  try {
    copyBlock = allocator.NewBlock(uint32_t(bytes));
  } catch (const dng_exception&) {
    return false;
  }
  if (!copyBlock) return false;

  fk_redeye_work local = work;
  local.spot.fEllipse.x -= area.l;
  local.spot.fEllipse.y -= area.t;
  const SpotEllipses e = Ellipses(local);
  const dng_rect_int32 box = Box(Scaled(e.eye, 1.5), rows, cols);
  if (box.IsEmpty()) return true;

  auto unsignedAt = [](const int16_t* p, double u[3]) {
    for (int c = 0; c < 3; ++c) u[c] = double(p[c]) + 32768.0;
  };

  // Darken the pupil and hold red to 1.5 x green.
  for (int32_t y = box.t; y < box.b; ++y)
    for (int32_t x = box.l; x < box.r; ++x) {
      const double w1 = RedEyeLogistic(4.0 * RedEyeInside(e.pupil, x, y));
      const double w2 = RedEyeLogistic(4.0 * RedEyeInside(e.eye, x, y));
      if (w2 < kMinWeight) continue;
      int16_t* p = rgb + size_t(y) * rowStep + size_t(x) * 3;
      double u[3], t[3];
      unsignedAt(p, u);
      RedEyeFirstPassTarget(u, w1, local.darken, t);
      for (int c = 0; c < 3; ++c)
        p[c] = ToSigned((1.0 - w2) * u[c] + w2 * t[c]);
    }

  // Pull chromaticities towards the lower quartile of a small window.
  int16_t* copy = static_cast<int16_t*>(copyBlock->Data());
  // Taken after the first pass, so the windows see its results but never pixels this second pass
  // has already changed.
  std::memcpy(copy, rgb, bytes);
  const fk_redeye_ellipse inner = Scaled(e.eye, 0.5);
  // A mean radius of 10 gives 10 / 10 + 1 = 2, a window of 5 x 5. The cap of 5 equals
  // kRedeyeMargin, the context read around each tile's overlap; raise them together.
  const int32_t d = std::min(
      5, int32_t(std::ceil((inner.width + inner.height) / 2.0 / 10.0 + 1.0)));
  std::vector<double> rs, gs;
  rs.reserve(size_t(2 * d + 1) * size_t(2 * d + 1));
  gs.reserve(rs.capacity());
  for (int32_t y = box.t; y < box.b; ++y)
    for (int32_t x = box.l; x < box.r; ++x) {
      const double w = RedEyeLogistic(4.0 * RedEyeInside(inner, x, y));
      if (w < kMinWeight) continue;
      rs.clear();
      gs.clear();
      // Cut at the box, so edge windows are smaller, but the pixel itself is in each, so the lists
      // are never empty.
      for (int32_t yy = std::max(box.t, y - d); yy < std::min(box.b, y + d + 1);
           ++yy)
        for (int32_t xx = std::max(box.l, x - d);
             xx < std::min(box.r, x + d + 1); ++xx) {
          double u[3];
          unsignedAt(copy + size_t(yy) * rowStep + size_t(xx) * 3, u);
          const double sum = u[0] + u[1] + u[2];
          if (sum <= 0.0) {
            rs.push_back(1.0 / 3.0);
            gs.push_back(1.0 / 3.0);
          } else {
            rs.push_back(std::clamp(u[0] / sum, 0.0, 1.0));
            gs.push_back(std::clamp(u[1] / sum, 0.0, 1.0));
          }
        }
      // For 25 samples this is index 6. Red and green are ranked separately, so the two quartiles
      // may come from different pixels.
      const size_t q = rs.size() / 4;
      std::nth_element(rs.begin(), rs.begin() + ptrdiff_t(q), rs.end());
      std::nth_element(gs.begin(), gs.begin() + ptrdiff_t(q), gs.end());
      double u[3];
      unsignedAt(copy + size_t(y) * rowStep + size_t(x) * 3, u);
      const double S = u[0] + u[1] + u[2];
      // The sum S is kept, so only the colour shifts. Blue takes the remainder, which is not
      // negative apart from rounding: at least one window pixel has both shares at or above the
      // two quartiles, and its shares add up to at most 1.
      const double t[3] = {rs[q] * S, gs[q] * S, S - rs[q] * S - gs[q] * S};
      int16_t* p = rgb + size_t(y) * rowStep + size_t(x) * 3;
      for (int c = 0; c < 3; ++c) p[c] = ToSigned((1.0 - w) * u[c] + w * t[c]);
    }
  return true;
}

// ---------------------------------------------------------------------------

fk_stage_redeye::fk_stage_redeye(const fk_redeye_info& list,
                                 const fk_warp_transform* warp,
                                 const dng_rect_int32& area) {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    fk_redeye_work work;
    // A spot that cannot be placed is dropped without an error; the others keep list order, in
    // which Process16 applies them.
    if (MakeRedEyeWork(list.Spot(i), warp, area, work)) fWork.push_back(work);
  }
}

dng_rect_int32 fk_stage_redeye::SrcArea(const dng_rect_int32& dstArea) const {
  dng_rect_int32 src = dstArea;
  for (const fk_redeye_work& w : fWork) {
    const dng_rect_int32 hit = IntersectRects(w.bounds, dstArea);
    if (hit.NotEmpty()) src = UnionRects(src, Grow(hit, kRedeyeMargin));
  }
  return src;
}

dng_rect_int32 fk_stage_redeye::MapArea(const dng_rect_int32& srcArea) const {
  dng_rect_int32 dst = srcArea;
  // Adds each spot's box even where srcArea misses it, so the result may be larger than needed.
  for (const fk_redeye_work& w : fWork)
    if (w.bounds.NotEmpty())
      dst = UnionRects(dst, Grow(w.bounds, kRedeyeMargin));
  return dst;
}

void fk_stage_redeye::ForwardAreaList(fk_area_list& list,
                                      fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_point_int32 fk_stage_redeye::SrcTileSize(const dng_point_int32& dstTileSize,
                                             const dng_rect_int32&) const {
  return dng_point_int32(dstTileSize.v + 2 * kRedeyeMargin,
                         dstTileSize.h + 2 * kRedeyeMargin);
}

void fk_stage_redeye::Prepare(fk_pipe&, uint32_t threadCount, uint32_t,
                              const dng_point_int32& dstTileSize,
                              const dng_rect_int32&,
                              dng_memory_allocator& allocator,
                              dng_abort_sniffer*) {
  fAllocator = &allocator;
  // Six bytes per pixel, three 16-bit samples: a 512 x 512 tile needs 522 x 522 x 6 = 1634904
  // bytes.
  const uint32_t bytes = uint32_t(dstTileSize.v + 2 * kRedeyeMargin) *
                         uint32_t(dstTileSize.h + 2 * kRedeyeMargin) * 6;
  for (uint32_t t = 0; t < std::min(threadCount, kMaxDngThreads); ++t)
    if (!fScratch[t] || fScratch[t]->ByteCount() < bytes)
      fScratch[t] = allocator.NewBlock(bytes);
}

void fk_stage_redeye::Process16(fk_pipe&, uint32_t threadIndex,
                                fk_pipe_buffer_16& buffer,
                                const dng_rect_int32& dstArea) {
  if (threadIndex >= kMaxDngThreads || !fScratch[threadIndex] || !fAllocator)
    ThrowProgramError("red-eye stage not prepared");
  int16_t* block = static_cast<int16_t*>(fScratch[threadIndex]->Data());
  const size_t capacity = fScratch[threadIndex]->ByteCount() / 6;
  // Spots run one after another on the same buffer, so where two overlap the later one reads the
  // earlier one's result.
  for (const fk_redeye_work& w : fWork) {
    const dng_rect_int32 hit = IntersectRects(w.bounds, dstArea);
    if (hit.IsEmpty()) continue;
    const dng_rect_int32 read =
        IntersectRects(Grow(hit, kRedeyeMargin), buffer.Area());
    if (size_t(read.H()) * size_t(read.W()) > capacity)
      ThrowProgramError("red-eye tile larger than prepared");
    const size_t rowStep = size_t(read.W()) * 3;
    for (int32_t r = read.t; r < read.b; ++r)
      for (uint32_t p = 0; p < 3; ++p) {
        const int16_t* s = buffer.Signed(r, read.l, p);
        int16_t* d = block + size_t(r - read.t) * rowStep + p;
        for (uint32_t c = 0; c < read.W(); ++c) d[size_t(c) * 3] = s[c];
      }
    // Without a copy the spot is skipped for this tile and the buffer keeps its pixels.
    if (!CorrectRedEye(block, read, w, *fAllocator)) continue;
    // The margin served only as context and is not written back.
    for (int32_t r = hit.t; r < hit.b; ++r)
      for (uint32_t p = 0; p < 3; ++p) {
        const int16_t* s = block + size_t(r - read.t) * rowStep +
                           size_t(hit.l - read.l) * 3 + p;
        int16_t* d = buffer.Signed(r, hit.l, p);
        for (uint32_t c = 0; c < hit.W(); ++c) d[c] = s[size_t(c) * 3];
      }
  }
}

void AppendRedEyeStage(fk_pipe& pipe, const fk_negative& negative,
                       const fk_params& settings, const dng_rect_int32& area) {
  const fk_redeye_info& list = settings.fAdjust.fRedEye;
  // An empty list adds no stage and builds no warp. A list whose spots all fail still adds a
  // stage, which changes nothing.
  if (list.IsEmpty()) return;
  // The stage keeps only the placed spots, not the warp.
  const std::unique_ptr<fk_warp_transform> warp =
      MakeCombinedWarpTransform(negative, settings.fAdjust, true);
  pipe.Append(std::make_unique<fk_stage_redeye>(list, warp.get(), area));
}
